// One F9 of the SQL-to-XML editor on the statement, in a fresh process, until the output
// grid's model holds every row; or with --f8 one F8 (the statement's rows in the grid, then
// the generator's XML of them in the output pane's text page) until the text page holds the
// whole XML. Meanwhile a 1 ms timer on the GUI thread measures the longest time the event
// loop went without serving it.
// Prints "SECONDS <s> ROWS <rows in the grid> EXPECTED <rows counted> BLOCKMS <longest gap>"
// and, for F8, "ROWELEMENTS <ROW elements in the text page>" after it.
#include "common/apppath.h"
#include "common/folders.h"
#include "database/connectionstate.h"
#include "database/ui/formquery.h"
#include "generator/generatorservice.h"
#include "shell/mainwindowintf.h"
#include "shell/outputpane.h"
#include "shell/htmlview.h"
#include "shell/ui/frameoutput.h"
#include "shell/windowfactory.h"
#include "services/testservices.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

class BenchHost : public IMainWindow {
public:
    void msgStatusBarText(const TMesgStatusBar &) override {}
    void msgShowInfo(const TMesgInfo &) override {}
    QWidget *mainWidget() override { return nullptr; }
    TCloseProtocolFlags &closeFlags() override { return flags; }
    void ActEditorsExecute() override {}
    void ShowError(const QString &t) override { report(t); }
    void ShowWarning(const QString &t) override { report(t); }
    void ShowInformation(const QString &t) override { report(t); }
    void report(const QString &t)
    {
        std::fprintf(stderr, "bench_sqlgrid: %s\n", qPrintable(t));
        failed = true;
    }
    TCloseProtocolFlags flags;
    bool failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    // Settings and folders of the bench's own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.filePath("settings"));
    QApplication app(argc, argv);
    // The output pane keeps its text in the application folder's log folder.
    QDir().mkpath(AppPath() + QStringLiteral("/log"));
    const QStringList args = app.arguments();
    const bool f8 = args.size() > 1 && args.at(1) == QLatin1String("--f8");
    if (args.size() < (f8 ? 3 : 2)) {
        std::fprintf(stderr, "usage: bench_sqlgrid [--f8] <statement>\n");
        return 2;
    }
    const QString statement = args.at(f8 ? 2 : 1);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench"));
    db.setHostName(qEnvironmentVariable("ORLENTA_TEST_DB_HOST", QStringLiteral("127.0.0.1")));
    db.setPort(qEnvironmentVariableIntValue("ORLENTA_TEST_DB_PORT"));
    db.setUserName(qEnvironmentVariable("ORLENTA_TEST_DB_USER", QStringLiteral("orlenta")));
    db.setPassword(qEnvironmentVariable("ORLENTA_TEST_DB_PASSWORD", QStringLiteral("orlenta")));
    db.setDatabaseName(qEnvironmentVariable("ORLENTA_TEST_DB_NAME", QStringLiteral("orlenta_test")));
    if (!db.open()) {
        std::fprintf(stderr, "bench_sqlgrid: cannot connect to the test server\n");
        return 1;
    }
    qint64 expected = -1;
    {
        QSqlQuery count(db);
        if (count.exec(QStringLiteral("select count(*) from (") + statement
                       + QStringLiteral(") counted"))
            && count.next())
            expected = count.value(0).toLongLong();
    }

    BenchHost host;
    TfraOutput output(host, new THtmlViewFake); // the HTML page plays no part here
    TConnectionState connection;
    connection.isConnect = true;
    const TFolderSettings folders = TFolderSettings::Load();
    TGeneratorService generator(folders, {});
    generator.dataseProvider.setSession(db);
    QWidget mainWidget;
    TTestServices fixture(host, mainWidget);
    TWindowServices services = fixture.services;
    services.connection = &connection;
    services.generator = &generator;
    services.generatorPort = &generator;
    services.folders = &folders;
    services.output = &output;

    double seconds = 0;
    qint64 longestGap = 0;
    {
        TWindowRequest request;
        request.text = statement;
        TformQuery form(services, request);
        form.resize(1000, 700);
        form.show();
        output.resize(1000, 300);
        output.show();
        QCoreApplication::processEvents();

        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.elapsed());
            sinceTick.restart();
        });
        QEventLoop loop;
        QObject::connect(&form, &TformQuery::runFinished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start();
        (f8 ? form.tobuExecQueryXML : form.tobuExecQuery)->trigger();
        if (form.isRunning())
            loop.exec();
        seconds = clock.nsecsElapsed() / 1e9;
        // A block that ends the run is not followed by a tick.
        longestGap = std::max(longestGap, sinceTick.elapsed());
        ticker.stop();
        QTableView *grid = output.resDBGrid();
        const qint64 rows = grid->model() ? grid->model()->rowCount() : -1;
        std::printf("SECONDS %.6f ROWS %lld EXPECTED %lld BLOCKMS %lld", seconds,
                    static_cast<long long>(rows), static_cast<long long>(expected),
                    static_cast<long long>(longestGap));
        if (f8)
            std::printf(" ROWELEMENTS %lld",
                        static_cast<long long>(output.synEdit()->text().count(QLatin1String("<ROW"))));
        std::printf("\n");
        grid->setModel(nullptr);
        generator.dataseProvider.clearSession();
    }
    return host.failed ? 1 : 0;
}
