#pragma once
// A session on the test server opened the way the connection manager opens one.
#include "database/dbconnection.h"
#include "support/testdb.h"

inline TConnectParams TestServerParams()
{
    const testdb::Params p = testdb::params();
    return {QStringLiteral("mysql"), p.user, p.password, p.host, p.database, p.port};
}

inline QSqlDatabase OpenTestSession()
{
    return DbConnection::OpenSession(TestServerParams(), QString());
}
