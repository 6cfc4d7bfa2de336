// The browser engine's HTML view on a real display (run under Xvfb): pages from files and
// from memory load, and end scrolled to the bottom.
#include "shell/boxes.h"
#include "shell/ui/frameoutput.h"
#include "shell/ui/webhtmlview.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Swallows every message box, so no test blocks on a dialog.
class NoBoxes : public IMessageBoxes {
public:
    void ShowError(const QString &) override {}
    void ShowWarning(const QString &) override {}
    void ShowInformation(const QString &) override {}
};

// The value of a script in the page, waiting for it.
QVariant evaluate(QWebEngineView *view, const QString &script)
{
    QVariant result;
    QEventLoop loop;
    // A local loop waits for the script's callback. The single-shot timer ends it after 20 s
    // instead, in which case an invalid QVariant is returned and toBool() gives false.
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Waits until the script gives true (scrolling happens after the load).
bool eventually(QWebEngineView *view, const QString &script)
{
    // This polls up to 100 times, 100 ms apart, plus the time each script takes.
    for (int i = 0; i < 100; ++i) {
        if (evaluate(view, script).toBool())
            return true;
        QTest::qWait(100);
    }
    return false;
}

// Paragraphs are numbered 0 to n−1, and a final <p id='last'> follows them, so a page built from n
// paragraphs has n+1 <p> elements.
QString longPage(int paragraphs, const QString &head = {})
{
    QString html = QStringLiteral("<html><head>") + head + QStringLiteral("</head><body>");
    for (int i = 0; i < paragraphs; ++i)
        html += QStringLiteral("<p>Paragraph %1 of a long output page.</p>\n").arg(i);
    return html + QStringLiteral("<p id='last'>end</p></body></html>");
}

// The page counts as being at the bottom only when it has scrolled at all and its lower edge is
// within 1 px of the document height.
const QString kAtBottom = QStringLiteral(
    "window.scrollY > 0 && window.scrollY + window.innerHeight >= "
    "document.documentElement.scrollHeight - 1");

// boxes is declared before pane because pane takes it, and web is declared after pane because it
// is read from it.
struct EnginePane {
    NoBoxes boxes;
    TfraOutput pane{boxes, new TWebHtmlView};
    TWebHtmlView *web = static_cast<TWebHtmlView *>(pane.web());
    EnginePane()
    {
        pane.resize(500, 300);
        pane.setActivePage(IOutputPane::tabHtml);
        pane.show();
    }
    // Waits up to 60 s for loadFinished, and also requires its first argument, the success flag,
    // to be true.
    bool waitForLoad(QSignalSpy &spy) { return spy.wait(60000) && spy.last().value(0).toBool(); }
};

TEST(WebHtmlView, ALongLocalFileLoadsAndEndsScrolledToTheBottom)
{
    EnginePane p;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.html"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(longPage(3000).toUtf8());
    out.close();
    QSignalSpy loaded(p.web, &THtmlView::loadFinished);
    p.pane.ShowFileInBrowser(file);
    ASSERT_TRUE(p.waitForLoad(loaded));
    EXPECT_EQ(evaluate(p.web->view(), QStringLiteral("document.getElementById('last').textContent")),
              QVariant(QStringLiteral("end")));
    EXPECT_TRUE(eventually(p.web->view(), kAtBottom));
    EXPECT_EQ(p.web->view()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST(WebHtmlView, TextsInMemoryOfAnySizeResolveAgainstTheirBase)
{
    EnginePane p;
    QTemporaryDir dir;
    QFile css(dir.filePath(QStringLiteral("style.css")));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("#last { color: rgb(1, 2, 3); }");
    css.close();
    const QUrl base = QUrl::fromLocalFile(dir.path() + u'/');
    const QString link = QStringLiteral("<link rel='stylesheet' href='style.css'>");
    const QString colour = QStringLiteral(
        "getComputedStyle(document.getElementById('last')).color == 'rgb(1, 2, 3)'");
    // Each size reloads the same view through its own spy.
    for (const int paragraphs : {200, 80000}) {  // below and past the in-memory limit
        SCOPED_TRACE(paragraphs);
        const QString html = longPage(paragraphs, link);
        // This makes sure that exactly the larger page is over 2 MiB.
        ASSERT_EQ(html.toUtf8().size() > 2 * 1024 * 1024, paragraphs > 200);
        QSignalSpy loaded(p.web, &THtmlView::loadFinished);
        p.web->setHtml(html, base);
        ASSERT_TRUE(p.waitForLoad(loaded));
        EXPECT_EQ(evaluate(p.web->view(), QStringLiteral("document.querySelectorAll('p').length"))
                      .toInt(), paragraphs + 1);
        // The colour can only match if the relative "style.css" link was resolved against base.
        EXPECT_TRUE(eventually(p.web->view(), colour));
        EXPECT_TRUE(eventually(p.web->view(), kAtBottom));
    }
    QSignalSpy blank(p.web, &THtmlView::loadFinished);
    // Clear puts about:blank into the view, and that also counts as a finished load.
    p.pane.TBItemClear->trigger();
    ASSERT_TRUE(p.waitForLoad(blank));
    EXPECT_EQ(p.web->view()->url(), QUrl(QStringLiteral("about:blank")));
}

// A large file asked for while the HTML page is hidden is read when the page shows, not
// before; a small one loads at once.
TEST(WebHtmlView, ALargeFileWaitsUntilThePageShows)
{
    NoBoxes boxes;
    TfraOutput pane{boxes, new TWebHtmlView};
    auto *web = static_cast<TWebHtmlView *>(pane.web());
    pane.resize(500, 300);
    // Starting on the XML tab keeps the HTML page hidden.
    pane.setActivePage(IOutputPane::tabXml);
    pane.show();
    QTemporaryDir dir;
    // A page the engine reads quickly, however long: most of it a comment.
    const auto write = [&](const QString &name, int padding) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("<html><body><p>shown</p><!--");
        out.write(QByteArray(padding, ' '));
        out.write("--></body></html>");
        return out.fileName();
    };
    // 6 << 20 is 6 MiB of spaces inside a comment.
    const QString large = write(QStringLiteral("large.html"), 6 << 20);
    const QString small = write(QStringLiteral("small.html"), 10);

    QSignalSpy started(web, &THtmlView::loadStarted);
    // For a second nothing starts: the engine view has no URL yet, while the view already reports
    // the file's URL.
    web->navigate(large);
    QTest::qWait(1000);
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(web->view()->url().isEmpty());
    EXPECT_EQ(web->url(), QUrl::fromLocalFile(large).toString());

    QSignalSpy loaded(web, &THtmlView::loadFinished);
    // Showing the HTML page starts the deferred load.
    pane.setActivePage(IOutputPane::tabHtml);
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_EQ(web->view()->url(), QUrl::fromLocalFile(large));

    pane.setActivePage(IOutputPane::tabXml);
    QSignalSpy smallLoaded(web, &THtmlView::loadFinished);
    // A small file loads even though the HTML page is hidden again.
    web->navigate(small);
    ASSERT_TRUE(smallLoaded.wait(60000));
    EXPECT_EQ(web->view()->url(), QUrl::fromLocalFile(small));
}

} // namespace

int main(int argc, char **argv)
{
    // The engine is prepared before the QApplication object is constructed.
    PrepareHtmlEngine();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
