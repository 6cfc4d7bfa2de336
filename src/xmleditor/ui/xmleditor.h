#pragma once
// The XML editor window: one XML document shown as an element tree, the attribute and child
// lists of the selected node, the text pane and the XML source of the selected node, with
// the tree and list commands, Format XML, Validate XML and the style-sheet tabs. The
// document state and every command's logic live in TXMLEditorModel; the window shows it and
// answers its questions through the main window's services.
#include "common/messages.h"
#include "shell/editorbuffer.h"
#include "shell/windowservices.h"
#include "xmleditor/xmleditormodel.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <future>
#include <memory>

class QAction;
class QDialog;
class QEventLoop;
class QLabel;
class QPushButton;
class QTimer;
class QFile;
class QsciScintillaBase;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QTreeView;
class TDocument;
class QTreeWidget;
class QTreeWidgetItem;
class TfraEditor;
class TXMLTreeProxy;
class TXMLTreeSelection;
struct TWindowRequest;

class TformXMLEditor : public QWidget, public IDocumentWindowMessages, private IXMLEditorView {
    Q_OBJECT
public:
    TformXMLEditor(const TWindowServices &services, const TWindowRequest &request);
    ~TformXMLEditor() override;

    TXMLEditorModel &model() { return *m_model; }
    // The window's file state, answered from the model.
    TDocument &document() const;
    // The document's path: the one the window was opened with, empty when new.
    QString PathFileName() const;

    // IDocumentWindowMessages.
    bool msgSaveAll() override;
    bool msgSaveAs() override;
    void OpenDocument() override;

    // The selected tree node's absolute index, -1 for none.
    int selectedIndex() const;
    // The document is still coming in: parsed in the background, or its source text still
    // filling the source pane. The window's commands are refused meanwhile.
    bool loading() const;
    // Selects a node as the user would (the pending edits are applied first).
    bool selectByUser(int absolute);
    // The window that shows long work's progress and its Cancel (a button named
    // "cancelButton"); none while no long work runs. It appears once the work has run a
    // moment.
    QDialog *progressWindow() const;

    // Actions (names as the menus and tool bar know them).
    QAction *FileNew, *FileSave, *FileSaveAs, *FileExit, *FileOpen;
    QAction *actEditDocument, *VlidateXML, *FormatXML;
    QAction *actInsAttribute, *actInsCDATASection, *actInsComment, *actInsDTD, *actInsNewElement,
        *actInsEntityRef, *actinsPI, *actInsText, *DelElement, *DelText, *actTreeXMLDuplicate,
        *RenameElement, *ChAttribute, *ChCDATASection, *ChComment, *ChText, *TreeXMLCommentOut,
        *TreeXMLCut, *TreeXMLCopy, *TreeXMLCopyStructure, *TreeXMLPaste;
    QAction *AttrEdit, *AttrDelete, *AttrChangeToEle, *EleEdit, *EleDelete, *EleChangeToComment,
        *EleChangeToText, *EleChangeToCDATA, *EleMoveUp, *EleMoveDown;

    QToolBar *TBToolbar = nullptr;
    QTreeView *TreeViewXML = nullptr;
    TfraEditor *fraEditor = nullptr;
    QTabBar *TabSet1 = nullptr;
    QTreeWidget *ListViewXMLAttr = nullptr;
    QTreeWidget *ListViewXMLEle = nullptr;
    QPlainTextEdit *RichEditXML = nullptr;
    QStackedWidget *PanelMiddleTop = nullptr;
    QSplitter *dfsSplitter, *SplitterBottom, *Splitter2;
    QMenu *PopupMenuTreeViewXML, *PopupMenuLvwXMLEle, *PopupMenuLvwXMLAttr;
    QMenu *PopInsert, *PopDelete, *PopChangeNodeType;

    // Sets the menu's enable state as opening it does.
    void PopupMenuTreeViewXMLPopup();
    void PopupMenuLvwXMLElePopup();
    void PopupMenuLvwXMLAttrPopup();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Document;

    // IXMLEditorView.
    void clearMessages() override;
    void appendMessage(const QString &line) override;
    bool outputCollapsed() const override;
    void showError(const QString &text) override;
    void showWarning(const QString &text) override;
    void setStatus(const QString &text) override;
    void setCaption(const QString &caption) override;
    void navigate(const QString &url) override;
    void showOutputText() override;
    SaveAnswer askSave(const QString &question) override;
    bool confirm(const QString &question) override;
    bool askYesNo(const QString &question) override;
    std::optional<QString> askSaveFileName(const QString &proposal) override;
    std::optional<std::pair<QString, QString>> askNameValue(const QString &caption,
                                                            const QString *name,
                                                            const QString *value) override;
    std::optional<QString> askName(const QString &caption, const QString *name) override;
    void selectNode(int absolute, bool expand) override;
    void showSelectedNode() override;
    void editLabel(int absolute) override;
    void openTextPane(const QString &text) override;
    void focusTextPane() override;
    void focusSource() override;
    void setSourceEnabled(bool on) override;
    void setStyleSheetTabs(bool visible) override;
    QString sourceText() const override;
    QByteArray sourceUtf8() const override;
    QString textPaneText() const override;
    void runInBackground(std::function<void()> work, std::function<void()> done) override;
    void runAndWait(const std::function<void()> &work) override;
    void beginProgress(const QString &text, std::function<void()> cancel) override;
    void setCancellable(bool on) override;
    void endProgress() override;
    void previewSource(const QString &path) override;

    void buildActions();
    void buildLayout();
    void buildMenus();
    // Runs a command, showing any error it raises in the error box; refused while loading.
    void run(const std::function<void()> &command);
    void runAnyway(const std::function<void()> &command);
    // Applies a label the tree's editor holds before a command takes its node; false when
    // the rename is refused (its error shown, the editor open again).
    bool commitLabelEdit();
    // Disables the panes and the tool bar while loading, and enables them after.
    void updateLoadingState();
    // Puts the next piece of a large source text into the source pane.
    void fillSourceStep(int generation);
    // Puts the next piece in after delayMs, unless a step is due already.
    void scheduleFillStep(int delayMs);
    void endSourceFill();
    QAction *treeAction(const char *name, const QString &caption, const QString &hint,
                        const QKeySequence &key, void (TXMLEditorModel::*command)());
    void fillList(QTreeWidget *list, const std::vector<TNodeRow> &rows);
    void setSourceText(const QString &text);
    void setSourceBytes(const QByteArray &bytes);
    // Empties the source pane and starts filling it in pieces between events.
    void beginSourceFill(qsizetype size);
    void setSourceSilver(bool silver);
    bool TreeViewXMLEdited(int absolute, const QString &label);
    void openNodeMenu(const QPoint &globalPos);
    void sourceExit();
    void textPaneEnter();
    void textPaneExit();
    int selectedRow(QTreeWidget *list) const;
    void TabSet1Change(int index);
    void ForDelay(int absolute);

    TWindowServices m_services;
    QString m_requestCaption;
    std::unique_ptr<TXMLEditorModel> m_model;
    Document *m_document;
    TXMLTreeProxy *m_proxy = nullptr;
    TXMLTreeSelection *m_selection = nullptr;
    std::unique_ptr<TXMLTreeView> m_treeAdapter;
    bool m_formShown = false;
    bool m_filling = false;      // panes filled from code: not a user edit
    bool m_applying = false;     // a source re-parse runs
    int m_tabIndex = 0;
    int m_sourceNode = -1;  // the node whose text the source pane shows
    // A large source text going into the source pane in pieces between events.
    struct SourceFill {
        // The pane's document with room for the whole text, made on a worker by a hidden
        // editor (declared first, so that the document goes before its maker).
        std::unique_ptr<QsciScintillaBase> maker;
        std::future<TEditorBuffer> buffer;
        std::unique_ptr<QFile> file;  // read while the load runs, until its text is known
        // Whether the file's bytes shown so far are the text's, compared on a worker.
        std::future<bool> same;
        QByteArray bytes;
        qsizetype done = 0;
        bool readOnly = false;
        bool stepScheduled = false;
        int eventMask = 0;
    };
    std::unique_ptr<SourceFill> m_fill;
    int m_fillGeneration = 0;
    bool m_waiting = false;  // a command waits for its work in runAndWait
    QEventLoop *m_waitLoop = nullptr;  // the loop runAndWait serves events in
    // Long work's progress: the window, shown by the timer, and what its Cancel calls.
    QDialog *m_progress = nullptr;
    QLabel *m_progressLabel = nullptr;
    QPushButton *m_progressCancel = nullptr;
    QTimer *m_progressTimer = nullptr;
    std::function<void()> m_cancel;
    QList<QColor> m_papers;  // the source pane's colours while it is silver
};

// Makes the XML editor the window of ".xml" and ".xctl" files and of new XML documents.
void RegisterXMLEditor(const TWindowServices &services);
