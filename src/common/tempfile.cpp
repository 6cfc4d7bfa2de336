#include "tempfile.h"

#include <QDir>
#include <QTemporaryFile>

QString CreateTempFile(const QString &prefix)
{
    QString start = prefix.left(3);
    // The prefix names a file, never a folder to climb into.
    start.replace(QLatin1Char('/'), QLatin1Char('_'));
    QTemporaryFile file(QDir::tempPath() + QLatin1Char('/') + start
                        + QLatin1String("XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}
