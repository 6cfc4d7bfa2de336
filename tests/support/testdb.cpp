#include "testdb.h"

namespace testdb {

bool available()
{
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

} // namespace testdb
