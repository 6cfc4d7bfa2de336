/*
 * A navigator panel built from a file system model and a proxy that asks the frame which rows to
 * show, how to sort them and what check state each has. The frame keeps the root, the folder and
 * extension filters and a hash of check states keyed by path; the proxy reads them on every query,
 * so Build must run before any row is accepted. The popup's actions call handlers that run through
 * guarded, which shows their failures. Snapshot and the delete commands read the disk directly and
 * apply the same listing rules as the proxy.
 */
#include "shell/ui/navigatorframe.h"

#include "common/apppath.h"
#include "common/shellservices.h"
#include "shell/boxes.h"
#include "shell/documentmanager.h"
#include "shell/guard.h"
#include "shell/ui/filemanager.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The root caption that gives folders check boxes as well as files.
const char kCodeLibraryCaption[] = "code-library";
// State values shared with callers of StateIndexOf and Build's stateIndex.
constexpr int kUnchecked = 3;
constexpr int kChecked = 4;

// Keeps a lone "/" so the file system root survives: "/a/b//" becomes "/a/b", "/" stays "/".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Names in one fixed order: without case first, then as spelt.
bool nameLess(const QString &a, const QString &b)
{
    // The case-sensitive tie-break makes the order total: "Abc" and "abc" compare equal without
    // case, then "Abc" < "abc", so sorts give the same result on every run.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// The folder's entries the navigator can show: not hidden, "." and ".." left out.
QFileInfoList entriesOf(const QString &folder)
{
    // Unsorted on purpose: each caller orders the entries by its own rules.
    return QDir(folder).entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
}

} // namespace

// The file system model's tree cut to the panel: the root folder alone under its parent,
// its subfolders by the folder filter, files by the extension filter; files before
// subfolders, names in one fixed order; the root captioned; check states beside it.
class TNavigatorProxy : public QSortFilterProxyModel {
public:
    // Owned by the frame. Recursive filtering is off, so a row shows only if it passes
    // filterAcceptsRow itself; that is why the root's ancestors are accepted explicitly. Dynamic
    // sorting keeps rows ordered as the model loads folders later.
    TNavigatorProxy(TFraNavigator &frame, QFileSystemModel &fs)
        : QSortFilterProxyModel(&frame), m_frame(frame), m_fs(fs)
    {
        setSourceModel(&fs);
        setRecursiveFilteringEnabled(false);
        setDynamicSortFilter(true);
    }

    // Reruns both filtering and sorting over all rows.
    void refilter() { invalidate(); }

    // Tells the views the check states of the node and everything listed below it changed.
    void statesChanged(const QModelIndex &index)
    {
        // Walks only rows the proxy lists now; rows loaded later ask StateIndexOf when drawn and
        // get the current state then.
        if (!index.isValid())
            return;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        const int rows = rowCount(index);
        if (rows > 0)
            emit dataChanged(this->index(0, 0, index), this->index(rows - 1, 0, index),
                             {Qt::CheckStateRole});
        for (int i = 0; i < rows; ++i)
            statesChanged(this->index(i, 0, index));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() == 0) {
            const QString path = m_frame.PathOf(index);
            if (role == Qt::DisplayRole && path == m_frame.cleanRoot())
                return m_frame.m_rootCaption;
            if (role == Qt::CheckStateRole) {
                const int state = m_frame.StateIndexOf(path);
                if (state < 0)
                    return QVariant();
                // Every state but 4 draws as an unchecked box; -1 gives no box at all.
                return state == kChecked ? Qt::Checked : Qt::Unchecked;
            }
            if (role == Qt::ToolTipRole)
                return path;
        }
        return QSortFilterProxyModel::data(index, role);
    }

    // The new value is ignored: the click toggles the node, checking it unless it is checked now.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole)
            return QSortFilterProxyModel::setData(index, value, role);
        const QString path = m_frame.PathOf(index);
        if (m_frame.StateIndexOf(path) < 0)
            return false;
        // A click on the state image runs Check or UnCheck on that node.
        m_frame.setChecked(path, m_frame.StateIndexOf(path) != kChecked);
        return true;
    }

    // Nodes are read-only and cannot be dragged; a box shows only where StateIndexOf gives a
    // state.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index) & ~Qt::ItemIsEditable;
        f &= ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        if (index.column() == 0 && m_frame.StateIndexOf(m_frame.PathOf(index)) >= 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

protected:
    // Hides the model's size, type and date columns.
    bool filterAcceptsColumn(int column, const QModelIndex &) const override
    {
        return column == 0;
    }

    // Nothing shows before the first Build. For root "/app/lib", "/app" passes because the root
    // lies below it, "/app/other" fails, and "/" passes through its special case, since "/" + "/"
    // would not prefix "/app/lib".
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        if (!m_frame.m_built)
            return false;
        const QModelIndex index = m_fs.index(row, 0, parent);
        const QString path = m_fs.filePath(index);
        const QString root = m_frame.cleanRoot();
        if (path == root)
            return true;
        if (!path.startsWith(root + u'/'))
            return root.startsWith(path == QLatin1String("/") ? path : path + u'/');
        return m_frame.listsEntry(path, m_fs.isDir(index));
    }

    // Under the root with a folder filter, folders sort by their position in the filter, matched
    // without case, and unnamed ones go last. Elsewhere a file sorts before a folder (!leftFolder
    // is true when left is the file), then by nameLess.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QString parent = m_fs.filePath(left.parent());
        const QStringList filter = m_frame.FolderFilter();
        if (parent == m_frame.cleanRoot() && !filter.isEmpty()) {
            const auto position = [&](const QModelIndex &i) {
                const QString name = m_fs.fileName(i).toUpper();
                for (int k = 0; k < filter.size(); ++k)
                    if (filter[k].toUpper() == name)
                        return k;
                return int(filter.size());
            };
            return position(left) < position(right);
        }
        const bool leftFolder = m_fs.isDir(left);
        if (leftFolder != m_fs.isDir(right))
            return !leftFolder;
        return nameLess(m_fs.fileName(left), m_fs.fileName(right));
    }

private:
    TFraNavigator &m_frame;
    QFileSystemModel &m_fs;
};

// The model's filter matches entriesOf, so the tree and the delete and snapshot walks see the same
// entries.
TFraNavigator::TFraNavigator(const TWindowServices &services, QWidget *parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("TFraNavigator"));
    setToolTip(QStringLiteral("Navigator"));
    m_fs = new QFileSystemModel(this);
    m_fs->setReadOnly(true);
    m_fs->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    m_fs->setOption(QFileSystemModel::DontUseCustomDirectoryIcons);
    m_proxy = new TNavigatorProxy(*this, *m_fs);
    // Turns sorting on in column 0; without it lessThan is never called.
    m_proxy->sort(0);

    TreeView = new QTreeView(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setModel(m_proxy);
    TreeView->setHeaderHidden(true);
    TreeView->setUniformRowHeights(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TreeView);

    TBTreepop = new QMenu(this);
    TBTreepop->setObjectName(QStringLiteral("TBTreepop"));
    // A tooltip falls back to the caption when the hint is empty; the status tip stays empty then.
    const auto item = [this](const char *name, const QString &caption, const QString &hint,
                             bool visible, void (TFraNavigator::*handler)()) {
        auto *a = TBTreepop->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setStatusTip(hint);
        a->setVisible(visible);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // Check and delete items start hidden; ShowCheckItems and ShowDeleteItems reveal them.
    TBCheckAll = item("TBCheckAll", QStringLiteral("&Check"), QStringLiteral("Check"), false,
                      &TFraNavigator::TBCheckAllClick);
    TBUncheckAll = item("TBUncheckAll", QStringLiteral("&UnCheck"), QStringLiteral("UnCheck"),
                        false, &TFraNavigator::TBUncheckAllClick);
    TBExpand = item("TBExpand", QStringLiteral("&Expand"), QStringLiteral("Expand"), true,
                    &TFraNavigator::TBExpandClick);
    TBCollapse = item("TBCollapse", QStringLiteral("&Collapse"), QStringLiteral("Collapse"),
                      true, &TFraNavigator::TBCollapseClick);
    TBRefresh = item("TBRefresh", QStringLiteral("&Refresh"), QString(), true,
                     &TFraNavigator::TBRefreshClick);
    TBDeleteAll = item("TBDeleteAll", QStringLiteral("&Delete all files"), QString(), false,
                       &TFraNavigator::TBDeleteAllClick);
    TBDeleteFile = item("TBDeleteFile", QStringLiteral("Delete"), QString(), false,
                        &TFraNavigator::TBDeleteFileClick);
    // The request gives viewport coordinates, so they are mapped to the screen before the popup
    // opens.
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        TBTreepop->popup(TreeView->viewport()->mapToGlobal(at));
    });
    connect(TreeView, &QAbstractItemView::doubleClicked, this, [this] { TreeViewDblClick(); });
}

TFraNavigator::~TFraNavigator() = default;

// One opener shared by every panel; while it is empty, double-clicked folders go to
// ShowFileManager.
std::function<void(const QString &)> &TFraNavigator::FolderOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}

void TFraNavigator::guarded(const std::function<void()> &fn)
{
    ::guarded(*m_services.boxes, fn);
}

// Cleaned the same way as the model's file paths, so the two compare as plain strings.
QString TFraNavigator::cleanRoot() const
{
    return withoutTrailingSlash(QDir::cleanPath(PortablePath(RootPath)));
}

void TFraNavigator::ShowCheckItems()
{
    TBCheckAll->setVisible(true);
    TBUncheckAll->setVisible(true);
}

void TFraNavigator::ShowDeleteItems()
{
    TBDeleteAll->setVisible(true);
    TBDeleteFile->setVisible(true);
}

// Any call creates the filter, even one with an empty name, which adds nothing.
void TFraNavigator::AddFolder(const QString &name)
{
    if (!m_folderFilter)
        m_folderFilter = QStringList();
    if (!name.isEmpty())
        m_folderFilter->append(name);
}

// Drops every occurrence of the name; removing the last one leaves an empty filter, under which
// every subfolder shows.
void TFraNavigator::RemoveFolder(const QString &name)
{
    if (!m_folderFilter)
        m_folderFilter = QStringList();
    m_folderFilter->removeAll(name);
}

// Until the first call there is no filter and no file is accepted; a call with an empty extension
// only creates the empty list that accepts all but .xctl files.
void TFraNavigator::AddExtension(const QString &extension)
{
    if (!m_extensionFilter)
        m_extensionFilter = QStringList();
    if (!extension.isEmpty())
        m_extensionFilter->append(extension);
}

// The extension runs from the last dot: "a.tar.gz" gives ".gz". A name without a dot gives an
// empty extension, which no stored entry matches, so such files show only under the empty filter.
bool TFraNavigator::acceptsName(const QString &name) const
{
    if (!m_extensionFilter)
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    // All files, but template control files stay hidden.
    if (m_extensionFilter->isEmpty())
        return extension.toLower() != QLatin1String(".xctl");
    return std::any_of(m_extensionFilter->begin(), m_extensionFilter->end(),
                       [&](const QString &e) { return e.toUpper() == extension.toUpper(); });
}

// With the empty filter the path must be an existing file; with named extensions only the name is
// checked, so the path need not exist.
bool TFraNavigator::AcceptsFile(const QString &path) const
{
    if (!m_extensionFilter)
        return false;
    if (m_extensionFilter->isEmpty() && !QFileInfo(path).isFile())
        return false;
    return acceptsName(QFileInfo(path).fileName());
}

// Changes only the model's root; Build sets it back to RootPath's folder when the two differ.
void TFraNavigator::SetRoot(const QString &path)
{
    if (path.isEmpty())
        return;
    m_fs->setRootPath(withoutTrailingSlash(QDir::cleanPath(PortablePath(path))));
}

// Every Check and UnCheck is forgotten here, so a Build restores each node to the panel's starting
// state.
void TFraNavigator::Build(const QString &rootCaption, int rootImage, int stateIndex)
{
    m_rootCaption = rootCaption;
    m_fileStateIndex = stateIndex;
    m_rootImage = rootImage;
    if (FileImage == 0)
        FileImage = 2;
    if (FolderImage == 0)
        FolderImage = 1;
    const bool hadStates = !m_states.isEmpty();
    m_states.clear();
    const QString root = cleanRoot();
    if (m_fs->rootPath() != root)
        m_fs->setRootPath(root);
    // The file system model follows the disk by itself: the tree is filtered and sorted
    // again only when what it shows changed, so a rebuild of a large folder stays cheap.
    const QString shape = root + u'\n' + m_rootCaption + u'\n'
                          + FolderFilter().join(u'/') + u'\n'
                          + m_extensionFilter.value_or(QStringList{QStringLiteral("-")}).join(u'/');
    if (!m_built || shape != m_builtShape)
        m_proxy->refilter();
    else if (hadStates)
        m_proxy->statesChanged(IndexOf(root));
    m_built = true;
    m_builtShape = shape;
    // The view's root is the root folder's parent, so the root folder itself shows as the single
    // top node.
    const QModelIndex parent = m_proxy->mapFromSource(m_fs->index(QFileInfo(root).path()));
    TreeView->setRootIndex(parent);
}

// A file path selects its folder; a folder path selects itself. A node the tree does not list yet,
// or one outside the root, leaves only the root expanded.
void TFraNavigator::Rebuild(const QString &path)
{
    const QFileInfo info(PortablePath(path));
    const QString folder = path.isEmpty() ? QString()
                           : info.isFile() ? info.absolutePath()
                                           : withoutTrailingSlash(QDir::cleanPath(info.filePath()));
    Build(m_rootCaption, m_rootImage, m_fileStateIndex);
    const QModelIndex top = IndexOf(cleanRoot());
    TreeView->expand(top);
    if (folder.isEmpty())
        return;
    const QModelIndex node = IndexOf(folder);
    if (!node.isValid())
        return;
    TreeView->expandRecursively(node);
    SelectPath(folder);
    // The root is expanded again after the selection so it stays open.
    TreeView->expand(top);
}

bool TFraNavigator::Contains(const QString &path) const
{
    // At folder boundaries: "code-library2" is not in "code-library".
    const QString root = cleanRoot();
    const QString p = withoutTrailingSlash(QDir::cleanPath(PortablePath(path)));
    // An empty root contains nothing.
    return !root.isEmpty() && (p == root || p.startsWith(root + u'/'));
}

// Inside the root, a path the proxy filters out still maps to an invalid index.
QModelIndex TFraNavigator::IndexOf(const QString &path) const
{
    const QString p = withoutTrailingSlash(QDir::cleanPath(PortablePath(path)));
    if (!Contains(p))
        return QModelIndex();
    return m_proxy->mapFromSource(m_fs->index(p));
}

QString TFraNavigator::PathOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    return m_fs->filePath(m_proxy->mapToSource(index.siblingAtColumn(0)));
}

QString TFraNavigator::SelectedPath() const
{
    return PathOf(TreeView->currentIndex());
}

// Fetching asks the model to list the node's folder now rather than on first expansion.
bool TFraNavigator::SelectPath(const QString &path)
{
    const QModelIndex index = IndexOf(path);
    if (!index.isValid())
        return false;
    // The node's folders open so that it shows; its own folder is read.
    for (QModelIndex up = index.parent(); up.isValid() && up != TreeView->rootIndex();
         up = up.parent())
        TreeView->expand(up);
    if (m_proxy->canFetchMore(index))
        m_proxy->fetchMore(index);
    TreeView->setCurrentIndex(index);
    TreeView->scrollTo(index);
    return true;
}

// Folders get boxes only on the "code-library" panel; files get what Build passed.
int TFraNavigator::baseState(bool folder) const
{
    if (folder)
        return m_rootCaption == QLatin1String(kCodeLibraryCaption) ? kUnchecked : -1;
    return m_fileStateIndex;
}

// Looks for the nearest stored state from the node up to, but not including, the root. With
// {"/r/a": 4}, "/r/a/b/c.pas" tries "/r/a/b/c.pas", then "/r/a/b", then "/r/a", and gives 4. A
// node whose base is -1 stays without a box whatever its ancestors hold.
int TFraNavigator::StateIndexOf(const QString &path) const
{
    const QString root = cleanRoot();
    QString p = withoutTrailingSlash(QDir::cleanPath(PortablePath(path)));
    if (p == root || !Contains(p))
        return -1;
    const bool folder = QFileInfo(p).isDir();
    const int base = baseState(folder);
    if (base < 0)
        return -1;
    while (p != root && p.size() > root.size()) {
        const auto it = m_states.constFind(p);
        if (it != m_states.constEnd())
            return it.value();
        p = QFileInfo(p).path();
    }
    return base;
}

// Acts only on the opposite state, so a node without a box or one already in the target state is
// left alone.
void TFraNavigator::setChecked(const QString &path, bool checked)
{
    const int from = checked ? kUnchecked : kChecked;
    if (StateIndexOf(path) != from)
        return;
    // The node and every node below it, whatever their state was.
    const QString prefix = path + u'/';
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (it.key().startsWith(prefix))
            it = m_states.erase(it);
        else
            ++it;
    }
    // Erasing the descendants' entries above makes them inherit this one.
    m_states.insert(path, checked ? kChecked : kUnchecked);
    m_proxy->statesChanged(IndexOf(path));
}

// Acts on the selected node and what lies below it, not on the whole tree.
void TFraNavigator::CheckAll()
{
    TBCheckAllClick();
}

void TFraNavigator::UncheckAll()
{
    TBUncheckAllClick();
}

void TFraNavigator::TBCheckAllClick()
{
    const QString path = SelectedPath();
    if (!path.isEmpty())
        setChecked(path, true);
}

void TFraNavigator::TBUncheckAllClick()
{
    const QString path = SelectedPath();
    if (!path.isEmpty())
        setChecked(path, false);
}

void TFraNavigator::TBExpandClick()
{
    const QModelIndex index = TreeView->currentIndex();
    if (index.isValid())
        TreeView->expandRecursively(index);
}

// Children are collapsed before their parent; otherwise the view would remember them open and show
// them expanded when the parent is reopened.
void TFraNavigator::TBCollapseClick()
{
    const std::function<void(const QModelIndex &)> collapse = [&](const QModelIndex &index) {
        for (int i = 0; i < m_proxy->rowCount(index); ++i)
            collapse(m_proxy->index(i, 0, index));
        TreeView->collapse(index);
    };
    const QModelIndex index = TreeView->currentIndex();
    if (index.isValid())
        collapse(index);
}

// Rebuilds and selects the folder holding the selected node.
void TFraNavigator::TBRefreshClick()
{
    const QString path = SelectedPath();
    if (!path.isEmpty())
        guarded([&] { Rebuild(QFileInfo(path).path()); });
}

// A path that is now neither a file nor a folder is ignored.
void TFraNavigator::TreeViewDblClick()
{
    const QString path = SelectedPath();
    if (path.isEmpty())
        return;
    guarded([&] {
        const QFileInfo info(path);
        if (info.isFile()) {
            m_services.documents->OpenFile(path);
        } else if (info.isDir()) {
            if (FolderOpener())
                FolderOpener()(path);
            else
                ShowFileManager(m_services, path);
        }
    });
}

// Checks each folder from the node's parent up to, but not including, the root: for root "/r" and
// "/r/a/b/f" it checks "/r/a/b", then "/r/a". The node itself is not checked.
bool TFraNavigator::behindLink(const QString &path) const
{
    // A link between the root and the node's folder: a delete there would reach the
    // link's target.
    const QString root = cleanRoot();
    QString p = QFileInfo(path).path();
    while (p.size() > root.size() && p.startsWith(root + u'/')) {
        if (QFileInfo(p).isSymLink())
            return true;
        p = QFileInfo(p).path();
    }
    return false;
}

// Root "/r" with filter {"Src"}: "/r/src" is listed, "/r/readme.txt" is not, and "/r/doc/x.pas" is
// listed when ".pas" is accepted, although "/r/doc" itself is not listed.
bool TFraNavigator::listsEntry(const QString &path, bool folder) const
{
    const QString root = cleanRoot();
    if (!path.startsWith(root + u'/'))
        return false;
    const QString relative = path.mid(root.size() + 1);
    if (relative.contains(u'/'))
        return folder || acceptsName(QFileInfo(path).fileName());
    if (!folder)
        return false;
    const QStringList filter = FolderFilter();
    return filter.isEmpty() || std::any_of(filter.begin(), filter.end(), [&](const QString &name) {
               return name.toUpper() == relative.toUpper();
           });
}

QStringList TFraNavigator::filesBelow(const QString &folder) const
{
    // The files the tree shows below the folder's node, so a delete takes nothing the user
    // cannot see; links to folders are not followed.
    QStringList files;
    if (QFileInfo(folder).isSymLink())
        return files;
    for (const QFileInfo &entry : entriesOf(folder)) {
        const QString path = withoutTrailingSlash(QDir::cleanPath(entry.filePath()));
        if (entry.isDir() && !entry.isSymLink()) {
            if (listsEntry(path, true))
                files << filesBelow(path);
        } else if (entry.isFile() && listsEntry(path, false)) {
            files << path;
        }
    }
    return files;
}

void TFraNavigator::deleteFilesBelow(const QString &folder)
{
    for (const QString &file : filesBelow(folder))
        QFile::remove(file); // an undeletable file stays, without a message
}

void TFraNavigator::TBDeleteAllClick()
{
    const QString path = SelectedPath();
    if (path.isEmpty())
        return;
    guarded([&] {
        // The added "/x" makes behindLink check the selected folder itself as well.
        if (behindLink(path + QStringLiteral("/x")))
            throw std::runtime_error(
                QStringLiteral("%1 lies behind a link: nothing was deleted").arg(path).toStdString());
        // Only files go; the folders stay. The rebuild then selects the parent folder.
        deleteFilesBelow(path);
        Rebuild(QFileInfo(path).path());
    });
}

void TFraNavigator::TBDeleteFileClick()
{
    const QString path = SelectedPath();
    // The root cannot be deleted from here.
    if (path.isEmpty() || path == cleanRoot())
        return;
    guarded([&] {
        if (behindLink(path))
            throw std::runtime_error(
                QStringLiteral("%1 lies behind a link: nothing was deleted").arg(path).toStdString());
        // What is on disk decides, not the name: a link goes alone, never its target.
        const QFileInfo info(path);
        if (info.isSymLink() || info.isFile()) {
            QFile::remove(path);
        } else if (info.isDir()) {
            deleteFilesBelow(path);
            DeleteFiles(path);
        }
        // The file system model drops the nodes of what is gone from disk.
    });
}

// Chain holds the canonical paths of the folders being entered, so a link back to one of them
// yields a node without children. As in the tree, the root's own files are skipped, files come
// before folders, and each group is sorted by nameLess.
void TFraNavigator::fillSnapshot(TLibraryNode &node, bool atRoot, QStringList &chain) const
{
    const QString canonical = QFileInfo(node.path).canonicalFilePath();
    // A link back to a folder above: listed, never entered again.
    if (chain.contains(canonical))
        return;
    chain << canonical;
    QFileInfoList files, folders;
    for (const QFileInfo &entry : entriesOf(node.path)) {
        if (entry.isDir())
            folders << entry;
        else if (!atRoot && entry.isFile() && acceptsName(entry.fileName()))
            files << entry;
    }
    const auto byName = [](const QFileInfo &a, const QFileInfo &b) {
        return nameLess(a.fileName(), b.fileName());
    };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    const QStringList filter = FolderFilter();
    // At the root the filter fixes both order and membership: each name takes the first folder
    // that matches it without case, and folders it does not name are left out.
    if (atRoot && !filter.isEmpty()) {
        QFileInfoList chosen;
        for (const QString &name : filter)
            for (const QFileInfo &f : std::as_const(folders))
                if (f.fileName().toUpper() == name.toUpper()) {
                    chosen << f;
                    break;
                }
        folders = chosen;
    }
    for (const QFileInfo &f : std::as_const(files))
        node.children.push_back({f.fileName(), f.filePath(),
                                 StateIndexOf(f.filePath()) == kChecked, {}});
    for (const QFileInfo &f : std::as_const(folders)) {
        TLibraryNode child{f.fileName(), f.filePath(), StateIndexOf(f.filePath()) == kChecked, {}};
        fillSnapshot(child, false, chain);
        node.children.push_back(std::move(child));
    }
    // Only ancestors count, so the same folder reached along two sibling paths is entered both
    // times.
    chain.removeLast();
}

// Before Build the root comes back without children; the root is never marked checked.
TLibraryNode TFraNavigator::Snapshot() const
{
    TLibraryNode root{m_rootCaption, cleanRoot(), false, {}};
    if (!m_built)
        return root;
    QStringList chain;
    fillSnapshot(root, true, chain);
    return root;
}
