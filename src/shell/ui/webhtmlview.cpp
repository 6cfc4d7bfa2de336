#include "shell/ui/webhtmlview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// The engine's in-memory load takes at most 2 MB of encoded page (its data URL limit).
constexpr qsizetype kLargestInMemoryPage = 1536 * 1024;
// Local files larger than this are loaded only once the view shows: the engine takes seconds
// to minutes and gigabytes over a document of 100 MB, which a hidden page should not cost.
constexpr qint64 kLargestUnseenFile = 4 * 1024 * 1024;

QUrl urlOf(const QString &text)
{
    if (QFileInfo::exists(text))
        return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
    return QUrl::fromUserInput(text);
}

// Reports every navigation of the main frame before it happens, and lets it happen.
class TReportingPage : public QWebEnginePage {
public:
    TReportingPage(THtmlView *view) : QWebEnginePage(view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame)
            emit m_view->navigationRequested(url.toString());
        return true;
    }

private:
    THtmlView *m_view;
};

} // namespace

void PrepareHtmlEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

THtmlView *CreateHtmlView(QWidget *parent)
{
    if (qEnvironmentVariable("ORLENTA_HTML_VIEW") == QLatin1String("fake"))
        return new THtmlViewFake(parent);
    return new TWebHtmlView(parent);
}

TWebHtmlView::TWebHtmlView(QWidget *parent) : THtmlView(parent)
{
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("webView"));
    m_view->setPage(new TReportingPage(this));
    // No context menu of the engine's own.
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, &THtmlView::loadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &THtmlView::loadFinished);
}

TWebHtmlView::~TWebHtmlView() = default;

void TWebHtmlView::navigate(const QString &url)
{
    const QUrl target = urlOf(url);
    if (!isVisible() && target.isLocalFile()
        && QFileInfo(target.toLocalFile()).size() > kLargestUnseenFile) {
        m_pending = target;
        return;
    }
    m_pending.clear();
    m_view->load(target);
}

void TWebHtmlView::showEvent(QShowEvent *event)
{
    THtmlView::showEvent(event);
    if (!m_pending.isEmpty()) {
        const QUrl target = m_pending;
        m_pending.clear();
        m_view->load(target);
    }
}

void TWebHtmlView::setHtml(const QString &html, const QUrl &baseUrl)
{
    m_pending.clear();
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() <= kLargestInMemoryPage) {
        m_largePage.reset();
        m_view->setHtml(html, baseUrl);
        return;
    }
    // Larger texts go through a file; a <base> element keeps their references resolving
    // where they would have.
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("%1/orlenta-XXXXXX.html")
                                                     .arg(QDir::tempPath()));
    if (!file->open()) {
        m_view->setHtml(QString(), baseUrl);
        return;
    }
    if (baseUrl.isValid() && !baseUrl.isEmpty())
        file->write("<base href=\"" + baseUrl.toEncoded().replace('"', "%22") + "\">");
    file->write(bytes);
    file->flush();
    const QUrl url = QUrl::fromLocalFile(file->fileName());
    m_largePage = std::move(file);
    m_view->load(url);
}

void TWebHtmlView::stop()
{
    m_pending.clear();
    m_view->stop();
}

void TWebHtmlView::scrollToBottom()
{
    m_view->page()->runJavaScript(QStringLiteral("window.scrollTo(0, 2147483647);"));
}

QString TWebHtmlView::title() const
{
    return m_view->title();
}

QString TWebHtmlView::url() const
{
    return m_pending.isEmpty() ? m_view->url().toString() : m_pending.toString();
}
