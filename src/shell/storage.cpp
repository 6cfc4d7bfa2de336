/*
 * Serves the program's stored starting texts by index. Names come from a fixed table, and texts
 * come from a Qt resource under ":/store/" named by the index. The about picture is instead
 * painted and JPEG-encoded each time it is asked for. mxStorageText and NewDatabaseResourceText
 * both build on mxStorageItem.
 */
#include "storage.h"

#include "artwork.h"

#include "common/constants.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <stdexcept>

static void initStoreResource()
{
    // A function-local static runs the resource registration exactly once, even when the first
    // calls come from several threads.
    static const bool done = [] {
        Q_INIT_RESOURCE(newdocuments);
        return true;
    }();
    (void)done;
}

namespace {
constexpr const char *kNames[] = {"script",  "db script",      "SQL to XML",     "Doc XML",
                                  "Doc XML Schema", "Doc XSL", "Doc XSL To HTML"};
// The table holds seven names, so valid text indexes are 0 to 6; kCount follows the table when it
// changes.
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));

void checkIndex(int index)
{
    if (index < 0 || index >= kCount)
        throw std::out_of_range("No stored text at index " + std::to_string(index));
}
} // namespace

QString mxStorageName(int index)
{
    checkIndex(index);
    return QString::fromLatin1(kNames[index]);
}

QByteArray mxStorageItem(int index)
{
    // Checked before checkIndex because 8 lies past the table; index 7 still raises.
    if (index == siAboutPicture) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        OrlentaAboutPicture(QSize(518, 346), QString::fromLatin1(kAppTitle), QStringLiteral("3.0"))
            .toImage()
            .save(&buffer, "JPEG", 95);
        return bytes;
    }
    checkIndex(index);
    initStoreResource();
    QFile file(QStringLiteral(":/store/%1").arg(index));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Stored text " + std::to_string(index) + " is missing");
    return file.readAll();
}

QString mxStorageText(int index)
{
    return QString::fromLatin1(mxStorageItem(index));
}

QString NewDatabaseResourceText(const QString &sql)
{
    QString text = mxStorageText(siSqlToXml);
    text.replace(QString::fromLatin1(kDbSchemaQueryPlaceholder), sql, Qt::CaseInsensitive);
    return text;
}
