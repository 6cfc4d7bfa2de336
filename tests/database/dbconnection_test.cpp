// The connection's derived values and opening a session on the test server.
#include "database/dbconnection.h"

#include "database/connectionstate.h"
#include "database/dataseprovider.h"
#include "support/testdb.h"
#include "testsession.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace DbConnection;

// Checks the connection helpers that work from text (the database kind from a protocol name, the
// port, the Oracle server text and the table-list statement for each kind), then opens, uses and
// closes real sessions. Tests that need the test server start with ORLENTA_REQUIRE_TEST_DB, and
// the rest run anywhere. The session tests end by checking that QSqlDatabase holds no connection
// whose name contains orlenta-session, so a failed open must not leave one registered.
TEST(DbConnection, ProtocolTextsGiveTheDatabaseKindExactly)
{
    // Matching is exact and case-sensitive: "MySQL", an empty text and "mysql " with a trailing
    // space all fall back to the default passed in, here 9.
    const std::pair<const char *, int> cases[] = {
        {"mysql", 1},       {"oracle", 2},      {"postgresql", 3}, {"postgresql-7.2", 4},
        {"interbase-5", 5}, {"interbase-6", 6}, {"MySQL", 9},      {"", 9}, {"mysql ", 9}};
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(DBActiveOf(QString::fromLatin1(text), 9), kind) << text;
}

TEST(DbConnection, PortAndOracleServerText)
{
    EXPECT_EQ(PortOf(QStringLiteral("3307"), 3306), 3307);
    // Text that is not all digits, such as "33o6", gives the default and not a partial number.
    EXPECT_EQ(PortOf(QStringLiteral("33o6"), 3310), 3310);
    EXPECT_EQ(PortOf(QString(), 3310), 3310);
    EXPECT_EQ(OracleServerText("dbhost", "1521", "ORCL"), QStringLiteral("dbhost:1521:ORCL"));
}

TEST(DbConnection, TableListStatementByDatabaseKind)
{
    const QString oracle = QStringLiteral(
        "SELECT TABLE_NAME \"Name\", COMMENTS FROM user_tab_comments WHERE table_type ='TABLE'");
    const QString postgres = QStringLiteral(
        "SELECT tablename as name, tablename as comment FROM pg_tables where tableowner = user");
    const QString interbase = QStringLiteral(
        "select rdb$relation_name as name,''as comment from rdb$relations where "
        "rdb$relation_name not like ('RDB$%')");
    // Kinds 0 and 7 have no statement, so sql keeps its old text "before", yet nameTable is still
    // reset to "Name". Only Oracle (2) reads names from TABLE_NAME. Kinds 3 and 4 share one
    // statement, as do 5 and 6.
    const struct {
        int kind;
        QString sql, nameTable;
    } cases[] = {{0, "before", "Name"},     {1, "show table status", "Name"},
                 {2, oracle, "TABLE_NAME"}, {3, postgres, "Name"},
                 {4, postgres, "Name"},     {5, interbase, "Name"},
                 {6, interbase, "Name"},    {7, "before", "Name"}};
    for (const auto &c : cases) {
        TConnectionState state;
        state.sql = QStringLiteral("before");
        state.nameTable = QStringLiteral("before");
        state.DBActive = c.kind;
        LoadTableListSQL(state);
        EXPECT_EQ(state.sql, c.sql) << c.kind;
        EXPECT_EQ(state.nameTable, c.nameTable) << c.kind;
    }
}

TEST(DbConnection, OracleSaysItsDriverIsMissing)
{
    // Only the missing-driver path can be checked this way, so the test is skipped where a driver
    // is present.
    if (TDataseProvider::OracleDriverAvailable())
        GTEST_SKIP() << "an Oracle driver is installed here";
    TConnectParams params{"oracle", "scott", "tiger", "dbhost", "ORCL", 1521};
    try {
        OpenSession(params, OracleServerText("dbhost", "1521", "ORCL"));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), TDataseProvider::OracleDriverMissingText);
    }
    EXPECT_FALSE(QSqlDatabase::connectionNames().join(',').contains("orlenta-session"));
}

namespace {
// Opens with an empty server text and drops the session if it opened. Returns the error text, or
// an empty string on success.
QString openError(const TConnectParams &params)
{
    try {
        QSqlDatabase db = OpenSession(params, QString());
        DropSession(db);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
} // namespace

TEST(DbConnection, OpensAndClosesASessionOnTheTestServer)
{
    ORLENTA_REQUIRE_TEST_DB();
    QSqlDatabase db = OpenSession(TestServerParams(), QString());
    ASSERT_TRUE(db.isOpen());
    const QString name = db.connectionName();
    TDataseProvider provider;
    provider.setSession(db);
    // Clears the local handle so the provider holds the only copy. Qt treats a connection as still
    // in use while any QSqlDatabase copy of it lives, so closing could not remove it otherwise.
    db = QSqlDatabase();
    auto set = provider.OpenQuery(QStringLiteral("select 6*7 as answer"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->FieldText(0), QStringLiteral("42"));
    // The result set is released before the session closes, so it does not outlive its connection.
    set.reset();
    CloseSession(provider);
    EXPECT_FALSE(provider.session().isValid());
    EXPECT_FALSE(QSqlDatabase::contains(name));
    // Once closed, the provider has no session, and a query gives no result set instead of
    // throwing.
    EXPECT_EQ(provider.OpenQuery(QStringLiteral("select 1")), nullptr);
}

TEST(DbConnection, RefusedConnectsSayWhyWithoutThePassword)
{
    ORLENTA_REQUIRE_TEST_DB();
    TConnectParams wrongPassword = TestServerParams();
    wrongPassword.password = QStringLiteral("not-the-password");
    TConnectParams unknownDatabase = TestServerParams();
    unknownDatabase.instance = QStringLiteral("orlenta_nowhere");
    // Listening and then closing gives a local port that nothing listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    TConnectParams closedPort = TestServerParams();
    closedPort.port = closed.serverPort();
    closed.close();
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TConnectParams silentServer = TestServerParams();
    silentServer.port = silent.serverPort();
    TConnectParams unknownHost = TestServerParams();
    unknownHost.machine = QStringLiteral("no-such-host.invalid");

    const struct {
        const char *label;
        TConnectParams params;
        const char *says;
    } cases[] = {{"wrong password", wrongPassword, "Access denied"},
                 {"unknown database", unknownDatabase, "orlenta_nowhere"},
                 {"closed port", closedPort, "Can't connect"},
                 {"unknown host", unknownHost, "no-such-host.invalid"},
                 {"silent server", silentServer, "Lost connection"}};
    for (const auto &c : cases) {
        QElapsedTimer timer;
        timer.start();
        const QString error = openError(c.params);
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << c.label << ": " << qPrintable(error);
        // Only the wrong-password case carries the replaced password, so only its error is
        // searched for it.
        if (c.params.password == wrongPassword.password) {
            EXPECT_FALSE(error.contains(c.params.password)) << c.label;
        }
        // Each refused attempt must end within the connect timeout plus five seconds, so the
        // silent server cannot hang the run.
        EXPECT_LT(timer.elapsed(), (kConnectTimeoutSeconds + 5) * 1000) << c.label;
    }
    EXPECT_FALSE(QSqlDatabase::connectionNames().join(',').contains("orlenta-session"));
}
