// The debugger transforms in XSLT's data model: each sheet of tests/fixtures/xml/datamodel,
// run to the end and stepped to the end on the input of its own name (.xml) or else
// input.xml, hands out its expected output (.out) byte for byte.
#include "debuggertesting.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The output of a debugging run in the given mode, stepping on at every stop.
QString debuggedOutput(const QString &sheet, const QString &input, quint8 mode)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number != WM_NEWCONTEXTARRIVE)
            return;
        c.SetRunMode(RunModeStepIn);
        c.Resume();
    };
    StartRun(c, ws, sheet, input, mode);
    QString error;
    const bool ended = PumpUntil([&] {
        for (const auto &m : ws.messages)
            if (m.number == WM_LOGADD && m.kind == TLogRecordHolder::TextEntry)
                error = m.text;
        return ws.has(WM_STOPSESSION) || !error.isEmpty();
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(error.toStdString(), "");
    QString out = c.Output().mid(6);
    // Text output is shown as preformatted HTML; the engine says what to skip.
    if (ws.has(WM_SKIP))
        out = out.mid(SkipPreLength);
    ws.onMessage = nullptr;
    c.Stop(true);
    return out;
}

} // namespace

TEST(DebuggerDataModel, EveryFixtureSheetGivesItsOutput)
{
    const QDir dir(QStringLiteral(ORLENTA_FIXTURES "/xml/datamodel"));
    const QStringList sheets = dir.entryList({QStringLiteral("*.xsl")}, QDir::Files, QDir::Name);
    ASSERT_GE(sheets.size(), 11);
    for (const QString &name : sheets) {
        SCOPED_TRACE(name.toStdString());
        QFile expected(dir.filePath(QString(name).replace(QLatin1String(".xsl"), QLatin1String(".out"))));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        const std::string want = QString::fromUtf8(expected.readAll()).toStdString();
        const QString own = dir.filePath(QString(name).replace(QLatin1String(".xsl"), QLatin1String(".xml")));
        const QString input = QFile::exists(own) ? own : dir.filePath(QStringLiteral("input.xml"));
        EXPECT_EQ(debuggedOutput(dir.filePath(name), input, RunModeRun).toStdString(), want);
        EXPECT_EQ(debuggedOutput(dir.filePath(name), input, RunModeStepIn).toStdString(), want);
    }
}
