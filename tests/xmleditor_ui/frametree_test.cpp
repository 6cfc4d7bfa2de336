/*
 * Checks TfraTree's popup captions, its loading from a string or a file, the error texts of failed
 * loads, and its XPath copy and expand/collapse actions. readAll and write are file helpers for a
 * temporary folder. loadError runs a load and returns the runtime_error message it throws, or "<no
 * error>" if nothing is thrown. Tests reach the nodes through model() and TreeView, with the
 * document's root element under a top "Doc" row.
 */
#include "xmleditor/ui/frametree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as "<missing>", so a deleted file fails the comparison
    // instead of looking empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_TRUE in a void helper returns only from write; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString loadError(const std::function<void()> &load)
{
    // Only std::runtime_error is caught; any other exception leaves the test.
    try {
        load();
    } catch (const std::runtime_error &e) {
        return QString::fromStdString(e.what());
    }
    return QStringLiteral("<no error>");
}

TEST(FraTree, PopupItemsAsTheUserSeesThem)
{
    TfraTree frame;
    QStringList captions;
    for (QAction *action : frame.treepop->actions())
        captions << action->text() + u'|' + action->toolTip();
    // The trailing space in the first caption and its tooltip is part of the expected text.
    EXPECT_EQ(captions, (QStringList{"&Full collapse |Full collapse ", "&Full expand|Full expand",
                                     "&Copy to XPath Query to Clipboard|Copy to XPath Query to "
                                     "Clipboard"}));
}

TEST(FraTree, LoadsFromMemoryAndFromAFileWithoutWritingAnything)
{
    QTemporaryDir dir;
    const QString cwd = QDir::currentPath();
    // Switching into the temporary folder shows whether loading writes a tree.xml into the current
    // folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // A user's own tree.xml in the current folder stays as it is.
    write(dir.filePath("tree.xml"), "mine");
    TfraTree frame;
    frame.loadXML(QStringLiteral("<a x='1'/>"));
    EXPECT_EQ(frame.model()->rowCount(frame.model()->index(0, 0)), 1);
    EXPECT_EQ(readAll(dir.filePath("tree.xml")), QByteArray("mine"));

    // An 8-bit file labelled UTF-16 shows, and its bytes stay as they were.
    const QByteArray mislabelled = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\xC3\xA9</r>";
    const QString file = dir.filePath("out.xml");
    write(file, mislabelled);
    frame.load(file);
    EXPECT_EQ(frame.fileName(), file);
    const QModelIndex r = frame.model()->index(0, 0, frame.model()->index(0, 0));
    EXPECT_EQ(frame.model()->text(frame.model()->index(0, 0, r)), QStringLiteral("é"));
    EXPECT_EQ(readAll(file), mislabelled);

    // Errors: the parse error's words and place, the tree left with "Doc" alone.
    const QString empty = loadError([&] { frame.loadXML(QString()); });
    EXPECT_TRUE(empty.startsWith(QStringLiteral("Loading XML - "))) << empty.toStdString();
    write(file, "<a>\n  <b></a>");
    const QString bad = loadError([&] { frame.load(file); });
    EXPECT_TRUE(bad.startsWith(QStringLiteral("Loading XML - "))) << bad.toStdString();
    EXPECT_TRUE(bad.endsWith(QStringLiteral(" Line 2 Column 10"))) << bad.toStdString();
    EXPECT_EQ(frame.model()->rowCount(), 1);
    EXPECT_EQ(frame.model()->rowCount(frame.model()->index(0, 0)), 0);
    EXPECT_EQ(frame.model()->index(0, 0).data().toString(), QStringLiteral("Doc"));
    const QString missing = loadError([&] { frame.load(dir.filePath("none.xml")); });
    EXPECT_TRUE(missing.contains(QStringLiteral("none.xml"))) << missing.toStdString();

    // Only the two files the test wrote are present, so loading created nothing else.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"out.xml", "tree.xml"}));
    // Restores the folder before dir removes its own at the end of scope.
    QDir::setCurrent(cwd);
}

TEST(FraTree, CopiesTheSelectedNodesPathAndExpandsAll)
{
    TfraTree frame;
    frame.loadXML(QStringLiteral("<a><b x='v'/></a>"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    frame.tbGenerateXPath->trigger();  // no selection: the clipboard keeps its text
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    frame.TBExpand->trigger();
    const QAbstractItemModel *view = frame.TreeView->model();
    // b is the child of a, which sits under the top Doc row.
    const QModelIndex b = view->index(0, 0, view->index(0, 0, view->index(0, 0)));
    EXPECT_TRUE(frame.TreeView->isExpanded(b));
    // The row two levels under b is the x attribute's value; with it selected, the copied path is
    // /a/b/@x.
    const QModelIndex value = view->index(0, 0, view->index(0, 0, b));
    frame.TreeView->setCurrentIndex(value);
    frame.tbGenerateXPath->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/a/b/@x"));
    frame.TBCollapse->trigger();
    EXPECT_FALSE(frame.TreeView->isExpanded(b));
}

} // namespace
