// Breakpoints in the workspace: F5 and gutter clicks, the list's captions and pictures,
// the gutter marks and red lines, and the items following the user's line edits.
#include "workspacefixture.h"

#include "debugger/ui/breakpointlist.h"
#include "debugger/ui/commonworkspacedata.h"
#include "debugger/ui/synplugin.h"

#include <QListWidget>

namespace {

// Lines 4 to 12 hold a breakable value-of each; line 13 a literal result element.
QByteArray numberedSheet()
{
    QByteArray s = "<?xml version=\"1.0\"?>\n"
                   "<xsl:stylesheet version=\"1.0\" "
                   "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                   "<xsl:template match=\"/\">\n";
    for (int i = 1; i <= 9; ++i)
        s += "<xsl:value-of select=\"" + QByteArray::number(i) + "\"/>\n";
    s += "<r/>\n</xsl:template>\n</xsl:stylesheet>\n";
    return s;
}

QStringList captions(const QListWidget &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

QList<int> pictures(const QListWidget &list)
{
    QList<int> out;
    for (int i = 0; i < list.count(); ++i)
        out << TBreakpointList::Picture(list.item(i));
    return out;
}

class BreakpointsTest : public WorkspaceTest {
protected:
    TWorkSpace *openShown()
    {
        TWorkSpace *ws = open(file("style.xsl", numberedSheet()));
        area.show();
        area.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
        ws->SynMemo->setFocus();
        return ws;
    }
    static void toggleWithF5(TWorkSpace *ws, int line)
    {
        ws->SetCaret(line, 1);
        QTest::keyClick(ws->SynMemo, Qt::Key_F5);
        settle();
    }
    static TSynPlugin *plugin(TWorkSpace *ws) { return ws->SynMemo->findChild<TSynPlugin *>(); }
};

TEST(BreakPointDetails, CaptionHasAtLeastThreeDigits)
{
    EXPECT_EQ((TBreakPointDetails{0, 7, "style.xsl"}.Caption()), "style.xsl [007]");
    EXPECT_EQ((TBreakPointDetails{0, 1234, "style.xsl"}.Caption()), "style.xsl [1234]");
}

TEST(BreakpointList, LineEditsMoveOnlyTheGivenTabsItems)
{
    TBreakpointList list;
    for (auto [tab, line] : {std::pair{0, 5}, {0, 7}, {0, 12}, {0, 4}, {1, 7}, {1, 12}})
        list.ToggleBreakpointItem(tab, tab == 0 ? "a.xsl" : "b.xsl", line, PicBreakpoint);
    list.LinesDeleted(0, 5, 5);
    EXPECT_EQ(captions(list), (QStringList{"a.xsl [004]", "a.xsl [007]", "b.xsl [007]",
                                           "b.xsl [012]"}));
    list.LinesInserted(1, 8, 2);
    EXPECT_EQ(captions(list), (QStringList{"a.xsl [004]", "a.xsl [007]", "b.xsl [007]",
                                           "b.xsl [014]"}));
    list.ToggleBreakpointItem(0, "a.xsl", 7, PicBreakpoint);
    EXPECT_EQ(captions(list), (QStringList{"a.xsl [004]", "b.xsl [007]", "b.xsl [014]"}));
}

TEST_F(BreakpointsTest, F5AndGutterClicksToggleItemsMarksAndRedLines)
{
    TWorkSpace *ws = openShown();
    TSynPlugin *gutter = plugin(ws);
    ASSERT_NE(gutter, nullptr);
    settle();
    EXPECT_EQ(gutter->MarkOf(7, false), PicBreakable);
    EXPECT_EQ(gutter->MarkOf(13, false), -1);
    EXPECT_EQ(gutter->MarkOf(2, false), -1);

    toggleWithF5(ws, 7);
    emit ws->SynMemo->marginClicked(TSynPlugin::BreakpointMargin, 12, Qt::NoModifier); // line 13
    settle();
    EXPECT_EQ(captions(*ws->lBreakPoints), (QStringList{"style.xsl [007]", "style.xsl [013]"}));
    EXPECT_EQ(pictures(*ws->lBreakPoints), (QList<int>{PicBreakpoint, PicBreakpointNotBreakable}));
    EXPECT_EQ(gutter->MarkOf(7, false), PicBreakpoint);
    EXPECT_EQ(gutter->MarkOf(13, false), PicBreakpointNotBreakable);
    EXPECT_TRUE(gutter->IsRedLine(7));
    EXPECT_TRUE(gutter->IsRedLine(13));
    EXPECT_FALSE(gutter->IsRedLine(8));
    // The caret's line colour gives way to the red line under the caret only.
    const auto caretLineShown = [ws] {
        return ws->SynMemo->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE) != 0;
    };
    // (The editor reports a moved caret when it next draws itself.)
    const auto caretLineShownAt = [&](int line) {
        ws->SetCaret(line, 1);
        ws->SynMemo->viewport()->repaint();
        return caretLineShown();
    };
    EXPECT_FALSE(caretLineShown());
    EXPECT_TRUE(caretLineShownAt(8));
    EXPECT_FALSE(caretLineShownAt(13));
    EXPECT_FALSE(caretLineShownAt(7));

    // Toggling again removes the item and the mark.
    toggleWithF5(ws, 7);
    EXPECT_EQ(captions(*ws->lBreakPoints), QStringList{"style.xsl [013]"});
    EXPECT_EQ(gutter->MarkOf(7, false), PicBreakable);
    EXPECT_FALSE(gutter->IsRedLine(7));
    EXPECT_TRUE(caretLineShownAt(7));

    // An edit drops the analysis: the breakpoint shows picture 6, still in red.
    ws->SetCaret(1, 1);
    QTest::keyClicks(ws->SynMemo, " ");
    settle();
    EXPECT_EQ(pictures(*ws->lBreakPoints), QList<int>{PicBreakpointStale});
    EXPECT_EQ(gutter->MarkOf(13, false), PicBreakpointStale);
    EXPECT_TRUE(gutter->IsRedLine(13));
    EXPECT_EQ(gutter->MarkOf(7, false), -1);
    EXPECT_TRUE(ws->aRun->isEnabled()) << "debugging analyses the edited sheet again";
}

TEST_F(BreakpointsTest, ItemsFollowTheUsersLineEdits)
{
    TWorkSpace *ws = openShown();
    for (int line : {3, 5, 7, 9, 12})
        toggleWithF5(ws, line);
    ASSERT_EQ(ws->lBreakPoints->count(), 5);

    // Deleting lines 5 to 9 removes their items and moves line 12 to 7.
    ws->SynMemo->setSelection(4, 0, 9, 0);
    ws->SynMemo->removeSelectedText();
    EXPECT_EQ(captions(*ws->lBreakPoints), (QStringList{"style.xsl [003]", "style.xsl [007]"}));
    EXPECT_EQ(ws->Controller()->CurrentDocument->Breakpoints, (QList<int>{3, 7}));

    // Two lines inserted before line 3 move it to 5; text inserted inside line 3 does not.
    ws->SynMemo->insertAt(QStringLiteral("<!--a-->\n<!--b-->\n"), 2, 0);
    EXPECT_EQ(captions(*ws->lBreakPoints), (QStringList{"style.xsl [005]", "style.xsl [009]"}));
    ws->SynMemo->insertAt(QStringLiteral("\n"), 4, 3);
    EXPECT_EQ(captions(*ws->lBreakPoints), (QStringList{"style.xsl [005]", "style.xsl [010]"}));

    // Filling the editor from code moves nothing.
    ws->SetEditorText(QString::fromLatin1(numberedSheet()));
    EXPECT_EQ(captions(*ws->lBreakPoints), (QStringList{"style.xsl [005]", "style.xsl [010]"}));

    // A double click shows the item's line.
    ws->lBreakPoints->setCurrentRow(1);
    emit ws->lBreakPoints->itemDoubleClicked(ws->lBreakPoints->item(1));
    EXPECT_EQ(ws->CaretLine(), 10);
}

TEST_F(BreakpointsTest, TheInputTakesNoBreakpointsAndTabsSwitchDocuments)
{
    const QString input = file("in.xml", "<a>\n<b/>\n</a>\n");
    TWorkSpace *ws = openShown();
    ws->setScenarioText(xmlFileScenario(input));
    ws->aTest->trigger();
    ASSERT_EQ(ws->TabSet->count(), 2);
    ws->TabSet->setCurrentIndex(1);
    EXPECT_EQ(ws->EditorText(), "<a>\n<b/>\n</a>\n");
    toggleWithF5(ws, 2);
    EXPECT_EQ(ws->lBreakPoints->count(), 0);
    ws->TabSet->setCurrentIndex(0);
    EXPECT_EQ(ws->EditorText(), QString::fromLatin1(numberedSheet()));
}

} // namespace
