// The menus and the tool bar as a user works them: the New button's menu and the
// recent-files and recent-projects submenus.
#include "mainwindow_fixture.h"
#include "services/testservices.h"
#include "shell/projects.h"
#include "shell/ui/projectsframe.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {
// The items' captions, one a line.
std::string texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *act : actions)
        if (!act->isSeparator())
            result << act->text();
    return result.join(QLatin1Char('\n')).toStdString();
}

// A popup menu is on the screen: its widget and its native window both show it.
bool onScreen(QMenu *menu)
{
    return menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isVisible()
           && menu->width() > 0 && menu->height() > 0;
}

void clickItem(QMenu *menu, const QString &text)
{
    for (QAction *act : menu->actions())
        if (act->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(act).center());
            return;
        }
    ADD_FAILURE() << "no item " << text.toStdString();
}

void closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}
} // namespace

TEST_F(MainWindowTest, TheToolBarNewButtonOffersTheNewMenu)
{
    Tfrmppal &w = create(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QToolButton *newButton = nullptr;
    for (QToolButton *b : w.TBTobaEdit->findChildren<QToolButton *>())
        if (b->text() == QLatin1String("New"))
            newButton = b;
    ASSERT_NE(newButton, nullptr);

    // The menu runs its own loop while it is open: look at it and choose from there.
    std::string offered;
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            offered = texts(menu->actions());
            clickItem(menu, QStringLiteral("Document empty"));
        }
        closePopups();
    });
    QTest::mouseClick(newButton, Qt::LeftButton);
    EXPECT_EQ(offered, "XML document\nXML schema\nXSLT stylesheet \nDB to XML Data Source\n"
                       "Document empty");
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(activeEditor()->kind(), TDocumentKind::TextEditor);
}

TEST_F(MainWindowTest, RecentFilesListsFilesOpenedAfterTheEmptySubmenuWasOpened)
{
    Tfrmppal &w = create(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QMenuBar *bar = w.menuBar();
    QAction *fileItem = bar->actions().at(0);
    QMenu *fileMenu = fileItem->menu();
    QMenu *recent = bar->findChild<QMenu *>(QStringLiteral("TBMRUListFiles"));
    ASSERT_NE(recent, nullptr);

    // File > Recent files on a first start, with nothing in it yet.
    const auto openRecentFiles = [&] {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileItem).center());
        EXPECT_TRUE(onScreen(fileMenu));
        clickItem(fileMenu, QStringLiteral("Recent files"));
        QTest::keyClick(fileMenu, Qt::Key_Right);
    };
    openRecentFiles();
    closePopups();

    // Two files opened through File > Open.
    const QString a = file(QStringLiteral("a.txt")), b = file(QStringLiteral("b.txt"));
    for (const QString &path : {a, b}) {
        modal.push([path](QDialog &d) {
            static_cast<QFileDialog &>(d).selectFile(path);
            d.accept();
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileItem).center());
        clickItem(fileMenu, QStringLiteral("Open"));
        closePopups();
    }
    ASSERT_EQ(windows().size(), 2);

    openRecentFiles();
    EXPECT_TRUE(onScreen(recent));
    EXPECT_EQ(texts(recent->actions()), (b + QLatin1Char('\n') + a).toStdString());
    closePopups();
}

TEST_F(MainWindowTest, RecentProjectsListsOpensAndStoresTheProjectServicesList)
{
    TSilentNavigators navigators;
    TProjects *projects = nullptr;
    const auto start = [&]() -> Tfrmppal & {
        Tfrmppal &w = create();
        services->window.navigators = &navigators;
        TframeProjects *frame = RegisterProjectCommands(services->window);
        frame->setParent(&w); // as the navigator bar would hold it
        projects = &frame->projects();
        w.setProjects(projects);
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        return w;
    };
    Tfrmppal *w = &start();
    QMenuBar *bar = w->menuBar();
    // Opens the menu bar's menu with this caption.
    const auto menu = [&](const QString &caption) -> QMenu * {
        for (QAction *item : bar->actions())
            if (item->text() == caption) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
                return item->menu();
            }
        ADD_FAILURE() << "no menu " << caption.toStdString();
        return nullptr;
    };
    const auto recentMenu = [&] {
        return bar->findChild<QMenu *>(QStringLiteral("TBMRUListProjects"));
    };
    // File > Recent projects, then the entry with this caption.
    const auto openRecent = [&](const QString &path) {
        QMenu *file = menu(QStringLiteral("&File"));
        clickItem(file, QStringLiteral("Recent projects"));
        QTest::keyClick(file, Qt::Key_Right);
        EXPECT_TRUE(onScreen(recentMenu()));
        clickItem(recentMenu(), path);
        closePopups();
        QCoreApplication::processEvents();
    };
    const auto listed = [&] { return texts(recentMenu()->actions()); };
    const auto lines = [](const QStringList &paths) {
        return paths.join(QLatin1Char('\n')).toStdString();
    };

    // Nothing opened yet: the submenu is not offered.
    EXPECT_FALSE(recentMenu()->menuAction()->isEnabled());

    // Five projects opened through Projects > Open: the four newest, newest first.
    QStringList p;
    for (int i = 1; i <= 5; ++i)
        p << file(QStringLiteral("p%1.oprj").arg(i), "[FILES]\r\n");
    for (const QString &path : std::as_const(p)) {
        modal.push([path](QDialog &d) {
            static_cast<QFileDialog &>(d).selectFile(path);
            d.accept();
            return int(QDialog::Accepted);
        });
        clickItem(menu(QStringLiteral("Projects")), QStringLiteral("Open"));
        closePopups();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(projects->path(), p[4]);
    EXPECT_TRUE(recentMenu()->menuAction()->isEnabled());
    EXPECT_EQ(listed(), lines({p[4], p[3], p[2], p[1]}));

    // An entry opens its project and moves to the top.
    openRecent(p[2]);
    EXPECT_EQ(projects->path(), p[2]);
    EXPECT_EQ(listed(), lines({p[2], p[4], p[3], p[1]}));

    // While Open is disabled an entry opens nothing.
    w->action(QStringLiteral("actOpen"))->setEnabled(false);
    openRecent(p[1]);
    EXPECT_EQ(projects->path(), p[2]);
    EXPECT_EQ(listed(), lines({p[2], p[4], p[3], p[1]}));

    // The list is stored with the view state and comes back on the next start.
    ASSERT_TRUE(w->close());
    w = &start();
    bar = w->menuBar();
    EXPECT_EQ(projects->recent(), (QStringList{p[2], p[4], p[3], p[1]}));
    EXPECT_EQ(listed(), lines({p[2], p[4], p[3], p[1]}));
    w->action(QStringLiteral("actOpen"))->setEnabled(true);
    openRecent(p[3]);
    EXPECT_EQ(projects->path(), p[3]);
}

// The window commands follow the open windows, however the windows came: File > New enables
// no category, yet Cascade and Close must reach the new window; with none open they are off.
TEST_F(MainWindowTest, TheWindowCommandsAreThereWhileAWindowIsOpen)
{
    Tfrmppal &w = create(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const char *names[] = {"WindowClose1", "WindowCascade1", "WindowTileHorizontal1",
                           "WindowTileVertical1", "WindowMinimizeAll1"};
    const auto enabled = [&] {
        std::string states;
        for (const char *name : names)
            states += w.commands.action(name)->isEnabled() ? '1' : '0';
        return states;
    };
    EXPECT_EQ(enabled(), "00000");

    w.commands.action("actXMLDoc")->trigger();
    w.commands.action("actXMLDoc")->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(windows().size(), 2);
    EXPECT_EQ(enabled(), "11111");
    // Switching the category off (as the connection's state table does) leaves them on.
    w.EnableCategory(QStringLiteral("Window"), false);
    EXPECT_EQ(enabled(), "11111");

    w.commands.action("WindowCascade1")->trigger();
    // New documents ask before they close: not saved.
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    windows().last()->close();
    QTest::qWait(50);
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(enabled(), "11111");
    modal.push(ModalScript::click(QStringLiteral("btnNo")));
    w.commands.action("actCloseAll")->setEnabled(true);
    w.commands.action("actCloseAll")->trigger();
    QTest::qWait(50);
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_EQ(enabled(), "00000");
}
