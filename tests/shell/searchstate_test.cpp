// The search commands' window-less decisions: options, histories, the replace prompt's
// answers and placement, and the go-to number.
#include "shell/searchstate.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(SearchState, OptionsFollowTheStateAndReplaceAlwaysAsksAboutEveryMatch)
{
    using O = TSearchOption;
    // A default state yields only EntireScope, so the first search covers the whole scope.
    TSearchState first; // the first search after the dialog
    TSearchState later;
    // Setting fromCaretActive drops EntireScope, so later searches start from the caret.
    later.fromCaretActive = true;
    TSearchState all;
    all.matchCase = all.wholeWords = all.selectionOnly = all.fromCaretActive = true;
    // backwards in the state is the dialog's; the command's own direction counts.
    all.backwards = true;
    struct Case {
        const TSearchState *state;
        bool replace, backwards;
        TSearchOptions expected;
    } cases[] = {
        {&first, false, false, O::EntireScope},
        {&later, false, true, O::Backwards},
        {&later, true, false, O::Replace | O::ReplaceAll | O::Prompt},
        {&all, false, false, O::MatchCase | O::WholeWord | O::SelectedOnly},
        {&all, true, true,
         O::Replace | O::ReplaceAll | O::Prompt | O::Backwards | O::MatchCase | O::WholeWord
             | O::SelectedOnly},
    };
    // The table shows that replace always adds Replace, ReplaceAll and Prompt together, and that
    // Backwards comes only from the argument. In the fourth row all.backwards is true but the
    // argument is false, so Backwards is absent.
    for (const Case &c : cases)
        EXPECT_EQ(SearchOptionsFor(*c.state, c.replace, c.backwards), c.expected)
            << c.replace << c.backwards;
}

TEST(SearchState, HistoryMovesATextToTheTopAndReadsBackTenLines)
{
    // HistoryItems splits stored text at CRLF into one item per line.
    QStringList items = HistoryItems(QStringLiteral("a\r\nb\r\nc"));
    // A text already in the list moves to the top instead of being added again.
    RememberInHistory(items, QStringLiteral("b"));
    EXPECT_EQ(items, (QStringList{"b", "a", "c"}));
    RememberInHistory(items, QStringLiteral("d"));
    EXPECT_EQ(items, (QStringList{"d", "b", "a", "c"}));
    // An empty text leaves the list unchanged.
    RememberInHistory(items, QString());
    EXPECT_EQ(items, (QStringList{"d", "b", "a", "c"}));
    // Case counts: "B" is another text.
    RememberInHistory(items, QStringLiteral("B"));
    EXPECT_EQ(items, (QStringList{"B", "d", "b", "a", "c"}));

    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString::number(i);
    // HistoryText joins items with CRLF and keeps only the first ten, so 11 and 12 are dropped.
    EXPECT_EQ(HistoryText(twelve), QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10"));
    // A bare LF also ends a line, and a trailing line end adds no empty item.
    EXPECT_EQ(HistoryItems(QStringLiteral("x\ny\r\n")), (QStringList{"x", "y"}));
    // An empty string gives an empty list, not a list with one empty item.
    EXPECT_TRUE(HistoryItems(QString()).isEmpty());
}

TEST(SearchState, ConfirmReplaceSkipsAnEqualTextUnaskedAndMapsThePromptsAnswers)
{
    int asked = 0;
    // Equal texts are skipped without calling the prompt callback, which the counter proves by
    // staying at zero.
    EXPECT_EQ(ConfirmReplace(QStringLiteral("abc"), QStringLiteral("abc"), [&] {
                  ++asked;
                  return int(crYes);
              }),
              TReplaceAction::Skip);
    EXPECT_EQ(asked, 0);
    // The callback returns an int; the four prompt results map to actions, and any other value,
    // such as 0 from a closed window, maps to Cancel.
    const std::pair<int, TReplaceAction> answers[] = {
        {crYes, TReplaceAction::Replace},       {crNo, TReplaceAction::Skip},
        {crYesToAll, TReplaceAction::ReplaceAll}, {crCancel, TReplaceAction::Cancel},
        {0, TReplaceAction::Cancel}, // the window closed
    };
    for (const auto &[result, action] : answers)
        EXPECT_EQ(ConfirmReplace(QStringLiteral("ABC"), QStringLiteral("abc"), [&] {
                      ++asked;
                      return result;
                  }),
                  action)
            << result;
    EXPECT_EQ(asked, 5);
    // The prompt text quotes the found text inside double quotes.
    EXPECT_EQ(ConfirmReplaceText(QStringLiteral("x")),
              QStringLiteral("Replace this occurence of \"x\"?"));
}

TEST(SearchState, PlaceNearMatchKeepsThePromptClearOfTheLine)
{
    // The prompt is 100 wide and 50 high, so placing it above a line subtracts 50 plus a gap of 4
    // from y1.
    const QSize prompt(100, 50);
    struct Case {
        QRect area;
        int x, y1, y2;
        QPoint expected;
    } cases[] = {
        // Area 0..300 high: two thirds is 200; a line ending there is not in the lowest third.
        {QRect(0, 0, 400, 300), 10, 180, 200, QPoint(10, 204)},
        {QRect(0, 0, 400, 300), 10, 181, 201, QPoint(10, 181 - 50 - 4)},
        // 100 high from 10: two thirds is 66.67, rounded to 67.
        {QRect(0, 10, 400, 100), 0, 60, 77, QPoint(0, 81)},
        {QRect(0, 10, 400, 100), 0, 61, 78, QPoint(0, 7)},
        // Past the right edge (left + width): pulled back inside.
        {QRect(50, 0, 400, 300), 420, 0, 10, QPoint(350, 14)},
        {QRect(50, 0, 400, 300), 350, 0, 10, QPoint(350, 14)},
        // An area narrower than the prompt: centred on it, off both sides; an odd
        // difference is halved toward zero.
        {QRect(20, 0, 61, 300), 40, 0, 10, QPoint(20 - 19, 14)},
        {QRect(20, 0, 100, 300), 40, 0, 10, QPoint(20, 14)},
    };
    // The rule traced by the rows: the prompt goes at y2 + 4 unless y2 is below the area's top
    // plus two thirds of its height, and then at y1 - 50 - 4. x is moved left when x + 100 would
    // pass the right edge: for 420 in an area from 50 wide 400, that gives 450 - 100 = 350.
    for (const Case &c : cases)
        EXPECT_EQ(PlaceNearMatch(c.area, prompt, c.x, c.y1, c.y2), c.expected)
            << c.x << "," << c.y1 << "," << c.y2;
}

TEST(SearchState, GotoLineNumberIsTheTrimmedWholeNumber)
{
    // Blanks are trimmed and a sign and leading zeros are accepted; zero and negative numbers are
    // returned as they are.
    const std::pair<const char *, int> numbers[] = {
        {"12", 12}, {"  7 \t", 7}, {"+3", 3}, {"-2", -2}, {"0", 0}, {"007", 7}};
    for (const auto &[text, value] : numbers)
        EXPECT_EQ(GotoLineNumber(QString::fromLatin1(text)), value) << text;
    // Bad text raises std::runtime_error whose message quotes the trimmed text, so blanks show as
    // ''. A number too large for int is rejected like any other bad text.
    const std::pair<const char *, const char *> errors[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"  ", "'' is not a valid integer value"},
        {"1.5", "'1.5' is not a valid integer value"},
        {"12 3", "'12 3' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
    };
    for (const auto &[text, message] : errors) {
        try {
            GotoLineNumber(QString::fromLatin1(text));
            // This is reached only when no exception is thrown; an exception of another type
            // escapes the catch and fails the test.
            ADD_FAILURE() << text;
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}
