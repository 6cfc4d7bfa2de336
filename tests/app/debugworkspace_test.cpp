// The debugger workspace in the program: a style sheet opened by the main window, run and
// debugged on its scenario (an XML file, or a database resource on the test server) through
// the real template generator, output in the main window's output pane.
#include "mainwindow_fixture.h"
#include "support/testdb.h"

#include "common/apppath.h"
#include "debugger/controller.h"
#include "debugger/ui/errorlist.h"
#include "debugger/ui/workspace.h"
#include "debugger/ui/workspaceregistry.h"
#include "shell/commands.h"
#include "shell/commandtable.h"
#include "shell/outputpane.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

TEST_F(MainWindowTest, AStyleSheetRunsAndDebugsOnItsScenarioInTheWorkspace)
{
    Tfrmppal &w = create();
    RegisterDebuggerWorkspace(services->window);
    QDir app(dir.path());
    app.mkpath(QStringLiteral("examples"));
    for (const char *name : {"list.xsl", "items.xml"})
        QFile::copy(QStringLiteral(ORLENTA_FIXTURES "/app/scenario/") + QLatin1String(name),
                    app.filePath(QStringLiteral("examples/") + QLatin1String(name)));
    const QString xsl = app.filePath(QStringLiteral("examples/list.xsl"));
    // The scenario from the sheet's control file.
    QFile control(app.filePath(QStringLiteral("examples/list.xctl")));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE><METADATA>"
                  "<TEST_OPTIONS><SCENARIO>3</SCENARIO>"
                  "<XML_FILE.3>[QS:APP_PATH]/examples/items.xml</XML_FILE.3></TEST_OPTIONS>"
                  "</METADATA></TEMPLATE></DATAPACKET>\r\n");
    control.close();

    w.OpenFile(xsl);
    auto *ws = qobject_cast<TWorkSpace *>(windows().constLast()->widget());
    ASSERT_NE(ws, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([ws] { return ws->aToggle->isEnabled(); }, 10000));
    IOutputPane *output = services->window.output;
    ASSERT_NE(output, nullptr);

    ws->aTest->trigger();
    EXPECT_EQ(output->synEdit()->text(), QStringLiteral("item one;item two;"));
    ASSERT_EQ(ws->TabSet->count(), 2);
    EXPECT_EQ(ws->TabSet->tabText(1), QStringLiteral("items.xml"));

    output->synEdit()->clear();
    ws->aRun->trigger();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return output->synEdit()->text() == QStringLiteral("item one;item two;")
                     && !ws->Controller()->IsActive(); },
        10000))
        << output->synEdit()->text().toStdString();
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);
}

// ---------------------------------------------------------------------------------------
// Database scenarios on the test server

const QString kTable = QStringLiteral("dbg_scenario_item");

QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(ORLENTA_FIXTURES "/debugger/dbscenario/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing fixture>");
}

// A table of the kinds of values the generated XML must carry through: non-ASCII text in
// and out of ISO-8859-1, markup characters, "]]>", a NULL.
bool createItemTable()
{
    QSqlDatabase db = testdb::open(QStringLiteral("dbscenario-setup"));
    bool ok = db.isOpen();
    {
        QSqlQuery q(db);
        for (const QString &statement :
             {QStringLiteral("drop table if exists dbg_scenario_item"),
              QStringLiteral("create table dbg_scenario_item (id int not null, label varchar(40) "
                             "not null, price decimal(6,2) not null, note text null, primary "
                             "key (id)) default charset=utf8mb4"),
              QStringLiteral("insert into dbg_scenario_item values (1, 'Caf\u00e9 cr\u00e8me', "
                             "2.5, '<hot> & sweet'), (2, 'Tea', 1, null), "
                             "(3, 'Euro \u20ac', 5, 'ends ]]> here')")}) {
            if (ok && !q.exec(statement)) {
                ADD_FAILURE() << q.lastError().text().toStdString();
                ok = false;
            }
        }
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("dbscenario-setup"));
    return ok;
}

class DebugWorkspaceDb : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ORLENTA_REQUIRE_TEST_DB();
        ASSERT_TRUE(createItemTable());
        // The application folder as the program's first start makes it: the shipped
        // default resource of the MySQL protocol among its files.
        ASSERT_EQ(PrepareAppFolder(dir.path(), QStringLiteral(ORLENTA_SOURCE_DIR "/data")),
                  QString());
        QFile resource(dir.filePath(QStringLiteral("dbresource/items.xdb")));
        ASSERT_TRUE(resource.open(QIODevice::WriteOnly));
        resource.write(fixture(QStringLiteral("items.xdb")));
    }

    // Connects as the user does: the Connect command, its connection manager filled in
    // with the test server's account.
    void connect()
    {
        const testdb::Params p = testdb::params();
        QTimer::singleShot(0, [p] {
            QWidget *manager = QApplication::activeModalWidget();
            ASSERT_NE(manager, nullptr);
            const std::pair<const char *, QString> fields[] = {
                {"edLogin", p.user},   {"edPassword", p.password}, {"EdMachine", p.host},
                {"edInstance", p.database}, {"edPort", QString::number(p.port)}};
            for (const auto &[name, value] : fields)
                manager->findChild<QLineEdit *>(QString::fromLatin1(name))->setText(value);
            manager->findChild<QPushButton *>(QStringLiteral("btConnect"))->click();
        });
        services->commands.action(Cmd::actConnect)->trigger();
    }

    // The sheet and its control file in the examples folder, opened by the main window.
    TWorkSpace *openSheet(const QString &name, const QString &source,
                          const QByteArray &testOptions)
    {
        const QString xsl = dir.filePath(QStringLiteral("examples/") + name + ".xsl");
        QFile sheet(xsl);
        EXPECT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(fixture(source));
        sheet.close();
        QFile control(dir.filePath(QStringLiteral("examples/") + name + ".xctl"));
        EXPECT_TRUE(control.open(QIODevice::WriteOnly));
        control.write("<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE>"
                      "<METADATA><TEST_OPTIONS>" + testOptions + "</TEST_OPTIONS></METADATA>"
                      "</TEMPLATE></DATAPACKET>\r\n");
        control.close();
        frm->OpenFile(xsl);
        auto *ws = qobject_cast<TWorkSpace *>(windows().constLast()->widget());
        EXPECT_NE(ws, nullptr);
        if (ws) {
            EXPECT_TRUE(QTest::qWaitFor([ws] { return ws->aToggle->isEnabled(); }, 10000));
        }
        return ws;
    }

    QByteArray shownOutput() const { return services->window.output->synEdit()->text().toUtf8(); }

    // Waits for the session to pause or to end; false when it does neither in time.
    static bool waitPausedOrEnded(TWorkSpace *ws)
    {
        return QTest::qWaitFor(
            [ws] { return ws->aStepIn->isEnabled() || !ws->Controller()->IsActive(); }, 10000);
    }
};

// Run shows the generator's output; Start Debugging transforms the XML the generator made
// for the table, re-indented, to the same bytes; so does a session stepped from a
// breakpoint to its end.
TEST_F(DebugWorkspaceDb, RunAndDebugADatabaseScenarioToTheSameOutput)
{
    create();
    RegisterDebuggerWorkspace(services->window);
    connect();
    ASSERT_TRUE(services->connection.isConnect);

    struct Case {
        const char *sheet, *source;
        QByteArray options;
        const char *expected;
    };
    const QByteArray ownResource = "<SCENARIO>1</SCENARIO><TABLE_JOIN></TABLE_JOIN><OBJECT_NAME>"
                                   "dbg_scenario_item</OBJECT_NAME><XML_FILE.1>[QS:APP_PATH]/"
                                   "dbresource/items.xdb</XML_FILE.1>";
    const Case cases[] = {
        // A resource of its own, for the scenario's object, with the table's rows.
        {"items", "items.xsl", ownResource, "items.out"},
        // The protocol's default resource: the table's metadata only.
        {"meta", "items.xsl", "<SCENARIO>2</SCENARIO><TABLE_JOIN>dbg_scenario_item</TABLE_JOIN>",
         "items-default.out"},
        // Markup output of the rows.
        {"rows", "rows.xsl", ownResource, "rows.out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheet);
        const QByteArray expected = fixture(QString::fromLatin1(c.expected));
        TWorkSpace *ws =
            openSheet(QString::fromLatin1(c.sheet), QString::fromLatin1(c.source), c.options);
        ASSERT_NE(ws, nullptr);
        TGUIController *controller = ws->Controller();

        ws->aTest->trigger();
        EXPECT_EQ(shownOutput(), expected);
        ASSERT_EQ(ws->TabSet->count(), 2);
        EXPECT_EQ(ws->TabSet->tabText(1), QStringLiteral("XML generated"));
        // The generated XML, re-indented in its own encoding, is the debugger's input.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ws->lErrors->count(), 0) << ws->lErrors->item(0)->text().toStdString();
        EXPECT_TRUE(read(controller->XMLSourcePath).contains("\n\t\t<COLUMNS>"));

        services->window.output->synEdit()->clear();
        ASSERT_TRUE(ws->aRun->isEnabled());
        ws->aRun->trigger();
        // The session starts once the engine has read the sheet and the input.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return shownOutput() == expected && !controller->IsActive(); }, 10000))
            << shownOutput().toStdString();

        // Stepped: a breakpoint on the row templates' call, then Step In to the end.
        services->window.output->synEdit()->clear();
        ws->SetCaret(9, 1);
        ws->aToggle->trigger();
        ws->aRun->trigger();
        ASSERT_TRUE(QTest::qWaitFor([ws] { return ws->aStepIn->isEnabled(); }, 10000))
            << "the breakpoint stops the session";
        int steps = 0;
        while (controller->IsActive() && steps < 1000) {
            ws->aStepIn->trigger();
            ++steps;
            ASSERT_TRUE(waitPausedOrEnded(ws));
        }
        EXPECT_FALSE(controller->IsActive());
        EXPECT_GT(steps, 2);
        EXPECT_EQ(shownOutput(), expected);

        EXPECT_EQ(ws->lErrors->count(), 0);
        ws->aToggle->trigger(); // the breakpoint off again: the sheet closes unchanged
        windows().constLast()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(modal.count(QStringLiteral("TformError")), 0);
    EXPECT_EQ(modal.count(QStringLiteral("TformWarning")), 0);
}

} // namespace
