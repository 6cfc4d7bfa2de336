// Stored accounts and the remembered password in the settings store.
#include "database/accountstore.h"

#include "common/registry.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace AccountManager;

namespace {
// The file behind the user-scope QSettings for the program's organization and application names;
// the permission test reads its mode.
QString settingsFile()
{
    return QSettings(QSettings::UserScope, QStringLiteral("KestrumTech"),
                     QStringLiteral("Orlenta"))
        .fileName();
}

class AccountStore : public ::testing::Test {
protected:
    // Removing both keys gives each test an empty account list and no options, so the password
    // switch starts unset.
    void SetUp() override
    {
        DeleteRegKey(HKEY_CURRENT_USER, QString::fromLatin1(kAccountsKey));
        DeleteRegKey(HKEY_CURRENT_USER, QString::fromLatin1(kOptionsKey));
    }
    static void setOption(const QString &name, const QString &value)
    {
        WriteRegString(HKEY_CURRENT_USER, QString::fromLatin1(kOptionsKey), name, value);
    }
};
} // namespace

TEST_F(AccountStore, AnAccountReadsBackByValueNameWhateverTheStoreListsFirst)
{
    // SaveAccount takes the account name, then user, password, host, instance, port and kind; the
    // second account has an empty password.
    SaveAccount(QStringLiteral("Work db"), QStringLiteral("scott"), QStringLiteral("tiger"),
                QStringLiteral("dbhost"), QStringLiteral("ORCL"), QStringLiteral("1521"),
                QStringLiteral("oracle"));
    SaveAccount(QStringLiteral("local"), QStringLiteral("root"), QString(),
                QStringLiteral("127.0.0.1"), QStringLiteral("shop"), QStringLiteral("3306"),
                QStringLiteral("mysql"));
    EXPECT_EQ(GetAccountNames(QString::fromLatin1(kAccountsKey)),
              (QStringList{"Work db", "local"}));
    // The store lists the six values alphabetically, not in the order they were written.
    EXPECT_EQ(GetAccountValueNames(QString::fromLatin1(kAccountsKey), "Work db").size(), 6);
    // GetAccountValues returns the values in the order they were saved, so it must read each one
    // by its name, not in listing order.
    EXPECT_EQ(GetAccountValues(QString::fromLatin1(kAccountsKey), "Work db"),
              (QStringList{"scott", "tiger", "dbhost", "ORCL", "1521", "oracle"}));
    // Each account is a subkey of Accounts named after it, and "Database-Instance" holds the fifth
    // argument.
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER,
                            QStringLiteral("\\SOFTWARE\\KestrumTech\\Orlenta\\Accounts\\local"),
                            QStringLiteral("Database-Instance"), QString()),
              QStringLiteral("shop"));

    // The lookup ignores case but needs the whole name.
    EXPECT_TRUE(AccountNameExists(QStringLiteral("WORK DB")));
    EXPECT_FALSE(AccountNameExists(QStringLiteral("Work")));
    // Deleting reports whether the account existed, so a second delete gives false.
    EXPECT_TRUE(DeleteAccount(QStringLiteral("Work db")));
    EXPECT_FALSE(DeleteAccount(QStringLiteral("Work db")));
    EXPECT_EQ(GetAccountNames(QString::fromLatin1(kAccountsKey)), QStringList{"local"});
}

TEST_F(AccountStore, NamesThatWouldNestOrHideKeysAreRefused)
{
    // Empty or blank names and names with a slash or backslash throw; the checks after the loop
    // show nothing was written for them.
    for (const char *name : {"", "  ", "a/b", "a\\b", "\\"}) {
        EXPECT_THROW(SaveAccount(QString::fromLatin1(name), "u", "secret", "h", "d", "1", "mysql"),
                     std::exception)
            << name;
    }
    EXPECT_TRUE(GetAccountNames(QString::fromLatin1(kAccountsKey)).isEmpty());
    EXPECT_TRUE(GetAccountValueNames(QString::fromLatin1(kAccountsKey)).isEmpty());
}

TEST_F(AccountStore, TheCurrentPasswordIsKeptOnlyWhileSavePassWordIsOn)
{
    // With the switch unset, the password is not kept and the given default comes back.
    RememberPassword(QStringLiteral("first"));
    EXPECT_EQ(CurrentPassword(QStringLiteral("none")), QStringLiteral("none"));

    struct Case {
        const char *stored;
        bool on;
    };
    // "1" and "-1" turn the switch on, as does "true" in either case shown; "0" and "yes" leave it
    // off.
    for (const Case &c : {Case{"0", false}, Case{"1", true}, Case{"-1", true},
                          Case{"true", true}, Case{"TRUE", true}, Case{"yes", false}}) {
        setOption(QString::fromLatin1(kSavePassword), QString::fromLatin1(c.stored));
        EXPECT_EQ(SavePasswordEnabled(), c.on) << c.stored;
    }
    setOption(QString::fromLatin1(kSavePassword), QStringLiteral("1"));
    RememberPassword(QStringLiteral("second"));
    EXPECT_EQ(CurrentPassword(QString()), QStringLiteral("second"));
    // Turning the switch off doesn't erase what was kept: "third" is dropped and "second" still
    // reads back.
    setOption(QString::fromLatin1(kSavePassword), QStringLiteral("0"));
    RememberPassword(QStringLiteral("third"));
    EXPECT_EQ(CurrentPassword(QString()), QStringLiteral("second"));
}

TEST_F(AccountStore, TheSettingsFileIsOwnerOnlyAfterEveryWriteOfAPassword)
{
    // The probe write makes sure the settings file exists before its permissions are widened to
    // group and other readers.
    WriteUserRegString(QStringLiteral("probe"), QStringLiteral("x"));
    QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner
                                              | QFile::ReadGroup | QFile::ReadOther);
    SaveAccount(QStringLiteral("a"), "u", "secret", "h", "d", "1", "mysql");
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The mask leaves out Qt's ReadUser-style flags, which report the current user's access, so
    // only owner, group and other bits are compared.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                     | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                     | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(settingsFile()) & all, ownerOnly);

    QFile::setPermissions(settingsFile(), ownerOnly | QFile::ReadOther);
    // The file is widened again; then remembering a password must narrow it back to owner read and
    // write.
    setOption(QString::fromLatin1(kSavePassword), QStringLiteral("1"));
    RememberPassword(QStringLiteral("pw"));
    EXPECT_EQ(QFile::permissions(settingsFile()) & all, ownerOnly);
}
