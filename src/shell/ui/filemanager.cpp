/*
 * Builds the file manager window from two QFileSystemModel instances over the file system, split
 * side by side. The tree's model holds folders and drives; the list's model holds folders, files
 * and hidden entries. The tree drives the list: a new current folder in the tree re-roots the list
 * there. SetPath moves the tree and the list together, and Path reads back the list's root. A
 * double click in the list goes to the document manager, to SetPath or to shellOpener, as
 * FileManagerActionFor decides. ShowFileManager keeps a single instance in a static QPointer, and
 * RegisterFileManager routes the navigator's folder openings to it.
 */
#include "filemanager.h"

#include "shell/documentmanager.h"
#include "shell/filemanageraction.h"
#include "shell/mainwindowintf.h"
#include "shell/ui/navigatorframe.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

TformFileManager::TformFileManager(const TWindowServices &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("formFileManager"));
    setWindowTitle(QStringLiteral("File manager"));
    // The default opener hands the file's URL to the desktop; a false result makes the double
    // click show "Cannot open".
    shellOpener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    dfsSplitter = new QSplitter(Qt::Horizontal, this);
    dfsSplitter->setObjectName(QStringLiteral("dfsSplitter"));
    layout->addWidget(dfsSplitter);

    // The list: folders and files of one folder, sorted, whole rows, several selectable;
    // the model follows changes on disk.
    m_listModel = new QFileSystemModel(this);
    m_listModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    m_listModel->setRootPath(QDir::rootPath());
    shellListView = new QTreeView(dfsSplitter);
    shellListView->setObjectName(QStringLiteral("shellListView"));
    shellListView->setModel(m_listModel);
    shellListView->setRootIsDecorated(false);
    shellListView->setItemsExpandable(false);
    shellListView->setSortingEnabled(true);
    shellListView->sortByColumn(0, Qt::AscendingOrder);
    shellListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    shellListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    shellListView->setExpandsOnDoubleClick(false);
    shellListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    shellListView->setStyleSheet(
        QStringLiteral("QTreeView::item { border-right: 1px solid #d8d8d8; "
                       "border-bottom: 1px solid #d8d8d8; }"));

    // The tree: folders only, on the right.
    m_treeModel = new QFileSystemModel(this);
    m_treeModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_treeModel->setRootPath(QDir::rootPath());
    shellTreeView = new QTreeView(dfsSplitter);
    shellTreeView->setObjectName(QStringLiteral("shellTreeView"));
    shellTreeView->setModel(m_treeModel);
    shellTreeView->setHeaderHidden(true);
    // Column 0, the name, is the only one left shown; every later column of the model is hidden.
    for (int column = 1; column < m_treeModel->columnCount(); ++column)
        shellTreeView->hideColumn(column);
    // On resize the list takes all the change and the tree keeps its width; 600 and 262 are only
    // the starting widths.
    dfsSplitter->setStretchFactor(0, 1);
    dfsSplitter->setStretchFactor(1, 0);
    dfsSplitter->setSizes({600, 262});

    connect(shellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // An invalid current index, as when the selection is cleared, leaves the list
                // where it was.
                if (current.isValid())
                    showInList(m_treeModel->filePath(current));
            });
    connect(shellListView, &QTreeView::doubleClicked, this,
            &TformFileManager::shellListViewDblClick);
    // Once a folder's entries are read, the Name column fits them (within most of the list's
    // width), so names are not cut at first show.
    connect(m_listModel, &QFileSystemModel::directoryLoaded, this, [this](const QString &folder) {
        // directoryLoaded fires for every folder the list model reads, so only the one shown as
        // the list's root resizes the column.
        if (QDir(folder) != QDir(Path()))
            return;
        shellListView->resizeColumnToContents(0);
        // For example, a 1000 px viewport caps the Name column at 600 px, but a 250 px one still
        // allows 200 px, because 150 is below the floor.
        const int widest = std::max(200, shellListView->viewport()->width() * 3 / 5);
        if (shellListView->columnWidth(0) > widest)
            shellListView->setColumnWidth(0, widest);
    });

    // The home folder stands for the desktop.
    SetPath(QDir::homePath());
}

QString TformFileManager::Path() const
{
    return m_listModel->filePath(shellListView->rootIndex());
}

void TformFileManager::SetPath(const QString &folder)
{
    // A relative folder resolves against the working directory, and cleanPath drops "." and ".."
    // parts and a trailing separator, so both views see one spelling.
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (!QFileInfo(path).isDir())
        return;
    const QModelIndex index = m_treeModel->index(path);
    if (!index.isValid())
        return;
    // This emits currentChanged only when the index actually changes, so the explicit showInList
    // below still re-roots the list when the folder was already current.
    shellTreeView->setCurrentIndex(index);
    shellTreeView->expand(index);
    shellTreeView->scrollTo(index);
    showInList(path);
}

void TformFileManager::showInList(const QString &folder)
{
    // The two views have separate models, so the folder's index has to be looked up again in the
    // list's own model.
    shellListView->setRootIndex(m_listModel->index(folder));
}

void TformFileManager::shellListViewDblClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString path = m_listModel->filePath(index);
    switch (FileManagerActionFor(path, m_listModel->isDir(index))) {
    case TFileManagerAction::OpenInIde:
        // An exception from OpenFile becomes an error box instead of leaving the double-click
        // slot.
        try {
            m_services.documents->OpenFile(path);
        } catch (const std::exception &e) {
            m_services.boxes->ShowError(QString::fromUtf8(e.what()));
        }
        break;
    case TFileManagerAction::EnterFolder:
        SetPath(path);
        break;
    case TFileManagerAction::ShellOpen:
        if (!shellOpener(QUrl::fromLocalFile(path)))
            m_services.boxes->ShowError(QStringLiteral("Cannot open ") + path);
        break;
    }
}

TformFileManager *ShowFileManager(const TWindowServices &services, const QString &folder)
{
    // The QPointer becomes null once the window is deleted, so the next call builds a fresh one;
    // the services are copied into the window at that point.
    static QPointer<TformFileManager> filemanager;
    if (!filemanager) {
        filemanager = new TformFileManager(services);
        filemanager->SetPath(folder);
        QMdiSubWindow *sub = services.documents->addDocumentWindow(filemanager);
        sub->showMaximized();
        return filemanager;
    }
    filemanager->SetPath(folder);
    // A window that is not in an MDI sub-window only gets its new folder.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(filemanager->parentWidget())) {
        sub->showMaximized();
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    }
    return filemanager;
}

void RegisterFileManager(const TWindowServices &services)
{
    // The services are read when a folder opens, so fields filled in later count.
    const TWindowServices *current = &services;
    TFraNavigator::FolderOpener() = [current](const QString &folder) {
        ShowFileManager(*current, folder);
    };
}
