// The debugger workspace on a real display: its markup output in the browser engine's HTML
// view (an output of more than 2 MB, shown at the end of a debugging run, loads whole), and
// the Scenario Properties dialog it opens while connected.
#include "database/connectionstate.h"
#include "debugger/controller.h"
#include "debugger/ui/workspace.h"
#include "debugger/ui/workspaceregistry.h"
#include "shell/boxes.h"
#include "shell/mainwindowintf.h"
#include "shell/scenarioruns.h"
#include "shell/ui/frameoutput.h"
#include "shell/ui/webhtmlview.h"
#include "services/testservices.h"
#include "support/testdb.h"
#include "common/folders.h"
#include "generator/generatorservice.h"
#include "generator/ui/scenariodialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSqlDatabase>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// Stub host for both window interfaces: errors and warnings are collected in errors, so each test
// can assert that none was shown. Every other call does nothing or returns an empty optional, a
// null widget or the stored close flags.
class Host : public IMainWindow, public IScenarioRuns {
public:
    void msgStatusBarText(const TMesgStatusBar &) override {}
    std::optional<QString> RunScenario(const TMesgTransformXSL &) override { return {}; }
    void BuildScenarioXML(const TMesgTransformXSL &) override {}
    void msgShowInfo(const TMesgInfo &) override {}
    QWidget *mainWidget() override { return nullptr; }
    TCloseProtocolFlags &closeFlags() override { return flags; }
    void ActEditorsExecute() override {}
    void ShowError(const QString &t) override { errors << t; }
    void ShowWarning(const QString &t) override { errors << t; }
    void ShowInformation(const QString &) override {}
    TCloseProtocolFlags flags;
    QStringList errors;
};

// Runs a script in the view's page and blocks until its result arrives, spinning a local event
// loop because runJavaScript delivers the value through a callback. If no callback comes within 20
// seconds, the loop quits anyway and an invalid QVariant is returned. toInt turns that into 0 and
// it never equals a string, so the caller's poll simply tries again.
QVariant pageValue(QWebEngineView *view, const QString &script)
{
    QVariant result;
    QEventLoop loop;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

TEST(WorkspaceHtml, MarkupOutputOverTwoMegabytesShowsWhole)
{
    QTemporaryDir dir;
    // The output pane's log folder is made under this directory, so ORLENTA_APP_DIR must point
    // here before the pane is built.
    qputenv("ORLENTA_APP_DIR", dir.path().toUtf8());
    QDir(dir.path()).mkpath(QStringLiteral("log")); // the output pane's file
    // Each of the 50000 items becomes one paragraph of about 45 bytes ("<p>Paragraph 12345 of a
    // long output page.</p>" is 45). The page therefore comes to roughly 2.2 MB, past the 2 MiB
    // the wait below demands, plus one closing paragraph with id last.
    const int items = 50000;
    QByteArray input = "<a>";
    for (int i = 0; i < items; ++i)
        input += "<i/>";
    input += "</a>";
    const QByteArray sheet =
        "<?xml version=\"1.0\"?>\n"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
        "<xsl:output method=\"html\"/>\n"
        "<xsl:template match=\"/\"><html><body>\n"
        "<xsl:for-each select=\"a/i\"><p>Paragraph <xsl:value-of select=\"position()\"/> of a "
        "long output page.</p></xsl:for-each>\n"
        "<p id=\"last\">end</p></body></html></xsl:template>\n"
        "</xsl:stylesheet>\n";
    const QString inputPath = dir.filePath(QStringLiteral("in.xml"));
    const QString sheetPath = dir.filePath(QStringLiteral("big.xsl"));
    // Writes the input and the stylesheet; an ASSERT failing inside the loop ends the whole test
    // there.
    for (const auto &[path, bytes] : {std::pair{inputPath, input}, {sheetPath, sheet}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    Host host;
    // The pane gets a web HTML view, is switched to its HTML tab and is shown, so the output is
    // really laid out by the browser engine on the display.
    TfraOutput pane{host, new TWebHtmlView};
    pane.resize(500, 300);
    pane.setActivePage(IOutputPane::tabHtml);
    pane.show();
    QWidget mainWidget;
    TTestServices fixture{host, mainWidget};
    // Copies the fixture's services and routes scenario runs to the stub host and output to this
    // pane, so the run's result is what the pane shows.
    TWindowServices services = fixture.services;
    services.scenarios = &host;
    services.output = &pane;
    std::unique_ptr<TWorkSpace> ws(OpenInWorkSpace(sheetPath, services));
    // The test takes the toggle action turning enabled as the sign that the workspace has finished
    // opening, and gives up after 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ws->aToggle->isEnabled(); }, 20000));
    // The scenario text names scenario 3 and gives the input file under the matching XML_FILE.3
    // key; it is set before the actions are triggered.
    ws->setScenarioText("<DATAPACKET><TEMPLATE><METADATA><TEST_OPTIONS><SCENARIO>3</SCENARIO>"
                        "<XML_FILE.3>" + inputPath + "</XML_FILE.3></TEST_OPTIONS></METADATA>"
                        "</TEMPLATE></DATAPACKET>");
    ws->aTest->trigger();
    ws->aRun->trigger();
    // The run ends with its whole output in the controller's stream.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Both conditions are needed: the size alone could be reached while the controller is
            // still active, and inactivity alone could hold before the run starts. 120 seconds
            // allow for the large output.
            return ws->Controller()->Output().size() > 2 * 1024 * 1024
                   && !ws->Controller()->IsActive();
        },
        120000));
    // The cast assumes web() yields the TWebHtmlView the pane was given above.
    auto *view = static_cast<TWebHtmlView *>(pane.web())->view();
    bool whole = false;
    // Loading a page this size is asynchronous, so the check is polled up to 300 times with 100 ms
    // pauses. The page counts as whole only when it has items + 1 = 50001 paragraphs and the one
    // with id last reads end, so a page cut short fails either test.
    for (int i = 0; i < 300 && !whole; ++i) {
        whole = pageValue(view, QStringLiteral("document.querySelectorAll('p').length")).toInt()
                    == items + 1
                && pageValue(view, QStringLiteral("document.getElementById('last') ? "
                                                  "document.getElementById('last').textContent : ''"))
                       == QVariant(QStringLiteral("end"));
        if (!whole)
            QTest::qWait(100);
    }
    EXPECT_TRUE(whole);
    // Any error or warning the workspace reported through the host fails the test, listed joined
    // by '|'.
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'|').toStdString();
    ws.reset();
}

// Showing the dialog loads the connected database's objects, pumping events meanwhile:
// the window system's first geometry of the window must not shrink the dialog.
TEST(WorkspaceScenarioDialog, ShowsAtItsLaidOutSizeWhileLoadingTheObjects)
{
    ORLENTA_REQUIRE_TEST_DB();
    QTemporaryDir dir;
    qputenv("ORLENTA_APP_DIR", dir.path().toUtf8());
    // This is the resource folder that dirDBResources names below, with a subfolder for the mysql
    // protocol set on the connection; its mysql.xdb gives the object list query show tables.
    QDir(dir.path()).mkpath(QStringLiteral("dbresource/mysql"));
    const QString sheetPath = dir.filePath(QStringLiteral("s.xsl"));
    for (const auto &[path, bytes] :
         {std::pair{sheetPath, QByteArray("<xsl:stylesheet version='1.0' "
                                          "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>")},
          {dir.filePath(QStringLiteral("dbresource/mysql/mysql.xdb")),
           QByteArray("<DATAPACKET><OBJECT_LIST><SQL_QUERY>show tables</SQL_QUERY>"
                      "</OBJECT_LIST></DATAPACKET>")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The session is opened under the connection name xcb, the same name removed at the end of the
    // test.
    QSqlDatabase db = testdb::open(QStringLiteral("xcb"));
    ASSERT_TRUE(db.isOpen());
    {
        TFolderSettings folders;
        folders.path = dir.path();
        folders.dirDBResources = QStringLiteral("dbresource");
        TGeneratorService generator(folders, {});
        // The generator's provider uses the test session until clearSession, which comes after the
        // workspace is reset.
        generator.dataseProvider.setSession(db);
        TConnectionState connection;
        // The connection is marked open with the mysql protocol, matching the resource subfolder,
        // so the dialog loads objects as it does while connected.
        connection.isConnect = true;
        connection.protocol = QStringLiteral("mysql");
        Host host;
        QWidget mainWidget;
        TTestServices fixture{host, mainWidget};
        TWindowServices services = fixture.services;
        services.scenarios = &host;
        services.folders = &folders;
        services.connection = &connection;
        services.generator = &generator;
        services.generatorPort = &generator;
        std::unique_ptr<TWorkSpace> ws(OpenInWorkSpace(sheetPath, services));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ws->aToggle->isEnabled(); }, 20000));

        // Run without a control file opens the dialog; it is measured once it is up.
        QSize shown, minimum;
        int objects = 0;
        // The expectations after trigger rely on it returning only once the modal dialog closes,
        // so this timer fires inside the dialog's own event loop after 500 ms. It measures the
        // dialog, counts the entries of coboTables and rejects it, which lets trigger return. If
        // no TformXSLSetting is the active modal widget then, nothing is recorded, objects stays 0
        // and the expectations fail.
        QTimer::singleShot(500, [&] {
            auto *dialog = qobject_cast<TformXSLSetting *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = dialog->size();
            minimum = dialog->minimumSizeHint();
            objects = dialog->coboTables->count();
            dialog->reject();
        });
        ws->aTest->trigger();
        // More than one entry shows the objects were loaded before the timer measured the dialog.
        EXPECT_GT(objects, 1);
        // The size shown must be at least the minimum size hint in each direction; the failure
        // message prints the size shown.
        EXPECT_TRUE(shown.width() >= minimum.width() && shown.height() >= minimum.height())
            << shown.width() << "x" << shown.height();
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(u'|').toStdString();
        ws.reset();
        generator.dataseProvider.clearSession();
    }
    // The handle is dropped before removeDatabase, because Qt warns and keeps the connection while
    // a QSqlDatabase copy still refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("xcb"));
}

} // namespace

