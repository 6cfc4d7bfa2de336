// Files replaced through a new file beside them, without forcing them to the disk.
#include "common/regeneratedfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(RegeneratedFile, ReplacesTheFileKeepingItsPermissionsAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    QString error;
    ASSERT_TRUE(WriteRegeneratedFile(path, "first\r\n", &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), "first\r\n");
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, perms));
    ASSERT_TRUE(WriteRegeneratedFile(path, "", &error)) << error.toStdString();
    EXPECT_EQ(readFile(path), "");
    EXPECT_TRUE(QFile::exists(path));
    const QFile::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFile::permissions(path) & ownerGroupOther, perms);

    // Through a link, the file it points at is replaced and the link stays.
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(WriteRegeneratedFile(link, "linked", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(path), "linked");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System),
              (QStringList{"link.txt", "out.txt"}));
}

TEST(RegeneratedFile, AFailureKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(WriteRegeneratedFile(dir.filePath("none/out.txt"), "x", &error));
    EXPECT_FALSE(error.isEmpty());

    // A folder in the target's place can't be replaced by a file.
    const QString folder = dir.filePath("taken");
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    error.clear();
    EXPECT_FALSE(WriteRegeneratedFile(folder, "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList{});

    // Dropped without commit, the new file goes and the old one stays.
    const QString path = dir.filePath("kept.txt");
    ASSERT_TRUE(WriteRegeneratedFile(path, "old"));
    {
        TRegeneratedFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_EQ(file.write("new"), 3);
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.txt"});
}

} // namespace
