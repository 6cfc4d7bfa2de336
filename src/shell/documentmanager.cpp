#include "documentmanager.h"

#include "document.h"
#include "mainwindowintf.h"
#include "windowservices.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <algorithm>

namespace {
// A document window's frame in the MDI area. It tells when its window accepted to close:
// the frame is only deleted later, so its going is too late a sign.
class TDocumentSubWindow : public QMdiSubWindow {
public:
    explicit TDocumentSubWindow(std::function<void(QMdiSubWindow &)> closed)
        : m_closed(std::move(closed))
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QMdiSubWindow::closeEvent(event);
        if (event->isAccepted())
            m_closed(*this);
    }

private:
    std::function<void(QMdiSubWindow &)> m_closed;
};
} // namespace

TDocumentManager::TDocumentManager(const TWindowServices &services, QMdiArea &area,
                                   QObject *parent)
    : QObject(parent), m_services(services), m_area(area)
{
}

QList<QMdiSubWindow *> TDocumentManager::windows() const
{
    return m_area.subWindowList(QMdiArea::CreationOrder);
}

QMdiSubWindow *TDocumentManager::addDocumentWindow(QWidget *window)
{
    // A document's path leaves the open-file list as soon as its window accepts to close.
    auto *sub = new TDocumentSubWindow([manager = QPointer(this)](QMdiSubWindow &closed) {
        const TDocument *doc = DocumentOf(closed.widget());
        if (manager && doc)
            manager->ForgetOpenFile(doc->path());
    });
    // Taking the window in clears its focus widget, which the window set for its first show.
    QWidget *focus = window->focusWidget();
    sub->setWidget(window);
    m_area.addSubWindow(sub);
    if (focus)
        focus->setFocus();
    sub->show();
    m_area.setActiveSubWindow(sub);
    if (auto *doc = dynamic_cast<IDocumentWindowMessages *>(window))
        doc->OpenDocument();
    emit windowAdded(sub);
    return sub;
}

QMdiSubWindow *TDocumentManager::openNew(TDocumentKind kind, const TWindowRequest &request)
{
    return addDocumentWindow(m_factories.create(kind, m_services, request));
}

void TDocumentManager::OpenFile(const QString &path)
{
    const QString filePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (IsFileOpen(filePath))
        return;
    TWindowRequest request;
    request.path = filePath;
    // A window that cannot be made raises here: the path then enters no list.
    addDocumentWindow(m_factories.create(DocumentKindForPath(filePath), m_services, request));
    const auto pos = std::lower_bound(m_openFiles.begin(), m_openFiles.end(), filePath);
    if (pos == m_openFiles.end() || *pos != filePath)
        m_openFiles.insert(pos, filePath);
    emit fileOpened(filePath);
}

bool TDocumentManager::IsFileOpen(const QString &path)
{
    if (!m_openFiles.contains(path))
        return false;
    const QList<QMdiSubWindow *> subs = windows();
    for (qsizetype i = subs.size() - 1; i >= 0; --i) {
        const TDocument *doc = DocumentOf(subs[i]->widget());
        if (doc && doc->path() == path) {
            m_area.setActiveSubWindow(subs[i]);
            subs[i]->raise();
            return true;
        }
    }
    m_openFiles.removeAll(path);
    return false;
}

void TDocumentManager::ForgetOpenFile(const QString &path)
{
    m_openFiles.removeAll(path);
}

QMdiSubWindow *TDocumentManager::activeOrTopmost() const
{
    QMdiSubWindow *sub = m_area.activeSubWindow();
    if (!sub) {
        const QList<QMdiSubWindow *> stack = m_area.subWindowList(QMdiArea::StackingOrder);
        if (!stack.isEmpty())
            sub = stack.last();
    }
    return sub;
}

IDocumentWindowMessages *TDocumentManager::activeDocument() const
{
    QMdiSubWindow *sub = activeOrTopmost();
    return sub ? dynamic_cast<IDocumentWindowMessages *>(sub->widget()) : nullptr;
}

TDocument *TDocumentManager::activeFile() const
{
    QMdiSubWindow *sub = activeOrTopmost();
    return sub ? DocumentOf(sub->widget()) : nullptr;
}

void TDocumentManager::broadcast(
    const std::function<void(IDocumentWindowMessages &)> &message) const
{
    const QList<QMdiSubWindow *> subs = windows();
    for (qsizetype i = subs.size() - 1; i >= 0; --i)
        if (auto *doc = dynamic_cast<IDocumentWindowMessages *>(subs[i]->widget()))
            message(*doc);
}

bool TDocumentManager::closeAll()
{
    TCloseProtocolFlags &flags = m_services.mainWindow->closeFlags();
    // The flags are clear again however the shut-down ends.
    struct ClearFlags {
        TCloseProtocolFlags &flags;
        ~ClearFlags() { flags = TCloseProtocolFlags{}; }
    } clearFlags{flags};
    flags = TCloseProtocolFlags{};
    flags.showBottons = true;
    flags.shuttingDown = true;
    const QList<QMdiSubWindow *> subs = windows();
    const QList<QPointer<QMdiSubWindow>> remaining(subs.begin(), subs.end());
    for (qsizetype i = remaining.size() - 1; i >= 0; --i) {
        QMdiSubWindow *sub = remaining[i];
        if (!sub)
            continue; // already gone while later windows closed
        auto *doc = dynamic_cast<IDocumentWindowMessages *>(sub->widget());
        if (flags.saveAll && doc) {
            flags.showBottons = false;
            // A save that fails keeps its window and stops the shut-down.
            if (!doc->msgSaveAll())
                return false;
        }
        // A window that refuses to close stops the shut-down as Cancel does.
        if (!sub->close() || flags.abortClose)
            return false;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return true;
}
