/*
 * Runs the debugger window. buildControls lays out the toolbar, the XPath bar, the style-sheet
 * editor with its document tabs, and the side pages, and routes every action through guarded so
 * that failures end in an error box. Each handler looks up its TGUIController through
 * Controller(), which can be null, and hands edits, breakpoints, runs and saves to it. Results
 * arrive as TDebuggerMessage and TLogAddEvent events and fill the output, browser and node-tree
 * pages. EditorHold defers editor text and caret changes while a run shows its input, and the
 * nested Document decides saving and closing.
 */
#include "debugger/ui/workspace.h"

#include "common/apppath.h"
#include "common/debugrecords.h"
#include "common/storedtext.h"
#include "common/xmlparseexception.h"
#include "common/xmlutils.h"
#include "database/connectionstate.h"
#include "debugger/appfolderfile.h"
#include "debugger/basehref.h"
#include "debugger/controller.h"
#include "debugger/dbgxml.h"
#include "debugger/debuggermessages.h"
#include "debugger/scenariodocument.h"
#include "debugger/ui/breakpointlist.h"
#include "debugger/ui/commonworkspacedata.h"
#include "debugger/ui/contexttree.h"
#include "debugger/ui/errorlist.h"
#include "debugger/ui/nodetree.h"
#include "debugger/ui/synplugin.h"
#include "debugger/ui/workspaceregistry.h"
#include "generator/ui/scenariodialog.h"
#include "shell/boxes.h"
#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/editortext.h"
#include "shell/htmlview.h"
#include "shell/keyrouter.h"
#include "shell/mainwindowintf.h"
#include "shell/modal.h"
#include "shell/outputpane.h"
#include "shell/scenarioruns.h"
#include "shell/questionform.h"
#include "xmleditor/editorcompletion.h"
#include "xmleditor/ui/frameeditor.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace {

// The generator writes characters its ISO-8859-1 cannot hold as character references;
// re-indenting turns them into characters. The input is the system's own temporary file,
// so it is then declared UTF-8 rather than refused by the save.
QString InDeclarableEncoding(const QString &xml)
{
    // EncodeXmlText is called only for its error report. The text comes back unchanged when there
    // is no error, no XML declaration, or no "?>". Otherwise the declaration's encoding attribute,
    // quoted either way, is set to UTF-8 and the rest is kept. Example: <?xml version="1.0"
    // encoding="ISO-8859-1"?> becomes <?xml version="1.0" encoding="UTF-8"?>.
    QString error;
    dbgxml::EncodeXmlText(xml, &error);
    const qsizetype end = xml.indexOf(QLatin1String("?>"));
    if (error.isEmpty() || !xml.startsWith(QLatin1String("<?xml")) || end < 0)
        return xml;
    static const QRegularExpression encoding(
        QStringLiteral("encoding\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    QString declaration = xml.left(end);
    declaration.replace(encoding, QStringLiteral("encoding=\"UTF-8\""));
    return declaration + xml.mid(end);
}

// The XPath box shows this text until it gets focus or a refresh; coboXpathEnter compares against
// it exactly.
constexpr char kXPathPrompt[] = "<Type a new xpath query>";
constexpr char kNotConnected[] = "You aren't connected to any database";
constexpr char kNoDbResource[] = "you can't use a database resource";
constexpr char kUntitled[] = "untitled";

// The page indexes of TabWatches.
enum Page { PageWatch, PageXPath, PageAllVariables, PageContext, PageMessages,
            PageBreakpoints, PageErrors };

QString fileNamePart(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString htmlEscaped(QStringView text)
{
    // Only '<' and '&' are replaced, which is enough for text between HTML tags. The reserve
    // allows about one escape per eight characters before the string grows.
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else
            out += c;
    }
    return out;
}

// A stream read as lines and written back with CR LF after each.
QString asCrLfLines(QStringView text)
{
    // CR LF counts as one break, and a lone CR or a lone LF counts as one each. A final break adds
    // no empty line. Example: a, CR LF, b, LF, c gives a, b and c each followed by CR LF. Empty
    // text stays empty.
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        out += text.mid(i, end - i);
        out += QLatin1String("\r\n");
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size()
            && text[end + 1] == QLatin1Char('\n'))
            ++end;
        i = end + 1;
    }
    return out;
}

} // namespace

// The sheet's file state. The controller holds the documents and writes them; the path is
// the one the workspace was opened with until a save names the sheet. A new sheet still in
// its temporary file counts as modified: closing it would lose it.
class TWorkSpace::Document : public TDocument {
public:
    Document(IMainWindow &host, TWorkSpace &workspace) : TDocument(host, &workspace), m_ws(workspace)
    {
    }

    bool isModified() const override
    {
        // A sheet path with the suffix "tmp", in any case, marks the window modified even when
        // nothing was edited.
        const TGUIController *c = m_ws.Controller();
        return TDocument::isModified()
               || (c && QFileInfo(c->StyleSheetPath).suffix().toLower() == QLatin1String("tmp"));
    }

    // Saves every modified document of the workspace; it counts as saved when each was
    // written.
    bool save() override
    {
        TGUIController *c = m_ws.Controller();
        if (!c)
            return false;
        // Tab 0, the sheet, is shown before the documents are written and again afterwards, so the
        // editor ends on the sheet.
        m_ws.selectTab0();
        const bool allWritten = m_ws.saveDocuments();
        // A new sheet keeps the caption "untitled" on the window and on tab 0. Otherwise both take
        // the file name without its folders.
        const QString caption = c->StyleSheetIsNew ? QString::fromLatin1(kUntitled)
                                                   : fileNamePart(c->StyleSheetPath);
        m_ws.setWindowTitle(caption);
        if (m_ws.TabSet->count() > 0)
            m_ws.TabSet->setTabText(0, caption);
        m_ws.selectTab0();
        if (c->CurrentDocument)
            setPath(c->CurrentDocument->Path);
        return allWritten;
    }

protected:
    // Asks by the sheet's state alone: a sheet a run has named is no longer new, though the
    // workspace keeps the path it was opened with.
    bool askClose() override
    {
        // The close question names the window by its caption and offers save as the way to keep
        // the changes.
        return QueryCloseDocument(host().closeFlags(), &m_ws, [this] { return save(); },
                                  m_ws.windowTitle(), isModified());
    }

private:
    TWorkSpace &m_ws;
};

// ---------------------------------------------------------------- creation

TWorkSpace::TWorkSpace(const TWindowServices &services, QWidget *parent)
    : QWidget(parent), m_services(services), m_document(new Document(*services.mainWindow, *this))
{
    setObjectName(QStringLiteral("WorkSpace"));
    setWindowTitle(QStringLiteral("Debugger"));
    resize(1024, 602);
    buildControls();
    // FormCreate
    m_plugin = new TSynPlugin(*SynMemo, [this](int line, bool exec) {
        TGUIController *c = Controller();
        return c ? int(c->LineState(line, exec)) : int(LineNothing);
    });
    connect(m_plugin, &TSynPlugin::linesInserted, this, &TWorkSpace::LinesInserted);
    connect(m_plugin, &TSynPlugin::linesDeleted, this, &TWorkSpace::LinesDeleted);
    connect(m_plugin, &TSynPlugin::gutterClicked, this, &TWorkSpace::SynMemoGutterClick);
    // The first six characters of the output stream are never shown (ShowOutputText starts at
    // m_skip + 6), so six counts as nothing shown yet.
    m_shown = 6;
    m_skip = 0;
    coboXpath->setEditText(QString::fromLatin1(kXPathPrompt));
    fraEditor->setTypeEditor(1);
    fraEditor->setKeyTypes({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                            QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("3"),
                            QStringLiteral("9"), QStringLiteral("1")});
    // The output editor and the browser belong to the shared output pane. setWeb also blanks the
    // browser.
    SynOut = services.output->synEdit();
    setWeb(services.output->web());
}

TWorkSpace::~TWorkSpace()
{
    // FormDestroy: the Context values, then the controller (which ends its engine).
    tContext->Model()->Clear();
    ReleaseWorkSpaceController(this);
    // A window destroyed without closing leaves no generated input behind either.
    if (!m_tempInput.isEmpty())
        QFile::remove(m_tempInput);
}

QAction *TWorkSpace::makeAction(const char *name, const QString &caption, const QString &hint,
                                const QKeySequence &shortcut, int image, bool enabled,
                                bool handled)
{
    auto *a = new QAction(caption, this);
    // The object name is how SetActionEnabled finds the action later, among this window's direct
    // children, so callers must pass this exact name.
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        a->setToolTip(hint);
    a->setIcon(QIcon(TCommonWorkSpaceData::instance().ToolBarPics.value(image)));
    a->setEnabled(enabled);
    a->setShortcut(shortcut);
    // The window's keys come before the main window's; an action without a handler
    // shows its key and leaves it to the main window.
    AddKeyedAction(this, a, handled);
    return a;
}

void TWorkSpace::buildControls()
{
    const QString none;
    // The breakpoint, step, run and stop actions start disabled. They become usable only once
    // SetActionEnabled enables them by name.
    aToggle = makeAction("aToggle", QStringLiteral("Toggle Breakpoint"),
                         QStringLiteral("Toggle Breakpoint"), Qt::Key_F5, 0, false);
    aStepIn = makeAction("aStepIn", QStringLiteral("Step In"), QStringLiteral("Step In"),
                         Qt::Key_F7, 5, false);
    aStepOver = makeAction("aStepOver", QStringLiteral("Step Over"), QStringLiteral("Step Over"),
                           Qt::Key_F8, 6, false);
    aStepOut = makeAction("aStepOut", QStringLiteral("Step Out"), QStringLiteral("Step Out"),
                          QKeySequence(Qt::SHIFT | Qt::Key_F7), 7, false);
    // Shown without a handler: the main window's Open and Save keep their keys.
    aOpenXMLSource = makeAction("aOpenXMLSource", QStringLiteral("Open XML Source"),
                                QStringLiteral("Open XML Source"),
                                QKeySequence(Qt::CTRL | Qt::Key_O), 12, true, false);
    // setShortcuts replaces the single key given above with both Ctrl+O and Alt+O.
    aOpenXMLSource->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_O),
                                  QKeySequence(Qt::ALT | Qt::Key_O)});
    aCheckXml = makeAction("aCheckXml", QStringLiteral("Check well-formed"),
                           QStringLiteral("Check well-formed"), QKeySequence(), 20, true);
    aIndent = makeAction("aIndent", QStringLiteral("Indent XML tags"),
                         QStringLiteral("Indent XML tags"), QKeySequence(), 21, true);
    aSetting = makeAction("aSetting", QStringLiteral("Scenario Properties"),
                          QStringLiteral("Scenario Properties"), QKeySequence(), 24, true);
    // Run, as Start Debugging, waits for the analysis's report (the controller enables it).
    aTest = makeAction("aTest", QStringLiteral("Run"), QStringLiteral("Run"), Qt::Key_F9, 25, false);
    aRun = makeAction("aRun", QStringLiteral("Start Debugging"), QStringLiteral("Start Debugging"),
                      QKeySequence(Qt::CTRL | Qt::Key_F9), 4, false);
    aStop = makeAction("aStop", QStringLiteral("Stop"), QStringLiteral("Stop Transformation"),
                       QKeySequence(Qt::CTRL | Qt::Key_F2), 3, false);
    aSave = makeAction("aSave", QStringLiteral("Save"), QStringLiteral("Save"),
                       QKeySequence(Qt::CTRL | Qt::Key_S), 13, true, false);
    aAddWatch = makeAction("aAddWatch", QStringLiteral("Add Watch"), none,
                           QKeySequence(Qt::CTRL | Qt::Key_A), 1, true);
    aEditWatch = makeAction("aEditWatch", QStringLiteral("Edit Watch"), none,
                            QKeySequence(Qt::CTRL | Qt::Key_E), 10, true);
    aDropWatch = makeAction("aDropWatch", QStringLiteral("Drop Watch"), none,
                            QKeySequence(Qt::CTRL | Qt::Key_D), 11, true);

    // Every action's handler runs inside guarded, so an exception it throws becomes an error box
    // instead of leaving the slot.
    connect(aToggle, &QAction::triggered, this, [this] { guarded([this] { aToggleExecute(); }); });
    connect(aStepIn, &QAction::triggered, this, [this] { guarded([this] { aStepInExecute(); }); });
    connect(aStepOver, &QAction::triggered, this,
            [this] { guarded([this] { aStepOverExecute(); }); });
    connect(aStepOut, &QAction::triggered, this, [this] { guarded([this] { aStepOutExecute(); }); });
    connect(aCheckXml, &QAction::triggered, this,
            [this] { guarded([this] { aCheckXmlExecute(); }); });
    connect(aIndent, &QAction::triggered, this, [this] { guarded([this] { aIndentExecute(); }); });
    connect(aSetting, &QAction::triggered, this, [this] { guarded([this] { aSettingExecute(); }); });
    connect(aTest, &QAction::triggered, this, [this] { guarded([this] { aTestExecute(); }); });
    connect(aRun, &QAction::triggered, this, [this] { guarded([this] { aRunExecute(); }); });
    connect(aStop, &QAction::triggered, this, [this] { guarded([this] { aStopExecute(); }); });
    connect(aAddWatch, &QAction::triggered, this,
            [this] { guarded([this] { aAddWatchExecute(); }); });
    connect(aEditWatch, &QAction::triggered, this,
            [this] { guarded([this] { aEditWatchExecute(); }); });
    connect(aDropWatch, &QAction::triggered, this,
            [this] { guarded([this] { aDropWatchExecute(); }); });

    const auto &pics = TCommonWorkSpaceData::instance();
    pToolBar = new QWidget(this);
    pToolBar->setObjectName(QStringLiteral("pToolBar"));
    pToolBar->setFixedHeight(33);
    ToolBar = new QToolBar(pToolBar);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setIconSize(QSize(24, 24));
    auto *toolLayout = new QHBoxLayout(pToolBar);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->addWidget(ToolBar);
    auto button = [this](QAction *a, const char *name) {
        ToolBar->addAction(a);
        if (QWidget *w = ToolBar->widgetForAction(a))
            w->setObjectName(QLatin1String(name));
    };
    ToolBar->addSeparator();
    button(aSetting, "bSettings");
    ToolBar->addSeparator();
    button(aCheckXml, "bCheckXml");
    button(aIndent, "bIndent");
    ToolBar->addSeparator();
    button(aTest, "bRun");
    button(aRun, "bDebug");
    button(aStop, "bStop");
    button(aStepIn, "bStepIn");
    button(aStepOver, "bStepOver");
    button(aStepOut, "bStepOut");
    ToolBar->addSeparator();
    button(aToggle, "bToggleBreakPoint");
    // The watch buttons carry their own caption and hint.
    for (auto [action, name, text] :
         {std::tuple{aAddWatch, "bAddWatch", "Add Watch/XPath"},
          std::tuple{aEditWatch, "bEditWatch", "Edit Watch/XPath"},
          std::tuple{aDropWatch, "bDropWatch", "Drop Watch/XPath"}}) {
        button(action, name);
        if (QWidget *w = ToolBar->widgetForAction(action))
            w->setToolTip(QLatin1String(text));
    }
    ToolBar->addSeparator();

    paneXpathContainer = new QWidget(this);
    paneXpathContainer->setObjectName(QStringLiteral("paneXpathContainer"));
    paneXpathContainer->setFixedHeight(25);
    tbarXpath = new QToolBar(paneXpathContainer);
    tbarXpath->setObjectName(QStringLiteral("tbarXpath"));
    tbarXpath->setIconSize(QSize(11, 14));
    tbRefresh = tbarXpath->addAction(QIcon(pics.EditorPics.value(13)),
                                     QStringLiteral("Refresh Query"));
    tbRefresh->setObjectName(QStringLiteral("tbRefresh"));
    tbRefresh->setToolTip(QStringLiteral("Refresh Query"));
    coboXpath = new QComboBox(paneXpathContainer);
    coboXpath->setObjectName(QStringLiteral("coboXpath"));
    coboXpath->setEditable(true);
    coboXpath->setInsertPolicy(QComboBox::NoInsert);
    coboXpath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *xpathLayout = new QHBoxLayout(paneXpathContainer);
    xpathLayout->setContentsMargins(0, 0, 0, 0);
    xpathLayout->setSpacing(2);
    xpathLayout->addWidget(tbarXpath);
    xpathLayout->addWidget(coboXpath, 1);
    // Refresh clears the prompt first, so the prompt itself is never run as a query.
    connect(tbRefresh, &QAction::triggered, this, [this] {
        guarded([this] {
            coboXpathEnter();
            RunXPathQuery();
        });
    });
    // Both the combo box and its line edit are filtered, since focus and key events can reach
    // either one.
    coboXpath->installEventFilter(this);
    coboXpath->lineEdit()->installEventFilter(this);

    // The editor with its document tabs below it.
    auto *editorPane = new QWidget;
    fraEditor = new TfraEditor(m_services, editorPane);
    SynMemo = fraEditor->SynMemo;
    SynMemo->setReadOnly(false);
    // Mouse releases in the editor go to eventFilter, which puts the current document's path in
    // the status bar.
    SynMemo->viewport()->installEventFilter(this);
    TabSet = new QTabBar(editorPane);
    TabSet->setObjectName(QStringLiteral("TabSet"));
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->setExpanding(false);
    auto *editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(fraEditor, 1);
    editorLayout->addWidget(TabSet);
    connect(TabSet, &QTabBar::currentChanged, this,
            [this](int index) { guarded([this, index] { TabSetChange(index); }); });
    // textChanged fires for text set from code too. m_fillingEditor, raised by SetEditorText,
    // keeps those changes from marking the window modified.
    connect(SynMemo, &QsciScintilla::textChanged, this, [this] {
        if (!m_fillingEditor)
            m_document->setModified(true);
    });
    // Taken up once the editor has finished the change: the editor's modified flag is
    // reset then, which it must not be in the middle of the change. The frame's own
    // status report runs from there too.
    disconnect(SynMemo, &QsciScintilla::modificationChanged, fraEditor, nullptr);
    connect(
        SynMemo, &QsciScintilla::modificationChanged, this,
        [this] { guarded([this] { SynMemoStatusChange(SynMemo->isModified()); }); },
        Qt::QueuedConnection);

    TabWatches = new QTabWidget;
    TabWatches->setObjectName(QStringLiteral("TabWatches"));
    TabWatches->setIconSize(QSize(24, 24));
    auto makeTree = [this](const char *name) {
        auto *t = new TNodeTree;
        t->setObjectName(QLatin1String(name));
        // Key presses of every tree go to eventFilter, which acts only on Watch and XPath.
        t->installEventFilter(this);
        return t;
    };
    tVariables = makeTree("tVariables");
    tXPath = makeTree("tXPath");
    tAllVariables = makeTree("tAllVariables");
    // The Context page is a list view with its own model, not a TNodeTree, and it gets no event
    // filter.
    tContext = new TContextTree;
    tContext->setObjectName(QStringLiteral("tContext"));
    tMessages = makeTree("tMessages");
    // Only Watch and XPath let their top-level captions be edited. Watch also takes text dropped
    // on its viewport.
    tVariables->setTopLevelEditable(true);
    tXPath->setTopLevelEditable(true);
    tVariables->setAcceptDrops(true);
    tVariables->viewport()->setAcceptDrops(true);
    tVariables->viewport()->installEventFilter(this);
    lBreakPoints = new TBreakpointList;
    lBreakPoints->setObjectName(QStringLiteral("lBreakPoints"));
    lErrors = new TErrorList;
    lErrors->setObjectName(QStringLiteral("lErrors"));
    const auto page = [&](QWidget *w, int image, const char *caption) {
        TabWatches->addTab(w, QIcon(pics.ToolBarPics.value(image)), QLatin1String(caption));
    };
    // Tabs are added in Page order, Watch at 0 through Error list at 6. TabWatchesChange,
    // watchTree and every setCurrentIndex call rely on these indexes.
    page(tVariables, 9, "Watch ");
    page(tXPath, 19, "XPath ");
    page(tAllVariables, 18, "All variables ");
    page(tContext, 17, "Context ");
    page(tMessages, 16, "Messages ");
    page(lBreakPoints, 14, "Breakpoints list ");
    page(lErrors, 13, "Error list ");
    TabWatches->setCurrentIndex(PageContext);
    connect(TabWatches, &QTabWidget::currentChanged, this, &TWorkSpace::TabWatchesChange);
    // Both trees report edits to tXPathEdited, so Watch entries are evaluated as XPath too.
    // guarded runs at once, so capturing the arguments by reference is enough.
    connect(tVariables, &TNodeTree::nodeEdited, this,
            [this](QTreeWidgetItem *n, const QString &s) {
                guarded([&] { tXPathEdited(n, s); });
            });
    connect(tXPath, &TNodeTree::nodeEdited, this, [this](QTreeWidgetItem *n, const QString &s) {
        guarded([&] { tXPathEdited(n, s); });
    });
    connect(lErrors, &QListWidget::itemDoubleClicked, this,
            [this] { guarded([this] { lErrorsDblClick(); }); });
    connect(lBreakPoints, &QListWidget::itemDoubleClicked, this,
            [this] { guarded([this] { lBreakPointsDblClick(); }); });

    SplitterBottom = new QSplitter(Qt::Horizontal);
    SplitterBottom->setObjectName(QStringLiteral("SplitterBottom"));
    SplitterBottom->setHandleWidth(8);
    SplitterBottom->addWidget(editorPane);
    SplitterBottom->addWidget(TabWatches);
    SplitterBottom->setStretchFactor(0, 1);
    // 648 and 376 pixels split the initial 1024-pixel width. Extra width goes to the editor pane,
    // which has stretch factor 1.
    SplitterBottom->setSizes({1024 - 376, 376});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pToolBar);
    layout->addWidget(paneXpathContainer);
    layout->addWidget(SplitterBottom, 1);
}

template <typename Fn>
void TWorkSpace::guarded(Fn &&fn)
{
    // An action's failure shows in the error box, never crosses the event loop.
    try {
        // Only exceptions derived from std::exception are caught, with what() read as UTF-8.
        // aCheckXmlExecute relies on this to report parse errors.
        fn();
    } catch (const std::exception &e) {
        m_services.boxes->ShowError(QString::fromUtf8(e.what()));
    }
}

TGUIController *TWorkSpace::Controller() const
{
    // Looked up on every call. The result is null once ReleaseWorkSpaceController has run, so
    // every caller checks it.
    return GetWorkSpaceController(this);
}

void TWorkSpace::setWeb(THtmlView *web)
{
    Web = web;
    if (Web)
        Web->navigate(QStringLiteral("about:blank"));
}

// ---------------------------------------------------------------- IDbgWorkspace

class TWorkSpace::EditorHold {
public:
    explicit EditorHold(TWorkSpace &workspace) : m_workspace(workspace)
    {
        // Holds nest: each one raises the count, and only the release of the last one applies the
        // deferred text and caret.
        ++m_workspace.m_editorHeld;
    }
    ~EditorHold()
    {
        if (--m_workspace.m_editorHeld == 0)
            m_workspace.releaseEditor();
    }
    EditorHold(const EditorHold &) = delete;
    EditorHold &operator=(const EditorHold &) = delete;

private:
    TWorkSpace &m_workspace;
};

void TWorkSpace::releaseEditor()
{
    // Nothing was deferred unless SetEditorText ran while the editor was held.
    if (!m_heldText)
        return;
    // The held text is taken and cleared first, so SetCaret below moves the real caret instead of
    // storing the position again.
    const QString text = *std::exchange(m_heldText, std::nullopt);
    // The editor still showing that text keeps it, and with it its undo history.
    if (text != ::EditorText(*SynMemo))
        SetEditorText(text);
    SetCaret(m_heldCaret.first, m_heldCaret.second);
    RepaintGutter();
}

QString TWorkSpace::EditorText() const
{
    // While a text is held, readers see it rather than what the editor shows.
    return m_heldText ? *m_heldText : ::EditorText(*SynMemo);
}

void TWorkSpace::SetEditorText(const QString &text)
{
    if (m_editorHeld > 0) {
        m_heldText = text;
        m_heldCaret = {1, 1};
        return;
    }
    // Filling the editor from code is no edit of the user's.
    ++m_fillingEditor;
    // While suppressed, the plugin reports no inserted or deleted lines, so breakpoints don't
    // shift when the whole text is replaced.
    m_plugin->setSuppressed(true);
    ::SetEditorText(*SynMemo, text);
    // The modificationChanged handler is queued. When it runs, m_fillingEditor is back to zero, so
    // it relies on isModified() reading false here to leave the session running.
    SynMemo->setModified(false);
    m_plugin->setSuppressed(false);
    --m_fillingEditor;
}

int TWorkSpace::CaretLine() const
{
    if (m_heldText)
        return m_heldCaret.first;
    int line = 0, index = 0;
    SynMemo->getCursorPosition(&line, &index);
    // Scintilla positions are 0-based; this window's lines and columns are 1-based.
    return line + 1;
}

int TWorkSpace::CaretColumn() const
{
    if (m_heldText)
        return m_heldCaret.second;
    int line = 0, index = 0;
    SynMemo->getCursorPosition(&line, &index);
    return index + 1;
}

void TWorkSpace::SetCaret(int line, int column)
{
    if (m_heldText) {
        m_heldCaret = {line, column};
        return;
    }
    // Values below 1 are clamped to the first line or column.
    SynMemo->setCursorPosition(qMax(0, line - 1), qMax(0, column - 1));
}

void TWorkSpace::FocusEditor()
{
    if (SynMemo->isVisible())
        SynMemo->setFocus();
}

void TWorkSpace::ShowExecutionLine(int line)
{
    const int l = qMax(0, line - 1);
    SynMemo->setCursorPosition(l, 0);
    SynMemo->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                           SynMemo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const int visible = int(SynMemo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    SynMemo->setFirstVisibleLine(qMax(0, l - visible / 2));
}

void TWorkSpace::RepaintGutter()
{
    // The plugin queues and merges repaints, so callers may ask often.
    m_plugin->Repaint();
}

int TWorkSpace::AddTab(const QString &caption)
{
    // Blocked so that adding the first tab, which makes it current, doesn't reach TabSetChange and
    // ask the controller to show a document.
    const QSignalBlocker block(TabSet);
    // A new style sheet keeps the name "untitled" on its tab.
    const bool untitled = TabSet->count() == 0 && windowTitle() == QLatin1String(kUntitled);
    return TabSet->addTab(untitled ? QString::fromLatin1(kUntitled) : caption);
}

void TWorkSpace::SetTabCaption(int index, const QString &caption)
{
    TabSet->setTabText(index, caption);
}

int TWorkSpace::SelectedTab() const
{
    return TabSet->currentIndex();
}

void TWorkSpace::SelectTab(int index)
{
    // Selecting a tab from code must not call TabSetChange; callers show the document themselves.
    const QSignalBlocker block(TabSet);
    TabSet->setCurrentIndex(index);
}

bool TWorkSpace::AskStyleSheetFileName(QString &fileName)
{
    QFileDialog dSaver(this);
    dSaver.setObjectName(QStringLiteral("dSaver"));
    dSaver.setAcceptMode(QFileDialog::AcceptSave);
    dSaver.setDefaultSuffix(QStringLiteral("xsl"));
    dSaver.setNameFilter(QStringLiteral("eXtensible StyLe sheets (*.xsl)"));
    dSaver.setDirectory(QStringLiteral("."));
    dSaver.setOption(QFileDialog::DontUseNativeDialog);
    // Returns false on cancel, on an empty selection or on an empty name.
    if (execModal(dSaver) != QDialog::Accepted || dSaver.selectedFiles().isEmpty())
        return false;
    fileName = dSaver.selectedFiles().constFirst();
    return !fileName.isEmpty();
}

void TWorkSpace::SetOutputHighlighter(bool html)
{
    if (html)
        m_services.output->SetOutputHighlighter(1); // HTML
    else if (SynOut)
        SynOut->setLexer(nullptr);
}

void TWorkSpace::SetActionEnabled(const QString &action, bool enabled)
{
    // Found by object name among direct children only, for example "aRun". An unknown name is
    // ignored.
    if (auto *a = findChild<QAction *>(action, Qt::FindDirectChildrenOnly))
        a->setEnabled(enabled);
}

void TWorkSpace::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
}

// ---------------------------------------------------------------- messages

bool TWorkSpace::event(QEvent *e)
{
    // Debugger messages and log events are always consumed here. A log event whose record was
    // already taken does nothing.
    if (auto *m = dynamic_cast<TDebuggerMessage *>(e)) {
        guarded([&] { handleMessage(*m); });
        return true;
    }
    if (auto *log = dynamic_cast<TLogAddEvent *>(e)) {
        if (auto record = log->takeRecord())
            guarded([&] { msgLogAdd(std::move(record)); });
        return true;
    }
    return QWidget::event(e);
}

void TWorkSpace::handleMessage(TDebuggerMessage &m)
{
    TGUIController *c = Controller();
    switch (m.number) {
    case WM_STOPSESSION:
        // Stopped with true, as ChangeXMLSource does; the Stop button passes false.
        if (c)
            c->Stop(true);
        break;
    case WM_XSLREADY:
        msgXSLReady();
        break;
    case WM_XSLCANCELED:
        // A cancelled analysis gives every listed breakpoint the stale picture.
        lBreakPoints->SetAllPictures(PicBreakpointStale);
        break;
    case WM_LOGADD:
        if (m.record)
            msgLogAdd(std::move(m.record));
        break;
    case WM_NEWTEMPLATEARRIVE:
        tAllVariables->Empty();
        break;
    case WM_NEWOUTPUTARRIVE:
        // The stream is the controller's, and lives as long as it does.
        if (c && m.output == &c->Output()) {
            m_output = &c->OutputStream();
            ShowOutputText();
            ShowOutputInBrowser();
            // Recording the stream's size as shown makes both Show routines return early until the
            // stream grows past it.
            m_shown = m_output->size();
        }
        break;
    case WM_NEWCONTEXTARRIVE:
        if (m.context)
            msgNewContextArrive(*m.context);
        break;
    case WM_UPDATEVARIABLE:
        if (m.variable)
            msgUpdateVariable(m.variable->name, m.variable->value);
        break;
    case WM_SKIP:
        // Skips add up until ClearPanes resets them. ShowOutputText leaves that many more
        // characters out, and ShowOutputInBrowser escapes whatever follows them.
        m_skip += int(m.lParam);
        break;
    default: // WM_STOPPED is not acted on
        break;
    }
}

void TWorkSpace::msgXSLReady()
{
    TGUIController *c = Controller();
    if (!c)
        return;
    // The list items for the current tab take their pictures from the controller's line states, as
    // the gutter does.
    lBreakPoints->SetTabPictures(TabSet->currentIndex(), [c](int line) {
        return LineStatePicture(c->LineState(line, false));
    });
    RepaintGutter();
}

void TWorkSpace::msgLogAdd(std::unique_ptr<TLogRecordHolder> record)
{
    TabWatches->setCurrentIndex(PageErrors);
    // A message entry also gets a node on the Messages page, with the message's nodes below it.
    // The record then goes to the error list, which owns it.
    if (record->kind == TLogRecordHolder::MessageEntry) {
        QTreeWidgetItem *node =
            tMessages->AddTopNode(QStringLiteral("Message from %1").arg(record->fileName));
        if (record->object)
            TNodeTree::AddNodeListToTree(node, record->object->value.nodes);
        node->setExpanded(true);
    }
    lErrors->AddRecord(std::move(record));
    RepaintGutter();
}

void TWorkSpace::msgNewContextArrive(const TXmlNodeList &context)
{
    tContext->ShowContext(context);
}

void TWorkSpace::msgUpdateVariable(const QString &name, const TXmlNodeList &value)
{
    // The All variables node is found or made with the caption "$" + name. Its old values are
    // freed before the new list goes in.
    QTreeWidgetItem *node = tAllVariables->FindTopNode(name, true, QStringLiteral("$"));
    TNodeTree::FreeNodeValues(node);
    TNodeTree::AddNodeListToTree(node, value.nodes);
    node->setExpanded(true);
    // A watch captioned exactly "$" + name gets a copy of the same subtree. Watches with other
    // captions keep their last evaluation.
    if (QTreeWidgetItem *watch = tVariables->FindTopNode(name, false, QStringLiteral("$"))) {
        qDeleteAll(watch->takeChildren());
        TNodeTree::CopySubtree(watch, node);
        watch->setExpanded(true);
    }
}

// ---------------------------------------------------------------- editor, tabs, breakpoints

void TWorkSpace::selectTab0()
{
    TGUIController *c = Controller();
    if (TabSet->count() == 0 || !c)
        return;
    SelectTab(0);
    // Shown even when tab 0 was already current, since SelectTab emits nothing.
    c->ShowDocument(TabSet->tabText(0), true, 0);
}

void TWorkSpace::TabSetChange(int index)
{
    // index is -1 once the bar has no tabs.
    if (TGUIController *c = Controller(); c && index >= 0)
        c->ShowDocument(TabSet->tabText(index), true, index);
}

void TWorkSpace::SynMemoStatusChange(bool modified)
{
    // While the window is titled "untitled", tab 0 is given that caption again on every status
    // change.
    if (windowTitle() == QLatin1String(kUntitled) && TabSet->count() > 0)
        TabSet->setTabText(0, QLatin1String(kUntitled));
    fraEditor->SynMemoStatusChange(StatusChange::Modified);
    if (!modified || m_fillingEditor)
        return;
    // Every edit ends the session and drops the document's analysis.
    SynMemo->setModified(false);
    if (TGUIController *c = Controller())
        c->Stop(false);
    RepaintGutter();
}

void TWorkSpace::SynMemoClick()
{
    TGUIController *c = Controller();
    if (!c || !c->CurrentDocument)
        return;
    const QString path = c->CurrentDocument->Path;
    const QString ext = QFileInfo(path).suffix().toLower();
    // Temporary and .txml documents don't put their path in the status bar.
    if (ext == QLatin1String("tmp") || ext == QLatin1String("txml"))
        return;
    m_services.mainWindow->msgStatusBarText({0, path});
}

void TWorkSpace::LinesInserted(int firstLine, int count)
{
    // The breakpoint list, the controller and the gutter all shift for the current tab's document.
    lBreakPoints->LinesInserted(TabSet->currentIndex(), firstLine, count);
    if (TGUIController *c = Controller())
        c->LinesInserted(firstLine, count);
    RepaintGutter();
}

void TWorkSpace::LinesDeleted(int firstLine, int count)
{
    lBreakPoints->LinesDeleted(TabSet->currentIndex(), firstLine, count);
    if (TGUIController *c = Controller())
        c->LinesDeleted(firstLine, count);
    RepaintGutter();
}

void TWorkSpace::aToggleExecute()
{
    TGUIController *c = Controller();
    const int line = CaretLine();
    // If the controller refuses the toggle, neither the gutter nor the list changes.
    if (!c || !c->ToggleBreakpoint(line))
        return;
    RepaintGutter();
    const int tab = TabSet->currentIndex();
    // The item's picture is read after the toggle, from the line's new state.
    lBreakPoints->ToggleBreakpointItem(tab, TabSet->tabText(tab), line,
                                       LineStatePicture(c->LineState(line, false)));
}

void TWorkSpace::SynMemoGutterClick(int line)
{
    // Moving the caret first makes aToggleExecute act on the clicked line.
    SetCaret(line, 1);
    aToggleExecute();
}

void TWorkSpace::lBreakPointsDblClick()
{
    TGUIController *c = Controller();
    QListWidgetItem *item = lBreakPoints->currentItem();
    if (!c || !item)
        return;
    const TBreakPointDetails d = TBreakpointList::Details(item);
    // The item's document is shown before the caret moves to the stored line in it.
    c->ShowDocument(d.documentName, true, d.tabIndex);
    SetCaret(d.line, 1);
}

void TWorkSpace::lErrorsDblClick()
{
    TGUIController *c = Controller();
    QListWidgetItem *item = lErrors->currentItem();
    const TLogRecordHolder *r = item ? lErrors->Record(item) : nullptr;
    // Records without a file name are not followed. A message entry stores a text position, which
    // the controller turns into a line; other records store the line itself.
    if (!c || !r || r->fileName.isEmpty())
        return;
    c->ShowDocument(r->fileName, true, -1);
    const int line = r->kind == TLogRecordHolder::MessageEntry ? c->PositionToLine(r->number)
                                                               : r->number;
    SetCaret(line, 1);
}

// ---------------------------------------------------------------- run and debug

void TWorkSpace::expandPlaceholders()
{
    // The output and the error list are emptied before every run. The saved caret is zeroed so
    // nothing from an earlier run is restored.
    if (SynOut)
        SynOut->clear();
    lErrors->Empty();
    m_savedCaretLine = m_savedCaretColumn = 0;
    const TExpandedText expanded = ExpandEditorText(EditorText());
    if (!expanded.replaced)
        return;
    // The caret is saved only when expansion changed the text, since only then is the editor's
    // text replaced.
    m_savedCaretLine = CaretLine();
    m_savedCaretColumn = CaretColumn();
    SetEditorText(expanded.text);
}

void TWorkSpace::restoreCaret()
{
    // CaretToRestore decides whether the saved position is used.
    if (CaretToRestore(m_savedCaretColumn, m_savedCaretLine))
        SetCaret(m_savedCaretLine, m_savedCaretColumn);
}

void TWorkSpace::aTestExecute()
{
    // Before the analysis has reported, the input would take the sheet's tab.
    if (TGUIController *c = Controller(); !c || !c->AnalysisReported())
        return;
    // Expanded before the hold, so the editor takes the expanded text at once and the saves in
    // PrepareScenario see it.
    expandPlaceholders();
    // The run shows its input and returns to the sheet.
    const EditorHold hold(*this);
    // Declared after the hold, so this destructor runs first: selectTab0 and restoreCaret act
    // while the editor is still held, and a caret set while a text is held lands in m_heldCaret
    // for the release to apply. Both also run when PrepareScenario throws.
    struct Finally {
        TWorkSpace *w;
        ~Finally()
        {
            // Returns to the sheet only when more than one tab is open.
            if (w->TabSet->count() > 1)
                w->selectTab0();
            w->restoreCaret();
        }
    } finally{this};
    // true makes PrepareScenario call RunScenario and put its output in the output editor. Start
    // Debugging passes false and only builds the scenario.
    PrepareScenario(true);
}

void TWorkSpace::aRunExecute()
{
    // While a session is paused, Start Debugging runs on to the next breakpoint or the end:
    // preparing the input again would stop the session and start it over.
    if (TGUIController *c = Controller(); c && c->IsActive()) {
        RunWithMode(RunModeRun);
        return;
    }
    if (TGUIController *c = Controller(); !c || !c->AnalysisReported())
        return;
    expandPlaceholders();
    selectTab0();
    // Preparing the input shows it; the editor returns to the sheet.
    const EditorHold hold(*this);
    struct Finally {
        TWorkSpace *w;
        ~Finally()
        {
            w->selectTab0();
            w->restoreCaret();
        }
    } finally{this};
    // Debugging starts only with an input (not after a blank scenario or the offline warning).
    if (PrepareScenario(false))
        RunWithMode(RunModeRun);
}

void TWorkSpace::aStepInExecute()
{
    // Each step mode goes through RunWithMode, which resumes a paused session or starts a new one.
    RunWithMode(RunModeStepIn);
    ToolBar->setFocus();
}

void TWorkSpace::aStepOverExecute()
{
    RunWithMode(RunModeStepOver);
    ToolBar->setFocus();
}

void TWorkSpace::aStepOutExecute()
{
    RunWithMode(RunModeStepOut);
    ToolBar->setFocus();
}

void TWorkSpace::aStopExecute()
{
    if (TGUIController *c = Controller())
        c->Stop(false);
    RepaintGutter();
    ToolBar->setFocus();
}

void TWorkSpace::RunWithMode(int mode)
{
    TGUIController *c = Controller();
    if (!c)
        return;
    // The browser is updated with any output not yet shown before the run goes on.
    ShowOutputInBrowser();
    // Run and step actions are disabled while the engine runs; something outside this method has
    // to enable them again.
    for (QAction *a : {aRun, aStepIn, aStepOut, aStepOver})
        a->setEnabled(false);
    c->SetRunMode(quint8(mode));
    RepaintGutter();
    // A paused session resumes. Otherwise the panes are cleared for a fresh start.
    if (c->IsActive()) {
        c->Resume();
    } else {
        ClearPanes();
        c->Start();
    }
}

bool TWorkSpace::PrepareScenario(bool run)
{
    TGUIController *c = Controller();
    if (!c)
        return false;
    // Every modified document is written before the scenario is built.
    saveDocuments();
    TMesgTransformXSL msg;
    int kind = 0;
    QString xmlFile;
    msg.ScenarioXML = BuildScenarioDocument(kind, xmlFile);
    msg.XSLFileName = c->CurrentDocument ? c->CurrentDocument->Path : c->StyleSheetPath;
    msg.Requester = this;
    // A blank scenario, even after LoadScenario and possibly the settings dialog, ends here with
    // false and nothing run.
    if (m_scenarioText.trimmed().isEmpty())
        return false;
    if (run) {
        const std::optional<QString> output = m_services.scenarios->RunScenario(msg);
        if (output && SynOut)
            SynOut->setText(*output);
    } else {
        m_services.scenarios->BuildScenarioXML(msg);
    }
    if (Web && SynOut) {
        QString text = SynOut->text();
        // Non-blank output gets a base reference for the sheet. The browser resolves relative
        // links against the sheet's folder.
        if (!text.trimmed().isEmpty())
            text = InjectBaseHref(text, c->StyleSheetPath, EditorText());
        Web->setHtml(text, QUrl::fromLocalFile(QFileInfo(c->StyleSheetPath).absolutePath() + '/'));
    }
    const bool connected = m_services.connection->isConnect;
    // The scenario's kind and the database connection choose the input: a named XML file, the
    // generated temporary file, or the not-connected warning.
    switch (ScenarioInputOf(kind, connected)) {
    case TScenarioInput::XmlFile:
        // ChangeXMLSource stops the controller's session before switching its input.
        ChangeXMLSource(xmlFile);
        return true;
    case TScenarioInput::Generated: {
        // The generator writes ISO-8859-1 (or UTF-8) as the file declares: read it so,
        // or its accented characters would not survive the rewrite.
        const QString generated = TGUIController::ReadFileText(m_tempInput);
        if (!generated.isEmpty())
            c->SaveText(m_tempInput, InDeclarableEncoding(IndentXML(generated)));
        ChangeXMLSource(m_tempInput);
        // The input's tab is the last one and is captioned "XML generated".
        if (TabSet->count() > 0)
            TabSet->setTabText(TabSet->count() - 1, QStringLiteral("XML generated"));
        return true;
    }
    case TScenarioInput::NotConnected:
        m_services.boxes->ShowWarning(QLatin1String(kNotConnected) + QStringLiteral(" and ")
                                      + QLatin1String(kNoDbResource));
        return false;
    }
    return false;
}

QString TWorkSpace::BuildScenarioDocument(int &kind, QString &xmlFile)
{
    // kind stays 0 and the text stays empty when no scenario can be had.
    kind = 0;
    selectTab0();
    if (m_scenarioText.trimmed().isEmpty())
        LoadScenario();
    if (m_scenarioText.trimmed().isEmpty())
        return QString();
    TGUIController *c = Controller();
    const TScenarioDocument doc =
        ::BuildScenarioDocument(m_scenarioText, c ? c->StyleSheetPath : QString(), m_tempInput);
    kind = doc.kind;
    xmlFile = doc.xmlFile;
    return doc.text;
}

void TWorkSpace::LoadScenario()
{
    selectTab0();
    TGUIController *c = Controller();
    const QString sheet = c ? c->StyleSheetPath : QString();
    // Without a sheet on disk there is no control file to look for.
    if (sheet.isEmpty() || !QFileInfo::exists(sheet))
        return;
    QFile control(ControlFileName(sheet));
    // The scenario comes from the control file named after the sheet. When no such file exists,
    // the settings dialog opens instead. A file that can't be opened leaves the scenario text as
    // it was.
    if (control.exists()) {
        if (control.open(QIODevice::ReadOnly))
            m_scenarioText = DecodeStoredXml(control.readAll());
    } else {
        aSettingExecute();
    }
}

void TWorkSpace::aSettingExecute()
{
    selectTab0();
    TGUIController *c = Controller();
    TformXSLSetting dialog(m_services, this, c ? c->StyleSheetPath : QString(), m_scenarioText);
    execModal(dialog);
    // The scenario text becomes whatever the dialog holds when it closes.
    m_scenarioText = dialog.FScenarioXML;
}

void TWorkSpace::ChangeXMLSource(const QString &path)
{
    if (TGUIController *c = Controller()) {
        c->Stop(true);
        c->SetXMLSource(path);
    }
}

void TWorkSpace::ClearPanes()
{
    lErrors->Empty();
    if (m_output) {
        // The stream keeps only its first six characters, which ShowOutputText never shows.
        m_output->truncate(6);
    }
    // With m_shown at 0, both Show routines redraw from the truncated stream. m_shown then goes
    // back to 6, so they stay quiet until more output arrives.
    m_shown = 0;
    m_skip = 0;
    ShowOutputText();
    ShowOutputInBrowser();
    m_shown = 6;
    tAllVariables->Empty();
    tMessages->Empty();
}

void TWorkSpace::ShowOutputText()
{
    // Nothing happens without a stream, an output editor, or characters beyond m_shown.
    if (!m_output || m_shown >= m_output->size() || !SynOut)
        return;
    // The first 6 + m_skip characters are left out. Example: with m_skip 10, the editor shows the
    // stream from index 16.
    SynOut->setText(m_output->mid(m_skip + 6));
    const int last = SynOut->lines() - 1;
    // The caret goes to the end of the last line, which scrolls the output to its end.
    SynOut->setCursorPosition(qMax(0, last), SynOut->lineLength(qMax(0, last)));
}

void TWorkSpace::ShowOutputInBrowser()
{
    if (!m_output || m_shown >= m_output->size() || !Web)
        return;
    TGUIController *c = Controller();
    const QString sheet = c ? c->StyleSheetPath : QString();
    QString text;
    // With skipped characters, the first 6 + m_skip go to the page as markup and the rest as
    // escaped text. Example: a 100-character stream with m_skip 10 keeps characters 0 to 15 as
    // markup and escapes 16 to 99.
    if (m_skip > 0) {
        // Text output is shown as text: its "<" and "&" are no markup.
        const qsizetype head = qMin<qsizetype>(6 + m_skip, m_output->size());
        // The head is never empty here, because the stream is longer than m_shown. Its conversion
        // therefore ends in CR LF, and chopped(2) removes that pair so the escaped part continues
        // the head's last line.
        text = asCrLfLines(QStringView(*m_output).left(head))
                   .chopped(2) + htmlEscaped(asCrLfLines(QStringView(*m_output).mid(head)));
    } else {
        text = asCrLfLines(*m_output);
    }
    // A blank page gets no base reference.
    if (!text.trimmed().isEmpty())
        text = InjectBaseHref(text, sheet, EditorText());
    Web->setHtml(text, QUrl::fromLocalFile(QFileInfo(sheet).absolutePath() + QLatin1Char('/')));
}

void TWorkSpace::aCheckXmlExecute()
{
    const TMesgInfo info{QStringLiteral("The document is well-formed"), MESG_INFO_SHOW};
    try {
        CheckWellFormed(EditorText());
    } catch (const TXMLParseException &e) {
        // The caret moves to the error before the rethrow. guarded shows the runtime_error as the
        // message, a CR, the source text and "(Column:n, Line: m)". The success notice below is
        // shown only when no exception is thrown.
        SetCaret(e.Line, e.LinePos);
        throw std::runtime_error(
            (e.message() + QLatin1Char('\r') + e.SrcText + QStringLiteral("(Column:")
             + QString::number(e.LinePos) + QStringLiteral(", Line: ") + QString::number(e.Line)
             + QLatin1Char(')'))
                .toStdString());
    }
    m_services.mainWindow->msgShowInfo(info);
}

void TWorkSpace::aIndentExecute()
{
    const QString indented = IndentXML(EditorText());
    // A user's edit of the text: it ends the session as typing does.
    SynMemo->selectAll();
    // Replacing through the selection goes through the editor's own edit path, unlike
    // SetEditorText. The modified flag rises and SynMemoStatusChange stops the session.
    SynMemo->replaceSelectedText(indented);
}

// ---------------------------------------------------------------- side panes

TNodeTree *TWorkSpace::watchTree() const
{
    // Only the Watch and XPath pages take new, edited or dropped entries. Every other page yields
    // nullptr, and the three actions do nothing there.
    switch (TabWatches->currentIndex()) {
    case PageWatch:
        return tVariables;
    case PageXPath:
        return tXPath;
    default:
        return nullptr;
    }
}

void TWorkSpace::aAddWatchExecute()
{
    TNodeTree *tree = watchTree();
    if (!tree)
        return;
    QTreeWidgetItem *node = tree->AddTopNode(tree == tVariables
                                                 ? QStringLiteral("Enter variable name")
                                                 : QStringLiteral("Enter XPath expression"));
    // The new entry goes straight into editing with its prompt caption. If editing can't start,
    // the prompt stays as an entry.
    tree->EditNode(node);
}

void TWorkSpace::aEditWatchExecute()
{
    if (TNodeTree *tree = watchTree())
        tree->EditNode(tree->currentItem());
}

void TWorkSpace::aDropWatchExecute()
{
    TNodeTree *tree = watchTree();
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    // Only top-level entries are dropped; deleting the item removes it from its tree.
    if (node && !node->parent())
        delete node;
}

void TWorkSpace::tXPathEdited(QTreeWidgetItem *node, const QString &text)
{
    TGUIController *c = Controller();
    // Without an input the entry is kept as text, not evaluated.
    if (!c || c->XMLSourcePath.isEmpty())
        return;
    // The caption takes the edited text first, and blank text deletes the entry.
    node->setText(0, text);
    if (text.trimmed().isEmpty()) {
        delete node;
        return;
    }
    // The old results are freed and the expression's result nodes go in their place, expanded.
    TNodeTree::FreeNodeValues(node);
    TXmlNodeList nodes;
    c->EvaluateXPath(text, nodes);
    TNodeTree::AddNodeListToTree(node, nodes.nodes);
    node->setExpanded(true);
}

void TWorkSpace::TabWatchesChange(int index)
{
    // Pages 0 and 1 enable the watch actions and pages 2 to 4 disable them. The Breakpoints and
    // Error list pages leave them as they were.
    if (index <= PageXPath) {
        for (QAction *a : {aAddWatch, aEditWatch, aDropWatch})
            a->setEnabled(true);
    } else if (index <= PageMessages) {
        for (QAction *a : {aAddWatch, aEditWatch, aDropWatch})
            a->setEnabled(false);
    }
}

void TWorkSpace::coboXpathEnter()
{
    // Only the prompt is cleared, never the user's own text.
    if (coboXpath->currentText() == QLatin1String(kXPathPrompt))
        coboXpath->setEditText(QString());
}

void TWorkSpace::RunXPathQuery()
{
    const QString text = coboXpath->currentText();
    // A query enters the history once, matched exactly and case-sensitively.
    if (coboXpath->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        coboXpath->addItem(text);
    coboXpath->setEditText(text);
    // The XPath page holds one query at a time. Its tree is emptied, and the query becomes its
    // only top-level entry, evaluated through tXPathEdited.
    tXPath->Empty();
    TabWatches->setCurrentIndex(PageXPath);
    QTreeWidgetItem *node = tXPath->AddTopNode(text);
    tXPath->setCurrentItem(node);
    tXPathEdited(node, text);
}

bool TWorkSpace::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == coboXpath || watched == coboXpath->lineEdit()) {
        if (e->type() == QEvent::FocusIn)
            coboXpathEnter();
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter runs the query only when there is text and more than one document tab. The
                // key is consumed either way.
                if (!coboXpath->currentText().isEmpty() && TabSet->count() > 1)
                    guarded([this] { RunXPathQuery(); });
                return true;
            }
        }
    }
    if ((watched == tVariables || watched == tXPath) && e->type() == QEvent::KeyPress) {
        auto *tree = static_cast<TNodeTree *>(watched);
        auto *k = static_cast<QKeyEvent *>(e);
        // Keys act only while no caption is being edited. Enter, Return and F2 start editing the
        // current entry, and Delete drops a top-level one; all of these keys are consumed.
        if (!tree->editedNode()) {
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_F2) {
                tree->EditNode(tree->currentItem());
                return true;
            }
            if (k->key() == Qt::Key_Delete) {
                QTreeWidgetItem *node = tree->currentItem();
                if (node && !node->parent())
                    delete node;
                return true;
            }
        }
    }
    if (watched == tVariables->viewport()) {
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto *d = static_cast<QDropEvent *>(e);
            // Drags carrying text are accepted over the Watch page.
            if (d->mimeData()->hasText()) {
                d->acceptProposedAction();
                return true;
            }
        }
        if (e->type() == QEvent::Drop) {
            auto *d = static_cast<QDropEvent *>(e);
            // The editor's selection wins over the dragged text. The entry is captioned "$" + text
            // and opened for editing.
            QString text = SynMemo->selectedText();
            if (text.isEmpty())
                text = d->mimeData()->text();
            QTreeWidgetItem *node = tVariables->AddTopNode(QLatin1Char('$') + text);
            d->acceptProposedAction();
            tVariables->EditNode(node);
            return true;
        }
    }
    // Not consumed: the editor still gets the release.
    if (watched == SynMemo->viewport() && e->type() == QEvent::MouseButtonRelease)
        SynMemoClick();
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- save and close

TDocument &TWorkSpace::document() const
{
    return *m_document;
}

QString TWorkSpace::PathFileName() const
{
    return m_document->path();
}

bool TWorkSpace::isModified() const
{
    return m_document->isModified();
}

bool TWorkSpace::msgSaveAll()
{
    // Goes through Document::save, which writes every modified document.
    return m_document->save();
}

bool TWorkSpace::saveDocuments()
{
    TGUIController *c = Controller();
    if (!c)
        return false;
    c->SaveAll();
    // A document that could not be written (or a new sheet left unnamed) keeps the
    // window modified, so that closing it still asks.
    const bool allWritten = !c->AnyModified();
    if (allWritten)
        m_document->setModified(false);
    return allWritten;
}

bool TWorkSpace::msgSaveAs()
{
    TGUIController *c = Controller();
    if (!c)
        return false;
    selectTab0();
    QFileDialog dSaver(this);
    dSaver.setObjectName(QStringLiteral("dSaver"));
    dSaver.setAcceptMode(QFileDialog::AcceptSave);
    dSaver.setOption(QFileDialog::DontUseNativeDialog);
    dSaver.setWindowTitle(QStringLiteral("Save as document"));
    // The dialog opens on the current path's folder with that file preselected.
    if (const QString path = m_document->path(); !path.isEmpty()) {
        dSaver.setDirectory(QFileInfo(path).absolutePath());
        dSaver.selectFile(path);
    }
    dSaver.setNameFilter(QStringLiteral("eXtensible StyLe Sheets (*.xsl)"));
    if (execModal(dSaver) != QDialog::Accepted || dSaver.selectedFiles().isEmpty())
        return false;
    QString file = dSaver.selectedFiles().constFirst();
    // A name without a suffix gets ".xsl".
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xsl");
    // The main sheet's text, whichever document the editor showed.
    TGUIControllerDataHolder *sheet = c->Document(c->StyleSheetPath);
    // When the controller shows the sheet now, the editor's text is used, edits included. When it
    // shows another document, the sheet's stored text is used. When the sheet isn't found, the
    // editor's text is used.
    const QString text = sheet && c->CurrentDocument == sheet ? EditorText()
                         : sheet                             ? sheet->Text
                                                             : EditorText();
    // The window stays as it was when writing fails.
    if (!c->SaveText(file, text))
        return false;
    m_document->setPath(file);
    setWindowTitle(fileNamePart(file));
    // Other documents with changes still get the question when this window closes.
    m_document->setModified(c->AnyModified(c->StyleSheetPath));
    // The new file is opened through the document manager, and this window closes, through its MDI
    // sub-window when it has one.
    m_services.documents->OpenFile(file);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
    return true;
}

void TWorkSpace::closeEvent(QCloseEvent *event)
{
    TGUIController *c = Controller();
    selectTab0();
    const QString sheet = c ? c->StyleSheetPath : QString();
    // queryClose may ask and save. If it refuses, the window stays open with its temporary input
    // and its controller.
    if (!m_document->queryClose()) {
        event->ignore();
        return;
    }
    if (!m_tempInput.isEmpty())
        QFile::remove(m_tempInput);
    // The sheet on disk holds the placeholder again while no workspace has it open.
    const QString current = c ? c->StyleSheetPath : sheet;
    if (!current.isEmpty() && QFileInfo::exists(current)) {
        const TAppFolderRewrite folded = FoldAppPathInFile(current);
        if (!folded.error.isEmpty())
            m_services.boxes->ShowError(folded.error);
    }
    // The engine ends with the window, whatever it was doing; the output stream goes
    // with its controller.
    ReleaseWorkSpaceController(this);
    // The stream belonged to the released controller. A null m_output keeps the Show routines from
    // touching it.
    m_output = nullptr;
    event->accept();
}
