// The search, replace and go-to commands as a user drives them: a focused editor in a
// window, the dialogs filled in and closed with their buttons.
#include "shell/fakehost.h"
#include "shell/modalscript.h"

#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/editortext.h"
#include "shell/ui/confirmreplacedialog.h"
#include "shell/ui/gotodialog.h"
#include "shell/ui/searchcommands.h"
#include "shell/ui/textsearchdialog.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Builds a shown, active window whose only child is a Scintilla editor with focus, declares the
// standard commands into a table and registers the search commands with it. Each test then runs
// commands by name through trigger(), while ModalScript answers the dialogs they open in queue
// order.
class SearchCommandsTest : public ::testing::Test {
protected:
    SearchCommandsTest()
    {
        // The layout is parented to the host widget, so the editor fills the 600×400 window and is
        // deleted with it; the fixture keeps only a raw pointer.
        auto *layout = new QVBoxLayout(&host.widget);
        editor = new QsciScintilla(&host.widget);
        editor->setUtf8(true);
        layout->addWidget(editor);
        host.widget.resize(600, 400);
        host.widget.show();
        // Activation and focus are set before any command runs, giving the commands the focused
        // editor in an active window that a user would have.
        QApplication::setActiveWindow(&host.widget);
        editor->setFocus();
        DeclareStandardCommands(commands);
        // The services are a copy of the host's with the command table put in, so the search
        // commands register into this fixture's table, the one trigger() looks actions up in.
        TWindowServices services = host.services();
        services.commands = &commands;
        search = RegisterSearchCommands(services);
        // Replacing the beep with a counter lets tests assert how many searches failed, for
        // example one after a Find Next that runs off the end.
        search->beep = [this] { ++beeps; };
    }
    void setText(const char *text) { SetEditorText(*editor, QString::fromUtf8(text)); }
    QString text() const { return EditorText(*editor); }
    // Positions are Scintilla byte offsets; the anchor may lie after the caret, as in select(5,
    // 1), which makes a selection running backward.
    void select(long anchor, long caret)
    {
        editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(anchor),
                              caret);
    }
    // Start and end come back in text order whatever the direction, so a bare caret at 17 reads as
    // (17, 17).
    std::pair<long, long> selection() const
    {
        return {editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
    }
    void trigger(const char *name) { commands.action(name)->trigger(); }

    // Types into the search dialog's boxes as a user does, then clicks the button.
    static ModalScript::Answer fill(const QString &find, const QString &with,
                                    const char *buttonName = "btnOK")
    {
        // Select-all and Delete clear each box before typing, because the search box arrives
        // seeded from the editor's selection and typing alone would add to that text. The replace
        // box is filled only when the dialog has one, so a plain search ignores the with argument.
        // The script receives d.result() as left by the button click.
        return [=](QDialog &d) {
            auto *combo = d.findChild<QComboBox *>(QStringLiteral("cbSearchText"));
            combo->lineEdit()->selectAll();
            QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(combo->lineEdit(), find);
            if (auto *replace = d.findChild<QComboBox *>(QStringLiteral("cbReplaceText"))) {
                replace->lineEdit()->selectAll();
                QTest::keyClick(replace->lineEdit(), Qt::Key_Delete);
                QTest::keyClicks(replace->lineEdit(), with);
            }
            d.findChild<QPushButton *>(QString::fromLatin1(buttonName))->click();
            return d.result();
        };
    }

    // host must stay declared before commands: members are built in declaration order, and the
    // table is constructed from host.
    FakeHost host;
    QsciScintilla *editor;
    TCommandTable commands{host};
    TSearchCommands *search = nullptr;
    // Answers queued with push() are used one per modal dialog, in order; records holds one entry
    // per dialog shown, which tests count.
    ModalScript modal;
    int beeps = 0;
};
} // namespace

TEST_F(SearchCommandsTest, DialogsShowTheirTextsAndHandBackWhatWasSet)
{
    TTextReplaceDialog replace;
    EXPECT_EQ(replace.windowTitle(), QStringLiteral("Replace text"));
    EXPECT_EQ(TTextSearchDialog().windowTitle(), QStringLiteral("Search Text"));
    QStringList texts;
    for (QLabel *l : replace.findChildren<QLabel *>())
        texts << l->text();
    for (QAbstractButton *b : replace.findChildren<QAbstractButton *>())
        texts << b->text();
    for (QGroupBox *g : replace.findChildren<QGroupBox *>())
        texts << g->title();
    // Sorting makes the comparison independent of the order in which findChildren returns the
    // widgets.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"&Replace with:", "&Search for:", "&Selected text only",
                                  "&Whole words only", "Backward", "C&ase sensitive", "Cancel",
                                  "Direction", "Forward", "OK", "Options",
                                  "Search from &caret"}));
    EXPECT_FALSE(replace.Backwards());
    replace.setBackwards(true);
    replace.setMatchCase(true);
    replace.setSelectionOnly(true);
    EXPECT_TRUE(replace.rbBackward->isChecked());
    EXPECT_TRUE(replace.Backwards() && replace.MatchCase() && replace.SelectionOnly());
    EXPECT_FALSE(replace.WholeWords() || replace.FromCaret());

    TConfirmReplaceDialog prompt;
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Confirm replace"));
    QStringList buttons;
    for (QPushButton *b : {prompt.btnReplace, prompt.btnSkip, prompt.btnCancel,
                           prompt.btnReplaceAll})
        buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{"&Yes", "&No", "Cancel", "Yes to &all"}));
    const QSize size = prompt.size();
    // The match's line spans y 700 to 716, so the prompt goes 4 pixels above its top at x 30: for
    // a prompt h pixels tall, y is 700 - h - 4, and its size is left as it was.
    prompt.PlaceNearMatch(QRect(0, 0, 1000, 900), 30, 700, 716, QStringLiteral("a \"b\""));
    // The found text is quoted as is, with its inner quotes not escaped.
    EXPECT_EQ(prompt.lblConfirmation->text(), QStringLiteral("Replace this occurence of \"a \"b\"\"?"));
    EXPECT_EQ(prompt.pos(), QPoint(30, 700 - size.height() - 4));
    EXPECT_EQ(prompt.size(), size);

    TfrmGoto go;
    EXPECT_EQ(go.windowTitle(), QStringLiteral("Go to"));
    EXPECT_EQ(go.laGoto->text(), QStringLiteral("Enter the line number"));
}

TEST_F(SearchCommandsTest, FindIsSeededFromTheEditorAndKeepsItsHistory)
{
    setText("one two\nthree two");
    search->state.history = QStringLiteral("two\r\nsix");
    // The selected "one" is what seeds the dialog's search box.
    select(0, 3);
    QString seeded;
    modal.push([&](QDialog &d) {
        seeded = static_cast<TTextSearchDialog &>(d).FindText();
        return fill(QStringLiteral("two"), {})(d);
    });
    trigger(Cmd::actFind);
    EXPECT_EQ(seeded, QStringLiteral("one"));
    // The first search covers the whole text: the caret was past "two" on line 1.
    EXPECT_EQ(selection(), std::make_pair(4L, 7L));
    // "two" was already at the top of the history, so searching for it again leaves the list as it
    // was rather than adding a copy.
    EXPECT_EQ(search->state.history, QStringLiteral("two\r\nsix"));
    // Once this is set, Find Next continues from the caret at 7 and finds 14–17.
    EXPECT_TRUE(search->state.fromCaretActive);
    trigger(Cmd::actFindNext);
    EXPECT_EQ(selection(), std::make_pair(14L, 17L));
    // Nothing follows 17: Find Next beeps and collapses the selection to its end, leaving (17,
    // 17).
    trigger(Cmd::actFindNext);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(selection(), std::make_pair(17L, 17L));
    trigger(Cmd::actFindPrev);
    EXPECT_EQ(selection(), std::make_pair(14L, 17L));

    // A new text goes to the top; Cancel and an empty text change nothing.
    modal.push(fill(QStringLiteral("three"), {}));
    trigger(Cmd::actFind);
    // Entries are separated by CRLF, newest first.
    EXPECT_EQ(search->state.history, QStringLiteral("three\r\ntwo\r\nsix"));
    modal.push(fill(QStringLiteral("zzz"), {}, "btnCancel"));
    trigger(Cmd::actFind);
    modal.push(fill(QString(), {}));
    trigger(Cmd::actFind);
    EXPECT_EQ(search->state.history, QStringLiteral("three\r\ntwo\r\nsix"));
    // The empty search clears state.text but adds no history entry and no beep; the cancelled
    // "zzz" before it left no trace either.
    EXPECT_EQ(search->state.text, QString());
    EXPECT_EQ(beeps, 1);
}

TEST_F(SearchCommandsTest, FindNextWithNoTextBeepsAndMovesTheCaretToTheSelectionsEnd)
{
    setText("abc def");
    select(1, 5);
    // With no search text, Find Next beeps and drops the selection 1–5 to a caret at its end, 5.
    trigger(Cmd::actFindNext);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(selection(), std::make_pair(5L, 5L));
    select(5, 1);
    // On the backward selection, anchor 5 and caret 1, Find Previous collapses to the start, 1,
    // and beeps as well.
    trigger(Cmd::actFindPrev);
    EXPECT_EQ(selection(), std::make_pair(1L, 1L));
    EXPECT_EQ(beeps, 2);
}

TEST_F(SearchCommandsTest, ReplaceAsksAtEachMatchThroughThePrompt)
{
    setText("cat Cat\ncat cat");
    select(15, 15); // the caret at the end: the replace still covers the whole text
    QStringList questions;
    // Each answer records the prompt's question before it clicks, so questions gets one entry per
    // prompt, in order.
    const auto answer = [&](const char *button) {
        return [&questions, button](QDialog &d) {
            questions << d.findChild<QLabel *>(QStringLiteral("lblConfirmation"))->text();
            d.findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return d.result();
        };
    };
    // Answers are used in this order: the replace dialog, then prompts at "cat" (0), "Cat" (4) and
    // "cat" (8), where Yes to all also replaces "cat" at 12 with no further prompt.
    modal.push(fill(QStringLiteral("cat"), QStringLiteral("dog")));
    modal.push(answer("btnReplace"));
    modal.push(answer("btnSkip"));
    modal.push(answer("btnReplaceAll"));
    trigger(Cmd::actFindReplace);
    EXPECT_EQ(text(), QStringLiteral("dog Cat\ndog dog"));
    // The question names the text as found.
    EXPECT_EQ(questions, (QStringList{"Replace this occurence of \"cat\"?",
                                      "Replace this occurence of \"Cat\"?",
                                      "Replace this occurence of \"cat\"?"}));
    EXPECT_EQ(search->state.replaceHistory, QStringLiteral("dog"));
    EXPECT_EQ(beeps, 0);

    // Cancel at the first question stops, replacing nothing and without a beep.
    modal.push(fill(QStringLiteral("dog"), QStringLiteral("cow")));
    modal.push(answer("btnCancel"));
    trigger(Cmd::actFindReplace);
    EXPECT_EQ(text(), QStringLiteral("dog Cat\ndog dog"));
    EXPECT_EQ(beeps, 0);

    // A text replaced by itself: no question, nothing changed, a beep.
    const std::size_t before = modal.records.size();
    select(0, 0);
    modal.push(fill(QStringLiteral("dog"), QStringLiteral("dog")));
    trigger(Cmd::actFindReplace);
    EXPECT_EQ(modal.records.size(), before + 1);
    EXPECT_EQ(text(), QStringLiteral("dog Cat\ndog dog"));
    EXPECT_EQ(beeps, 1);
    // "dog" entered again moves back to the top, ahead of "cow" from the cancelled run, with no
    // duplicate.
    EXPECT_EQ(search->state.replaceHistory, QStringLiteral("dog\r\ncow"));
}

TEST_F(SearchCommandsTest, GotoMovesOnOkOnlyAndReportsANonNumber)
{
    // Lines "1" to "5" start at 0, 2, 4, 6 and 8; the empty line after the last newline starts at
    // 10.
    setText("1\n2\n3\n4\n5\n");
    const auto go = [](const char *typed, const char *button) {
        return [=](QDialog &d) {
            QTest::keyClicks(d.findChild<QLineEdit *>(QStringLiteral("EdGoto")),
                             QString::fromLatin1(typed));
            d.findChild<QPushButton *>(QString::fromLatin1(button))->click();
            return d.result();
        };
    };
    select(0, 1);
    modal.push(go(" 3 ", "buOk"));
    trigger(Cmd::actGoto);
    EXPECT_EQ(selection(), std::make_pair(4L, 4L));
    modal.push(go("5", "buCancel"));
    trigger(Cmd::actGoto);
    modal.push(go("0", "buOk"));
    trigger(Cmd::actGoto);
    EXPECT_EQ(selection(), std::make_pair(4L, 4L));
    // A line past the end lands on the last line, the empty one at 10, with no error.
    modal.push(go("99", "buOk"));
    trigger(Cmd::actGoto);
    EXPECT_EQ(selection(), std::make_pair(10L, 10L));
    EXPECT_TRUE(host.errors.isEmpty());
    // Only text that is not a number is reported, through the host's error list and quoted as
    // typed.
    modal.push(go("x1", "buOk"));
    trigger(Cmd::actGoto);
    EXPECT_EQ(host.errors, QStringList{"'x1' is not a valid integer value"});
}
