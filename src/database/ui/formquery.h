#pragma once
// The "SQL to XML" document window: one source editor holding a database resource or an
// SQL statement, run against the connected database into the output pane's data grid (F9)
// or through the XML-from-database generator into its text page (F8); beside it the
// connected database's schema as a tree, whose nodes dragged into the editor insert names
// or ready-made statements. The database work runs on a connection of its own off the GUI
// thread while the window shows that it waits and takes no other command.
#include "shell/editortextfeed.h"
#include "common/messages.h"
#include "database/queryresultmodel.h"
#include "database/queryrunner.h"
#include "shell/windowservices.h"

#include <QWidget>

#include <functional>
#include <memory>

class IMainWindow;
class QAction;
class QMenu;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;
class TDatabaseTableLists;
class TDocument;
class TSchemaTree;
class TWaitProgress;
class TfraEditor;
struct TWindowRequest;

class TformQuery : public QWidget, public IDocumentWindowMessages {
    Q_OBJECT
public:
    // A file (request.path; raises when it cannot be read) with the connection's table-list
    // statement in place of "[QS:DB_SCHEMA_QUERY]", or a new document from request.text.
    TformQuery(const TWindowServices &services, const TWindowRequest &request);
    // Stops a run still going.
    ~TformQuery() override;

    // The document's path; empty while untitled.
    QString PathFileName() const;
    TDocument &document() const { return *m_document; }
    bool msgSaveAll() override;
    bool msgSaveAs() override;
    // The connection changed: the completion reads its names again and the tree is rebuilt.
    void msgConnectionChanged() override;
    // Asks for a name ("Save as document", .xdb files); a name without extension gets
    // ".xdb". Returns whether the file was written.
    bool SaveDocumentAs();

    void LoadSchemaTree();
    // F9: the statement's rows into the output pane's data grid.
    void tobuExecQueryClick();
    // F8: a database resource, or a statement wrapped in one, through the generator into
    // the output pane's text page.
    void tobuExecQueryXMLClick();
    // Set table: the table of join becomes the dialog's choice (empty unless OK).
    void tobuSettingsClick();
    // The editor's text becomes a new database resource.
    void tobuNewDbResClick();
    // The popup items after a drop from the schema tree: each inserts at the caret.
    void tbFieldClick();
    void tbSelectClick();
    void tbSelectSQLXMLClick();

    // The data grid of the output pane this window shows its results in.
    QTableView *GridDBTableView() const;
    // The result this window shows in the grid; it stays the window's.
    TQueryResultModel &result() { return m_result; }
    QString tableOfJoin() const { return m_tableOfJoin; }
    // Until the run's result is shown: the XML of F8 may still be going into the text page.
    bool isRunning() const { return m_runner.isRunning() || m_feed.IsFeeding(); }

    TfraEditor *fraEditor;
    QToolBar *TBToolbar;
    QMenu *tobuNewScript;
    QAction *tobuNewDbRes;
    QAction *tobuExecQuery;
    QAction *tobuExecQueryXML;
    QAction *tobuSettings;
    QSplitter *dfsSplitter1;
    QTabWidget *cxPaCoOptions;
    TSchemaTree *treeView;
    QMenu *popMeDb;
    QAction *tbField;
    QAction *tbSelect;
    QAction *tbSelectSQLXML;
    // The wait window, with the editor frame's settings, while a run goes.
    TWaitProgress *WaitProgress;

signals:
    // A run's result has been shown (or its failure reported).
    void runFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class RunKind { None, Grid, SqlThenXml, Xml };

    bool connected() const;
    bool warnIfOffline();
    void setHighlighter(int position);
    void prepareGrid();
    void startRun(RunKind kind);
    void endRun();
    void runFinishedWith(TQueryRunner::Outcome outcome, const QString &message);
    void runXml(const QString &templateXml);
    // Shows text in the output pane's text page; shown runs once all of it is in.
    void showXml(const QString &text, const std::function<void()> &shown = {});
    void insertAtCaret(const QString &text);
    // The selected node's level in the schema tree (0 the root), or -1 without one.
    int selectedLevel() const;
    QString defaultResource() const;
    void editorClicked();

    TWindowServices m_services;
    IMainWindow &m_host;
    TDocument *m_document;
    std::unique_ptr<TDatabaseTableLists> m_lists;
    TQueryRunner m_runner;
    // The XML of F8 going into the output pane's text page.
    TEditorTextFeed m_feed;
    TQueryResultModel m_result;
    RunKind m_run = RunKind::None;
    QString m_pendingStatement;
    QString m_tableOfJoin;
};

// Makes the SQL-to-XML editor the window of ".xdb" files, of "SQL query to XML" and of
// "XML database resource".
void RegisterSqlToXmlEditor(const TWindowServices &services);
