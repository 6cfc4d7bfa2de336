// The application folder and the "[QS:APP_PATH]" placeholder.
#include "common/apppath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the app-folder override at a fixed path for each test and puts back whatever value it had
// before.
class AppPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("ORLENTA_APP_DIR");
        qputenv("ORLENTA_APP_DIR", "/opt/App");
    }
    void TearDown() override
    {
        // A null value means the variable was unset before the test, so it is removed rather than
        // set to an empty value.
        if (saved.isNull())
            qunsetenv("ORLENTA_APP_DIR");
        else
            qputenv("ORLENTA_APP_DIR", saved);
    }
    QByteArray saved;
};

} // namespace

TEST_F(AppPathTest, FolderComesFromTheOverrideOrTheUsersDataFolder)
{
    EXPECT_EQ(AppPath(), "/opt/App");
    // A trailing slash on the override is dropped.
    qputenv("ORLENTA_APP_DIR", "/opt/App/");
    EXPECT_EQ(AppPath(), "/opt/App");
    // Without the override, the folder falls back to Qt's writable application data location.
    qunsetenv("ORLENTA_APP_DIR");
    // Not the executable's folder, which holds binaries and may not be writable.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(AppPath(), data);
    EXPECT_NE(AppPath(), QCoreApplication::applicationDirPath());
    // ProgramPath stays the executable's folder even when AppPath differs.
    EXPECT_EQ(ProgramPath(), QCoreApplication::applicationDirPath());

    // The placeholder folds and expands against the data folder.
    EXPECT_EQ(FoldAppPath(data + "/examples/a.xml"), "[QS:APP_PATH]/examples/a.xml");
    EXPECT_EQ(ExpandAppPath("[QS:APP_PATH]/examples/a.xml"), data + "/examples/a.xml");
    const QString program = QCoreApplication::applicationDirPath() + "/x.xml";
    // A path outside the data folder is left unfolded.
    EXPECT_EQ(FoldAppPath(program), program);
}

namespace {

// Makes missing parent folders first. An ASSERT failure here returns only from this helper, and
// the test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives a marker rather than an empty array, so a missing file can't pass
    // as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

TEST(AppFolder, FirstStartCreatesAndSeedsLaterStartsKeepTheUsersFiles)
{
    QTemporaryDir tmp;
    const QString shipped = tmp.filePath("shipped");
    writeFile(shipped + "/dbresource/mysql/mysql.xdb", "<DATAPACKET/>");
    writeFile(shipped + "/dbresource/oracle/oracle.xdb", "<DATAPACKET o='1'/>");
    writeFile(shipped + "/extra/readme.txt", "shipped");
    // The shipped file is read-only; the copy is still expected to be writable by its owner
    // further down.
    QFile::setPermissions(shipped + "/dbresource/mysql/mysql.xdb", QFile::ReadOwner | QFile::ReadGroup);
    const QString app = tmp.filePath("home/.local/share/Orlenta");

    // An empty string means the folder was set up without error.
    EXPECT_EQ(PrepareAppFolder(app, shipped), "");
    // The library folders plus the shipped extra folder make 11 folders, so there are 10 library
    // folders, as the bare case below also finds.
    QStringList expected = LibraryFolderNames() << "extra";
    expected.sort();
    EXPECT_EQ(QDir(app).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), expected);
    EXPECT_EQ(expected.size(), 11);
    EXPECT_EQ(readFile(app + "/dbresource/mysql/mysql.xdb"), "<DATAPACKET/>");
    EXPECT_EQ(readFile(app + "/dbresource/oracle/oracle.xdb"), "<DATAPACKET o='1'/>");
    EXPECT_EQ(readFile(app + "/extra/readme.txt"), "shipped");
    EXPECT_TRUE(QFile::permissions(app + "/dbresource/mysql/mysql.xdb") & QFile::WriteOwner);

    // The user changes a shipped file, removes another and a library folder, adds a file.
    QFile::setPermissions(app + "/dbresource/mysql/mysql.xdb", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(app + "/dbresource/mysql/mysql.xdb", "<DATAPACKET user='1'/>");
    QFile::remove(app + "/dbresource/oracle/oracle.xdb");
    writeFile(app + "/code-library/java/Dao.xsl", "mine");
    QDir(app + "/output").removeRecursively();
    // A second start overwrites no user file and does not bring back a removed shipped file, but
    // it does recreate a missing library folder.
    EXPECT_EQ(PrepareAppFolder(app, shipped), "");
    EXPECT_EQ(readFile(app + "/dbresource/mysql/mysql.xdb"), "<DATAPACKET user='1'/>");
    EXPECT_FALSE(QFile::exists(app + "/dbresource/oracle/oracle.xdb"));
    EXPECT_EQ(readFile(app + "/code-library/java/Dao.xsl"), "mine");
    EXPECT_TRUE(QFileInfo(app + "/output").isDir()); // a missing library folder comes back

    // No shipped data: the folders alone. A folder that can't be made is named.
    EXPECT_EQ(PrepareAppFolder(tmp.filePath("bare"), QString()), "");
    EXPECT_EQ(QDir(tmp.filePath("bare")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 10);
    writeFile(tmp.filePath("file"), "x");
    // With a plain file where the folder should be, the message names the application folder and
    // the first folder that failed, here examples.
    EXPECT_TRUE(PrepareAppFolder(tmp.filePath("file"), shipped)
                    .startsWith("The application folder " + tmp.filePath("file")
                                + " could not be set up: " + tmp.filePath("file") + "/examples"));
}

TEST_F(AppPathTest, FoldsOnlyWholeFolders)
{
    // Folding trims surrounding whitespace and replaces the folder only as a whole, case-sensitive
    // path: at the start or after a separator such as ';', a space or a quote, and never as the
    // tail of another path.
    const std::pair<QString, QString> cases[] = {
        {"  /opt/App/x.xsl \r\n", "[QS:APP_PATH]/x.xsl"},
        {"/opt/App", "[QS:APP_PATH]"},
        {"/opt/App\\includes\\x.xsl", "[QS:APP_PATH]\\includes\\x.xsl"},
        {"/opt/Application/x", "/opt/Application/x"},
        {"/opt/app/x", "/opt/app/x"}, // file names are case-sensitive
        {"/opt/Application/x;/opt/App/y", "/opt/Application/x;[QS:APP_PATH]/y"},
        {"/backup/opt/App/x", "/backup/opt/App/x"}, // the tail of another path
        {"/x//opt/App", "/x//opt/App"},
        {"file=\"/opt/App/x\"", "file=\"[QS:APP_PATH]/x\""},
        {"/opt/App/a /opt/App/b", "[QS:APP_PATH]/a [QS:APP_PATH]/b"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(FoldAppPath(in), out) << in.toStdString();
}

TEST_F(AppPathTest, ExpandsThePlaceholderInAnyCase)
{
    // Expansion trims whitespace, matches the placeholder in any case, and replaces every
    // occurrence wherever it stands, even with no separator after it.
    const std::pair<QString, QString> cases[] = {
        {"[QS:APP_PATH]/x.xsl", "/opt/App/x.xsl"},
        {"\t[qs:app_path]/x ", "/opt/App/x"},
        {"[Qs:App_Path]\\includes\\x.xsl", "/opt/App\\includes\\x.xsl"},
        {"[QS:APP_PATH]lication", "/opt/Application"}, // placed wherever it stands
        {"a[QS:APP_PATH]b[qs:APP_PATH]", "a/opt/Appb/opt/App"},
        {"no placeholder", "no placeholder"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ExpandAppPath(in), out) << in.toStdString();

    // Folding and then expanding gives back the original path.
    for (const QString &p : {QString("/opt/App/examples/a.xml"), QString("/opt/App")})
        EXPECT_EQ(ExpandAppPath(FoldAppPath(p)), p);
}

TEST(PortablePath, TurnsBackslashesIntoSlashes)
{
    EXPECT_EQ(PortablePath("/opt/App\\includes\\common\\x.xsl"), "/opt/App/includes/common/x.xsl");
    // TrimText removes the leading control character and space and the trailing tab, but keeps the
    // inner space.
    EXPECT_EQ(TrimText(QString("\x01 a b\t")), "a b");
}
