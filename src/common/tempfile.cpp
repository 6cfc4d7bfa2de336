#include "tempfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

QString CreateTempFile(const QString &prefix)
{
    QString start = prefix.left(3);
    // The prefix names a file, never a folder to climb into.
    start.replace(QLatin1Char('/'), QLatin1Char('_'));
    // QDir::tempPath() is empty when TMPDIR names a missing folder; the name built on it
    // would then land in the root folder.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return QString();
    QTemporaryFile file(folder + QLatin1Char('/') + start + QLatin1String("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}
