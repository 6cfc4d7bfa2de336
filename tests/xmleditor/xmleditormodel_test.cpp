// The XML editor's document model without a window: loading and its reports, new documents,
// the save question and saving, the panes' edits, Format XML, the tree and list commands,
// the style-sheet reference and the pure rules of the menus and the drag.
#include "xmleditor/xmleditormodel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

// Lets gtest print a QString in a failed expectation as quoted text instead of as raw bytes.
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using xmlx::Document;
using xmlx::Node;

// Returns an empty array when the file cannot be opened, so a missing save target shows up as a
// byte mismatch rather than as an error.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// On an open failure ASSERT_TRUE only returns from this helper; the calling test goes on and then
// fails at its own checks.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Records what the model shows and answers its questions from scripted answers.
class FakeView : public IXMLEditorView {
public:
    // Each load starts with clearMessages, so the message counts in the tests are per load and not
    // cumulative.
    void clearMessages() override { messages.clear(); }
    void appendMessage(const QString &line) override { messages << line; }
    // The load tests set this to true so that report lines are also raised as message boxes.
    bool outputCollapsed() const override { return collapsed; }
    // The E: and W: prefixes let one list hold both kinds of box while the tests can still tell
    // errors from warnings.
    void showError(const QString &text) override { boxes << QStringLiteral("E:") + text; }
    void showWarning(const QString &text) override { boxes << QStringLiteral("W:") + text; }
    void setStatus(const QString &text) override { status = text; }
    void setCaption(const QString &text) override { caption = text; }
    void navigate(const QString &url) override { navigations << url; }
    void showOutputText() override { ++textTabShown; }
    // Every question is recorded in order, so tests read questions.last() to see which prompt the
    // model asked last.
    SaveAnswer askSave(const QString &question) override
    {
        questions << question;
        return saveAnswer;
    }
    bool confirm(const QString &question) override
    {
        questions << question;
        return confirmAnswer;
    }
    bool askYesNo(const QString &question) override
    {
        questions << question;
        return yesNo;
    }
    // An empty saveName stands for a cancelled file dialog; proposals keep the name that was
    // offered to the user.
    std::optional<QString> askSaveFileName(const QString &proposal) override
    {
        proposals << proposal;
        return saveName;
    }
    // Absent name or value pointers are written as empty fields, so a bare insert dialog is
    // recorded as "Insert attribute||".
    std::optional<std::pair<QString, QString>> askNameValue(const QString &caption,
                                                            const QString *name,
                                                            const QString *value) override
    {
        dialogs << caption + QLatin1Char('|') + (name ? *name : QString()) + QLatin1Char('|')
                       + (value ? *value : QString());
        return nameValue;
    }
    std::optional<QString> askName(const QString &caption, const QString *name) override
    {
        dialogs << caption + QLatin1Char('|') + (name ? *name : QString());
        return entityName;
    }
    // Only the latest expand flag is kept, but every selected index is appended, so tests check
    // selections.last().
    void selectNode(int absolute, bool expand) override
    {
        selections << absolute;
        expanded = expand;
    }
    void showSelectedNode() override { ++shows; }
    void editLabel(int absolute) override { labelEdits << absolute; }
    void openTextPane(const QString &text) override { textPane = text; }
    void focusTextPane() override { ++textFocus; }
    void focusSource() override { ++sourceFocus; }
    // Ignored; no test looks at whether the source pane is enabled.
    void setSourceEnabled(bool) override {}
    void setStyleSheetTabs(bool visible) override { tabs = visible; }
    // Plays the source pane's contents; tests write into source what a user would have typed.
    QString sourceText() const override { return source; }
    QString textPaneText() const override { return textPane; }

    bool collapsed = false;
    QStringList messages, boxes, questions, proposals, dialogs, navigations;
    QString status, caption, source, textPane;
    // The default answers are Cancel, confirm true and yes/no false; each test overrides only the
    // ones its path reaches.
    SaveAnswer saveAnswer = Cancel;
    bool confirmAnswer = true;
    bool yesNo = false;
    std::optional<QString> saveName;
    std::optional<std::pair<QString, QString>> nameValue;
    std::optional<QString> entityName;
    // Absolute node indices as passed to the view; 0 is the document node and elements follow in
    // document order.
    QList<int> selections, labelEdits;
    bool expanded = false;
    bool tabs = false;
    int shows = 0, textFocus = 0, sourceFocus = 0, textTabShown = 0;
};

class XMLEditorModelTest : public ::testing::Test {
protected:
    // The name may contain a subfolder only if that folder already exists, since writeBytes does
    // not create folders.
    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeBytes(path, bytes);
        return path;
    }
    // Opens the file as the dispatch does.
    void open(const QString &path)
    {
        model.FormShow();
        model.PathFileName = path;
        model.OpenDocument();
    }
    // Loads from xmlText and never from a file, so no file name reaches the caption or
    // currentFile.
    void openText(const char *text)
    {
        model.FormShow();
        // Ending with a line break, as a file does: saving and the text keep the file's.
        model.xmlText = QString::fromUtf8(text) + QStringLiteral("\r\n");
        model.OpenDocument();
    }
    // The serialized document; the expected strings all end with CRLF because that is the line
    // break the loaders append.
    QString xml() { return model.document().xml(); }

    // Members are constructed in declaration order, so view already exists when model is
    // constructed with it.
    QTemporaryDir dir;
    FakeView view;
    TXMLEditorModel model{view};
};

} // namespace

// elementCount counts only elements, a and b, so the value is 2; the declaration is not counted.
// Node 0, the document, is selected and expanded.
TEST_F(XMLEditorModelTest, AValidFileLoadsAndShowsNodeZero)
{
    const QString path = file("a.xml", "<?xml version=\"1.0\"?>\r\n<a x=\"1\"><b>t</b></a>\r\n");
    open(path);
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(view.status, QStringLiteral("Load Succeed."));
    EXPECT_EQ(view.caption, QStringLiteral("a.xml"));
    EXPECT_EQ(model.currentFile(), path);
    EXPECT_EQ(model.elementCount(), 2);
    EXPECT_EQ(view.selections.last(), 0);
    EXPECT_TRUE(view.expanded);
    EXPECT_FALSE(model.modified());
    EXPECT_EQ(view.navigations.last(), path);
    EXPECT_TRUE(view.boxes.isEmpty());
}

TEST_F(XMLEditorModelTest, ADtdInvalidFileLoadsWithoutValidationAndKeepsTheFirstReport)
{
    const QString path = file("v.xml", "<?xml version=\"1.0\"?>\n"
                                       "<!DOCTYPE a [<!ELEMENT a EMPTY>]>\n<a><b/></a>\n");
    view.collapsed = true;
    open(path);
    EXPECT_TRUE(model.hasDocument());
    EXPECT_EQ(view.status, QStringLiteral("Load Succeed.(But NOT validated.)"));
    ASSERT_EQ(view.messages.size(), 2);
    EXPECT_TRUE(view.messages[0].startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(view.messages[0].endsWith(QStringLiteral("Line: (3)")));
    // The second report line starts with a carriage return and quotes the offending source line.
    EXPECT_EQ(view.messages[1], QStringLiteral("\rText: <a><b/></a>"));
    // Both lines were boxed first while the pane is collapsed.
    EXPECT_EQ(view.boxes.size(), 2);
}

// The missing </b> makes the file ill-formed; with the pane collapsed the failures add four boxes,
// while the pane ends with three lines, the last one naming the file.
TEST_F(XMLEditorModelTest, AnIllFormedFileFailsTwiceWithFourBoxesWhileThePaneIsCollapsed)
{
    const QString path = file("bad.xml", "<a>\n<b></a>\n");
    view.collapsed = true;
    open(path);
    EXPECT_FALSE(model.hasDocument());
    EXPECT_EQ(view.status, QStringLiteral("Load Error."));
    EXPECT_EQ(view.boxes.size(), 4);
    ASSERT_EQ(view.messages.size(), 3);
    EXPECT_EQ(view.messages[1], QStringLiteral("\rText: <b></a>"));
    EXPECT_EQ(view.messages[2], QStringLiteral("File: ") + path);
    // A failed load leaves no current file.
    EXPECT_TRUE(model.currentFile().isEmpty());

    // With the pane open the lines go to the pane only.
    view.boxes.clear();
    view.collapsed = false;
    // This retries the same PathFileName; the pane still holds three lines because each attempt
    // clears it before it reports.
    model.OpenDocument();
    EXPECT_TRUE(view.boxes.isEmpty());
    EXPECT_EQ(view.messages.size(), 3);
}

TEST_F(XMLEditorModelTest, BinaryAndWronglyEncodedFilesGiveAnErrorNotACrash)
{
    // The explicit size 8 keeps the bytes after the leading NUL; without it the QByteArray
    // constructor would stop at the first zero byte.
    open(file("bin.xml", QByteArray("\x00\x01\x02<a>\xff\xfe", 8)));
    EXPECT_FALSE(model.hasDocument());
    EXPECT_EQ(view.status, QStringLiteral("Load Error."));
    // The empty window still names the file it could not load.
    EXPECT_EQ(view.caption, QStringLiteral("XML editor - bin.xml"));
    // The file declares UTF-8, but a lone 0xE9 byte is not valid UTF-8, so decoding fails.
    open(file("latin.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xe9</a>"));
    EXPECT_FALSE(model.hasDocument());
    EXPECT_EQ(view.status, QStringLiteral("Load Error."));
    EXPECT_EQ(view.caption, QStringLiteral("XML editor - latin.xml"));
}

TEST_F(XMLEditorModelTest, AMissingFileSaysSoAndLoadsNothing)
{
    const QString path = dir.filePath(QStringLiteral("none.xml"));
    open(path);
    EXPECT_FALSE(model.hasDocument());
    // A missing file produces exactly one error box, made of the path, a CRLF and the message.
    EXPECT_EQ(view.boxes, QStringList{QStringLiteral("E:") + path + QStringLiteral("\r\nFile doesn't exist")});
}

// A new document counts 0 elements, and saving it with no current file goes through the Save As
// dialog, which proposes "Untitled".
TEST_F(XMLEditorModelTest, ANewDocumentHoldsOnlyTheDeclarationAndSaveAsProposesUntitled)
{
    model.FormShow();
    model.FileNewExecute();
    EXPECT_EQ(view.caption, QStringLiteral("XML editor - Untitled"));
    EXPECT_EQ(xml(), QStringLiteral("<?xml version=\"1.0\"?>\r\n"));
    EXPECT_EQ(model.elementCount(), 0);
    EXPECT_FALSE(model.modified());

    const QString target = dir.filePath(QStringLiteral("new.xml"));
    view.saveName = target;
    EXPECT_TRUE(model.FileSaveExecute());
    EXPECT_EQ(view.proposals, QStringList{QStringLiteral("Untitled")});
    EXPECT_EQ(readBytes(target), QByteArray("<?xml version=\"1.0\"?>\r\n"));
    EXPECT_EQ(view.caption, QStringLiteral("new.xml"));
    EXPECT_EQ(model.currentFile(), target);
}

// 0xE9 and 0xE8 are é and è in ISO-8859-1; the saved file holds the single byte 0xE8, which shows
// the declared encoding was used and not UTF-8, where each would take two bytes.
TEST_F(XMLEditorModelTest, SaveWritesTheDeclaredEncodingAndSaveAsKeepsPathFileName)
{
    const QString path = file("l.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                       "<a>\xe9</a>\r\n");
    open(path);
    ASSERT_TRUE(model.hasDocument());
    // Index 1 is the root element a.
    model.element(1).setText(QStringLiteral("\u00e8"));
    model.setModified(true);
    EXPECT_TRUE(model.FileSaveExecute());
    EXPECT_EQ(readBytes(path), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                          "<a>\xe8</a>\r\n"));
    EXPECT_FALSE(model.modified());

    const QString other = dir.filePath(QStringLiteral("other.xml"));
    view.saveName = other;
    // Save As proposes the current path and moves the caption, currentFile and navigation to the
    // new file, while PathFileName keeps the one that was loaded.
    EXPECT_TRUE(model.FileSaveAsExecute());
    EXPECT_EQ(view.proposals.last(), path);
    EXPECT_EQ(view.caption, QStringLiteral("other.xml"));
    EXPECT_EQ(model.PathFileName, path);
    EXPECT_EQ(model.currentFile(), other);
    EXPECT_EQ(view.navigations.last(), other);
}

// The document comes from openText, so it has no file and the Yes answer leads to the Save As
// dialog.
TEST_F(XMLEditorModelTest, YesWithACancelledSaveAsDoesNotLetTheCommandGoOn)
{
    openText("<a/>");
    EXPECT_TRUE(view.caption.isEmpty());
    model.setModified(true);
    view.saveAnswer = IXMLEditorView::Yes;
    view.saveName.reset();
    // With Yes and a cancelled Save As, both QuerySave and CloseQuery return false, and the edits
    // are kept.
    EXPECT_FALSE(model.QuerySave(QString::fromLatin1(kAskSaveDocument)));
    EXPECT_FALSE(model.CloseQuery());
    EXPECT_TRUE(model.modified());
    EXPECT_EQ(view.questions.last(), QStringLiteral("Do you want to save the document and exit"));

    // A save that fails keeps the edits too.
    view.saveName = dir.filePath(QStringLiteral("no/such/folder/x.xml"));
    EXPECT_FALSE(model.QuerySave(QString::fromLatin1(kAskSaveDocument)));
    EXPECT_TRUE(model.modified());
    EXPECT_TRUE(view.boxes.last().startsWith(QStringLiteral("E:")));

    // Answering No lets the close go on without saving.
    view.saveAnswer = IXMLEditorView::No;
    EXPECT_TRUE(model.CloseQuery());
}

namespace {
struct SourceCase {
    const char *what;
    const char *source;
    bool ok;
    const char *firstLine;  // the first report line, or the document afterwards
};
} // namespace

// In the starting document node 0 is the document, 1 is a and 2 is b; every case edits b through
// the source pane.
TEST_F(XMLEditorModelTest, ApplySourceEditOfAnElement)
{
    // Each failing case leaves three pane lines (error, element name, text) and the document
    // unchanged; in the comment case only the element c replaces b, and the prefixed case loses
    // its own xmlns:p because a already declares it.
    const SourceCase cases[] = {
        {"empty", "", false, "Error: Error element empty"},
        {"two roots", "<b/><c/>", false, "Error: Error invalid element"},
        {"trailing text", "<b/>x", false, "Error: Error invalid character"},
        {"comment plus element keeps the element", "<!--c--><c>1</c>", true,
         "<a xmlns:p=\"urn:p\"><c>1</c><d/></a>\r\n"},
        {"a prefixed element under a namespaced parent", "<p:c xmlns:p=\"urn:p\"/>", true,
         "<a xmlns:p=\"urn:p\"><p:c/><d/></a>\r\n"},
        {"success", "<b y=\"2\">u</b>", true, "<a xmlns:p=\"urn:p\"><b y=\"2\">u</b><d/></a>\r\n"},
    };
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reloads the document, so no case sees an edit left by the one before.
        openText("<a xmlns:p=\"urn:p\"><b>t</b><d/></a>");
        model.setSelected(2);
        view.source = QString::fromUtf8(c.source);
        // Marks the source pane as edited, as typing in it would.
        model.sourceChanged = true;
        view.status.clear();
        EXPECT_EQ(model.ApplySourceEdit(), c.ok);
        if (c.ok) {
            EXPECT_EQ(xml(), QString::fromUtf8(c.firstLine));
            EXPECT_EQ(view.status, QStringLiteral("Valid."));
            EXPECT_FALSE(model.sourceChanged);
            EXPECT_TRUE(model.modified());
            EXPECT_EQ(view.selections.last(), 2);
        } else {
            ASSERT_EQ(view.messages.size(), 3);
            EXPECT_EQ(view.messages[0], QString::fromUtf8(c.firstLine));
            EXPECT_EQ(view.messages[1], QStringLiteral("Element: b"));
            EXPECT_TRUE(view.messages[2].startsWith(QStringLiteral("Text: ")));
            EXPECT_TRUE(view.status.startsWith(QStringLiteral("Error: ")));
            EXPECT_EQ(xml(), QStringLiteral("<a xmlns:p=\"urn:p\"><b>t</b><d/></a>\r\n"));
        }
    }
}

// With node 0 selected, the source text replaces the whole document: r and s give an element count
// of 2, and node 0 stays selected.
TEST_F(XMLEditorModelTest, ApplySourceEditOfTheDocumentReplacesItAndCommitRefusesInvalidSource)
{
    openText("<a/>");
    model.setSelected(0);
    view.source = QStringLiteral("<?xml version=\"1.0\"?>\r\n<r><s/></r>");
    model.sourceChanged = true;
    EXPECT_TRUE(model.CommitPendingEdits());
    EXPECT_EQ(model.elementCount(), 2);
    EXPECT_EQ(view.selections.last(), 0);

    // An unclosed <r> does not parse, so the commit is refused and the user is asked about
    // discarding the changes.
    view.source = QStringLiteral("<r>");
    model.sourceChanged = true;
    view.confirmAnswer = true;
    EXPECT_FALSE(model.CommitPendingEdits());
    EXPECT_EQ(view.questions.last(), QStringLiteral("Error discard invalid changes"));
    // OK drops the edits (the pane is filled again); the next commit goes through.
    view.confirmAnswer = false;
    // After this second refusal the selection may not change, and the source pane has been focused
    // exactly once.
    EXPECT_FALSE(model.CommitPendingEdits());
    EXPECT_FALSE(model.SelectionChanging());
    EXPECT_EQ(view.sourceFocus, 1);
}

// Node 1 is a, and EleEditExecute(0) opens its child 0, the comment, whose data is "c", in the
// text pane.
TEST_F(XMLEditorModelTest, TheTextPaneWritesItsNodeAndRefusesDataThatWouldNotParse)
{
    openText("<a><!--c--><b>t</b></a>");
    model.setSelected(1);
    model.EleEditExecute(0);
    EXPECT_EQ(view.textPane, QStringLiteral("c"));
    // XML forbids "--" inside a comment, so this data is refused with one box and the document
    // stays unmodified.
    view.textPane = QStringLiteral("x -- y");
    model.textEditPending = true;
    model.ApplyTextEdit();
    EXPECT_EQ(view.boxes.size(), 1);
    EXPECT_FALSE(model.modified());
    EXPECT_EQ(xml(), QStringLiteral("<a><!--c--><b>t</b></a>\r\n"));

    view.textPane = QStringLiteral("new");
    model.textEditPending = true;
    EXPECT_TRUE(model.CommitPendingEdits());
    EXPECT_EQ(xml(), QStringLiteral("<a><!--new--><b>t</b></a>\r\n"));
    EXPECT_TRUE(model.modified());
}

// Format XML puts the comment before the root on its own line and indents children with tabs and
// CRLF line breaks; the selection stays on node 1.
TEST_F(XMLEditorModelTest, FormatXmlReindentsTheRootAndKeepsTheCommentBeforeIt)
{
    openText("<!--head--><a><b>t</b><c/></a>");
    model.setSelected(1);
    model.FormatXMLExecute();
    EXPECT_EQ(xml(), QStringLiteral("<!--head-->\r\n<a>\r\n\t<b>t</b>\r\n\t<c/>\r\n</a>\r\n"));
    EXPECT_TRUE(model.modified());
    EXPECT_EQ(view.selections.last(), 1);
}

// In each row the fourth field is true only for element rows; the root shown under node 0 has
// image -1, while the element e shown under a has imgElement.
TEST_F(XMLEditorModelTest, ShowSelectedNodeRows)
{
    openText("<?xml version=\"1.0\"?><!DOCTYPE a><?xml-stylesheet href=\"s.xsl\"?>"
             "<a k=\"v\">t<!--c--><![CDATA[d]]><?p q?><e/></a>");
    model.setSelected(0);
    TNodeDisplay d = model.ShowSelectedNode();
    ASSERT_EQ(d.children.size(), 4u);
    EXPECT_EQ(d.children[0], (TNodeRow{"xml", "version=\"1.0\"", imgInstruction, false,
                                       "processinginstruction"}));
    EXPECT_EQ(d.children[1], (TNodeRow{"DOCTYPE", "a", imgInstruction, false, "documenttype"}));
    EXPECT_EQ(d.children[2].caption, QStringLiteral("xml-stylesheet"));
    EXPECT_EQ(d.children[3], (TNodeRow{"a", "", -1, true, "element"}));
    EXPECT_TRUE(d.attributes.empty());

    // Element a lists its attribute separately, and its children in order: text, comment, CDATA,
    // the instruction (caption "processinginstruction", value "q") and e.
    model.setSelected(1);
    d = model.ShowSelectedNode();
    EXPECT_EQ(d.attributes,
              (std::vector<TNodeRow>{{"k", "v", imgAttributeName, false, "attribute"}}));
    const std::vector<TNodeRow> children{
        {"TEXT", "t", imgCharacterData, false, "text"},
        {"Comment", "c", imgCharacterData, false, "comment"},
        {"CDATASection", "d", imgCharacterData, false, "cdatasection"},
        {"processinginstruction", "q", imgInstruction, false, "processinginstruction"},
        {"e", "", imgElement, true, "element"},
    };
    EXPECT_EQ(d.children, children);
    EXPECT_FALSE(d.textPane);

    // An element whose only child is text gets the text pane; child index -1 means the pane edits
    // node 2's own text and not a listed child.
    openText("<a><b>only</b></a>");
    model.setSelected(2);
    d = model.ShowSelectedNode();
    EXPECT_TRUE(d.textPane);
    EXPECT_EQ(d.text, QStringLiteral("only"));
    EXPECT_EQ(model.textPaneChildIndex, -1);
    EXPECT_EQ(model.textPaneNodeIndex, 2);
}

// When there is an encoding the declaration is rebuilt from its pseudo-attributes with double
// quotes; a version-only declaration keeps its single quotes.
TEST_F(XMLEditorModelTest, NodeZeroShowsTheDeclarationRebuiltFromItsPseudoAttributes)
{
    openText("<?xml version='1.0' encoding='UTF-8'?><a/>");
    model.setSelected(0);
    EXPECT_EQ(model.ShowElementSource(),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n"));
    openText("<?xml version='1.0'?><a/>");
    model.setSelected(0);
    EXPECT_EQ(model.ShowElementSource(), QStringLiteral("<?xml version='1.0'?>\r\n<a/>\r\n"));
}

// Indices follow document order: r is 1, a 2, b 3, c 4, d 5 and e 6, with 0 for the document.
TEST(XMLEditorRules, TreeMenuState)
{
    Document doc;
    ASSERT_TRUE(doc.loadXML(QStringLiteral("<r><a>t</a><b x='1'>t</b><c><d/></c><e/></r>")));
    const Node r = doc.documentElement();
    // Finds an element by an XPath path in doc.
    const auto el = [&](const char *path) { return doc.selectSingleNode(QString::fromLatin1(path)); };

    // Index -1 gives the all-false state.
    EXPECT_EQ(TreeMenuState(-1, Node(), true, true), TTreeMenuState{});
    TTreeMenuState top = TreeMenuState(0, Node(), true, true);
    EXPECT_TRUE(top.insert && top.insDTD && top.paste && top.insComment && top.insPI);
    EXPECT_FALSE(top.insElement || top.insAttribute || top.insText || top.insCDATA
                 || top.insEntityRef || top.del || top.cut || top.copy);
    // With both flags false, node 0 offers Insert Element but not Paste; with both true it is the
    // other way round.
    EXPECT_TRUE(TreeMenuState(0, Node(), false, false).insElement);
    EXPECT_FALSE(TreeMenuState(0, Node(), false, false).paste);

    const TTreeMenuState root = TreeMenuState(1, r, true, false);
    EXPECT_TRUE(root.del && root.cut && root.insElement && root.insAttribute);
    EXPECT_FALSE(root.insDTD || root.paste || root.delText);
    EXPECT_FALSE(root.chText);  // the document element is never converted
    // a holds only text and no attributes, so it can be converted and its text deleted; b, c and e
    // each miss one of those conditions.
    EXPECT_TRUE(TreeMenuState(2, el("/r/a"), true, false).chText);
    EXPECT_TRUE(TreeMenuState(2, el("/r/a"), true, false).delText);
    EXPECT_FALSE(TreeMenuState(3, el("/r/b"), true, false).chText);   // has an attribute
    EXPECT_FALSE(TreeMenuState(4, el("/r/c"), true, false).chComment); // element child
    EXPECT_FALSE(TreeMenuState(6, el("/r/e"), true, false).chCDATA);  // no child
}

TEST(XMLEditorRules, ElementMenuState)
{
    // An empty node type turns all four flags off.
    EXPECT_EQ(ElementMenuState(QString(), false), TElementMenuState{});
    // For an element the fourth flag is the negation of the second argument; a comment turns all
    // four on.
    EXPECT_EQ(ElementMenuState(QStringLiteral("element"), true),
              (TElementMenuState{false, false, true, false}));
    EXPECT_EQ(ElementMenuState(QStringLiteral("element"), false),
              (TElementMenuState{false, false, true, true}));
    EXPECT_EQ(ElementMenuState(QStringLiteral("documenttype"), true),
              (TElementMenuState{false, false, true, false}));
    EXPECT_EQ(ElementMenuState(QStringLiteral("comment"), true),
              (TElementMenuState{true, true, true, true}));
    EXPECT_EQ(ElementMenuState(QStringLiteral("processinginstruction"), false),
              (TElementMenuState{true, false, true, true}));
}

TEST(XMLEditorRules, DragPlan)
{
    struct Case {
        int s, d, n, parent;
        TDragPlan plan;
    };
    // An empty plan means no move; the trailing formulas give the second plan field, 5 - 2 - 2 = 1
    // and 2 - 1 = 1.
    const Case cases[] = {
        {2, 0, 1, 1, {}},                                  // onto the document
        {0, 3, 0, -1, {}},                                 // the document dragged
        {2, 2, 1, 1, {}},                                  // onto itself
        {3, 1, 0, 1, {}},                                  // onto its parent
        {2, 3, 1, 1, {TDragPlan::ErrorCE, -1, -1}},        // onto its own child
        {2, 5, 2, 1, {TDragPlan::AppendToLater, 1, 2}},    // later: item d - n - 2
        {4, 2, 0, 1, {TDragPlan::AppendToEarlier, 1, 2}},  // earlier: item d - 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlanDrag(c.s, c.d, c.n, c.parent), c.plan) << c.s << "->" << c.d;
}

// Indices start as r 1, a 2, x 3, b 4 and c 5.
TEST_F(XMLEditorModelTest, DraggingMovesTheElementUnderTheTarget)
{
    openText("<r><a><x/></a><b/><c/></r>");
    // x is a's child, so the drop is refused with a warning and nothing changes.
    model.DragDrop(2, 3);  // onto its own child
    EXPECT_EQ(view.boxes, QStringList{QStringLiteral("W:Error CE")});
    EXPECT_FALSE(model.modified());
    // After the move the order is r 1, b 2, c 3, a 4, x 5; the selection goes to c at 3.
    model.DragDrop(2, 5);  // a (with x) onto c
    EXPECT_EQ(xml(), QStringLiteral("<r><b/><c><a><x/></a></c></r>\r\n"));
    EXPECT_EQ(view.selections.last(), 3);
    EXPECT_TRUE(model.modified());
    // Moving a, now 4, under b at 2 gives b 2, a 3, x 4, c 5, and b at 2 is selected.
    model.DragDrop(4, 2);  // a (now 4) onto b (2)
    EXPECT_EQ(xml(), QStringLiteral("<r><b><a><x/></a></b><c/></r>\r\n"));
    EXPECT_EQ(view.selections.last(), 2);
    // The document has only five elements, so index 9 matches none.
    model.DragDrop(9, 2);  // a stale index does nothing
    EXPECT_EQ(xml(), QStringLiteral("<r><b><a><x/></a></b><c/></r>\r\n"));
}

// An href is taken only from a quoted value, with &amp; decoded; an unquoted value or no href at
// all gives nullopt.
TEST(XMLEditorRules, StyleSheetHrefs)
{
    EXPECT_EQ(ParseStyleSheetHref(QStringLiteral("type=\"text/xsl\" href=\"s.xsl\"")),
              QStringLiteral("s.xsl"));
    EXPECT_EQ(ParseStyleSheetHref(QStringLiteral("href='a&amp;b.xsl'")), QStringLiteral("a&b.xsl"));
    EXPECT_EQ(ParseStyleSheetHref(QStringLiteral("type=\"text/xsl\"")), std::nullopt);
    EXPECT_EQ(ParseStyleSheetHref(QStringLiteral("href=s.xsl")), std::nullopt);
    EXPECT_EQ(ParseStyleSheetHref(QStringLiteral("/><x")), std::nullopt);

    // A relative href is joined to the document's folder without collapsing "..", an absolute one
    // is kept as it is, an empty document path returns the href unchanged, and backslashes become
    // slashes.
    EXPECT_EQ(ResolveStyleSheetHref(QStringLiteral("s.xsl"), QStringLiteral("/d/e/doc.xml")),
              QStringLiteral("/d/e/s.xsl"));
    EXPECT_EQ(ResolveStyleSheetHref(QStringLiteral("../s.xsl"), QStringLiteral("/d/e/doc.xml")),
              QStringLiteral("/d/e/../s.xsl"));
    EXPECT_EQ(ResolveStyleSheetHref(QStringLiteral("/abs/s.xsl"), QStringLiteral("/d/doc.xml")),
              QStringLiteral("/abs/s.xsl"));
    EXPECT_EQ(ResolveStyleSheetHref(QStringLiteral("s.xsl"), QString()), QStringLiteral("s.xsl"));
    EXPECT_EQ(ResolveStyleSheetHref(QStringLiteral("..\\xsl\\s.xsl"), QStringLiteral("/d/e/doc.xml")),
              QStringLiteral("/d/e/../xsl/s.xsl"));
}

// The tabs show only when the first xml-stylesheet instruction names a file that exists next to
// the document.
TEST_F(XMLEditorModelTest, TheStyleSheetTabsFollowTheFirstXmlStylesheetInstruction)
{
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    file("sub/s.xsl", "<xsl:stylesheet version=\"1.0\" "
                      "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>");
    // Relative to the document's folder, not the current one.
    open(file("sub/d.xml", "<?xml-stylesheet href=\"s.xsl\"?><a/>"));
    EXPECT_TRUE(view.tabs);
    open(file("sub/m.xml", "<?xml-stylesheet href=\"missing.xsl\"?><a/>"));
    EXPECT_FALSE(view.tabs);
    // The first instruction has no href, so the valid second one is never consulted.
    open(file("sub/two.xml", "<?xml-stylesheet?><?xml-stylesheet href=\"s.xsl\"?><a/>"));
    EXPECT_FALSE(view.tabs);
    // Deleting the instruction from node 0's list hides the tabs.
    open(file("sub/d2.xml", "<?xml-stylesheet href=\"s.xsl\"?><a/>"));
    EXPECT_TRUE(view.tabs);
    model.setSelected(0);
    // Child 0 of node 0 is the stylesheet instruction.
    model.EleDeleteExecute(0);
    EXPECT_FALSE(view.tabs);
}

// Copy Structure of a (node 2) keeps the element shape: attribute values and the comment are
// emptied and the text disappears, while b keeps its start and end tags.
TEST_F(XMLEditorModelTest, ClipboardCopiesAreFreshAndSurviveLoads)
{
    openText("<r><a k=\"v\">t<b>u</b><!--c--></a></r>");
    model.setSelected(2);
    model.TreeXMLCopyStructureExecute();
    // Loading another document leaves the clipboard set.
    openText("<s/>");
    ASSERT_TRUE(model.clipboardSet());
    model.setSelected(1);
    // Under s (node 1) the first copy becomes node 2 with b at 3, and the second copy becomes node
    // 4 with b at 5.
    model.TreeXMLPasteExecute();
    model.TreeXMLPasteExecute();
    EXPECT_EQ(xml(), QStringLiteral("<s><a k=\"\"><b></b><!----></a><a k=\"\"><b></b><!----></a></s>\r\n"));
    // Each paste is its own copy.
    model.element(2).setAttribute(QStringLiteral("k"), QStringLiteral("1"));
    EXPECT_EQ(model.element(4).getAttribute(QStringLiteral("k")), QString());

    // Node 0 already has a document element, so pasting there is refused with a warning.
    model.setSelected(0);
    model.TreeXMLPasteExecute();
    EXPECT_EQ(view.boxes, QStringList{QStringLiteral("W:DocumentElement exists")});
}

// Attribute values are emptied whatever their prefix, but xmlns declarations keep their URI and
// the CDATA section stays, emptied.
TEST(XMLEditorRules, CopyStructureEmptiesAttributesInPlace)
{
    Document doc;
    ASSERT_TRUE(doc.loadXML(QStringLiteral(
        "<a xmlns:p='urn:p' xml:lang='en' p:x='1' y='2'><![CDATA[z]]><p:b p:q='3'/></a>")));
    ClearStructureContents(doc.documentElement());
    EXPECT_EQ(doc.xml(), QStringLiteral("<a xmlns:p=\"urn:p\" xml:lang=\"\" p:x=\"\" y=\"\">"
                                        "<![CDATA[]]><p:b p:q=\"\"/></a>\r\n"));
}

// Delete reports the root as an error and Cut reports it as a warning, with the same text.
TEST_F(XMLEditorModelTest, TreeCommandsGuardTheDocumentElement)
{
    openText("<r><a>t</a></r>");
    model.setSelected(1);
    model.DelElementExecute();
    model.TreeXMLCutExecute();
    EXPECT_EQ(view.boxes, (QStringList{QStringLiteral("E:You can't delete the document element"),
                                       QStringLiteral("W:You can't delete the document element")}));
    model.setSelected(0);
    model.actInsNewElementExecute();
    EXPECT_EQ(view.boxes.last(), QStringLiteral("E:DocumentElement exists"));

    model.setSelected(2);
    // The commented-out element is wrapped with CRLF line breaks, and the selection moves to its
    // parent r at 1.
    model.TreeXMLCommentOutExecute();
    EXPECT_EQ(xml(), QStringLiteral("<r><!--\r\n<a>t</a>\r\n--></r>\r\n"));
    EXPECT_EQ(view.selections.last(), 1);

    // An element whose XML holds "--" cannot become a comment.
    openText("<r><a><!--c--></a></r>");
    model.setSelected(2);
    model.TreeXMLCommentOutExecute();
    EXPECT_EQ(xml(), QStringLiteral("<r><a><!--c--></a></r>\r\n"));
    EXPECT_EQ(view.boxes.size(), 4);
}

TEST_F(XMLEditorModelTest, InsertAndChangeCommandsSelectAsTheirStepsSay)
{
    // r is 1, a 2 and b 3; b's text is not counted as a node index.
    openText("<r><a/><b>v</b></r>");
    model.setSelected(1);
    // The new element becomes r's last child at index 4 and opens for renaming.
    model.actInsNewElementExecute();
    EXPECT_EQ(view.labelEdits, QList<int>{4});
    EXPECT_EQ(model.element(4).nodeName(), QStringLiteral("NewElement"));

    model.setSelected(3);
    // b is replaced by its text v, and the selection goes to the parent r.
    model.ChangeTypeExecute(&TXMLCommands::ToText);
    EXPECT_EQ(xml(), QStringLiteral("<r><a/><NewElement/>v</r>\r\n"));
    EXPECT_EQ(view.selections.last(), 1);

    model.setSelected(2);
    // After the conversion a is still 2, and its duplicate is selected at 4.
    model.actTreeXMLDuplicateExecute();
    EXPECT_EQ(view.selections.last(), 4);

    view.nameValue = std::make_pair(QStringLiteral("k"), QStringLiteral("1"));
    model.setSelected(2);
    // Passing true means the attribute list has the focus, and then no attribute is added.
    model.actInsAttributeExecute(true);  // the attribute list has the focus: nothing
    EXPECT_FALSE(model.element(2).hasAttribute(QStringLiteral("k")));
    model.actInsAttributeExecute(false);
    EXPECT_EQ(model.element(2).getAttribute(QStringLiteral("k")), QStringLiteral("1"));
    EXPECT_EQ(view.dialogs.last(), QStringLiteral("Insert attribute||"));

    // Attribute 0, k="1", becomes a child element k holding its value.
    model.AttrChangeToEleExecute(0);
    EXPECT_EQ(model.element(2).xml(), QStringLiteral("<a><k>1</k></a>"));
}
