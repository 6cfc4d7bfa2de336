// The workspace's side panes: the node trees as pure routines, and a debugging session
// stepping with the keys while Context, All variables, Watch, Messages, the error list and
// the XPath bar fill from the engine.
#include "workspacefixture.h"

#include "debugger/ui/breakpointlist.h"
#include "debugger/ui/commonworkspacedata.h"
#include "debugger/ui/contexttree.h"
#include "debugger/ui/errorlist.h"
#include "debugger/ui/nodetree.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>

namespace {

// Builds one snapshot node for the tests that need no engine. The attribute and child lists are
// taken by value and moved in, so callers can nest node() calls in braced lists.
TXmlNodeSnapshot node(int type, const QString &name, const QString &value = {},
                      QList<TXmlNodeSnapshot> attributes = {},
                      QList<TXmlNodeSnapshot> children = {})
{
    TXmlNodeSnapshot n;
    n.nodeType = type;
    n.nodeName = name;
    n.nodeValue = value;
    n.attributes = std::move(attributes);
    n.childNodes = std::move(children);
    return n;
}

// The same over the Context page's rows: "caption=value" indented by level, the root's
// row left out.
QStringList dump(const TNodeListModel &m)
{
    QStringList out;
    // Starts at row 1 because row 0 is the root. A row's indent is (level - 1) * 2 spaces, so a
    // level-3 row such as an attribute's text gets 4 spaces. That matches the item-based dump
    // below, so both can be checked against the same kind of list.
    for (int i = 1; i < m.rowCount(); ++i) {
        const QModelIndex r = m.index(i);
        out << QString((r.data(TNodeListModel::LevelRole).toInt() - 1) * 2, u' ')
                   + r.data().toString() + u'=' + r.data(TNodeListModel::ValueRole).toString();
    }
    return out;
}

// "caption=value" of each node under the item, depth first, indented by level.
QStringList dump(const QTreeWidgetItem *item, int level = 0)
{
    QStringList out;
    // Depth first: each child's line comes right before the lines of its own subtree at level + 1.
    // The item passed in is never listed itself, so dumping a top node yields only what hangs
    // under it.
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem *c = item->child(i);
        out << QString(level * 2, u' ') + c->text(0) + u'=' + c->text(1);
        out += dump(c, level + 1);
    }
    return out;
}

TEST(NodeTree, CaptionsByNodeType)
{
    using N = TXmlNodeSnapshot;
    // Each node type maps to its caption. Elements, entities, doctypes and processing instructions
    // are wrapped in markup. An attribute gets "@" and an entity reference gets "&". Text, comment
    // and document nodes show their name as it is.
    const std::pair<TXmlNodeSnapshot, QString> cases[] = {
        {node(N::Element, "b"), "<b>"},
        {node(N::Attribute, "id"), "@id"},
        {node(N::EntityReference, "amp"), "&amp"},
        {node(N::Entity, "e"), "<!e!>"},
        {node(N::DocumentType, "doc"), "<!doc!>"},
        {node(N::ProcessingInstruction, "pi"), "<?pi?>"},
        {node(N::Text, "#text"), "#text"},
        {node(N::Comment, "#comment"), "#comment"},
        {node(N::Document, "#document"), "#document"},
    };
    for (const auto &[n, caption] : cases)
        EXPECT_EQ(NodeCaption(n), caption);
}

TEST(NodeTree, AttributesComeBeforeChildrenAndValuesLoseControlsAndLength)
{
    using N = TXmlNodeSnapshot;
    TNodeTree tree;
    QTreeWidgetItem *root = tree.AddTopNode("Context");
    const QString longText = QString(600, u'x');
    // The element's value is its own markup with the attributes inline. Its text child's tab and
    // CR LF are dropped, giving "abc". The 600-character text comes back cut to 511 characters.
    TNodeTree::AddNodeListToTree(
        root, {node(N::Element, "b", {},
                    {node(N::Attribute, "id", "1", {}, {node(N::Text, "#text", "1")}),
                     node(N::Attribute, "k", "2")},
                    {node(N::Text, "#text", "a\tb\r\nc")}),
               node(N::Text, "#text", longText)});
    // Under the element, both attribute rows come before the text row. Each attribute row shows
    // name="value" and carries its own text child one level deeper.
    EXPECT_EQ(dump(root), (QStringList{"<b>=<b id=\"1\" k=\"2\">abc</b>", "  @id=id=\"1\"",
                                       "    #text=1", "  @k=k=\"2\"", "    #text=2",
                                       "  #text=abc",
                                       "#text=" + QString(511, u'x')}));

    // A watch copies the variable's nodes; freeing a node empties it.
    QTreeWidgetItem *watch = tree.AddTopNode("$v");
    // The copy puts root's children under the watch, so the two dumps match line for line. Freeing
    // root then leaves it with no children, while the watch keeps its copy.
    TNodeTree::CopySubtree(watch, root);
    EXPECT_EQ(dump(watch), dump(root));
    TNodeTree::FreeNodeValues(root);
    EXPECT_EQ(root->childCount(), 0);
    // Lookup adds the "$" prefix and compares case-sensitively, so "V" finds nothing. With the
    // second argument true, a missing "w" is created as "$w", giving three top nodes: Context, $v
    // and $w.
    EXPECT_EQ(tree.FindTopNode("v", false, "$"), watch);
    EXPECT_EQ(tree.FindTopNode("V", false, "$"), nullptr);
    QTreeWidgetItem *added = tree.FindTopNode("w", true, "$");
    EXPECT_EQ(added->text(0), "$w");
    EXPECT_EQ(tree.topLevelItemCount(), 3);
}

// Line 9 holds the value-of of template "b"; line 5 the variable "total".
const QByteArray kSheet =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:template match=\"/\">\n"
    "<r><xsl:apply-templates select=\"a/b\"/></r>\n"
    "<xsl:variable name=\"total\" select=\"count(a/b)\"/>\n"
    "<xsl:message>done <xsl:value-of select=\"$total\"/></xsl:message>\n"
    "</xsl:template>\n"
    "<xsl:template match=\"b\">\n"
    "<xsl:value-of select=\".\"/>\n"
    "</xsl:template>\n"
    "</xsl:stylesheet>\n";
// Two b elements: the first has id "x" and text 1, the second has text 2. The expected output
// "<r>12</r>" comes from the template that prints each b's value.
const QByteArray kInput = "<a><b id=\"x\">1</b><b>2</b></a>";

class PanesTest : public WorkspaceTest {
protected:
    // Writes the sheet and the fixed input, opens the sheet and points its scenario at the input.
    // It then shows and activates the area and puts the focus in the editor, so the key clicks in
    // the tests reach the workspace's shortcuts.
    TWorkSpace *openShown(const QByteArray &sheet)
    {
        sheetPath = file("s.xsl", sheet);
        inputPath = file("in.xml", kInput);
        TWorkSpace *ws = open(sheetPath);
        ws->setScenarioText(xmlFileScenario(inputPath));
        area.show();
        area.activateWindow();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return and can only be used in
        // functions returning void, and this one returns the workspace.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&area));
        ws->SynMemo->setFocus();
        return ws;
    }
    static bool waitPaused(TWorkSpace *ws)
    {
        return QTest::qWaitFor([ws] { return ws->Controller()->State & Paused; }, 10000);
    }
    static bool waitEnded(TWorkSpace *ws)
    {
        // The end of a session is polled as two conditions together: the controller is no longer
        // active and the Run action is enabled again. Both waits give up after 10 seconds.
        return QTest::qWaitFor([ws] { return !ws->Controller()->IsActive() && ws->aRun->isEnabled(); },
                               10000);
    }
    QString sheetPath, inputPath;
};

TEST_F(PanesTest, ADebugSessionFillsThePanesAndStepsWithTheKeys)
{
    TWorkSpace *ws = openShown(kSheet);
    // A watch of the variable, waiting for its value.
    ws->TabWatches->setCurrentIndex(0);
    // A new watch starts as the placeholder "Enter variable name" with a line editor open on it.
    // Typing and Return rename the watch, and it stays childless until a session supplies a value.
    ws->aAddWatchExecute();
    QTreeWidgetItem *watch = ws->tVariables->topLevelItem(0);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->text(0), "Enter variable name");
    auto *editor = ws->tVariables->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "$total");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(watch->text(0), "$total");
    EXPECT_EQ(watch->childCount(), 0);

    ws->SetCaret(9, 1);
    ws->SynMemo->setFocus();
    QTest::keyClick(ws->SynMemo, Qt::Key_F5);
    EXPECT_TRUE(ws->aRun->isEnabled()) << "the scenario is at hand before any Run";
    ws->aTest->trigger();
    ASSERT_TRUE(ws->aRun->isEnabled());
    ws->aRun->trigger();
    ASSERT_TRUE(waitPaused(ws));
    settle();
    EXPECT_EQ(ws->CaretLine(), 9);
    EXPECT_EQ(ws->TabSet->currentIndex(), 0);
    TNodeListModel &model = *ws->tContext->Model();
    EXPECT_EQ(model.index(0).data().toString(), "Context");
    EXPECT_EQ(model.index(0).data(TNodeListModel::ValueRole).toString(), "/#document[1]/a[1]/b[1]");
    // Rows are the root, then <b> (row 1), @id (row 2), the attribute's text (row 3) and the
    // element's text (row 4). The root row is left out of the dump.
    EXPECT_EQ(dump(model), (QStringList{"<b>=<b id=\"x\">1</b>", "  @id=id=\"x\"", "    #text=x",
                                        "  #text=1"}));
    // Collapsing a node hides its rows; expanding it again shows them as they were.
    model.SetExpanded(2, false);
    EXPECT_EQ(dump(model), (QStringList{"<b>=<b id=\"x\">1</b>", "  @id=id=\"x\"", "  #text=1"}));
    model.SetExpanded(1, false);
    EXPECT_EQ(dump(model), QStringList{"<b>=<b id=\"x\">1</b>"});
    model.SetExpanded(1, true);
    EXPECT_EQ(dump(model), (QStringList{"<b>=<b id=\"x\">1</b>", "  @id=id=\"x\"", "  #text=1"}));

    // F7 steps in until the session ends: the breakpoint stops again on the second b.
    QList<int> lines;
    for (int i = 0; i < 40 && ws->Controller()->IsActive(); ++i) {
        ws->SynMemo->setFocus();
        QTest::keyClick(ws->SynMemo, Qt::Key_F7);
        ASSERT_TRUE(QTest::qWaitFor([ws] { return !(ws->Controller()->State & Executing); },
                                    10000));
        if (ws->Controller()->State & Paused)
            lines << ws->CaretLine();
    }
    ASSERT_TRUE(waitEnded(ws));
    settle();
    EXPECT_TRUE(lines.contains(9) && lines.contains(5) && lines.contains(6))
        << QString::number(lines.size()).toStdString();
    EXPECT_EQ(output.edit.text(), "<?xml version=\"1.0\"?>\n<r>12</r>\n");

    // The All variables page names the variable without "$", so the lookup passes the prefix. The
    // value of count(a/b) with two b elements shows as a single text node "2". The watch added
    // before the run shows the same value.
    QTreeWidgetItem *total = ws->tAllVariables->FindTopNode("total", false, "$");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(dump(total), QStringList{"#text=2"});
    EXPECT_EQ(dump(watch), QStringList{"#text=2"});
    // The xsl:message yields one entry in Messages, headed by the sheet's path, with the message's
    // text as a document holding one text node. The same message joins the error list with the
    // message picture, and the side panes move to page 6.
    ASSERT_EQ(ws->tMessages->topLevelItemCount(), 1);
    EXPECT_EQ(ws->tMessages->topLevelItem(0)->text(0), "Message from " + sheetPath);
    EXPECT_EQ(dump(ws->tMessages->topLevelItem(0)),
              (QStringList{"#document=done 2", "  #text=done 2"}));
    ASSERT_EQ(ws->lErrors->count(), 1);
    EXPECT_EQ(ws->lErrors->item(0)->text(), "Message from " + sheetPath);
    EXPECT_EQ(ws->lErrors->item(0)->data(ListPictureRole).toInt(), PicMessageItem);
    EXPECT_EQ(ws->TabWatches->currentIndex(), 6);

    // A double click on the message shows its line.
    ws->SetCaret(1, 1);
    ws->lErrors->setCurrentRow(0);
    emit ws->lErrors->itemDoubleClicked(ws->lErrors->item(0));
    EXPECT_EQ(ws->CaretLine(), 6);
}

TEST_F(PanesTest, StartDebuggingWhilePausedContinuesToTheNextBreakpointAndTheEnd)
{
    TWorkSpace *ws = openShown(kSheet);
    ws->SetCaret(9, 1);
    QTest::keyClick(ws->SynMemo, Qt::Key_F5);
    ws->aTest->trigger();
    ws->aRun->trigger();
    ASSERT_TRUE(waitPaused(ws));
    settle();
    TNodeListModel &model = *ws->tContext->Model();
    EXPECT_EQ(model.index(0).data(TNodeListModel::ValueRole).toString(), "/#document[1]/a[1]/b[1]");

    // Start Debugging while paused continues, not restarts. The next stop is the same breakpoint
    // line with the context moved to b[2]. A third trigger then runs to the end and produces the
    // full output.
    ws->aRun->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return (ws->Controller()->State & Paused)
               && model.index(0).data(TNodeListModel::ValueRole).toString()
                      == "/#document[1]/a[1]/b[2]";
    }, 10000)) << model.index(0).data(TNodeListModel::ValueRole).toString().toStdString();
    EXPECT_EQ(ws->CaretLine(), 9);

    ws->aRun->trigger();
    ASSERT_TRUE(waitEnded(ws));
    settle();
    EXPECT_EQ(output.edit.text(), "<?xml version=\"1.0\"?>\n<r>12</r>\n");
}

TEST_F(PanesTest, TheXPathBarQueriesTheInputOnceThereIsOne)
{
    TWorkSpace *ws = openShown(kSheet);
    QLineEdit *bar = ws->coboXpath->lineEdit();
    // The placeholder text disappears once the bar has the focus, which the empty text checked
    // next shows.
    ws->coboXpath->setEditText("<Type a new xpath query>");
    bar->setFocus();
    EXPECT_EQ(bar->text(), "");
    QTest::keyClicks(bar, "//b[@id=\"x\"]");
    QTest::keyClick(bar, Qt::Key_Return);
    // Before any run the workspace has a single tab and no input document, so Return leaves the
    // XPath page empty.
    EXPECT_EQ(ws->tXPath->topLevelItemCount(), 0) << "one tab: no input yet";

    ws->aTest->trigger(); // the XML file becomes the input
    ASSERT_EQ(ws->TabSet->count(), 2);
    ws->TabWatches->setCurrentIndex(1);
    // Two new entries are added on the XPath page, and the second one's editor is closed. Return
    // in the bar then leaves the page with a single top-level entry, the query itself.
    ws->aAddWatchExecute();
    ws->aAddWatchExecute();
    ws->tXPath->closePersistentEditor(ws->tXPath->topLevelItem(1));
    ASSERT_EQ(ws->tXPath->topLevelItemCount(), 2);
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_EQ(ws->tXPath->topLevelItemCount(), 1);
    EXPECT_EQ(ws->TabWatches->currentIndex(), 1);
    QTreeWidgetItem *query = ws->tXPath->topLevelItem(0);
    EXPECT_EQ(query->text(0), "//b[@id=\"x\"]");
    EXPECT_EQ(dump(query), (QStringList{"<b>=<b id=\"x\">1</b>", "  @id=id=\"x\"", "    #text=x",
                                        "  #text=1"}));
    // One query in the history. Refresh reruns it without adding to the history, and the query
    // still has its one match.
    EXPECT_EQ(ws->coboXpath->count(), 1);
    // Refresh runs it again without adding to the history.
    ws->tbRefresh->trigger();
    EXPECT_EQ(ws->coboXpath->count(), 1);
    EXPECT_EQ(ws->tXPath->topLevelItem(0)->childCount(), 1);
}

TEST_F(PanesTest, DroppingEditorTextMakesAWatchAndTheWatchKeysWork)
{
    TWorkSpace *ws = openShown(kSheet);
    ws->TabWatches->setCurrentIndex(0);
    ws->SynMemo->setSelection(4, 20, 4, 25); // "total"
    ASSERT_EQ(ws->SynMemo->selectedText(), "total");
    QMimeData mime;
    mime.setText("total");
    const QPoint at = ws->tVariables->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ws->tVariables->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The drop names the watch with a "$" prefix and leaves its editor open, which editedNode
    // reports.
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(ws->tVariables->viewport(), &drop);
    ASSERT_EQ(ws->tVariables->topLevelItemCount(), 1);
    EXPECT_EQ(ws->tVariables->topLevelItem(0)->text(0), "$total");
    EXPECT_EQ(ws->tVariables->editedNode(), ws->tVariables->topLevelItem(0));

    // Delete drops a top-level entry; the pages 2 to 4 turn the watch actions off.
    ws->tVariables->closePersistentEditor(ws->tVariables->topLevelItem(0));
    ws->tVariables->setCurrentItem(ws->tVariables->topLevelItem(0));
    ws->tVariables->setFocus();
    QTest::keyClick(ws->tVariables, Qt::Key_Delete);
    EXPECT_EQ(ws->tVariables->topLevelItemCount(), 0);
    ws->TabWatches->setCurrentIndex(3);
    EXPECT_FALSE(ws->aAddWatch->isEnabled());
    // Page 6, the error list, also turns the watch actions off. Page 1 (XPath) turns them back on.
    ws->TabWatches->setCurrentIndex(6);
    EXPECT_FALSE(ws->aAddWatch->isEnabled());
    ws->TabWatches->setCurrentIndex(1);
    EXPECT_TRUE(ws->aAddWatch->isEnabled());
}

TEST_F(PanesTest, ATerminatingMessageShowsInTheMessagesPaneAndTheRunGoesOn)
{
    const QString sheet = file("t.xsl",
        "<?xml version=\"1.0\"?>\n"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
        "<xsl:output method=\"text\"/>\n"
        "<xsl:template match=\"b\"><xsl:value-of select=\".\"/>\n"
        "<xsl:if test=\"position() = 3\"><xsl:message terminate=\"yes\">at <xsl:value-of select=\".\"/>"
        "</xsl:message></xsl:if>;</xsl:template>\n"
        "</xsl:stylesheet>\n");
    const QString input = file("four.xml", "<a><b>1</b><b>2</b><b>3</b><b>4</b></a>");
    TWorkSpace *ws = open(sheet);
    ASSERT_NE(ws, nullptr);
    ws->setScenarioText(xmlFileScenario(input));
    ws->aRun->trigger();
    // The message uses terminate="yes" at the third b, yet the output holds all four values. The
    // run goes on, and the message text records position 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.edit.text() == "1;2;3;4;"; }, 10000))
        << output.edit.text().toStdString();
    ASSERT_TRUE(waitEnded(ws));
    settle();
    ASSERT_EQ(ws->tMessages->topLevelItemCount(), 1);
    EXPECT_EQ(ws->tMessages->topLevelItem(0)->text(0), "Message from " + sheet);
    EXPECT_EQ(dump(ws->tMessages->topLevelItem(0)), (QStringList{"#document=at 3", "  #text=at 3"}));
    ASSERT_EQ(ws->lErrors->count(), 1);
    EXPECT_EQ(ws->lErrors->item(0)->data(ListPictureRole).toInt(), PicMessageItem);
}

TEST_F(PanesTest, AtTheirDefaultWidthThePanesShowNamesAndValues)
{
    // The side panes at their default width of 376 pixels.
    area.resize(1280, 800);
    TWorkSpace *ws = openShown(kSheet);
    qobject_cast<QMdiSubWindow *>(ws->parentWidget())->showMaximized();
    settle();
    // The bottom splitter gives the side panes exactly 376 pixels and the editor the rest. The
    // assertion checks that the tab widget took that width.
    ws->SplitterBottom->setSizes({ws->SplitterBottom->width() - 376, 376});
    settle();
    ASSERT_EQ(ws->TabWatches->width(), 376);
    const QString caption = QStringLiteral("<catalog>");
    const QString value = QStringLiteral("<catalog id=\"c1\"/>");
    for (TNodeTree *tree : {ws->tVariables, ws->tXPath, ws->tAllVariables, ws->tMessages})
        TNodeTree::SetNodeValue(tree->AddTopNode(caption), value);
    // The Context page is fed directly through its model, with no engine, so that every page has a
    // first row to inspect.
    ws->tContext->Model()->SetNodes({node(TXmlNodeSnapshot::Element, "catalog")}, "/#document[1]/catalog[1]");
    const struct {
        int page;
        QAbstractItemView *view;
        QString caption, value;
    } panes[] = {
        {0, ws->tVariables, caption, value},
        {1, ws->tXPath, caption, value},
        {2, ws->tAllVariables, caption, value},
        {3, ws->tContext, QStringLiteral("Context"), QStringLiteral("/#document[1]/catalog[1]")},
        {4, ws->tMessages, caption, value},
    };
    for (const auto &p : panes) {
        SCOPED_TRACE(p.page);
        ws->TabWatches->setCurrentIndex(p.page);
        settle();
        QWidget *viewport = p.view->viewport();
        const QRect row = p.view->visualRect(p.view->model()->index(0, 0));
        ASSERT_GT(row.height(), 2);
        const QImage image = viewport->grab().toImage();
        const QRgb grid = viewport->palette().mid().color().rgb();
        const QRgb base = viewport->palette().base().color().rgb();
        // The grid line between the columns runs down the whole row.
        int line = -1;
        // The grid line is taken as the first x where every pixel strictly inside the first row
        // equals the palette's mid colour. The row's top and bottom edges are skipped so that
        // horizontal grid lines do not count.
        for (int x = 0; x < image.width() && line < 0; ++x) {
            bool down = true;
            for (int y = row.top() + 1; y < row.bottom() && down; ++y)
                down = image.pixel(x, y) == grid;
            if (down)
                line = x;
        }
        ASSERT_GT(line, 0);
        // A column counts as drawn when some pixel inside the row is neither base nor grid colour,
        // meaning text was painted there.
        const auto inked = [&](int from, int to) {
            for (int x = from; x < to; ++x)
                for (int y = row.top() + 1; y < row.bottom(); ++y)
                    if (image.pixel(x, y) != base && image.pixel(x, y) != grid)
                        return true;
            return false;
        };
        // Both columns have room for their texts, and both are drawn.
        const QFontMetrics metrics(viewport->font());
        // A 20-pixel allowance on each side of the grid line must still leave room for the full
        // width of the caption and of the value.
        EXPECT_GE(line - 20, metrics.horizontalAdvance(p.caption));
        EXPECT_GE(viewport->width() - line - 20, metrics.horizontalAdvance(p.value));
        EXPECT_TRUE(inked(0, line));
        EXPECT_TRUE(inked(line + 1, viewport->width()));
    }
}

TEST_F(PanesTest, ASheetThatDoesNotParseListsItsErrorAndMarksTheLine)
{
    const QByteArray broken =
        "<?xml version=\"1.0\"?>\n"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
        "<xsl:template match=\"/\">\n"
        "<r></x>\n"
        "</xsl:template>\n"
        "</xsl:stylesheet>\n";
    TWorkSpace *ws = openShown(broken);
    ASSERT_TRUE(QTest::qWaitFor([ws] { return ws->lErrors->count() == 1; }, 10000));
    settle();
    EXPECT_TRUE(ws->lErrors->item(0)->text().startsWith(sheetPath + " [004] - "))
        << ws->lErrors->item(0)->text().toStdString();
    EXPECT_EQ(ws->lErrors->item(0)->data(ListPictureRole).toInt(), PicErrorItem);
    EXPECT_EQ(ws->TabWatches->currentIndex(), 6);
    ws->SetCaret(1, 1);
    ws->lErrors->setCurrentRow(0);
    emit ws->lErrors->itemDoubleClicked(ws->lErrors->item(0));
    EXPECT_EQ(ws->CaretLine(), 4);
}

TEST_F(PanesTest, TheMainWindowsParseErrorsJoinTheErrorList)
{
    TWorkSpace *ws = openShown(kSheet);
    postLogRecord(ws, std::make_unique<TLogRecordHolder>(5, sheetPath, TLogRecordHolder::TextEntry,
                                                         QStringLiteral("bad input Column 3 Line 5")));
    settle();
    ASSERT_EQ(ws->lErrors->count(), 1);
    EXPECT_EQ(ws->lErrors->item(0)->text(), "bad input Column 3 Line 5");
    ws->lErrors->setCurrentRow(0);
    emit ws->lErrors->itemDoubleClicked(ws->lErrors->item(0));
    EXPECT_EQ(ws->CaretLine(), 5);
}

} // namespace
