/*
 * Checks the editing commands of TXMLCommands against small XML documents and their serialized
 * text afterwards. Each table case loads a document, wires TXMLCommandBoxes callbacks that record
 * every overwrite question and message, picks a target node by XPath, runs one command and
 * compares the return value or DomError, the recorded questions and messages, and doc.xml(). Two
 * further tests check that new nodes stay separate and keep the parent's namespace, and that
 * parentless nodes make DeleteNode and Duplicate throw. Each case builds its own document, boxes
 * and commands, so no state passes between cases.
 */
#include "xmleditor/domcommands.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using xmlx::Document;
using xmlx::Node;
using Op = std::function<bool(TXMLCommands &, Document &, const Node &)>;

// None leaves boxes.confirm unset, so no question can be answered; the "no box to answer" case
// shows InsertAttribute then returns false and keeps the old value.
enum class Answer { None, Yes, No };
// Throws expects xmlx::DomError; the document text is still compared afterwards, so every throwing
// case also proves the document was left as it was.
enum class Result { False, True, Throws };

// One row of the table: input document, target, operation, how the confirm box answers, and every
// effect expected from the call.
struct Case {
    const char *what;
    const char *before;
    const char *target;  // XPath of the node the operation gets; "" for the document node
    // Lambdas take auto parameters, which convert to this std::function signature, so every row
    // calls its command the same way.
    Op op;
    Answer answer;
    Result result;
    bool asks;     // the overwrite question is asked
    bool shows;    // a message box is shown
    const char *after;  // the document's text afterwards
};

// Turns the UTF-8 literals in the table into QString, both for XPath targets and for command
// arguments.
QString q(const char *s) { return QString::fromUtf8(s); }

TEST(XMLCommands, OperationsOnDocuments)
{
    // Expected texts end each top-level node with "\r\n", as doc.xml() serializes them; for
    // example a processing instruction inserted at the top gives "<a/>\r\n<?t d?>\r\n".
    const Case cases[] = {
        {"element in the parent's default namespace", "<a xmlns='urn:d'><b/></a>", "/*",
         [](auto &c, auto &d, auto &n) { return c.InsertElement(d, n); }, Answer::None,
         Result::True, false, false, "<a xmlns=\"urn:d\"><b/><NewElement/></a>\r\n"},
        {"element in the parent's prefixed namespace", "<x:a xmlns:x='urn:x'/>", "/*",
         [](auto &c, auto &d, auto &n) { return c.InsertElement(d, n); }, Answer::None,
         Result::True, false, false,
         "<x:a xmlns:x=\"urn:x\"><NewElement xmlns=\"urn:x\"/></x:a>\r\n"},
        {"new attribute", "<a b='1'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertAttribute(d, n, q("v"), q("c")); },
         Answer::None, Result::True, false, false, "<a b=\"1\" c=\"v\"/>\r\n"},
        {"existing attribute, overwrite declined", "<a b='1'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertAttribute(d, n, q("v"), q("b")); },
         Answer::No, Result::False, true, false, "<a b=\"1\"/>\r\n"},
        {"existing attribute, no box to answer", "<a b='1'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertAttribute(d, n, q("v"), q("b")); },
         Answer::None, Result::False, false, false, "<a b=\"1\"/>\r\n"},
        {"existing attribute overwritten", "<a b='1' c='2'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertAttribute(d, n, q("v"), q("b")); },
         Answer::Yes, Result::True, true, false, "<a c=\"2\" b=\"v\"/>\r\n"},
        {"a bound prefix keeps its namespace", "<a xmlns='urn:d' xmlns:x='urn:x'><b/></a>",
         "/*/*",
         [](auto &c, auto &d, auto &n) { return c.InsertAttribute(d, n, q("v"), q("x:at")); },
         Answer::None, Result::True, false, false,
         "<a xmlns=\"urn:d\" xmlns:x=\"urn:x\"><b x:at=\"v\"/></a>\r\n"},
        {"bad attribute name raises", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertAttribute(d, n, q("v"), q("1b")); },
         Answer::None, Result::Throws, false, false, "<a/>\r\n"},
        {"text keeps markup characters", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertText(d, n, q("x<y&z")); },
         Answer::None, Result::True, false, false, "<a>x&lt;y&amp;z</a>\r\n"},
        {"comment", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertComment(d, n, q("hi")); },
         Answer::None, Result::True, false, false, "<a><!--hi--></a>\r\n"},
        {"comment that cannot be written raises", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertComment(d, n, q("a--b")); },
         Answer::None, Result::Throws, false, false, "<a/>\r\n"},
        {"CDATA section", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertCDATASection(d, n, q("x<y")); },
         Answer::None, Result::True, false, false, "<a><![CDATA[x<y]]></a>\r\n"},
        {"entity reference", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertEntityReference(d, n, q("e")); },
         Answer::None, Result::True, false, false, "<a>&e;</a>\r\n"},
        {"bad entity reference name raises", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.InsertEntityReference(d, n, q("a b")); },
         Answer::None, Result::Throws, false, false, "<a/>\r\n"},
        {"processing instruction: data before target", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) {
             // Data comes before target in the argument list: data "d" and target "t" serialize as
             // "<?t d?>".
             return c.InsertProcessingInstruction(d, n, q("d"), q("t"));
         },
         Answer::None, Result::True, false, false, "<a><?t d?></a>\r\n"},
        {"processing instruction at the top", "<a/>", "",
         [](auto &c, auto &d, auto &n) {
             // The empty target selects the document node, so the instruction is appended after
             // the document element rather than inside it.
             return c.InsertProcessingInstruction(d, n, q("d"), q("t"));
         },
         Answer::None, Result::True, false, false, "<a/>\r\n<?t d?>\r\n"},
        {"refused target: message and false", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) {
             // A target that is not a valid name is refused with a message and false, not with an
             // exception, unlike the bad attribute name "1b" above.
             return c.InsertProcessingInstruction(d, n, q("d"), q("1 t"));
         },
         Answer::None, Result::False, false, true, "<a/>\r\n"},
        {"declaration target refused below the top", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) {
             // The target "xml" is refused under an element, with a message shown and the document
             // unchanged.
             return c.InsertProcessingInstruction(d, n, q("version='1.0'"), q("xml"));
         },
         Answer::None, Result::False, false, true, "<a/>\r\n"},
        {"delete", "<a><b/><c/></a>", "/a/b",
         [](auto &c, auto &d, auto &n) { return c.DeleteNode(d, n); }, Answer::None,
         Result::True, false, false, "<a><c/></a>\r\n"},
        {"delete child text", "<a>t<b/></a>", "/a",
         [](auto &c, auto &d, auto &n) { return c.DeleteChildText(d, n); }, Answer::None,
         Result::True, false, false, "<a><b/></a>\r\n"},
        {"delete child comment", "<a><!--c--><b/></a>", "/a",
         [](auto &c, auto &d, auto &n) { return c.DeleteChildText(d, n); }, Answer::None,
         Result::True, false, false, "<a><b/></a>\r\n"},
        {"child text behind an element stays", "<a><b/>t</a>", "/a",
         [](auto &c, auto &d, auto &n) { return c.DeleteChildText(d, n); }, Answer::None,
         Result::True, false, false, "<a><b/>t</a>\r\n"},
        {"no child text to delete", "<a/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.DeleteChildText(d, n); }, Answer::None,
         Result::False, false, false, "<a/>\r\n"},
        {"rename keeps children, attributes and place",
         "<r><p/><a k='1' x:q='2' xmlns:x='urn:x'><x:c x:z='3'>t</x:c><d/></a><e/></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.Rename(d, n, q("z")); }, Answer::None,
         Result::True, false, false,
         "<r><p/><z xmlns:x=\"urn:x\" k=\"1\" x:q=\"2\"><x:c x:z=\"3\">t</x:c><d/></z><e/>"
         "</r>\r\n"},
        {"rename the document element in its namespace",
         "<?xml version='1.0'?><x:a xmlns:x='urn:x' xmlns:y='urn:y'><y:b/><x:b/></x:a>", "/*",
         [](auto &c, auto &d, auto &n) { return c.Rename(d, n, q("x:n")); }, Answer::None,
         Result::True, false, false,
         "<?xml version='1.0'?>\r\n<x:n xmlns:x=\"urn:x\" xmlns:y=\"urn:y\"><y:b/><x:b/></x:n>\r\n"},
        {"rename under a default namespace", "<r xmlns='urn:d'><a><b/></a></r>", "/*/*",
         [](auto &c, auto &d, auto &n) { return c.Rename(d, n, q("c")); }, Answer::None,
         Result::True, false, false, "<r xmlns=\"urn:d\"><c><b/></c></r>\r\n"},
        {"rename refused: message, nothing changed", "<r><a>t</a></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.Rename(d, n, q("1x")); }, Answer::None,
         Result::False, false, true, "<r><a>t</a></r>\r\n"},
        {"duplicate goes after the last child", "<a><b>1</b><c/><d/></a>", "/a/b",
         [](auto &c, auto &d, auto &n) { return c.Duplicate(d, n); }, Answer::None,
         Result::True, false, false, "<a><b>1</b><c/><d/><b>1</b></a>\r\n"},
        {"to attribute", "<r><a>t</a><b/></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToAttribute(d, n); }, Answer::None,
         Result::True, false, false, "<r a=\"t\"><b/></r>\r\n"},
        {"to attribute, overwrite declined", "<r a='1'><a>t</a></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToAttribute(d, n); }, Answer::No,
         Result::False, true, false, "<r a=\"1\"><a>t</a></r>\r\n"},
        {"to attribute from a comment keeps its words", "<r><a><!--words--></a></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToAttribute(d, n); }, Answer::None,
         Result::True, false, false, "<r a=\"words\"/>\r\n"},
        {"to text goes to the parent's end", "<r><a>t</a><b/></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToText(d, n); }, Answer::None,
         Result::True, false, false, "<r><b/>t</r>\r\n"},
        {"to text from a comment keeps its words", "<r><a><!--words--></a></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToText(d, n); }, Answer::None,
         Result::True, false, false, "<r>words</r>\r\n"},
        {"to comment", "<r><a>t</a><b/></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToComment(d, n); }, Answer::None,
         Result::True, false, false, "<r><b/><!--t--></r>\r\n"},
        {"to CDATA section", "<r><a><![CDATA[<t>]]></a><b/></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToCDATASection(d, n); }, Answer::None,
         Result::True, false, false, "<r><b/><![CDATA[<t>]]></r>\r\n"},
        {"no conversion with attributes", "<r><a k='1'>t</a></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToText(d, n); }, Answer::None,
         Result::False, false, false, "<r><a k=\"1\">t</a></r>\r\n"},
        {"no conversion without children", "<r><a/></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToComment(d, n); }, Answer::None,
         Result::False, false, false, "<r><a/></r>\r\n"},
        {"no conversion of an element holding elements", "<r><a><b/></a></r>", "/r/a",
         [](auto &c, auto &d, auto &n) { return c.ToAttribute(d, n); }, Answer::None,
         Result::True, false, false, "<r><a><b/></a></r>\r\n"},
        {"edit processing instruction in place", "<a><?p d?><b/></a>", "/a/processing-instruction()",
         [](auto &c, auto &d, auto &n) {
             // The edited instruction keeps its place before <b/>; only its target and data
             // change, from "<?p d?>" to "<?q e?>".
             return c.EditProcessingInstruction(d, n, q("e"), q("q"));
         },
         Answer::None, Result::True, false, false, "<a><?q e?><b/></a>\r\n"},
        {"edit processing instruction refused", "<a><?p d?></a>", "/a/processing-instruction()",
         [](auto &c, auto &d, auto &n) {
             // Data containing "?>" is refused with a message and false.
             return c.EditProcessingInstruction(d, n, q("e?>"), q("q"));
         },
         Answer::None, Result::False, false, true, "<a><?p d?></a>\r\n"},
        {"edit attribute value", "<a b='1' c='2'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.EditAttribute(d, n, q("b"), q("v"), q("b")); },
         Answer::None, Result::True, false, false, "<a b=\"v\" c=\"2\"/>\r\n"},
        {"renamed attribute moves last", "<a b='1' c='2'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.EditAttribute(d, n, q("b"), q("v"), q("d")); },
         Answer::None, Result::True, false, false, "<a c=\"2\" d=\"v\"/>\r\n"},
        {"rename onto an attribute, declined", "<a b='1' c='2'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.EditAttribute(d, n, q("b"), q("v"), q("c")); },
         Answer::No, Result::False, true, false, "<a b=\"1\" c=\"2\"/>\r\n"},
        {"rename onto an attribute, accepted", "<a b='1' c='2'/>", "/a",
         [](auto &c, auto &d, auto &n) { return c.EditAttribute(d, n, q("b"), q("v"), q("c")); },
         Answer::Yes, Result::True, true, false, "<a c=\"v\"/>\r\n"},
    };
    for (const Case &c : cases) {
        // Labels any failure in this iteration with the case's description.
        SCOPED_TRACE(c.what);
        Document doc;
        // ASSERT stops the whole test if an input does not parse, printing the parser's reason.
        ASSERT_TRUE(doc.loadXML(q(c.before))) << doc.parseError().reason.toStdString();
        QStringList questions, messages;
        TXMLCommandBoxes boxes;
        // showMessage is always set so every message is counted, while confirm is only set when
        // the case gives an answer.
        boxes.showMessage = [&](const QString &text) { messages << text; };
        if (c.answer != Answer::None) {
            // Records the question text and answers yes only for Answer::Yes, so No declines and
            // the command must return false.
            boxes.confirm = [&](const QString &text) {
                questions << text;
                return c.answer == Answer::Yes;
            };
        }
        // The callbacks capture questions, messages and c by reference; all of them live until the
        // end of this iteration, which outlasts the command call.
        TXMLCommands commands(boxes);
        // Testing the first character of target picks the document node for "" and an XPath lookup
        // otherwise.
        const Node target = *c.target ? doc.selectSingleNode(q(c.target)) : doc.node();
        // A null node means the XPath matched nothing, which would make the case meaningless, so
        // the test stops.
        ASSERT_FALSE(target.isNull());
        if (c.result == Result::Throws) {
            EXPECT_THROW(c.op(commands, doc, target), xmlx::DomError);
        } else {
            EXPECT_EQ(c.op(commands, doc, target), c.result == Result::True);
        }
        // When asks is set, exactly one question must be asked and its text must be
        // kOverwriteAttributeQuestion; ToAttribute and EditAttribute use the same question as
        // InsertAttribute.
        EXPECT_EQ(questions, c.asks ? QStringList{QString::fromUtf16(kOverwriteAttributeQuestion)}
                                    : QStringList());
        // The joined messages are printed so an unexpected message can be read in the failure
        // output.
        EXPECT_EQ(messages.size(), c.shows ? 1 : 0) << messages.join(u'|').toStdString();
        // A shown message must carry text; an empty one would pass the count check alone.
        if (c.shows && !messages.isEmpty()) {
            EXPECT_FALSE(messages.first().isEmpty());
        }
        // Comparing the full serialized text also checks order, for example an overwritten
        // attribute moving after the others.
        EXPECT_EQ(doc.xml().toStdString(), c.after);
    }
}

// Appended character data stays a node of its own, and the new element really is in the
// parent's namespace (not only written without a declaration).
TEST(XMLCommands, NewNodesStayApartAndInTheirNamespace)
{
    Document doc;
    ASSERT_TRUE(doc.loadXML(QStringLiteral("<r xmlns='urn:d'>x<a>y</a></r>")));
    TXMLCommands commands;
    const Node root = doc.documentElement();
    // Item 1 is <a>y</a>; ToText turns it into a text node "y", so the root now holds the text
    // nodes "x" and "y".
    ASSERT_TRUE(commands.ToText(doc, root.childNodes().item(1)));
    // The inserted "z" must stay a third node: a length of 3 and item 2 with value "z" show that
    // adjacent text nodes are not merged.
    ASSERT_TRUE(commands.InsertText(doc, root, QStringLiteral("z")));
    EXPECT_EQ(root.childNodes().length(), 3);
    EXPECT_EQ(root.childNodes().item(2).nodeValue(), QStringLiteral("z"));
    ASSERT_TRUE(commands.InsertElement(doc, root));
    // Checks the namespace URI of the node itself, not only that the serialized text lacks an
    // xmlns attribute.
    EXPECT_EQ(root.lastChild().namespaceURI(), QStringLiteral("urn:d"));
}

// A node without a parent cannot be deleted or duplicated: the error reaches the caller.
TEST(XMLCommands, NodesWithoutParentRaise)
{
    Document doc;
    ASSERT_TRUE(doc.loadXML(QStringLiteral("<r/>")));
    TXMLCommands commands;
    // createElement gives a node that is not attached anywhere in the document.
    const Node loose = doc.createElement(QStringLiteral("a"));
    EXPECT_THROW(commands.DeleteNode(doc, loose), xmlx::DomError);
    EXPECT_THROW(commands.Duplicate(doc, loose), xmlx::DomError);
    // The document element raises too, even though its parent is the document node.
    EXPECT_THROW(commands.Duplicate(doc, doc.documentElement()), xmlx::DomError);
    // None of the three failing calls may leave a change in the document.
    EXPECT_EQ(doc.xml(), QStringLiteral("<r/>\r\n"));
}

}  // namespace
