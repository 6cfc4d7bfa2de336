// The navigator bar over a temporary application folder: its groups, the View switches,
// the protocol folder that follows the connection, file-change routing, skins and F11.
#include "shell/fakehost.h"

#include "common/folders.h"
#include "database/connectionstate.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/ui/navigatorbar.h"
#include "shell/ui/navigatorframe.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Creates any missing parent folders before writing, so a path inside a folder that does not exist
// yet still works; the file gets one byte. A failed ASSERT_TRUE leaves only this helper, not the
// calling test.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Members are initialised in declaration order, so dir, the fake host, the command table and the
// widgets all exist before the constructor body fills the folder settings and wires their
// addresses into services and host. RegisterNavigators is called last, once every pointer it reads
// is set.
class NavigatorBarTest : public ::testing::Test {
protected:
    NavigatorBarTest()
    {
        // Each folder name is relative to folders.path. The folders made below give dbresource two
        // protocol folders, mysql and oracle, and give code-library a mysql folder beside common;
        // the connection test needs both to see the filters change.
        folders.path = dir.path();
        folders.examplesFolder = "examples";
        folders.commonFolder = "common";
        folders.dirLibrary = "code-library";
        folders.templateFolder = "template-library";
        folders.dirScripts = "script-library";
        folders.dirOutput = "output";
        folders.includesFolder = "includes";
        folders.dirDBResources = "dbresource";
        folders.metadataFolder = "metadata";
        for (const char *name : {"examples", "code-library/common", "code-library/mysql",
                                 "template-library", "script-library", "output/common",
                                 "includes/common", "dbresource/mysql", "dbresource/oracle",
                                 "metadata/common"})
            QDir().mkpath(dir.path() + "/" + name);
        // The table is filled before anything asks for a command: services.commands and the skin
        // items' link to Cmd::actSkin both depend on it.
        DeclareStandardCommands(commands);
        services.commands = &commands;
        services.connection = &connection;
        services.folders = &folders;
        host.pgcNavigation = &pages;
        host.menuBar = &menuBar;
        host.TBToolApp = &app;
        host.TBTobaEdit = &edit;
        host.TBToolbarSearch = &search;
        host.TBEditors = &editors;
        host.setOutputOpen = [this](bool open) { outputOpen = open; };
        host.toolBarsShown = &toolBarsShown;
        // Two skin items named actSkinItem, each forwarding its triggered signal to the actSkin
        // command. SkinsAndFullScreen finds them by that object name and expects exactly one of
        // them checked at a time.
        QMenu *skin = menuBar.addMenu("Skin");
        for (const char *caption : {"Office XP", "Windows XP"}) {
            QAction *item = skin->addAction(QString::fromLatin1(caption));
            item->setObjectName("actSkinItem");
            QObject::connect(item, &QAction::triggered, commands.action(Cmd::actSkin),
                             &QAction::trigger);
        }
        // Tab 0 must exist before registration, because GroupsPagesAndPanels expects the bar to
        // become that page's widget with the tab text kept.
        pages.addTab(new QWidget, "Object navigator");
        window.resize(300, 700);
        bar = RegisterNavigators(services, host);
    }

    // Reads the panel's snapshot rather than its tree, so the list reflects the folder filter
    // directly, one caption per top-level child.
    QStringList topFolders(TFraNavigator &frame)
    {
        QStringList list;
        for (const TLibraryNode &n : frame.Snapshot().children)
            list << n.caption;
        return list;
    }

    QTemporaryDir dir;
    TFolderSettings folders;
    FakeHost fake;
    TWindowServices services = fake.services();
    TCommandTable commands{fake};
    TConnectionState connection;
    // pages and menuBar are declared after window, so they are destroyed first and leave their
    // parent before window deletes its children.
    QWidget window;
    QTabWidget pages{&window};
    QMenuBar menuBar{&window};
    QToolBar app, edit, search, editors;
    // Both start true. The setOutputOpen callback and the toolBarsShown pointer let the
    // full-screen test read what the bar switched off and back on.
    bool outputOpen = true;
    bool toolBarsShown = true;
    TNavigatorHost host;
    TNavigatorBar *bar = nullptr;
};

TEST_F(NavigatorBarTest, GroupsPagesAndPanels)
{
    EXPECT_EQ(pages.widget(0), bar);
    EXPECT_EQ(pages.tabText(0), "Object navigator");
    EXPECT_EQ(services.navigators, bar);
    // Object name of each group and the header text it must show.
    const QList<std::pair<const char *, const char *>> groups = {
        {"dxnavprj", "Projects"},          {"dxnavgLibrary", "Library"},
        {"dxnavgIncludes", "Includes"},    {"dxnavgdbresources", "Database resources"},
        {"dxnavgdbmetadata", "Database metadata"}, {"dxnavglng", "Languaje generated"},
        {"dxnavExamples", "Examples"}};
    for (const auto &[name, caption] : groups)
        EXPECT_EQ(bar->group(name)->header()->text(), caption) << name;
    // The projects group is the only group this test expects to start hidden.
    EXPECT_TRUE(bar->group("dxnavprj")->isHidden());
    EXPECT_EQ(bar->pgcLibrary->tabText(0), "Code");
    EXPECT_EQ(bar->pgcLibrary->tabText(1), "Template");
    EXPECT_EQ(bar->pgcLibrary->tabText(2), "Script");
    EXPECT_EQ(bar->fraLibrary->RootCaption(), "code-library");
    // While disconnected, the library panel shows only the common folder.
    EXPECT_EQ(bar->fraLibrary->FolderFilter(), QStringList({"common"}));
    EXPECT_TRUE(bar->fraLibrary->TBCheckAll->isVisible());
    EXPECT_TRUE(bar->fraLangGen->TBDeleteAll->isVisible());
    EXPECT_FALSE(bar->fraTemplate->TBDeleteAll->isVisible());

    // The Check button checks the selected node of the library panel.
    ASSERT_TRUE(bar->fraLibrary->SelectPath(dir.path() + "/code-library/common"));
    // The check and uncheck buttons act on the library panel's selected node: its state index goes
    // from 3 to 4 and back to 3.
    bar->btnCheck->trigger();
    EXPECT_EQ(bar->fraLibrary->StateIndexOf(dir.path() + "/code-library/common"), 4);
    bar->btnUnCheck->trigger();
    EXPECT_EQ(bar->fraLibrary->StateIndexOf(dir.path() + "/code-library/common"), 3);
}

TEST_F(NavigatorBarTest, ViewSwitchesShowAndHideTheirGroupOnly)
{
    // actLangGenerated starts checked, so the first trigger unchecks it and hides only the
    // generated-language group.
    QAction *lang = commands.action(Cmd::actLangGenerated);
    lang->trigger();
    EXPECT_FALSE(lang->isChecked());
    EXPECT_TRUE(bar->group("dxnavglng")->isHidden());
    EXPECT_FALSE(bar->group("dxnavgdbmetadata")->isHidden());
    lang->trigger();
    EXPECT_FALSE(bar->group("dxnavglng")->isHidden());
    // The stored view state sets the checks when the window shows.
    commands.action(Cmd::actMetadata)->setChecked(false);
    EXPECT_TRUE(bar->group("dxnavgdbmetadata")->isHidden());
    EXPECT_FALSE(bar->group("dxnavgdbresources")->isHidden());
}

TEST_F(NavigatorBarTest, TheProtocolFolderFollowsTheConnection)
{
    // While disconnected, database resources list both protocol folders.
    EXPECT_EQ(topFolders(*bar->fraDbRes), QStringList({"mysql", "oracle"}));
    connection.isConnect = true;
    connection.dirDatabase = "mysql";
    connection.notifyChanged();
    // qWait(0) and processEvents let any deferred refresh run before the lists are read.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // Connected to mysql: database resources narrow to mysql, the library adds mysql after common,
    // and the template panel keeps an empty filter.
    EXPECT_EQ(topFolders(*bar->fraDbRes), QStringList({"mysql"}));
    EXPECT_EQ(topFolders(*bar->fraLibrary), QStringList({"common", "mysql"}));
    EXPECT_EQ(bar->fraTemplate->FolderFilter(), QStringList());
    // Disconnect tells before it clears the flag.
    connection.notifyChanged();
    connection.isConnect = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(topFolders(*bar->fraDbRes), QStringList({"mysql", "oracle"}));
    EXPECT_EQ(topFolders(*bar->fraLibrary), QStringList({"common"}));
}

TEST_F(NavigatorBarTest, FileChangesRebuildTheFirstPanelHoldingThePath)
{
    // RouteChange returns the first panel whose root holds the path, or nullptr when none does.
    EXPECT_EQ(bar->RouteChange(dir.path() + "/code-library/common/x.xsl"), bar->fraLibrary);
    EXPECT_EQ(bar->RouteChange(dir.path() + "/template-library/t.xsl"), bar->fraTemplate);
    // code-library2 starts with the text of code-library but is a different folder, so no panel
    // takes it.
    EXPECT_EQ(bar->RouteChange(dir.path() + "/code-library2/x.xsl"), nullptr);
    EXPECT_EQ(bar->RouteChange(dir.path() + "/examples"), bar->fraExamples);

    // The watcher: a file saved in the template library, and a link in the examples folder
    // to a file of the code library.
    bar->WatchAppFolder(20);
    touch(dir.path() + "/template-library/sub/new.xsl");
    // A file in a new subfolder makes the template panel rebuild with that subfolder selected.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->fraTemplate->SelectedPath() == dir.path() + "/template-library/sub"; },
        5000));
    // The library file is written first so the link below has a target. The selection expected
    // afterwards is the folder holding that target, in the library panel.
    touch(dir.path() + "/code-library/common/lib/t.xsl");
    QTest::qWait(100);
    ASSERT_TRUE(QFile::link(dir.path() + "/code-library/common/lib/t.xsl",
                            dir.path() + "/examples/t.xsl"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->fraLibrary->SelectedPath() == dir.path() + "/code-library/common/lib"; },
        5000));
}

TEST_F(NavigatorBarTest, SkinsAndFullScreen)
{
    QList<QAction *> items = menuBar.findChildren<QAction *>("actSkinItem");
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked());
    // The first skin's style sheet, kept to compare against after switching.
    const QString office = app.styleSheet();
    items[1]->trigger();
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    // Switching skins changes the application toolbar's sheet, while the search toolbar keeps the
    // first skin's sheet.
    EXPECT_NE(app.styleSheet(), office);
    EXPECT_EQ(search.styleSheet(), office);
    items[0]->trigger();
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_EQ(app.styleSheet(), office);

    // The window and toolbars are shown first, so isHidden afterwards reflects what full screen
    // did rather than a toolbar that was never shown.
    window.show();
    for (QToolBar *b : {&app, &edit, &search, &editors})
        b->show();
    // The find toolbar is checked before entering full screen. After leaving, the edit toolbar's
    // action is checked again, but the find action stays unchecked.
    commands.action(Cmd::actTooFind)->setChecked(true);
    QAction *full = commands.action(Cmd::actFullScreen);
    EXPECT_EQ(full->shortcut(), QKeySequence(Qt::Key_F11));
    full->trigger();
    EXPECT_FALSE(toolBarsShown);
    EXPECT_FALSE(outputOpen);
    EXPECT_TRUE(app.isHidden());
    EXPECT_TRUE(editors.isHidden());
    EXPECT_FALSE(commands.action(Cmd::actTooFind)->isChecked());
    full->trigger();
    EXPECT_TRUE(toolBarsShown);
    EXPECT_TRUE(outputOpen);
    EXPECT_FALSE(app.isHidden());
    EXPECT_FALSE(edit.isHidden());
    EXPECT_TRUE(commands.action(Cmd::actTooEdit)->isChecked());
    EXPECT_FALSE(commands.action(Cmd::actTooFind)->isChecked());
}

} // namespace
