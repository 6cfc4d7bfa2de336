// The debugger workspace in the program: a style sheet opened by the main window, run and
// debugged on an XML-file scenario through the real template generator, output in the
// main window's output pane.
#include "mainwindow_fixture.h"

#include "debugger/controller.h"
#include "debugger/ui/workspace.h"
#include "debugger/ui/workspaceregistry.h"
#include "shell/outputpane.h"

#include <QAction>
#include <QDir>
#include <QTabBar>
#include <QTest>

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

} // namespace
