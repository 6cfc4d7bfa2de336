// One F9 of the SQL-to-XML editor on the statement, in a fresh process, until the output
// grid's model holds every row. Meanwhile a 1 ms timer on the GUI thread measures the longest
// time the event loop went without serving it.
// Prints "SECONDS <s> ROWS <rows in the grid> EXPECTED <rows counted> BLOCKMS <longest gap>".
#include "common/folders.h"
#include "database/connectionstate.h"
#include "database/ui/formquery.h"
#include "generator/generatorservice.h"
#include "shell/mainwindowintf.h"
#include "shell/outputpane.h"
#include "shell/windowfactory.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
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
    std::optional<QString> msgRunScenario(const TMesgTransformXSL &) override { return {}; }
    void msgBuildScenarioXML(const TMesgTransformXSL &) override {}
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

class GridOutput : public IOutputPane {
public:
    void setText(const QString &text) override { edit.setText(text); }
    void showHtml(const QString &) override {}
    void showModel(QAbstractItemModel *model) override { grid.setModel(model); }
    int activePage() const override { return tabData; }
    void setActivePage(int) override {}
    QsciScintilla *synEdit() override { return &edit; }
    THtmlView *web() override { return nullptr; }
    QTableView *resDBGrid() override { return &grid; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}
    QsciScintilla edit;
    QTableView grid;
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
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_sqlgrid <statement>\n");
        return 2;
    }
    const QString statement = args.at(1);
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
    GridOutput output;
    TConnectionState connection;
    connection.isConnect = true;
    const TFolderSettings folders = TFolderSettings::Load();
    TGeneratorService generator(folders);
    generator.dataseProvider.setSession(db);
    TWindowServices services;
    services.mainWindow = &host;
    services.boxes = &host;
    services.connection = &connection;
    services.generator = &generator;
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
        output.grid.resize(1000, 300);
        output.grid.show();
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
        form.tobuExecQuery->trigger();
        if (form.isRunning())
            loop.exec();
        seconds = clock.nsecsElapsed() / 1e9;
        ticker.stop();
        const qint64 rows = output.grid.model() ? output.grid.model()->rowCount() : -1;
        std::printf("SECONDS %.6f ROWS %lld EXPECTED %lld BLOCKMS %lld\n", seconds,
                    static_cast<long long>(rows), static_cast<long long>(expected),
                    static_cast<long long>(longestGap));
        output.grid.setModel(nullptr);
        generator.dataseProvider.clearSession();
    }
    return host.failed ? 1 : 0;
}
