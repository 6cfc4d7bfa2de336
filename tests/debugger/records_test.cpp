// Debugger records and the output scanner.
#include "common/debugrecords.h"
#include "debugger/debuggerinterfaces.h"
#include "debugger/nodesnapshot.h"
#include "debugger/scanpattern.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

// A TextEntry longer than 1024 characters is cut to its first 1024, and such a record holds no
// object.
TEST(DebuggerRecords, TextEntryKeepsAtMost1024Characters)
{
    const TLogRecordHolder r(3, QStringLiteral("a.xsl"), TLogRecordHolder::TextEntry,
                             QString(1500, QLatin1Char('x')));
    EXPECT_EQ(r.text.size(), 1024);
    EXPECT_FALSE(r.object);
    // Other kinds keep no payload of the wrong sort.
    const TLogRecordHolder m(3, QString(), TLogRecordHolder::MessageEntry, QStringLiteral("t"));
    // The MessageEntry was given a string, so its text stays empty.
    EXPECT_TRUE(m.text.isEmpty());
}

TEST(DebuggerRecords, AMessageEntryOwnsItsHolderAndATextEntryFreesOne)
{
    // The probe shares the node list a holder keeps: it is the list's only owner
    // again once the holder is freed.
    const QList<TXmlNodeSnapshot> probe{TXmlNodeSnapshot{
        TXmlNodeSnapshot::Text, QStringLiteral("#text"), QStringLiteral("v"), {}, {}}};
    // Each holder gets a copy of probe's implicitly shared node list, so probe stays shared as
    // long as any holder built here is alive.
    auto holder = [&] { return std::make_unique<TVariableHolder>(QString(), TXmlNodeList{probe, {}}); };

    // A TextEntry given a holder does not keep it: object stays null and the holder is destroyed
    // in the constructor.
    const TLogRecordHolder text(3, QString(), TLogRecordHolder::TextEntry, holder());
    EXPECT_FALSE(text.object);
    EXPECT_TRUE(probe.isDetached()); // freed at once, neither kept nor lost

    auto message = std::make_unique<TLogRecordHolder>(3, QString(), TLogRecordHolder::MessageEntry,
                                                      holder());
    ASSERT_TRUE(message->object);
    // The record's holder shares probe's data, which shows it is the holder built here and not a
    // copy of its nodes.
    EXPECT_TRUE(message->object->value.nodes.isSharedWith(probe));
    message.reset();
    EXPECT_TRUE(probe.isDetached()); // freed with the record
}

TEST(DebuggerRecords, ErrorRecordDropsLineBreaks)
{
    // Line breaks are removed, not replaced by spaces: "first\r\nsecond\n" becomes "firstsecond".
    const TDebuggerException e(7, QStringLiteral("s.xsl"), QStringLiteral("first\r\nsecond\n"));
    EXPECT_EQ(e.message, QStringLiteral("firstsecond"));
}

TEST(DebuggerRecords, SnapshotSerialisesAsXml)
{
    // Text escapes < and &, attribute values escape the double quote; attributes go in the start
    // tag and children become its content. An attribute on its own serialises as name="value".
    TXmlNodeSnapshot text{TXmlNodeSnapshot::Text, QStringLiteral("#text"), QStringLiteral("a<&"), {}, {}};
    TXmlNodeSnapshot attr{TXmlNodeSnapshot::Attribute, QStringLiteral("id"), QStringLiteral("\"1\""), {}, {}};
    TXmlNodeSnapshot e{TXmlNodeSnapshot::Element, QStringLiteral("b"), {}, {attr}, {text}};
    EXPECT_EQ(e.xml(), QStringLiteral("<b id=\"&quot;1&quot;\">a&lt;&amp;</b>"));
    EXPECT_EQ(attr.xml(), QStringLiteral("id=\"&quot;1&quot;\""));
}

TEST(DebuggerRecords, AContextPathCountsTheEarlierSiblingsOfTheSameNameAndType)
{
    // Siblings of other names, a text, a comment and a processing instruction named
    // like the elements stand between the elements.
    const char xml[] = "<catalog><title/>t<?cd x?><cd/><!--c--><cd/><title/><cd id=\"a\"/></catalog>";
    // The length leaves out the string's terminating NUL.
    xmlDocPtr doc = xmlReadMemory(xml, int(sizeof xml - 1), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    std::vector<xmlNodePtr> children;
    // The eight children in order: title, the text "t", the PI cd, cd, the comment, cd, title, cd.
    for (xmlNodePtr c = xmlDocGetRootElement(doc)->children; c; c = c->next)
        children.push_back(c);
    ASSERT_EQ(children.size(), 8u);
    const QString catalog = QStringLiteral("/#document[1]/catalog[1]");
    // Each step's index counts only earlier siblings with the same name and node type: the PI
    // named cd comes before every cd element yet leaves the first element at cd[1], and is itself
    // cd[1]. An attribute's path is "@name[1]" without its element's path.
    const std::pair<xmlNodePtr, QString> cases[] = {
        {children[3], catalog + "/cd[1]"},
        {children[5], catalog + "/cd[2]"},
        {children[7], catalog + "/cd[3]"},
        {children[6], catalog + "/title[2]"},
        {children[2], catalog + "/cd[1]"},  // the processing instruction
        {children[1], catalog + "/#text[1]"},
        {reinterpret_cast<xmlNodePtr>(children[7]->properties), QStringLiteral("@id[1]")},
    };
    for (const auto &[node, path] : cases)
        EXPECT_EQ(NodeXPath(node).toStdString(), path.toStdString());
    // Freed only after NodeXPath has read every node of the document.
    xmlFreeDoc(doc);
}

TEST(ScanPattern, FindsPatternsBeforeTheLastCharacter)
{
    struct Case { const char *text; int start; int entry; int expected; };
    // ScanPattern returns the 1-based position of the first match at or after start, or 0 when
    // there is none or the match ends at the text's last character. "ab<xsl:x <xsl:y" scanned from
    // 4 skips the tag at 3 and finds the one at 10; only "<!---->" is a marker, "<!-- -->" is not,
    // so in "<!-- --><!----> " the marker at 9 is found.
    const Case cases[] = {
        {"<xsl:if", 1, PatternXslElement, 1},
        {"ab<xsl:x <xsl:y", 4, PatternXslElement, 10},
        {"abc<xsl:", 1, PatternXslElement, 0},      // ends the text: not reported
        {"no element here", 1, PatternXslElement, 0},
        {"a<!---->b", 1, PatternOutputMarker, 2},
        {"a<!-- -->b<!---->", 1, PatternOutputMarker, 0}, // last one ends the text
        {"<!-- --><!----> ", 1, PatternOutputMarker, 9},
    };
    for (const Case &c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(ScanPattern(c.start, c.entry, t, int(t.size())), c.expected) << c.text;
    }
}

TEST(OutputScanner, HandsOutTheTextBetweenMarkers)
{
    struct Case { const char *output; QStringList chunks; };
    // Each Advance moves to the text up to the next "<!---->" marker; once past the last chunk
    // every further Advance yields an empty chunk, so each case reads more chunks than the output
    // holds.
    const Case cases[] = {
        {"a<!---->b<!---->c", {"a", "b", "c", "", ""}},
        {"a<!---->", {"a", "", ""}},                 // a marker that ends the output
        {"<!----><!---->", {"", "", "", ""}},
        {"no markers", {"no markers", "", ""}},
    };
    for (const Case &c : cases) {
        TInternalScanner s{QString::fromLatin1(c.output)};
        QStringList got;
        for (int i = 0; i < c.chunks.size(); ++i) {
            s.Advance();
            got << s.GetChunk();
        }
        EXPECT_EQ(got, c.chunks) << c.output;
        EXPECT_TRUE(s.AtEnd());
    }
}

TEST(OutputScanner, AdvancingByNStepsEndsWhereNSingleStepsDo)
{
    const QString output = QStringLiteral("a<!---->b<!---->c");
    // For every start of 0 to 4 single steps and every jump of 0 to 5, AdvanceBy must agree with
    // single steps on the chunk, on AtEnd and on the step after, including jumps that run past the
    // end.
    for (int first = 0; first <= 4; ++first)
        for (int n = 0; n <= 5; ++n) {
            TInternalScanner single{output}, jump{output};
            for (int i = 0; i < first; ++i) {
                single.Advance();
                jump.Advance();
            }
            for (int i = 0; i < n; ++i)
                single.Advance();
            jump.AdvanceBy(n);
            EXPECT_EQ(jump.GetChunk(), single.GetChunk()) << first << " then " << n;
            EXPECT_EQ(jump.AtEnd(), single.AtEnd()) << first << " then " << n;
            single.Advance();
            jump.Advance();
            EXPECT_EQ(jump.GetChunk(), single.GetChunk()) << first << " then " << n << " and 1";
        }
}

TEST(OutputScanner, MarkersKeptBesideTheOutputAndTheRestAtOnce)
{
    // With marker positions given, the scanner splits at those and not at "<!---->" in the text;
    // AdvanceToEnd hands out everything left as one chunk, and a later Advance gives an empty one.
    TInternalScanner s(QStringLiteral("ab<!---->cd"), {1, 2});
    s.Advance();
    EXPECT_EQ(s.GetChunk(), QStringLiteral("a"));
    s.AdvanceToEnd();
    EXPECT_EQ(s.GetChunk(), QStringLiteral("b<!---->cd")); // a sheet's own "<!---->" stays text
    s.Advance();
    EXPECT_EQ(s.GetChunk(), QString());
}
