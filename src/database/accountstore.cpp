/*
 * Keeps database accounts and the connection options in the user's settings store through the
 * registry helpers, with one sub-key per account under the Accounts key. AccountValueOrder fixes
 * the six value names: SaveAccount writes them in that order, and GetAccountValues reads them back
 * by name into the same order, which is what lets ReadAccount index the list by position. Each
 * function here that writes or deletes calls ProtectSettingsFile afterwards, so the settings file
 * stays limited to its owner.
 */
#include "accountstore.h"

#include "common/constants.h"
#include "common/registry.h"

#include <QFile>
#include <QSettings>
#include <stdexcept>

namespace AccountManager {

namespace {
QString accountsKey() { return QString::fromLatin1(kAccountsKey); }
QString optionsKey() { return QString::fromLatin1(kOptionsKey); }

// Builds a key path with a backslash separator; an empty sub-key gives the path itself, so
// join("A", "x") is A\x and join("A", "") is A.
QString join(const QString &keyPath, const QString &subKey)
{
    return subKey.isEmpty() ? keyPath : keyPath + QLatin1Char('\\') + subKey;
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}
} // namespace

QStringList AccountValueOrder()
{
    return {QStringLiteral("Login"), QStringLiteral("Password"), QStringLiteral("Machine"),
            QStringLiteral("Database-Instance"), QStringLiteral("Database Port"),
            QStringLiteral("Database")};
}

QStringList GetAccountNames(const QString &keyPath, const QString &subKey)
{
    QStringList names;
    ListRegKeyNames(HKEY_CURRENT_USER, keyPath, subKey, names);
    return names;
}

QStringList GetAccountValueNames(const QString &keyPath, const QString &subKey)
{
    QStringList names;
    ListRegValueNames(HKEY_CURRENT_USER, keyPath, subKey, names);
    return names;
}

QStringList GetAccountValues(const QString &accountKeyPath, const QString &subKey)
{
    const QString key = join(accountKeyPath, subKey);
    QStringList values;
    for (const QString &name : AccountValueOrder())
        values << ReadRegString(HKEY_CURRENT_USER, key, name, QString());
    return values;
}

TAccount ReadAccount(const QString &name)
{
    const QStringList v = GetAccountValues(accountsKey(), name);
    // The list always has six entries, one per name of AccountValueOrder, so positions 0 to 5
    // exist even when the account is missing.
    return {name, v[0], v[1], v[2], v[3], v[4], v[5]};
}

void CheckAccountName(const QString &name)
{
    // A name of only whitespace counts as empty, so "  " is refused.
    if (name.trimmed().isEmpty())
        fail(QStringLiteral("The account needs a name"));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        fail(QStringLiteral("An account name cannot hold \"/\" or \"\\\""));
}

bool AccountNameExists(const QString &name)
{
    const QStringList names = GetAccountNames(accountsKey());
    return names.contains(name, Qt::CaseInsensitive);
}

void SaveAccount(const QString &name, const QString &login, const QString &password,
                 const QString &machine, const QString &instance, const QString &port,
                 const QString &protocol)
{
    CheckAccountName(name);
    const QString key = join(accountsKey(), name);
    const QStringList values{login, password, machine, instance, port, protocol};
    const QStringList names = AccountValueOrder();
    bool ok = true;
    for (int i = 0; i < names.size(); ++i)
        ok = WriteRegString(HKEY_CURRENT_USER, key, names[i], values[i]) && ok;
    // Runs before the failure is raised, so a partly written account still leaves the file limited
    // to its owner.
    ProtectSettingsFile();
    if (!ok)
        fail(QStringLiteral("The account \"%1\" could not be saved").arg(name));
}

bool DeleteAccount(const QString &name)
{
    // With an empty name join would return the Accounts key itself, and deleting that would remove
    // every account.
    if (name.isEmpty())
        return false;
    const bool ok = DeleteRegKey(HKEY_CURRENT_USER, join(accountsKey(), name));
    ProtectSettingsFile();
    return ok;
}

bool SavePasswordEnabled()
{
    try {
        return ReadRegBool(HKEY_CURRENT_USER, optionsKey(),
                           QString::fromLatin1(kSavePassword), false);
    } catch (const std::exception &) {
        // Not an integer: a "true" written by hand counts as well.
        const QString text = ReadRegString(HKEY_CURRENT_USER, optionsKey(),
                                           QString::fromLatin1(kSavePassword), QString());
        return text.trimmed().compare(QLatin1String(kTrue), Qt::CaseInsensitive) == 0;
    }
}

QString CurrentPassword(const QString &def)
{
    return ReadRegString(HKEY_CURRENT_USER, optionsKey(),
                         QString::fromLatin1(kCurrentPassword), def);
}

void RememberPassword(const QString &password)
{
    if (!SavePasswordEnabled())
        return;
    WriteRegString(HKEY_CURRENT_USER, optionsKey(), QString::fromLatin1(kCurrentPassword),
                   password);
    ProtectSettingsFile();
}

void ProtectSettingsFile()
{
    const QSettings settings(QSettings::UserScope, QString::fromLatin1(kRegOrganisation),
                             QString::fromLatin1(kRegApplication));
    const QString file = settings.fileName();
    // Does nothing when the file does not exist yet.
    if (QFile::exists(file))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace AccountManager
