#pragma once
// The stored database accounts and the connection manager's options, in the settings
// store under "\SOFTWARE\KestrumTech\Orlenta": "Accounts/<name>" holds an account's six
// values, "Options" the remembered password and whether to remember it. Values are read
// by name: the store lists them alphabetically, not in the order they were written.
// Every write leaves the settings file readable by its owner only, since it may hold
// passwords.
#include <QString>
#include <QStringList>

struct TAccount {
    QString name, login, password, machine, instance, port, protocol;
};

namespace AccountManager {

inline constexpr char kAccountsKey[] = "\\SOFTWARE\\KestrumTech\\Orlenta\\Accounts";
inline constexpr char kOptionsKey[] = "\\SOFTWARE\\KestrumTech\\Orlenta\\Options";
inline constexpr char kCurrentPassword[] = "Current Password";
inline constexpr char kSavePassword[] = "SavePassWord";
inline constexpr char kNameExists[] = "The name already exists ";

// The names of an account's values, in the order they are written and used: login,
// password, machine, database or instance, port, protocol.
QStringList AccountValueOrder();

// The sub-key names of keyPath + subKey (the account names under the Accounts key).
QStringList GetAccountNames(const QString &keyPath, const QString &subKey = QString());
// The value names of keyPath + subKey, as the store lists them.
QStringList GetAccountValueNames(const QString &keyPath, const QString &subKey = QString());
// The account's six values in AccountValueOrder(); a missing value reads empty.
QStringList GetAccountValues(const QString &accountKeyPath, const QString &subKey = QString());
TAccount ReadAccount(const QString &name);

// Raises when the name is empty or holds "/" or "\" (they would nest keys).
void CheckAccountName(const QString &name);
// True when an account of that name exists, compared without regard to case.
bool AccountNameExists(const QString &name);
// Writes the six values under the Accounts key + "\" + name; raises on a refused name or
// when the store cannot be written.
void SaveAccount(const QString &name, const QString &login, const QString &password,
                 const QString &machine, const QString &instance, const QString &port,
                 const QString &protocol);
bool DeleteAccount(const QString &name);

// "SavePassWord" under Options: a nonzero integer or "true" (any case); false otherwise.
bool SavePasswordEnabled();
// "Current Password", or def when none is stored.
QString CurrentPassword(const QString &def);
// Remembers the password as "Current Password" only while "SavePassWord" is on; a
// failure to write is ignored.
void RememberPassword(const QString &password);

// Makes the user's settings file readable and writable by its owner only.
void ProtectSettingsFile();

} // namespace AccountManager
