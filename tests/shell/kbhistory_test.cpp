// The knowledge-base browser's history, address list and search address.
#include "shell/kbhistory.h"

#include <gtest/gtest.h>

namespace {
// A page visited by following a link: the request, then the finished load.
void visit(TBrowserHistory &history, const QString &url, bool user = false)
{
    // The title "T " plus the URL is never empty, so downloadComplete counts the load; an empty
    // title adds nothing, as the next test shows.
    history.beforeNavigate(url, user);
    history.downloadComplete(url, QStringLiteral("T ") + url);
}

QStringList urls(const TBrowserHistory &history)
{
    QStringList list;
    // The addresses of the entries, oldest first, so a whole history can be compared in one check.
    for (const TURLDataHolder &entry : history.entries())
        list << entry.URL;
    return list;
}
} // namespace

TEST(BrowserHistory, ANewPageFromTheMiddleDropsTheLaterOnes)
{
    TBrowserHistory history;
    EXPECT_EQ(history.index(), -1);
    EXPECT_FALSE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());
    EXPECT_TRUE(history.backList().isEmpty());
    EXPECT_TRUE(history.forwardList().isEmpty());
    for (const char *url : {"A", "B", "C"})
        visit(history, QLatin1String(url));
    EXPECT_EQ(history.index(), 2);
    EXPECT_TRUE(history.canGoBack());
    EXPECT_FALSE(history.canGoForward());
    // Back: the address of entry 1 is navigated to and found in the history.
    visit(history, QStringLiteral("B"));
    EXPECT_EQ(history.index(), 1);
    EXPECT_EQ(urls(history), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(history.canGoForward());
    // From index 1, both lists start with the current index; the back list then runs to older
    // entries and the forward list to newer ones.
    EXPECT_EQ(history.backList(), (QList<int>{1, 0}));
    EXPECT_EQ(history.forwardList(), (QList<int>{1, 2}));
    // A new page loaded from the middle replaces everything after the current entry, so C is
    // dropped.
    visit(history, QStringLiteral("D"));
    EXPECT_EQ(urls(history), (QStringList{"A", "B", "D"}));
    EXPECT_EQ(history.index(), 2);
    // Revisiting B finds the existing entry instead of appending, so the size stays 3.
    visit(history, QStringLiteral("B"));
    EXPECT_EQ(history.index(), 1);
    EXPECT_EQ(history.entries().size(), 3);
}

TEST(BrowserHistory, ExcludedOrUntitledPagesAddNothing)
{
    TBrowserHistory history;
    visit(history, QStringLiteral("http://kb/a"));
    // Blank pages, .gif images and two tracking hosts are refused both when navigated to and when
    // loaded.
    for (const char *url : {"about:blank", "http://kb/x.gif", "http://ad.doubleclick.net/f",
                            "http://www.google-analytics.com/t"}) {
        EXPECT_FALSE(history.beforeNavigate(QLatin1String(url), true)) << url;
        EXPECT_FALSE(history.downloadComplete(QLatin1String(url), QStringLiteral("t"))) << url;
    }
    // A load with an empty title, or with an empty URL, adds no entry.
    EXPECT_FALSE(history.downloadComplete(QStringLiteral("http://kb/b"), QString()));
    EXPECT_FALSE(history.downloadComplete(QString(), QStringLiteral("t")));
    // The patterns count case-sensitively.
    EXPECT_TRUE(history.downloadComplete(QStringLiteral("http://kb/X.GIF"), QStringLiteral("t")));
    EXPECT_EQ(urls(history), (QStringList{"http://kb/a", "http://kb/X.GIF"}));
    // The address list stays empty because visit navigates with user false and the refused
    // addresses returned false.
    EXPECT_TRUE(history.addresses().isEmpty());
}

TEST(BrowserHistory, UserNavigationsMoveTheirAddressToTheTop)
{
    TBrowserHistory history;
    // Only user navigations enter the address list, newest first. Going to "a" again moves it to
    // the top instead of adding a second copy.
    history.beforeNavigate(QStringLiteral("a"), true);
    history.beforeNavigate(QStringLiteral("b"), true);
    history.beforeNavigate(QStringLiteral("c"), false);
    EXPECT_EQ(history.addresses(), (QStringList{"b", "a"}));
    history.beforeNavigate(QStringLiteral("a"), true);
    EXPECT_EQ(history.addresses(), (QStringList{"a", "b"}));
}

TEST(KnowledgeBaseSearch, QueryIsFormEncoded)
{
    const QString base = QStringLiteral("http://kb");
    // The query is form-encoded: a space becomes "+", and "#", "&", "=" and "%" are
    // percent-encoded.
    EXPECT_EQ(KnowledgeBase::SearchUrl(base, QStringLiteral("xml schema")),
              QStringLiteral("http://kb/search.php?searchkeyword=xml+schema"));
    EXPECT_EQ(KnowledgeBase::SearchUrl(base, QStringLiteral("C# & x=1%")),
              QStringLiteral("http://kb/search.php?searchkeyword=C%23+%26+x%3D1%25"));
    // A literal "+" becomes %2B so it is not read back as a space; the non-ASCII letter is sent as
    // its UTF-8 bytes.
    EXPECT_EQ(KnowledgeBase::SearchUrl(base, QStringLiteral("über+")),
              QStringLiteral("http://kb/search.php?searchkeyword=%C3%BCber%2B"));
}
