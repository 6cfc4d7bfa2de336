/*
 * Takes the test database settings from ORLENTA_TEST_DB_* environment variables, with defaults for
 * all but the port, and opens MySQL connections with them. connectionId() reports a session's
 * server-side id, and killConnection() kills that id through a helper connection and waits until
 * the server stops listing it.
 */
#include "testdb.h"

#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace testdb {

bool available()
{
    // An unset or empty port means no server, since the port is the one setting without a default.
    return !qEnvironmentVariableIsEmpty("ORLENTA_TEST_DB_PORT");
}

Params params()
{
    Params p;
    p.host = qEnvironmentVariable("ORLENTA_TEST_DB_HOST", "127.0.0.1");
    p.port = qEnvironmentVariableIntValue("ORLENTA_TEST_DB_PORT");
    p.socket = qEnvironmentVariable("ORLENTA_TEST_DB_SOCKET");
    p.user = qEnvironmentVariable("ORLENTA_TEST_DB_USER", "orlenta");
    p.password = qEnvironmentVariable("ORLENTA_TEST_DB_PASSWORD", "orlenta");
    p.database = qEnvironmentVariable("ORLENTA_TEST_DB_NAME", "orlenta_test");
    return p;
}

QSqlDatabase open(const QString &connectionName)
{
    const Params p = params();
    QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", connectionName);
    db.setHostName(p.host);
    db.setPort(p.port);
    db.setUserName(p.user);
    db.setPassword(p.password);
    db.setDatabaseName(p.database);
    db.open();
    return db;
}

qint64 connectionId(const QSqlDatabase &session)
{
    QSqlQuery query(session);
    // Gives -1 when the query fails or returns no row.
    return query.exec("SELECT CONNECTION_ID()") && query.next() ? query.value(0).toLongLong()
                                                                 : -1;
}

void killConnection(qint64 id)
{
    // The helper connection is named per thread, so calls from different threads do not replace
    // each other's connection under one name.
    const QString name =
        QStringLiteral("testdb-kill-%1").arg(quintptr(QThread::currentThreadId()));
    {
        QSqlDatabase db = open(name);
        QSqlQuery query(db);
        query.exec(QStringLiteral("KILL %1").arg(id));
        // Polls up to 500 times, 10 ms apart, about 5 seconds, until the killed id is gone from
        // the process list; a failed query also ends the wait.
        for (int i = 0; i < 500; ++i) {
            query.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                      "WHERE ID = %1").arg(id));
            if (!query.next() || query.value(0).toInt() == 0)
                break;
            QThread::msleep(10);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace testdb
