// User-defined entity references in the input reach the debugged transformation
// as their content, as they reach the plain transformation.
#include "debuggertesting.h"

#include <gtest/gtest.h>

TEST(DebuggerEntities, InputEntityReferencesGiveThePlainOutput)
{
    const QString sheet = Fixture(QStringLiteral("entities/sheet.xsl"));
    const QString input = Fixture(QStringLiteral("entities/input.xml"));
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    StartRun(c, ws, sheet, input, RunModeRun);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
    ASSERT_FALSE(ws.has(WM_LOGADD)) << ws.messages.back().text.toStdString();
    const QString expected = PlainTransform(sheet, input);
    // Nested entities, entities in attribute values and entities holding markup.
    EXPECT_TRUE(expected.contains(QLatin1String("owner=\"Acme &amp; Sons Ltd\"")))
        << expected.toStdString();
    EXPECT_TRUE(expected.contains(QLatin1String("<b>bold</b> text"))) << expected.toStdString();
    EXPECT_EQ(c.Output().mid(6).toStdString(), expected.toStdString());
    c.Stop(true);
}
