#include "tempfile.h"

#include <QDir>
#include <QTemporaryFile>

QString CreateTempFile(const QString &prefix)
{
    QString start = prefix.left(3);
    // The prefix names a file, never a folder to climb into.
    start.replace(QLatin1Char('/'), QLatin1Char('_'));
    // A TMPDIR naming a missing folder gives no temporary folder at all.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty())
        return QString();
    QTemporaryFile file(folder + QLatin1Char('/') + start
                        + QLatin1String("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}
