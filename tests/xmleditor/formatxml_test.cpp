/*
 * Runs TXMLFormatter over parsed documents and compares its exact text output. That output ends
 * each node line with CR LF and repeats the indent string once per nesting level. The first test
 * also parses every output again to show that its escaping gives well-formed XML. The settings
 * test changes the indent and text cleaning on one formatter between calls, and formats a subtree
 * at a starting level and a lone attribute. The last test covers CR characters put into text after
 * parsing.
 */
#include "xmleditor/formatxml.h"

#include "xml/document.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    const char *input;
    const char *output;  // the whole document formatted with the defaults
};

// Validation is off so inline DOCTYPEs with entities load. On a parse failure the reason is
// reported and the document is still returned, so the test goes on and fails at the comparison.
xmlx::Document parsed(const char *text)
{
    xmlx::Document doc;
    doc.setValidateOnParse(false);
    EXPECT_TRUE(doc.loadXML(QString::fromUtf8(text))) << doc.parseError().reason.toStdString();
    return doc;
}

std::string formatted(const TXMLFormatter &formatter, const xmlx::Node &node, int level = 0)
{
    return formatter.Format(node, level).toStdString();
}

TEST(XMLFormatter, DocumentsWithTheDefaults)
{
    // The expected texts show the formatter's rules. An element whose only child is text stays on
    // one line, and mixed content puts each child on a line of its own. An element with no
    // children becomes an empty tag, and a comment spanning lines is written without indent.
    const Case cases[] = {
        {"declaration, nesting, text kept on its element's line",
         "<?xml version=\"1.0\"?><a><b>x</b></a>",
         "<?xml version=\"1.0\"?>\r\n<a>\r\n\t<b>x</b>\r\n</a>\r\n"},
        {"element without children", "<a><b/><c></c></a>", "<a>\r\n\t<b/>\r\n\t<c/>\r\n</a>\r\n"},
        {"mixed content: text on lines of its own", "<a>t<b/>u</a>",
         "<a>\r\n\tt\r\n\t<b/>\r\n\tu\r\n</a>\r\n"},
        {"text over lines cleaned into one", "<a>\n\t\tone\n\t\ttwo  \n</a>",
         "<a>one   two</a>\r\n"},
        {"a comment before the root and a multi-line comment unindented",
         "<!--top--><a><!--one--><b><!--x\ny--></b></a>",
         "<!--top-->\r\n<a>\r\n\t<!--one-->\r\n\t<b>\r\n<!--x\ny-->\r\n\t</b>\r\n</a>\r\n"},
        {"CDATA section alone is not inline", "<a><![CDATA[<x>]]></a>",
         "<a>\r\n\t<![CDATA[<x>]]>\r\n</a>\r\n"},
        {"processing instruction and entity reference on their own lines",
         "<!DOCTYPE a [<!ENTITY e 'v'>]><a><?p d?>&e;</a>",
         "<!DOCTYPE a [\n<!ENTITY e \"v\">\n]>\r\n<a>\r\n\t<?p d?>\r\n\t&e;\r\n</a>\r\n"},
        {"markup characters in text escaped", "<a>x &lt; y &amp; z &gt; w</a>",
         "<a>x &lt; y &amp; z &gt; w</a>\r\n"},
        {"attributes escaped so the text parses back",
         "<a q='say \"hi\"' r='&lt;&amp;' s='&#9;&#10;&#13;' t=\"it's\"/>",
         "<a q=\"say &quot;hi&quot;\" r=\"&lt;&amp;\" s=\"&#9;&#10;&#13;\" t=\"it's\"/>\r\n"},
        {"namespace declarations and prefixes kept",
         "<x:a xmlns:x='urn:x' xmlns='urn:d' x:k='1'><b/></x:a>",
         "<x:a xmlns:x=\"urn:x\" xmlns=\"urn:d\" x:k=\"1\">\r\n\t<b/>\r\n</x:a>\r\n"},
    };
    // Format is called on a const formatter, so formatting needs no change to its settings.
    const TXMLFormatter formatter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const xmlx::Document doc = parsed(c.input);
        const std::string out = formatted(formatter, doc.node());
        EXPECT_EQ(out, c.output);
        // What comes out parses back.
        xmlx::Document again;
        again.setValidateOnParse(false);
        EXPECT_TRUE(again.loadXML(QString::fromStdString(out)))
            << again.parseError().reason.toStdString();
    }
}

TEST(XMLFormatter, SettingsAndLevels)
{
    // b's text spans lines with tabs, so it differs between cleaning on and cleaning off.
    const xmlx::Document doc = parsed("<a><b>\n\tone\n\ttwo\n</b><c>x</c></a>");
    TXMLFormatter formatter;
    EXPECT_EQ(formatter.indent(), QStringLiteral("\t"));
    EXPECT_TRUE(formatter.cleanText());

    // With cleaning off, the text keeps its own LF and tabs byte for byte, while the formatter's
    // own line ends stay CR LF.
    formatter.SetCleanText(false);
    EXPECT_EQ(formatted(formatter, doc.node()),
              "<a>\r\n\t<b>\n\tone\n\ttwo\n</b>\r\n\t<c>x</c>\r\n</a>\r\n");

    formatter.SetCleanText(true);
    formatter.SetIndent(QStringLiteral("  "));
    EXPECT_EQ(formatted(formatter, doc.node()),
              "<a>\r\n  <b>one \ttwo</b>\r\n  <c>x</c>\r\n</a>\r\n");

    // A subtree at a level; an attribute on its own.
    const xmlx::Node b = doc.documentElement().firstChild();
    EXPECT_EQ(formatted(formatter, b, 2), "    <b>one \ttwo</b>\r\n");
    // Formatting an attribute node gives a leading blank and name="value", with the double quote
    // escaped, as it would sit inside a start tag.
    doc.documentElement().setAttribute(QStringLiteral("k"), QStringLiteral("a\"b"));
    EXPECT_EQ(formatted(formatter, doc.documentElement().getAttributeNode(QStringLiteral("k"))),
              " k=\"a&quot;b\"");

    // Without an indent no blanks are put into the text.
    formatter.SetIndent(QString());
    EXPECT_EQ(formatted(formatter, b), "<b>one \ttwo</b>\r\n");
}

// Text set by an edit may hold CR LF or a lone CR: cleaning takes any line break, and with
// cleaning off a CR stays a CR when read back.
TEST(XMLFormatter, LineBreaksOfEditedText)
{
    // setText after parsing puts raw CR characters into the node, which a parser would have turned
    // into LF.
    xmlx::Document doc = parsed("<a><b/></a>");
    doc.documentElement().firstChild().setText(QStringLiteral("one\r\ntwo\rthree"));
    TXMLFormatter formatter;
    EXPECT_EQ(formatted(formatter, doc.node()), "<a>\r\n\t<b>one two three</b>\r\n</a>\r\n");
    formatter.SetCleanText(false);
    const std::string out = formatted(formatter, doc.node());
    // With cleaning off, each CR is written as &#13;, so the reader's line-end handling cannot
    // turn it into LF. The reparse below therefore returns the original string.
    EXPECT_EQ(out, "<a>\r\n\t<b>one&#13;\ntwo&#13;three</b>\r\n</a>\r\n");
    xmlx::Document again;
    ASSERT_TRUE(again.loadXML(QString::fromStdString(out)));
    EXPECT_EQ(again.documentElement().text(), QStringLiteral("one\r\ntwo\rthree"));
}

}  // namespace
