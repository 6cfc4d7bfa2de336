// Controller documents: breakpoints moving with edits, showing documents, saving.
#include "debuggertesting.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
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
        {{4, 5, 6, 7, 8, 9}, false, 5, 3, {4, 5, 6}}, // 8, right after the block, moves to 5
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

TEST(ControllerDocuments, ANewSheetStaysNewThroughARun)
{
    QTemporaryDir dir;
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.OpenStyleSheet(QString());
    const QString temp = c.StyleSheetPath;
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_XSLREADY); }));
    // A run saves first: the name dialog is cancelled, so the run takes the temporary file.
    c.Stop(true);
    c.SetXMLSource(Fixture(QStringLiteral("steps.xml")));
    c.SetRunMode(RunModeRun);
    c.Start();
    EXPECT_EQ(ws.saveDialogs, 1);
    EXPECT_TRUE(c.StyleSheetIsNew);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
    EXPECT_FALSE(ws.has(WM_LOGADD));
    c.Stop(true);
    EXPECT_TRUE(c.StyleSheetIsNew);
    // The next save still asks for the name.
    ws.saveAs = dir.filePath(QStringLiteral("named.xsl"));
    c.SaveAll();
    EXPECT_EQ(ws.saveDialogs, 2);
    EXPECT_EQ(c.StyleSheetPath, ws.saveAs);
    EXPECT_TRUE(QFile::exists(ws.saveAs));
    QFile::remove(temp);
}

TEST(ControllerDocuments, SavingKeepsTheDeclaredEncodingAndRefusesWhatItCannotHold)
{
    const QString latin1 = QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    const QString utf16 = QStringLiteral("<?xml version='1.0' encoding='UTF-16'?>");
    auto utf16be = [](const QString &t) {
        return QByteArray(QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom)(t));
    };
    // The file before, the text saved over it and the file after (empty: refused).
    struct Case { QByteArray before; QString text; QByteArray after; };
    const Case cases[] = {
        {latin1.toLatin1() + "<a/>", latin1 + QStringLiteral("<a>\u00e9</a>"), latin1.toLatin1() + "<a>\xe9</a>"},
        {latin1.toLatin1() + "<a/>", latin1 + QStringLiteral("<a>\u00e9\u20ac</a>"), {}},
        {"<?xml version='1.0' encoding='windows-1252'?><a/>",
         QStringLiteral("<?xml version='1.0' encoding='windows-1252'?><a>\u20ac</a>"),
         "<?xml version='1.0' encoding='windows-1252'?><a>\x80</a>"},
        {"<a/>", QStringLiteral("<a>\u20ac</a>"), "<a>\xe2\x82\xac</a>"},
        // A byte-order mark stays, with its byte order.
        {"\xef\xbb\xbf<a/>", QStringLiteral("<a>\u20ac</a>"), "\xef\xbb\xbf<a>\xe2\x82\xac</a>"},
        {utf16be(utf16 + QStringLiteral("<a/>")), utf16 + QStringLiteral("<a>\u20ac</a>"), utf16be(utf16 + QStringLiteral("<a>\u20ac</a>"))},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.xsl"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(k.before);
        f.close();
        TShownSheet s(path);
        s.c.CurrentDocument->Modified = true;
        s.ws.editorText = k.text;
        s.c.SaveAll();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        if (!k.after.isEmpty()) {
            EXPECT_EQ(after, k.after);
            EXPECT_FALSE(s.c.CurrentDocument->Modified);
            EXPECT_FALSE(s.ws.has(WM_LOGADD));
            continue;
        }
        // Refused: the file as it was, the document still modified, the reason listed.
        EXPECT_EQ(after, k.before);
        EXPECT_TRUE(s.c.CurrentDocument->Modified);
        ASSERT_EQ(s.ws.count(WM_LOGADD), 1);
        const auto it = std::find_if(s.ws.messages.begin(), s.ws.messages.end(),
                                     [](const auto &m) { return m.number == WM_LOGADD; });
        EXPECT_EQ(it->text, QStringLiteral("Unable to save file - %1: the character '\u20ac' cannot "
                                           "be saved in the document's encoding iso-8859-1")
                                .arg(path));
        EXPECT_EQ(it->fileName, path);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("s.xsl")});
    }
}
