#pragma once
// A debugger workspace as the main window makes it: through the document manager, with a
// stand-in main window (answering 5122 and 5123 as the test says), an output pane of a
// real text editor and a recording HTML view, and the application folder in a temporary
// folder.
#include "shell/fakehost.h"
#include "shell/modalscript.h"
#include "support/envoverride.h"

#include "database/connectionstate.h"
#include "debugger/controller.h"
#include "debugger/ui/workspace.h"
#include "debugger/ui/workspaceregistry.h"
#include "shell/documentmanager.h"
#include "shell/htmlview.h"
#include "shell/outputpane.h"
#include "shell/scenarioruns.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>

// The main window and the scenario runs in one: answers 5122 and 5123 as the test says.
class WorkspaceHost : public FakeHost, public IScenarioRuns {
public:
    std::optional<QString> RunScenario(const TMesgTransformXSL &msg) override
    {
        runs << msg;
        if (onRun)
            onRun(msg);
        return runOutput;
    }
    void BuildScenarioXML(const TMesgTransformXSL &msg) override
    {
        builds << msg;
        if (onBuild)
            onBuild(msg);
    }
    void msgShowInfo(const TMesgInfo &msg) override { infos << msg.Text; }
    void msgStatusBarText(const TMesgStatusBar &msg) override { status << msg.Text; }
    QList<TMesgTransformXSL> runs, builds;
    std::optional<QString> runOutput;
    // What the generator does besides: writing the scenario's input, for instance.
    std::function<void(const TMesgTransformXSL &)> onRun, onBuild;
    QStringList infos, status;
};

class FakeOutputPane : public IOutputPane {
public:
    void setText(const QString &text) override { edit.setText(text); }
    void showHtml(const QString &html) override { view.setHtml(html); }
    void showModel(QAbstractItemModel *) override {}
    int activePage() const override { return page; }
    void setActivePage(int p) override { page = p; }
    QsciScintilla *synEdit() override { return &edit; }
    THtmlView *web() override { return &view; }
    QTableView *resDBGrid() override { return nullptr; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int position) override { highlighter = position; }
    QsciScintilla edit;
    THtmlViewFake view;
    int page = tabText;
    int highlighter = -1;
};

class WorkspaceTest : public ::testing::Test {
protected:
    WorkspaceTest() : env("ORLENTA_APP_DIR", app.path().toUtf8()), manager(services, area)
    {
        services = host.services();
        services.scenarios = &host;
        services.documents = &manager;
        services.output = &output;
        services.connection = &connection;
        RegisterDebuggerWorkspace(services);
    }
    ~WorkspaceTest() override
    {
        for (QMdiSubWindow *w : area.subWindowList())
            delete w;
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Opens the file as the main window does and waits for the sheet's analysis.
    TWorkSpace *open(const QString &path)
    {
        manager.OpenFile(path);
        auto *ws = qobject_cast<TWorkSpace *>(area.subWindowList().constLast()->widget());
        EXPECT_NE(ws, nullptr);
        if (ws) {
            EXPECT_TRUE(waitAnalysed(ws));
        }
        return ws;
    }
    // What the window left for the event loop (gutter marks, posted messages) done.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    static bool waitAnalysed(TWorkSpace *ws)
    {
        return QTest::qWaitFor([ws] { return ws->aToggle->isEnabled(); }, 10000);
    }
    // A scenario that takes the input from an XML file (kind 3).
    static QString xmlFileScenario(const QString &xml)
    {
        return "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE><METADATA>"
               "<TEST_OPTIONS><SCENARIO>3</SCENARIO><XML_FILE.3>" + xml + "</XML_FILE.3>"
               "</TEST_OPTIONS></METADATA></TEMPLATE></DATAPACKET>";
    }
    static QString scenarioOfKind(int kind)
    {
        return "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE><METADATA>"
               "<TEST_OPTIONS><SCENARIO>" + QString::number(kind) + "</SCENARIO>"
               "</TEST_OPTIONS></METADATA></TEMPLATE></DATAPACKET>";
    }

    QTemporaryDir app;
    TEnvOverride env;
    QTemporaryDir dir;
    WorkspaceHost host;
    FakeOutputPane output;
    TConnectionState connection;
    TWindowServices services;
    QMdiArea area;
    TDocumentManager manager;
    ModalScript modals;
};
