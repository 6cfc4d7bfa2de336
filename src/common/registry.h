#pragma once
// Settings store of the system, kept in QSettings (organisation "KestrumTech",
// application "Orlenta"). A key path such as "\SOFTWARE\KestrumTech\Orlenta" or
// "frmppal\" names a settings group; "\" and "/" both separate its parts, and a leading
// separator is ignored. Value names are keys inside the group.
//
// Values are stored as strings; ReadRegBool reads a 32-bit integer (nonzero = true) and
// raises "Invalid data type for '<name>'" when the stored text is not one. As in the
// registry, opening a key creates it: a read from a missing key leaves it created, empty.
// Key and value names are case-sensitive here.
#include "constants.h"

#include <QString>
#include <QStringList>

enum RegRootKey {
    HKEY_CURRENT_USER,   // the user's settings file
    HKEY_LOCAL_MACHINE,  // the system-wide settings file
};

// False when the key cannot be opened or created; else writes the string.
bool WriteRegString(RegRootKey root, const QString &keyPath, const QString &name,
                    const QString &value);
// The stored string, or `def` when the key cannot be opened or the value does not exist.
QString ReadRegString(RegRootKey root, const QString &keyPath, const QString &name,
                      const QString &def);
// The stored 32-bit integer, nonzero = true, or `def` as above.
bool ReadRegBool(RegRootKey root, const QString &keyPath, const QString &name, bool def);

QString ReadUserRegString(const QString &name, const QString &def,
                          const QString &keyPath = QString::fromLatin1(kRegKeyOrlenta));
void WriteUserRegString(const QString &name, const QString &value,
                        const QString &keyPath = QString::fromLatin1(kRegKeyOrlenta));
bool ReadUserRegBool(const QString &name, bool def,
                     const QString &keyPath = QString::fromLatin1(kRegKeyOrlenta));

// Opens keyPath + subKey (joined) and fills `names` (emptied first) with the names of its
// sub-keys. False when the key cannot be opened.
bool ListRegKeyNames(RegRootKey root, const QString &keyPath, const QString &subKey,
                     QStringList &names);
// The same with the key's value names.
bool ListRegValueNames(RegRootKey root, const QString &keyPath, const QString &subKey,
                       QStringList &names);
// Deletes the key with its sub-keys and values; true on success.
bool DeleteRegKey(RegRootKey root, const QString &keyPath);

// First-start set-up of the folder settings under the system's key: when "IsInsRegister"
// reads empty or exactly "false" (default "false"; "False" does not count), writes the
// eight folder values "examples", "dbresource", "common", "template-library",
// "script-library", "code-library", "output", "metadata", each holding its own name, and
// then "IsInsRegister" = "true". Returns true when it wrote them.
bool RegisterFolderSettings();
