#include "apppath.h"

#include "constants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// A character that continues a path leftwards: the application folder behind one is
// only the tail of a longer path ("/backup/opt/App" holds "/opt/App" but is not it).
bool continuesPath(QChar c)
{
    return c.isLetterOrNumber() || isSeparator(c) || c == QLatin1Char('.')
           || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('~');
}

// The application folder stands at `at` as a whole folder of its own.
bool isWholeFolder(const QString &text, qsizetype at, qsizetype length)
{
    const qsizetype after = at + length;
    if (after < text.size() && !isSeparator(text.at(after)))
        return false;
    return at == 0 || !continuesPath(text.at(at - 1));
}

QString stripTrailingSeparators(QString path)
{
    while (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    return path;
}

} // namespace

QString ProgramPath()
{
    if (QCoreApplication::instance())
        return stripTrailingSeparators(QCoreApplication::applicationDirPath());
    return stripTrailingSeparators(QFileInfo(QStringLiteral("/proc/self/exe"))
                                       .symLinkTarget().section(QLatin1Char('/'), 0, -2));
}

QString AppPath()
{
    const QString overridden = qEnvironmentVariable("ORLENTA_APP_DIR");
    if (!overridden.isEmpty())
        return stripTrailingSeparators(overridden);
    // The data location is named after the application; without one there is no name.
    if (QCoreApplication::instance()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty())
            return stripTrailingSeparators(data);
    }
    return ProgramPath();
}

QStringList LibraryFolderNames()
{
    QStringList names;
    for (const char *name : {kFolderExamples, kFolderCommon, kFolderCodeLibrary,
                             kFolderTemplateLibrary, kFolderScriptLibrary, kFolderOutput,
                             kFolderMetadata, kFolderIncludes, kFolderDbResource, kLogFolder})
        names << QString::fromLatin1(name);
    return names;
}

QString ShippedDataPath()
{
    const QString program = ProgramPath();
    for (const QString &candidate : {program + QStringLiteral("/data"),
                                     program + QStringLiteral("/../share/orlenta")}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

namespace {

// Copies the tree below `from` into `to`, keeping every file that is there already.
void copyMissing(const QString &from, const QString &to, QStringList &failed)
{
    const QFileInfoList entries = QDir(from).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (QDir().mkpath(target))
                copyMissing(entry.filePath(), target, failed);
            else
                failed << target;
        } else if (!QFileInfo::exists(target)) {
            // Installed data may be read-only; the user's copy is the user's to change.
            if (QFile::copy(entry.filePath(), target))
                QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
            else
                failed << target;
        }
    }
}

} // namespace

QString PrepareAppFolder(const QString &folder, const QString &shipped)
{
    QStringList names = LibraryFolderNames();
    if (!shipped.isEmpty()) {
        for (const QString &name : QDir(shipped).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!names.contains(name))
                names << name;
    }
    QStringList failed;
    for (const QString &name : names) {
        const QString target = folder + QLatin1Char('/') + name;
        if (QFileInfo(target).isDir())
            continue; // the user's own: never seeded again
        if (!QDir().mkpath(target)) {
            failed << target;
            continue;
        }
        if (!shipped.isEmpty() && QFileInfo(shipped + QLatin1Char('/') + name).isDir())
            copyMissing(shipped + QLatin1Char('/') + name, target, failed);
    }
    if (failed.isEmpty())
        return QString();
    return QStringLiteral("The application folder %1 could not be set up: %2")
        .arg(folder, failed.join(QStringLiteral(", ")));
}

QString TrimText(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString FoldAppPath(const QString &text)
{
    const QString trimmed = TrimText(text);
    const QString app = AppPath();
    // Folding the root folder would turn every absolute path into a placeholder.
    if (app.isEmpty() || app == QLatin1String("/"))
        return trimmed;
    const QString placeholder = QString::fromLatin1(kAppPathPlaceholder);
    QString result;
    qsizetype from = 0;
    for (;;) {
        qsizetype at = trimmed.indexOf(app, from, Qt::CaseSensitive);
        // Only a whole folder folds: "/opt/App" must not fold inside "/opt/Application"
        // nor inside "/backup/opt/App".
        while (at >= 0 && !isWholeFolder(trimmed, at, app.size()))
            at = trimmed.indexOf(app, at + 1, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(trimmed).mid(from, at - from);
        result += placeholder;
        from = at + app.size();
    }
    result += QStringView(trimmed).mid(from);
    return result;
}

QString ExpandAppPath(const QString &text)
{
    QString result = TrimText(text);
    result.replace(QString::fromLatin1(kAppPathPlaceholder), AppPath(), Qt::CaseInsensitive);
    return result;
}

QString PortablePath(const QString &path)
{
    QString result = path;
    result.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return result;
}
