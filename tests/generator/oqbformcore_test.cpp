/*
 * Tests TOQBFormCore, which ties a query model to an engine. It adds tables, opens and saves model
 * files, clears the model, builds and runs SQL, and loads table lists. FakeEngine serves fixed
 * table and field lists, so most tests need no database. The columnAdded and tableRemoved signals
 * are recorded to check which model changes an open or a clear makes, and in what order. The last
 * test drives the real engine against the test database.
 */
#include "generator/oqbformcore.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// orders.qb is the reference: saving it again must reproduce it byte for byte.
const QString qbDir = QStringLiteral(ORLENTA_FIXTURES "/generator/qb/");

// An engine over lists held in the test; tables not listed cannot be read.
class FakeEngine : public TOQBEngineGBL {
public:
    bool failTables = false;
    void LoadTableList() override
    {
        // When set, the table list fails as a statement would, so the core's handling of that
        // error can be tested.
        if (failTables)
            throw EGeneratorError("Error executing the statement SQL:  show tables");
        // Assigning the list replaces whatever tableList held before.
        tableList = {"ORDERS", "ITEMS", "T"};
    }
    void LoadFieldList(const QString &table) override
    {
        const QMap<QString, QStringList> fields = {
            {"ORDERS", {"*", "ID", "CUSTOMER", "TOTAL"}},
            {"ITEMS", {"*", "ID", "ORDER_ID", "NAME", "PRICE"}},
            {"T", {"*", "ID", "NAME"}}};
        // Any table outside this map throws, which is how AddTable("GONE") fails below.
        if (!fields.contains(table))
            throw EGeneratorError("Table '" + table + "' doesn't exist");
        fieldList = fields[table];
    }
};

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, because the helper returns a value; an unopened file still yields
    // an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(OQBFormCore, OpenSaveAndNew)
{
    FakeEngine engine;
    TOQBFormCore core(engine);
    QStringList told;
    QObject::connect(&core.model(), &TQueryModel::columnAdded,
                     [&](const QString &f, const QString &t) { told << "add " + t + "." + f; });
    QObject::connect(&core.model(), &TQueryModel::tableRemoved,
                     [&](const QString &t) { told << "remove " + t; });
    ASSERT_TRUE(core.AddTable("T"));
    // Adding a table already in the model returns false, while an unknown table lets the engine's
    // error through.
    EXPECT_FALSE(core.AddTable("T"));
    EXPECT_THROW(core.AddTable("GONE"), EGeneratorError);

    // Opening replaces the model: T is removed before the file's columns are added, as the
    // recorded sequence shows.
    core.OpenModel(qbDir + "orders.qb");
    EXPECT_EQ(core.caption(), "Mapper builder [shop]");
    EXPECT_EQ(engine.databaseName(), "shop");
    EXPECT_EQ(engine.aliasList, engine.tableList);
    EXPECT_FALSE(core.options.maximised);
    EXPECT_EQ(told, QStringList({"remove T", "add ORDERS.ID", "add ORDERS.TOTAL", "add ITEMS.NAME",
                                 "add ITEMS.ORDER_ID"}));
    QTemporaryDir dir;
    core.SaveModel(dir.filePath("copy.qb"));
    EXPECT_EQ(readBytes(dir.filePath("copy.qb")), readBytes(qbDir + "orders.qb"));

    // A bad file and one that is not a model file leave the open model as it was.
    QFile bad(dir.filePath("bad.qb"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Putting a letter where a number is expected makes the file unreadable as a model.
    bad.write(readBytes(qbDir + "maximised.qb").replace("T,5,7", "T,5,x"));
    bad.close();
    told.clear();
    EXPECT_THROW(core.OpenModel(bad.fileName()), EGeneratorError);
    EXPECT_THROW(core.OpenModel(dir.filePath("copy.qb") + ".none"), EGeneratorError);
    // A file that is not a model gets its own exception type, EQBNotQueryFile, unlike the bad and
    // missing files.
    EXPECT_THROW(core.OpenModel(ORLENTA_FIXTURES "/db/schema.sql"), EQBNotQueryFile);
    // None of the failed opens touched the model, so no signals were recorded, and the save below
    // still matches orders.qb.
    EXPECT_TRUE(told.isEmpty());
    core.SaveModel(dir.filePath("again.qb"));
    EXPECT_EQ(readBytes(dir.filePath("again.qb")), readBytes(qbDir + "orders.qb"));

    ASSERT_TRUE(core.BuildSql().has_value());
    core.ClearModel();
    EXPECT_TRUE(core.model().tables().isEmpty());
    EXPECT_EQ(core.sql(), "");
    // Clearing emits one removal per table, in the order the tables were added, and empties the
    // SQL.
    EXPECT_EQ(told, QStringList({"remove ORDERS", "remove ITEMS"}));
}

TEST(OQBFormCore, BuildSqlThatStopsLeavesNoSqlToRun)
{
    FakeEngine engine;
    engine.setDBActive(1);
    engine.setSessionName(QSqlDatabase());
    TOQBFormCore core(engine);
    core.AddTable("T");
    // Field 2 of T is NAME in the fake list, so the statement selects T.NAME under the alias T.
    core.model().setChecked("T", 2, true);
    ASSERT_EQ(core.BuildSql().value_or("-"), "SELECT T.NAME\nFROM T T");
    EXPECT_EQ(core.sql(), "SELECT T.NAME\nFROM T T");

    // Hiding the only column leaves nothing to select, so BuildSql gives no value, clears the SQL
    // and emits sqlChanged once.
    core.model().toggleShow(0);
    engine.SetQueryText("select 1");
    QSignalSpy sqlChanged(&core, &TOQBFormCore::sqlChanged);
    EXPECT_FALSE(core.BuildSql().has_value());
    EXPECT_EQ(core.sql(), "");
    EXPECT_EQ(sqlChanged.size(), 1);
    EXPECT_FALSE(core.RunSql());
    // RunSql refuses and leaves the engine's query text as it was.
    EXPECT_EQ(engine.queryText(), "select 1");
}

TEST(OQBFormCore, TableListErrorsAreSwallowed)
{
    FakeEngine engine;
    TOQBFormCore core(engine);
    core.LoadTables();
    EXPECT_EQ(core.caption(), "Mapper builder []");
    engine.setDatabaseName("shop");
    engine.tableList = {"KEPT"};
    engine.failTables = true;
    // The error is swallowed: the old table list stays and the caption does not pick up the
    // database name. ChooseAndLoadTables shows the name once loading succeeds.
    EXPECT_NO_THROW(core.LoadTables());
    EXPECT_EQ(engine.tableList, QStringList("KEPT"));
    EXPECT_EQ(core.caption(), "Mapper builder []");
    engine.failTables = false;
    core.ChooseAndLoadTables();
    EXPECT_EQ(core.caption(), "Mapper builder [shop]");
}

TEST(OQBFormCore, RunSqlFillsTheResult)
{
    ORLENTA_REQUIRE_TEST_DB();
    QSqlDatabase db = testdb::open("oqb-core-db");
    ASSERT_TRUE(db.isOpen());
    {
        TOQBEngineGBL engine;
        engine.setDBActive(1);
        engine.setSessionName(db);
        TOQBFormCore core(engine);
        core.ChooseAndLoadTables();
        EXPECT_TRUE(engine.tableList.contains("gen_big"));
        ASSERT_TRUE(core.AddTable("gen_employee"));
        ASSERT_TRUE(core.AddTable("gen_dept"));
        core.model().setChecked("gen_employee", 3, true); // full_name
        core.model().setChecked("gen_dept", 2, true);     // dept_name
        // Links employee field 2 (dept_id) to dept field 1 (dept_id); the join leaves out the
        // employee without a department, so two rows come back.
        ASSERT_TRUE(core.model().addLink("gen_employee", 2, "gen_dept", 1));
        // Sorting column 0 descending puts the expected name in the first row.
        core.model().setSort(0, "Desc");
        ASSERT_TRUE(core.RunSql());
        QSqlQueryModel *result = engine.ResultDataSet();
        ASSERT_EQ(result->rowCount(), 2);
        EXPECT_EQ(result->columnCount(), 2);
        EXPECT_EQ(result->data(result->index(0, 0)).toString(), QString::fromUtf8("Zoë Ångström"));
        EXPECT_EQ(result->data(result->index(1, 1)).toString(), "Research");

        // Adding "*" with Count and grouping on column 1 gives the COUNT(*) and GROUP BY statement
        // below; the first group counts 1.
        core.model().setChecked("gen_employee", 0, true); // "*"
        core.model().setFunction(2, "Count");
        core.model().toggleGroup(1);
        core.model().setSort(0, "");
        ASSERT_TRUE(core.RunSql());
        EXPECT_EQ(core.sql(), "SELECT gen_employee.full_name,\ngen_dept.dept_name,\n"
                              "COUNT(*)\n"
                              "FROM gen_employee gen_employee,\ngen_dept gen_dept\n"
                              "WHERE gen_employee.dept_id=gen_dept.dept_id\n"
                              "GROUP BY gen_dept.dept_name");
        EXPECT_EQ(result->rowCount(), 2);
        EXPECT_EQ(result->data(result->index(0, 2)).toString(), "1");
        // Notification runs inside the block, before the engine is destroyed and the connection
        // removed.
        engine.Notification();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("oqb-core-db");
}

} // namespace
