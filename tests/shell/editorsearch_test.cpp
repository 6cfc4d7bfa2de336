// Searching, replacing and going to a line in a real source editor.
#include "shell/editorsearch.h"
#include "shell/editortext.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <deque>

namespace {
using O = TSearchOption;

class EditorSearchTest : public ::testing::Test {
protected:
    void setText(const char *text)
    {
        editor.setUtf8(true);
        SetEditorText(editor, QString::fromUtf8(text));
    }
    QString text() const { return EditorText(editor); }
    void select(long anchor, long caret)
    {
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(anchor),
                             caret);
    }
    std::pair<long, long> selection() const
    {
        return {editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND)};
    }
    long caret() const { return editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }
    // A prompt that gives the scripted answers in turn and records what it was asked.
    TReplacePrompt answers(std::deque<TReplaceAction> script)
    {
        return [this, script](const TReplaceMatch &match) mutable {
            asked << match.found + QLatin1Char('@') + QString::number(match.line) + QLatin1Char(':')
                         + QString::number(match.column);
            const TReplaceAction action = script.front();
            script.pop_front();
            return action;
        };
    }

    // Ignoring case, the search selects the first match the editor's own search finds.
    void expectEditorsFirstMatch(const QByteArray &content, const char *c)
    {
        setText(content.constData());
        const QByteArray pattern(c);
        editor.SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, 0);
        editor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0UL,
                             editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
        const long start = editor.SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                                static_cast<uintptr_t>(pattern.size()),
                                                pattern.constData());
        const long end = start < 0 ? start : editor.SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        select(0, 0);
        const int found = SearchReplace(editor, QString::fromUtf8(pattern), {}, {});
        const QByteArray shown = content.left(40);
        EXPECT_EQ(found, start < 0 ? 0 : 1) << shown.constData() << " " << c;
        if (start >= 0) {
            EXPECT_EQ(selection(), std::make_pair(start, end)) << shown.constData() << " " << c;
        }
    }

    QsciScintilla editor;
    QStringList asked;
};
} // namespace

TEST_F(EditorSearchTest, SeedIsAOneLineSelectionElseTheWordAtTheCaret)
{
    setText("alpha beta\ngamma");
    select(1, 8);
    EXPECT_EQ(SeedSearchText(editor), QStringLiteral("lpha be"));
    select(8, 13); // over two lines: the word at the caret
    EXPECT_EQ(SeedSearchText(editor), QStringLiteral("gamma"));
    select(7, 7);
    EXPECT_EQ(SeedSearchText(editor), QStringLiteral("beta"));
    select(5, 5); // just after a word
    EXPECT_EQ(SeedSearchText(editor), QStringLiteral("alpha"));
    setText("a  b");
    select(2, 2);
    EXPECT_EQ(SeedSearchText(editor), QString());
}

TEST_F(EditorSearchTest, FindSelectsTheNextOrPreviousMatchFromTheCaretOrTheWholeText)
{
    setText("ab Ab ab xab");
    select(12, 12);
    // The entire scope starts at the top even with the caret at the end.
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, O::EntireScope), 1);
    EXPECT_EQ(selection(), std::make_pair(0L, 2L));
    // Find next goes on from the match's end.
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, {}), 1);
    EXPECT_EQ(selection(), std::make_pair(3L, 5L));
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, O::MatchCase), 1);
    EXPECT_EQ(selection(), std::make_pair(6L, 8L));
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, O::WholeWord), 0);
    // Backwards twice reaches two earlier matches, the caret at each one's start.
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, O::Backwards), 1);
    EXPECT_EQ(selection(), std::make_pair(3L, 5L));
    EXPECT_EQ(caret(), 3);
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, O::Backwards | O::MatchCase), 1);
    EXPECT_EQ(selection(), std::make_pair(0L, 2L));
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("ab"), {}, O::Backwards), 0);
    EXPECT_EQ(SearchReplace(editor, QString(), {}, O::EntireScope), 0);

    // Nothing found: the selection collapses onto its end, or its start backwards.
    select(3, 5);
    CollapseSelection(editor, false);
    EXPECT_EQ(selection(), std::make_pair(5L, 5L));
    select(5, 3);
    CollapseSelection(editor, true);
    EXPECT_EQ(selection(), std::make_pair(3L, 3L));
}

TEST_F(EditorSearchTest, ReplaceAsksAboutEachMatchAndActsOnTheAnswer)
{
    using A = TReplaceAction;
    const O replace[] = {O::Replace, O::ReplaceAll, O::Prompt, O::EntireScope};
    TSearchOptions options;
    for (O o : replace)
        options |= o;
    struct Case {
        std::deque<A> script;
        const char *result;
        int count;
        int questions;
    } cases[] = {
        {{A::Replace, A::Skip, A::Replace, A::Skip}, "b.a\nb.a", 2, 4},
        {{A::Skip, A::ReplaceAll}, "a.b\nb.b", 3, 2},
        {{A::Replace, A::Cancel}, "b.a\na.a", 2, 2},
        {{A::Skip, A::Skip, A::Skip, A::Skip}, "a.a\na.a", 0, 4},
    };
    for (Case &c : cases) {
        setText("a.a\na.a");
        asked.clear();
        EXPECT_EQ(SearchReplace(editor, QStringLiteral("a"), QStringLiteral("b"), options,
                                answers(c.script)),
                  c.count);
        EXPECT_EQ(text(), QString::fromLatin1(c.result));
        EXPECT_EQ(asked.size(), c.questions);
    }
    // Each question names the text found and where; one undo step takes it all back.
    setText("Foo\nxfoo");
    asked.clear();
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("foo"), QStringLiteral("bar"), options,
                            answers({A::Replace, A::Replace})),
              2);
    EXPECT_EQ(asked, (QStringList{"Foo@0:0", "foo@1:1"}));
    EXPECT_EQ(text(), QStringLiteral("bar\nxbar"));
    EXPECT_EQ(caret(), 8);
    editor.undo();
    EXPECT_EQ(text(), QStringLiteral("Foo\nxfoo"));
}

TEST_F(EditorSearchTest, ReplaceEndsWhenTheReplacementHoldsTheTextAndStaysInTheSelection)
{
    const TSearchOptions all = O::Replace | O::ReplaceAll | O::EntireScope;
    setText("a a");
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("a"), QStringLiteral("aa"), all), 2);
    EXPECT_EQ(text(), QStringLiteral("aa aa"));
    setText("a a");
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("a"), QStringLiteral("aa"),
                            all | O::Prompt, answers({TReplaceAction::Replace,
                                                      TReplaceAction::Replace})),
              2);
    EXPECT_EQ(text(), QStringLiteral("aa aa"));

    // The selection's end follows the lengths as they change, whether the replacement is
    // longer or shorter, asked or not.
    for (const char *with : {"xyz", ""}) {
        for (bool prompt : {false, true}) {
            setText("a a a a a");
            select(2, 7); // "a a a"
            asked.clear();
            EXPECT_EQ(SearchReplace(editor, QStringLiteral("a"), QString::fromLatin1(with),
                                    all | O::SelectedOnly
                                        | (prompt ? O::Prompt : TSearchOptions()),
                                    answers({TReplaceAction::Replace, TReplaceAction::Replace,
                                             TReplaceAction::Replace})),
                      3);
            EXPECT_EQ(text(), QStringLiteral("a %1 %1 %1 a").arg(QString::fromLatin1(with)));
        }
    }
}

TEST_F(EditorSearchTest, ReplaceBackwardsFromTheCaretLeavesTheTextAfterIt)
{
    setText("a a a a");
    select(5, 4); // the third "a" selected: backwards starts at its start
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("a"), QStringLiteral("bb"),
                            O::Replace | O::ReplaceAll | O::Prompt | O::Backwards,
                            answers({TReplaceAction::Replace, TReplaceAction::ReplaceAll})),
              2);
    EXPECT_EQ(text(), QStringLiteral("bb bb a a"));
    EXPECT_EQ(asked, (QStringList{"a@0:2", "a@0:0"}));
    EXPECT_EQ(caret(), 2);
}

TEST_F(EditorSearchTest, GotoLineMovesToColumnOneOfALineWithinTheText)
{
    setText("one\ntwo\nthree\nfour");
    select(1, 6);
    GotoLine(editor, 3);
    EXPECT_EQ(selection(), std::make_pair(8L, 8L));
    GotoLine(editor, 99999);
    EXPECT_EQ(caret(), 14);
    GotoLine(editor, -5);
    EXPECT_EQ(caret(), 0);
}

// A case-matching search compares the text's bytes: characters beyond ASCII and a pattern
// inside a longer character's bytes.
TEST_F(EditorSearchTest, CaseMatchingReplaceAllOverCharactersBeyondAscii)
{
    setText("caf\xc3\xa9 \xc3\x89t\xc3\xa9 \xc3\xa9");
    select(0, 0);
    const int count = SearchReplace(editor, QStringLiteral("\u00e9"), QStringLiteral("e"),
                                    O::Replace | O::ReplaceAll | O::EntireScope | O::MatchCase,
                                    [](const TReplaceMatch &) { return TReplaceAction::ReplaceAll; });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(editor.text(), QStringLiteral("cafe \u00c9te e"));
}

// A search that ignores case finds what the editor's own search finds, also where a
// character outside ASCII folds into ASCII letters (the Kelvin sign, the long s, a ligature)
// before or inside the first ASCII match.
TEST_F(EditorSearchTest, IgnoringCaseFindsTheEditorsOwnFirstMatch)
{
    const struct {
        const char *text, *pattern;
    } cases[] = {
        {"zz KEY key", "kEy"},
        {"Malm\xC3\xB6 <ROW><id>7</ID>", "<ID>7</id>"},
        {"xx \xE2\x84\xAA" "ey KEY", "key"},
        {"a\xC5\xBFt best", "st"},
        {"\xEF\xAC\x81nd FIND", "find"},
        {"none here", "key"},
        {"0123456789abcdefghij \xE2\x84\xAA" "ey KEY", "key"},
        {"<row>ke</row><ROW>KEY</ROW> trailing ascii text", "<row>key"},
        {"long ascii run then ke KE Key", "key"},
        {"123456789 \xC5\xBF" "t", "ST"},
    };
    for (const auto &c : cases)
        expectEditorsFirstMatch(c.text, c.pattern);
}

// A text large enough to be searched in slices: a match across a slice's end is found
// before a later one.
TEST_F(EditorSearchTest, IgnoringCaseInALargeTextFindsAMatchAcrossItsSlices)
{
    const qsizetype size = qsizetype(17) << 20;
    QByteArray text = QByteArray(63, 'a').append('\n').repeated(size / 64);
    text.replace(size / 2 - 2, 5, "xKeYx");
    text.replace(size - 100, 4, "xkey");
    setText(text.constData());
    select(0, 0);
    EXPECT_EQ(SearchReplace(editor, QStringLiteral("KEY"), {}, {}), 1);
    EXPECT_EQ(selection(), std::make_pair(long(size / 2 - 1), long(size / 2 + 2)));
}
