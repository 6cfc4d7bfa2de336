// The menus and the tool bar as a user works them: the New button's menu and the
// recent-files submenu.
#include "mainwindow_fixture.h"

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
