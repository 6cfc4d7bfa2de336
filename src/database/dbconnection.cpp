/*
 * Builds and tears down named QSqlDatabase connections and derives connection details from the
 * connection manager's fields. OpenSession registers a fresh connection name and configures either
 * Oracle, from the machine:port:instance text, or MySQL, from separate fields with a connect
 * timeout. When opening fails, it removes the name again. CloseSession takes the session out of
 * the provider first and then hands it to DropSession, which closes it and removes its name.
 */
#include "dbconnection.h"

#include "database/connectionstate.h"
#include "database/databaselists.h"
#include "database/dataseprovider.h"

#include <QAtomicInt>
#include <QSqlError>
#include <stdexcept>

namespace DbConnection {

int DBActiveOf(const QString &protocol, int current)
{
    static const char *const kinds[] = {"mysql",          "oracle",      "postgresql",
                                        "postgresql-7.2", "interbase-5", "interbase-6"};
    // The array position plus one is the kind number; for example, "postgresql-7.2" sits at
    // position 3 and gives 4.
    for (int i = 0; i < 6; ++i)
        if (protocol == QLatin1String(kinds[i]))
            return i + 1;
    return current;
}

int PortOf(const QString &text, int previous)
{
    bool ok = false;
    // Spaces are trimmed, so " 3307 " gives 3307, while "" or "abc" fails toInt and keeps
    // previous.
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : previous;
}

QString OracleServerText(const QString &machine, const QString &port, const QString &instance)
{
    return machine + QLatin1Char(':') + port + QLatin1Char(':') + instance;
}

namespace {
QString newConnectionName()
{
    // The counter is static and atomic, so concurrent opens get distinct names. fetchAndAddRelaxed
    // returns the old value, so the first name is "orlenta-session-1".
    static QAtomicInt counter;
    return QStringLiteral("orlenta-session-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// The driver's own message: it names the user and server, never the password.
QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}
} // namespace

QSqlDatabase OpenSession(const TConnectParams &params, const QString &oracleServer)
{
    const bool oracle = params.protocol == QLatin1String("oracle");
    // This check comes before addDatabase, so a missing driver leaves no connection name
    // registered.
    if (oracle && !TDataseProvider::OracleDriverAvailable())
        throw std::runtime_error(TDataseProvider::OracleDriverMissingText);
    const QString name = newConnectionName();
    QSqlError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            oracle ? QStringLiteral("QOCI") : QStringLiteral("QMYSQL"), name);
        db.setUserName(params.login);
        db.setPassword(params.password);
        if (oracle) {
            // machine:port:instance, as the Oracle client takes it.
            const QStringList parts = oracleServer.split(QLatin1Char(':'));
            // For "host:1521:ORCL" this gives host, port 1521 and database ORCL. Missing parts
            // read as empty, and an empty port converts to 0.
            db.setHostName(parts.value(0));
            db.setPort(parts.value(1).toInt());
            db.setDatabaseName(parts.value(2));
        } else {
            db.setHostName(params.machine);
            db.setPort(params.port);
            db.setDatabaseName(params.instance);
            db.setConnectOptions(
                QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(kConnectTimeoutSeconds));
        }
        if (db.open())
            return db;
        error = db.lastError();
    }
    QSqlDatabase::removeDatabase(name);
    throw std::runtime_error(errorText(error).toStdString());
}

void DropSession(QSqlDatabase &session)
{
    // The name is read before the session is reset, because a default QSqlDatabase has an empty
    // name. An already invalid session also has none and skips the removal.
    const QString name = session.connectionName();
    session.close();
    session = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

void LoadTableListSQL(TConnectionState &state)
{
    const QString statement = DatabaseLists::TableListStatement(state.DBActive);
    if (!statement.isEmpty())
        state.sql = statement;
    // Kind 2 is "oracle" as DBActiveOf numbers it. An empty statement leaves the previous sql in
    // place.
    state.nameTable = state.DBActive == 2 ? QStringLiteral("TABLE_NAME") : QStringLiteral("Name");
}

void CloseSession(TDataseProvider &provider)
{
    QSqlDatabase session = provider.session();
    // Clearing first drops the provider's copy, so that copy does not keep the connection
    // referenced while DropSession removes it.
    provider.clearSession();
    if (session.isValid())
        DropSession(session);
}

} // namespace DbConnection
