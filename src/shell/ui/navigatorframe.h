#pragma once
// TFraNavigator: one navigator panel. It mirrors a folder below the application folder as a
// tree: the root node, the subfolders (all, or those a folder filter names, in its order),
// and in each folder, before its subfolders, the files an extension filter accepts. Every
// node carries its full path. A file system model lists folders lazily, off the GUI thread,
// and follows changes on disk; check states live beside it, so a Check reaches folders not
// listed yet. Double-clicking opens a file in the IDE or a folder in the file manager.
#include "common/librarynode.h"
#include "shell/windowservices.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QFileSystemModel;
class QMenu;
class QModelIndex;
class QTreeView;
class TNavigatorProxy;

class TFraNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TFraNavigator(const TWindowServices &services, QWidget *parent = nullptr);
    ~TFraNavigator() override;

    // Set before Build: the panel's folder and its images (0 lets the frame choose).
    QString RootPath;
    int FileImage = 0;
    int FolderImage = 0;
    int FolderSelectedImage = 0;

    void ShowCheckItems();
    void ShowDeleteItems();
    // The folder filter: names of the root's subfolders to show. Without one (or with an
    // empty one) every subfolder shows.
    void AddFolder(const QString &name);
    void RemoveFolder(const QString &name);
    // The extension filter (with the dot; compared in upper case). An empty extension only
    // makes the list, which then means every file but control files.
    void AddExtension(const QString &extension);
    void SetRoot(const QString &path);
    // Builds the tree: the root node captioned rootCaption; files get stateIndex (3 gives
    // them check boxes, -1 none), and on the "code-library" panel folders have them too.
    void Build(const QString &rootCaption, int rootImage, int stateIndex);
    // Lists the folder again and selects the node of path's folder (none for an empty path).
    void Rebuild(const QString &path = QString());
    // True when the path is the root folder or lies below it.
    bool Contains(const QString &path) const;
    void CheckAll();
    void UncheckAll();
    bool AcceptsFile(const QString &path) const;

    // The tree as it stands on disk, with its check states (what the wizard reads).
    TLibraryNode Snapshot() const;
    // 3 unchecked, 4 checked, -1 none.
    int StateIndexOf(const QString &path) const;
    QString RootCaption() const { return m_rootCaption; }
    QStringList FolderFilter() const { return m_folderFilter.value_or(QStringList()); }
    QString SelectedPath() const;
    // Selects the node of the path when the tree lists it, opening the folders above it.
    bool SelectPath(const QString &path);
    QModelIndex IndexOf(const QString &path) const;
    QString PathOf(const QModelIndex &index) const;

    // The popup's handlers; each shows its failure in the error box.
    void TreeViewDblClick();
    void TBCheckAllClick();
    void TBUncheckAllClick();
    void TBExpandClick();
    void TBCollapseClick();
    void TBRefreshClick();
    void TBDeleteAllClick();
    void TBDeleteFileClick();

    // What opens a double-clicked folder instead of the program's file manager (tests).
    static std::function<void(const QString &)> &FolderOpener();

    QTreeView *TreeView = nullptr;
    QMenu *TBTreepop = nullptr;
    QAction *TBCheckAll = nullptr;
    QAction *TBUncheckAll = nullptr;
    QAction *TBExpand = nullptr;
    QAction *TBCollapse = nullptr;
    QAction *TBRefresh = nullptr;
    QAction *TBDeleteAll = nullptr;
    QAction *TBDeleteFile = nullptr;

private:
    friend class TNavigatorProxy;
    bool acceptsName(const QString &name) const;
    // Whether the tree has a node for the entry below the root folder: a subfolder of the
    // root by the folder filter, a file below a subfolder by the extension filter (files
    // lying directly in the root get none).
    bool listsEntry(const QString &path, bool folder) const;
    int baseState(bool folder) const;
    void setChecked(const QString &path, bool checked);
    void guarded(const std::function<void()> &fn);
    bool behindLink(const QString &path) const;
    QStringList filesBelow(const QString &folder) const;
    void deleteFilesBelow(const QString &folder);
    void fillSnapshot(TLibraryNode &node, bool atRoot, QStringList &chain) const;
    QString cleanRoot() const;

    TWindowServices m_services;
    QFileSystemModel *m_fs = nullptr;
    TNavigatorProxy *m_proxy = nullptr;
    QString m_rootCaption;
    int m_rootImage = 0;
    int m_fileStateIndex = -1;
    bool m_built = false;
    QString m_builtShape; // root, caption and filters the tree was last filtered with
    std::optional<QStringList> m_folderFilter;
    std::optional<QStringList> m_extensionFilter;
    // Check states set by Check and UnCheck; a node without one takes its nearest
    // ancestor's, else the panel's starting state.
    QHash<QString, int> m_states;
};
