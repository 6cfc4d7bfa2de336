#pragma once
// The open project: its list file, its members as read from it, the tree that shows them
// (the root captioned with the list's name, the members under it) and the recent projects.
// One project is open at a time. Each member's node holds the member's full path, so
// removing and opening act on that member even when two share a file name.
#include "projectlist.h"

#include <QObject>
#include <QStandardItemModel>
#include <QStringList>

class TProjects : public QObject {
    Q_OBJECT
public:
    // The roles of the tree's items: the member's path, and the image index.
    enum Role { PathRole = Qt::UserRole + 1, ImageRole };
    static constexpr int kMaxRecent = 4;
    static constexpr char kMailAddress[] = "projects@kestrumtech.com";

    explicit TProjects(QObject *parent = nullptr);

    // The image of a member by its extension, and of the root.
    static int ImageForFile(const QString &path);
    static constexpr int kRootImage = 24;

    bool isOpen() const { return m_open; }
    QString path() const { return m_list.fileName(); }
    const QStringList &files() const { return m_files; }
    QStandardItemModel *tree() { return &m_tree; }
    QStandardItem *root() const;

    // Newest first, at most kMaxRecent, no repeats.
    const QStringList &recent() const { return m_recent; }
    void setRecent(const QStringList &recent);

    // Closes the open project, makes the list file when it does not exist (an existing
    // one keeps its lines) and opens it. Raises when the file cannot be written or read.
    void New(const QString &path);
    // Opens the list file; false when the path is empty or this list is open already.
    bool Open(const QString &path);
    // The project's documents stay open.
    void Close();
    // Appends a member: false when it is a member already. Raises std::invalid_argument
    // for a path holding "[" (readers would skip its line), and when the list cannot be
    // written: the member is then not added.
    bool Add(const QString &path);
    // Removes the member of a file node from the list and the tree; other nodes: nothing.
    void Delete(const QModelIndex &node);
    // Deletes the list file and closes the project.
    bool DeleteProject();
    // The member's path of a file node; empty for other nodes.
    QString memberPath(const QModelIndex &node) const;
    // Mails every member through the desktop's mail program; raises when it fails.
    void SendToMail() const;

signals:
    // A project opened or closed.
    void openChanged(bool open);
    void recentChanged();

private:
    void addRecent(const QString &path);
    void fillTree();
    QStandardItem *memberItem(const QString &path) const;

    ControlFile m_list;
    QStringList m_files;
    QStringList m_recent;
    QStandardItemModel m_tree;
    bool m_open = false;
};
