// Project lists: the list file's operations and the open project's tree, members, recent
// projects and mail.
#include "filebytes.h"
#include "messages_fixture.h"

#include "shell/projects.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
QStringList captions(TProjects &projects)
{
    // The root's caption, then its direct children's captions; empty when no project is open.
    QStringList shown;
    QStandardItem *root = projects.root();
    if (!root)
        return shown;
    shown << root->text();
    for (int i = 0; i < root->rowCount(); ++i)
        shown << root->child(i)->text();
    return shown;
}

QModelIndex nodeOf(TProjects &projects, const QString &path)
{
    QStandardItem *root = projects.root();
    // The member node whose stored path equals path, or an invalid index if none does.
    for (int i = 0; i < root->rowCount(); ++i)
        if (root->child(i)->data(TProjects::PathRole).toString() == path)
            return root->child(i)->index();
    return QModelIndex();
}
} // namespace

TEST(ControlFile, ListFileOperations)
{
    QTemporaryDir dir;
    ControlFile list;
    list.SetFileName(dir.filePath(QStringLiteral("p.oprj")));
    // No list file exists before CreateNew, so every change fails and the list reads empty.
    EXPECT_FALSE(list.AddFile(QStringLiteral("/a.xml")));
    EXPECT_FALSE(list.RemoveFile(QStringLiteral("a.xml")));
    EXPECT_FALSE(list.DeleteList());
    EXPECT_TRUE(list.GetFiles().isEmpty());

    list.CreateNew();
    EXPECT_EQ(readAll(list.fileName()), QByteArray("[FILES]\r\n"));
    // A file saved on Windows: "\" paths, names in its code page, a bracketed line, a blank
    // line and no final line end.
    writeAll(list.fileName(), "[FILES]\r\nC:\\w\\a.xml\r\n/x/[old]/b.xsl\n\r\n/y/caf\xe9.xml\r\n"
                              "/e/\x80.xml\r\n/z/a.xml");
    list.CreateNew();  // an existing list stays
    // CreateNew leaves the existing file alone. Reading skips the bracketed and blank lines, turns
    // "\" into "/", and decodes the names that are not UTF-8 as the expected strings show.
    EXPECT_EQ(list.GetFiles(), (QStringList{"C:/w/a.xml", QString::fromUtf8("/y/café.xml"),
                                            QString::fromUtf8("/e/€.xml"), "/z/a.xml"}));
    // RemoveFile matches by file name without the folder.
    ASSERT_TRUE(list.RemoveFile(QString::fromUtf8("€.xml")));
    // An added name is appended at the end and written as UTF-8.
    ASSERT_TRUE(list.AddFile(QString::fromUtf8("/n/ünï.sql")));
    EXPECT_EQ(list.GetFiles().constLast(), QString::fromUtf8("/n/ünï.sql"));
    // Every line of that file name goes; the others keep their bytes.
    ASSERT_TRUE(list.RemoveFile(QStringLiteral("a.xml")));
    EXPECT_EQ(readAll(list.fileName()),
              QByteArray("[FILES]\r\n/x/[old]/b.xsl\r\n\r\n/y/caf\xe9.xml\r\n/n/\xc3\xbcn\xc3\xaf.sql\r\n"));
    // RemoveFilePath matches the whole path instead of the file name.
    ASSERT_TRUE(list.RemoveFilePath(QString::fromUtf8("/y/café.xml")));
    EXPECT_EQ(list.GetFiles(), QStringList{QString::fromUtf8("/n/ünï.sql")});
    EXPECT_TRUE(list.DeleteList());
    EXPECT_FALSE(QFile::exists(list.fileName()));
}

TEST(ControlFile, AFailedRewriteKeepsTheList)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("ro"));
    QDir().mkpath(folder);
    ControlFile list;
    list.SetFileName(folder + QStringLiteral("/p.oprj"));
    list.CreateNew();
    ASSERT_TRUE(list.AddFile(QStringLiteral("/a.xml")));
    // With the folder read-only, the rewrite in RemoveFile must fail. A user who can still write
    // there, such as root, skips the test.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        GTEST_SKIP() << "the folder stays writable (running as root)";
    // The failure is thrown, and the file keeps its old content.
    EXPECT_THROW(list.RemoveFile(QStringLiteral("a.xml")), std::runtime_error);
    EXPECT_EQ(readAll(list.fileName()), QByteArray("[FILES]\r\n/a.xml\r\n"));
    // Write access is given back so the temporary folder can be removed.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Projects, TreeOrderAddCloseAndReopen)
{
    QTemporaryDir dir;
    const QString path = writeAll(dir.filePath(QStringLiteral("p.oprj")),
                                  "[FILES]\r\n/d/A.xml\r\n/d/B.XSL\r\n/d/C.pas\r\n");
    TProjects projects;
    ASSERT_TRUE(projects.Open(path));
    // The tree lists the members in reverse order of the list file.
    EXPECT_EQ(captions(projects), (QStringList{"p.oprj", "C.pas", "B.XSL", "A.xml"}));
    EXPECT_EQ(projects.root()->data(TProjects::ImageRole).toInt(), 24);
    const int images[] = {30, 34, 25};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(projects.root()->child(i)->data(TProjects::ImageRole).toInt(), images[i]);

    // Adding a path already in the project returns false.
    EXPECT_TRUE(projects.Add(QStringLiteral("/d/D.c")));
    EXPECT_FALSE(projects.Add(QStringLiteral("/d/D.c")));
    // A path containing brackets is refused, since bracketed lines are skipped when the list is
    // read.
    EXPECT_THROW(projects.Add(QStringLiteral("/d/[x]/E.xml")), std::invalid_argument);
    // A member added to the open tree goes at the bottom; after a reopen it comes first, like the
    // other members read in reverse.
    EXPECT_EQ(captions(projects), (QStringList{"p.oprj", "C.pas", "B.XSL", "A.xml", "D.c"}));
    // Opening the project that is already open returns false.
    EXPECT_FALSE(projects.Open(path));  // open already
    projects.Close();
    EXPECT_FALSE(projects.isOpen());
    EXPECT_EQ(projects.tree()->rowCount(), 0);
    ASSERT_TRUE(projects.Open(path));
    EXPECT_EQ(captions(projects), (QStringList{"p.oprj", "D.c", "C.pas", "B.XSL", "A.xml"}));
    EXPECT_EQ(readAll(path), QByteArray("[FILES]\r\n/d/A.xml\r\n/d/B.XSL\r\n/d/C.pas\r\n/d/D.c\r\n"));

    // A list of the same name in another folder is another project.
    QDir().mkpath(dir.filePath(QStringLiteral("o")));
    const QString other = writeAll(dir.filePath(QStringLiteral("o/p.oprj")), "[FILES]\r\n");
    // The same file name in another folder opens as a separate project. Recent lists full paths,
    // newest first.
    ASSERT_TRUE(projects.Open(other));
    EXPECT_EQ(captions(projects), QStringList{"p.oprj"});
    EXPECT_EQ(projects.recent(), (QStringList{other, path}));

    // A list gone from disk refuses the member and says so.
    QFile::remove(other);
    // With its list file deleted, Add throws, and neither the file list nor the tree changes.
    EXPECT_THROW(projects.Add(QStringLiteral("/d/E.xml")), std::runtime_error);
    EXPECT_TRUE(projects.files().isEmpty());
    EXPECT_EQ(captions(projects), QStringList{"p.oprj"});
}

TEST(Projects, SameNamedMembersAreDeletedOneByOne)
{
    QTemporaryDir dir;
    const QString path = writeAll(dir.filePath(QStringLiteral("p.oprj")),
                                  "[FILES]\r\n/one/a.xml\r\n/two/a.xml\r\n");
    TProjects projects;
    ASSERT_TRUE(projects.Open(path));
    // Both members are named "a.xml", so the node is found by its stored path.
    const QModelIndex second = nodeOf(projects, QStringLiteral("/two/a.xml"));
    EXPECT_EQ(projects.memberPath(second), QStringLiteral("/two/a.xml"));
    EXPECT_TRUE(projects.memberPath(projects.root()->index()).isEmpty());
    // Deleting the root does nothing, and the root has no member path.
    projects.Delete(projects.root()->index());  // the root: nothing
    // Only the "/two" member goes, from both the list file and the tree.
    projects.Delete(second);
    EXPECT_EQ(projects.files(), QStringList{QStringLiteral("/one/a.xml")});
    EXPECT_EQ(readAll(path), QByteArray("[FILES]\r\n/one/a.xml\r\n"));
    EXPECT_EQ(captions(projects), (QStringList{"p.oprj", "a.xml"}));

    // DeleteProject removes the list file and closes the project.
    EXPECT_TRUE(projects.DeleteProject());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(projects.isOpen());
    EXPECT_TRUE(projects.files().isEmpty());
}

TEST(Projects, NewKeepsAnExistingListAndRecentHoldsFourNewestFirst)
{
    QTemporaryDir dir;
    TProjects projects;
    const QString fresh = dir.filePath(QStringLiteral("new.oprj"));
    projects.New(fresh);
    EXPECT_EQ(readAll(fresh), QByteArray("[FILES]\r\n"));
    const QString kept = writeAll(dir.filePath(QStringLiteral("k.oprj")), "[FILES]\r\n/k/x.js\r\n");
    // New on an existing list opens it as it is, without writing a fresh header over it.
    projects.New(kept);
    EXPECT_EQ(captions(projects), (QStringList{"k.oprj", "x.js"}));
    for (const char *name : {"1.oprj", "2.oprj", "3.oprj"})
        projects.New(dir.filePath(QString::fromLatin1(name)));
    // After fresh, k, 1, 2, 3 and fresh again, recent keeps four: fresh moves to the top without a
    // duplicate, and k.oprj drops out.
    projects.New(fresh);
    EXPECT_EQ(projects.recent(),
              (QStringList{fresh, dir.filePath("3.oprj"), dir.filePath("2.oprj"),
                           dir.filePath("1.oprj")}));
}

TEST(Projects, SendToMailAttachesEveryMember)
{
    QTemporaryDir dir;
    const QString path = writeAll(dir.filePath(QStringLiteral("p.oprj")),
                                  "[FILES]\r\n/d/a.xml\r\n/d/b.xsl\r\n");
    TProjects projects;
    ASSERT_TRUE(projects.Open(path));
    {
        FakeMailProgram mail(0);
        projects.SendToMail();
        // Each member is attached in list order, to the fixed address with a fixed subject and
        // body.
        EXPECT_EQ(mail.arguments(),
                  (QStringList{"--utf8", "--to", TProjects::kMailAddress, "--subject",
                               "Send Project Files ", "--body", "Attach Files", "--attach",
                               "/d/a.xml", "--attach", "/d/b.xsl"}));
    }
    // With no mail program on PATH, SendToMail throws.
    FakeMailProgram none(-1);
    EXPECT_THROW(projects.SendToMail(), std::runtime_error);
}
