// The table and column lists through the query factory.
#include "../database/fakeprovider.h"

#include "database/connectionstate.h"
#include "database/ui/tablelists.h"
#include "database/dbconnection.h"
#include "../database/testsession.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

TEST(DatabaseLists, EachKnownDatabaseKindAsksTheFactoryAndOthersDoNot)
{
    FakeProvider provider;
    // Each answer is a header row and data rows; the lists take the Name, Field and Type values,
    // so Engine and Null change nothing in the results.
    provider.answers["show table status"] = {{"Name", "Engine"}, {{"orders", "InnoDB"}, {"items", "InnoDB"}}};
    provider.answers["show columns from orders"] = {{"Field", "Type", "Null"},
                                                    {{"id", "int(11)", "NO"}, {"note", "text", "YES"}}};
    // A name with a space is wrapped in backticks, and an answer with no rows yields an empty
    // column list.
    provider.answers["show columns from `odd name`"] = {{"Field", "Type"}, {}};
    // For Oracle the name goes in single quotes with each inner quote doubled, so O'BRIEN becomes
    // 'O''BRIEN'.
    provider.answers["SELECT  column_name \"Field\", data_type \"Type\" FROM user_tab_columns "
                     "WHERE table_name = 'O''BRIEN'"] = {{"Field", "Type"}, {{"ID", "NUMBER"}}};
    TConnectionState state;
    TDatabaseTableLists lists(state, provider);

    // Kinds 0, 7 and -1 are not known: the table list is an empty optional, the column list is
    // empty, and no statement reaches the provider.
    for (int kind : {0, 7, -1}) {
        state.DBActive = kind;
        EXPECT_FALSE(lists.OpenTableList()) << kind;
        EXPECT_TRUE(lists.OpenColumnList("orders").empty()) << kind;
    }
    EXPECT_TRUE(provider.ran.isEmpty());

    state.DBActive = 1;
    EXPECT_EQ(lists.OpenTableList(), (QStringList{"orders", "items"}));
    const std::vector<TColumnInfo> columns = lists.OpenColumnList("orders");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].Field, QStringLiteral("note"));
    EXPECT_EQ(columns[1].Type, QStringLiteral("text"));
    EXPECT_TRUE(lists.OpenColumnList("odd name").empty());
    // The fake has no answer for missing and throws; OpenColumnList lets that error out.
    EXPECT_THROW(lists.OpenColumnList("missing"), std::exception);

    // The provider's dialect also picks the statement: DBActive 2 with Oracle uses the
    // user_tab_columns form, and with Dialect None the table list is empty again.
    provider.kind = TDataseProvider::Dialect::Oracle;
    state.DBActive = 2;
    ASSERT_EQ(lists.OpenColumnList("O'BRIEN").size(), 1u);
    provider.kind = TDataseProvider::Dialect::None;
    EXPECT_FALSE(lists.OpenTableList());
}

TEST(DatabaseLists, ListsTheTestServersTablesAndColumns)
{
    ORLENTA_REQUIRE_TEST_DB();
    TDataseProvider provider;
    provider.setSession(OpenTestSession());
    TConnectionState state;
    state.DBActive = 1;
    TDatabaseTableLists lists(state, provider);
    const std::optional<QStringList> tables = lists.OpenTableList();
    ASSERT_TRUE(tables);
    EXPECT_TRUE(tables->contains("customer")) << qPrintable(tables->join(','));
    const std::vector<TColumnInfo> columns = lists.OpenColumnList("customer");
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0].Field, QStringLiteral("id"));
    EXPECT_EQ(columns[0].Type, QStringLiteral("int(11)"));
    try {
        lists.OpenColumnList("no_such_table");
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        // The message holds the statement with its :table_name placeholder rather than the name
        // given, after two spaces.
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            "Error executing the statement SQL:  show columns from :table_name\n\r"))
            << e.what();
    }
    DbConnection::CloseSession(provider);
}
