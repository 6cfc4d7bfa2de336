// Set table: the list, OK and the ways out without a choice.
#include "../database/fakeprovider.h"

#include "database/ui/settabledialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The packet names its statement in SQL_QUERY and its kind in TYPE; with it the label reads Table
// of join, while plain SQL in the editor gives Value of join and an empty list.
const QString kResource = QStringLiteral(
    "<DATAPACKET><OBJECT_LIST><SQL_QUERY>show tables</SQL_QUERY><TYPE>table</TYPE>"
    "</OBJECT_LIST></DATAPACKET>");

struct SetTable : ::testing::Test {
    // The fake provider answers show tables with one Name column and two rows, so the combo box
    // lists orders then items and starts on orders.
    SetTable() { provider.answers["show tables"] = {{"Name"}, {{"orders"}, {"items"}}}; }
    FakeProvider provider;
};
} // namespace

TEST_F(SetTable, OkTakesTheChosenTableAndEveryOtherWayOutLeavesItEmpty)
{
    TformOptionsXDB dialog(kResource, QString(), provider);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set table"));
    EXPECT_EQ(dialog.findChild<QLabel *>("cxLaPrefix")->text(), QStringLiteral("Table of join"));
    auto *tables = dialog.findChild<QComboBox *>("coboTables");
    EXPECT_EQ(tables->currentText(), QStringLiteral("orders"));
    EXPECT_FALSE(tables->isEditable());
    dialog.show();
    // Choosing the second entry before OK is what makes SelectedTable items rather than the
    // starting orders.
    tables->setCurrentIndex(1);
    QTest::mouseClick(dialog.findChild<QPushButton *>("BuOk"), Qt::LeftButton);
    EXPECT_EQ(dialog.SelectedTable, QStringLiteral("items"));

    TformOptionsXDB cancelled(kResource, QString(), provider);
    cancelled.show();
    QTest::mouseClick(cancelled.findChild<QPushButton *>("BuCancel"), Qt::LeftButton);
    EXPECT_TRUE(cancelled.SelectedTable.isEmpty());
    TformOptionsXDB escaped(kResource, QString(), provider);
    escaped.show();
    // Escape closes the dialog like Cancel: it is hidden and nothing is chosen.
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_FALSE(escaped.isVisible());
    EXPECT_TRUE(escaped.SelectedTable.isEmpty());

    // An editor holding plain SQL: an empty list, and OK gives nothing.
    TformOptionsXDB plain(QStringLiteral("select 1"), QString(), provider);
    EXPECT_EQ(plain.findChild<QLabel *>("cxLaPrefix")->text(), QStringLiteral("Value of join"));
    plain.BuOkClick();
    EXPECT_TRUE(plain.SelectedTable.isEmpty());
}

TEST_F(SetTable, AFailingStatementEndsTheConstruction)
{
    // With no answers the fake provider throws on show tables, and the constructor passes the
    // runtime_error on, so no dialog is built.
    provider.answers.clear();
    EXPECT_THROW(TformOptionsXDB(kResource, QString(), provider), std::runtime_error);
}
