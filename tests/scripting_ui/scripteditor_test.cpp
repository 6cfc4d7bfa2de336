// The script editor: F9 runs into the output pane, the sample scripts, saving with the
// .psc extension and byte for byte, the status texts and the close question.
#include "shell/fakehost.h"
#include "shell/filebytes.h"
#include "shell/modalscript.h"
#include "support/scriptrun.h"

#include "common/stringlist.h"
#include "database/dataseprovider.h"
#include "database/generatorerror.h"
#include "scripting/ui/scripteditor.h"
#include "scripting/ui/scriptlibraries.h"
#include "shell/document.h"
#include "shell/keyrouter.h"
#include "shell/outputpane.h"
#include "shell/storage.h"
#include "shell/windowfactory.h"
#include "support/testdb.h"

#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>

namespace {
// Records every status-bar message the editor sends, in order, so tests can check both the latest
// text and whether a given text appeared at any point.
class StatusHost : public FakeHost {
public:
    void msgStatusBarText(const TMesgStatusBar &msg) override
    {
        // Panel number and text are joined with a colon, so panel 1 with text "Modified" is stored
        // as "1:Modified", the form the status test searches for.
        status << QString::number(msg.Panel) + QLatin1Char(':') + msg.Text;
    }
    // An empty record gives an empty string instead of reading from an empty list, so a comparison
    // fails cleanly.
    std::string last() const { return status.isEmpty() ? std::string() : status.constLast().toStdString(); }
    QStringList status;
};

// The output pane's text page alone.
class FakeOutput : public IOutputPane {
public:
    void setText(const QString &text) override { edit.setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *) override {}
    int activePage() const override { return page; }
    void setActivePage(int p) override { page = p; }
    QsciScintilla *synEdit() override { return &edit; }
    // Pages other than the text page have no widget here and return null.
    THtmlView *web() override { return nullptr; }
    QTableView *resDBGrid() override { return nullptr; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}
    // The text page's editor: whatever the run writes lands here, and tests read it back after F9.
    QsciScintilla edit;
    // Starts on the data page, so the F9 test can see the editor switch to the text page itself.
    int page = tabData;
};

// Each test gets a fresh temporary directory, status host, fake output pane and dialog script; the
// services passed to every window built by make() tie them together.
class ScriptEditorTest : public ::testing::Test {
protected:
    // An empty path gives an untitled script; a path opens that file, and its file name becomes
    // the window title.
    std::unique_ptr<TformPSEditor> make(const QString &path = QString())
    {
        // The libraries the program installs with the window kind (forms, controls,
        // graphics): a test run alone has no earlier test to have installed them.
        InstallScriptUiLibraries();
        TWindowRequest request;
        request.path = path;
        return std::make_unique<TformPSEditor>(services, request);
    }
    // Shows the window active, for its keys.
    static void activate(TformPSEditor &editor)
    {
        editor.show();
        editor.activateWindow();
        // A failed ASSERT here only leaves this helper; the calling test carries on with a window
        // that may not be active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        // Focus goes to the script editor so that simulated keys such as F9, Esc and Insert reach
        // its bindings.
        editor.framePsEdit->synEdit->setFocus();
    }
    // Builds a queued answer for a file dialog: the cast assumes the next modal dialog is a
    // QFileDialog, picks the path in it and accepts.
    static ModalScript::Answer saveAs(const QString &path)
    {
        return [path](QDialog &d) {
            static_cast<QFileDialog &>(d).selectFile(path);
            d.accept();
            return int(QDialog::Accepted);
        };
    }
    // Replaces the whole text before pressing F9, so each call runs only the given script.
    QString runWithF9(TformPSEditor &editor, const QString &script)
    {
        editor.framePsEdit->synEdit->setText(script);
        // The key press returns only after the run has finished, because the window keeps serving
        // events while it runs; so the text read on the next line is the run's whole output.
        QTest::keyClick(editor.framePsEdit->synEdit, Qt::Key_F9);
        return output.edit.text();
    }

    // Removed with the fixture, taking every file a test saved with it.
    QTemporaryDir dir;
    StatusHost host;
    FakeOutput output;
    // Copies the host's services and points them at the fake pane; host and output are declared
    // above, so they are already built when this initialiser runs.
    TWindowServices services = [this] {
        TWindowServices s = host.services();
        s.output = &output;
        return s;
    }();
    // Answers modal dialogs from a queue in the order they open and records each one (title, text,
    // class name) for later checks.
    ModalScript modal;
};

// The sample's form, once shown: "Ann" typed into its edit, then OK.
void answerTheFormSample()
{
    // Registers the handler before the run starts, so it is in place when the script's form
    // appears while the script waits on it.
    WhenShown(QStringLiteral("iform test"), [](QWidget *w) {
        QTest::keyClicks(w->findChild<QLineEdit *>(), QStringLiteral("Ann"));
        // The form's buttons are matched by their caption text.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("OK"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
}

// Runs a stored sample through the editor's script host, answering its boxes.
QStringList runSample(int item, QStringList *boxes)
{
    // Installed before the run because a sample may build forms and controls.
    InstallScriptUiLibraries();
    // Only sample 7 shows a form that needs an answer; the other samples run with no window
    // handler registered.
    if (item == 7)
        answerTheFormSample();
    // The compiler host is driven directly here, with no editor window or output pane.
    TpsCompiler host;
    TScriptBoxes b;
    // Each input box records "caption|prompt" and answers "Ann"; each message records its text.
    // The test expects this list to stay empty, so any sample that opens a box shows up as a
    // failure.
    b.inputBox = [boxes](const QString &caption, const QString &prompt) {
        *boxes << caption + QLatin1Char('|') + prompt;
        return QStringLiteral("Ann");
    };
    b.showMessage = [boxes](const QString &text) { *boxes << text; };
    host.setBoxes(b);
    host.setScript(ScriptSample(item));
    // Compile and run errors thrown as EGeneratorError are added as a host line, so the caller
    // finds them in the same list as the host's own messages, as the check on item 3 relies on.
    try {
        host.CompileAndRun();
    } catch (const EGeneratorError &e) {
        host.debugOut()->add(e.message());
    }
    return host.debugOut()->lines();
}
} // namespace

TEST_F(ScriptEditorTest, F9ShowsTheHostsLinesInTheTextPage)
{
    auto editor = make();
    activate(*editor);
    // A clean run yields exactly three lines joined by CRLF, and the pane switches itself to the
    // text page.
    EXPECT_EQ(runWithF9(*editor, QStringLiteral("program p;\nbegin\nend.")),
              QStringLiteral("Compiling\r\nCompiled succesfully\r\nSuccesfully executed"));
    EXPECT_EQ(output.page, IOutputPane::tabText);

    // A syntax error: no run, the compiler's lines last; the pane starts empty each time.
    const QString error = runWithF9(*editor, QStringLiteral("begin\n  x := ;\nend."));
    // The message is checked by prefix only, since the compiler's detail follows it.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Compiling\r\nError compiling script: Compiler: ")))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Compiled succesfully")));

    const QString printed =
        runWithF9(*editor, QStringLiteral("begin Write('a'); Writeln('b'); end."));
    // The expected text pins exactly how Write and Writeln output is split into pane lines between
    // the compile message and the final one.
    EXPECT_EQ(printed, QStringLiteral("Compiling\r\nCompiled succesfully\r\na\r\nb\r\n"
                                      "Succesfully executed"));
}

TEST_F(ScriptEditorTest, TheDatabaseSampleWithoutASessionEndsInARunTimeError)
{
    TDataseProvider provider;  // no session
    auto editor = make();
    editor->framePsEdit->setDataSetProvider(&provider);
    activate(*editor);
    // The database sample is reached through the query menu by its action's object name.
    editor->framePsEdit->tobuExecQuery->findChild<QAction *>(QStringLiteral("tobuDbScript"))
        ->trigger();
    // Loading the sample puts the stored database script text into the editor.
    EXPECT_EQ(editor->framePsEdit->synEdit->text(), mxStorageText(siDbScript));
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
    // The output splits on CRLF into at least three lines: Compiling, the compile success line and
    // the failure from the run.
    const QStringList lines = output.edit.text().split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("Compiled succesfully"));
    // A failure at run time is reported under the same "Error compiling script:" prefix, tagged as
    // a runtime error.
    EXPECT_TRUE(lines.constLast().startsWith(QStringLiteral("Error compiling script: [Runtime error]")))
        << lines.constLast().toStdString();
}

// Runs each of the twenty stored samples through the interpreter, with SCOPED_TRACE naming the
// item in any failure.
TEST_F(ScriptEditorTest, EverySampleRunsUnderTheInterpreter)
{
    for (int item = 0; item < 20; ++item) {
        SCOPED_TRACE(item);
        QStringList boxes;
        const QStringList lines = runSample(item, &boxes);
        ASSERT_FALSE(ScriptSample(item).isEmpty());
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QStringLiteral("Compiling"));
        // Item 3 stops at compile time, so its second line is the compiler's refusal and the run
        // checks do not apply.
        if (item == 3) {
            // The library routine is refused by the compiler.
            EXPECT_TRUE(lines[1].contains(QStringLiteral("External routines are not supported")))
                << lines[1].toStdString();
            continue;
        }
        EXPECT_EQ(lines.constLast(), QStringLiteral("Succesfully executed"))
            << lines.join(QLatin1Char('\n')).toStdString();
        // No sample may open an input box or message, since the recorder would have listed it.
        EXPECT_TRUE(boxes.isEmpty());
        // The form sample must print what was typed into its form and leave no window with its
        // title behind.
        if (item == 7) {
            EXPECT_TRUE(lines.contains(QStringLiteral("You typed: Ann")));
            EXPECT_EQ(WindowsTitled(QStringLiteral("iform test")), 0);
        }
    }
}

TEST_F(ScriptEditorTest, TheSampleMenuReplacesTheTextInOneUndoStep)
{
    auto editor = make();
    QsciScintilla &edit = *editor->framePsEdit->synEdit;
    QMenu *menu = editor->framePsEdit->tobuExecQuery;
    // Triggers an action found by object name and returns the editor text that results.
    const auto pick = [&](const char *name) {
        menu->findChild<QAction *>(QString::fromLatin1(name))->trigger();
        return edit.text();
    };
    QStringList shown;
    for (QAction *a : menu->actions())
        shown << a->text();
    // The query menu's captions in order; "Others" leads to the bothers actions listed next.
    EXPECT_EQ(shown, (QStringList{"Script", "Database script", "array test", "boolean test",
                                  "case test", "dll test", "exit test", "for test", "if",
                                  "iform test", "long for test", "rec test", "string test",
                                  "Others"}));
    shown.clear();
    for (QAction *a : editor->bothers->actions())
        shown << a->text();
    EXPECT_EQ(shown, (QStringList{"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "t10"}));

    // Starting text that no sample matches, so the first pick visibly replaces it.
    edit.setText(QStringLiteral("mine"));
    EXPECT_EQ(pick("tobuScript"), mxStorageText(siScript));
    // Object names and captions differ: bt5 is the action shown as "t4". An action that loads
    // nothing leaves the previous text, so several picks in a row expect sample 16.
    EXPECT_EQ(pick("bt8"), ScriptSample(16));
    EXPECT_EQ(pick("bt9"), ScriptSample(16));
    EXPECT_EQ(pick("bt5"), ScriptSample(16));  // "t4" loads nothing
    EXPECT_EQ(pick("b10"), ScriptSample(18));
    EXPECT_EQ(pick("bArray"), ScriptSample(0));
    // A single undo brings back sample 18, showing that loading sample 0 replaced the text in one
    // undo step rather than a separate delete and insert.
    edit.undo();
    EXPECT_EQ(edit.text(), ScriptSample(18));
    EXPECT_EQ(pick("tobuDbScript"), mxStorageText(siDbScript));
}

TEST_F(ScriptEditorTest, ANewScriptIsUntitledAndSavesUnderTheNameWithPsc)
{
    auto editor = make();
    // A new script starts out modified, which is why closing an untitled window asks about saving.
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("untitled"));
    EXPECT_TRUE(editor->document().isModified());
    EXPECT_NE(qobject_cast<QsciLexerPascal *>(editor->framePsEdit->synEdit->lexer()), nullptr);
    editor->framePsEdit->synEdit->setText(QStringLiteral("begin end."));

    // Save on an untitled script asks for a name; "test" becomes test.psc.
    modal.push(saveAs(dir.filePath(QStringLiteral("test"))));
    // Save on an untitled script opens the Save As dialog.
    ASSERT_TRUE(editor->msgSaveAll());
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Save as document"));
    // The text is written exactly as typed, under the name with ".psc" added; no file without the
    // extension is created.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("test.psc"))), QByteArray("begin end."));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("test"))));
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("test.psc"));
    EXPECT_EQ(editor->PathFileName(), dir.filePath(QStringLiteral("test.psc")));
    EXPECT_FALSE(editor->document().isModified());

    // A name with an extension keeps it.
    modal.push(saveAs(dir.filePath(QStringLiteral("other.txt"))));
    // Save As asks even though the script already has a name.
    ASSERT_TRUE(editor->msgSaveAs());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("other.txt"));
    // Just saved and unmodified, the window closes with no answer queued.
    EXPECT_TRUE(editor->close());
}

TEST_F(ScriptEditorTest, FilesSaveBackByteForByte)
{
    // The first file mixes CRLF line ends, trailing spaces, a tab and a byte outside ASCII; the
    // second holds a NUL and high bytes, so its length of 12 is given explicitly, since otherwise
    // the embedded NUL would end the literal.
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {
        {"latin1.psc", QByteArray("begin\r\n  Writeln('caf\xe9');   \r\n\tend.\r\n")},
        {"binary.psc", QByteArray("a\0b\r\n\x01\xff\xfe\nend", 12)},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString path = writeAll(dir.filePath(QString::fromLatin1(f.name)), f.bytes);
        auto editor = make(path);
        EXPECT_EQ(editor->windowTitle(), QString::fromLatin1(f.name));
        EXPECT_FALSE(editor->document().isModified());
        // Overwriting the file on disk shows that the save writes the editor's own bytes back even
        // when the document is not modified.
        writeAll(path, "changed on disk");
        ASSERT_TRUE(editor->msgSaveAll());
        EXPECT_EQ(readAll(path), f.bytes);
        EXPECT_TRUE(editor->close());
    }
    // No save asked for a name, because each file was opened from a path.
    EXPECT_TRUE(modal.records.empty());

    // A new line takes the file's line end.
    const QString path = writeAll(dir.filePath(QStringLiteral("crlf.psc")), "a\r\nb");
    auto editor = make(path);
    editor->framePsEdit->synEdit->setCursorPosition(1, 1);
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_Return);
    ASSERT_TRUE(editor->msgSaveAll());
    // The new line is written as CRLF, matching the file's existing line end.
    EXPECT_EQ(readAll(path), QByteArray("a\r\nb\r\n"));
    // The save keeps the undo history and clears the modified flags.
    EXPECT_FALSE(editor->document().isModified());
    EXPECT_FALSE(editor->framePsEdit->synEdit->isModified());
    // Undo after saving returns the text to its state before the Return key, which marks the
    // document modified again; saving then writes the original bytes.
    ASSERT_TRUE(editor->framePsEdit->synEdit->isUndoAvailable());
    editor->framePsEdit->synEdit->undo();
    EXPECT_TRUE(editor->document().isModified());
    ASSERT_TRUE(editor->msgSaveAll());
    EXPECT_EQ(readAll(path), QByteArray("a\r\nb"));
}

TEST_F(ScriptEditorTest, StatusTextsAndTheCloseQuestion)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("s.psc")), "begin\nend.");
    auto editor = make(path);
    activate(*editor);
    QsciScintilla &edit = *editor->framePsEdit->synEdit;
    // Messages sent while the window opened are dropped, so only the updates from here on are
    // checked.
    host.status.clear();
    edit.setCursorPosition(1, 2);
    // Events are processed so that any deferred status update is delivered before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.last(), "1:  Ln 2 Col 3");
    // Typing a character reports "Modified" on panel 1 and leaves the file changed in the editor,
    // which the close question below depends on.
    QTest::keyClick(&edit, Qt::Key_X);
    EXPECT_TRUE(host.status.contains(QStringLiteral("1:Modified")));
    // Insert switches the editor to overwrite mode, reported on panel 1.
    QTest::keyClick(&edit, Qt::Key_Insert);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.status.contains(QStringLiteral("1:Overwrite")));
    QTest::mouseClick(edit.viewport(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // A click reports the file's full path on panel 0.
    EXPECT_TRUE(host.status.contains(QStringLiteral("0:") + path));

    // No: closes without saving; the question names the caption.
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    // The typed X left the document modified, so closing asks; "No" lets the close go ahead.
    EXPECT_TRUE(editor->close());
    ASSERT_EQ(modal.records.size(), 1u);
    // The question names the window caption, not the full path.
    EXPECT_EQ(modal.records[0].text, QStringLiteral("Save changes to s.psc"));
    EXPECT_EQ(readAll(path), QByteArray("begin\nend."));

    // Yes on an untitled script, then a cancelled Save As: the window stays.
    auto untitled = make();
    modal.push(ModalScript::click(QStringLiteral("btnYes")));
    EXPECT_FALSE(untitled->close());
    // Records build up across the test, so entries 1 and 2 are the untitled window's question and
    // the file dialog that "Yes" led to.
    ASSERT_EQ(modal.records.size(), 3u);
    EXPECT_EQ(modal.records[1].text, QStringLiteral("Save changes to untitled"));
    EXPECT_EQ(modal.records[2].className, QStringLiteral("QFileDialog"));
}

namespace {
// A query factory that answers every statement with two rows and notes its thread.
class RowsProvider : public TDataseProvider {
public:
    // Each statement is recorded along with whether it was served on the application's GUI thread;
    // every call returns the same two rows, the second with a null value in Rows.
    std::unique_ptr<TDataSet> OpenQuery(const QString &statement, const QString &,
                                        const QString &) const override
    {
        // Both fields are mutable because OpenQuery is const.
        statements << statement;
        onGuiThread = QThread::currentThread() == qApp->thread();
        // The null QVariant in row "b" prints as an empty field, which shows as "b, , " in the
        // expected output.
        return std::make_unique<TMemoryDataSet>(
            QStringList{"Name", "Rows"},
            QList<QVariantList>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QVariant()}});
    }
    mutable QStringList statements;
    mutable bool onGuiThread = false;
};
} // namespace

TEST_F(ScriptEditorTest, ARunsBoxesAndQueriesAreServedOnTheWindowsThread)
{
    RowsProvider provider;
    auto editor = make();
    editor->framePsEdit->setDataSetProvider(&provider);
    activate(*editor);
    editor->framePsEdit->tobuDbScript->trigger();
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
    // The database sample issues exactly one statement.
    EXPECT_EQ(provider.statements, QStringList{QStringLiteral("show table status")});
    // The query reached the provider on the GUI thread, although the script itself runs on a
    // worker thread.
    EXPECT_TRUE(provider.onGuiThread);
    // Each row prints its fields, each followed by ", ", then an empty line: row a gives "a, 1, "
    // and row b gives "b, , ".
    EXPECT_EQ(output.edit.text().toStdString(),
              "Compiling\r\nCompiled succesfully\r\n\r\nResult SQL Query\r\n"
              "a, 1, \r\n\r\nb, , \r\n\r\nSuccesfully executed");

    // The answers are queued in the order the script opens its dialogs: the input box gets "Ann"
    // and is accepted, then the message box is accepted.
    modal.push([](QDialog &d) {
        static_cast<QInputDialog &>(d).setTextValue(QStringLiteral("Ann"));
        d.accept();
        return int(QDialog::Accepted);
    });
    modal.push(ModalScript::accept());
    editor->framePsEdit->replaceText(QStringLiteral(
        "var s: string;\nbegin\n  s := inputBox('Name', 'Who?'); showMessage('Hi ' + s);\n"
        "  Writeln('Greeted ' + s);\nend."));
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
    ASSERT_EQ(modal.records.size(), 2u);
    // The input box's title is the caption passed to inputBox.
    EXPECT_EQ(modal.records[0].title, QStringLiteral("Name"));
    EXPECT_EQ(modal.records[1].className, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(output.edit.text().endsWith(QStringLiteral("Greeted Ann\r\nSuccesfully executed")))
        << output.edit.text().toStdString();

    // The form the "iform test" sample builds is made and driven on this thread while the
    // script waits for it on its worker; it is gone after the run.
    answerTheFormSample();
    // This action loads the form sample that the handler registered just above answers.
    editor->framePsEdit->tobuExecQuery->findChild<QAction *>(QStringLiteral("biform"))->trigger();
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
    EXPECT_TRUE(output.edit.text().endsWith(QStringLiteral("You typed: Ann\r\nSuccesfully executed")))
        << output.edit.text().toStdString();
    EXPECT_EQ(WindowsTitled(QStringLiteral("iform test")), 0);
}

TEST_F(ScriptEditorTest, AScriptThatNeverEndsStopsWhenItsWindowCloses)
{
    const QString path = writeAll(dir.filePath(QStringLiteral("loop.psc")),
                                  "var i: Integer;\r\nbegin\r\n  while True do i := i + 1;\r\nend.");
    auto editor = make(path);
    activate(*editor);
    // The window keeps serving events during the run: F9 again is ignored, a close stops it.
    bool closed = false;
    // The timer fires while the F9 below is still running the endless loop; a second F9 leaves the
    // running script alone, and closing the window returns true.
    QTimer::singleShot(50, editor.get(), [&] {
        QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
        EXPECT_TRUE(editor->framePsEdit->isRunning());
        closed = editor->close();
    });
    // Returns only once the close has stopped the run.
    QTest::keyClick(editor->framePsEdit->synEdit, Qt::Key_F9);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(editor->framePsEdit->isRunning());
    // The file was never edited, so the close asked no question.
    EXPECT_TRUE(modal.records.empty());
    // A stopped run ends with "Stopped" in place of the success line.
    EXPECT_EQ(output.edit.text(), QStringLiteral("Compiling\r\nCompiled succesfully\r\nStopped"));

    // A window destroyed during a run waits for its worker.
    auto other = make(path);
    activate(*other);
    // The window is destroyed from the timer while the run is in progress; after F9 returns, the
    // pointer is null.
    QTimer::singleShot(50, [&] { other.reset(); });
    QTest::keyClick(other->framePsEdit->synEdit, Qt::Key_F9);
    EXPECT_EQ(other, nullptr);
}

namespace {
// CPU time the calling thread has used.
std::chrono::nanoseconds threadCpuTime()
{
    timespec t{};
    // CLOCK_THREAD_CPUTIME_ID measures the CPU time of the calling thread alone, here the GUI
    // thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
} // namespace

TEST_F(ScriptEditorTest, EscAndTheStopButtonEndAnEndlessRunAndKeepTheWindow)
{
    TKeyRouter router;  // the program routes Esc past the editor's own binding to Stop
    const QByteArray script = "var i: Integer;\r\nbegin\r\n  Writeln('looping');\r\n"
                              "  while True do i := i + 1;\r\nend.";
    const QString path = writeAll(dir.filePath(QStringLiteral("loop.psc")), script);
    auto editor = make(path);
    activate(*editor);
    TframePsEdit &frame = *editor->framePsEdit;
    // The Stop button is found on the toolbar by its object name.
    QWidget *button = frame.TBToolbar->findChild<QWidget *>(QStringLiteral("tobuStop"));
    ASSERT_NE(button, nullptr);
    // Stop is disabled while no script runs.
    EXPECT_FALSE(frame.actStop->isEnabled());

    // The two ways to stop are exercised in turn on the same window.
    const std::function<void()> stops[] = {
        [&] { QTest::keyClick(frame.synEdit, Qt::Key_Escape); },
        [&] { QTest::mouseClick(button, Qt::LeftButton); },
    };
    for (const auto &stop : stops) {
        // While the script loops, the window's thread waits for events instead of
        // working beside it.
        std::chrono::nanoseconds busy{};
        bool running = false;
        // At 100 ms the GUI thread's CPU time is sampled; 400 ms later the difference is taken,
        // the run state is recorded and the stop is sent, all while the F9 below is still running.
        QTimer::singleShot(100, editor.get(), [&] {
            const auto before = threadCpuTime();
            QTimer::singleShot(400, editor.get(), [&, before] {
                busy = threadCpuTime() - before;
                running = frame.isRunning() && frame.actStop->isEnabled();
                stop();
            });
        });
        QTest::keyClick(frame.synEdit, Qt::Key_F9);
        EXPECT_TRUE(running);
        // Less than 150 ms of CPU in the 400 ms window shows the GUI thread mostly waiting for
        // events, not spinning alongside the script.
        EXPECT_LT(busy, std::chrono::milliseconds(150));
        EXPECT_EQ(output.edit.text().toStdString(),
                  "Compiling\r\nCompiled succesfully\r\n\r\nlooping\r\nStopped");
        EXPECT_FALSE(frame.isRunning());
        EXPECT_FALSE(frame.actStop->isEnabled());
        // Stopping keeps the window open, leaves its text as loaded and does not mark it modified.
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(frame.synEdit->text(), QString::fromLatin1(script));
        EXPECT_FALSE(editor->document().isModified());
    }
    // No step in either stop brought up a dialog.
    EXPECT_TRUE(modal.records.empty());

    // Stopped, it runs again to its end.
    EXPECT_EQ(runWithF9(*editor, QStringLiteral("begin end.")),
              QStringLiteral("Compiling\r\nCompiled succesfully\r\nSuccesfully executed"));
}

// A script's modal form is made on the window's thread; stopping the run closes it.
TEST_F(ScriptEditorTest, StoppingARunClosesTheFormsItShows)
{
    auto editor = make();
    activate(*editor);
    TframePsEdit &frame = *editor->framePsEdit;
    bool shownDuringRun = false;
    // The handler runs when the script's form appears, records that the run is still in progress
    // and then triggers Stop.
    WhenShown(QStringLiteral("Held"), [&](QWidget *) {
        shownDuringRun = frame.isRunning();
        frame.actStop->trigger();
    });
    EXPECT_EQ(runWithF9(*editor, QStringLiteral("var f: TForm;\nbegin\n  f := TForm.Create(nil);\n"
                                                "  f.Caption := 'Held'; f.ShowModal;\nend.")),
              QStringLiteral("Compiling\r\nCompiled succesfully\r\nStopped"));
    EXPECT_TRUE(shownDuringRun);
    // The form the stop interrupted is gone afterwards.
    EXPECT_EQ(WindowsTitled(QStringLiteral("Held")), 0);
}

// The server restarted between two runs (it ended the session): the second run's query
// connects again instead of failing until the user connects again.
TEST_F(ScriptEditorTest, ARunQueriesAgainAfterTheServerEndedTheSession)
{
    ORLENTA_REQUIRE_TEST_DB();
    {
        QSqlDatabase db = testdb::open(QStringLiteral("scripteditor-db"));
        ASSERT_TRUE(db.isOpen());
        TDataseProvider provider;
        provider.setSession(db);
        auto editor = make();
        editor->framePsEdit->setDataSetProvider(&provider);
        activate(*editor);
        const QString script = QStringLiteral(
            "var d: TDataSet;\nbegin\n  d := execQuery('select dept_name from gen_dept "
            "order by dept_id desc limit 1');\n  Writeln(d.Fields[0].AsString);\n  d.Free;\nend.");
        const std::string expected =
            "Compiling\r\nCompiled succesfully\r\n\r\nMüller GmbH\r\nSuccesfully executed";
        EXPECT_EQ(runWithF9(*editor, script).toStdString(), expected);
        // Ending the session on the server between the two runs; the second run must print the
        // same result, so the query connected again.
        testdb::killConnection(testdb::connectionId(db));
        EXPECT_EQ(runWithF9(*editor, script).toStdString(), expected);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scripteditor-db"));
}
