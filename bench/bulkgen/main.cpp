// The bulk-generation wizard over 300 tables, in a fresh process.
//   bench_bulkgen setup <app folder>: makes the tables bulk_000 to bulk_299 (keys, foreign
//     keys) on the test server, three templates in <app>/code-library/common/bench and, with
//     an untimed "Generate XML" run, each table's XML in <app>/metadata/common/bench.
//   bench_bulkgen run <app folder>: opens the wizard on the three templates and the bulk_
//     tables, clicks Finish and prints
//     "SECONDS <s> FILES <generated> BLOCKMAXMS <longest gap of a 1 ms timer> RSSDELTA <bytes>".
#include "common/folders.h"
#include "database/connectionstate.h"
#include "generator/generatorservice.h"
#include "generator/ui/wizardform.h"
#include "shell/boxes.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/ui/navigatorbar.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Number of tables setup drops and creates and the highest index plus one used in their names; the
// names are padded to three digits, so every value up to 1000 gives names of equal length that all
// start with "bulk_".
constexpr int kTables = 300;

// Message boxes for a run without a user: errors and warnings go to stderr and information is
// dropped, so no call ever waits for a click.
class Boxes : public IMessageBoxes {
public:
    void ShowError(const QString &text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
    void ShowWarning(const QString &text) override { ShowError(text); }
    void ShowInformation(const QString &) override {}
};

// Returns a field of /proc/self/status in bytes. It finds the line that starts with the field name
// followed directly by a colon, so a longer name sharing the prefix does not match. It takes the
// first number after the colon and multiplies it by 1024, because the file gives kB: "VmRSS:
// 123456 kB" gives 126418944. It returns 0 when the file cannot be opened or the field is absent.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field) && line.size() > int(strlen(field)) && line[strlen(field)] == ':')
            return line.mid(int(strlen(field)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Name of table i, zero-padded to three digits: 7 gives "bulk_007" and 299 gives "bulk_299".
QString table(int i)
{
    return QStringLiteral("bulk_%1").arg(i, 3, 10, QLatin1Char('0'));
}

// Parent folders are created first, so a target under a new folder still gets written; if the file
// cannot be opened, nothing is written and nothing is reported.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Pairs of template name and XSLT body. setup wraps each body in a stylesheet header and writes
// name.xsl and a name.xctl beside it, and run lists the same names as the bench library's leaves.
// The bodies read the TABLE_NAME, COLUMNS, KEYS and INDEXES elements of a table's XML.
const char *const kSheets[][2] = {
    {"entity",
     "<xsl:template match='/'>class <xsl:value-of select='//TABLE_NAME'/> {\n"
     "<xsl:for-each select='//COLUMNS'>  <xsl:value-of select='Type'/><xsl:text> </xsl:text>"
     "<xsl:value-of select='Field'/>;\n</xsl:for-each>}\n</xsl:template>"},
    {"keys",
     "<xsl:template match='/'>table <xsl:value-of select='//TABLE_NAME'/>\n"
     "<xsl:for-each select='//KEYS'>key <xsl:value-of select='Column_name'/>\n</xsl:for-each>"
     "<xsl:for-each select='//INDEXES'>index <xsl:value-of select='Key_name'/>(<xsl:value-of "
     "select='Column_name'/>)\n</xsl:for-each></xsl:template>"},
    {"insert",
     "<xsl:template match='/'>INSERT INTO <xsl:value-of select='//TABLE_NAME'/> (<xsl:for-each "
     "select='//COLUMNS'><xsl:if test='position() &gt; 1'>, </xsl:if><xsl:value-of "
     "select='Field'/></xsl:for-each>) VALUES (<xsl:for-each select='//COLUMNS'><xsl:if "
     "test='position() &gt; 1'>, </xsl:if>?</xsl:for-each>);\n</xsl:template>"},
};

bool setup(QSqlDatabase &db, TGeneratorService &generator, const QString &app)
{
    QSqlQuery q(db);
    // Foreign key checks are off during the drops, so tables left by an earlier setup with any
    // constraint layout can still be dropped.
    q.exec(QStringLiteral("SET FOREIGN_KEY_CHECKS=0"));
    // Descending order drops each referencing table before the table it references.
    for (int i = kTables - 1; i >= 0; --i)
        q.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table(i)));
    q.exec(QStringLiteral("SET FOREIGN_KEY_CHECKS=1"));
    // Ascending order is required: from bulk_001 on, each table's parent_id references the id of
    // the table before it, so bulk_001 needs bulk_000 to exist. Each table gets a primary key and
    // a name index, so the keys template has keys and indexes to list.
    for (int i = 0; i < kTables; ++i) {
        QString sql = QStringLiteral("CREATE TABLE %1 (id INT NOT NULL, parent_id INT NULL, "
                                     "name VARCHAR(40) NOT NULL, amount DECIMAL(10,2) NULL, "
                                     "PRIMARY KEY (id), KEY ix_%1_name (name)")
                          .arg(table(i));
        if (i > 0)
            sql += QStringLiteral(", CONSTRAINT fk_%1 FOREIGN KEY (parent_id) REFERENCES %2 (id)")
                       .arg(table(i), table(i - 1));
        // The first failed CREATE stops setup with the server's message, and the tables made
        // before it stay.
        if (!q.exec(sql + QStringLiteral(") ENGINE=InnoDB"))) {
            std::fprintf(stderr, "bench_bulkgen: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    // The trailing slash lets the file names below be appended directly.
    const QString lib = app + QStringLiteral("/code-library/common/bench/");
    for (const auto &sheet : kSheets) {
        writeFile(lib + QLatin1String(sheet[0]) + QStringLiteral(".xsl"),
                  QByteArray("<xsl:stylesheet version='1.0' "
                             "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\n"
                             "<xsl:output method='text'/>\n<xsl:strip-space elements='*'/>\n")
                      + sheet[1] + "\n</xsl:stylesheet>\n");
        // Each template's .xctl metadata sets ONLY_FILE false, a prefix of the template name plus
        // "_" and the extension .txt.
        writeFile(lib + QLatin1String(sheet[0]) + QStringLiteral(".xctl"),
                  QByteArray("<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE>"
                             "<METADATA><ONLY_FILE>false</ONLY_FILE><PREFIX>")
                      + sheet[0] + "_</PREFIX><FILE_EXT>.txt</FILE_EXT></METADATA></TEMPLATE>"
                                   "</DATAPACKET>\r\n");
    }
    QDir().mkpath(app + QStringLiteral("/dbresource/mysql"));
    // QFile::copy does not overwrite an existing file, so the old resource is removed first and
    // each setup installs a fresh copy from the source tree.
    QFile::remove(app + QStringLiteral("/dbresource/mysql/mysql.xdb"));
    QFile::copy(QStringLiteral(ORLENTA_SOURCE_DIR "/data/dbresource/mysql/mysql.xdb"),
                app + QStringLiteral("/dbresource/mysql/mysql.xdb"));
    QDir().mkpath(app + QStringLiteral("/log"));
    QDir().mkpath(app + QStringLiteral("/metadata/common/bench"));
    QDir().mkpath(app + QStringLiteral("/output/common/bench"));
    // The untimed "Generate XML" run: each table's XML beside the templates' metadata.
    for (int i = 0; i < kTables; ++i) {
        try {
            // Only the entity template is used here. With xmlFile set, the request asks for the
            // table's XML, the untimed run the comment above describes.
            TGenerationRequest request;
            request.templatePath = lib + QStringLiteral("entity.xsl");
            request.objectName = table(i);
            request.xmlFile = true;
            // Any exception from generation stops setup with its message.
            generator.catalogue.GenerateFromTemplate(request);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "bench_bulkgen: %s\n", e.what());
            return false;
        }
    }
    // The output folder made above is removed with everything under it, so run does not start with
    // files that setup's generation left there.
    QDir(app + QStringLiteral("/output")).removeRecursively();
    return true;
}

int run(TWindowServices &services, const QString &app)
{
    const QString lib = app + QStringLiteral("/code-library");
    // The leaves come from kSheets, so the wizard is offered exactly the three templates setup
    // wrote.
    TLibraryNode bench{QStringLiteral("bench"), lib + QStringLiteral("/common/bench"), true, {}};
    for (const auto &sheet : kSheets) {
        const QString name = QLatin1String(sheet[0]) + QStringLiteral(".xsl");
        bench.children.push_back({name, bench.path + u'/' + name, true, {}});
    }
    TLibraryNode common{QStringLiteral("common"), lib + QStringLiteral("/common"), true, {bench}};
    TLibraryNode root{QStringLiteral("code-library"), lib, false, {common}};

    // The panels watch the folders and rebuild while the files arrive, as in the program.
    RegisterNavigators(services, TNavigatorHost{});
    // A null wizard ends the run with status 1 before any timing.
    auto wizard = TformConfigGen::Create(services, root, true,
                                         app + QStringLiteral("/dbresource/mysql"));
    if (!wizard)
        return 1;
    wizard->show();
    QElapsedTimer wait;
    wait.start();
    // Events are processed in 10 ms slices until the wizard reports it is loaded, giving up after
    // 60 s; after a timeout the run still goes on.
    while (!wizard->loaded() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Only the benchmark's tables.
    QStandardItemModel *objects = wizard->objectModel;
    // Top-level items are groups, and each child row has its name in column 0 and its check box in
    // column 2. Every other table on the server is unchecked, so only the bulk_ tables are
    // generated.
    for (int g = 0; g < objects->rowCount(); ++g)
        for (int r = 0; r < objects->item(g)->rowCount(); ++r) {
            QStandardItem *check = objects->item(g)->child(r, 2);
            const bool ours = objects->item(g)->child(r, 0)->text().startsWith(QLatin1String("bulk_"));
            check->setCheckState(ours ? Qt::Checked : Qt::Unchecked);
        }
    wizard->ShowStep(3);

    // Each 1 ms tick records the time since the previous tick, so the largest value is the longest
    // stretch during which the event loop did not run.
    QElapsedTimer tick;
    qint64 blockMax = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        blockMax = std::max(blockMax, tick.restart());
    });
    const qint64 before = statusBytes("VmRSS");
    tick.start();
    probe.start();
    QElapsedTimer timer;
    timer.start();
    // click() runs the Finish handler synchronously, so the timer covers everything Finish does
    // before it returns, and ticks fire only where that work processes events.
    wizard->BuFinish->click();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The gap since the last tick is counted too, so a Finish that never lets the loop run still
    // shows as one long block.
    blockMax = std::max(blockMax, tick.elapsed());
    probe.stop();
    const qint64 after = statusBytes("VmRSS");
    // The second word of that status text is the file count printed as FILES.
    const QString text = wizard->statusText(0); // "Generated n files"
    std::printf("SECONDS %.6f FILES %s BLOCKMAXMS %lld RSSDELTA %lld\n", seconds,
                qPrintable(text.section(u' ', 1, 1)), static_cast<long long>(blockMax),
                static_cast<long long>(after - before));
    // The exit status is 0 only when the wizard's virtual table has no rows.
    return wizard->virtualTable().rowCount() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // An existing platform choice is kept; otherwise the offscreen platform lets the wizard run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_bulkgen setup|run <app folder>\n");
        return 2;
    }
    // The app folder is placed in the environment before QApplication and the services are
    // created.
    qputenv("ORLENTA_APP_DIR", argv[2]);
    QApplication application(argc, argv);
    const QString app = QString::fromLocal8Bit(argv[2]);
    // A named connection, so the process's default connection is left alone and removeDatabase
    // below can find this one.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("bench"));
    db.setHostName(qEnvironmentVariable("ORLENTA_TEST_DB_HOST", QStringLiteral("127.0.0.1")));
    // An unset port variable gives 0.
    db.setPort(qEnvironmentVariableIntValue("ORLENTA_TEST_DB_PORT"));
    db.setUserName(qEnvironmentVariable("ORLENTA_TEST_DB_USER", QStringLiteral("orlenta")));
    db.setPassword(qEnvironmentVariable("ORLENTA_TEST_DB_PASSWORD", QStringLiteral("orlenta")));
    db.setDatabaseName(qEnvironmentVariable("ORLENTA_TEST_DB_NAME", QStringLiteral("orlenta_test")));
    if (!db.open()) {
        std::fprintf(stderr, "bench_bulkgen: cannot connect to the test server\n");
        return 1;
    }
    int status = 0;
    {
        TFolderSettings folders = TFolderSettings::Load();
        folders.path = app;
        TGeneratorService generator(folders, {});
        generator.dataseProvider.setSession(db);
        generator.catalogue.SetDBProtocol(QStringLiteral("mysql"));
        generator.xmlQuery.setWorkingFile(app + QStringLiteral("/log/bxmldb.xml"));
        TConnectionState connection;
        connection.isConnect = true;
        connection.protocol = connection.dirDatabase = QStringLiteral("mysql");
        Boxes boxes;
        TWindowServices services;
        services.folders = &folders;
        services.connection = &connection;
        services.generator = &generator;
        services.boxes = &boxes;
        TCommandTable commands(boxes);
        DeclareStandardCommands(commands);
        services.commands = &commands;
        // Any first argument other than "setup" runs the timed benchmark.
        if (QByteArray(argv[1]) == "setup")
            status = setup(db, generator, app) ? 0 : 1;
        else
            status = run(services, app);
        generator.dataseProvider.clearSession();
    }
    db.close();
    // The copy held in db is released before removeDatabase, which otherwise warns that the
    // connection is still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return status;
}
