/*
 * Implements the Scenario Properties dialog's rules without touching any widget. The page check
 * walks the generation resources, then the two script lists, and returns the first fault it meets.
 * The small helpers normalise the output extension, decide whether a resource row may be added,
 * read and write the URL history file, and format an object type caption. None of them keep state:
 * each works only on its arguments and, for the history, on the file at the given path.
 */
#include "generator/ui/scenariorules.h"

#include "common/apppath.h"
#include "common/storedtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool hasExtension(const QString &path, const char *extension)
{
    // The path is trimmed and lower-cased before the match, so " DATA.XDB " matches ".xdb"; the
    // extension argument is compared as given, so callers pass it in lower case.
    return TrimText(path).toLower().endsWith(QLatin1String(extension));
}

} // namespace

std::optional<TScenarioPageFault> CheckScenarioPages(const TScenarioPagesState &state)
{
    using enum TScenarioPage;
    // The extensions are checked only when a generation mode is chosen; with neither radio
    // checked, the loop runs over an empty list.
    for (const QString &path : state.modeChosen ? state.resourcePaths : QStringList())
        if (!hasExtension(path, ".xdb") && !hasExtension(path, ".xlog"))
            return TScenarioPageFault{Generation, QLatin1String(kMsgBadResourceExt)};
    // In single-file mode every resource row needs a name; value() gives an empty string for a row
    // past the end of objectNames, so a missing name counts as blank.
    if (state.singleFile)
        for (qsizetype row = 0; row < state.resourcePaths.size(); ++row)
            if (TrimText(state.objectNames.value(row)).isEmpty())
                return TScenarioPageFault{Generation, QLatin1String(kMsgNoObjectName)};
    // This comes after the row checks, so a bad extension or a missing name is reported before an
    // empty list.
    if (!state.defaultResource && state.resourcePaths.isEmpty())
        return TScenarioPageFault{Generation, QLatin1String(kMsgChooseResource)};
    for (const QString &path : state.psxslPaths)
        if (!hasExtension(path, ".psxsl"))
            return TScenarioPageFault{TemplateImport, QLatin1String(kMsgBadPsxslExt)};
    for (const QString &path : state.psPaths)
        if (!hasExtension(path, ".psc"))
            return TScenarioPageFault{TemplateImport, QLatin1String(kMsgBadPsExt)};
    return std::nullopt;
}

QString NormaliseExtension(const QString &extension)
{
    const QString text = TrimText(extension);
    // "  txt " gives ".txt", ".xml" stays ".xml", and blank input stays empty rather than becoming
    // a lone ".".
    return text.isEmpty() || text.startsWith(u'.') ? text : u'.' + text;
}

TAddRowRule AddResourceRowRule(bool useXmlLog, bool gridEnabled, bool multipleFiles, int rows)
{
    // Order decides the answer: with the log in use and exactly one row, LogHoldsOne wins even
    // over a disabled grid; with zero or two rows the log rule falls through.
    if (useXmlLog && rows == 1)
        return TAddRowRule::LogHoldsOne;
    if (!gridEnabled)
        return TAddRowRule::GridDisabled;
    if (multipleFiles && rows == 1)
        return TAddRowRule::MultipleHoldsOne;
    return TAddRowRule::Add;
}

QStringList ReadUrlHistory(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Written on Windows in its code page, with CR LF line ends.
    return StoredTextLines(file.readAll());
}

bool WriteUrlHistory(const QString &path, const QStringList &urls)
{
    // A folder that can't be made shows up as the open below failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old history in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    for (const QString &url : urls)
        bytes += url.toUtf8() + "\r\n";
    file.write(bytes);
    return file.commit();
}

QString ObjectTypeCaption(const QString &type)
{
    // The whole type is lower-cased first and then its first letter is raised: "TABLE" gives
    // "table", then "Table"; an empty type stays empty.
    QString caption = type.toLower();
    if (!caption.isEmpty())
        caption[0] = caption[0].toUpper();
    return caption;
}
