/*
 * Checks how libxml2 parse failures become xmlx::ParseError values. parseBytes runs a raw libxml2
 * parse with an ErrorCapture attached to the parser context, and then toParseError combines the
 * captured errors with the original bytes to derive the error code, position and quoted source
 * line. The cases cover top-level classification, character-based positions and the length cap on
 * the quoted line.
 */
#include "xml/parseerror.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

namespace {

// Parses bytes with a capture installed and returns the resulting parse error.
xmlx::ParseError parseBytes(const QByteArray &bytes)
{
    // The capture is attached before parsing so every error raised on this context is recorded.
    // fromBytes gives toParseError the raw bytes it needs to compute positions and the line text.
    xmlx::ErrorCapture capture;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    capture.attach(ctxt);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), "t.xml",
                                      nullptr, XML_PARSE_NONET);
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return xmlx::toParseError(capture, xmlx::ErrorSource::fromBytes(bytes), QStringLiteral("t.xml"));
}

struct TopLevelCase {
    const char *input;
    xmlx::ErrorCode code;
};

TEST(ParseError, TopLevelSituationsAreToldApart)
{
    // Input outside the root is classed as follows. Only whitespace, comments or PIs means no
    // root. Text or a reference before or after the root is invalid at top level. A second element
    // gives multiple roots even when comments separate the two. A code of 0 means no error.
    const TopLevelCase cases[] = {
        {"", xmlx::kErrNoRoot},
        {"   \n ", xmlx::kErrNoRoot},
        {"<!-- c -->", xmlx::kErrNoRoot},
        {"<?xml version='1.0'?>\n<?pi x?>", xmlx::kErrNoRoot},
        {"abc<a/>", xmlx::kErrInvalidAtTopLevel},
        {"<!-- c --> abc", xmlx::kErrInvalidAtTopLevel},
        {"<a/>text", xmlx::kErrInvalidAtTopLevel},
        {"<a/>&x;", xmlx::kErrInvalidAtTopLevel},
        {"<a/><b/>", xmlx::kErrMultipleRoots},
        {"<?xml version='1.0'?>\n<a/>\n<!--c-->\n<b/>", xmlx::kErrMultipleRoots},
        {"<a/>", 0},
        {"<a/><!--x-->  ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parseBytes(c.input).errorCode, c.code);
    }
}

TEST(ParseError, FirstErrorWithPositionAndLineText)
{
    const xmlx::ParseError e = parseBytes("<a>\n  <b>\n</a>");
    ASSERT_TRUE(e.failed());
    EXPECT_EQ(e.errorCode, xmlx::kErrLibxmlBase + XML_ERR_TAG_NAME_MISMATCH);
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.linepos, 5);
    EXPECT_EQ(e.srcText, QStringLiteral("</a>"));
    EXPECT_EQ(e.filepos, 10 + 4);
    EXPECT_TRUE(e.reason.endsWith(QStringLiteral("\r\n")));
    EXPECT_TRUE(e.reason.contains(QStringLiteral("mismatch")));
    EXPECT_EQ(e.url, QStringLiteral("t.xml"));
}

TEST(ParseError, PositionCountsCharactersNotBytes)
{
    // "é" is two bytes; column and file position count it once. CR LF line ends are cut.
    const xmlx::ParseError e = parseBytes("<a>\r\n<é>x</b></a>");
    ASSERT_TRUE(e.failed());
    EXPECT_EQ(e.line, 2);
    EXPECT_EQ(e.srcText, QStringLiteral("<é>x</b></a>"));
    EXPECT_EQ(e.filepos, 5 + e.linepos - 1);
}

TEST(ParseError, VeryLongLineKeepsAWindowAroundTheColumn)
{
    // The mismatch sits after a 100000-character run on a single line. The quote is capped at
    // kMaxSrcText yet still contains the failing tags.
    QByteArray bytes = "<a>" + QByteArray(100000, 'x') + "<b></a>" + QByteArray(100000, 'y');
    const xmlx::ParseError e = parseBytes(bytes);
    ASSERT_TRUE(e.failed());
    EXPECT_LE(e.srcText.size(), xmlx::kMaxSrcText);
    EXPECT_TRUE(e.srcText.contains(QStringLiteral("<b></a>")));
}

}  // namespace
