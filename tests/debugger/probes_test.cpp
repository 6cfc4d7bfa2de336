// Where the probes go and what they may read: a debugging run hands out exactly
// the plain transformation's output, and instrumenting copes with any sheet.
#include "debuggertesting.h"

#include "debugger/dbgxml.h"
#include "debugger/instrumenter.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

// The output of a debugging run to the end: run, or stepped in at every stop.
QString debugOutput(const QString &sheet, const QString &input, quint8 mode,
                    std::vector<TRecordedMessage> *messages = nullptr)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number == WM_NEWCONTEXTARRIVE) {
            c.SetRunMode(mode);
            c.Resume();
        }
    };
    StartRun(c, ws, sheet, input, mode);
    const bool ended = PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); });
    ws.onMessage = nullptr;
    EXPECT_TRUE(ended);
    for (const auto &m : ws.messages)
        EXPECT_NE(m.number, WM_LOGADD) << m.text.toStdString();
    EXPECT_EQ(ws.has(WM_NEWCONTEXTARRIVE), mode == RunModeStepIn);
    QString out = c.Output().mid(6);
    if (ws.has(WM_SKIP))
        out = out.mid(SkipPreLength);
    if (messages)
        *messages = ws.messages;
    c.Stop(true);
    return out;
}

QString nodesXml(const TXmlNodeList &list)
{
    QString out;
    for (const auto &n : list.nodes)
        out += n.xml();
    return out;
}

} // namespace

TEST(DebuggerProbes, RunAndSteppedToTheEndGiveThePlainOutput)
{
    const QString input = Fixture(QStringLiteral("probes/input.xml"));
    for (const char *name : {"global-calls-later-template.xsl", "preserved-space-params.xsl",
                             "empty-text-variables.xsl", "param-hides-global.xsl"}) {
        SCOPED_TRACE(name);
        const QString sheet = Fixture(QStringLiteral("probes/") + QLatin1String(name));
        const std::string expected = PlainTransform(sheet, input).toStdString();
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(debugOutput(sheet, input, RunModeRun).toStdString(), expected);
        EXPECT_EQ(debugOutput(sheet, input, RunModeStepIn).toStdString(), expected);
    }
}

// The values shown at the stops of a stepped run, as "name=value" separated by spaces.
QString valueReports(const QString &sheet)
{
    std::vector<TRecordedMessage> messages;
    debugOutput(Fixture(QStringLiteral("probes/") + sheet), Fixture(QStringLiteral("probes/input.xml")),
                RunModeStepIn, &messages);
    QStringList reports;
    for (const auto &m : messages)
        if (m.number == WM_UPDATEVARIABLE)
            reports << m.name + QLatin1Char('=') + nodesXml(m.nodes);
    return reports.join(QLatin1Char(' '));
}

TEST(DebuggerProbes, TemplatesReportTheGlobalsByDescendingName)
{
    // The root template starts after every global has its value; a select global is
    // reported by its string value.
    const QString reports = valueReports(QStringLiteral("global-calls-later-template.xsl"));
    EXPECT_TRUE(reports.contains(
        QStringLiteral("late=latemade early=early:latemade called=made applied=[beta][alpha]")))
        << reports.toStdString();
    // A param named like a global hides it in its template (the first report is the
    // global's own stop).
    EXPECT_EQ(valueReports(QStringLiteral("param-hides-global.xsl")).toStdString(),
              "g=global g=global g=param");
}

TEST(DebuggerProbes, ValuesThatAreNoNodeSetsAreShownAsTheirText)
{
    EXPECT_EQ(valueReports(QStringLiteral("scalar-params.xsl")).toStdString(), "s=x b=true n=1.5");
}

TEST(DebuggerProbes, ADeeplyNestedSheetIsInstrumentedOnASmallStack)
{
    // 4,000 literal elements each holding an xsl:if: 8,000 levels, instrumented on a
    // thread whose stack could not hold a frame per level.
    const int depth = 4000;
    QString text = QStringLiteral(
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
        "<xsl:template match=\"/\">\n");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("<e><xsl:if test=\"true()\"><!-- c -->\n");
    text += QStringLiteral("<xsl:value-of select=\"'x'\"/>");
    for (int i = 0; i < depth; ++i)
        text += QStringLiteral("</xsl:if></e>");
    text += QStringLiteral("\n</xsl:template>\n</xsl:stylesheet>\n");
    const QByteArray bytes = text.toUtf8();
    dbgxml::DocPtr doc(xmlReadMemory(bytes.constData(), int(bytes.size()), "deep.xsl", nullptr,
                                     XML_PARSE_HUGE));
    ASSERT_TRUE(doc);
    TInstrumenter ins;
    QThread *worker = QThread::create([&] {
        ins.InstrumentStyleSheet(doc.get(), QStringLiteral("deep.xsl"), text, true,
                                 [](const QString &href, xmlNodePtr) { return href; });
    });
    worker->setStackSize(256 * 1024);
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    delete worker;
    // The stylesheet, the template, every xsl:if and the value-of take an id each.
    EXPECT_EQ(ins.IdCounter(), depth + 3);
    EXPECT_EQ(ins.FindPosition(depth + 3), text.indexOf(QLatin1String("<xsl:value-of")) + 1);
    EXPECT_EQ(ins.FindPosition(depth + 2), text.lastIndexOf(QLatin1String("<xsl:if")) + 1);
}

TEST(DebuggerProbes, TheTagScanHonoursQuotes)
{
    // Brackets and '>' inside quoted values neither end a tag nor open a subset.
    const QString text = QStringLiteral(
        "<!DOCTYPE s [<!ENTITY open \"[\">]>\n"
        "<s a=\"x[1\" b='>'><v t=\"']'\"/><w/></s>");
    const QList<int> expected{35, 52, 64};
    EXPECT_EQ(StartTagPositions(text), expected);
}

// What the variable panes show once the messages are handled: "All variables" (the
// names reported since the last template start, in the order first reported, with
// their last values), then the last value of every name reported (the watches).
QString variablePanes(const std::vector<TRecordedMessage> &messages)
{
    QStringList names;
    QMap<QString, QString> all, watches;
    for (const auto &m : messages) {
        if (m.number == WM_NEWTEMPLATEARRIVE) {
            names.clear();
            all.clear();
        } else if (m.number == WM_UPDATEVARIABLE) {
            if (!all.contains(m.name))
                names << m.name;
            all[m.name] = watches[m.name] = nodesXml(m.nodes);
        }
    }
    QString out;
    for (const QString &n : names)
        out += n + QLatin1Char('=') + all.value(n) + QLatin1Char(' ');
    out += QLatin1String("| ");
    for (auto it = watches.cbegin(); it != watches.cend(); ++it)
        out += it.key() + QLatin1Char('=') + it.value() + QLatin1Char(' ');
    return out;
}

TEST(DebuggerProbes, ARunToTheEndLeavesTheVariablePanesAsASteppedRunDoes)
{
    // A run that stops nowhere hands over only the values still to be seen.
    const struct {
        const char *sheet;
        const char *input;
    } cases[] = {{"probes/global-calls-later-template.xsl", "probes/input.xml"},
                 {"probes/param-hides-global.xsl", "probes/input.xml"},
                 {"probes/scalar-params.xsl", "probes/input.xml"},
                 {"probes/preserved-space-params.xsl", "probes/input.xml"},
                 {"recursive-node-sets.xsl", "corpus/input.xml"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.sheet);
        const QString sheet = Fixture(QLatin1String(k.sheet));
        const QString input = Fixture(QLatin1String(k.input));
        std::vector<TRecordedMessage> run, stepped;
        debugOutput(sheet, input, RunModeRun, &run);
        debugOutput(sheet, input, RunModeStepIn, &stepped);
        const QString panes = variablePanes(stepped);
        EXPECT_NE(panes, QLatin1String("| "));
        EXPECT_EQ(variablePanes(run).toStdString(), panes.toStdString());
    }
}
