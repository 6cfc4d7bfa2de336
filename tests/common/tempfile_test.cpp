// Unique empty temporary files.
#include "common/tempfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points TMPDIR elsewhere for one test and restores it, unset if it was unset.
class TempFolderOverride {
public:
    TempFolderOverride()
        : m_wasSet(qEnvironmentVariableIsSet("TMPDIR")), m_saved(qgetenv("TMPDIR"))
    {
    }
    ~TempFolderOverride()
    {
        if (m_wasSet)
            qputenv("TMPDIR", m_saved);
        else
            qunsetenv("TMPDIR");
    }
    void set(const QString &folder) { qputenv("TMPDIR", QFile::encodeName(folder)); }

private:
    bool m_wasSet;
    QByteArray m_saved;
};

// CreateTempFile where no file may be made: whatever it returns is removed again, so a
// fault cannot leave files behind (in the root folder, say).
QString createWhereItMustFail(const char *prefix)
{
    const QString path = CreateTempFile(prefix);
    if (!path.isEmpty())
        QFile::remove(path);
    return path;
}

} // namespace

TEST(CreateTempFile, MakesEmptyUniqueFilesNamedByThePrefix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TempFolderOverride tmp;
    tmp.set(dir.path());

    const QString a = CreateTempFile("exsl");
    const QString b = CreateTempFile("exsl");
    const QString shortPrefix = CreateTempFile("x");
    for (const QString &path : {a, b, shortPrefix}) {
        const QFileInfo info(path);
        EXPECT_TRUE(info.exists()) << path.toStdString();
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(info.absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(path.endsWith(".tmp"));
    }
    // Three characters of the prefix, six random ones, ".tmp".
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("exs"));
    EXPECT_EQ(QFileInfo(a).fileName().size(), 13) << a.toStdString();
    EXPECT_TRUE(QFileInfo(shortPrefix).fileName().startsWith("x"));
    EXPECT_NE(a, b);

    EXPECT_EQ(QFileInfo(CreateTempFile("../up")).absolutePath(), QDir(dir.path()).absolutePath());
}

TEST(CreateTempFile, GivesAnEmptyPathWhenTheTemporaryFolderIsUnusable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TempFolderOverride tmp;

    // A missing folder makes Qt's temporary folder empty, which must not become "/".
    tmp.set(dir.filePath("missing/folder"));
    EXPECT_EQ(createWhereItMustFail("xml"), QString());

    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    tmp.set(plain.fileName());
    EXPECT_EQ(createWhereItMustFail("xml"), QString());
}
