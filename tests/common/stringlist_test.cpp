// Text of the string lists stored in the maps.
#include "common/stringlist.h"

#include <gtest/gtest.h>

// text() ends each line, the last one too, with CRLF; setText splits on CRLF, LF or a lone CR, and
// a final break adds no empty line, so "a\r\n\r\n" gives "a" and "".
TEST(TStringList, TextEndsEveryLineWithCrLf)
{
    TStringList list;
    EXPECT_EQ(list.text(), "");
    EXPECT_EQ(list.add("true"), 0);
    EXPECT_EQ(list.text(), "true\r\n");
    list.add("");
    EXPECT_EQ(list.text(), "true\r\n\r\n");
    EXPECT_EQ(list.className(), "TStringList");

    const std::pair<QString, QStringList> cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"", {}},
    };
    for (const auto &[text, lines] : cases) {
        list.setText(text);
        EXPECT_EQ(list.lines(), lines) << text.toStdString();
    }
}
