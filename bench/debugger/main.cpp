// Debugging runs to the end (no breakpoints) against the plain transformation of the
// same sheet and input, how the start of a debugging run grows with the sheet, the
// cost of one engine-to-controller hand-over, and the time from a step command to
// the stop being posted.
#include "debugger/controller.h"
#include "debugger/dbgxml.h"
#include "debugger/debuggermessages.h"
#include "debugger/handover.h"
#include "debugger/workspaceinterface.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "xml/transform.h"

namespace {

// The smallest workspace: it only notes the messages the runs wait for.
class TBenchWorkspace : public QObject, public IDbgWorkspace {
public:
    QString EditorText() const override { return text; }
    void SetEditorText(const QString &t) override { text = t; }
    int CaretLine() const override { return 1; }
    int CaretColumn() const override { return 1; }
    void SetCaret(int, int) override {}
    void FocusEditor() override {}
    void ShowExecutionLine(int) override {}
    void RepaintGutter() override {}
    // Tab indices are handed out in order from 0.
    int AddTab(const QString &) override { return tabs++; }
    void SetTabCaption(int, const QString &) override {}
    int SelectedTab() const override { return 0; }
    void SelectTab(int) override {}
    bool AskStyleSheetFileName(QString &) override { return false; }
    void SetOutputHighlighter(bool) override {}
    void SetActionEnabled(const QString &, bool) override {}
    void SetCaption(const QString &) override {}
    QObject *MessageReceiver() override { return this; }

    // Each measurement sets this to the handling it needs; it receives every debugger message
    // number.
    std::function<void(int)> onMessage;
    QString text;
    int tabs = 0;
    int skip = 0; // what the output pane leaves out after "<HTML>" ("<PRE>" of text output)

protected:
    // Events other than debugger messages go to QObject. A WM_SKIP message adds its lParam to
    // skip. Every debugger message is then passed to onMessage and reported as handled.
    bool event(QEvent *e) override
    {
        if (!TDebuggerMessage::isDebuggerMessage(e))
            return QObject::event(e);
        const auto *m = static_cast<TDebuggerMessage *>(e);
        if (m->number == WM_SKIP)
            skip += int(m->lParam);
        if (onMessage)
            onMessage(m->number);
        return true;
    }
};

// Takes a copy, sorts it and returns the element at size/2, which for an even count is the upper
// middle value: {1, 2, 3, 4} gives 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A failed open or a short write ends the process, so no benchmark ever runs on a partial file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Items are appended until the size reaches sizeMb MiB, so the last item can overshoot it, and the
// closing tag is added after. For i = 5 the item has id "i5", group "g5", price "5.05" and qty 6;
// qty always lies between 1 and 9. A size of 0 gives a catalog without items.
QByteArray makeInput(int sizeMb)
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<catalog>\n";
    const qsizetype target = qsizetype(sizeMb) * 1024 * 1024;
    for (int i = 0; out.size() < target; ++i)
        out += QStringLiteral("  <item id=\"i%1\" group=\"g%2\"><name>Name %1</name>"
                              "<price>%3.%4</price><qty>%5</qty></item>\n")
                   .arg(i).arg(i % 17).arg(i % 300).arg(i % 100, 2, 10, QLatin1Char('0'))
                   .arg(1 + i % 9).toUtf8();
    out += "</catalog>\n";
    return out;
}

// The prolog shared by every sheet; each body is written after it and followed by the closing
// stylesheet tag.
const char *const Head = "<?xml version=\"1.0\"?>\n"
                         "<xsl:stylesheet version=\"1.0\" "
                         "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n";

// Three sheet shapes: an identity copy, an HTML table using a variable, format-number and a
// condition, and text output in which a named template calls itself once per unit of qty to print
// stars.
const struct {
    const char *name;
    const char *body;
} Sheets[] = {
    {"identity",
     "<xsl:template match=\"@*|node()\">\n"
     "  <xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>\n"
     "</xsl:template>\n"},
    {"table-report",
     "<xsl:output method=\"html\"/>\n"
     "<xsl:template match=\"/\">\n"
     "  <html><body><table>\n"
     "    <xsl:for-each select=\"catalog/item\">\n"
     "      <xsl:variable name=\"total\" select=\"price * qty\"/>\n"
     "      <tr>\n"
     "        <td><xsl:value-of select=\"@id\"/></td>\n"
     "        <td><xsl:value-of select=\"name\"/></td>\n"
     "        <td><xsl:value-of select=\"format-number($total, '0.00')\"/></td>\n"
     "        <xsl:if test=\"qty &gt; 5\"><td>many</td></xsl:if>\n"
     "      </tr>\n"
     "    </xsl:for-each>\n"
     "  </table></body></html>\n"
     "</xsl:template>\n"},
    {"recursive",
     "<xsl:output method=\"text\"/>\n"
     "<xsl:template match=\"/\">\n"
     "  <xsl:for-each select=\"catalog/item\">\n"
     "    <xsl:call-template name=\"stars\"><xsl:with-param name=\"n\" select=\"qty\"/>"
     "</xsl:call-template>\n"
     "    <xsl:text>&#10;</xsl:text>\n"
     "  </xsl:for-each>\n"
     "</xsl:template>\n"
     "<xsl:template name=\"stars\">\n"
     "  <xsl:param name=\"n\"/>\n"
     "  <xsl:if test=\"$n &gt; 0\">\n"
     "    <xsl:text>*</xsl:text>\n"
     "    <xsl:call-template name=\"stars\">"
     "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>\n"
     "  </xsl:if>\n"
     "</xsl:template>\n"},
};

// As the workspace prepares a run: the sheet analysed, then the input replacing the
// analysing engine; Start follows.
void prepareRun(TGUIController &c, const QString &sheet, const QString &input, quint8 mode)
{
    c.OpenStyleSheet(sheet);
    c.Stop(true);
    c.SetXMLSource(input);
    c.SetRunMode(mode);
}

// The XML layer's plain transformation, loading and compiling included.
qint64 plainRun(const QString &sheet, const QString &input, QString *output)
{
    QElapsedTimer t;
    t.start();
    xmlx::Transformer transformer;
    transformer.setStyleSheet(xmlx::loadStyleSheetFile(sheet));
    *output = transformer.transform(xmlx::loadInputFile(input));
    return t.nsecsElapsed();
}

// From Start to the end of a run to the end (analysis, input, both passes, Finished),
// or to the first stop of a step-in run (loading and instrumenting the sheets, the
// input, compiling both copies, the first pass).
qint64 timedRun(const QString &sheet, const QString &input, quint8 mode,
                QString *output = nullptr)
{
    TBenchWorkspace ws;
    TGUIController c(&ws);
    prepareRun(c, sheet, input, mode);
    // A run to the end waits for the session to stop; a step-in run waits for the first new
    // context.
    const int awaited = mode == RunModeRun ? WM_STOPSESSION : WM_NEWCONTEXTARRIVE;
    QEventLoop loop;
    bool reached = false;
    ws.onMessage = [&](int n) {
        reached = reached || n == awaited;
        // WM_LOGADD also ends the wait, so a logged error does not hang the benchmark. reached
        // records whether the awaited message was among those received, so a step-in run that ends
        // with WM_STOPSESSION is reported as not stopping.
        if (n == WM_STOPSESSION || n == WM_LOGADD || n == WM_NEWCONTEXTARRIVE)
            loop.quit();
    };
    QElapsedTimer t;
    t.start();
    c.Start();
    loop.exec();
    // Time is taken as soon as the loop returns, so copying the output and stopping are not
    // counted.
    const qint64 ns = t.nsecsElapsed();
    if (!reached)
        qFatal("the debugging run of %s did not %s", qPrintable(sheet),
               mode == RunModeRun ? "finish" : "stop");
    // The output as the workspace's output pane shows it.
    if (output)
        *output = c.Output().mid(6 + ws.skip);
    c.Stop(mode == RunModeRun);
    return ns;
}

// A sheet of n top-level params and n named templates; the root template calls the
// first of them.
QByteArray makeWideSheet(int n)
{
    // For n = 2 the sheet has params p1 and p2 selecting 1 and 2 and templates t1 and t2. Only t1
    // is called, so the output is always <r><v>1</v></r> and the work of the run stays the same
    // while the sheet grows.
    QByteArray out = Head;
    for (int i = 1; i <= n; ++i)
        out += "<xsl:param name=\"p" + QByteArray::number(i) + "\" select=\"" + QByteArray::number(i)
               + "\"/>\n";
    out += "<xsl:template match=\"/\"><r><xsl:call-template name=\"t1\"/></r></xsl:template>\n";
    for (int i = 1; i <= n; ++i)
        out += "<xsl:template name=\"t" + QByteArray::number(i) + "\">\n  <v><xsl:value-of select=\"$p"
               + QByteArray::number(i) + "\"/></v>\n</xsl:template>\n";
    return out + "</xsl:stylesheet>\n";
}

// ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MB. It is the process's peak since
// start and never falls.
double peakMemoryMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Seven rounds of 100000 Invoke calls from a worker thread, timed on the worker. The result is the
// median of the seven per-call averages in ns.
double handOverNs()
{
    THandOver h;
    std::vector<double> perCall;
    const int batch = 100000;
    for (int round = 0; round < 7; ++round) {
        std::atomic<bool> done{false};
        qint64 elapsed = 0;
        int counter = 0;
        std::thread worker([&] {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < batch; ++i)
                h.Invoke([&] { ++counter; });
            elapsed = t.nsecsElapsed();
            done = true;
        });
        // The main thread keeps processing events in 1 ms slices until the worker is done, so the
        // calls handed over can be carried out meanwhile.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        worker.join();
        // Each of the 100000 calls must have run once, or the timing is rejected.
        if (counter != batch)
            qFatal("hand-over lost calls");
        perCall.push_back(double(elapsed) / batch);
    }
    return median(perCall);
}

// Each new context after the first records the time since the previous Resume, then restarts the
// clock and steps in again. The loop ends after 500 samples, or earlier when the session stops or
// something is logged, which leaves fewer samples, and none gives 0.
double stopLatencyMs(const QString &sheet, const QString &input)
{
    TBenchWorkspace ws;
    TGUIController c(&ws);
    prepareRun(c, sheet, input, RunModeStepIn);
    QEventLoop loop;
    std::vector<double> latencies;
    QElapsedTimer t;
    bool timing = false;
    ws.onMessage = [&](int n) {
        if (n == WM_STOPSESSION || n == WM_LOGADD) {
            loop.quit();
            return;
        }
        if (n != WM_NEWCONTEXTARRIVE)
            return;
        if (timing)
            latencies.push_back(double(t.nsecsElapsed()) / 1e6);
        if (latencies.size() >= 500) {
            c.Stop(false);
            loop.quit();
            return;
        }
        timing = true;
        t.start();
        // The run mode is set again before each Resume, so every resume stops at the next step.
        c.SetRunMode(RunModeStepIn);
        c.Resume();
    };
    c.Start();
    loop.exec();
    return median(latencies);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int sizeMb = 5;
    int runs = 3;
    QString only;
    const QStringList args = app.arguments();
    // A flag in the last position has no value after it and is ignored. A non-number for --runs
    // gives 0, which is raised to 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--size-mb"))
            sizeMb = args[i + 1].toInt();
        if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[i + 1].toInt());
    }
    // The debugger's XML layer is initialised before any controller or transformation is used.
    dbgxml::Initialize();
    // The temporary folder and every file written into it are removed when dir is destroyed at
    // exit.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.xml"));
    writeFile(input, makeInput(sizeMb));
    // First, so that the process's peak memory is the start-up's at the largest sheet.
    if (only.isEmpty() || only == QLatin1String("setup-scaling")) {
        const QString small = dir.filePath(QStringLiteral("tiny.xml"));
        writeFile(small, "<?xml version=\"1.0\"?>\n<catalog><item/></catalog>\n");
        // The second size is twice the first, so the printed ratio compares start-up time against
        // a doubled sheet.
        const int sizes[2] = {500, 1000};
        QString sheets[2];
        for (int k = 0; k < 2; ++k) {
            sheets[k] = dir.filePath(QStringLiteral("wide-%1.xsl").arg(sizes[k]));
            writeFile(sheets[k], makeWideSheet(sizes[k]));
        }
        // The sizes take turns, so that a change in the machine's load reaches both.
        std::vector<double> times[2];
        for (int r = 0; r < runs; ++r)
            for (int k = 0; k < 2; ++k)
                times[k].push_back(double(timedRun(sheets[k], small, RunModeStepIn)) / 1e6);
        const double medians[2] = {median(times[0]), median(times[1])};
        std::printf("setup: %d params and templates %.1f ms, %d: %.1f ms, peak memory %.0f MB\n",
                    sizes[0], medians[0], sizes[1], medians[1], peakMemoryMb());
        std::printf("RATIO debugger-setup-scaling %.2f\n", medians[1] / medians[0]);
        std::printf("debugger-setup-peak-mb %.0f\n", peakMemoryMb());
        std::fflush(stdout);
        // --only setup-scaling ends after this part.
        if (!only.isEmpty())
            return 0;
    }
    std::printf("input: %d MB, %d runs each\n", sizeMb, runs);
    for (const auto &s : Sheets) {
        // With --only set to a sheet name, only that sheet runs; "handover" matches no sheet, so
        // every sheet is skipped.
        if (!only.isEmpty() && only != QLatin1String(s.name))
            continue;
        const QString sheet = dir.filePath(QString::fromLatin1(s.name) + QStringLiteral(".xsl"));
        writeFile(sheet, QByteArray(Head) + s.body + "</xsl:stylesheet>\n");
        std::vector<double> plain, debug;
        QString plainOutput, debugOutput;
        for (int r = 0; r < runs; ++r) {
            plain.push_back(double(plainRun(sheet, input, &plainOutput)) / 1e6);
            debug.push_back(double(timedRun(sheet, input, RunModeRun, &debugOutput)) / 1e6);
            // Outputs are compared after every run. The first differing position is reported,
            // which equals the shorter length when one output is a prefix of the other.
            if (debugOutput != plainOutput) {
                qsizetype at = 0;
                while (at < plainOutput.size() && at < debugOutput.size()
                       && plainOutput.at(at) == debugOutput.at(at))
                    ++at;
                qFatal("%s: the debugger's output (%lld characters) differs from the plain "
                       "run's (%lld characters) at character %lld",
                       s.name, static_cast<long long>(debugOutput.size()),
                       static_cast<long long>(plainOutput.size()), static_cast<long long>(at));
            }
        }
        std::printf("%s: plain %.1f ms, debugger %.1f ms (output %lld characters, equal)\n",
                    s.name, median(plain), median(debug),
                    static_cast<long long>(plainOutput.size()));
        std::printf("RATIO debugger-run-%s %.2f\n", s.name, median(debug) / median(plain));
        std::fflush(stdout);
    }
    // A sheet named by --only ends here; "handover" goes on to the hand-over measure and returns
    // after it.
    if (!only.isEmpty() && only != QLatin1String("handover"))
        return 0;
    std::printf("handover-ns %.0f\n", handOverNs());
    if (!only.isEmpty())
        return 0;
    const QString small = dir.filePath(QStringLiteral("small.xml"));
    // The first 200000 bytes of a 1 MB input are cut after the last complete "</item>", whose 7
    // characters are kept, and the closing tags are added, so the result is well-formed.
    QByteArray smallInput = makeInput(1).left(200000);
    smallInput.truncate(smallInput.lastIndexOf("</item>") + 7);
    writeFile(small, smallInput + "\n</catalog>\n");
    // table-report.xsl was written by the sheet loop, which ran in full because --only is empty
    // whenever this point is reached.
    std::printf("stop-latency-ms %.3f\n",
                stopLatencyMs(dir.filePath(QStringLiteral("table-report.xsl")), small));
    return 0;
}
