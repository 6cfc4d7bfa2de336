// The token scanner over "|"-joined lines and separated paths.
#include "common/tokens.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(NextToken, ScansFromAnyStartPosition)
{
    // Each case lists the tokens read in turn from one start, with the position each call leaves.
    // Positions are 1-based: in "abc|def" from 1, "abc" ends before the bar in place 4, so the
    // position becomes 5, and "def" leaves 9, two past the length 7.
    struct Case {
        QString text;
        int start;
        std::vector<std::pair<QString, int>> tokens; // token and position after it
    };
    const Case cases[] = {
        {"||a|b", 1, {{"a", 5}, {"b", 7}, {"", 7}}},
        {"abc|def", 1, {{"abc", 5}, {"def", 9}, {"", 9}}},
        {"a||b", 1, {{"a", 3}, {"b", 6}}},
        // From 0 the first token takes in its separator; callers drop the last character.
        {"abc|def", 0, {{"abc|", 5}, {"def", 9}}},
        {"abc", 0, {{"abc", 5}, {"", 5}}},
        {"|abc", 0, {{"|", 2}, {"abc", 6}}},
        {"", 1, {{"", 1}}},
        {"", 0, {{"", 2}, {"", 2}}},
        {"|||", 1, {{"", 4}}},
    };
    for (const Case &c : cases) {
        int position = c.start;
        // The same position carries from call to call, so each expected position depends on the
        // calls before it.
        for (const auto &[token, after] : c.tokens) {
            EXPECT_EQ(NextToken(c.text, QLatin1Char('|'), position), token)
                << c.text.toStdString() << " from " << c.start;
            EXPECT_EQ(position, after) << c.text.toStdString() << " from " << c.start;
        }
    }
}

TEST(NextToken, SplitsBackslashPaths)
{
    const QString path = "\\includes\\common\\x.xsl";
    // Starting at 1 skips the leading backslash; the loop ends at the first empty token, which the
    // scanner gives once the text is used up.
    int position = 1;
    QStringList parts;
    for (QString t = NextToken(path, '\\', position); !t.isEmpty();
         t = NextToken(path, '\\', position))
        parts << t;
    EXPECT_EQ(parts, QStringList({"includes", "common", "x.xsl"}));
}
