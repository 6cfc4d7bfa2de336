// A debugging run to the end gives the output of the plain transformation, for a
// corpus of small sheets.
#include "debuggertesting.h"

#include "xml/transform.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libxml/catalog.h>

namespace {

// The output of a run to the end, or stepped in to the end. A run expected to fail
// hands its error entry to *failure instead.
QString runToEnd(const QString &sheet, const QString &input, TRecordingWorkspace &ws,
                 quint8 mode = RunModeRun, QString *failure = nullptr)
{
    TGUIController c(&ws);
    int stops = 0;
    if (mode == RunModeStepIn)
        ws.onMessage = [&](const TRecordedMessage &m) {
            if (m.number != WM_NEWCONTEXTARRIVE)
                return;
            ++stops;
            EXPECT_GT(c.CurrentDocument->CurrentLine, 0);
            c.SetRunMode(RunModeStepIn);
            c.Resume();
        };
    StartRun(c, ws, sheet, input, mode);
    const auto error = [&] {
        for (const auto &m : ws.messages)
            if (m.number == WM_LOGADD && m.kind == TLogRecordHolder::TextEntry)
                return m.text;
        return QString();
    };
    const bool ended = PumpUntil([&] {
        return ws.has(WM_STOPSESSION) || !error().isEmpty()
               || (mode == RunModeRun && ws.has(WM_NEWCONTEXTARRIVE));
    });
    EXPECT_TRUE(ended) << sheet.toStdString();
    if (failure)
        *failure = error();
    else
        EXPECT_EQ(error().toStdString(), "");
    if (mode == RunModeRun) {
        EXPECT_FALSE(ws.has(WM_NEWCONTEXTARRIVE)) << "a run without breakpoints stopped";
    } else if (!failure) {
        EXPECT_GT(stops, 0);
    }
    QString out = c.Output().mid(6);
    if (ws.has(WM_SKIP))
        out = out.mid(SkipPreLength);
    ws.onMessage = nullptr;
    c.Stop(true);
    return out;
}

} // namespace

TEST(DebuggerCorpus, RunToTheEndGivesThePlainOutput)
{
    const QDir dir(Fixture(QStringLiteral("corpus")));
    const QString input = dir.filePath(QStringLiteral("input.xml"));
    const QStringList sheets = dir.entryList({QStringLiteral("[0-9]*.xsl")}, QDir::Files, QDir::Name);
    ASSERT_GE(sheets.size(), 20);
    for (const QString &name : sheets) {
        SCOPED_TRACE(name.toStdString());
        const QString sheet = dir.filePath(name);
        TRecordingWorkspace ws;
        const QString got = runToEnd(sheet, input, ws);
        const QString expected = PlainTransform(sheet, input);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(got.toStdString(), expected.toStdString());
        EXPECT_EQ(ws.has(WM_SKIP), name.contains(QLatin1String("text")));
        // Stepping through every instruction (every context and value taken over at
        // a stop) hands out the same output.
        TRecordingWorkspace stepped;
        EXPECT_EQ(runToEnd(sheet, input, stepped, RunModeStepIn).toStdString(),
                  expected.toStdString());
    }
}

TEST(DebuggerCorpus, SheetsImportedByCataloguedURIsRunFromTheirLocalFiles)
{
    // A customisation layer imports its base by a public URI the XML catalogs map to
    // local files (whose relative include resolves next to them).
    const QString dir = QStringLiteral(ORLENTA_FIXTURES "/xml/catalog/");
    ASSERT_EQ(xmlLoadCatalog((dir + QStringLiteral("catalog.xml")).toUtf8().constData()), 0);
    const QString sheet = dir + QStringLiteral("layer.xsl");
    const QString input = Fixture(QStringLiteral("corpus/input.xml"));
    const QString expected = PlainTransform(sheet, input);
    ASSERT_TRUE(expected.startsWith(QLatin1String("layer:"))) << expected.toStdString();
    for (const quint8 mode : {quint8(RunModeRun), quint8(RunModeStepIn)}) {
        TRecordingWorkspace ws;
        EXPECT_EQ(runToEnd(sheet, input, ws, mode).toStdString(), expected.toStdString());
    }
}

TEST(DebuggerCorpus, TheTemporaryCopiesOfEverySheetAreRemoved)
{
    // Each sheet of a run (a diamond of imports here) has two instrumented copies,
    // one for each pass; none may stay behind, neither after a run nor after a stop.
    QTemporaryDir temp;
    // TMPDIR comes back as it was however the test ends.
    struct TTempDirGuard {
        bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
        QByteArray previous = qgetenv("TMPDIR");
        ~TTempDirGuard()
        {
            if (wasSet)
                qputenv("TMPDIR", previous);
            else
                qunsetenv("TMPDIR");
        }
    } guard;
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const QDir dir(Fixture(QStringLiteral("corpus")));
    {
        TRecordingWorkspace ws;
        EXPECT_FALSE(runToEnd(dir.filePath(QStringLiteral("12-diamond.xsl")),
                              dir.filePath(QStringLiteral("input.xml")), ws)
                         .isEmpty());
    }
    {
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        ws.onMessage = [&](const TRecordedMessage &m) {
            if (m.number == WM_NEWCONTEXTARRIVE)
                c.Stop(false);
        };
        StartRun(c, ws, dir.filePath(QStringLiteral("11-import-nested.xsl")),
                 dir.filePath(QStringLiteral("input.xml")), RunModeStepIn);
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPPED); }));
    }
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString(), "");
}

TEST(DebuggerCorpus, SheetsInAFolderNamedWithBothQuotesAreDebugged)
{
    // The corpus copied into such a folder: the main sheet and the sheets it imports
    // have keys with both kinds of quote.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString folder = temp.filePath(QStringLiteral("it's \"quoted\""));
    const QDir from(Fixture(QStringLiteral("corpus")));
    QDirIterator files(from.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = folder + QLatin1Char('/') + from.relativeFilePath(source);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
        ASSERT_TRUE(QFile::copy(source, target));
    }
    const QString input = folder + QStringLiteral("/input.xml");
    for (const char *name : {"11-import-nested.xsl", "07-messages.xsl"}) {
        SCOPED_TRACE(name);
        const QString sheet = folder + QLatin1Char('/') + QLatin1String(name);
        const QString expected = PlainTransform(sheet, input);
        TRecordingWorkspace ws;
        EXPECT_EQ(runToEnd(sheet, input, ws, RunModeStepIn).toStdString(), expected.toStdString());
        for (const auto &m : ws.messages)
            if (m.number == WM_LOGADD && m.kind == TLogRecordHolder::MessageEntry) {
                EXPECT_EQ(m.fileName, sheet);
            }
    }
}

TEST(DebuggerCorpus, CircularIncludeIsReportedAndNeverLoops)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(Fixture(QStringLiteral("corpus/cycle-a.xsl")));
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_LOGADD); }));
    const auto &m = *std::find_if(ws.messages.begin(), ws.messages.end(),
                                  [](const auto &r) { return r.number == WM_LOGADD; });
    EXPECT_TRUE(m.text.contains(QLatin1String("Circular import or include"))) << m.text.toStdString();
    EXPECT_TRUE(m.fileName.endsWith(QLatin1String("inc/cycle-b.xsl"))) << m.fileName.toStdString();
    EXPECT_EQ(m.recordNumber, 3);
    EXPECT_EQ(c.Engine(), nullptr);
    EXPECT_TRUE(c.State & StyleStale);
}

TEST(DebuggerCorpus, ATerminatingMessageIsReportedAndTheRunGoesOn)
{
    // The message stands in the item template and is reached on the third of four items.
    const QString sheet = Fixture(QStringLiteral("message-terminate.xsl"));
    const QString input = Fixture(QStringLiteral("items.xml"));
    try {
        PlainTransform(sheet, input);
        ADD_FAILURE() << "the plain transformation went on";
    } catch (const xmlx::TransformError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("Stopped at c"))) << e.what();
    }

    // Breakpoints on the message (line 9) and on the instruction after it (line 11).
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(sheet);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
    ASSERT_TRUE(c.ToggleBreakpoint(9));
    ASSERT_TRUE(c.ToggleBreakpoint(11));
    std::vector<int> lines;
    QStringList items;
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number != WM_NEWCONTEXTARRIVE)
            return;
        lines.push_back(c.CurrentDocument->CurrentLine);
        items << m.nodes.firstNodePath;
        c.SetRunMode(RunModeRun);
        c.Resume();
    };
    c.Stop(true);
    c.SetXMLSource(input);
    c.SetRunMode(RunModeRun);
    c.Start();
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION); }));
    // The message and the value-of inside it share line 9.
    EXPECT_EQ(lines, (std::vector<int>{11, 11, 9, 9, 11, 11}));
    const QString item = QStringLiteral("/#document[1]/items[1]/item[%1]");
    EXPECT_EQ(items, (QStringList{item.arg(1), item.arg(2), item.arg(3), item.arg(3), item.arg(3),
                                  item.arg(4)}));
    QStringList messages;
    for (const auto &m : ws.messages) {
        EXPECT_FALSE(m.number == WM_LOGADD && m.kind == TLogRecordHolder::TextEntry) << m.text.toStdString();
        if (m.number == WM_LOGADD && m.kind == TLogRecordHolder::MessageEntry) {
            QString t;
            for (const auto &n : m.nodes.nodes)
                t += n.xml();
            messages << t;
        }
    }
    EXPECT_EQ(messages, QStringList{QStringLiteral("Stopped at c")});
    EXPECT_EQ(c.Output().mid(6).toStdString(), "<?xml version=\"1.0\"?>\n<out>a;b;c;d;</out>\n");
}

TEST(DebuggerCorpus, MessagesAndVariablesArriveAsOwnedSnapshots)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    StartRun(c, ws, Fixture(QStringLiteral("corpus/07-messages.xsl")),
             Fixture(QStringLiteral("corpus/input.xml")), RunModeRun);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION); }));
    QStringList texts;
    for (const auto &m : ws.messages)
        if (m.number == WM_LOGADD && m.kind == TLogRecordHolder::MessageEntry) {
            QString t;
            for (const auto &n : m.nodes.nodes)
                t += n.xml();
            texts << t;
        }
    ASSERT_EQ(texts.size(), 6);
    EXPECT_TRUE(texts[0].contains(QLatin1String("start 3"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[1].contains(QLatin1String("second")));
    EXPECT_TRUE(texts[3].contains(QLatin1String("cd c1")));
    c.Stop(true);
}

TEST(DebuggerCorpus, StepsThroughTemplatesWithParamsAndChoose)
{
    // At each stop the next mode of the list is taken; run once it is used up.
    struct Case { std::vector<quint8> modes; std::vector<int> lines; };
    const quint8 in = RunModeStepIn, over = RunModeStepOver, out = RunModeStepOut;
    const Case cases[] = {
        // template, select variables (stops after their values), the if, the for-each,
        // call-template; over a call; out of a with-param's content.
        {{in, over, over, over, in, over, in, in, out}, {5, 6, 7, 9, 10, 11, 10, 11, 14, 10}},
        // Into the called template: its params are reported, not stopped at; the
        // variable holding a choose stops after the choose.
        {{in, in, in, in, in, in, in, in, in, in, in, in, in, in, in, in},
         {5, 6, 7, 9, 9, 10, 11, 14, 14, 24, 29, 30, 28, 35, 36, 37, 10}},
        // Out of a when inside a variable: the variable's own stop.
        {{in, in, in, in, in, in, in, in, in, in, in, out}, {5, 6, 7, 9, 9, 10, 11, 14, 14, 24, 29, 30, 28}},
    };
    for (const Case &k : cases) {
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        std::vector<int> lines;
        size_t next = 0;
        ws.onMessage = [&](const TRecordedMessage &m) {
            if (m.number != WM_NEWCONTEXTARRIVE)
                return;
            lines.push_back(c.CurrentDocument->CurrentLine);
            c.SetRunMode(next < k.modes.size() ? k.modes[next++] : quint8(RunModeRun));
            c.Resume();
        };
        StartRun(c, ws, Fixture(QStringLiteral("corpus/26-choose-params.xsl")),
                 Fixture(QStringLiteral("corpus/input.xml")), RunModeStepIn);
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
        EXPECT_FALSE(ws.has(WM_LOGADD));
        EXPECT_EQ(lines, k.lines);
        ws.onMessage = nullptr;
    }
}

TEST(DebuggerCorpus, MissingImportOrIncludeNamesTheIncludingSheetAndLine)
{
    struct Case { const char *sheet; const char *including; int line; const char *href; };
    const Case cases[] = {
        {"missing-include.xsl", "missing-include.xsl", 4, "inc/no-such-part.xsl"},
        // Named in an imported sheet: that sheet, and the href as it wrote it.
        {"missing-nested-import.xsl", "inc/plain-import.xsl", 3, "\"missing-import.xsl\""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sheet);
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        c.OpenStyleSheet(Fixture(QLatin1String(k.sheet)));
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_LOGADD); }));
        const auto &m = *std::find_if(ws.messages.begin(), ws.messages.end(),
                                      [](const auto &r) { return r.number == WM_LOGADD; });
        const QString including = Fixture(QLatin1String(k.including));
        EXPECT_EQ(m.fileName.toStdString(), including.toStdString());
        EXPECT_EQ(m.recordNumber, k.line);
        EXPECT_TRUE(m.text.startsWith(including + QStringLiteral(" [00%1] - ").arg(k.line)))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QLatin1String(k.href))) << m.text.toStdString();
        EXPECT_EQ(c.Engine(), nullptr);
    }
}

TEST(DebuggerCorpus, EachStepHandsOutItsOwnPartOfTheFormattedOutput)
{
    // Where the serialiser breaks and indents lines, a step's part still ends right
    // after what the step wrote: some stop shows the output ending there.
    struct Case { const char *sheet; std::vector<const char *> ends; };
    const Case cases[] = {
        {"48-html-lists-tables.xsl", {"<li>c1</li>", "<li>c2</li>", "<ol>\n<li><b>Bob Dylan", "<br>x"}},
        {"47-indent-empty-steps.xsl", {"<head/>", "<item id=\"c1\"/>", "<item id=\"c2\"/>", "<first>Empire Burlesque"}},
        {"45-top-level-values.xsl", {"a", "ab", "abc1", "abc1,", "abc1,c2"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.sheet);
        TRecordingWorkspace ws;
        TGUIController c(&ws);
        QStringList shown;
        ws.onMessage = [&](const TRecordedMessage &m) {
            if (m.number != WM_NEWCONTEXTARRIVE)
                return;
            shown << c.Output().mid(6);
            c.SetRunMode(RunModeStepIn);
            c.Resume();
        };
        StartRun(c, ws, Fixture(QStringLiteral("corpus/") + QLatin1String(k.sheet)),
                 Fixture(QStringLiteral("corpus/input.xml")), RunModeStepIn);
        ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
        for (const char *end : k.ends) {
            const bool found = std::any_of(shown.begin(), shown.end(), [&](const QString &s) {
                return s.endsWith(QLatin1String(end)) || s.endsWith(QLatin1String(end) + u'\n');
            });
            EXPECT_TRUE(found) << end << "\nnot the end of any of:\n"
                               << shown.join(QStringLiteral("\n----\n")).toStdString();
        }
        ws.onMessage = nullptr;
    }
}
