/*
 * Maps registry-style read, write, list and delete calls onto QSettings groups, one settings file
 * per root. Each call opens a fresh store for its root's scope, normalises the key path to a
 * slash-joined group with groupOf, and enters that group through openKey. openKey creates a
 * missing key by writing a hidden marker. The call then reads or writes, and every write is synced
 * so that its status can be reported. RegisterFolderSettings builds on the user-scope wrappers and
 * guards itself with a marker value of its own.
 */
#include "registry.h"

#include <QSettings>
#include <memory>
#include <stdexcept>

namespace {

// QSettings keeps no empty groups, so a key that was opened but holds nothing yet is
// kept alive by this hidden value. It is never listed among the key's values.
const QString kKeyMarker = QStringLiteral(".key");

QString groupOf(const QString &keyPath)
{
    // Backslashes become slashes and empty parts are dropped, so "\SOFTWARE\A\" gives
    // "SOFTWARE/A". A path made only of separators gives an empty group, which stands for the
    // root.
    QString path = keyPath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString joinKeys(const QString &keyPath, const QString &subKey)
{
    // Normalising after the join means an empty subKey adds nothing: ("a\", "") gives "a".
    return groupOf(keyPath + QLatin1Char('/') + subKey);
}

std::unique_ptr<QSettings> openStore(RegRootKey root)
{
    // Only HKEY_LOCAL_MACHINE selects the system file; any other root uses the user file.
    auto settings = std::make_unique<QSettings>(
        root == HKEY_LOCAL_MACHINE ? QSettings::SystemScope : QSettings::UserScope,
        QString::fromLatin1(kRegOrganisation), QString::fromLatin1(kRegApplication));
    // Without fallbacks, contains() and value() see only this one file and never fall back to
    // another scope.
    settings->setFallbacksEnabled(false);
    return settings;
}

// Opens the key with creation allowed and leaves the store inside its group. False when
// the key does not exist and cannot be made.
bool openKey(QSettings &settings, const QString &group)
{
    // The root always counts as open, and nothing is written for it.
    if (group.isEmpty())
        return true;
    settings.beginGroup(group);
    // allKeys() includes nested keys, so a group holding only sub-keys counts as existing and gets
    // no marker.
    if (!settings.allKeys().isEmpty())
        return true;
    if (!settings.isWritable())
        return false;
    // This is why opening a missing key for a read creates it whenever the store is writable.
    settings.setValue(kKeyMarker, QString());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool isStringLike(const QVariant &v)
{
    // Text, byte arrays and integer types count as text; any other stored type makes the readers
    // throw.
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void invalidDataType(const QString &name)
{
    throw std::runtime_error("Invalid data type for '" + name.toStdString() + "'");
}

} // namespace

bool WriteRegString(RegRootKey root, const QString &keyPath, const QString &name,
                    const QString &value)
{
    auto settings = openStore(root);
    if (!openKey(*settings, groupOf(keyPath)))
        return false;
    settings->setValue(name, value);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QString ReadRegString(RegRootKey root, const QString &keyPath, const QString &name,
                      const QString &def)
{
    auto settings = openStore(root);
    // An unopenable key and an absent value both give def without throwing.
    if (!openKey(*settings, groupOf(keyPath)) || !settings->contains(name))
        return def;
    const QVariant v = settings->value(name);
    if (!isStringLike(v))
        invalidDataType(name);
    return v.toString();
}

bool ReadRegBool(RegRootKey root, const QString &keyPath, const QString &name, bool def)
{
    auto settings = openStore(root);
    if (!openKey(*settings, groupOf(keyPath)) || !settings->contains(name))
        return def;
    const QVariant v = settings->value(name);
    bool ok = false;
    // A stored " 1 " trims to "1" and reads as true, and "0" reads as false. "yes" or a number
    // outside the int range leaves ok false, and the call throws.
    const int value = isStringLike(v) ? v.toString().trimmed().toInt(&ok) : 0;
    if (!ok)
        invalidDataType(name);
    return value != 0;
}

QString ReadUserRegString(const QString &name, const QString &def, const QString &keyPath)
{
    return ReadRegString(HKEY_CURRENT_USER, keyPath, name, def);
}

void WriteUserRegString(const QString &name, const QString &value, const QString &keyPath)
{
    // The write's result is dropped, so a failed write goes unnoticed.
    WriteRegString(HKEY_CURRENT_USER, keyPath, name, value);
}

bool ReadUserRegBool(const QString &name, bool def, const QString &keyPath)
{
    return ReadRegBool(HKEY_CURRENT_USER, keyPath, name, def);
}

bool ListRegKeyNames(RegRootKey root, const QString &keyPath, const QString &subKey,
                     QStringList &names)
{
    // Cleared first, so a failure leaves the list empty.
    names.clear();
    auto settings = openStore(root);
    if (!openKey(*settings, joinKeys(keyPath, subKey)))
        return false;
    names = settings->childGroups();
    return true;
}

bool ListRegValueNames(RegRootKey root, const QString &keyPath, const QString &subKey,
                       QStringList &names)
{
    names.clear();
    auto settings = openStore(root);
    if (!openKey(*settings, joinKeys(keyPath, subKey)))
        return false;
    names = settings->childKeys();
    // Removing the marker lets a freshly created key list no values.
    names.removeAll(kKeyMarker);
    return true;
}

bool DeleteRegKey(RegRootKey root, const QString &keyPath)
{
    const QString group = groupOf(keyPath);
    // An empty group would be the root, and removing it would clear the whole store.
    if (group.isEmpty())
        return false;
    auto settings = openStore(root);
    if (!settings->isWritable())
        return false;
    // "A/B/C" splits into parent "A/B" and leaf "C"; "C" gives an empty parent, which stays at the
    // root.
    const QString parent = group.section(QLatin1Char('/'), 0, -2);
    const QString leaf = group.section(QLatin1Char('/'), -1);
    if (!parent.isEmpty())
        settings->beginGroup(parent);
    // A leaf that exists only as a value, not as a group, returns false. This path does not use
    // openKey, so a missing parent is not created.
    if (!settings->childGroups().contains(leaf))
        return false;
    settings->remove(leaf);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool RegisterFolderSettings()
{
    const QString marker = ReadUserRegString(QString::fromLatin1(kRegIsInsRegister),
                                             QString::fromLatin1(kFalse));
    // An absent marker reads as kFalse and lets the writes go ahead; any other stored text means
    // they were already done.
    if (!marker.isEmpty() && marker != QLatin1String(kFalse))
        return false;
    for (const char *folder : {kFolderExamples, kFolderDbResource, kFolderCommon,
                               kFolderTemplateLibrary, kFolderScriptLibrary,
                               kFolderCodeLibrary, kFolderOutput, kFolderMetadata}) {
        // The results of these writes are not checked.
        WriteUserRegString(QString::fromLatin1(folder), QString::fromLatin1(folder));
    }
    // The marker is written last, so a run that stops early repeats all the writes next time.
    WriteUserRegString(QString::fromLatin1(kRegIsInsRegister), QString::fromLatin1(kTrue));
    return true;
}
