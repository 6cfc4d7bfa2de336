/*
 * Walks every file below from, through all subfolders, and copies each to the same relative path
 * under to, making its folder first; the first folder or copy that fails stops the walk with
 * false.
 */
#include "support/copytree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool CopyTree(const QString &from, const QString &to)
{
    const QDir source(from);
    for (QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString target = to + u'/' + source.relativeFilePath(it.next());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(it.filePath(), target))
            return false;
    }
    return true;
}
