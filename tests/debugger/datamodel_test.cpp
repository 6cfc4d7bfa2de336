// The debugger transforms in XSLT's data model: each sheet of tests/fixtures/xml/datamodel,
// run to the end and stepped to the end on the input of its own name (.xml) or else
// input.xml, hands out its expected output (.out) byte for byte.
#include "debuggertesting.h"
#include "support/copytree.h"

#include <QDir>
#include <QTemporaryDir>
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

// Runs every fixture sheet of dir to the end and stepped to the end.
static void expectFixtureOutputs(const QDir &dir)
{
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

TEST(DebuggerDataModel, EveryFixtureSheetGivesItsOutput)
{
    expectFixtureOutputs(QDir(QStringLiteral(ORLENTA_FIXTURES "/xml/datamodel")));
}

TEST(DebuggerDataModel, SheetsInAFolderNamedWithSpacesAndAccentsFindTheirNeighbours)
{
    // DTDs, entities, imports and document() hrefs resolve next to sheets and inputs
    // whose paths are no valid URIs as written.
    QTemporaryDir tmp;
    const QDir fixtures(QStringLiteral(ORLENTA_FIXTURES "/xml/datamodel"));
    const QString copy = tmp.filePath(QStringLiteral("my sheets/d\u00e9j\u00e0"));
    ASSERT_TRUE(CopyTree(fixtures.path(), copy));
    expectFixtureOutputs(QDir(copy));
}
