/*
 * Reads each file as Latin-1, so every byte becomes one character and toLatin1 gives back the same
 * bytes. The application folder is encoded in the file's declared encoding and viewed the same
 * way, so every search and replacement works on bytes. rewriteFile reads the whole file and runs
 * one of the byte functions. It writes through QSaveFile only when that function reports a
 * replacement. A file that can't be opened gives replaced false and no error.
 */
#include "debugger/appfolderfile.h"

#include "common/apppath.h"
#include "common/constants.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>

namespace {

bool isUtf16(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // "<?" written in two-byte characters, without a byte-order mark.
    return bytes.startsWith(QByteArray("<\0?\0", 4)) || bytes.startsWith(QByteArray("\0<\0?", 4));
}

// The application folder as the bytes' own encoding writes it, each byte one Latin-1
// character, so that the search runs over the bytes as they are.
QString appFolderAsBytes(const QByteArray &bytes)
{
    // The declaration must open the text, optionally after a UTF-8 byte-order mark; group 1
    // captures the encoding name.
    static const QRegularExpression declaration(
        QStringLiteral("^(?:\\xEF\\xBB\\xBF)?<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // Only the first 200 bytes are searched; a declaration beyond them is not seen, and UTF-8 is
    // used.
    const QString head = QString::fromLatin1(bytes.left(200));
    QString encoding = QStringLiteral("UTF-8");
    if (const auto m = declaration.match(head); m.hasMatch())
        encoding = m.captured(1);
    // An encoding name Qt does not know gives an invalid encoder, which falls back to UTF-8.
    QStringEncoder encoder(encoding.toLatin1().constData());
    if (!encoder.isValid())
        encoder = QStringEncoder(QStringEncoder::Utf8);
    const QByteArray folder = encoder.encode(AppPath());
    return QString::fromLatin1(folder);
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool continuesPath(QChar c)
{
    return c.isLetterOrNumber() || isSeparator(c) || c == QLatin1Char('.')
           || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('~');
}

TAppFolderRewrite rewriteFile(const QString &path, QByteArray (*rewrite)(const QByteArray &, bool *))
{
    TAppFolderRewrite result;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = in.readAll();
    in.close();
    const QByteArray changed = rewrite(bytes, &result.replaced);
    if (!result.replaced)
        return result;
    QSaveFile out(path);
    // On a failed write or commit the original file stays as it was; replaced stays true and the
    // error names the path.
    if (!out.open(QIODevice::WriteOnly) || out.write(changed) != changed.size() || !out.commit())
        result.error = QStringLiteral("Unable to save file - %1").arg(path);
    return result;
}

} // namespace

QByteArray ExpandAppPathInBytes(const QByteArray &bytes, bool *replaced)
{
    const QString placeholder = QString::fromLatin1(kAppPathPlaceholder);
    QString text = QString::fromLatin1(bytes);
    // UTF-16 text counts as not found and comes back unchanged.
    const bool found = !isUtf16(bytes) && text.contains(placeholder, Qt::CaseInsensitive);
    if (replaced)
        *replaced = found;
    if (!found)
        return bytes;
    // Replaces every occurrence, in any case.
    text.replace(placeholder, appFolderAsBytes(bytes), Qt::CaseInsensitive);
    return text.toLatin1();
}

QByteArray FoldAppPathInBytes(const QByteArray &bytes, bool *replaced)
{
    if (replaced)
        *replaced = false;
    const QString app = AppPath();
    // Folding the root folder would turn every absolute path into a placeholder.
    if (app.isEmpty() || app == QLatin1String("/") || isUtf16(bytes))
        return bytes;
    const QString text = QString::fromLatin1(bytes);
    const QString folder = appFolderAsBytes(bytes);
    QString result;
    qsizetype from = 0;
    bool any = false;
    // The search resumes one character after each hit, so overlapping candidates are also tested.
    // The at < from test drops any hit that starts inside a part already replaced. With the folder
    // "/opt/app": "/opt/app/x" and the text's end match, "/opt/apps" fails because 's' follows,
    // and "/home/opt/app/" fails because 'e' precedes.
    for (qsizetype at = text.indexOf(folder); at >= 0; at = text.indexOf(folder, at + 1)) {
        const qsizetype after = at + folder.size();
        if ((after < text.size() && !isSeparator(text.at(after)))
            || (at > 0 && continuesPath(text.at(at - 1))) || at < from)
            continue;
        // Copies the untouched text between the last replacement and this one.
        result += QStringView(text).mid(from, at - from);
        result += QLatin1String(kAppPathPlaceholder);
        from = after;
        any = true;
    }
    if (replaced)
        *replaced = any;
    if (!any)
        return bytes;
    // Appends the text after the last replacement.
    result += QStringView(text).mid(from);
    return result.toLatin1();
}

TAppFolderRewrite ExpandAppPathInFile(const QString &path)
{
    return rewriteFile(path, &ExpandAppPathInBytes);
}

TAppFolderRewrite FoldAppPathInFile(const QString &path)
{
    return rewriteFile(path, &FoldAppPathInBytes);
}
