/*
 * Tests TDataseProvider in three parts. First the static BuildStatement, which puts a value in
 * place of a placeholder as a quoted name or a string literal, chosen by the dialect and the
 * quotes around the placeholder. Then the session rules of OpenQuery and the text of the in-memory
 * data set. Last, against the test MariaDB server, column values as text, whole-row text and the
 * errors statements raise. The database fixture gives its connection to the provider in SetUp and
 * clears it in TearDown before the connection is removed.
 */
#include "database/dataseprovider.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <thread>

namespace {

using Dialect = TDataseProvider::Dialect;

// One BuildStatement call: dialect, statement text, placeholder, value and the expected text.
struct StatementCase {
    Dialect dialect;
    const char *statement, *placeholder, *value, *expected;
};

TEST(DataseProvider, BuildsStatementsForEachDialect)
{
    // Placeholders match without regard to case, and an empty value leaves the placeholder. In
    // MySQL a plain name goes in bare and anything else in backticks, with inner backticks
    // doubled. Inside single quotes the value becomes a literal with quotes and backslashes
    // doubled: "O'Br\ien" gives 'O''Br\\ien'. In both Oracle cases the value becomes a string
    // literal.
    const StatementCase cases[] = {
        {Dialect::MySql, "show columns from :table_name", ":table_name", "orders",
         "show columns from orders"},
        {Dialect::MySql, "show columns from :TABLE_NAME", ":table_name", "orders",
         "show columns from orders"},
        {Dialect::MySql, "show columns from :table_name", ":table_name", "",
         "show columns from :table_name"},
        // Anything but a plain name is quoted so it stays one name.
        {Dialect::MySql, "show columns from :table_name", ":table_name", "order items",
         "show columns from `order items`"},
        {Dialect::MySql, "show columns from :table_name", ":table_name", "x; drop table y",
         "show columns from `x; drop table y`"},
        // So is a reserved word or a name that begins with a digit; other keywords stay bare.
        {Dialect::MySql, "show columns from :table_name", ":table_name", "Group",
         "show columns from `Group`"},
        {Dialect::MySql, "show columns from :table_name", ":table_name", "select",
         "show columns from `select`"},
        {Dialect::MySql, "show columns from :table_name", ":table_name", "1e5",
         "show columns from `1e5`"},
        {Dialect::MySql, "show columns from :table_name", ":table_name", "status",
         "show columns from status"},
        {Dialect::MySql, "select * from `:t`", ":t", "a`b", "select * from `a``b`"},
        {Dialect::MySql, "select * from t where n = ':t'", ":t", "O'Br\\ien",
         "select * from t where n = 'O''Br\\\\ien'"},
        // A quote escaped inside a literal doesn't end it.
        {Dialect::MySql, "select 'it\\'s', :t", ":t", "a b", "select 'it\\'s', `a b`"},
        {Dialect::Oracle, "select * from user_tab_columns where table_name = :table_name",
         ":table_name", "O'BRIEN",
         "select * from user_tab_columns where table_name = 'O''BRIEN'"},
        {Dialect::Oracle, "select :T from dual", ":t", "x", "select 'x' from dual"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDataseProvider::BuildStatement(c.dialect, c.statement, c.placeholder, c.value),
                  QString::fromUtf8(c.expected))
            << c.statement << " <- " << c.value;

    // Object names of a resource: names in bare positions, literals inside quotes.
    const StatementCase names[] = {
        {Dialect::Oracle, "select * from [N] where t = '[N]'", "[N]", "EMP",
         "select * from EMP where t = 'EMP'"},
        {Dialect::Oracle, "select * from [N] where t = '[N]'", "[N]", R"(A "B')",
         R"(select * from "A ""B'" where t = 'A "B''')"},
        {Dialect::MySql, "show columns from [N]", "[N]", "a b", "show columns from `a b`"},
        // Each part of a qualified name is a name of its own.
        {Dialect::MySql, "select * from [N]", "[N]", "shop.customer", "select * from shop.customer"},
        {Dialect::MySql, "select * from [N]", "[N]", "shop.order", "select * from shop.`order`"},
        {Dialect::MySql, "select * from [N]", "[N]", "my shop.1x", "select * from `my shop`.`1x`"},
        {Dialect::Oracle, "select * from [N]", "[N]", "HR.A B", R"(select * from HR."A B")"},
        // Inside a longer name the value goes in as it is, unless it brings characters no
        // name holds: then the whole name is quoted.
        {Dialect::MySql, "select * from tbl_[N]", "[N]", "order", "select * from tbl_order"},
        {Dialect::MySql, "select [N]_id, x.[N] from t", "[N]", "6", "select 6_id, x.`6` from t"},
        {Dialect::MySql, "select * from [N]_[N]", "[N]", "a", "select * from a_a"},
        {Dialect::MySql, "select * from tbl_[N]", "[N]", "a; drop t", "select * from `tbl_a; drop t`"},
        {Dialect::Oracle, "select * from T_[N]", "[N]", "DATE", "select * from T_DATE"},
        // Oracle quotes its own reserved words (pseudo-columns among them) and names that
        // begin with a digit; MySQL's reserved words that Oracle takes bare stay bare.
        {Dialect::Oracle, "select [N] from t", "[N]", "DATE", R"(select "DATE" from t)"},
        {Dialect::Oracle, "select * from [N]", "[N]", "HR.rowid", R"(select * from HR."rowid")"},
        {Dialect::Oracle, "select * from [N]", "[N]", "2018_SALES", R"(select * from "2018_SALES")"},
        {Dialect::Oracle, "select * from [N]", "[N]", "KEY", "select * from KEY"},
        {Dialect::MySql, "select * from [N]", "[N]", "DATE", "select * from DATE"},
    };
    // With the last argument true the value is an object name. Bare positions get a name, quoted
    // in backticks or double quotes as the dialect needs, while inside single quotes it becomes a
    // literal. Each dotted part is judged alone, so "shop.order" gives shop.`order`. "6" stays
    // bare within 6_id but is quoted alone after "x." because it begins with a digit.
    for (const auto &c : names)
        EXPECT_EQ(TDataseProvider::BuildStatement(c.dialect, c.statement, c.placeholder, c.value,
                                                  true),
                  QString::fromUtf8(c.expected))
            << c.statement << " <- " << c.value;
}

TEST(DataseProvider, NoSessionGivesNothingAndNoError)
{
    TDataseProvider provider;
    // Without a session OpenQuery gives no data set.
    EXPECT_EQ(provider.OpenQuery("select 1"), nullptr);
    // A session of another driver kind also gives null, without throwing.
    provider.setSession(QSqlDatabase::addDatabase("QSQLITE", "provider-other-kind"));
    EXPECT_EQ(provider.OpenQuery("select 1"), nullptr);
    // The session is cleared before the connection is removed, so the provider holds no handle to
    // it.
    provider.clearSession();
    QSqlDatabase::removeDatabase("provider-other-kind");
}

TEST(DataseProvider, OracleSessionWithoutDriverSaysSo)
{
    // The error can only be seen where no Oracle driver is installed.
    if (TDataseProvider::OracleDriverAvailable())
        GTEST_SKIP() << "an Oracle driver is installed here";
    TDataseProvider provider;
    {
        // QOCI gives the Oracle dialect even though the driver can't be loaded.
        provider.setSession(QSqlDatabase::addDatabase("QOCI", "provider-oracle"));
        EXPECT_EQ(provider.dialect(), Dialect::Oracle);
        try {
            provider.OpenQuery("select * from tab");
            FAIL() << "no error";
        } catch (const EGeneratorError &e) {
            // The message is the fixed prefix with two spaces, the statement, "\n\r", then the
            // provider's text about the missing driver.
            EXPECT_EQ(e.message(),
                      QString("Error executing the statement SQL:  select * from tab\n\r")
                          + TDataseProvider::OracleDriverMissingText);
        }
        provider.clearSession();
    }
    QSqlDatabase::removeDatabase("provider-oracle");
}

TEST(DataseProvider, ValueTextOfMemoryRows)
{
    // Column names and rows of variants: a null, a byte array that isn't valid UTF-8, a date and a
    // date-time.
    TMemoryDataSet ds({"a", "b"}, {{QVariant(), QByteArray("\xe9t\xe9")},
                                   {QDate(2001, 2, 3), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6))}});
    EXPECT_EQ(ds.RecordCount(), 2);
    // A null field reads as empty text but still reports IsNull.
    EXPECT_EQ(ds.FieldText(0), "");
    EXPECT_TRUE(ds.IsNull(0));
    EXPECT_EQ(ds.FieldText(1), QString::fromUtf8("été"));
    ds.Next();
    // Dates come out as yyyy-MM-dd, and date-times add a space and the time.
    EXPECT_EQ(ds.FieldText(0), "2001-02-03");
    EXPECT_EQ(ds.FieldText(1), "2001-02-03 04:05:06");
    // FieldIndex ignores case.
    EXPECT_EQ(ds.FieldIndex("B"), 1);
    ds.Next();
    // There are two rows, so the second Next runs past the end.
    EXPECT_TRUE(ds.Eof());
}

class DataseProviderDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORLENTA_REQUIRE_TEST_DB();
        db = testdb::open("provider-db");
        ASSERT_TRUE(db.isOpen());
        // The provider runs its statements on this same connection, which the temporary table in a
        // later test relies on.
        provider.setSession(db);
    }
    void TearDown() override
    {
        provider.clearSession();
        // The fixture's copy is dropped before removeDatabase, which Qt warns about while a
        // connection is still in use; the provider's session is cleared first for the same reason.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("provider-db");
    }
    QSqlDatabase db;
    TDataseProvider provider;
};

TEST_F(DataseProviderDb, ShowColumnsThroughThePlaceholder)
{
    // The table name replaces the placeholder, and MySQL's SHOW COLUMNS puts the column name in
    // its first field, "Field".
    auto ds = provider.OpenQuery("show columns from :table_name", ":table_name", "gen_dept");
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->FieldName(0), "Field");
    EXPECT_TRUE(ds->HasRecords());
    QStringList names;
    for (; !ds->Eof(); ds->Next())
        names << ds->FieldText(0);
    EXPECT_EQ(names, QStringList({"dept_id", "dept_name"}));
}

TEST_F(DataseProviderDb, ColumnTypesAsText)
{
    auto ds = provider.OpenQuery("select emp_id, full_name, nick, salary, ratio, hired, updated,"
                                 " photo from gen_employee order by emp_id");
    ASSERT_NE(ds, nullptr);
    // Decimals keep their scale ("1234.50", "0.00"), dates and date-times use the memory set's
    // formats, and NULLs read as empty text.
    const QStringList first = {"1", "Ada Lovelace", "ada", "1234.50", "0.25", "1843-07-01",
                               "2020-01-02 03:04:05", "ABC"};
    const QStringList second = {"2", QString::fromUtf8("Zoë Ångström"), "", "0.00", "", "", "", ""};
    for (const QStringList &expected : {first, second}) {
        ASSERT_FALSE(ds->Eof());
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_EQ(ds->FieldText(i), expected[i]) << ds->FieldName(i).toStdString();
        ds->Next();
    }
    // The third row: text outside Latin-1 reads back unchanged, and its nick is NULL.
    EXPECT_EQ(ds->FieldText(1), QString::fromUtf8("Ελένη Παπαδοπούλου"));
    EXPECT_TRUE(ds->IsNull(2));
}

// A row's text read in one go must be what the driver gives field by field, for every
// column type, NULLs, signs, zero padding and extreme values included.
TEST_F(DataseProviderDb, RowTextIsTheFieldTextOfEveryType)
{
    QSqlQuery setup(db);
    // A temporary table is visible only to the connection that made it, so it is created on the
    // provider's own connection.
    ASSERT_TRUE(setup.exec(
        "create temporary table row_types (ti tinyint, tu tinyint unsigned, si smallint,"
        " mi mediumint unsigned, i int, iz int(5) zerofill, bi bigint, bu bigint unsigned,"
        " de decimal(20,6), fl float, db double, bt bit(4), yr year, d date, dt datetime,"
        " tm time, ch char(3), vc varchar(20), tx text, vb varbinary(4), en enum('a','b'),"
        " js json)")) << setup.lastError().text().toStdString();
    // Three rows: extreme and signed values, zeros including zero dates, and all NULLs.
    ASSERT_TRUE(setup.exec(
        "insert into row_types values"
        " (-128, 255, -32768, 16777215, -2147483648, 42, -9223372036854775808,"
        " 18446744073709551615, -12345678901234.000001, 1.5, -2.25e-300, b'1010', 2024,"
        " '2001-12-31', '2020-01-02 03:04:05', '-838:59:59', 'a', 'Zoë', 'x\ty', X'00FF41',"
        " 'b', '{\"k\": [1, 2]}'),"
        " (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, b'0', 1901, '0000-00-00', '0000-00-00 00:00:00',"
        " '00:00:00', '', '', '', '', 'a', 'null'),"
        " (null, null, null, null, null, null, null, null, null, null, null, null, null,"
        " null, null, null, null, null, null, null, null, null)"))
        << setup.lastError().text().toStdString();
    const QString columns = "ti, tu, si, mi, i, iz, bi, bu, de, fl, db, bt, yr, d, dt, tm, ch,"
                            " vc, tx, vb, en, js";
    // A plain select of every type, computed and grouped columns, and the employee table each
    // yield three rows. RowText must equal the list built with FieldText.
    for (const QString &statement :
         {"select " + columns + " from row_types",
          QString("select -ti, ti + 1, i * 2, count(*), sum(de), avg(i), concat(vc, '!') from row_types"
          " group by ti, i, vc"),
          QString("select emp_id, full_name, nick, salary, ratio, hired, updated, photo"
                  " from gen_employee order by emp_id")}) {
        auto ds = provider.OpenQuery(statement);
        ASSERT_NE(ds, nullptr);
        int rows = 0;
        for (; !ds->Eof(); ds->Next(), ++rows) {
            QStringList fieldByField;
            for (int i = 0; i < ds->FieldCount(); ++i)
                fieldByField << ds->FieldText(i);
            EXPECT_EQ(ds->RowText(), fieldByField) << statement.toStdString() << " row " << rows;
        }
        EXPECT_EQ(rows, 3) << statement.toStdString();
    }
    // In descending iz order the first row has 42, which RowText gives without zero padding; the
    // unsigned 64-bit maximum and the decimal digits stay intact.
    auto ds = provider.OpenQuery("select iz, bu, de, vc, tx from row_types order by iz desc");
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->RowText(), QStringList({"42", "18446744073709551615", "-12345678901234.000001",
                                          QString::fromUtf8("Zoë"), "x\ty"}));
}

TEST_F(DataseProviderDb, FailingStatementQuotesTheUnreplacedText)
{
    // Neither value runs as extra SQL. The second is quoted as one table name, so the statement
    // only fails, and gen_audit keeps its one row, as the count after the loop shows. The message
    // quotes the statement with the placeholder still in it.
    for (const char *value : {"no_such_table", "gen_dept; drop table gen_audit"}) {
        try {
            provider.OpenQuery("show columns from :table_name", ":table_name", value);
            FAIL() << value;
        } catch (const EGeneratorError &e) {
            EXPECT_TRUE(e.message().startsWith(
                "Error executing the statement SQL:  show columns from :table_name\n\r"))
                << e.what();
        }
    }
    auto rest = provider.OpenQuery("select count(*) from gen_audit");
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->FieldText(0), "1");
    try {
        // A syntax error carries the server's own text.
        provider.OpenQuery("selec nothing");
        FAIL();
    } catch (const EGeneratorError &e) {
        EXPECT_TRUE(e.message().contains("SQL syntax")) << e.what();
    }
}

TEST_F(DataseProviderDb, StatementWithoutRowsGivesEmptySet)
{
    auto ds = provider.OpenQuery("select * from gen_dept where dept_id < 0");
    ASSERT_NE(ds, nullptr);
    // A statement without rows still gives a data set with its columns.
    EXPECT_FALSE(ds->HasRecords());
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldCount(), 2);
}

// A server that restarts ends the program's session: the next statement opens it again, so
// that scripts and template generation go on without the user connecting again.
TEST_F(DataseProviderDb, AConnectionTheServerEndedIsOpenedAgain)
{
    // Gives the first field, or empty text when OpenQuery returns no data set.
    const auto text = [&](const QString &statement) {
        auto ds = provider.OpenQuery(statement);
        return ds ? ds->FieldText(0) : QString();
    };
    const QString first = text("select connection_id()");
    auto open = provider.OpenQuery("select dept_name from gen_dept where dept_id >= 20 "
                                   "order by dept_id");
    ASSERT_NE(open, nullptr);
    // Ending the server side makes closedByServer true. The next statement opens a new session
    // with a new id, and the "Müller" round trip checks that text still decodes as before.
    testdb::killConnection(first.toLongLong());
    EXPECT_TRUE(TDataseProvider::closedByServer(db));
    const QString second = text("select connection_id()");
    EXPECT_NE(second, first);
    EXPECT_FALSE(TDataseProvider::closedByServer(db));
    EXPECT_EQ(text("select connection_id()"), second);  // a live session is kept
    EXPECT_EQ(text("select 'Müller'"), QString::fromUtf8("Müller"));
    // A data set read before goes on to its end.
    QStringList names;
    // The data set opened before the kill still reads to its end.
    for (; !open->Eof(); open->Next())
        names << open->FieldText(0);
    EXPECT_EQ(names, QStringList({"Sales & Marketing", QString::fromUtf8("Müller GmbH")}));

    // The server can't be reached: the statement fails saying so, and the next one, once
    // it can, connects again.
    testdb::killConnection(second.toLongLong());
    const QString password = db.password();
    // With a wrong password the reopening fails. The message holds the server's refusal and says
    // the next statement will connect again, which "select 2" shows once the password is restored.
    db.setPassword("not the password");
    try {
        provider.OpenQuery("select 1");
        FAIL();
    } catch (const EGeneratorError &e) {
        EXPECT_TRUE(e.message().startsWith(
            "Error executing the statement SQL:  select 1\n\rThe connection to the database "
            "server was lost and could not be opened again (Access denied"))
            << e.what();
        EXPECT_TRUE(e.message().endsWith(
            "). Once the server is running, the next statement connects again."))
            << e.what();
    }
    db.setPassword(password);
    EXPECT_EQ(text("select 2"), "2");

    // Lost while the server runs it: the statement is not sent twice; the next one goes.
    const qint64 id = testdb::connectionId(db);
    // The connection is ended 300 ms into a five-second statement. The provider reopens the
    // connection but doesn't send the statement again, and says so after the driver's error text.
    std::thread killer([id] {
        QThread::msleep(300);
        testdb::killConnection(id);
    });
    try {
        provider.OpenQuery("select sleep(5)");
        ADD_FAILURE();
    } catch (const EGeneratorError &e) {
        EXPECT_TRUE(
            e.message().startsWith("Error executing the statement SQL:  select sleep(5)\n\r"))
            << e.what();
        EXPECT_TRUE(e.message().endsWith(
            "during query. The connection to the database server has been opened again; the "
            "statement was not repeated, as the server may have run it."))
            << e.what();
    }
    // A std::thread still joinable when destroyed ends the program, so the killer is joined before
    // the test goes on.
    killer.join();
    EXPECT_EQ(text("select 3"), "3");
}

} // namespace
