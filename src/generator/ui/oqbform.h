#pragma once
// TOQBForm: the "Mapper builder" window. The query builder (table list, query area, links,
// column grid) on the left, the mapping grid with the object's name on the right, the model
// commands on a vertical bar and the mapping commands on a tool bar: Map to XML (F9), run
// the mapped resource (F8), test it with a template (F7), save it as a database resource.
#include "common/messages.h"
#include "database/queryresultmodel.h"
#include "generator/oqbformcore.h"
#include "generator/oqbmapping.h"

#include <QWidget>

#include <memory>

class QAction;
class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;
class TOQBColumnGrid;
class TQueryRunner;
class TOQBView;
class TOQBuilderDialog;

class TOQBForm : public QWidget, public IDocumentWindowMessages {
    Q_OBJECT
public:
    explicit TOQBForm(TOQBuilderDialog &owner, QWidget *parent = nullptr);
    ~TOQBForm() override;

    TOQBFormCore &core() { return m_core; }
    TOQBMapGrid &mapGrid() { return m_mapGrid; }
    QString xslTemplate() const { return m_xslTemplate; }
    // The rows Run SQL gives, filled while the statement runs off the GUI thread.
    TQueryResultModel &result() { return m_result; }
    bool running() const;

    QToolBar *QBBar = nullptr;
    QAction *btnNew = nullptr, *btnOpen = nullptr, *btnSave = nullptr, *btnSQL = nullptr,
            *btnResults = nullptr, *btnOK = nullptr, *btnTables = nullptr, *btnPages = nullptr;
    TOQBView *QBPanel = nullptr;
    QSplitter *splitMain = nullptr; // the builder above, paneGrids below
    QWidget *paneGrids = nullptr;
    QTabWidget *Pages = nullptr;
    TOQBColumnGrid *QBGrid = nullptr;
    QPlainTextEdit *memoSQL = nullptr;
    QToolBar *TBToolbar = nullptr;
    QAction *TBMapToXML = nullptr, *TBItemDbRes = nullptr, *tobuTest = nullptr,
            *TBSaveAs = nullptr, *tobuSettings = nullptr;
    QLineEdit *cxTextObjectName = nullptr;
    QTableView *tvMapData = nullptr;
    QStatusBar *optionBar = nullptr;
    QFileDialog *DlgOpen = nullptr;
    QFileDialog *DlgSave = nullptr;

    // The model commands.
    void btnNewClick();
    void btnOpenClick();
    void btnSaveClick();
    // Build SQL; false when no column is shown (the message said so).
    bool btnSQLClick();
    // Run SQL: the statement runs in a worker and its rows fill the output's data grid as
    // they come; a run still going is cancelled first. Failures reach the error box.
    void btnResultsClick();
    // The mapping commands.
    void TBMapToXMLClick();
    void TBItemDbResClick();
    void tobuTestClick();
    void TBSaveAsClick();
    void tobuSettingsClick();
    // The mapping document into the output; false when Build SQL stopped.
    bool MapToXML();
    // The table list read again, the model cleared when there is no database name yet.
    void LoadTables(bool clearModel);

    // IDocumentWindowMessages: the form has no document to save.
    bool msgSaveAll() override { return true; }
    bool msgSaveAs() override { return true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildBar();
    void buildToolBar();
    void run(const std::function<void()> &work);
    void showPage(QWidget *page);
    void setOutput(const QString &text);
    QString outputText() const;
    void requireObjectName();
    void applyOptions();
    void storeOptions();

    TOQBuilderDialog &m_owner;
    TOQBFormCore m_core;
    TOQBMapGrid m_mapGrid;
    QString m_xslTemplate;
    TQueryResultModel m_result;
    std::unique_ptr<TQueryRunner> m_runner;
};
