// Keys in the main window: every command key reaches its command, from the main window
// alone and from each kind of document window, the source editor's own bindings on those
// keys give way, and a document window's own actions take their keys first.
#include "common/messages.h"
#include "mainwindow_fixture.h"

#include "database/ui/formquery.h"
#include "debugger/ui/workspaceregistry.h"
#include "scripting/ui/scripteditor.h"
#include "shell/commandtable.h"
#include "shell/keyrouter.h"
#include "shell/ui/editcommands.h"
#include "shell/ui/texteditor.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QTest>
#include <QVBoxLayout>
#include <map>
#include <set>

namespace {
struct KeyCase {
    const char *key;
    const char *command;
};

// Every key of the command table and the command it runs.
const KeyCase kCommandKeys[] = {
    {"Ctrl+O", "actOpen"},          {"Ctrl+S", "actSave"},
    {"Ctrl+N", "actXSLTStyle"},     {"Ctrl+Z", "actUndo"},
    {"Ctrl+Shift+Z", "actRedo"},    {"Ctrl+X", "actCut"},
    {"Ctrl+C", "actCopy"},          {"Ctrl+V", "actPasteSpecial"},
    {"Ctrl+A", "actSelectAll"},     {"Ctrl+F", "actFind"},
    {"F3", "actFindNext"},          {"Shift+F3", "actFindPrev"},
    {"Ctrl+H", "actFindReplace"},   {"Ctrl+G", "actGoto"},
    {"F11", "actFullScreen"},       {"Ctrl+Shift+O", "actOutput"},
    {"Ctrl+Alt+F4", "actCloseAll"}, {"Ctrl+F4", "WindowClose1"},
    {"F1", "actContents"},
};

enum class Kind { None, TextEditor, StandIn, ScriptEditor, DebuggerWorkspace, SqlToXmlEditor };

void press(QWidget *target, const QKeySequence &key)
{
    const QKeyCombination combination = key[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}
} // namespace

class KeysTest : public MainWindowTest {
protected:
    // A shown, active main window whose keyed commands only record that they ran.
    void createRecording()
    {
        fired.clear();
        frm.reset();
        services = std::make_unique<TAppServices>();
        frm = std::make_unique<Tfrmppal>(*services);
        RegisterTextEditor(services->window);
        RegisterScriptEditor(services->window);
        RegisterDebuggerWorkspace(services->window);
        RegisterSqlToXmlEditor(services->window);
        TCommandTable &commands = *services->window.commands;
        for (QAction *act : commands.actions()) {
            if (act->shortcut().isEmpty())
                continue;
            if (!commands.isBound(act->objectName()))
                commands.bind(act->objectName(), [] {});
            QObject::connect(act, &QAction::triggered, frm.get(),
                    [this, act] { fired << act->objectName(); });
        }
        frm->show();
        frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    }

    // The editor of a document window of the kind, focused, two lines with the first
    // selected; the main window itself for no window.
    QWidget *openWindow(Kind kind)
    {
        QString path;
        switch (kind) {
        case Kind::None:
            return frm.get();
        case Kind::TextEditor:
            path = file(QStringLiteral("a.txt"), "one\ntwo\n");
            break;
        case Kind::StandIn:
            path = file(QStringLiteral("a.xml"), "one\ntwo\n");
            break;
        case Kind::ScriptEditor:
            path = file(QStringLiteral("a.psc"), "one\ntwo\n");
            break;
        case Kind::DebuggerWorkspace:
            path = file(QStringLiteral("a.xsl"), "one\ntwo\n");
            break;
        case Kind::SqlToXmlEditor:
            path = file(QStringLiteral("a.xdb"), "one\ntwo\n");
            break;
        }
        frm->OpenFile(path);
        QWidget *window = frm->mdiArea()->activeSubWindow()->widget();
        // The window's own keyed actions record too.
        for (QAction *act : window->findChildren<QAction *>())
            if (!act->shortcut().isEmpty())
                QObject::connect(act, &QAction::triggered, frm.get(),
                                 [this, act] { fired << act->objectName(); });
        auto *editor = window->findChild<QsciScintilla *>(
            kind == Kind::DebuggerWorkspace || kind == Kind::SqlToXmlEditor
                ? QStringLiteral("SynMemo")
                                            : QStringLiteral("synEdit"));
        editor->setSelection(0, 0, 0, 3);
        editor->setFocus();
        QCoreApplication::processEvents();
        return editor;
    }

    QStringList fired;
};

TEST_F(KeysTest, EveryCommandKeyIsInTheTable)
{
    createRecording();
    std::set<QString> tableKeys;
    for (const KeyCase &c : kCommandKeys)
        tableKeys.insert(QKeySequence(QString::fromLatin1(c.key)).toString());
    std::set<QString> commandKeys;
    for (QAction *act : services->window.commands->actions())
        if (!act->shortcut().isEmpty())
            commandKeys.insert(act->shortcut().toString());
    EXPECT_EQ(tableKeys, commandKeys);
}

TEST_F(KeysTest, EveryCommandKeyRunsItsCommandOnceInEveryWindowKind)
{
    const std::map<Kind, const char *> kinds = {{Kind::None, "no window"},
                                                {Kind::TextEditor, "text editor"},
                                                {Kind::StandIn, "stand-in editor"},
                                                {Kind::ScriptEditor, "script editor"},
                                                {Kind::DebuggerWorkspace, "debugger workspace"},
                                                {Kind::SqlToXmlEditor, "SQL-to-XML editor"}};
    // The keys a window's own actions take, and the ones of theirs that no command shares
    // but the source editor binds.
    const std::map<Kind, std::vector<KeyCase>> ownKeys = {
        {Kind::DebuggerWorkspace,
         {{"Ctrl+A", "aAddWatch"}, {"Ctrl+E", "aEditWatch"}, {"Ctrl+D", "aDropWatch"}}},
    };
    for (const auto &[kind, kindName] : kinds) {
        std::vector<KeyCase> cases(std::begin(kCommandKeys), std::end(kCommandKeys));
        if (ownKeys.count(kind))
            for (const KeyCase &own : ownKeys.at(kind)) {
                std::erase_if(cases, [&](const KeyCase &c) {
                    return std::string(c.key) == own.key;
                });
                cases.push_back(own);
            }
        for (const KeyCase &c : cases) {
            SCOPED_TRACE(std::string(kindName) + " " + c.key);
            createRecording();
            QWidget *target = openWindow(kind);
            auto *editor = qobject_cast<QsciScintilla *>(target);
            if (editor) {
                ASSERT_EQ(QApplication::focusWidget(), editor);
            }
            const QString text = editor ? editor->text() : QString();
            std::vector<int> selection(4, 0);
            if (editor)
                editor->getSelection(&selection[0], &selection[1], &selection[2], &selection[3]);
            press(target, QKeySequence(QString::fromLatin1(c.key)));
            // With no window open the window commands are off: their keys do nothing.
            const bool windowCommand = std::string(c.command) == "WindowClose1";
            EXPECT_EQ(fired.join(u',').toStdString(),
                      kind == Kind::None && windowCommand ? std::string() : c.command);
            // The editor's own binding (cut, paste, select all, undo ...) did not run too.
            if (editor && c.command != std::string("WindowClose1")
                && c.command != std::string("actCloseAll")) {
                EXPECT_EQ(editor->text(), text);
                int fromLine, fromIndex, toLine, toIndex;
                editor->getSelection(&fromLine, &fromIndex, &toLine, &toIndex);
                EXPECT_EQ(std::vector<int>({fromLine, fromIndex, toLine, toIndex}), selection);
            }
        }
    }
}

TEST_F(KeysTest, TheScriptEditorsF9RunsItsOwnAction)
{
    createRecording();
    QTest::keyClick(openWindow(Kind::ScriptEditor), Qt::Key_F9);
    EXPECT_EQ(fired.join(u',').toStdString(), "actCompileandRun");
}

TEST_F(KeysTest, TheSqlToXmlEditorsF9AndF8RunItsOwnActions)
{
    createRecording();
    QWidget *editor = openWindow(Kind::SqlToXmlEditor);
    // Offline each says so in a warning box, which the script closes.
    QTest::keyClick(editor, Qt::Key_F9);
    QTest::keyClick(editor, Qt::Key_F8);
    EXPECT_EQ(fired.join(u',').toStdString(), "tobuExecQuery,tobuExecQueryXML");
}

// A document window with actions of its own on the main window's keys, as the XML editor
// and the debugger workspace have.
TEST_F(KeysTest, TheActiveDocumentWindowsActionsTakeTheirKeysFirst)
{
    createRecording();
    // A document window: Save and Save As stay enabled over it.
    struct DocumentWindow : QWidget, IDocumentWindowMessages {
        bool msgSaveAll() override { return true; }
        bool msgSaveAs() override { return true; }
    };
    auto *window = new DocumentWindow;
    auto *editor = new QsciScintilla(window);
    (new QVBoxLayout(window))->addWidget(editor);
    QStringList own;
    const auto addOwn = [&](const char *name, const char *key, bool handled, bool enabled,
                            QWidget *scope) {
        auto *act = new QAction(QString::fromLatin1(name), window);
        act->setObjectName(QString::fromLatin1(name));
        act->setShortcut(QKeySequence(QString::fromLatin1(key)));
        act->setEnabled(enabled);
        if (handled)
            QObject::connect(act, &QAction::triggered, window, [&own, act] { own << act->objectName(); });
        AddKeyedAction(scope, act, handled);
    };
    addOwn("FileSave", "Ctrl+S", true, true, window);
    addOwn("FileNew", "Ctrl+N", true, true, window);
    addOwn("FileOpen", "Ctrl+O", false, true, window);     // listed without a handler
    addOwn("aAddWatch", "Ctrl+A", true, false, window);    // disabled
    addOwn("DelElement", "Ctrl+D", true, true, window);    // the editor's line duplicate
    addOwn("FrameCopy", "Ctrl+C", true, true, editor);     // a frame's own, nearer still
    addOwn("WindowCut", "Ctrl+X", true, true, window);
    addOwn("FrameCut", "Ctrl+X", true, true, editor);
    frm->addDocumentWindow(window);
    editor->setText(QStringLiteral("one\n"));
    editor->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), editor);

    const struct {
        const char *key;
        const char *ownAction;  // empty: the main window's command runs
        const char *command;
    } cases[] = {
        {"Ctrl+S", "FileSave", ""},     {"Ctrl+N", "FileNew", ""},
        {"Ctrl+O", "", "actOpen"},      {"Ctrl+A", "", "actSelectAll"},
        {"Ctrl+D", "DelElement", ""},   {"Ctrl+C", "FrameCopy", ""},
        {"Ctrl+X", "FrameCut", ""},     {"Ctrl+V", "", "actPasteSpecial"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        own.clear();
        fired.clear();
        press(editor, QKeySequence(QString::fromLatin1(c.key)));
        EXPECT_EQ(own.join(u',').toStdString(), c.ownAction);
        EXPECT_EQ(fired.join(u',').toStdString(), c.command);
    }
    EXPECT_EQ(editor->text(), QStringLiteral("one\n"));

    // With the focus outside the window, its actions are out of scope.
    own.clear();
    fired.clear();
    frm->setFocus();
    frm->mdiArea()->setFocus();
    QCoreApplication::processEvents();
    press(frm->mdiArea(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(own.join(u',').toStdString(), "");
    EXPECT_EQ(fired.join(u',').toStdString(), "actSave");
}

// With the edit commands themselves: one key press is one edit, never two.
TEST_F(KeysTest, EditKeysInTheTextEditorActOnceOnTheEditor)
{
    frm.reset();
    services = std::make_unique<TAppServices>();
    frm = std::make_unique<Tfrmppal>(*services);
    RegisterTextEditor(services->window);
    RegisterEditCommands(services->window);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm.get()));
    auto *editor = qobject_cast<QsciScintilla *>(openWindow(Kind::TextEditor));
    ASSERT_NE(editor, nullptr);

    press(editor, QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("one\ntwo\n"));
    editor->setSelection(0, 0, 0, 3);
    press(editor, QKeySequence(QStringLiteral("Ctrl+X")));
    EXPECT_EQ(editor->text(), QStringLiteral("\ntwo\n"));
    editor->setCursorPosition(1, 3);
    press(editor, QKeySequence(QStringLiteral("Ctrl+V")));
    EXPECT_EQ(editor->text(), QStringLiteral("\ntwoone\n"));
    press(editor, QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(editor->text(), QStringLiteral("\ntwo\n"));
    press(editor, QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    EXPECT_EQ(editor->text(), QStringLiteral("\ntwoone\n"));
    // A key no command binds keeps the editor's own meaning: Ctrl+D duplicates the line.
    editor->setCursorPosition(0, 0);
    press(editor, QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(editor->text(), QStringLiteral("\n\ntwoone\n"));
}
