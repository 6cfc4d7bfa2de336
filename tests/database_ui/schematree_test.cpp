// The schema tree: tables under "Tables", fields and types read at every expansion.
#include "database/connectionstate.h"
#include "database/ui/tablelists.h"
#include "database/ui/schematree.h"
#include "database/dataseprovider.h"
#include "../database/testsession.h"

#include <gtest/gtest.h>

namespace {
class CountingLists : public ITableListProvider {
public:
    std::optional<QStringList> OpenTableList() override
    {
        if (tablesFail)
            throw std::runtime_error("no tables");
        return QStringList{"orders", "items"};
    }
    std::vector<TColumnInfo> OpenColumnList(const QString &table) override
    {
        ++columnCalls;
        if (columnsFail)
            throw std::runtime_error("no columns");
        return {{table + "_id", "int(11)"}, {"note", "text"}};
    }
    bool tablesFail = false, columnsFail = false;
    int columnCalls = 0;
};

QStringList texts(const QTreeWidgetItem *item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0) + ":"
                   + item->child(i)->data(0, TSchemaTree::kImageRole).toString();
    return out;
}
} // namespace

TEST(SchemaTree, TablesFieldsAndTypesWithTheirImages)
{
    CountingLists lists;
    TConnectionState state;
    TSchemaTree tree(lists, state);
    tree.LoadSchemaTree();
    EXPECT_EQ(tree.root()->text(0), QStringLiteral("Tables"));
    EXPECT_EQ(tree.root()->data(0, TSchemaTree::kImageRole).toInt(), 63);
    EXPECT_EQ(tree.root()->childCount(), 0);

    state.isConnect = true;
    tree.LoadSchemaTree();
    EXPECT_EQ(texts(tree.root()), (QStringList{"orders:115", "items:115"}));
    QTreeWidgetItem *orders = tree.root()->child(0);
    EXPECT_EQ(texts(orders), QStringList{"orders:-1"});
    EXPECT_TRUE(tree.root()->isExpanded());

    orders->setExpanded(true);
    EXPECT_EQ(texts(orders), (QStringList{"orders_id:128", "note:128"}));
    EXPECT_EQ(texts(orders->child(0)), QStringList{"int(11):102"});
    // Every expansion reads the fields again; a field's own expansion reads nothing.
    orders->setExpanded(false);
    orders->setExpanded(true);
    EXPECT_EQ(lists.columnCalls, 2);
    orders->child(0)->setExpanded(true);
    tree.root()->setExpanded(false);
    tree.root()->setExpanded(true);
    EXPECT_EQ(lists.columnCalls, 2);

    // A failing column list keeps the children; a failing table list leaves the root alone.
    lists.columnsFail = true;
    orders->setExpanded(false);
    orders->setExpanded(true);
    EXPECT_EQ(orders->childCount(), 2);
    // A table never read shows the error in place of its stand-in child, and reads its
    // fields once the list works again.
    QTreeWidgetItem *items = tree.root()->child(1);
    items->setExpanded(true);
    EXPECT_EQ(texts(items), QStringList{"no columns:-1"});
    lists.columnsFail = false;
    items->setExpanded(false);
    items->setExpanded(true);
    EXPECT_EQ(texts(items), (QStringList{"items_id:128", "note:128"}));
    lists.tablesFail = true;
    tree.LoadSchemaTree();
    EXPECT_EQ(tree.root()->childCount(), 0);
}

TEST(SchemaTree, ShowsTheTestServersSchema)
{
    ORLENTA_REQUIRE_TEST_DB();
    TDataseProvider provider;
    provider.setSession(OpenTestSession());
    TConnectionState state;
    state.isConnect = true;
    state.DBActive = 1;
    TDatabaseTableLists lists(state, provider);
    TSchemaTree tree(lists, state);
    tree.LoadSchemaTree();
    // The table and its stand-in child.
    const QList<QTreeWidgetItem *> customer =
        tree.findItems("customer", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(customer.size(), 2);
    customer[0]->setExpanded(true);
    ASSERT_GE(customer[0]->childCount(), 2);
    EXPECT_EQ(customer[0]->child(1)->text(0), QStringLiteral("name"));
    EXPECT_EQ(customer[0]->child(1)->child(0)->text(0), QStringLiteral("varchar(60)"));
    DbConnection::CloseSession(provider);
}
