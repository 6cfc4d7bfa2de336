// The navigator panel over a temporary folder: its filters, order, check states, rebuilds,
// deletes and links, driven through its popup commands and tree.
#include "shell/fakehost.h"

#include "shell/ui/navigatorframe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Creates any missing parent folders, then writes the bytes (one byte by default). A failed open
// ends only this helper.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Captions of the node's direct children, in snapshot order.
QStringList captions(const TLibraryNode &node)
{
    QStringList list;
    for (const TLibraryNode &child : node.children)
        list << child.caption;
    return list;
}

class NavigatorFrameTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeHost host;
    TWindowServices services = host.services();
    QString root;

    // root names a folder under the temporary directory; it exists only once a test writes a file
    // into it.
    void SetUp() override { root = dir.path() + "/code-library"; }

    // Builds a panel in a fixed order: extensions and folder filter first, then the root, then
    // Build with the caption and the state each node starts with. A state of -1 gives nodes no
    // check box. The panel is resized and shown so the tree has a viewport for visualRect and
    // mouse clicks.
    std::unique_ptr<TFraNavigator> make(const QString &caption, const QStringList &extensions,
                                        const QStringList &folders, int state)
    {
        auto frame = std::make_unique<TFraNavigator>(services);
        for (const QString &e : extensions)
            frame->AddExtension(e);
        for (const QString &f : folders)
            frame->AddFolder(f);
        frame->RootPath = root;
        frame->SetRoot(root);
        frame->Build(caption, 6, state);
        frame->resize(300, 400);
        frame->show();
        return frame;
    }

    // The captions the tree shows below the path's node, once the folder has been read.
    QStringList shown(TFraNavigator &frame, const QString &path, int expected)
    {
        // Folders are read as the tree expands, so rows may arrive later. The wait stops at the
        // expected count or after five seconds, and its result is ignored, so a short list fails
        // in the caller's comparison instead.
        EXPECT_TRUE(frame.SelectPath(path));
        frame.TreeView->expand(frame.IndexOf(path));
        const QAbstractItemModel *model = frame.TreeView->model();
        (void)QTest::qWaitFor([&] { return model->rowCount(frame.IndexOf(path)) >= expected; }, 5000);
        QTest::qWait(50); // late entries of the same listing
        QStringList list;
        // The index is looked up again after the waits rather than reused from before them.
        const QModelIndex at = frame.IndexOf(path);
        for (int i = 0; i < model->rowCount(at); ++i)
            list << model->index(i, 0, at).data().toString();
        return list;
    }
};

TEST_F(NavigatorFrameTest, AcceptsFile)
{
    touch(root + "/a.xctl");
    touch(root + "/b.XCTL");
    touch(root + "/c.xsl");
    touch(root + "/A.PSC");
    // A panel with no extensions accepts no file.
    TFraNavigator none(services);
    EXPECT_FALSE(none.AcceptsFile(root + "/c.xsl"));

    TFraNavigator all(services);
    // An empty extension accepts any existing file except .xctl files, in either case, and refuses
    // missing paths and folders.
    all.AddExtension(QString());
    EXPECT_TRUE(all.AcceptsFile(root + "/c.xsl"));
    EXPECT_FALSE(all.AcceptsFile(root + "/a.xctl"));
    EXPECT_FALSE(all.AcceptsFile(root + "/b.XCTL"));
    EXPECT_FALSE(all.AcceptsFile(root + "/missing.xsl"));
    EXPECT_FALSE(all.AcceptsFile(root)); // a folder is not a file

    TFraNavigator scripts(services);
    // With listed extensions the match ignores case, as A.PSC shows, and the file need not exist.
    for (const char *e : {".psxsl", ".psc", ".jsxsl", ".vbxsl"})
        scripts.AddExtension(QString::fromLatin1(e));
    EXPECT_TRUE(scripts.AcceptsFile(root + "/A.PSC"));
    EXPECT_TRUE(scripts.AcceptsFile(root + "/missing.vbxsl")); // existence is not tested
    EXPECT_FALSE(scripts.AcceptsFile(root + "/c.xsl"));
}

TEST_F(NavigatorFrameTest, FolderFilterOrderFilesBeforeFoldersNoRootFiles)
{
    touch(root + "/rootfile.xsl");
    touch(root + "/common/java/b.xsl");
    touch(root + "/common/java/A.xsl");
    touch(root + "/common/java/notes.txt");
    touch(root + "/common/java/.hidden.xsl");
    touch(root + "/common/java/sub/c.xsl");
    touch(root + "/common/top.xsl");
    touch(root + "/mysql/m.xsl");
    touch(root + "/other/o.xsl");
    auto frame = make("code-library", {".xsl"}, {"mysql", "absent", "COMMON"}, 3);

    // Top-level nodes follow the filter's order, not the alphabet. absent has no folder and gives
    // no node. COMMON matches the folder common and shows the name as it is on disk. other and
    // rootfile.xsl are left out.
    EXPECT_EQ(shown(*frame, root, 2), QStringList({"mysql", "common"}));
    EXPECT_EQ(frame->IndexOf(root).data().toString(), "code-library");
    // Within a folder, files come first, sorted without regard to case, then folders. notes.txt
    // fails the extension test and .hidden.xsl is left out.
    EXPECT_EQ(shown(*frame, root + "/common/java", 3), QStringList({"A.xsl", "b.xsl", "sub"}));
    EXPECT_EQ(shown(*frame, root + "/common", 2), QStringList({"top.xsl", "java"}));

    // The wizard's snapshot reads the same tree from disk.
    const TLibraryNode snapshot = frame->Snapshot();
    // Tracing the snapshot: children[1] is common, and common's children[1] is java, after
    // top.xsl.
    EXPECT_EQ(captions(snapshot), QStringList({"mysql", "common"}));
    EXPECT_EQ(captions(snapshot.children[1]), QStringList({"top.xsl", "java"}));
    EXPECT_EQ(captions(snapshot.children[1].children[1]), QStringList({"A.xsl", "b.xsl", "sub"}));
}

TEST_F(NavigatorFrameTest, CheckTwiceUncheckAndTheStateImage)
{
    touch(root + "/common/java/a.xsl");
    touch(root + "/common/java/deep/b.xsl");
    auto frame = make("code-library", {".xsl"}, {"common"}, 3);
    const QString java = root + "/common/java";
    ASSERT_EQ(shown(*frame, java, 2).size(), 2);
    // Every node below the root starts at state index 3, the state passed to Build; the root has
    // no image and gives -1.
    EXPECT_EQ(frame->StateIndexOf(java), 3);
    EXPECT_EQ(frame->StateIndexOf(java + "/a.xsl"), 3);
    EXPECT_EQ(frame->StateIndexOf(root), -1);

    // Check on a file first, then on its folder: everything below becomes checked.
    ASSERT_TRUE(frame->SelectPath(java));
    // Check on the selected folder reaches every node below it, down to deep/b.xsl.
    frame->TBCheckAll->trigger();
    EXPECT_EQ(frame->StateIndexOf(java), 4);
    EXPECT_EQ(frame->StateIndexOf(java + "/deep/b.xsl"), 4);
    frame->TBCheckAll->trigger(); // a second Check changes nothing
    EXPECT_EQ(frame->StateIndexOf(java + "/a.xsl"), 4);
    // State index 4 shows in the model as Qt::Checked.
    EXPECT_EQ(frame->IndexOf(java + "/a.xsl").data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // A click on a file's state image toggles that file alone.
    const QModelIndex file = frame->IndexOf(java + "/a.xsl");
    // The tree scrolls first so visualRect is on screen. A point 8 pixels in from the row's left
    // edge lands on the state image, which toggles the file alone and leaves its folder at 4.
    frame->TreeView->scrollTo(file);
    const QRect rect = frame->TreeView->visualRect(file);
    QTest::mouseClick(frame->TreeView->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 8, rect.center().y()));
    EXPECT_EQ(frame->StateIndexOf(java + "/a.xsl"), 3);
    EXPECT_EQ(frame->StateIndexOf(java), 4);

    ASSERT_TRUE(frame->SelectPath(java));
    // UncheckAll acts on the selection as the button does, down to the deepest file.
    frame->UncheckAll();
    EXPECT_EQ(frame->StateIndexOf(java + "/deep/b.xsl"), 3);

    ASSERT_TRUE(frame->SelectPath(java));
    frame->CheckAll();
    // Tracing the snapshot: children[0] is common, which stays unchecked since the check began at
    // java. common's children[0] is java. java lists a.xsl before deep, so java's
    // children[1].children[0] is deep/b.xsl.
    const TLibraryNode snapshot = frame->Snapshot();
    EXPECT_FALSE(snapshot.children[0].checked);
    EXPECT_TRUE(snapshot.children[0].children[0].checked);
    EXPECT_TRUE(snapshot.children[0].children[0].children[1].children[0].checked);

    // Other panels: folders have no check box, files the state they are built with.
    auto plain = make("templates", {".xsl"}, {}, -1);
    // This panel shares its root with the first one, so the same paths give -1 here.
    EXPECT_EQ(plain->StateIndexOf(java), -1);
    EXPECT_EQ(plain->StateIndexOf(java + "/a.xsl"), -1);
}

TEST_F(NavigatorFrameTest, RebuildSelectsTheFoldersNode)
{
    touch(root + "/common/java/a.xsl");
    // The panel is built before new.xsl exists.
    auto frame = make("code-library", {".xsl"}, {}, 3);
    touch(root + "/common/java/new.xsl");
    // Rebuild with a file's path selects that file's folder, expands the root and lists the new
    // file.
    frame->Rebuild(root + "/common/java/new.xsl");
    EXPECT_EQ(frame->SelectedPath(), root + "/common/java");
    EXPECT_TRUE(frame->TreeView->isExpanded(frame->IndexOf(root)));
    EXPECT_EQ(shown(*frame, root + "/common/java", 2), QStringList({"a.xsl", "new.xsl"}));
    // A path outside the root changes nothing, so the selection stays on java.
    frame->Rebuild(dir.path() + "/elsewhere");
    EXPECT_EQ(frame->SelectedPath(), root + "/common/java");
}

TEST_F(NavigatorFrameTest, ContainsAtFolderBoundaries)
{
    TFraNavigator frame(services);
    frame.RootPath = root;
    EXPECT_TRUE(frame.Contains(root));
    EXPECT_TRUE(frame.Contains(root + "/common/a.xsl"));
    // Contains compares whole folder names: root followed by "2" is a different folder, and the
    // root's parent lies outside it.
    EXPECT_FALSE(frame.Contains(root + "2/common/a.xsl"));
    EXPECT_FALSE(frame.Contains(dir.path()));
}

TEST_F(NavigatorFrameTest, DeletesWithoutAQuestionAndOnlyWhatIsShown)
{
    touch(root + "/common/java/a.xml");
    touch(root + "/common/java/keep.txt");
    touch(root + "/common/java/sub/b.xml");
    touch(root + "/common/gone/c.xml");
    touch(root + "/common/dotted.d/d.xml"); // a folder whose name has an extension
    // A metadata panel with .xml only and no check boxes; ShowDeleteItems makes the delete buttons
    // visible.
    auto frame = make("metadata", {".xml"}, {"common"}, -1);
    frame->ShowDeleteItems();
    EXPECT_TRUE(frame->TBDeleteFile->isVisible());

    ASSERT_TRUE(frame->SelectPath(root));
    frame->TBDeleteFile->trigger(); // the top node: nothing
    EXPECT_TRUE(QFile::exists(root + "/common/java/a.xml"));

    ASSERT_TRUE(frame->SelectPath(root + "/common/java"));
    // DeleteAll on a folder removes matching files at every depth but keeps files with other
    // extensions and keeps the folders themselves.
    frame->TBDeleteAll->trigger();
    EXPECT_FALSE(QFile::exists(root + "/common/java/a.xml"));
    EXPECT_FALSE(QFile::exists(root + "/common/java/sub/b.xml"));
    EXPECT_TRUE(QFile::exists(root + "/common/java/keep.txt"));
    EXPECT_TRUE(QDir(root + "/common/java/sub").exists());

    ASSERT_TRUE(frame->SelectPath(root + "/common/dotted.d"));
    // Delete on a folder node removes the whole folder; the dot in its name does not make it count
    // as a file.
    frame->TBDeleteFile->trigger();
    EXPECT_FALSE(QDir(root + "/common/dotted.d").exists());
    ASSERT_TRUE(frame->SelectPath(root + "/common/gone"));
    frame->TBDeleteFile->trigger();
    EXPECT_FALSE(QDir(root + "/common/gone").exists());
    // The node leaves the tree later than the folder leaves the disk, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame->IndexOf(root + "/common/gone").isValid(); },
                                5000));
    // host.errors collects reported errors; none is expected from these deletes.
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join("\n").toStdString();
}

TEST_F(NavigatorFrameTest, DeleteAllOnTheTopNodeTakesOnlyTheFilesTheTreeShows)
{
    // As the generated-output panel connected to one database: its folder is the one shown.
    touch(root + "/rootfile.xml");
    touch(root + "/mysql/a.xml");
    touch(root + "/mysql/sub/b.xml");
    touch(root + "/oracle/o.xml");
    // The empty extension makes every file count, and the filter keeps only mysql.
    auto frame = make("output", {QString()}, {"mysql"}, -1);
    frame->ShowDeleteItems();
    ASSERT_TRUE(frame->SelectPath(root));
    // From the top node, DeleteAll reaches only the mysql folder's files, at every depth.
    frame->TBDeleteAll->trigger();
    EXPECT_FALSE(QFile::exists(root + "/mysql/a.xml"));
    EXPECT_FALSE(QFile::exists(root + "/mysql/sub/b.xml"));
    EXPECT_TRUE(QFile::exists(root + "/rootfile.xml"));
    EXPECT_TRUE(QFile::exists(root + "/oracle/o.xml"));
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join("\n").toStdString();
}

TEST_F(NavigatorFrameTest, LinksAreListedButNeitherLoopNorLeadDeletes)
{
    const QString target = dir.path() + "/target";
    touch(target + "/t.xml");
    touch(root + "/common/own.xml");
    // link points to a folder outside the root; loop points back to common itself.
    ASSERT_TRUE(QFile::link(target, root + "/common/link"));
    ASSERT_TRUE(QFile::link(root + "/common", root + "/common/loop"));
    auto frame = make("metadata", {".xml"}, {}, -1);
    frame->ShowDeleteItems();

    const TLibraryNode snapshot = frame->Snapshot();
    ASSERT_EQ(captions(snapshot), QStringList({"common"}));
    // Both links are listed as folders after own.xml. The link's children come from its target,
    // while loop has none, so the snapshot does not follow a link back into a folder on its own
    // path.
    EXPECT_EQ(captions(snapshot.children[0]), QStringList({"own.xml", "link", "loop"}));
    EXPECT_EQ(captions(snapshot.children[0].children[1]), QStringList({"t.xml"}));
    EXPECT_TRUE(snapshot.children[0].children[2].children.empty());

    EXPECT_EQ(shown(*frame, root + "/common/link", 1), QStringList({"t.xml"}));
    ASSERT_TRUE(frame->SelectPath(root + "/common/link/t.xml"));
    // Deleting a file reached through a link keeps the target file and reports one error.
    frame->TBDeleteFile->trigger();
    EXPECT_TRUE(QFile::exists(target + "/t.xml"));
    EXPECT_EQ(host.errors.size(), 1);

    ASSERT_TRUE(frame->SelectPath(root + "/common/link"));
    // DeleteAll on the link reaches nothing in the target either.
    frame->TBDeleteAll->trigger();
    EXPECT_TRUE(QFile::exists(target + "/t.xml"));
    frame->TBDeleteFile->trigger(); // the link goes, its target stays
    EXPECT_FALSE(QFileInfo(root + "/common/link").isSymLink());
    EXPECT_TRUE(QFile::exists(target + "/t.xml"));

    ASSERT_TRUE(frame->SelectPath(root + "/common"));
    frame->TBExpandClick(); // a loop must not hang the expansion
    frame->TBCollapseClick();
}

TEST_F(NavigatorFrameTest, DoubleClickOpensAFolderInTheFileManager)
{
    touch(root + "/common/a.xsl");
    auto frame = make("templates", {".xsl"}, {}, -1);
    QStringList opened;
    // FolderOpener is a static, replaceable function. The test saves it, records calls instead of
    // opening anything, and puts it back.
    const auto saved = TFraNavigator::FolderOpener();
    TFraNavigator::FolderOpener() = [&](const QString &folder) { opened << folder; };
    ASSERT_TRUE(frame->SelectPath(root + "/common"));
    // Waits until the node has a visible rectangle before clicking at its centre.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame->TreeView->visualRect(frame->IndexOf(root + "/common")).isValid(); }));
    const QRect rect = frame->TreeView->visualRect(frame->IndexOf(root + "/common"));
    QTest::mouseClick(frame->TreeView->viewport(), Qt::LeftButton, {}, rect.center());
    // A click followed by a double click; exactly one open is expected, for the common folder.
    QTest::mouseDClick(frame->TreeView->viewport(), Qt::LeftButton, {}, rect.center());
    TFraNavigator::FolderOpener() = saved;
    EXPECT_EQ(opened, QStringList({root + "/common"}));
}

TEST_F(NavigatorFrameTest, AFolderOfManyFilesListsThemAll)
{
    // 5000 names numbered with four zero-padded digits: f0000.xml to f4999.xml.
    for (int i = 0; i < 5000; ++i)
        touch(root + QStringLiteral("/big/f%1.xml").arg(i, 4, 10, QLatin1Char('0')));
    // A name that is not UTF-8 on disk.
    const QByteArray latin1Name = QFile::encodeName(root + "/big/") + "caf\xe9.xml";
    // creat takes the raw bytes, so the name on disk is exactly these bytes; QFile::encodeName
    // gives the folder part in the local 8-bit encoding.
    const int fd = ::creat(latin1Name.constData(), 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    auto frame = make("metadata", {".xml"}, {}, -1);
    const QStringList list = shown(*frame, root + "/big", 5000);
    ::unlink(latin1Name.constData());
    // At least 5000, since the extra name may or may not be listed.
    EXPECT_GE(list.size(), 5000);
    EXPECT_TRUE(list.contains("f0000.xml"));
    EXPECT_TRUE(list.contains("f4999.xml"));
}

} // namespace
