// The settings store: strings, Boolean integers, key creation on open, listings,
// deletion and the first-start folder values.
#include "common/registry.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

const QString kKey = kRegKeyOrlenta;

class RegistryTest : public ::testing::Test {
protected:
    // Clearing before and after each test keeps keys made by one test, even keys created just by
    // reading, out of the exact listings another test compares.
    void SetUp() override { store().clear(); }
    void TearDown() override { store().clear(); }
    static QSettings &store()
    {
        // The function-local static is built once, on first use, with the organisation and
        // application names the registry functions use, so clearing it clears what they read and
        // write.
        static QSettings settings(QSettings::UserScope, kRegOrganisation, kRegApplication);
        return settings;
    }
    static QStringList keyNames(const QString &path)
    {
        QStringList names;
        // The empty third argument lists the key at path itself; EXPECT is used because gtest's
        // ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(ListRegKeyNames(HKEY_CURRENT_USER, path, "", names));
        return names;
    }
    static QStringList valueNames(const QString &path)
    {
        QStringList names;
        EXPECT_TRUE(ListRegValueNames(HKEY_CURRENT_USER, path, "", names));
        return names;
    }
};

} // namespace

TEST_F(RegistryTest, StringsRoundTripUnderEitherSeparator)
{
    // Written with backslashes and a leading separator, then read through the default key and with
    // slashes plus a trailing slash; all three spellings must reach one key.
    EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, "\\SOFTWARE\\KestrumTech\\Orlenta", "output",
                               "out dir"));
    EXPECT_EQ(ReadUserRegString("output", "x"), "out dir");
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, "SOFTWARE/KestrumTech/Orlenta/", "output", "x"),
              "out dir");
    WriteUserRegString("TBMRUListFiles.Items", "a;b", "frmppal\\");
    EXPECT_EQ(ReadUserRegString("TBMRUListFiles.Items", "", "frmppal"), "a;b");
    // A value never written gives the default, while a value written as empty comes back empty
    // instead of the default.
    EXPECT_EQ(ReadUserRegString("showTip", "true"), "true");
    EXPECT_EQ(ReadUserRegString("empty", "d"), "d");
    WriteUserRegString("empty", "");
    EXPECT_EQ(ReadUserRegString("empty", "d"), "");
}

TEST_F(RegistryTest, ReadingAMissingKeyCreatesIt)
{
    // Reading under a missing key returns the default yet creates the key, so Options appears
    // under the root with no values.
    EXPECT_EQ(ReadUserRegString("Current Password", "none", kRegKeyOptions), "none");
    EXPECT_EQ(keyNames(kKey), QStringList({"Options"}));
    EXPECT_EQ(valueNames(kRegKeyOptions), QStringList());

    // The list starts non-empty to show that the call replaces its contents; naming the missing
    // Accounts sub-key creates it, so it lists empty and sorts before Options.
    QStringList names{"stale"};
    EXPECT_TRUE(ListRegKeyNames(HKEY_CURRENT_USER, kKey, "Accounts", names));
    EXPECT_EQ(names, QStringList());
    EXPECT_EQ(keyNames(kKey), QStringList({"Accounts", "Options"}));
}

TEST_F(RegistryTest, ListsSubKeysAndValues)
{
    WriteUserRegString("host", "db1", kKey + "/Accounts/first");
    WriteUserRegString("user", "ada", kKey + "/Accounts/first");
    WriteUserRegString("host", "db2", kKey + "/Accounts/second");
    WriteUserRegString("IsInsRegister", "true");

    QStringList names;
    EXPECT_TRUE(ListRegKeyNames(HKEY_CURRENT_USER, kKey + "\\", "Accounts", names));
    EXPECT_EQ(names, QStringList({"first", "second"}));
    EXPECT_TRUE(ListRegValueNames(HKEY_CURRENT_USER, kKey + "/Accounts", "first", names));
    EXPECT_EQ(names, QStringList({"host", "user"}));
    EXPECT_EQ(valueNames(kKey), QStringList({"IsInsRegister"}));
}

TEST_F(RegistryTest, DeletesAKeyWithItsSubKeys)
{
    WriteUserRegString("host", "db1", kKey + "/Accounts/first");
    WriteUserRegString("host", "db2", kKey + "/Accounts/second");
    WriteUserRegString("IsInsRegister", "true");

    // Accounts goes along with both of its sub-keys, while the sibling value under the root
    // survives.
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, kKey + "\\Accounts"));
    EXPECT_EQ(keyNames(kKey), QStringList());
    EXPECT_EQ(ReadUserRegString("IsInsRegister", "false"), "true");
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, kKey + "/Missing"));
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, ""));
}

TEST_F(RegistryTest, BooleansAreStoredIntegers)
{
    const QString options = "SOFTWARE/KestrumTech/Orlenta/Options";
    EXPECT_FALSE(ReadUserRegBool(kRegSavePassword, false, kRegKeyOptions));
    EXPECT_TRUE(ReadUserRegBool(kRegSavePassword, true, kRegKeyOptions));

    const std::pair<QVariant, bool> cases[] = {{0, false}, {1, true}, {5, true}, {-1, true},
                                               {"0", false}, {"7", true}};
    for (const auto &[stored, expected] : cases) {
        // The value is written straight through QSettings and synced so the read sees the stored
        // type; the default is the opposite of the expected result, so falling back to it fails
        // the check.
        store().setValue(options + "/SavePassWord", stored);
        store().sync();
        EXPECT_EQ(ReadUserRegBool(kRegSavePassword, !expected, kRegKeyOptions), expected)
            << stored.toString().toStdString();
    }

    // Text that is no integer makes the Boolean read throw std::runtime_error naming the value,
    // rather than return the default.
    WriteUserRegString("SavePassWord", "yes", kRegKeyOptions);
    try {
        ReadUserRegBool(kRegSavePassword, false, kRegKeyOptions);
        FAIL() << "a text read as an integer must raise";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'SavePassWord'");
    }
}

TEST_F(RegistryTest, FirstStartWritesTheFolderValuesOnce)
{
    const QStringList folders = {"code-library", "common", "dbresource", "examples",
                                 "metadata", "output", "script-library", "template-library"};

    // On an empty store the first call writes the eight folders, each holding its own name, and
    // sets the marker to "true", so the listing holds exactly nine names.
    EXPECT_TRUE(RegisterFolderSettings());
    EXPECT_EQ(ReadUserRegString("IsInsRegister", "false"), "true");
    QStringList expected = folders;
    expected << "IsInsRegister";
    expected.sort();
    QStringList names = valueNames(kKey);
    names.sort();
    EXPECT_EQ(names, expected); // "includes" and "showTip" are never written
    for (const QString &folder : folders)
        EXPECT_EQ(ReadUserRegString(folder, "?"), folder);
    EXPECT_FALSE(RegisterFolderSettings());

    // Only an empty or exactly "false" marker counts as a first start.
    const std::pair<QString, bool> markers[] = {
        {"", true}, {"false", true}, {"False", false}, {"FALSE", false}, {"true", false}};
    for (const auto &[marker, writes] : markers) {
        // Clearing before each marker means a folder value seen afterwards came from this call;
        // "examples" is checked as one of the eight.
        store().clear();
        WriteUserRegString("IsInsRegister", marker);
        EXPECT_EQ(RegisterFolderSettings(), writes) << marker.toStdString();
        EXPECT_EQ(ReadUserRegString("examples", "unset"), writes ? "examples" : "unset");
    }
}
