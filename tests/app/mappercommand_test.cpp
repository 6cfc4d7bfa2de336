// The mapper reached from the Generate menu: its item is there but unusable while offline,
// with a hint that says why, and opens the mapper form once a database is connected.
#include "mainwindow_fixture.h"
#include "support/testdb.h"

#include "generator/ui/oqbform.h"
#include "generator/ui/oqbregister.h"
#include "shell/commands.h"
#include "shell/commandtable.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Fixture helpers that work the Generate menu's mapping item the way a user does, fill in the
// connection dialog from the test database settings, and count the open mapper forms.
class MapperCommand : public MainWindowTest {
protected:
    // Menu captions carry '&' mnemonic markers, so they are stripped before comparing. Returns
    // null when no top-level item reads Generate, which clickMapping asserts against.
    QMenu *generateMenu()
    {
        for (QAction *item : frm->menuBar()->actions())
            if (item->text().remove(u'&') == QLatin1String("Generate"))
                return item->menu();
        return nullptr;
    }

    // Clicks the item as a user does: the menu opened, the item's row clicked.
    void clickMapping()
    {
        QMenu *menu = generateMenu();
        ASSERT_NE(menu, nullptr);
        // The menu is shown and exposed first so that actionGeometry gives the item's on-screen
        // row; the click then reaches the item even when it is disabled.
        menu->popup(frm->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction *mapping = services->commands.action(Cmd::ActMapping);
        // Checks that the command table's action really sits in this menu, not only in the table.
        ASSERT_TRUE(menu->actions().contains(mapping));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(mapping).center());
        menu->close();
    }

    // Triggering the connect command opens a modal manager whose own loop blocks trigger(). The
    // zero-delay timer is set up before that call so it runs inside the loop, fills each login
    // field by its object name and presses Connect.
    void connect()
    {
        const testdb::Params p = testdb::params();
        QTimer::singleShot(0, [p] {
            QWidget *manager = QApplication::activeModalWidget();
            // An ASSERT here returns only from the lambda, not from the test.
            ASSERT_NE(manager, nullptr);
            const std::pair<const char *, QString> fields[] = {
                {"edLogin", p.user},   {"edPassword", p.password}, {"EdMachine", p.host},
                {"edInstance", p.database}, {"edPort", QString::number(p.port)}};
            for (const auto &[name, value] : fields)
                manager->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(value);
            manager->findChild<QPushButton *>(QStringLiteral("btConnect"))->click();
        });
        services->commands.action(Cmd::actConnect)->trigger();
    }

    // Counts only the subwindows whose widget is a TOQBForm; other documents are not counted.
    int mapperWindows() const
    {
        int n = 0;
        for (QMdiSubWindow *sub : windows())
            n += qobject_cast<TOQBForm *>(sub->widget()) != nullptr;
        return n;
    }
};

TEST_F(MapperCommand, GenerateMenuItemIsDisabledOfflineAndOpensTheFormWhenConnected)
{
    create(true);
    // Registering the mapper adds the command; with no connection yet it is visible but disabled,
    // and its hint gives the reason.
    RegisterMapper(services->window);
    QAction *mapping = services->commands.action(Cmd::ActMapping);
    EXPECT_EQ(mapping->text(), "Mapping database to XML");
    EXPECT_TRUE(mapping->isVisible());
    EXPECT_FALSE(mapping->isEnabled());
    EXPECT_EQ(mapping->statusTip(), "Mapping database to XML: connect to a database first");
    EXPECT_EQ(mapping->toolTip(), mapping->statusTip());
    clickMapping();
    // A click on the disabled item must open no form.
    EXPECT_EQ(mapperWindows(), 0);

    // The offline half above has already run by the time the test is skipped.
    if (!testdb::available())
        GTEST_SKIP() << "ORLENTA_TEST_DB_* not set: run through scripts/test";
    connect();
    ASSERT_TRUE(services->connection.isConnect);
    EXPECT_TRUE(mapping->isEnabled());
    EXPECT_EQ(mapping->statusTip(), "Mapping database to XML");
    clickMapping();
    ASSERT_EQ(mapperWindows(), 1);
    // The form just opened is the last subwindow.
    auto *form = qobject_cast<TOQBForm *>(windows().constLast()->widget());
    EXPECT_TRUE(form->windowTitle().startsWith("Mapper builder ["));
    EXPECT_TRUE(windows().constLast()->isMaximized());

    windows().constLast()->close();
    // Disconnecting turns the item back to disabled and restores the hint.
    services->commands.action(Cmd::actDisconnect)->trigger();
    EXPECT_FALSE(mapping->isEnabled());
    EXPECT_EQ(mapping->statusTip(), "Mapping database to XML: connect to a database first");
}

} // namespace
