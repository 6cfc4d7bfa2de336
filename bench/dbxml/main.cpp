// One generation of XML from a database resource, in a fresh process so its peak memory
// is its own. Prints "SECONDS <s> BYTES <xml bytes> RSSDELTA <peak RSS - RSS before>".
#include "generator/xmlquery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <cstdio>
#include <cstring>

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Only a line whose field name is followed directly by a colon matches; the kB value after
        // it is returned multiplied by 1024.
        if (line.startsWith(field) && line.size() > int(strlen(field)) && line[strlen(field)] == ':')
            return line.mid(int(strlen(field)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Resets the peak so VmHWM measures from here on (Linux 4.0+).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_dbxml <statement> <working file>\n");
        return 2;
    }
    // The connection is named, so removeDatabase at the end closes exactly this one.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench"));
    db.setHostName(qEnvironmentVariable("ORLENTA_TEST_DB_HOST", QStringLiteral("127.0.0.1")));
    db.setPort(qEnvironmentVariableIntValue("ORLENTA_TEST_DB_PORT"));
    db.setUserName(qEnvironmentVariable("ORLENTA_TEST_DB_USER", QStringLiteral("orlenta")));
    db.setPassword(qEnvironmentVariable("ORLENTA_TEST_DB_PASSWORD", QStringLiteral("orlenta")));
    db.setDatabaseName(qEnvironmentVariable("ORLENTA_TEST_DB_NAME", QStringLiteral("orlenta_test")));
    if (!db.open()) {
        std::fprintf(stderr, "bench_dbxml: cannot connect to the test server\n");
        return 1;
    }
    int status = 0;
    {
        // The provider and query live in this block, so they are gone before the connection is
        // closed.
        TDataseProvider provider;
        provider.setSession(db);
        TXMLQuery query;
        query.dataSetProvider = &provider;
        query.setWorkingFile(args[2]);
        xmlx::Document resource;
        // The statement is HTML-escaped, so characters such as < and & in the SQL do not break the
        // resource document, which holds it as the text of a single ROW.
        resource.loadXML(QStringLiteral("<DATAPACKET><RESOURCE><ROW>%1</ROW></RESOURCE></DATAPACKET>")
                             .arg(args[1].toHtmlEscaped()));
        query.templateDocument = resource;

        // The peak is reset just before timing, so VmHWM read afterwards measures Execute's high
        // point; before is the current RSS, so the delta is the growth from here.
        resetPeak();
        const qint64 before = statusBytes("VmRSS");
        QElapsedTimer timer;
        timer.start();
        try {
            query.Execute(QStringLiteral("gen_big"));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_dbxml: %s\n", e.what());
            status = 1;
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const qint64 peak = statusBytes("VmHWM");
        std::printf("SECONDS %.6f BYTES %lld RSSDELTA %lld\n", seconds,
                    static_cast<long long>(QFileInfo(args[2]).size()),
                    static_cast<long long>(peak - before));
        // The session is cleared before the database handle is closed and removed below.
        provider.clearSession();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return status;
}
