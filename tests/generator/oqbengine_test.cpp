/*
 * Tests TOQBEngineGBL's SQL statements and result handling. Before setDBActive is called the
 * engine has no statements and no result set. With 1 it produces show-style statements that
 * back-quote names, and with 2 it produces queries over user_tab_comments and user_tab_columns. A
 * fixture opens the test database, builds statements from query models with QBSql::Build, runs
 * them through the engine and counts the rows. Each test must call Notification before the
 * connection is removed.
 */
#include "generator/oqbengine.h"
#include "generator/qbfile.h"
#include "generator/sqlbuilder.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

namespace {

TEST(OQBEngine, StatementsOfEachKind)
{
    // Without setDBActive, LoadTableList leaves the list empty instead of failing.
    TOQBEngineGBL engine;
    engine.setSessionName(QSqlDatabase());
    EXPECT_EQ(engine.tableListStatement(), "");
    EXPECT_EQ(engine.ResultDataSet(), nullptr);
    engine.LoadTableList();
    EXPECT_TRUE(engine.tableList.isEmpty());

    engine.setDBActive(1);
    engine.setSessionName(QSqlDatabase());
    EXPECT_EQ(engine.tableListStatement(), "show tables");
    EXPECT_EQ(engine.fieldListText("T"), "show columns from T");
    // Only a name that needs it is back-quoted: "T" stays bare, "a b" becomes `a b`.
    EXPECT_EQ(engine.fieldListText("a b"), "show columns from `a b`");
    EXPECT_NE(engine.ResultDataSet(), nullptr);

    engine.setDBActive(2);
    engine.setSessionName(QSqlDatabase());
    EXPECT_EQ(engine.tableListStatement(), "SELECT TABLE_NAME \"Name\", COMMENTS FROM "
                                           "user_tab_comments WHERE table_type ='TABLE'");
    // The statement form keeps a :table_name bind, while fieldListText below puts the name in as a
    // literal.
    EXPECT_EQ(engine.fieldListStatement(),
              "SELECT  column_name \"Field\", data_type \"Type\" FROM user_tab_columns "
              "WHERE table_name = :table_name");
    // The single quote in the name is doubled inside the literal: O'T becomes 'O''T'.
    EXPECT_EQ(engine.fieldListText("O'T"),
              "SELECT  column_name \"Field\", data_type \"Type\" FROM user_tab_columns "
              "WHERE table_name = 'O''T'");
    EXPECT_TRUE(engine.ChooseDatabase());
    // Notification drops the result set that was available before, so ResultDataSet is null again.
    engine.Notification();
    EXPECT_EQ(engine.ResultDataSet(), nullptr);
}

TEST(OQBEngine, OracleWithoutDriverReportsIt)
{
    // The test expects the Oracle table listing to fail, so it only makes sense where no driver is
    // installed.
    if (TDataseProvider::OracleDriverAvailable())
        GTEST_SKIP() << "an Oracle driver is installed here";
    {
        TOQBEngineGBL engine;
        engine.setDBActive(2);
        engine.setSessionName(QSqlDatabase::addDatabase("QOCI", "oqb-oracle"));
        try {
            engine.LoadTableList();
            FAIL();
        } catch (const EGeneratorError &e) {
            // The message carries two spaces after "SQL:" and then the failed statement.
            EXPECT_TRUE(e.message().startsWith(
                "Error executing the statement SQL:  SELECT TABLE_NAME"))
                << e.what();
        }
        // The engine lives in its own block, so it is gone before removeDatabase is called for the
        // connection it used.
        engine.Notification();
    }
    QSqlDatabase::removeDatabase("oqb-oracle");
}

class OQBEngineDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORLENTA_REQUIRE_TEST_DB();
        db = testdb::open("oqb-db");
        ASSERT_TRUE(db.isOpen());
        engine.setDBActive(1);
        engine.setSessionName(db);
    }
    void TearDown() override
    {
        // Notification runs first, then the fixture's handle is cleared, and only then is the
        // named connection removed.
        engine.Notification();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("oqb-db");
    }
    // The model's statement run through the engine; the number of rows it gave.
    int run(const TQBModelData &model)
    {
        // An empty optional fails the expectation, and the run then goes on with an empty query
        // text.
        const auto sql = QBSql::Build(model, engine.useTableAliases, QBSql::Dialect::MySql);
        EXPECT_TRUE(sql.has_value());
        // The previous result is closed before the new text is set and opened, so each call counts
        // only its own statement.
        engine.CloseResult();
        engine.SetQueryText(sql.value_or(QString()));
        engine.OpenResult();
        return engine.ResultDataSet()->rowCount();
    }
    // A model of the tables with the fields the engine lists.
    TQBModelData modelOf(const QStringList &tables)
    {
        TQueryModel model;
        for (const QString &t : tables) {
            // LoadFieldList leaves its result in engine.fieldList, which is read straight after,
            // so the two calls must stay in this order for each table.
            engine.LoadFieldList(t);
            model.addTable(t, engine.fieldList);
        }
        return model.data();
    }
    QSqlDatabase db;
    TOQBEngineGBL engine;
};

TEST_F(OQBEngineDb, TableAndFieldLists)
{
    engine.LoadTableList();
    EXPECT_TRUE(engine.tableList.contains("gen_dept"));
    EXPECT_TRUE(engine.tableList.contains("gen_employee"));
    engine.LoadFieldList("gen_dept");
    // The field list starts with "*", then lists the columns in table order.
    EXPECT_EQ(engine.fieldList, QStringList({"*", "dept_id", "dept_name"}));
    EXPECT_THROW(engine.LoadFieldList("no_such_table"), EGeneratorError);
}

TEST_F(OQBEngineDb, BuiltStatementOfEachOperatorAndJoinRuns)
{
    TQBModelData m = modelOf({"gen_employee", "gen_dept"});
    m.columns = {{"full_name", "gen_employee", "Show", "Asc", "", ""},
                 {"dept_name", "gen_dept", "Show", "", "", ""}};
    // emp.dept_id (field 2) against dept.dept_id (field 1); employees 1 and 2 have a
    // department, employee 3 none.
    const int expectedRows[3][6] = {{2, 3, 1, 5, 3, 4}, {3, 4, 3, 6, 4, 5}, {3, 4, 3, 5, 4, 4}};
    for (int join = 0; join < 3; ++join)
        for (int op = 0; op < 6; ++op) {
            m.links = {{"gen_employee", 2, "gen_dept", 1, op, join}};
            EXPECT_EQ(run(m), expectedRows[join][op]) << "join " << join << " op " << op;
        }
    // Join kind 3 builds a statement that the server rejects, so run throws from OpenResult.
    m.links = {{"gen_employee", 2, "gen_dept", 1, 0, 3}};
    try {
        run(m);
        FAIL() << "MariaDB has no FULL OUTER JOIN";
    } catch (const EGeneratorError &e) {
        EXPECT_TRUE(e.message().startsWith("Error executing the statement SQL:  SELECT"))
            << e.what();
    }
}

TEST_F(OQBEngineDb, OddNamesAndChainedJoinsRun)
{
    QSqlQuery q(db);
    // Back quotes let the table and column names hold a space and a comma.
    ASSERT_TRUE(q.exec("CREATE TABLE IF NOT EXISTS `qb odd,name` (`dept id` INT, `label, x` "
                       "VARCHAR(10))"));
    ASSERT_TRUE(q.exec("DELETE FROM `qb odd,name`"));
    ASSERT_TRUE(q.exec("INSERT INTO `qb odd,name` VALUES (10, 'ten'), (99, 'none')"));
    engine.LoadFieldList("qb odd,name");
    // Names with a space or a comma stay single entries after "*".
    EXPECT_EQ(engine.fieldList, QStringList({"*", "dept id", "label, x"}));

    TQBModelData m = modelOf({"gen_employee", "gen_dept", "qb odd,name"});
    m.columns = {{"full_name", "gen_employee", "Show", "", "", ""},
                 {"label, x", "qb odd,name", "Show", "", "", ""}};
    // Two links chain the three tables, both with join kind 1; all three employees come back, with
    // the two selected columns.
    m.links = {{"gen_employee", 2, "gen_dept", 1, 0, 1}, {"gen_dept", 1, "qb odd,name", 1, 0, 1}};
    EXPECT_EQ(run(m), 3);
    EXPECT_EQ(engine.ResultDataSet()->columnCount(), 2);
    engine.useTableAliases = false;
    // With aliases off and the second link turned around as join kind 2, the row count is still 3.
    m.links = {{"gen_employee", 2, "gen_dept", 1, 0, 1}, {"qb odd,name", 1, "gen_dept", 1, 0, 2}};
    EXPECT_EQ(run(m), 3);
    engine.CloseResult();
    // After CloseResult the result set still exists but holds no rows.
    EXPECT_EQ(engine.ResultDataSet()->rowCount(), 0);
    q.exec("DROP TABLE `qb odd,name`");
}

} // namespace
