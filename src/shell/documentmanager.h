#pragma once
// The open documents: the list of files opened from disk, the factories that make each
// kind of document window, opening a file in the window its extension calls for,
// closing every window at shut-down under the close protocol, and messages to every
// open window. The windows live in the MDI area it is given; it knows each window's file
// through the window's document (DocumentOf).
#include "windowfactory.h"

#include <QObject>
#include <QStringList>
#include <functional>

class IDocumentWindowMessages;
class QMdiArea;
class TDocument;
class QMdiSubWindow;
class QWidget;
struct TWindowServices;

class TDocumentManager : public QObject {
    Q_OBJECT
public:
    // services are handed to the window factories; the main window's close flags drive
    // the shut-down. The services value is read when used, so fields set later count.
    TDocumentManager(const TWindowServices &services, QMdiArea &area, QObject *parent = nullptr);

    TWindowFactoryRegistry &windowFactories() { return m_factories; }

    // Opens the file (its path made absolute and clean) in a new window, unless
    // IsFileOpen finds it; then emits fileOpened. Raises when the window cannot be made:
    // the path then enters no list.
    void OpenFile(const QString &path);
    // Whether the path is on the open-file list; the last opened window that holds it
    // comes to the front. A listed path no window holds any more (its window saved under
    // another name) leaves the list, so the file opens again.
    bool IsFileOpen(const QString &path);
    // Takes the path off the list; a path not listed is ignored. The manager calls it when
    // a document's window closes.
    void ForgetOpenFile(const QString &path);
    // Sorted; paths compare as the file system does, case-sensitively.
    const QStringList &openFiles() const { return m_openFiles; }

    // A window for a new document (not entered in the open-file list).
    QMdiSubWindow *openNew(TDocumentKind kind, const TWindowRequest &request);
    // Adds a window made elsewhere to the MDI area, shows it and makes it active; its
    // document, if it has one, leaves the open-file list when the window closes.
    QMdiSubWindow *addDocumentWindow(QWidget *window);

    // The document windows, the first opened first.
    QList<QMdiSubWindow *> windows() const;
    // The active document window, else the topmost one; nullptr when none is open.
    IDocumentWindowMessages *activeDocument() const;
    // That window's document; nullptr when none is open or the window has no document.
    TDocument *activeFile() const;
    // Sends a message to every document window, the last opened first.
    void broadcast(const std::function<void(IDocumentWindowMessages &)> &message) const;

    // The shut-down: closes every window, the last opened first, each asking its save
    // question with Cancel and "Yes to all" offered; after "Yes to all" each later window
    // is saved before it closes. Returns false when a Cancel, a refused close or a failed
    // save stopped it (the remaining windows stay). The close flags are clear afterwards.
    bool closeAll();

signals:
    void fileOpened(const QString &path);
    // A window entered the MDI area.
    void windowAdded(QMdiSubWindow *window);

private:
    QMdiSubWindow *activeOrTopmost() const;

    const TWindowServices &m_services;
    QMdiArea &m_area;
    TWindowFactoryRegistry m_factories;
    QStringList m_openFiles;
};
