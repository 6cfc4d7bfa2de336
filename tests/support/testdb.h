#pragma once
// The private MariaDB server that scripts/test starts. Its location comes from the
// ORLENTA_TEST_DB_* variables; tests that need it skip when they are not set.
#include <QSqlDatabase>
#include <QString>

namespace testdb {

struct Params {
    QString host, socket, user, password, database;
    int port = 0;
};

// True when scripts/test (or the developer) has set up a test server.
bool available();
Params params();
// Opens a new named QMYSQL connection to the fixture database; check isOpen().
QSqlDatabase open(const QString &connectionName);
// The server's number of the session's connection.
qint64 connectionId(const QSqlDatabase &session);
// Ends the connection from the server's side, as a server restart does, and waits until the
// server has let it go. From any thread.
void killConnection(qint64 id);

} // namespace testdb

#define ORLENTA_REQUIRE_TEST_DB()                                                    \
    do {                                                                             \
        if (!testdb::available())                                                    \
            GTEST_SKIP() << "ORLENTA_TEST_DB_* not set: run through scripts/test";   \
    } while (0)
