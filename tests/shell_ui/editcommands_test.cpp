// The Edit menu's commands on a focused source editor or combo box, and printing.
#include "shell/fakehost.h"
#include "shell/modalscript.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/editortext.h"
#include "shell/printengine.h"
#include "shell/ui/editcommands.h"
#include "shell/editorsearch.h"
#include "xmleditor/ui/frameeditor.h"
#include "xmleditor/ui/longlineview.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
using Sci = QsciScintillaBase;
class EditCommandsTest : public ::testing::Test {
protected:
    // The constructor lays out an editor, an editable combo and a plain line edit in the host
    // widget, shows the widget and makes it the active window before focusing the editor, because
    // focus is only given to a visible widget in the active window. Commands are declared before
    // RegisterEditCommands, which receives a copy of the host's services with the command table
    // swapped for this one.
    EditCommandsTest()
    {
        auto *layout = new QVBoxLayout(&host.widget);
        editor = new QsciScintilla(&host.widget);
        editor->setUtf8(true);
        combo = new QComboBox(&host.widget);
        combo->setEditable(true);
        plain = new QLineEdit(&host.widget);
        layout->addWidget(editor);
        layout->addWidget(combo);
        layout->addWidget(plain);
        host.widget.show();
        QApplication::setActiveWindow(&host.widget);
        editor->setFocus();
        DeclareStandardCommands(commands);
        TWindowServices services = host.services();
        services.commands = &commands;
        RegisterEditCommands(services);
    }
    // The name must be one that DeclareStandardCommands declared, since the returned action is
    // triggered without a check.
    void trigger(const char *name) { commands.action(name)->trigger(); }
    QString text() const { return EditorText(*editor); }

    FakeHost host;
    QsciScintilla *editor;
    QComboBox *combo;
    QLineEdit *plain;
    // Members are built in declaration order, so host exists before the table that is given it;
    // modal queues the answers that the tests push for dialogs and records each dialog that runs.
    TCommandTable commands{host};
    ModalScript modal;
};
} // namespace

// Trace: "abc def" with columns 0 to 3 selected copies "abc", and cutting leaves " def". Paste at
// column 4, the end, gives " defabc". Undo and Redo step between those two texts. Deleting columns
// 1 to 4 removes "def" to leave " abc", and one undo brings back " defabc".
TEST_F(EditCommandsTest, EditCommandsActOnTheFocusedEditor)
{
    SetEditorText(*editor, QStringLiteral("abc def"));
    editor->setSelection(0, 0, 0, 3);
    trigger(Cmd::actCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    trigger(Cmd::actCut);
    EXPECT_EQ(text(), QStringLiteral(" def"));
    editor->setCursorPosition(0, 4);
    trigger(Cmd::actPasteSpecial);
    EXPECT_EQ(text(), QStringLiteral(" defabc"));
    trigger(Cmd::actUndo);
    EXPECT_EQ(text(), QStringLiteral(" def"));
    trigger(Cmd::actRedo);
    EXPECT_EQ(text(), QStringLiteral(" defabc"));
    // Delete takes the selection only, undoably.
    editor->setSelection(0, 1, 0, 4);
    trigger(Cmd::actDelete);
    EXPECT_EQ(text(), QStringLiteral(" abc"));
    trigger(Cmd::actUndo);
    EXPECT_EQ(text(), QStringLiteral(" defabc"));
    trigger(Cmd::actSelectAll);
    EXPECT_EQ(editor->selectedText(), QStringLiteral(" defabc"));
}

// The Edit menu's Cut, Delete and Paste replace the selection on the long line, each one undo
// step; once no long line is left the editor takes typing again, and the view comes back with
// one. An edit that keeps the long line keeps the column shown.
TEST(LongLineView, MenuEditsChangeTheTextAndTheViewFollowsItsLines)
{
    // One line of "é€xy" repeated past the long-line limit.
    const QByteArray line = QByteArray("\xC3\xA9\xE2\x82\xACxy").repeated(TLongLineView::kLongLine / 7 + 100);
    // The frame's memo starts read-only, and the menu edits need it writable.
    FakeHost host;
    TfraEditor frame(host.services());
    frame.SynMemo->setReadOnly(false);
    frame.resize(600, 300);
    frame.show();
    QsciScintilla *memo = frame.SynMemo;
    // Each "é€xy" is 7 UTF-8 bytes, and Scintilla positions count bytes here, so select(0, 7)
    // covers exactly one repetition.
    memo->SendScintilla(Sci::SCI_SETTEXT, QByteArray(line + "\n<b/>").constData());
    frame.fitLongLines();
    TLongLineView &view = *frame.longLines();
    ASSERT_TRUE(view.active());
    TCommandTable commands{host};
    DeclareStandardCommands(commands);
    TWindowServices services = host.services();
    services.commands = &commands;
    RegisterEditCommands(services);
    QApplication::setActiveWindow(&frame);
    memo->setFocus();
    // The Edit commands act on whatever ActiveSynEdit returns, so the memo must be that editor
    // before any trigger.
    ASSERT_EQ(ActiveSynEdit(), memo);
    const auto text = [&] { return EditorText(*memo).toUtf8(); };
    QLabel *note = frame.findChild<QLabel *>(QStringLiteral("longLineNote"));
    // processEvents after each command and each selection lets the long-line view react before the
    // text and view are checked.
    const auto trigger = [&](const char *name) {
        services.commands->action(QString::fromLatin1(name))->trigger();
        QApplication::processEvents();
    };
    const auto select = [&](long from, long to) {
        memo->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(from), to);
        QApplication::processEvents();
    };

    select(0, 7);
    trigger(Cmd::actCut);
    EXPECT_EQ(text(), line.mid(7) + "\n<b/>");
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(line.left(7)));
    select(0, 7);
    trigger(Cmd::actDelete);
    EXPECT_EQ(text(), line.mid(14) + "\n<b/>");
    // After 14 bytes are gone the first line is size - 14 bytes long, and one more for the newline
    // gives the start of "<b/>". The four bytes from there are "<b/>", which Paste replaces with
    // the 7 bytes cut earlier.
    const long second = line.size() - 14 + 1;
    select(second, second + 4);
    trigger(Cmd::actPasteSpecial);
    EXPECT_EQ(text(), line.mid(14) + "\n" + line.left(7));
    trigger(Cmd::actUndo);
    EXPECT_EQ(text(), line.mid(14) + "\n<b/>");
    EXPECT_TRUE(view.active());

    // Scrolled to a column, a replacement on the long line leaves the view where it was.
    memo->SendScintilla(Sci::SCI_SETEMPTYSELECTION, 70000UL);
    QApplication::processEvents();
    // Putting the caret at byte 70000 scrolls the view sideways, so a positive first column shows
    // that it moved.
    const int column = view.firstColumn();
    ASSERT_GT(column, 0);
    select(70000, 70007);
    trigger(Cmd::actDelete);
    EXPECT_TRUE(view.active());
    EXPECT_EQ(view.firstColumn(), column);
    trigger(Cmd::actUndo);

    // Deleting up to second - 1 removes the whole long line but keeps its newline, leaving
    // "\n<b/>". With no long line left, the view turns off and its note hides.
    select(0, second - 1);
    trigger(Cmd::actDelete);
    EXPECT_EQ(text(), QByteArray("\n<b/>"));
    EXPECT_FALSE(view.active());
    EXPECT_FALSE(note->isVisible());
    QTest::keyClicks(memo, QStringLiteral("ab"));
    EXPECT_EQ(text(), QByteArray("ab\n<b/>"));
    // One undo takes back the typed "ab" and the next takes back the deletion. The long line
    // returns and the view turns on again.
    trigger(Cmd::actUndo);
    trigger(Cmd::actUndo);
    EXPECT_EQ(text(), line.mid(14) + "\n<b/>");
    EXPECT_TRUE(view.active());
}

// "combo" with 0..3 selected copies "com", and Cut leaves "bo" with the cursor at 0. Paste puts
// "com" back to give "combo". The plain line edit is then left untouched: its text stays "plain"
// and the clipboard keeps "com".
TEST_F(EditCommandsTest, ClipboardCommandsFallBackToAFocusedComboBoxOnly)
{
    combo->setEditText(QStringLiteral("combo"));
    combo->lineEdit()->setFocus();
    combo->lineEdit()->setSelection(0, 3);
    trigger(Cmd::actCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("com"));
    trigger(Cmd::actCut);
    EXPECT_EQ(combo->currentText(), QStringLiteral("bo"));
    trigger(Cmd::actPasteSpecial);
    EXPECT_EQ(combo->currentText(), QStringLiteral("combo"));

    // Another control is left alone.
    plain->setText(QStringLiteral("plain"));
    plain->setFocus();
    plain->selectAll();
    trigger(Cmd::actCut);
    EXPECT_EQ(plain->text(), QStringLiteral("plain"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("com"));
    trigger(Cmd::actSelectAll);
    trigger(Cmd::actUndo);
    EXPECT_EQ(plain->text(), QStringLiteral("plain"));
}

// The match is exact and case-sensitive, and the first index wins. "b" gives 2 and not 3, "B"
// gives 1, and "a " with a trailing space finds nothing.
TEST_F(EditCommandsTest, FindComboItemIsTheFirstExactMatch)
{
    QComboBox box;
    box.addItems({"a", "B", "b", "b"});
    EXPECT_EQ(FindComboItem(box, QStringLiteral("b")), 2);
    EXPECT_EQ(FindComboItem(box, QStringLiteral("B")), 1);
    EXPECT_EQ(FindComboItem(box, QStringLiteral("c")), -1);
    EXPECT_EQ(FindComboItem(box, QStringLiteral("a ")), -1);
}

// With the plain line edit focused, Print opens no dialog. With the editor focused, one accepted
// dialog prints to the PDF file set on the printer. The last check shows that, with no engine set,
// printer() is the engine itself.
TEST_F(EditCommandsTest, PrintNeedsAFocusedEditorAndPrintsItsText)
{
    QTemporaryDir dir;
    auto *print = host.widget.findChild<TPrintCommands *>();
    ASSERT_NE(print, nullptr);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    print->printer().setOutputFileName(pdf);
    SetEditorText(*editor, QStringLiteral("printed text\n"));

    plain->setFocus();
    trigger(Cmd::actPrint);
    EXPECT_TRUE(modal.records.empty());

    editor->setFocus();
    // OK in the print dialog, the printer left as the test set it.
    modal.push([](QDialog &) { return int(QDialog::Accepted); });
    trigger(Cmd::actPrint);
    ASSERT_EQ(modal.records.size(), 1u);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_EQ(&print->printer(), static_cast<QPrinter *>(&print->engine()));
}

// setEngine swaps in a separate engine. The page title comes from the caption of the MDI window
// that holds the focused editor, and a one-line text fits on one page.
TEST_F(EditCommandsTest, PrintTitlesThePagesWithTheDocumentWindowsCaption)
{
    QTemporaryDir dir;
    TPrintCommands *print = PrintCommandsOf(host.services());
    ASSERT_NE(print, nullptr);
    TPrintEngine shared;
    print->setEngine(&shared);
    shared.setOutputFileName(dir.filePath(QStringLiteral("out.pdf")));
    QMdiArea area(&host.widget);
    auto *window = new QWidget;
    window->setWindowTitle(QStringLiteral("a.txt"));
    auto *inWindow = new QsciScintilla(window);
    (new QVBoxLayout(window))->addWidget(inWindow);
    inWindow->setText(QStringLiteral("printed\n"));
    area.addSubWindow(window)->show();
    inWindow->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), inWindow);
    modal.push([](QDialog &) { return int(QDialog::Accepted); });
    trigger(Cmd::actPrint);
    EXPECT_EQ(shared.title, QStringLiteral("a.txt"));
    EXPECT_EQ(shared.pageCount(), 1);
}
