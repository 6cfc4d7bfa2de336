// Controller documents: breakpoints moving with edits, showing documents, saving.
#include "debuggertesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A controller with one analysed style sheet shown and no engine.
struct TShownSheet {
    TRecordingWorkspace ws;
    TGUIController c{&ws};
    explicit TShownSheet(const QString &path = Fixture(QStringLiteral("steps.xsl")))
    {
        c.BreakablePositions(path, {});
    }
};

} // namespace

TEST(ControllerDocuments, BreakpointsFollowInsertedAndDeletedLines)
{
    struct Case { QList<int> before; bool insert; int first; int count; QList<int> after; };
    const Case cases[] = {
        {{4, 5, 6, 7, 9}, false, 5, 3, {4, 6}},
        {{2, 3, 8}, true, 3, 2, {2, 5, 10}},
        {{1}, false, 2, 5, {1}},
    };
    for (const Case &k : cases) {
        TShownSheet s;
        for (int l : k.before)
            ASSERT_TRUE(s.c.ToggleBreakpoint(l));
        if (k.insert)
            s.c.LinesInserted(k.first, k.count);
        else
            s.c.LinesDeleted(k.first, k.count);
        EXPECT_EQ(*s.c.CurrentDocument->Breakpoints, k.after);
    }
}

TEST(ControllerDocuments, ToggleAndLineStates)
{
    TShownSheet s;
    ASSERT_TRUE(s.c.ToggleBreakpoint(3));
    ASSERT_TRUE(s.c.ToggleBreakpoint(3));
    EXPECT_TRUE(s.c.CurrentDocument->Breakpoints->isEmpty());
    s.c.ToggleBreakpoint(4);
    EXPECT_EQ(s.c.LineState(4, false), LineBreakpointNotBreakable);
    s.c.Stop(false); // an edit: the analysis is stale
    EXPECT_EQ(s.c.LineState(4, false), LineBreakpointStale);
    EXPECT_EQ(s.c.LineState(5, false), LineNothing);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(s.ws.has(WM_XSLCANCELED));
    // The input document takes no breakpoints.
    s.c.SetXMLSource(Fixture(QStringLiteral("steps.xml")));
    EXPECT_FALSE(s.c.ToggleBreakpoint(1));
    EXPECT_EQ(s.c.LineState(1, false), LineNothing);
    // Nothing shown yet: no assertion, nothing toggled.
    TRecordingWorkspace ws;
    TGUIController empty(&ws);
    EXPECT_FALSE(empty.ToggleBreakpoint(1));
    empty.LinesDeleted(1, 1);
    empty.Stop(false);
    EXPECT_EQ(empty.LineState(1, true), LineNothing);
}

TEST(ControllerDocuments, ShowingDocumentsAndReusingTabs)
{
    TShownSheet s;
    s.ws.caretLine = 5;
    s.c.ShowDocument(Fixture(QStringLiteral("steps.xsl")), false, -1);
    EXPECT_EQ(s.ws.caretLine, 5); // the current document again: nothing changes
    s.c.SetXMLSource(Fixture(QStringLiteral("steps.xml")));
    EXPECT_EQ(s.ws.tabs, (QStringList{QStringLiteral("steps.xsl"), QStringLiteral("steps.xml")}));
    s.c.ShowDocument(QString(), false, 0); // by tab
    EXPECT_EQ(s.ws.caretLine, 5);
    EXPECT_EQ(s.c.CurrentDocument->Path, Fixture(QStringLiteral("steps.xsl")));
    // A new input takes over the old input's tab.
    s.c.SetXMLSource(Fixture(QStringLiteral("broken.xml")));
    EXPECT_EQ(s.ws.tabs, (QStringList{QStringLiteral("steps.xsl"), QStringLiteral("broken.xml")}));
    EXPECT_EQ(s.c.PositionToLine(0), 1);
    EXPECT_EQ(s.c.PositionToLine(4), 2); // "<a>\n<b>": line ends of any kind count
}

TEST(ControllerDocuments, SavingANewSheetAndAFailedWrite)
{
    QTemporaryDir dir;
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(QString());
    const QString temp = c.StyleSheetPath;
    EXPECT_TRUE(c.StyleSheetIsNew);
    EXPECT_TRUE(TempFiles().contains(temp));
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
    EXPECT_TRUE(c.CurrentDocument->Modified);
    EXPECT_TRUE(TGUIController::ReadFileText(temp).startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n")));

    // Cancelled: written to the temporary file, still new and modified.
    c.SaveAll();
    EXPECT_EQ(ws.saveDialogs, 1);
    EXPECT_TRUE(c.StyleSheetIsNew);
    EXPECT_TRUE(c.CurrentDocument->Modified);

    // A failed write keeps the document modified and reports the file.
    ws.saveAs = dir.filePath(QStringLiteral("missing/folder/d.xsl"));
    c.SaveAll();
    EXPECT_TRUE(c.CurrentDocument->Modified);
    QCoreApplication::sendPostedEvents();
    const auto it = std::find_if(ws.messages.begin(), ws.messages.end(),
                                 [](const auto &m) { return m.number == WM_LOGADD; });
    ASSERT_NE(it, ws.messages.end());
    EXPECT_EQ(it->text, QStringLiteral("Unable to save file - ") + ws.saveAs);

    // Confirmed: record, tab, caption and path take the new name.
    ws.saveAs = dir.filePath(QStringLiteral("d.xsl"));
    ws.editorText = QStringLiteral("<x/>\r\n");
    c.SaveAll();
    EXPECT_FALSE(c.StyleSheetIsNew);
    EXPECT_FALSE(c.CurrentDocument->Modified);
    EXPECT_EQ(c.StyleSheetPath, ws.saveAs);
    EXPECT_EQ(ws.caption, ws.saveAs);
    EXPECT_EQ(ws.tabs.value(0), ws.saveAs);
    EXPECT_NE(c.Document(ws.saveAs), nullptr);
    EXPECT_FALSE(TempFiles().contains(temp));
    EXPECT_EQ(TGUIController::ReadFileText(ws.saveAs), QStringLiteral("<x/>\r\n"));
    QFile::remove(temp);
}
