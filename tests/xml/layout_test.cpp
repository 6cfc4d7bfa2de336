// Documents loaded with their layout: the dropped blanks and the file's line ends come back
// in the XML text and the saved file, follow copied nodes, and never change the text the
// document holds.
#include "xml/document.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

xmlx::Document withLayout()
{
    xmlx::Document doc;
    xmlx::ParseSettings settings = doc.parseSettings();
    settings.keepLayout = true;
    doc.setParseSettings(settings);
    return doc;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(Layout, AnUneditedFileSavesByteForByte)
{
    const QByteArray files[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a>\r\n  <b x=\"1\">t</b>\r\n"
        "  <!--c-->\r\n  <c>\r\n\t<d/>\r\n  </c>\r\n</a>\r\n",
        "<?xml version=\"1.0\"?>\n<a>\n  <b>t</b>\n  <c/>\n</a>",
        "<a>\n    <b/>\n</a>\n",
        // DOCTYPE documents are stripped after the parse: the same layout comes back.
        "<!DOCTYPE a [\n<!ELEMENT a ANY>\n]>\n<a>\n  <b/>\n</a>\n",
    };
    QTemporaryDir dir;
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(bytes.constData());
        const QString path = dir.filePath(QStringLiteral("f.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        xmlx::Document doc = withLayout();
        doc.setValidateOnParse(false);
        ASSERT_TRUE(doc.load(path));
        // The blanks are no nodes of the document.
        EXPECT_EQ(doc.documentElement().firstChild().nodeType(), xmlx::NODE_ELEMENT);
        doc.save(path);
        EXPECT_EQ(readAll(path), bytes);
    }
}

TEST(Layout, EditsKeepTheLayoutAroundThemAndTextStaysAsItIs)
{
    xmlx::Document doc = withLayout();
    ASSERT_TRUE(doc.loadXML(QStringLiteral("<a>\n  <b/>\n  <c/>\n</a>\n")));
    const xmlx::Node a = doc.documentElement();
    // Text next to a blank would take the blank into its own text on the next parse: the
    // blank then stays out.
    a.insertBefore(doc.createTextNode(QStringLiteral("x")), a.lastChild());
    EXPECT_EQ(doc.xml(), QStringLiteral("<a>\n  <b/>x<c/>\n</a>\n"));
    EXPECT_EQ(a.text(), QStringLiteral("x"));
    // A copy takes its blanks along; an import into another document too.
    xmlx::Document other = withLayout();
    ASSERT_TRUE(other.loadXML(QStringLiteral("<r><s>\n\t<t/>\n</s></r>")));
    a.appendChild(doc.importNode(other.documentElement().firstChild(), true));
    a.appendChild(a.lastChild().cloneNode(true));
    EXPECT_EQ(a.xml(), QStringLiteral("<a>\n  <b/>x<c/>\n<s>\n\t<t/>\n</s><s>\n\t<t/>\n</s></a>"));
    // Documents loaded without the layout are as before.
    xmlx::Document plain;
    ASSERT_TRUE(plain.loadXML(QStringLiteral("<a>\n  <b/>\n</a>")));
    EXPECT_EQ(plain.xml(), QStringLiteral("<a><b/></a>\r\n"));
}

// A document element with many children is written by several threads, each taking a run of
// them; its tags and the blanks between the runs must come out as one writer gives them.
// A replaced node's place keeps its layout: the new node takes the blank that followed the
// old one, and an element that has no children yet the blank before the old one's first
// child, for the children it receives (a rename moves them over).
TEST(Layout, AReplacementStandsWhereTheOldNodeStood)
{
    const QString text = QStringLiteral("<r>\n  <a k=\"1\">\n    <b/>\n  </a>\n  <c/>\n</r>\n");
    xmlx::Document doc = withLayout();
    ASSERT_TRUE(doc.loadXML(text));
    const xmlx::Node r = doc.documentElement();
    xmlx::Document edited = withLayout();
    ASSERT_TRUE(edited.loadXML(QStringLiteral("<a k=\"2\">\n    <b/>\n  </a>")));
    r.replaceChild(doc.importNode(edited.documentElement(), true), r.firstChild());
    EXPECT_EQ(doc.xml(), QStringLiteral("<r>\n  <a k=\"2\">\n    <b/>\n  </a>\n  <c/>\n</r>\n"));

    const xmlx::Node old = r.firstChild();
    const xmlx::Node renamed = doc.createElement(QStringLiteral("z"));
    r.replaceChild(renamed, old);
    for (const xmlx::Node &child : old.childNodes())
        renamed.appendChild(child);
    EXPECT_EQ(doc.xml(), QStringLiteral("<r>\n  <z>\n    <b/>\n  </z>\n  <c/>\n</r>\n"));
    r.replaceChild(doc.createComment(QStringLiteral("c")), r.lastChild());
    EXPECT_EQ(doc.xml(), QStringLiteral("<r>\n  <z>\n    <b/>\n  </z>\n  <!--c-->\n</r>\n"));
}

// Another document's element moved in as the document element, without a copy: the prolog
// stays, the element's blanks, namespaces and xml: attributes come along and hold after its
// own document is gone, and the element it replaced can be freed at once.
TEST(Layout, AnAdoptedDocumentElementTakesThePlaceOfTheOldOne)
{
    xmlx::Document doc = withLayout();
    ASSERT_TRUE(doc.loadXML(QStringLiteral("<?xml version=\"1.0\"?>\n<!--top-->\n<old><x/></old>\n")));
    xmlx::Node adopted;
    {
        xmlx::Document other = withLayout();
        ASSERT_TRUE(other.loadXMLUtf8(QByteArrayLiteral(
            "<p:r xmlns:p=\"urn:p\" xml:lang=\"sv\">\n\t<p:s a=\"Malm\xC3\xB6\"/>\n</p:r>")));
        adopted = doc.adoptDocumentElement(other);
        EXPECT_TRUE(other.documentElement().isNull());
        EXPECT_EQ(doc.documentElement().nodeName(), QStringLiteral("old"));
    }
    const xmlx::Node old = doc.putDocumentElement(adopted);
    EXPECT_EQ(old.nodeName(), QStringLiteral("old"));
    doc.discard(old);
    EXPECT_EQ(doc.xml(), QStringLiteral("<?xml version=\"1.0\"?>\n<!--top-->\n<p:r xmlns:p=\"urn:p\" "
                                        "xml:lang=\"sv\">\n\t<p:s a=\"Malm\u00f6\"/>\n</p:r>\n"));
    EXPECT_EQ(doc.selectSingleNode(QStringLiteral("//@xml:lang")).text(), QStringLiteral("sv"));
    // Only a node taken for this document goes in; only a parentless one is freed.
    EXPECT_THROW(doc.putDocumentElement(doc.createTextNode(QStringLiteral("t"))), xmlx::DomError);
    EXPECT_THROW(doc.discard(doc.documentElement()), xmlx::DomError);
}

TEST(Layout, ADocumentElementWithManyChildrenComesBackWhole)
{
    QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!--top-->\r\n"
                       "<p:r xmlns:p=\"urn:p\" a=\"1\">\r\n";
    const QByteArray kinds[] = {
        "  <p:e k=\"v\">t</p:e>\r\n",
        "  <!--c-->\r\n",
        "  <?pi d?>\r\n",
        "  <![CDATA[x]]>\r\n",
        "  text &amp; more<e/>\r\n",
        "  <f>a&#13;b<g>\r\n    <h/>\r\n  </g></f>",
    };
    for (int i = 0; i < 4000; ++i)
        bytes += kinds[i % std::size(kinds)];
    bytes += "\r\n</p:r>\r\n";
    xmlx::Document doc = withLayout();
    ASSERT_TRUE(doc.loadBytes(bytes)) << doc.parseError().reason.toStdString();
    EXPECT_EQ(doc.xmlUtf8(), bytes);
    EXPECT_EQ(doc.xml(), QString::fromUtf8(bytes));
}

// Blanks far denser than an indented document's, megabytes of them, one after nearly every
// node and one before nearly every first child: every blank comes back.
TEST(Layout, ADocumentDenseWithBlanksComesBackWhole)
{
    QByteArray bytes = "<r>\n";
    for (int i = 0; bytes.size() < (7 << 20); ++i)
        bytes += i % 3 ? QByteArray("<b/>\n") : QByteArray("<c>\t<d/> </c>\n");
    bytes += "</r>\n";
    xmlx::Document doc = withLayout();
    ASSERT_TRUE(doc.loadBytes(bytes)) << doc.parseError().reason.toStdString();
    EXPECT_TRUE(doc.xmlUtf8() == bytes);
}

// Whitespace is only dropped where it is a whole text node: blanks that begin or end text, run
// on past the parser's buffer, or stand under xml:space="preserve" stay in the document's text.
TEST(Layout, BlanksNextToTextStayText)
{
    const QByteArray spaces(400, ' ');
    const struct {
        QByteArray xml;
        QString text;  // the document element's text
        int children;
    } cases[] = {
        {"<a>\n  &amp;\n  <b/>\n</a>", QStringLiteral("\n  &\n  "), 2},
        {"<a>\n  <![CDATA[x]]>\n</a>", QStringLiteral("x"), 1},
        {"<a>" + spaces + "x<b/>" + spaces + "</a>", spaces + QStringLiteral("x"), 2},
        {"<a>" + spaces + "<b/>" + spaces + "</a>", QString(), 1},
        {"<a>\n <b xml:space=\"preserve\">\n  <c/>\n </b>\n</a>", QStringLiteral("\n  \n "), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml.constData());
        xmlx::Document doc = withLayout();
        ASSERT_TRUE(doc.loadBytes(c.xml));
        EXPECT_EQ(doc.documentElement().text(), c.text);
        EXPECT_EQ(doc.documentElement().childNodes().length(), c.children);
        EXPECT_EQ(doc.xmlUtf8(), c.xml);
    }
}
