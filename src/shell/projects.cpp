/*
 * Holds the open project: its ControlFile, the member paths in m_files, a tree model with one root
 * row per project, and a recent-project list capped at kMaxRecent. New and Open first Close any
 * project, then reload the members from the list file, rebuild the tree and emit openChanged. Add
 * and Delete change the file, m_files and the tree together. Each member row stores its full path
 * under PathRole and an image number under ImageRole.
 */
#include "projects.h"

#include "mail.h"

#include <QFileInfo>
#include <stdexcept>

TProjects::TProjects(QObject *parent) : QObject(parent) {}

// The extension is taken after the last dot of the file name part and upper-cased, so "x.Cpp"
// matches "CPP" and "a.tar.gz" looks up "GZ". A name without a dot, or with an extension not in
// the table, gives 25.
int TProjects::ImageForFile(const QString &path)
{
    static const struct {
        const char *ext;
        int image;
    } images[] = {
        {"PHP", 5},   {"JS", 3},   {"JAVA", 29}, {"HTML", 4}, {"HTM", 4},  {"PERL", 31},
        {"PAS", 30},  {"SQL", 32}, {"VBS", 33},  {"AWK", 26}, {"XSL", 34}, {"CPP", 28},
        {"C", 27},
    };
    const QString name = ControlFile::FileNamePart(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toUpper();
    for (const auto &entry : images)
        if (ext == QLatin1String(entry.ext))
            return entry.image;
    return 25;
}

QStandardItem *TProjects::root() const
{
    // QStandardItem::child returns nullptr when the tree is empty, that is while no project is
    // open.
    return m_tree.invisibleRootItem()->child(0);
}

void TProjects::setRecent(const QStringList &recent)
{
    // Only the first kMaxRecent entries are kept.
    m_recent = recent.mid(0, kMaxRecent);
    emit recentChanged();
}

void TProjects::addRecent(const QString &path)
{
    // A path already in the list moves to the front instead of appearing twice.
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kMaxRecent)
        m_recent.removeLast();
    emit recentChanged();
}

QStandardItem *TProjects::memberItem(const QString &path) const
{
    auto *item = new QStandardItem(ControlFile::FileNamePart(path));
    item->setEditable(false);
    item->setData(path, PathRole);
    item->setData(ImageForFile(path), ImageRole);
    return item;
}

void TProjects::fillTree()
{
    m_tree.clear();
    auto *top = new QStandardItem(QFileInfo(m_list.fileName()).fileName());
    top->setEditable(false);
    top->setData(kRootImage, ImageRole);
    m_tree.appendRow(top);
    // Each member goes first: the tree shows the list's last member on top.
    for (const QString &file : std::as_const(m_files))
        top->insertRow(0, memberItem(file));
}

void TProjects::New(const QString &path)
{
    addRecent(path);
    // If CreateNew throws below, the project stays closed, although the path is already in the
    // recent list.
    Close();
    m_list.SetFileName(path);
    m_list.CreateNew();
    m_files = m_list.GetFiles();
    fillTree();
    m_open = true;
    emit openChanged(true);
}

bool TProjects::Open(const QString &path)
{
    // Opening the list that is already open changes nothing and returns false.
    if (path.isEmpty() || (m_open && path == m_list.fileName()))
        return false;
    Close();
    addRecent(path);
    m_list.SetFileName(path);
    m_files = m_list.GetFiles();
    fillTree();
    m_open = true;
    emit openChanged(true);
    return true;
}

void TProjects::Close()
{
    // Closing when nothing is open emits no signal.
    if (!m_open)
        return;
    m_files.clear();
    m_tree.clear();
    m_open = false;
    emit openChanged(false);
}

bool TProjects::Add(const QString &path)
{
    // Duplicates are found by exact string comparison.
    if (!m_open || path.isEmpty() || m_files.contains(path))
        return false;
    // GetFiles skips every line holding "[", so such a path would vanish on the next load.
    if (path.contains(QLatin1Char('[')))
        throw std::invalid_argument(
            ("A project cannot hold a file whose path contains \"[\": " + path).toStdString());
    if (!m_list.AddFile(path))
        throw std::runtime_error(
            ("The project list " + m_list.fileName() + " does not exist").toStdString());
    m_files << path;
    // Appended at the bottom, whereas fillTree puts later members higher.
    root()->appendRow(memberItem(path));
    return true;
}

QString TProjects::memberPath(const QModelIndex &node) const
{
    // Only the root's children are members; the root row itself and an invalid index give an empty
    // path.
    if (!node.isValid() || !node.parent().isValid())
        return QString();
    return node.data(PathRole).toString();
}

void TProjects::Delete(const QModelIndex &node)
{
    const QString path = memberPath(node);
    if (path.isEmpty())
        return;
    m_list.RemoveFilePath(path);
    // Drops every copy of the path from memory, but only the one selected tree row.
    m_files.removeAll(path);
    m_tree.removeRow(node.row(), node.parent());
}

bool TProjects::DeleteProject()
{
    // The project closes even when the file could not be removed.
    const bool deleted = m_list.DeleteList();
    Close();
    return deleted;
}

void TProjects::SendToMail() const
{
    // The member paths are passed on as the mail's attachments.
    SendMailFiles(QString::fromLatin1(kMailAddress), QStringLiteral("Send Project Files "),
                  QStringLiteral("Attach Files"), m_files);
}
