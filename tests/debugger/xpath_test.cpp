// The XPath pane's evaluation over the input document the controller holds.
#include "debuggertesting.h"

#include "debugger/xpathimpl.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Text nodes by their value, other nodes by their XML, joined by "|".
std::string describe(const TXmlNodeList &list)
{
    QStringList out;
    for (const TXmlNodeSnapshot &n : list.nodes)
        out << (n.nodeType == TXmlNodeSnapshot::Text ? n.nodeValue : n.xml());
    return out.join(QLatin1Char('|')).toStdString();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A controller showing the style sheet, with the input given (in a folder of its own,
// beside the DTD it names).
struct TXPathFixture {
    QTemporaryDir dir;
    QString sheet = Fixture(QStringLiteral("steps.xsl"));
    QString input = dir.filePath(QStringLiteral("items.xml"));
    TRecordingWorkspace ws;
    TGUIController c{&ws};
    TXPathFixture()
    {
        for (const char *name : {"items.xml", "items.dtd"})
            QFile::copy(Fixture(QStringLiteral("xpath/") + QLatin1String(name)),
                        dir.filePath(QLatin1String(name)));
        c.BreakablePositions(sheet, {});
        c.SetXMLSource(input);
        c.ShowDocument(sheet, false, -1);
    }
    int inputTab() const { return c.Document(input)->TabIndex; }
};

} // namespace

TEST(DebuggerXPath, HeaderAndFooterMakeTheSheetAroundTheExpression)
{
    const QString header = QStringLiteral(
        "<?xml version=\"1.0\"?><xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
        " version=\"1.0\" xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\"><xsl:output method=\"xml\""
        " omit-xml-declaration=\"yes\" indent=\"no\"/><xsl:template match=\"/\">"
        "<xsl:variable name=\"xpath\" select=\"");
    const QString footer = QStringLiteral(
        "\"/><xsl:if test=\"xsl:xpath(msxsl:node-set($xpath))\"/></xsl:template></xsl:stylesheet>");
    EXPECT_EQ(ReadHTMLResource(QStringLiteral("XSL_HEADER")).toStdString(), header.toStdString());
    EXPECT_EQ(header.size(), 269);
    EXPECT_EQ(ReadHTMLResource(QStringLiteral("XSL_FOOTER")).toStdString(), footer.toStdString());
    EXPECT_EQ(footer.size(), 85);
    EXPECT_EQ(XPathStyleSheetText(QStringLiteral("a[@b=\"<&>\"]\t\r\n")).toStdString(),
              (header + QStringLiteral("a[@b=&quot;&lt;&amp;>&quot;]&#9;&#13;&#10;") + footer)
                  .toStdString());
}

TEST(DebuggerXPath, ExpressionsSelectFromTheInput)
{
    struct Case { const char *expression; bool ok; const char *nodes; };
    const Case cases[] = {
        // Evaluated as written: elements with text, not elements with element children.
        {"//item[text()]", true, "<item name=\"a\">one</item>|<item name=\"c\">three</item>"},
        {"//item[TEXT()]", false, ""}, // no such function
        {"//item[@name=\"b\"]", true, "<item name=\"b\"><part/></item>"},
        {"//@name[. = 'c']", true, "name=\"c\""},
        {"count(//item) < 4", true, "true"},
        {"concat('\"', \"<&>'\", '\t\r\n')", true, "\"<&>'\t\r\n"},
        {"count(//item)", true, "3"},
        // Neither the declaration nor whitespace-only text is a node.
        {"count(/node()) + count(/list/node())", true, "4"},
        {"//missing", true, ""},
        {"//item[", false, ""},
        // Text that would close the select in a sheet made by plain splicing.
        {"1\"/><xsl:variable name=\"y\" select=\"2", false, ""},
    };
    TXPathFixture f;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expression);
        TXmlNodeList nodes;
        nodes.nodes.append(TXmlNodeSnapshot()); // a call's result replaces what was there
        EXPECT_EQ(f.c.EvaluateXPath(QString::fromUtf8(k.expression), nodes), k.ok);
        EXPECT_EQ(describe(nodes), k.nodes);
    }
}

TEST(DebuggerXPath, EditorSwitchesToTheInputOnlyOnceTheSheetIsMade)
{
    TXPathFixture f;
    const QString sheetText = f.ws.editorText;
    const int sheetTab = f.ws.selectedTab;
    TXmlNodeList nodes;
    // A character XML does not allow: the sheet does not parse. An invalid expression
    // does not compile. Either way the editor keeps its document.
    for (const QString &e : {QStringLiteral("'\x01'"), QStringLiteral("//item[")}) {
        EXPECT_FALSE(f.c.EvaluateXPath(e, nodes));
        EXPECT_EQ(f.ws.editorText, sheetText);
        EXPECT_EQ(f.ws.selectedTab, sheetTab);
    }
    EXPECT_TRUE(f.c.EvaluateXPath(QStringLiteral("//part"), nodes));
    EXPECT_EQ(describe(nodes), "<part/>");
    EXPECT_EQ(f.ws.selectedTab, f.inputTab());
    EXPECT_TRUE(f.ws.editorText.contains(QLatin1String("<item name=\"a\">")));

    // Without an input nothing is evaluated and nothing is shown.
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    c.BreakablePositions(f.sheet, {});
    EXPECT_FALSE(c.EvaluateXPath(QStringLiteral("/"), nodes));
    EXPECT_TRUE(nodes.isEmpty());
    EXPECT_EQ(ws.tabs, QStringList{QStringLiteral("steps.xsl")});
}

TEST(DebuggerXPath, TheInputIsTheTextTheControllerHoldsWithItsEdits)
{
    TXPathFixture f;
    writeFile(f.input, "<list/>"); // the file changes on disk: the held text counts
    TXmlNodeList nodes;
    ASSERT_TRUE(f.c.EvaluateXPath(QStringLiteral("count(//item)"), nodes));
    EXPECT_EQ(describe(nodes), "3");

    // An edit in the editor counts at once, and again after another tab was shown.
    f.ws.editorText = QStringLiteral("<list><item>x</item></list>");
    f.c.Stop(false);
    ASSERT_TRUE(f.c.EvaluateXPath(QStringLiteral("//item"), nodes));
    EXPECT_EQ(describe(nodes), "<item>x</item>");
    f.c.ShowDocument(f.sheet, false, -1);
    ASSERT_TRUE(f.c.EvaluateXPath(QStringLiteral("//item"), nodes));
    EXPECT_EQ(describe(nodes), "<item>x</item>");

    // An input that does not parse: no result, the input is shown.
    f.ws.editorText = QStringLiteral("<list>");
    f.c.Stop(false);
    f.c.ShowDocument(f.sheet, false, -1);
    EXPECT_FALSE(f.c.EvaluateXPath(QStringLiteral("//item"), nodes));
    EXPECT_TRUE(nodes.isEmpty());
    EXPECT_EQ(f.ws.selectedTab, f.inputTab());
    EXPECT_EQ(f.ws.editorText, QStringLiteral("<list>"));
}

TEST(DebuggerXPath, EvaluatesWhileTheRunIsHeldAtAStop)
{
    TRecordingWorkspace ws;
    TGUIController c(&ws);
    const QString input = Fixture(QStringLiteral("steps.xml"));
    std::string selected;
    ws.onMessage = [&](const TRecordedMessage &m) {
        if (m.number != WM_NEWCONTEXTARRIVE || !selected.empty())
            return;
        TXmlNodeList nodes;
        EXPECT_TRUE(c.EvaluateXPath(QStringLiteral("//b"), nodes));
        selected = describe(nodes);
        EXPECT_EQ(ws.selectedTab, c.Document(input)->TabIndex);
        c.SetRunMode(RunModeRun);
        c.Resume();
    };
    StartRun(c, ws, Fixture(QStringLiteral("steps.xsl")), input, RunModeStepIn);
    ASSERT_TRUE(PumpUntil([&] { return ws.has(WM_STOPSESSION) || ws.has(WM_LOGADD); }));
    EXPECT_FALSE(ws.has(WM_LOGADD));
    EXPECT_EQ(selected, "<b>1</b>|<b>2</b>");
    EXPECT_EQ(c.Output(),
              QStringLiteral("<HTML>") + PlainTransform(Fixture(QStringLiteral("steps.xsl")), input));
}
