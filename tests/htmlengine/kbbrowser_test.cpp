// The knowledge-base browser on the browser engine, over three linked pages of a loopback
// server: links followed, the history, the caption and Back.
#include "shell/fakehost.h"
#include "shell/httpserver.h"

#include "shell/ui/kbbrowser.h"
#include "shell/ui/webhtmlview.h"

#include <QAction>
#include <QComboBox>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {
// Builds a page whose title becomes the browser caption, with a single link of id "next" that
// points to the next path.
QByteArray page(const char *title, const char *next)
{
    return QByteArray("<html><head><title>") + title + "</title></head><body><a id='next' href='"
           + next + "'>next</a></body></html>";
}
} // namespace

// Three pages are linked Index → /b → /c → /b. captionIs waits up to 30 s for the window title,
// and clickNext clicks the link from inside the page. After two clicks the history holds 3 entries
// at index 2. Back returns to Page B at index 1, keeps all 3 entries and enables Forward.
TEST(KnowledgeBaseBrowser, FollowsLinksKeepsTheHistoryAndGoesBack)
{
    TestHttpServer server;
    const QByteArray html = "Content-Type: text/html\r\n";
    server.replies[QStringLiteral("/articles/xml/")] = {200, page("Index", "/b"), html, false};
    server.replies[QStringLiteral("/b")] = {200, page("Page B", "/c"), html, false};
    server.replies[QStringLiteral("/c")] = {200, page("Page C", "/b"), html, false};

    auto *view = new TWebHtmlView;
    FakeHost host;
    TformWebBrowser browser(host.services(), true, view);
    // With the server root as base, the first page shown comes from the "/articles/xml/" reply,
    // with the caption "Index".
    browser.setBaseUrl(server.url(QString()));
    browser.resize(800, 600);
    browser.show();
    const auto captionIs = [&browser](const char *title) {
        return QTest::qWaitFor([&] { return browser.windowTitle() == QLatin1String(title); },
                               30000);
    };
    const auto clickNext = [view] {
        view->view()->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    };
    ASSERT_TRUE(captionIs("Index"));
    clickNext();
    ASSERT_TRUE(captionIs("Page B"));
    clickNext();
    ASSERT_TRUE(captionIs("Page C"));
    EXPECT_EQ(browser.history().entries().size(), 3);
    EXPECT_EQ(browser.history().index(), 2);
    EXPECT_EQ(browser.bcoboURL->currentText(), server.url(QStringLiteral("/c")));
    browser.actBack->trigger();
    ASSERT_TRUE(captionIs("Page B"));
    EXPECT_EQ(browser.history().index(), 1);
    EXPECT_EQ(browser.history().entries().size(), 3);
    EXPECT_TRUE(browser.actForward->isEnabled());
}
