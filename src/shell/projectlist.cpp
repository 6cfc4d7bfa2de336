/*
 * Reads and rewrites project list files as raw bytes. Each line ends at a CR, an LF or a CR LF,
 * and is decoded on its own. A failure to open or write raises std::runtime_error carrying the
 * file name and the device's error text. Removing lines rewrites the whole file through QSaveFile,
 * while adding a path appends it to the file in place.
 */
#include "projectlist.h"

#include "common/storedtext.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace {
// The only content CreateNew writes.
constexpr char kHeader[] = "[FILES]\r\n";

[[noreturn]] void fail(const QString &what, const QFileDevice &file)
{
    throw std::runtime_error((what + file.fileName() + QStringLiteral(": ") + file.errorString())
                                 .toStdString());
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read the project list "), file);
    // The whole list is held in memory.
    return file.readAll();
}

// The lines of the file with their line ends cut off.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    // Traced: "a\r\nb\rc" gives "a", "b", "c"; "a\n\n" gives "a" and "". A final line end adds no
    // empty line.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines << bytes.mid(start, i - start);
        // A CR LF pair ends one line, not two.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end is still kept.
    if (start < bytes.size())
        lines << bytes.mid(start);
    return lines;
}

// Each line on its own: a list written in the Windows code page may have had UTF-8 lines
// appended here. A byte-order mark at the start of a line is dropped.
QString decodeLine(const QByteArray &line)
{
    return DecodeStoredText(line);
}
} // namespace

QString ControlFile::FileNamePart(const QString &path)
{
    // When the path holds neither separator, -1 + 1 keeps the whole path. "C:\p/q\r.c" gives
    // "r.c".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')),
                                     path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

void ControlFile::CreateNew()
{
    if (QFile::exists(m_path))
        return;
    QSaveFile file(m_path);
    // QSaveFile replaces the file only when commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(kHeader) < 0 || !file.commit())
        fail(QStringLiteral("Cannot write the project list "), file);
}

bool ControlFile::AddFile(const QString &path)
{
    if (!QFile::exists(m_path))
        return false;
    const QByteArray bytes = readBytes(m_path);
    QByteArray line;
    // Without this, the new path would join the unfinished last line. An empty file gets no
    // leading line end.
    if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
        line = "\r\n";
    // Written as UTF-8, whatever encoding the existing lines use.
    line += path.toUtf8() + "\r\n";
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size())
        fail(QStringLiteral("Cannot write the project list "), file);
    return true;
}

bool ControlFile::RemoveFile(const QString &name)
{
    return removeLines([&name](const QString &line) { return FileNamePart(line) == name; });
}

bool ControlFile::RemoveFilePath(const QString &path)
{
    return removeLines([&path](const QString &line) {
        // Bracketed lines such as "[FILES]" never match, so the header survives.
        return !line.contains(QLatin1Char('['))
            && QString(line).replace(QLatin1Char('\\'), QLatin1Char('/')) == path;
    });
}

bool ControlFile::removeLines(const std::function<bool(const QString &)> &drop)
{
    if (!QFile::exists(m_path))
        return false;
    QByteArray kept;
    // Each kept line is written from its original bytes, so its encoding stays the same, but its
    // line end becomes CR LF. Empty lines are kept too.
    for (const QByteArray &line : splitLines(readBytes(m_path)))
        if (!drop(decodeLine(line)))
            kept += line + "\r\n";
    // Written beside the list and renamed over it, so the list is never lost.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kept) != kept.size() || !file.commit())
        fail(QStringLiteral("Cannot write the project list "), file);
    return true;
}

bool ControlFile::DeleteList()
{
    // False both when the file is missing and when it cannot be removed.
    return QFile::exists(m_path) && QFile::remove(m_path);
}

QStringList ControlFile::GetFiles() const
{
    QStringList files;
    if (!QFile::exists(m_path))
        return files;
    for (const QByteArray &line : splitLines(readBytes(m_path))) {
        // The check runs on the raw bytes, before decoding.
        if (line.contains('['))
            continue;
        // A line holding only a byte-order mark is as empty as it looks.
        QString file = decodeLine(line);
        if (!file.isEmpty())
            files << file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    return files;
}
