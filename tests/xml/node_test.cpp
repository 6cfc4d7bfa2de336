/*
 * Exercises the xmlx DOM wrapper end to end. Documents are parsed from strings, nodes are reached
 * through XPath selections or child lists, and then they are edited, moved, cloned and serialised
 * again. Each step is checked against the expected names, values or xml() text. parsed() and
 * expectReparses() do the shared loading and round-trip checks. Every test builds its own
 * Document, so no state is shared. Several tests rely on Node handles staying readable after their
 * node is removed, after the document is reloaded, or after the Document handle goes out of scope.
 */
#include "xml/document.h"

#include <gtest/gtest.h>

namespace {

// Loads text into a fresh document and returns it. EXPECT_TRUE rather than ASSERT lets the calling
// test go on with whatever tree was built, and the parse error's reason is printed as the failure
// message.
xmlx::Document parsed(const QString &text)
{
    xmlx::Document doc;
    EXPECT_TRUE(doc.loadXML(text)) << doc.parseError().reason.toStdString();
    return doc;
}

// The text reparses on its own and gives the same serialisation.
void expectReparses(const QString &xml)
{
    // Loading into a separate Document means the text must declare every namespace it uses by
    // itself. Comparing documentElement().xml() with the input then checks that one
    // parse-and-serialise cycle reproduces the text exactly.
    xmlx::Document again;
    EXPECT_TRUE(again.loadXML(xml)) << xml.toStdString() << "\n"
                                    << again.parseError().reason.toStdString();
    EXPECT_EQ(again.documentElement().xml(), xml);
}

TEST(Node, NamesTypesAndValues)
{
    xmlx::Document doc;
    doc.setValidateOnParse(false);  // the DTD declares no elements
    ASSERT_TRUE(doc.loadXML(QStringLiteral(
        "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY e 'ent'>]>"
        "<x:r xmlns:x='urn:x' xmlns='urn:d' x:at='1' plain='2'>t<![CDATA[c<]]><!--m--><?p d?>&e;"
        "<y/></x:r>")));
    // One expected reading per selected node. type is the numeric DOM node type (1 element, 2
    // attribute, 3 text, 7 processing instruction, 8 comment). An empty string means the property
    // must read as empty.
    struct Row {
        const char *path;
        int type;
        const char *name, *base, *prefix, *uri, *typeString;
    };
    xmlx::Document sel = doc;
    // The row paths use the prefixes x and d. The default namespace urn:d has no prefix in XPath,
    // so selecting y needs its own binding, d.
    sel.setProperty(QStringLiteral("SelectionNamespaces"),
                    QStringLiteral("xmlns:x='urn:x' xmlns:d=\"urn:d\""));
    // text()[1] is the "t" before the CDATA section. The y row shows that an unprefixed element
    // under xmlns='urn:d' takes the default namespace, while the plain row shows that an
    // unprefixed attribute takes none.
    const Row rows[] = {
        {"/x:r", 1, "x:r", "r", "x", "urn:x", "element"},
        {"/x:r/@x:at", 2, "x:at", "at", "x", "urn:x", "attribute"},
        {"/x:r/@plain", 2, "plain", "plain", "", "", "attribute"},
        {"/x:r/text()[1]", 3, "#text", "", "", "", "text"},
        {"/x:r/comment()", 8, "#comment", "", "", "", "comment"},
        {"/x:r/processing-instruction()", 7, "p", "p", "", "", "processinginstruction"},
        {"/x:r/d:y", 1, "y", "y", "", "urn:d", "element"},
    };
    for (const Row &r : rows) {
        // Tags each failure with its path, since the loop runs the same checks for every row.
        SCOPED_TRACE(r.path);
        const xmlx::Node n = sel.selectSingleNode(QLatin1String(r.path));
        // ASSERT ends the whole test at the first path that selects nothing, so no later check
        // reads a null node.
        ASSERT_FALSE(n.isNull());
        EXPECT_EQ(n.nodeType(), r.type);
        EXPECT_EQ(n.nodeName(), QLatin1String(r.name));
        EXPECT_EQ(n.baseName(), QLatin1String(r.base));
        EXPECT_EQ(n.prefix(), QLatin1String(r.prefix));
        EXPECT_EQ(n.namespaceURI(), QLatin1String(r.uri));
        EXPECT_EQ(n.nodeTypeString(), QLatin1String(r.typeString));
    }
    const xmlx::Node root = doc.documentElement();
    // The root's six children are, in order: text "t", the CDATA section, the comment, the PI p,
    // the reference to e, and element y. The entity reference stays a node of its own instead of
    // being merged into the text, which is why indexes 1, 3 and 4 are checked below.
    const xmlx::NodeList children = root.childNodes();
    ASSERT_EQ(children.length(), 6);
    EXPECT_EQ(children.item(1).nodeType(), xmlx::NODE_CDATA_SECTION);
    EXPECT_EQ(children.item(1).nodeName(), QStringLiteral("#cdata-section"));
    EXPECT_EQ(children.item(4).nodeType(), xmlx::NODE_ENTITY_REFERENCE);
    EXPECT_EQ(children.item(4).nodeName(), QStringLiteral("e"));
    EXPECT_EQ(children.item(4).text(), QStringLiteral("ent"));
    // The reference node holds the replacement text "ent" as its single child.
    EXPECT_EQ(children.item(4).childNodes().length(), 1);
    EXPECT_EQ(children.item(3).nodeValue(), QStringLiteral("d"));
    // text() joins the descendant text: "t" + "c<" from the CDATA section + "ent" from the
    // reference. The comment, the PI data and the empty y add nothing.
    EXPECT_EQ(root.text(), QStringLiteral("tc<ent"));
    // The document's item(0) is the declaration, so the DOCTYPE is item(1). Its nodeName is the
    // root name r as written in the DOCTYPE.
    EXPECT_EQ(doc.childNodes().item(1).nodeType(), xmlx::NODE_DOCUMENT_TYPE);
    EXPECT_EQ(doc.childNodes().item(1).nodeName(), QStringLiteral("r"));
    EXPECT_EQ(doc.node().nodeName(), QStringLiteral("#document"));

    // Namespace declarations read as attributes, after nothing else and before the rest.
    const xmlx::NamedNodeMap attrs = root.attributes();
    // The four entries are xmlns:x, xmlns, x:at and plain, in that order.
    ASSERT_EQ(attrs.length(), 4);
    EXPECT_EQ(attrs.item(0).nodeName(), QStringLiteral("xmlns:x"));
    EXPECT_EQ(attrs.item(0).nodeValue(), QStringLiteral("urn:x"));
    EXPECT_EQ(attrs.item(1).nodeName(), QStringLiteral("xmlns"));
    EXPECT_EQ(attrs.getNamedItem(QStringLiteral("x:at")).text(), QStringLiteral("1"));
    EXPECT_EQ(root.getAttribute(QStringLiteral("plain")), QStringLiteral("2"));
    // An absent attribute gives a null QString, not just an empty one, so a caller can tell a
    // missing attribute from an empty value.
    EXPECT_TRUE(root.getAttribute(QStringLiteral("missing")).isNull());
}

TEST(Node, SelectionsAreFixedAndInDocumentOrder)
{
    xmlx::Document doc = parsed(QStringLiteral("<a><b id='1'><c/></b><b id='2'/><d/></a>"));
    const xmlx::NodeList all = doc.selectNodes(QStringLiteral("//*"));
    ASSERT_EQ(all.length(), 5);
    QStringList names;
    for (const xmlx::Node &n : all)
        names << n.nodeName();
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("a,b,c,b,d"));
    // Union expressions come back in document order too.
    const xmlx::NodeList u = doc.selectNodes(QStringLiteral("//d | //c | /a"));
    EXPECT_EQ(u.item(0).nodeName(), QStringLiteral("a"));
    EXPECT_EQ(u.item(2).nodeName(), QStringLiteral("d"));

    // Removing a node leaves an earlier list unchanged, and its nodes usable.
    const xmlx::Node b1 = all.item(1);
    // Removing b1 takes its child c with it. The live tree drops from five elements to three,
    // while the earlier list keeps all five entries.
    doc.documentElement().removeChild(b1);
    EXPECT_EQ(all.length(), 5);
    EXPECT_EQ(all.item(2).nodeName(), QStringLiteral("c"));
    // A detached node still serialises. Attribute values come out in double quotes even though the
    // source used single quotes.
    EXPECT_EQ(b1.xml(), QStringLiteral("<b id=\"1\"><c/></b>"));
    EXPECT_EQ(doc.selectNodes(QStringLiteral("//*")).length(), 3);
    // ... and it can go back in.
    doc.documentElement().appendChild(b1);
    // appendChild puts the reinserted b after d, at the end.
    EXPECT_EQ(doc.documentElement().xml(), QStringLiteral("<a><b id=\"2\"/><d/><b id=\"1\"><c/></b></a>"));

    EXPECT_TRUE(doc.selectSingleNode(QStringLiteral("//none")).isNull());
    EXPECT_EQ(doc.documentElement().selectSingleNode(QStringLiteral("b[@id='2']")).nodeName(),
              QStringLiteral("b"));
    // selectNodes throws DomError for a syntax error, and also for an expression that yields a
    // number rather than a node set. A prefix not bound in SelectionNamespaces throws instead of
    // matching nothing.
    EXPECT_THROW(doc.selectNodes(QStringLiteral("//[")), xmlx::DomError);
    EXPECT_THROW(doc.selectNodes(QStringLiteral("count(//*)")), xmlx::DomError);
    EXPECT_THROW(doc.selectNodes(QStringLiteral("//q:x")), xmlx::DomError);  // unknown prefix
}

TEST(Node, EditsRefuseWhatWouldBreakTheDocument)
{
    // The parsed declaration matters for the final xml() comparison and for the checks on where a
    // declaration may go.
    xmlx::Document doc = parsed(QStringLiteral("<?xml version='1.0'?><a><b/></a>"));
    const xmlx::Node a = doc.documentElement();
    const xmlx::Node b = a.firstChild();
    // Bad names.
    for (const char *bad : {"a b", "1x", "", "x:", ":x", "a:b:c"})
        EXPECT_THROW(doc.createElement(QLatin1String(bad)), xmlx::DomError) << bad;
    EXPECT_THROW(doc.createAttribute(QStringLiteral("a b")), xmlx::DomError);
    // A processing-instruction target may not carry a prefix.
    EXPECT_THROW(doc.createProcessingInstruction(QStringLiteral("a:b"), {}), xmlx::DomError);
    // Data that would not serialise to well-formed XML.
    EXPECT_THROW(doc.createComment(QStringLiteral("a -- b")), xmlx::DomError);
    EXPECT_THROW(doc.createComment(QStringLiteral("ends-")), xmlx::DomError);
    EXPECT_THROW(doc.createCDATASection(QStringLiteral("x]]>y")), xmlx::DomError);
    EXPECT_THROW(doc.createProcessingInstruction(QStringLiteral("p"), QStringLiteral("a?>")),
                 xmlx::DomError);
    const xmlx::Node comment = a.appendChild(doc.createComment(QStringLiteral("ok - fine")));
    // setText on a comment goes through the same check. The failed call leaves the value as it
    // was.
    EXPECT_THROW(comment.setText(QStringLiteral("<!-- nested -->")), xmlx::DomError);
    EXPECT_EQ(comment.nodeValue(), QStringLiteral("ok - fine"));
    a.removeChild(comment);
    // Structure.
    EXPECT_THROW(doc.appendChild(doc.createElement(QStringLiteral("second"))), xmlx::DomError);
    EXPECT_THROW(doc.appendChild(doc.createTextNode(QStringLiteral("t"))), xmlx::DomError);
    // Appending b's own ancestor, or a to itself, would make a cycle. Attributes cannot become
    // children, a text node takes no children, and removeChild rejects a node that is not a child.
    EXPECT_THROW(b.appendChild(a), xmlx::DomError);  // own ancestor
    EXPECT_THROW(a.appendChild(a), xmlx::DomError);
    EXPECT_THROW(a.appendChild(doc.createAttribute(QStringLiteral("x"))), xmlx::DomError);
    EXPECT_THROW(doc.createTextNode(QStringLiteral("t")).appendChild(b), xmlx::DomError);
    EXPECT_THROW(a.removeChild(doc.createElement(QStringLiteral("loose"))), xmlx::DomError);
    a.setAttribute(QStringLiteral("xmlns:q"), QStringLiteral("urn:q"));
    a.setAttribute(QStringLiteral("k"), QStringLiteral("v"));
    // A namespace declaration and a plain attribute are checked alike. Neither is a child of a: it
    // cannot be removed, replaced or used as an insertion point through the child-list calls, it
    // accepts no element child, and its parentNode is null.
    for (const char *name : {"xmlns:q", "k"}) {
        const xmlx::Node at = a.getAttributeNode(QLatin1String(name));
        EXPECT_THROW(a.removeChild(at), xmlx::DomError) << name;
        EXPECT_THROW(a.replaceChild(doc.createElement(QStringLiteral("x")), at), xmlx::DomError);
        EXPECT_THROW(a.insertBefore(doc.createElement(QStringLiteral("x")), at), xmlx::DomError);
        EXPECT_THROW(at.appendChild(doc.createElement(QStringLiteral("x"))), xmlx::DomError);
        EXPECT_TRUE(at.parentNode().isNull());
    }
    a.removeAttribute(QStringLiteral("xmlns:q"));
    a.removeAttribute(QStringLiteral("k"));
    // The declaration is first or nowhere.
    EXPECT_THROW(a.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                               QStringLiteral("version='1.0'"))),
                 xmlx::DomError);
    // Inserting anything before an existing declaration is refused as well.
    EXPECT_THROW(doc.insertBefore(doc.createComment(QStringLiteral("c")), doc.firstChild()),
                 xmlx::DomError);
    // Nothing changed.
    EXPECT_EQ(doc.xml(), QStringLiteral("<?xml version='1.0'?>\r\n<a><b/></a>\r\n"));
}

TEST(Node, NewDocumentWithDeclarationThenRoot)
{
    xmlx::Document doc;
    // With no root yet, the declaration can be appended directly to the document, and
    // documentElement() stays null until setDocumentElement gives one.
    doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                    QStringLiteral("version=\"1.0\"")));
    EXPECT_TRUE(doc.documentElement().isNull());
    doc.setDocumentElement(doc.createElement(QStringLiteral("root")));
    // Inserting before the root puts the comment between the declaration and the root, as the
    // expected text shows.
    doc.insertBefore(doc.createComment(QStringLiteral("c")), doc.documentElement());
    EXPECT_EQ(doc.xml(), QStringLiteral("<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<root/>\r\n"));
    // Replacing the document element is allowed although a root exists.
    const xmlx::Node old = doc.documentElement();
    // setDocumentElement swaps roots. The old root is detached but stays readable through its
    // handle.
    doc.setDocumentElement(doc.createElement(QStringLiteral("other")));
    EXPECT_EQ(doc.documentElement().nodeName(), QStringLiteral("other"));
    EXPECT_EQ(old.nodeName(), QStringLiteral("root"));
    EXPECT_TRUE(old.parentNode().isNull());
}

TEST(Node, TextNodesStayApartAndTextIsRaw)
{
    xmlx::Document doc = parsed(QStringLiteral("<e/>"));
    xmlx::Node e = doc.documentElement();
    // Adjacent text nodes are not merged on append, so e holds two children.
    e.appendChild(doc.createTextNode(QStringLiteral("a")));
    e.appendChild(doc.createTextNode(QStringLiteral("b")));
    EXPECT_EQ(e.childNodes().length(), 2);
    // setText replaces every child with one text node. text() gives back the raw string; escaping
    // happens only in xml(), where &, < and > become entities.
    e.setText(QStringLiteral("a & b <c>"));
    EXPECT_EQ(e.childNodes().length(), 1);
    EXPECT_EQ(e.text(), QStringLiteral("a & b <c>"));
    EXPECT_EQ(e.xml(), QStringLiteral("<e>a &amp; b &lt;c&gt;</e>"));
    e.setAttribute(QStringLiteral("v"), QStringLiteral("x&y\"z"));
    EXPECT_EQ(e.getAttribute(QStringLiteral("v")), QStringLiteral("x&y\"z"));
    // setText on an attribute stores its argument literally, so "&amp;" is kept as five characters
    // and not decoded.
    e.getAttributeNode(QStringLiteral("v")).setText(QStringLiteral("&amp;"));
    EXPECT_EQ(e.getAttribute(QStringLiteral("v")), QStringLiteral("&amp;"));
    const xmlx::Node comment = e.appendChild(doc.createComment(QStringLiteral("c")));
    // A comment's value is written unescaped, since "<" is allowed inside a comment.
    comment.setNodeValue(QStringLiteral("<changed>"));
    EXPECT_EQ(comment.xml(), QStringLiteral("<!--<changed>-->"));
    // An element has no node value of its own, so setNodeValue throws instead of acting like
    // setText.
    EXPECT_THROW(e.setNodeValue(QStringLiteral("x")), xmlx::DomError);
    // The escaped output must parse again to the identical text.
    expectReparses(e.xml());
}

TEST(Node, NamespacesFollowTheNodes)
{
    const QString x = QStringLiteral("urn:x");
    xmlx::Document doc = parsed(QStringLiteral(
        "<x:a xmlns:x='urn:x' xmlns='urn:d'><x:b><c/></x:b></x:a>"));
    const xmlx::Node a = doc.documentElement();
    const xmlx::Node b = a.firstChild();
    // A child's xml carries the declarations it uses.
    EXPECT_EQ(b.xml(), QStringLiteral("<x:b xmlns:x=\"urn:x\" xmlns=\"urn:d\"><c/></x:b>"));
    expectReparses(b.xml());

    // New nodes in the parent's namespace need no declaration of their own.
    const xmlx::Node n = b.appendChild(doc.createNode(xmlx::NODE_ELEMENT, QStringLiteral("x:n"), x));
    EXPECT_EQ(n.namespaceURI(), x);
    const xmlx::Node d = b.appendChild(doc.createNode(xmlx::NODE_ELEMENT, QStringLiteral("dd"),
                                                      QStringLiteral("urn:d")));
    // An element in no namespace under a default namespace says so.
    const xmlx::Node none = b.appendChild(doc.createElement(QStringLiteral("none")));
    EXPECT_EQ(b.xml(), QStringLiteral("<x:b xmlns:x=\"urn:x\" xmlns=\"urn:d\"><c/><x:n/><dd/>"
                                      "<none xmlns=\"\"/></x:b>"));
    // A new element in another namespace declares it.
    const xmlx::Node o = n.appendChild(doc.createNode(xmlx::NODE_ELEMENT, QStringLiteral("o:p"),
                                                      QStringLiteral("urn:o")));
    EXPECT_EQ(o.xml(), QStringLiteral("<o:p xmlns:o=\"urn:o\"/>"));
    EXPECT_EQ(n.xml(), QStringLiteral("<x:n xmlns:x=\"urn:x\"><o:p xmlns:o=\"urn:o\"/></x:n>"));

    // Attributes: prefixed ones take the element's namespace, unprefixed ones none.
    xmlx::NamedNodeMap attrs = n.attributes();
    // The URI passed for plain is not kept: an unprefixed attribute reads as being in no
    // namespace, while x:at takes urn:x.
    attrs.setNamedItem(doc.createNode(xmlx::NODE_ATTRIBUTE, QStringLiteral("x:at"), x));
    attrs.setNamedItem(doc.createNode(xmlx::NODE_ATTRIBUTE, QStringLiteral("plain"), x));
    EXPECT_EQ(n.getAttributeNode(QStringLiteral("x:at")).namespaceURI(), x);
    EXPECT_EQ(n.getAttributeNode(QStringLiteral("plain")).namespaceURI(), QString());
    // setAttribute resolves a prefix from the declarations in scope. x is bound, but q is not, so
    // q:set throws.
    n.setAttribute(QStringLiteral("x:set"), QStringLiteral("v"));
    EXPECT_EQ(n.getAttributeNode(QStringLiteral("x:set")).namespaceURI(), x);
    EXPECT_THROW(n.setAttribute(QStringLiteral("q:set"), QStringLiteral("v")), xmlx::DomError);

    // Moving a subtree out from under its declarations keeps it namespace-well-formed.
    const xmlx::Node moved = doc.documentElement().removeChild(b);
    xmlx::Document other = parsed(QStringLiteral("<plain/>"));
    other.documentElement().appendChild(moved);
    const QString otherXml = other.documentElement().xml();
    expectReparses(otherXml);
    xmlx::Document again = parsed(otherXml);
    again.setProperty(QStringLiteral("SelectionNamespaces"),
                      QStringLiteral("xmlns:x='urn:x' xmlns:d='urn:d' xmlns:o='urn:o'"));
    EXPECT_EQ(again.selectNodes(QStringLiteral("/plain/x:b/d:c")).length(), 1);
    EXPECT_EQ(again.selectNodes(QStringLiteral("//x:n/o:p")).length(), 1);
    EXPECT_EQ(again.selectNodes(QStringLiteral("//none")).length(), 1);
    EXPECT_EQ(again.selectNodes(QStringLiteral("//d:dd")).length(), 1);

    // Taken out from under the default namespace, an element in no namespace drops xmlns="".
    const xmlx::Node lone = b.removeChild(none);
    xmlx::Document plainDoc = parsed(QStringLiteral("<p/>"));
    EXPECT_EQ(plainDoc.documentElement().appendChild(lone).xml(), QStringLiteral("<none/>"));
    (void)d;
}

TEST(Node, CloneReplaceAndAttributesMap)
{
    xmlx::Document doc = parsed(QStringLiteral("<r><a k='1'><b/></a><c/></r>"));
    const xmlx::Node r = doc.documentElement();
    const xmlx::Node a = r.firstChild();
    // Both clones start unattached. The deep clone copies the subtree, and the shallow clone keeps
    // the attributes but no children.
    const xmlx::Node deep = a.cloneNode(true);
    const xmlx::Node shallow = a.cloneNode(false);
    EXPECT_TRUE(deep.parentNode().isNull());
    EXPECT_EQ(deep.xml(), QStringLiteral("<a k=\"1\"><b/></a>"));
    EXPECT_EQ(shallow.xml(), QStringLiteral("<a k=\"1\"/>"));
    // After the append, r holds a, c and the deep copy of a.
    r.appendChild(deep);
    EXPECT_EQ(r.childNodes().length(), 3);

    const xmlx::Node c = r.childNodes().item(1);
    // replaceChild returns the removed node, which compares equal to the handle c.
    const xmlx::Node gone = r.replaceChild(doc.createElement(QStringLiteral("z")), c);
    EXPECT_EQ(gone, c);
    EXPECT_EQ(r.xml(), QStringLiteral("<r><a k=\"1\"><b/></a><z/><a k=\"1\"><b/></a></r>"));
    r.insertBefore(gone, r.firstChild());
    // A null reference node makes insertBefore append at the end. The order is now c, a, z, copy
    // of a, end.
    r.insertBefore(doc.createElement(QStringLiteral("end")), xmlx::Node());
    EXPECT_EQ(r.firstChild().nodeName(), QStringLiteral("c"));
    EXPECT_EQ(r.lastChild().nodeName(), QStringLiteral("end"));
    EXPECT_EQ(r.lastChild().previousSibling().nodeName(), QStringLiteral("a"));

    // The map is a live view of a's attributes: later setAttribute and removeAttribute calls
    // change its length.
    xmlx::NamedNodeMap map = a.attributes();
    const xmlx::Node k2 = doc.createAttribute(QStringLiteral("k"));
    k2.setText(QStringLiteral("2"));
    // setNamedItem returns the attribute it displaced, which still holds the old value 1.
    const xmlx::Node replaced = map.setNamedItem(k2);
    EXPECT_EQ(replaced.nodeValue(), QStringLiteral("1"));
    EXPECT_EQ(a.getAttribute(QStringLiteral("k")), QStringLiteral("2"));
    EXPECT_EQ(map.length(), 1);
    EXPECT_EQ(map.removeNamedItem(QStringLiteral("k")).nodeValue(), QStringLiteral("2"));
    EXPECT_EQ(map.length(), 0);
    // Removing a name that is no longer present returns a null node rather than throwing.
    EXPECT_TRUE(map.removeNamedItem(QStringLiteral("k")).isNull());
    // Namespace declarations added through setAttribute count as map entries too.
    a.setAttribute(QStringLiteral("xmlns:p"), QStringLiteral("urn:p"));
    EXPECT_EQ(map.length(), 1);
    a.removeAttribute(QStringLiteral("xmlns:p"));
    EXPECT_EQ(map.length(), 0);
    // An attribute of one element cannot be set on another until it is removed.
    a.setAttribute(QStringLiteral("m"), QStringLiteral("v"));
    // m is owned by a, so setting it on r throws until it is removed from a.
    EXPECT_THROW(r.attributes().setNamedItem(a.getAttributeNode(QStringLiteral("m"))),
                 xmlx::DomError);

    // Nodes of another document are copied in; the original stays where it was.
    xmlx::Document other = parsed(QStringLiteral("<o><p>t</p></o>"));
    const xmlx::Node p = other.documentElement().firstChild();
    // A node of another document is copied in. appendChild returns the copy, p stays as the only
    // child of o, and the copy's raw owner document is doc's.
    const xmlx::Node inserted = r.appendChild(p);
    EXPECT_NE(inserted, p);
    EXPECT_EQ(inserted.xml(), QStringLiteral("<p>t</p>"));
    EXPECT_EQ(other.documentElement().childNodes().length(), 1);
    EXPECT_EQ(inserted.ownerDocument().raw(), doc.raw());
}

TEST(Node, RenameByRebuildingKeepsChildNamespaces)
{
    // The editor renames an element by building a new one, moving the children over, copying
    // the attributes and replacing the old one. The children's namespace is declared on the
    // old element only.
    xmlx::Document doc = parsed(QStringLiteral(
        "<r><old xmlns:p='urn:p' a='1' p:b='2'><p:c/>text<p:d p:e='3'/></old></r>"));
    const xmlx::Node old = doc.documentElement().firstChild();
    const xmlx::Node renamed = doc.createElement(QStringLiteral("new"));
    // Each appendChild moves the current first child, so the loop ends when old is empty. The
    // moved p:c and p:d depend on the p declaration that stays on old.
    while (old.hasChildNodes())
        renamed.appendChild(old.firstChild());
    const xmlx::NamedNodeMap attrs = old.attributes();
    for (int i = 0; i < attrs.length(); ++i) {
        const xmlx::Node at = attrs.item(i);
        // Namespace declarations are skipped, and only a and p:b are cloned. Cloning leaves old's
        // own attributes in place, as the last check shows.
        if (at.prefix() != QLatin1String("xmlns") && at.nodeName() != QLatin1String("xmlns"))
            renamed.attributes().setNamedItem(at.cloneNode(true));
    }
    doc.documentElement().replaceChild(renamed, old);
    const QString xml = doc.documentElement().xml();
    xmlx::Document again;
    // Parsing the result on its own proves p is declared somewhere in it. The selections confirm
    // that p:c, p:d with p:e, and p:b kept urn:p.
    ASSERT_TRUE(again.loadXML(xml)) << xml.toStdString();
    again.setProperty(QStringLiteral("SelectionNamespaces"), QStringLiteral("xmlns:p='urn:p'"));
    EXPECT_EQ(again.selectNodes(QStringLiteral("/r/new/p:c | /r/new/p:d[@p:e='3']")).length(), 2);
    EXPECT_EQ(again.selectSingleNode(QStringLiteral("/r/new/@p:b")).text(), QStringLiteral("2"));
    EXPECT_EQ(again.selectSingleNode(QStringLiteral("/r/new")).text(), QStringLiteral("text"));
    // old keeps its attributes and declaration but has no children left.
    EXPECT_EQ(old.xml(), QStringLiteral("<old xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\"/>"));
}

TEST(Node, HandlesOutliveTheirDocumentHandle)
{
    // Declared outside the block so they outlive the Document created inside it.
    xmlx::Node kept;
    xmlx::Node removed;
    {
        xmlx::Document doc = parsed(QStringLiteral("<a><b>x</b><c/></a>"));
        kept = doc.documentElement().firstChild();
        // removeChild returns the detached c, which is held past the reload.
        removed = doc.documentElement().removeChild(doc.documentElement().lastChild());
        // Reloading replaces the tree; nodes of the old tree stay readable.
        ASSERT_TRUE(doc.loadXML(QStringLiteral("<other/>")));
        EXPECT_EQ(doc.documentElement().nodeName(), QStringLiteral("other"));
    }
    // Both handles are still readable after the tree was replaced and the Document handle
    // destroyed.
    EXPECT_EQ(kept.text(), QStringLiteral("x"));
    EXPECT_EQ(removed.nodeName(), QStringLiteral("c"));
}

}  // namespace
