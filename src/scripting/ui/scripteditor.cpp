/*
 * Implements the Pascal Script editor frame and its document window. The frame runs psCompiler on
 * a std::thread while actCompileandRunExecute runs a local QEventLoop on the GUI thread. The
 * worker's boxes and database queries come back to this thread through m_calls, and the worker
 * posts a quit to the loop when it ends. Stop aborts the compiler and then cancels m_calls, which
 * releases a waiting worker; stop() also joins the worker. The window binds a TDocument to the
 * editor's text, saves with a .psc suffix and fills the New menu with sample scripts read from
 * resources.
 */
#include "scripting/ui/scripteditor.h"
#include "scripting/ui/scriptlibraries.h"

#include "scripting/ui/scriptboxes.h"
#include "shell/highlighters.h"

#include "common/stringlist.h"
#include "database/generatorerror.h"
#include "database/generatorport.h"
#include "shell/document.h"
#include "shell/documentmanager.h"
#include "shell/editorstatus.h"
#include "shell/editortext.h"
#include "shell/keyrouter.h"
#include "shell/mainwindowintf.h"
#include "shell/modal.h"
#include "shell/outputpane.h"
#include "shell/storage.h"
#include "shell/windowfactory.h"
#include "shell/windowkind.h"
#include "shell/windowservices.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QEventLoop>
#include <QMdiSubWindow>
#include <QPointer>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {
// The host's lines as the output pane shows them: one line each, a text that ends
// in a line end adding no empty line.
QString outputLines(const TStringList &lines)
{
    QStringList shown;
    // Each entry loses at most one trailing line end, with CRLF tried before LF. For example,
    // "a\r\n" and "b" join as "a\r\nb", with no blank line between them.
    for (QString line : lines.lines()) {
        if (line.endsWith(QLatin1String("\r\n")))
            line.chop(2);
        else if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        shown << line;
    }
    return shown.join(QLatin1String("\r\n"));
}
} // namespace

TframePsEdit::TframePsEdit(IMainWindow &host, IOutputPane &output, QWidget *parent)
    : QWidget(parent), m_host(host), m_output(output)
{
    setObjectName(QStringLiteral("framePsEdit"));
    // The script runs on a worker; its boxes open on this thread while it waits.
    TScriptBoxes boxes;
    // text is captured by reference. call blocks until the dialog has run on the GUI thread, so
    // text is filled before it is returned; a refused call leaves it empty.
    boxes.inputBox = [this](const QString &caption, const QString &prompt) {
        QString text;
        m_calls.call([&] { text = WindowScriptBoxes().inputBox(caption, prompt); });
        return text;
    };
    boxes.showMessage = [this](const QString &text) {
        m_calls.call([&] { WindowScriptBoxes().showMessage(text); });
    };
    // The compiler gets these forwarding boxes and not WindowScriptBoxes itself, because the
    // script calls them from the worker thread.
    psCompiler.setBoxes(boxes);

    actNew = new QAction(QStringLiteral("New"), this);
    actNew->setObjectName(QStringLiteral("actNew"));
    actCompileandRun = new QAction(QStringLiteral("Compile and Run (F9)"), this);
    actCompileandRun->setObjectName(QStringLiteral("actCompileandRun"));
    actCompileandRun->setToolTip(actCompileandRun->text());
    actCompileandRun->setStatusTip(actCompileandRun->text());
    actCompileandRun->setShortcut(Qt::Key_F9);
    connect(actCompileandRun, &QAction::triggered, this,
            &TframePsEdit::actCompileandRunExecute);
    AddKeyedAction(this, actCompileandRun);
    actStop = new QAction(QStringLiteral("Stop"), this);
    actStop->setObjectName(QStringLiteral("actStop"));
    actStop->setToolTip(QStringLiteral("Stop (Esc)"));
    actStop->setShortcut(Qt::Key_Escape);
    // Disabled while idle; actCompileandRunExecute enables it only for the length of a run.
    actStop->setEnabled(false);
    connect(actStop, &QAction::triggered, this, &TframePsEdit::actStopExecute);
    AddKeyedAction(this, actStop);

    TBToolbar = new QToolBar(this);
    TBToolbar->setObjectName(QStringLiteral("TBToolbar"));
    tobuExecQuery = new QMenu(QStringLiteral("New"), this);
    tobuExecQuery->setObjectName(QStringLiteral("tobuExecQuery"));
    tobuScript = tobuExecQuery->addAction(QStringLiteral("Script"));
    tobuScript->setObjectName(QStringLiteral("tobuScript"));
    connect(tobuScript, &QAction::triggered, this, &TframePsEdit::tobuScriptClick);
    tobuDbScript = tobuExecQuery->addAction(QStringLiteral("Database script"));
    tobuDbScript->setObjectName(QStringLiteral("tobuDbScript"));
    connect(tobuDbScript, &QAction::triggered, this, &TframePsEdit::tobuDbScriptClick);
    // The menu's own action is placed on the tool bar. InstantPopup makes a plain click open the
    // New menu.
    QAction *newMenu = tobuExecQuery->menuAction();
    TBToolbar->addAction(newMenu);
    if (auto *button = qobject_cast<QToolButton *>(TBToolbar->widgetForAction(newMenu)))
        button->setPopupMode(QToolButton::InstantPopup);
    TBToolbar->addAction(actCompileandRun);
    if (QWidget *run = TBToolbar->widgetForAction(actCompileandRun))
        run->setObjectName(QStringLiteral("tobuExecQueryXML"));
    TBToolbar->addAction(actStop);
    if (QWidget *button = TBToolbar->widgetForAction(actStop))
        button->setObjectName(QStringLiteral("tobuStop"));

    synEdit = new QsciScintilla(this);
    synEdit->setObjectName(QStringLiteral("synEdit"));
    synEdit->setUtf8(true);
    auto *lexer = new QsciLexerPascal(synEdit);
    lexer->setDefaultFont(SourceEditorFont());
    lexer->setFont(SourceEditorFont());
    synEdit->setLexer(lexer);
    synEdit->setFont(SourceEditorFont());
    synEdit->setMarginLineNumbers(0, true);
    // The margin is as wide as the text "00000", which leaves room for five-digit line numbers.
    synEdit->setMarginWidth(0, QStringLiteral("00000"));
    synEdit->setAutoIndent(true);
    // Tab indents by two spaces and inserts no tab characters.
    synEdit->setTabWidth(2);
    synEdit->setIndentationsUseTabs(false);
    synEdit->setTabIndents(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TBToolbar);
    layout->addWidget(synEdit);

    // Clicks reported by the status helper are re-emitted as synEditClick, which the window turns
    // into a status-bar path.
    connect(new TEditorStatus(*synEdit, m_host), &TEditorStatus::clicked, this,
            &TframePsEdit::synEditClick);
}

void TframePsEdit::replaceText(const QString &text)
{
    // Select, delete and insert form one undo action, so a single undo restores the previous text.
    synEdit->beginUndoAction();
    synEdit->selectAll();
    synEdit->removeSelectedText();
    synEdit->insert(text);
    synEdit->endUndoAction();
}

void TframePsEdit::tobuScriptClick()
{
    replaceText(mxStorageText(siScript));
}

void TframePsEdit::tobuDbScriptClick()
{
    replaceText(mxStorageText(siDbScript));
}

TframePsEdit::~TframePsEdit()
{
    // The worker uses psCompiler and m_calls, so it is joined before the frame's members are
    // destroyed.
    stop();
}

void TframePsEdit::actCompileandRunExecute()
{
    // loop.exec below keeps handling keys, so F9 can arrive again during a run. Assigning a new
    // thread to a joinable m_worker would terminate the program.
    if (isRunning())
        return;
    // The wrapper lives on this stack for the run. It is removed from the compiler once the worker
    // has been joined.
    TGuiThreadProvider provider(m_calls, m_provider);
    psCompiler.setDataSetProvider(m_provider ? &provider : nullptr);
    m_output.setActivePage(IOutputPane::tabText);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_output.setText(QString());
    psCompiler.setScript(EditorText(*synEdit));
    TStringList &debugOut = *psCompiler.debugOut();
    debugOut.clear();

    // Clears both the cancel left by a previous stop and the compiler's abort flag before the
    // worker starts. Without this, the new run's first box or statement would be refused.
    m_calls.reset();
    psCompiler.clearAbort();
    // The QPointer shows whether the frame was destroyed while the nested loop ran.
    QPointer<TframePsEdit> self(this);
    // The loop sleeps until an event comes: the worker's boxes and queries, the user's
    // keys (Esc), and the quit the worker posts when the run ends.
    QEventLoop loop;
    // Errors derived from std::exception become the last output line instead of leaving the
    // thread. The quit is posted whether or not the run failed.
    m_worker = std::thread([this, &debugOut, &loop] {
        try {
            psCompiler.CompileAndRun();
        } catch (const EGeneratorError &e) {
            debugOut.add(e.message());  // a stopped run's is "Stopped"
        } catch (const std::exception &e) {
            debugOut.add(QString::fromUtf8(e.what()));
        }
        // The quit is queued to the loop's GUI thread and handled once loop.exec runs, so it is
        // not lost even if the worker ends first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    actStop->setEnabled(true);
    // Stays here, still serving events, until the worker's quit arrives.
    loop.exec();
    QApplication::restoreOverrideCursor();
    // The window may have gone while the run was stopped; it waited for the worker.
    if (!self)
        return;
    actStop->setEnabled(false);
    // The worker posts its quit as its last step, so this join only waits for the thread to
    // return. joinable is false when stop() has already joined it.
    if (m_worker.joinable())
        m_worker.join();
    psCompiler.setDataSetProvider(nullptr);
    // The output is built only after the join, so the worker no longer writes to debugOut.
    m_output.setText(outputLines(debugOut));
    debugOut.clear();
}

void TframePsEdit::actStopExecute()
{
    // Nothing to stop while idle.
    if (!isRunning())
        return;
    // Aborted first, so that a box or query released by the cancel finds the run stopping.
    psCompiler.abort();
    m_calls.cancel();
}

void TframePsEdit::stop()
{
    // After the abort and the cancel, the join waits for the worker to leave CompileAndRun.
    actStopExecute();
    if (m_worker.joinable())
        m_worker.join();
}

QString ScriptSample(int index)
{
    // Samples are named by their decimal index; for example, index 3 reads ":/scriptsamples/3".
    Q_INIT_RESOURCE(scriptsamples);
    QFile file(QStringLiteral(":/scriptsamples/%1").arg(index));
    // A missing sample gives an empty text.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

TformPSEditor::TformPSEditor(const TWindowServices &services, const TWindowRequest &request)
    : m_host(*services.mainWindow), m_document(new TDocument(*services.mainWindow, this))
{
    setObjectName(QStringLiteral("formPSEditor"));
    setWindowTitle(QStringLiteral("Pascal Script editor"));
    StartDocument(*m_document, request);
    // A new, untitled script starts modified, so it counts as unsaved.
    if (m_document->isUntitled())
        m_document->setModified(true);

    auto *paneBackEnd = new QWidget(this);
    paneBackEnd->setObjectName(QStringLiteral("paneBackEnd"));
    framePsEdit = new TframePsEdit(m_host, *services.output, paneBackEnd);
    // The generator port's query factory becomes the frame's database provider. Runs reach it only
    // through the GUI-thread wrapper.
    framePsEdit->setDataSetProvider(&services.generatorPort->queryFactory());
    auto *paneLayout = new QVBoxLayout(paneBackEnd);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->addWidget(framePsEdit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paneBackEnd);
    addSamples();

    QsciScintilla &editor = *framePsEdit->synEdit;
    // New lines take the file's line end; existing ones stay as they are.
    editor.setEolMode(EditorEolMode(m_document->lineEnd()));
    SetEditorText(editor, m_document->text());
    editor.setModified(false);
    setWindowTitle(m_document->displayName());
    services.output->setActivePage(IOutputPane::tabText);
    // The window opens maximised once the document manager has framed it.
    QTimer::singleShot(0, this, [this] {
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))
            frame->showMaximized();
    });

    // The document takes its text from the editor when asked, so a save writes what is on screen.
    m_document->setTextSource([this] { return EditorText(*framePsEdit->synEdit); });
    m_document->setSaveAsAction([this] { return SaveAs(); });
    // Connected after the text has been loaded, so loading does not mark the document modified.
    connect(&editor, &QsciScintilla::textChanged, m_document,
            [this] { m_document->setModified(true); });
    // When the document reports it is no longer modified, as after a save, the editor's own flag
    // is cleared to keep the two in step.
    connect(m_document, &TDocument::changed, this, [this] {
        setWindowTitle(m_document->displayName());
        if (!m_document->isModified())
            framePsEdit->synEdit->setModified(false);
    });
    connect(framePsEdit, &TframePsEdit::synEditClick, this, [this] {
        TMesgStatusBar msg;
        msg.Panel = 0;
        msg.Text = PathFileName();
        // The status bar's first panel shows the document's path.
        m_host.msgStatusBarText(msg);
    });
}

void TformPSEditor::addSamples()
{
    struct Sample {
        const char *name, *caption;
        int item;  // -1: the entry loads nothing
    };
    static const Sample samples[] = {
        {"bArray", "array test", 0},   {"bBoolean", "boolean test", 1},
        {"bCase", "case test", 2},     {"bdlltest", "dll test", 3},
        {"bExitTest", "exit test", 4}, {"bFor", "for test", 5},
        {"bif", "if", 6},              {"biform", "iform test", 7},
        {"bLongFor", "long for test", 8}, {"bRec", "rec test", 9},
        {"bstring", "string test", 10},
    };
    // Item 17 is stored but has no entry; "t4" loads nothing, "t7" and "t8" the same item.
    static const Sample others[] = {
        {"bt1", "t1", 11}, {"bt2", "t2", 12}, {"bt3", "t3", 13}, {"bt5", "t4", -1},
        {"bt6", "t5", 14}, {"bt7", "t6", 15}, {"bt8", "t7", 16}, {"bt9", "t8", 16},
        {"b10", "t9", 18}, {"bt11", "t10", 19},
    };
    // An entry with a negative item gets a menu action but no handler, so choosing it does
    // nothing.
    const auto add = [this](QMenu *menu, const Sample &sample) {
        QAction *action = menu->addAction(QString::fromLatin1(sample.caption));
        action->setObjectName(QString::fromLatin1(sample.name));
        const int item = sample.item;
        if (item >= 0)
            connect(action, &QAction::triggered, this,
                    [this, item] { framePsEdit->replaceText(ScriptSample(item)); });
    };
    // Samples are appended after the Script and Database script entries already in the New menu.
    QMenu *menu = framePsEdit->tobuExecQuery;
    for (const Sample &sample : samples)
        add(menu, sample);
    // The second table goes into an Others submenu placed after the first table's entries.
    bothers = menu->addMenu(QStringLiteral("Others"));
    bothers->setObjectName(QStringLiteral("bothers"));
    for (const Sample &sample : others)
        add(bothers, sample);
}

QString TformPSEditor::PathFileName() const
{
    return m_document->path();
}

bool TformPSEditor::msgSaveAll()
{
    return m_document->save();
}

bool TformPSEditor::msgSaveAs()
{
    return SaveAs();
}

bool TformPSEditor::SaveAs()
{
    QFileDialog dialog(this, QStringLiteral("Save as document"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("XML Files (*.psc)"));
    const QString path = m_document->path();
    // An existing path preselects its folder and file. An untitled document starts where the
    // dialog defaults.
    if (!path.isEmpty()) {
        dialog.setDirectory(QFileInfo(path).absolutePath());
        dialog.selectFile(path);
    }
    // Cancelling, or accepting with no file selected, returns false without writing anything.
    if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString name = dialog.selectedFiles().constFirst();
    // For example, "demo" becomes "demo.psc", while "demo.txt" keeps its suffix.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".psc");
    return m_document->saveTo(name);
}

void TformPSEditor::closeEvent(QCloseEvent *event)
{
    // If the document refuses to close, the window and any run are left as they are.
    if (!m_document->queryClose()) {
        event->ignore();
        return;
    }
    // The run is aborted and joined before the window closes, so the worker ends before the frame
    // does.
    framePsEdit->stop();
    event->accept();
}

void RegisterScriptEditor(const TWindowServices &services)
{
    // The GUI libraries are installed first, then the window kind for script documents is
    // registered.
    InstallScriptUiLibraries();
    RegisterWindowKind<TformPSEditor>(services, TDocumentKind::ScriptEditor);
}
