#pragma once
// The "File manager" window: an MDI child with a folder tree on the right and the chosen
// folder's files and folders in a list on the left, linked both ways. A double-clicked XML
// document, style sheet or database resource opens in the IDE, a folder in the list, any
// other file with the desktop's handler. One window serves the program: the navigator's
// double-clicked folders point it through Path.
#include "shell/windowservices.h"

#include <QWidget>
#include <functional>

class QFileSystemModel;
class QSplitter;
class QTreeView;
class QUrl;

class TformFileManager : public QWidget {
    Q_OBJECT
public:
    explicit TformFileManager(const TWindowServices &services, QWidget *parent = nullptr);

    QString Path() const;
    // Selects the folder in the tree; the list shows it. A missing folder changes nothing.
    void SetPath(const QString &folder);

    // How a file goes to the desktop's handler; tests replace it.
    std::function<bool(const QUrl &)> shellOpener;

    QTreeView *shellListView;
    QTreeView *shellTreeView;
    QSplitter *dfsSplitter;

    // The list's double click on the item at the row.
    void shellListViewDblClick(const QModelIndex &index);

private:
    void showInList(const QString &folder);

    TWindowServices m_services;
    QFileSystemModel *m_listModel;
    QFileSystemModel *m_treeModel;
};

// The program's one file manager: made in the main window's MDI area on first use, else
// pointed at the folder and brought to the front; forgotten when it closes.
TformFileManager *ShowFileManager(const TWindowServices &services, const QString &folder);

// Double-clicked folders of the navigator panels open in the file manager; the services
// must outlive the program's windows.
void RegisterFileManager(const TWindowServices &services);
