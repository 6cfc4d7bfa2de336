// Stepping: where run, step in, step over and step out stop, and stopping an
// engine in every state.
#include "debuggertesting.h"

#include <QTimer>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct TStop {
    int line;
    QString file;
};

// Runs steps.xsl: starts in mode first, and at each stop takes the next mode of
// then (run mode once they are used up) and resumes; with resumeTwice it resumes
// again once the engine has had the time to take the first Go and reach the next
// step. Returns the stops.
std::vector<int> stops(quint8 first, std::vector<quint8> then, QList<int> breakpoints = {},
                       const QString &sheet = QStringLiteral("steps.xsl"),
                       bool resumeTwice = false)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    std::vector<int> lines;
    size_t next = 0;
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number == WM_XSLREADY && !breakpoints.isEmpty() && c.CurrentDocument
            && c.CurrentDocument->Analysis == 0) {
            for (int l : breakpoints)
                c.ToggleBreakpoint(l);
            breakpoints.clear();
        }
        if (m.number != WM_NEWCONTEXTARRIVE)
            return;
        lines.push_back(c.CurrentDocument ? c.CurrentDocument->CurrentLine : -1);
        EXPECT_EQ(c.LineState(lines.back(), true), LineCurrentStop);
        c.SetRunMode(next < then.size() ? then[next++] : quint8(RunModeRun));
        c.Resume();
        if (resumeTwice) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            c.Resume();
        }
    };
    StartRun(c, ws, Fixture(sheet), Fixture(QStringLiteral("steps.xml")), first);
    EXPECT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
    EXPECT_FALSE(ws.has(WM_LOGADD));
    EXPECT_EQ(c.Output(), QStringLiteral("<HTML><?xml version=\"1.0\"?>\n<r><i>1</i><i>2</i></r>2\n"));
    return lines;
}

// Runs the analysed steps.xsl over steps.xml in run mode, as the workspace starts a
// run; true once the session ended.
bool runStepsInRunMode(TGUIController &c, TRecordingWorkspace &ws)
{
    c.Stop(true);
    c.SetXMLSource(Fixture(QStringLiteral("steps.xml")));
    c.SetRunMode(RunModeRun);
    c.Start();
    return PumpUntil([&] { return ws.has(WM_STOPSESSION); });
}

} // namespace

TEST(Stepping, StopsFallOnTheExpectedLines)
{
    using V = std::vector<int>;
    const quint8 in = RunModeStepIn, over = RunModeStepOver, out = RunModeStepOut;
    EXPECT_EQ(stops(RunModeRun, {}), V{});
    EXPECT_EQ(stops(in, {in, in, in, in, in, in, in}), (V{2, 3, 6, 7, 6, 7, 4}));
    EXPECT_EQ(stops(in, {over, over, over}), (V{2, 3, 4}));
    EXPECT_EQ(stops(in, {in, in, out}), (V{2, 3, 6, 4}));
    EXPECT_EQ(stops(in, {in, in, over, over}), (V{2, 3, 6, 7, 6}));
    // A second Resume while the engine goes on to the next step leaves no Go behind
    // that would carry it past that step.
    EXPECT_EQ(stops(in, {in, in, in, in, in, in, in}, {}, QStringLiteral("steps.xsl"), true),
              (V{2, 3, 6, 7, 6, 7, 4}));
    // Lines are counted the same whatever the file's line ends.
    for (const char *sheet : {"steps-crlf.xsl", "steps-cr.xsl"})
        EXPECT_EQ(stops(in, {in, in, in, in, in, in, in}, {}, QLatin1String(sheet)),
                  (V{2, 3, 6, 7, 6, 7, 4}))
            << sheet;
}

TEST(Stepping, BreakpointsStopInRunMode)
{
    // The breakpoints are set on the analysis engine's report, before the run's engine
    // re-analyses: breakpoints survive a new analysis.
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(Fixture(QStringLiteral("steps.xsl")));
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
    EXPECT_EQ(c.LineState(7, false), LineBreakable);
    EXPECT_EQ(c.LineState(8, false), LineNothing);
    ASSERT_TRUE(c.ToggleBreakpoint(7));
    EXPECT_EQ(c.LineState(7, false), LineBreakpoint);
    std::vector<int> lines;
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number != WM_NEWCONTEXTARRIVE)
            return;
        lines.push_back(c.CurrentDocument->CurrentLine);
        EXPECT_EQ(m.nodes.length(), 1);
        EXPECT_EQ(m.nodes.firstNodePath, QStringLiteral("/#document[1]/a[1]/b[%1]").arg(lines.size()));
        c.SetRunMode(RunModeRun);
        c.Resume();
    };
    ASSERT_TRUE(runStepsInRunMode(c, ws));
    EXPECT_EQ(lines, (std::vector<int>{7, 7}));
}

TEST(Stepping, StopIsSafeInEveryState)
{
    const QString sheet = Fixture(QStringLiteral("steps.xsl"));
    const QString input = Fixture(QStringLiteral("steps.xml"));
    // During the analysis.
    {
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        c.OpenStyleSheet(sheet);
        c.Stop(false);
        EXPECT_EQ(c.Engine(), nullptr);
    }
    // Analysed, waiting for the input; then after a stop, no report arrives.
    {
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        c.OpenStyleSheet(sheet);
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
        c.Stop(false);
        EXPECT_TRUE(c.State & StyleStale);
        c.SetXMLSource(input);
        EXPECT_FALSE(PumpUntil([&] { return ws.has(WM_NEWCONTEXTARRIVE); }, 200));
    }
    // Paused at a stop, from the message handler; then running, in the middle of
    // the pass; then after the end.
    for (const int when : {WM_NEWCONTEXTARRIVE, WM_UPDATEVARIABLE, WM_STOPSESSION}) {
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        bool stopped = false;
        ws.onMessage = [&](const TRecordedMessage &m) {
            if (m.number == when && !stopped) {
                stopped = true;
                c.Stop(false);
                EXPECT_FALSE(c.IsActive());
            }
        };
        StartRun(c, ws, when == WM_UPDATEVARIABLE ? Fixture(QStringLiteral("corpus/06-locals.xsl"))
                                                  : sheet,
                 when == WM_UPDATEVARIABLE ? Fixture(QStringLiteral("corpus/input.xml")) : input,
                 when == WM_NEWCONTEXTARRIVE ? RunModeStepIn : RunModeRun);
        ASSERT_TRUE(PumpUntil([&] { return stopped; })) << when;
        const size_t seen = ws.messages.size();
        PumpUntil([] { return false; }, 100);
        for (size_t i = seen; i < ws.messages.size(); ++i)
            EXPECT_NE(ws.messages[i].number, WM_NEWCONTEXTARRIVE);
        EXPECT_EQ(c.Engine(), nullptr);
        EXPECT_TRUE(ws.actions.value(QStringLiteral("aSave")));
        EXPECT_FALSE(ws.actions.value(QStringLiteral("aStepIn")));
    }
}

TEST(Stepping, ParseErrorsAreReportedWithFileAndLine)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    StartRun(c, ws, Fixture(QStringLiteral("steps.xsl")), Fixture(QStringLiteral("broken.xml")),
             RunModeRun);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_LOGADD); }));
    const auto it = std::find_if(ws.messages.begin(), ws.messages.end(),
                                 [](const auto &m) { return m.number == WM_LOGADD; });
    EXPECT_EQ(it->recordNumber, 3);
    EXPECT_TRUE(it->text.startsWith(Fixture(QStringLiteral("broken.xml")) + QStringLiteral(" [003] - ")))
        << it->text.toStdString();
    // An input error leaves the run possible again, and the steps disabled.
    EXPECT_EQ(c.State, XMLSourceGiven | StyleAnalysed | XMLStale);
    EXPECT_TRUE(ws.actions.value(QStringLiteral("aRun")));
    EXPECT_FALSE(ws.actions.value(QStringLiteral("aStepIn")));
}

TEST(Stepping, SheetErrorsNameTheFileAndLine)
{
    struct Case { const char *sheet; const char *file; int line; const char *text; };
    const Case cases[] = {
        // A parse error in an included sheet names that sheet, resolved beside its includer.
        {"bad-include.xsl", "inc/broken-part.xsl", 4, "inc/broken-part.xsl [004] - "},
        // A sheet that does not compile fails its transformation: line 1 of the main sheet.
        {"compile-error.xsl", "compile-error.xsl", 1, "no-such-function"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sheet);
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        StartRun(c, ws, Fixture(QLatin1String(k.sheet)), Fixture(QStringLiteral("steps.xml")),
                 RunModeRun);
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_LOGADD); }));
        const auto it = std::find_if(ws.messages.begin(), ws.messages.end(),
                                     [](const auto &m) { return m.number == WM_LOGADD; });
        EXPECT_EQ(it->fileName, Fixture(QLatin1String(k.file)));
        EXPECT_EQ(it->recordNumber, k.line);
        EXPECT_TRUE(it->text.contains(QLatin1String(k.text))) << it->text.toStdString();
        EXPECT_FALSE(it->text.contains(QLatin1Char('\n')));
        EXPECT_EQ(c.CurrentDocument->ErrorLine, k.line);
        EXPECT_EQ(c.LineState(k.line, true), LineError);
        EXPECT_TRUE(c.State & StyleStale);
        EXPECT_EQ(c.Engine(), nullptr);
    }
}

TEST(Stepping, ProcessorMessagesNameTheSheetsOwnFilesAndLines)
{
    // The processor runs instrumented temporary copies; its messages name the sheets
    // and lines the user wrote, an included sheet's included.
    struct Case { const char *sheet; const char *named; };
    const Case cases[] = {
        {"runtime-error.xsl", "inc/runtime-error-part.xsl line 9 element value-of"},
        {"compile-error-late.xsl", "compile-error-late.xsl line 6 element if"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sheet);
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        StartRun(c, ws, Fixture(QLatin1String(k.sheet)), Fixture(QStringLiteral("steps.xml")),
                 RunModeRun);
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_LOGADD); }));
        const auto it = std::find_if(ws.messages.begin(), ws.messages.end(),
                                     [](const auto &m) { return m.number == WM_LOGADD; });
        EXPECT_TRUE(it->text.contains(Fixture(QLatin1String(k.named)))) << it->text.toStdString();
        EXPECT_FALSE(it->text.contains(QLatin1String(".tmp"))) << it->text.toStdString();
        EXPECT_EQ(it->fileName, Fixture(QLatin1String(k.sheet)));
    }
}

TEST(Stepping, ResumeGivesGoOnlyAtAStop)
{
    // An engine that waits on Go (here for its input) while the controller counts
    // the run as executing: a Go now would be taken by the next stop, which the
    // workspace would then show while the engine runs on past it.
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(Fixture(QStringLiteral("steps.xsl")));
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
    c.State |= Executing;
    c.Resume();
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(ws.has(WM_LOGADD)); // the engine did not go on to load an input
    EXPECT_NE(c.Engine(), nullptr);
}

TEST(Stepping, StartWithTheInputGivenOnlyClearsTheFlag)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(Fixture(QStringLiteral("steps.xsl")));
    c.SetXMLSource(Fixture(QStringLiteral("steps.xml"))); // handed to the live engine
    EXPECT_TRUE(c.State & InputGiven);
    c.SetRunMode(RunModeRun);
    // The engine's InputReady takes the flag away; the run waits for the next Start.
    ASSERT_TRUE(PumpUntil([&] { return !(c.State & InputGiven); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(ws.has(WM_STOPSESSION));
    EXPECT_FALSE(c.IsActive());
    c.Start();
    EXPECT_TRUE(c.IsActive());
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION); }));
}

TEST(Stepping, StartWithoutAnInputStartsNothing)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(Fixture(QStringLiteral("steps.xsl")));
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
    c.SetRunMode(RunModeRun);
    c.Start();
    PumpUntil([] { return false; }, 200);
    EXPECT_FALSE(c.IsActive());
    EXPECT_FALSE(ws.has(WM_LOGADD)); // the engine was not sent on to load an empty path
    EXPECT_FALSE(ws.actions.value(QStringLiteral("aRun")));
}

TEST(Stepping, EachStopShowsTheOutputOfTheStepsBeforeIt)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    QStringList outputs;
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number == WM_NEWOUTPUTARRIVE && c.IsActive())
            outputs << m.text.mid(6);
        if (m.number == WM_NEWCONTEXTARRIVE) {
            c.SetRunMode(RunModeStepIn);
            c.Resume();
        }
    };
    StartRun(c, ws, Fixture(QStringLiteral("steps.xsl")), Fixture(QStringLiteral("steps.xml")),
             RunModeStepIn);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION); }));
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<r><i>1");
    EXPECT_EQ(outputs.join(QLatin1Char('|')).toStdString(),
              QStringList({{}, {}, {}, {}, head, head, head + QStringLiteral("</i><i>2</i>"),
                           head + QStringLiteral("</i><i>2</i></r>2\n")}) // at Finished
                  .join(QLatin1Char('|'))
                  .toStdString());
}

TEST(Stepping, ABreakpointReachedInRunModeShowsTheOutputOfTheStepsPassedBeforeIt)
{
    // The run passes the entries before the breakpoint without stopping; at the stop
    // the output is that of every step before it, as in a run stepped to there.
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<r><i>1");
    const QString all = head + QStringLiteral("</i><i>2</i></r>2\n"); // at Finished
    struct Case {
        int breakpoint;
        QStringList outputs;
    };
    const Case cases[] = {
        {6, {QString(), head, all}},
        {7, {QString(), head, all}},
        {4, {head + QStringLiteral("</i><i>2</i>"), all}},
    };
    for (const Case &k : cases) {
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        c.OpenStyleSheet(Fixture(QStringLiteral("steps.xsl")));
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
        ASSERT_TRUE(c.ToggleBreakpoint(k.breakpoint));
        QStringList outputs;
        ws.onMessage = [&](const TRecordedMessage &m) {
            if (m.number == WM_NEWOUTPUTARRIVE && c.IsActive())
                outputs << m.text.mid(6);
            if (m.number == WM_NEWCONTEXTARRIVE) {
                c.SetRunMode(RunModeRun);
                c.Resume();
            }
        };
        ASSERT_TRUE(runStepsInRunMode(c, ws));
        EXPECT_EQ(outputs.join(QLatin1Char('|')).toStdString(),
                  k.outputs.join(QLatin1Char('|')).toStdString())
            << "breakpoint on line " << k.breakpoint;
    }
}

TEST(Stepping, OutputWrittenInsideAVariableIsNotHandedOutAtAStop)
{
    // Line 4 holds a variable whose content writes a value-of; lines 5 and 6 write
    // "one" and "two" to the output.
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    std::vector<int> lines;
    QStringList outputs;
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number != WM_NEWCONTEXTARRIVE)
            return;
        lines.push_back(c.CurrentDocument->CurrentLine);
        outputs << c.Output().mid(6);
        c.SetRunMode(RunModeStepIn);
        c.Resume();
    };
    StartRun(c, ws, Fixture(QStringLiteral("variable-output.xsl")),
             Fixture(QStringLiteral("steps.xml")), RunModeStepIn);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION); }));
    // The template, the value-of inside the variable, the variable, "one", "two".
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 4, 5, 6}));
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<r>");
    EXPECT_EQ(outputs.join(QLatin1Char('|')).toStdString(),
              QStringList({{}, {}, {}, {}, head + QStringLiteral("one")}).join(QLatin1Char('|')).toStdString());
    EXPECT_EQ(c.Output().mid(6), head + QStringLiteral("onetwo</r>\n"));
}

TEST(Stepping, MessagesArePostedInTheirOrder)
{
    // Step in through the whole run; the workspace ends the session on 1047.
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number == WM_NEWCONTEXTARRIVE) {
            c.SetRunMode(RunModeStepIn);
            c.Resume();
        }
        if (m.number == WM_STOPSESSION)
            c.Stop(true);
    };
    StartRun(c, ws, Fixture(QStringLiteral("steps.xsl")), Fixture(QStringLiteral("steps.xml")),
             RunModeStepIn);
    ASSERT_TRUE(PumpUntil([&] { return ws.count(WM_STOPPED) == 2; }));
    const QString stop = QStringLiteral("1058 1059");
    const QString withTemplate = stop + QStringLiteral(" 1057");
    const QStringList expected{
        // creation; Stop(true) before the first analysis could report; the run's analysis
        QStringLiteral("1058 1061 1048"),
        withTemplate, stop, withTemplate, stop, withTemplate, stop, stop, // lines 2 3 6 7 6 7 4
        QStringLiteral("1058 1047 1061")};
    EXPECT_EQ(ws.numbersAfter().join(QLatin1Char(' ')).toStdString(),
              expected.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(c.State, XMLSourceGiven | StyleAnalysed);

    // A stop by the user while paused: 1049 before 1061, and nothing from the engine after.
    TRecordingWorkspace ws2;
    TGUIController c2(&ws2);
    ws2.onMessage = [&](const TRecordedMessage &m) {
        if (m.number == WM_NEWCONTEXTARRIVE && ws2.count(WM_NEWCONTEXTARRIVE) == 2)
            c2.Stop(false);
        else if (m.number == WM_NEWCONTEXTARRIVE)
            c2.Resume();
    };
    StartRun(c2, ws2, Fixture(QStringLiteral("steps.xsl")), Fixture(QStringLiteral("steps.xml")),
             RunModeStepIn);
    ASSERT_TRUE(PumpUntil([&] { return ws2.count(WM_STOPPED) == 2; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(ws2.numbersAfter().join(QLatin1Char(' ')).toStdString(),
              "1058 1061 1048 1058 1059 1057 1058 1059 1049 1061");
}
