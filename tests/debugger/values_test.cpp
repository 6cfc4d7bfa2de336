// Values reported for template parameters as a recursion runs.
#include "debuggertesting.h"

#include <gtest/gtest.h>

TEST(DebuggerValues, RecursiveNodeSetParametersAreReportedAtEveryCall)
{
    // The same input nodes come back call after call, while a tree made in one call
    // is freed before the next one makes its own, likely at the same address.
    // Stepped in, so that every call's values are shown at a stop.
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number == WM_NEWCONTEXTARRIVE) {
            c.SetRunMode(RunModeStepIn);
            c.Resume();
        }
    };
    StartRun(c, ws, Fixture(QStringLiteral("recursive-node-sets.xsl")),
             Fixture(QStringLiteral("corpus/input.xml")), RunModeStepIn);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
    ws.onMessage = nullptr;
    for (const auto &m : ws.messages)
        ASSERT_NE(m.number, WM_LOGADD) << m.text.toStdString();
    std::vector<std::string> rest, made;
    for (const auto &m : ws.messages) {
        if (m.number != WM_UPDATEVARIABLE)
            continue;
        QStringList xml;
        for (const auto &n : m.nodes.nodes)
            xml << n.xml();
        if (m.name == QLatin1String("rest"))
            rest.push_back(xml.join(QLatin1Char('|')).toStdString());
        else if (m.name == QLatin1String("made"))
            made.push_back(xml.join(QLatin1Char('|')).toStdString());
    }
    const QString c1 = QStringLiteral(
        "<cd id=\"c1\" year=\"1985\"><title>Empire Burlesque</title><artist>Bob Dylan</artist>"
        "<price>10.90</price></cd>");
    const QString c2 = QStringLiteral(
        "<cd id=\"c2\" year=\"1988\"><title>Hide your heart</title><artist>Bonnie Tyler</artist>"
        "<price>9.90</price></cd>");
    const QString c3 = QStringLiteral(
        "<cd id=\"c3\" year=\"1982\"><title>Greatest Hits</title><artist>Dolly Parton</artist>"
        "<price>9.90</price></cd>");
    ASSERT_EQ(rest.size(), 4);
    EXPECT_EQ(rest[0], (c1 + u'|' + c2 + u'|' + c3).toStdString());
    EXPECT_EQ(rest[1], (c2 + u'|' + c3).toStdString());
    EXPECT_EQ(rest[2], c3.toStdString());
    EXPECT_EQ(rest[3], "");
    ASSERT_EQ(made.size(), 4);
    EXPECT_EQ(made[0], "");
    EXPECT_EQ(made[1], "<m>Empire Burlesque</m>");
    EXPECT_EQ(made[2], "<m>Hide your heart</m>");
    EXPECT_EQ(made[3], "<m>Greatest Hits</m>");
    c.Stop(true);
}
