// Proves that the private MariaDB server is reachable through Qt SQL with the
// fixture schema loaded.
#include "support/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(TestDatabase, QtSqlConnectsAndReadsFixtureRows)
{
    ORLENTA_REQUIRE_TEST_DB();
    {
        QSqlDatabase db = testdb::open("testdb_test");
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("SELECT name FROM customer ORDER BY id"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        EXPECT_EQ(names, QStringList({"Ada Lovelace", "Charles Babbage", "O'Brien & Sons"}));
    }
    QSqlDatabase::removeDatabase("testdb_test");
}
