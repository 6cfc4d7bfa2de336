#pragma once
// Opening and closing the program's one database session, and what the connection
// derives from its kind: the database kind number, the statement listing the tables.
#include <QSqlDatabase>
#include <QString>

class TConnectionState;
class TDataseProvider;

// What the connection manager's fields say.
struct TConnectParams {
    QString protocol; // "mysql" or "oracle"
    QString login, password, machine, instance;
    int port = 3306;
};

namespace DbConnection {

// Seconds a connect waits for an unreachable server.
inline constexpr int kConnectTimeoutSeconds = 8;

// The database kind for a protocol text, compared exactly: "mysql" 1, "oracle" 2,
// "postgresql" 3, "postgresql-7.2" 4, "interbase-5" 5, "interbase-6" 6; any other text
// gives current.
int DBActiveOf(const QString &protocol, int current);
// The port typed in the field, or previous when the field is empty or not a number.
int PortOf(const QString &text, int previous);
// The Oracle server text: machine:port:instance.
QString OracleServerText(const QString &machine, const QString &port, const QString &instance);

// Opens a new session on its own connection name; raises with the driver's message (no
// password in it) when it cannot. Oracle raises the factory's driver text when the driver
// is missing here.
QSqlDatabase OpenSession(const TConnectParams &params, const QString &oracleServer);
// Closes the session and removes its connection.
void DropSession(QSqlDatabase &session);

// Sets the state's table-list statement and the column naming the tables, by DBActive.
void LoadTableListSQL(TConnectionState &state);

// Closes the factory's session when one is open and forgets it.
void CloseSession(TDataseProvider &provider);

} // namespace DbConnection
