// Unique empty temporary files.
#include "common/tempfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CreateTempFile, MakesEmptyUniqueFilesNamedByThePrefix)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));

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
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("exs"));
    EXPECT_FALSE(QFileInfo(a).fileName().startsWith("exsl"));
    EXPECT_TRUE(QFileInfo(shortPrefix).fileName().startsWith("x"));
    EXPECT_NE(a, b);

    EXPECT_EQ(QFileInfo(CreateTempFile("../up")).absolutePath(), QDir(dir.path()).absolutePath());

    qputenv("TMPDIR", QFile::encodeName(dir.filePath("missing/folder")));
    EXPECT_EQ(CreateTempFile("xml"), QString());

    qputenv("TMPDIR", saved);
}
