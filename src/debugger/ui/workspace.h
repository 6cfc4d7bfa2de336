#pragma once
// TWorkSpace: the debugger workspace, the document window in which one XSLT style sheet is
// edited, run on its test scenario and debugged step by step. Its controller (found in the
// workspace registry) owns the documents, the breakpoints and the engine; the window shows
// what the controller posts and hands the user's actions to it.
#include "common/messages.h"
#include "debugger/workspaceinterface.h"
#include "shell/windowservices.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class IGUIController;
class QAction;
class QComboBox;
class QFileDialog;
class QSplitter;
class QTabBar;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;
class QsciScintilla;
class TBreakpointList;
class TContextTree;
class TDebuggerMessage;
class TErrorList;
class TGUIController;
class TLogRecordHolder;
class THtmlView;
class TNodeTree;
class TDocument;
class TSynPlugin;
class TfraEditor;
struct TXmlNodeList;

class TWorkSpace : public QWidget, public IDocumentWindowMessages, public IDbgWorkspace {
    Q_OBJECT
public:
    explicit TWorkSpace(const TWindowServices &services, QWidget *parent = nullptr);
    ~TWorkSpace() override;

    // The sheet's file state: its path (as the controller names the sheet), modified by
    // the user's edits and while the sheet is new, saved through the controller.
    TDocument &document() const;
    // The document's path.
    QString PathFileName() const;
    bool isModified() const;
    // The output pane's browser; storing it shows "about:blank".
    void setWeb(THtmlView *web);
    THtmlView *Web = nullptr;
    QsciScintilla *SynOut = nullptr;

    // The controller this workspace is registered with (nullptr when it is not).
    TGUIController *Controller() const;

    // Save (1062) and Save As (1633) from the main window.
    bool msgSaveAll() override;
    bool msgSaveAs() override;

    // IDbgWorkspace
    QString EditorText() const override;
    void SetEditorText(const QString &text) override;
    int CaretLine() const override;
    int CaretColumn() const override;
    void SetCaret(int line, int column) override;
    void FocusEditor() override;
    void ShowExecutionLine(int line) override;
    void RepaintGutter() override;
    int AddTab(const QString &caption) override;
    void SetTabCaption(int index, const QString &caption) override;
    int SelectedTab() const override;
    void SelectTab(int index) override;
    bool AskStyleSheetFileName(QString &fileName) override;
    void SetOutputHighlighter(bool html) override;
    void SetActionEnabled(const QString &action, bool enabled) override;
    bool PreparesInput() const override { return true; }
    void SetCaption(const QString &caption) override;
    QObject *MessageReceiver() override { return this; }

    // Action handlers.
    void aToggleExecute();
    void aStepInExecute();
    void aStepOverExecute();
    void aStepOutExecute();
    void aStopExecute();
    void aTestExecute();
    void aRunExecute();
    void aSettingExecute();
    void aCheckXmlExecute();
    void aIndentExecute();
    void aAddWatchExecute();
    void aEditWatchExecute();
    void aDropWatchExecute();

    // Run and debug.
    void RunWithMode(int mode);
    // Returns whether the debugger's input was set (a run can then start).
    bool PrepareScenario(bool run);
    QString BuildScenarioDocument(int &kind, QString &xmlFile);
    void LoadScenario();
    void ChangeXMLSource(const QString &path);
    void ClearPanes();
    void ShowOutputText();
    void ShowOutputInBrowser();
    QString scenarioText() const { return m_scenarioText; }
    void setScenarioText(const QString &text) { m_scenarioText = text; }
    QString temporaryInputPath() const { return m_tempInput; }

    // Panes.
    void RunXPathQuery();
    void TabWatchesChange(int index);
    void TabSetChange(int index);
    void lErrorsDblClick();
    void lBreakPointsDblClick();
    void SynMemoGutterClick(int line);
    // The editor's lines from firstLine (1-based) were inserted or deleted by the user.
    void LinesInserted(int firstLine, int count);
    void LinesDeleted(int firstLine, int count);

    // The controls, by the names the rest of the system knows them by.
    QWidget *pToolBar;
    QToolBar *ToolBar;
    QWidget *paneXpathContainer;
    QToolBar *tbarXpath;
    QAction *tbRefresh;
    QComboBox *coboXpath;
    QTabBar *TabSet;
    TfraEditor *fraEditor;
    QsciScintilla *SynMemo;
    QTabWidget *TabWatches;
    TNodeTree *tVariables, *tXPath, *tAllVariables, *tMessages;
    TContextTree *tContext;
    TBreakpointList *lBreakPoints;
    TErrorList *lErrors;
    QSplitter *SplitterBottom;
    QAction *aToggle, *aStepIn, *aStepOver, *aStepOut, *aOpenXMLSource, *aCheckXml, *aIndent,
        *aSetting, *aTest, *aRun, *aStop, *aSave, *aAddWatch, *aEditWatch, *aDropWatch;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class Document;
    void buildControls();
    QAction *makeAction(const char *name, const QString &caption, const QString &hint,
                        const QKeySequence &shortcut, int image, bool enabled,
                        bool handled = true);
    void handleMessage(TDebuggerMessage &message);
    void msgLogAdd(std::unique_ptr<TLogRecordHolder> record);
    void msgNewContextArrive(const TXmlNodeList &context);
    void msgUpdateVariable(const QString &name, const TXmlNodeList &value);
    void msgXSLReady();
    void tXPathEdited(QTreeWidgetItem *node, const QString &text);
    void coboXpathEnter();
    void selectTab0();
    // Expands "[QS:APP_PATH]" in the editor text; returns whether the caret is to be put back.
    void expandPlaceholders();
    void restoreCaret();
    // Saves the modified documents; the window counts as saved when every one was written.
    bool saveDocuments();
    // While a hold lasts, the editor's text and caret changes are kept aside and only the
    // last text is made when it ends: Run shows the input and returns to the sheet, which
    // then keeps its undo history.
    class EditorHold;
    void releaseEditor();
    void SynMemoStatusChange(bool modified);
    void SynMemoClick();
    TNodeTree *watchTree() const;
    template <typename Fn> void guarded(Fn &&fn);

    TWindowServices m_services;
    Document *m_document;
    QString m_scenarioText;
    QString m_tempInput;
    QString *m_output = nullptr; // the controller's output stream
    qsizetype m_shown = 6;
    int m_skip = 0;
    int m_fillingEditor = 0; // the editor's text is being set from code, not by the user
    int m_editorHeld = 0;
    std::optional<QString> m_heldText;
    std::pair<int, int> m_heldCaret;  // line and column, while a text is held
    int m_savedCaretLine = 0;
    int m_savedCaretColumn = 0;
    TSynPlugin *m_plugin = nullptr;
};
