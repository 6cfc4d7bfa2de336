// The debugger workspace's first stop on a 5 MB result-set input: from the controller
// posting the stop (its output and context messages) to the workspace having drawn the
// fully expanded Context tree, All variables and the output, against "xmllint --noout" on
// the same input (whole process), medians of the runs:
//   RATIO workspace-root-stop   the workspace's time / xmllint's time
#include "debugger/controller.h"
#include "debugger/debuggermessages.h"
#include "debugger/ui/contexttree.h"
#include "debugger/ui/workspace.h"
#include "debugger/ui/workspaceregistry.h"
#include "shell/boxes.h"
#include "shell/htmlview.h"
#include "shell/mainwindowintf.h"
#include "shell/outputpane.h"
#include "shell/scenarioruns.h"
#include "services/testservices.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class Host : public IMainWindow, public IScenarioRuns {
public:
    void msgStatusBarText(const TMesgStatusBar &) override {}
    std::optional<QString> RunScenario(const TMesgTransformXSL &) override { return {}; }
    void BuildScenarioXML(const TMesgTransformXSL &) override {}
    void msgShowInfo(const TMesgInfo &) override {}
    QWidget *mainWidget() override { return nullptr; }
    TCloseProtocolFlags &closeFlags() override { return flags; }
    void ActEditorsExecute() override {}
    void ShowError(const QString &t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
    void ShowWarning(const QString &t) override { ShowError(t); }
    void ShowInformation(const QString &) override {}
    TCloseProtocolFlags flags;
};

// An output pane that puts text into a real QsciScintilla and HTML into the fake view, so showing
// the output costs as much as filling an editor. The model, grid and page calls do nothing, and
// resDBGrid and viTable return null.
class Output : public IOutputPane {
public:
    void setText(const QString &t) override { edit.setText(t); }
    void showHtml(const QString &h) override { view.setHtml(h); }
    void showModel(QAbstractItemModel *) override {}
    int activePage() const override { return 0; }
    void setActivePage(int) override {}
    QsciScintilla *synEdit() override { return &edit; }
    THtmlView *web() override { return &view; }
    QTableView *resDBGrid() override { return nullptr; }
    QStandardItemModel *viTable() override { return nullptr; }
    void SetOutputHighlighter(int) override {}
    QsciScintilla edit;
    THtmlViewFake view;
};

// A result set as the generator writes it: rows of fields as attributes.
QByteArray resultSet(int sizeMb)
{
    QByteArray s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET Version=\"2.0\">"
                   "<METADATA><FIELDS><FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
                   "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"40\"/>"
                   "<FIELD attrname=\"PRICE\" fieldtype=\"r8\"/></FIELDS></METADATA><ROWDATA>\n";
    // Appends rows until the size reaches sizeMb MiB; for example, 5 gives 5,242,880 bytes. The
    // last row can overshoot by one row. The qint64 cast keeps the shift from overflowing int when
    // sizes reach 2048 MB or more.
    for (int i = 1; s.size() < qint64(sizeMb) << 20; ++i)
        s += "<ROW ID=\"" + QByteArray::number(i) + "\" NAME=\"Customer number " +
             QByteArray::number(i) + " &amp; partner\" PRICE=\"" + QByteArray::number(i % 997) +
             ".25\" CITY=\"Malm\xC3\xB6\"/>\n";
    s += "</ROWDATA></DATAPACKET>\n";
    return s;
}

// Renders a paragraph with the NAME of each ROW whose position among its siblings is below 50, so
// only the first 49 rows reach the HTML output.
const QByteArray kSheet =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:output method=\"html\"/>\n"
    "<xsl:template match=\"/\">\n"
    "<html><body><xsl:apply-templates select=\"//ROW[position() &lt; 50]\"/></body></html>\n"
    "</xsl:template>\n"
    "<xsl:template match=\"ROW\"><p><xsl:value-of select=\"@NAME\"/></p></xsl:template>\n"
    "</xsl:stylesheet>\n";

// Takes a copy, sorts it and returns the upper middle element; for example, {3, 1, 2, 5} gives 3.
// It needs at least one value.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times the handling of the first stop's messages, from the first of them to the drawn
// window.
class StopTimer : public QObject {
public:
    explicit StopTimer(TWorkSpace *ws) : m_ws(ws) {}
    // Stays -1 until the stop has been measured; workspaceStop polls it and returns it as it
    // stands after a timeout.
    double ms = -1;

protected:
    // Lets through anything that is not a debugger message, anything that arrives while the
    // controller is missing or not Paused, and everything once ms is set. The clock starts at the
    // first output message. On the first context message after that, the filter removes itself
    // before sending the event on, so the send does not come back through here. It then forces
    // synchronous repaints of the workspace and the context tree's viewport, so the time includes
    // drawing. Returning true keeps the event from being delivered a second time.
    bool eventFilter(QObject *, QEvent *e) override
    {
        auto *m = dynamic_cast<TDebuggerMessage *>(e);
        TGUIController *c = m_ws->Controller();
        if (!m || !c || !(c->State & Paused) || ms >= 0)
            return false;
        if (m->number == WM_NEWOUTPUTARRIVE && !m_timer.isValid())
            m_timer.start();
        if (m->number == WM_NEWCONTEXTARRIVE && m_timer.isValid()) {
            m_ws->removeEventFilter(this);
            QCoreApplication::sendEvent(m_ws, e);
            m_ws->repaint();
            m_ws->tContext->viewport()->repaint();
            ms = double(m_timer.nsecsElapsed()) / 1e6;
            return true;
        }
        return false;
    }

private:
    TWorkSpace *m_ws;
    QElapsedTimer m_timer;
};

// Builds fresh services for each run. It waits up to 60 s for the toggle action to become enabled,
// then sets a scenario that names the input as XML_FILE.3 and triggers Test. The filter is
// installed after Test is triggered and before the step-in run, so only that run's stop gets
// timed.
double workspaceStop(const QString &sheet, const QString &input, Host &host, Output &output)
{
    QWidget mainWidget;
    TTestServices fixture(host, mainWidget);
    TWindowServices services = fixture.services;
    services.scenarios = &host;
    services.output = &output;
    TWorkSpace *ws = OpenInWorkSpace(sheet, services);
    ws->resize(1024, 602);
    ws->show();
    QElapsedTimer wait;
    wait.start();
    while (!ws->aToggle->isEnabled() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ws->setScenarioText("<DATAPACKET><TEMPLATE><METADATA><TEST_OPTIONS><SCENARIO>3</SCENARIO>"
                        "<XML_FILE.3>" + input + "</XML_FILE.3></TEST_OPTIONS></METADATA>"
                        "</TEMPLATE></DATAPACKET>");
    ws->aTest->trigger();
    StopTimer timer(ws);
    ws->installEventFilter(&timer);
    ws->RunWithMode(RunModeStepIn);
    wait.restart();
    while (timer.ms < 0 && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Only warns when the context tree has fewer than three top rows; the time is still returned.
    const int nodes = ws->tContext->Model()->rowCount();
    if (nodes < 3)
        std::fprintf(stderr, "unexpected context: %d nodes\n", nodes);
    // The workspace is deleted here, and the fixture and main widget at return, so no state is
    // carried into the next run.
    delete ws;
    return timer.ms;
}

// Times the whole xmllint process, start-up included. The exit status is not looked at.
double xmllintMs(const QString &input)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), input});
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int sizeMb = 5;
    int runs = 5;
    const QStringList args = app.arguments();
    // Reads flags as pairs, so a flag given as the last argument is ignored. A value that is not a
    // number becomes 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--size-mb"))
            sizeMb = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    // The environment variable is set before any workspace is created, so every run sees the
    // temporary directory.
    qputenv("ORLENTA_APP_DIR", dir.path().toUtf8());
    const QString input = dir.filePath(QStringLiteral("resultset.xml"));
    const QString sheet = dir.filePath(QStringLiteral("sheet.xsl"));
    // Writes the input and the stylesheet; if either file cannot be opened or is written short,
    // the program exits with 1.
    for (const auto &[path, bytes] : {std::pair{input, resultSet(sizeMb)}, {sheet, kSheet}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
    }
    Host host;
    Output output;
    std::vector<double> ours, peer;
    // Alternates one workspace run with one xmllint run, so both sides see similar cache and
    // machine conditions.
    for (int r = 0; r < runs; ++r) {
        ours.push_back(workspaceStop(sheet, input, host, output));
        peer.push_back(xmllintMs(input));
    }
    const double a = median(ours), b = median(peer);
    std::printf("workspace root stop: %.1f ms (median of %d)\n", a, runs);
    std::printf("xmllint --noout: %.1f ms (median of %d)\n", b, runs);
    std::printf("RATIO workspace-root-stop %.2f\n", a / b);
    return 0;
}
