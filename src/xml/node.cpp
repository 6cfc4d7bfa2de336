/*
 * Gives DOM-style access and editing over libxml2 trees: a Node pairs a raw libxml2 pointer with
 * shared handles to its document data and Tree, plus an owner element for handles whose pointer
 * has no parent link. Nodes taken out of the tree are unlinked and passed to the Tree through
 * keep(), and dropped namespace declarations go into looseNs, so other handles to them keep
 * pointing at live memory. Inserted nodes always go through the same steps: linkBefore, then
 * Tree::linked, then reconcile to repair namespace scope. Namespace declarations are reported as
 * attribute nodes. A NamedNodeMap is either a live view of an element's declarations and
 * attributes or a fixed, read-only list parsed from an XML declaration. Every error is thrown as
 * DomError through fail().
 */
#include "xml/node.h"
#include "xml/escape.h"
#include "xml/nsescape_p.h"

#include "xml/docdata_p.h"
#include "xml/document.h"

#include <QRegularExpression>

#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace xmlx {

namespace {

using detail::DocData;
using detail::Tree;

QByteArray utf8(const QString &s) { return s.toUtf8(); }

// A null libxml2 string becomes a null QString, so callers can test isNull() as well as isEmpty().
QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

// Handles to namespace declarations keep the xmlNs pointer in the xmlNodePtr slot. These casts get
// it back once the type has been checked as XML_NAMESPACE_DECL, or, in asAttr, as an attribute.
xmlNsPtr asNs(xmlNodePtr node) { return reinterpret_cast<xmlNsPtr>(node); }
xmlAttrPtr asAttr(xmlNodePtr node) { return reinterpret_cast<xmlAttrPtr>(node); }

// The XML declaration is stored as a processing instruction named "xml", and the checks in
// insertChild and attributes() rely on it being first.
bool isDeclarationPI(xmlNodePtr n)
{
    return n && n->type == XML_PI_NODE && xmlStrEqual(n->name, BAD_CAST "xml");
}

[[noreturn]] void fail(const QString &message) { throw DomError(message.toStdString()); }

// The name is built from the prefix as written, not from the URI: prefix "a" and local "b" give
// "a:b", while a default-namespace or unqualified node gives just "b".
QString qualifiedName(const xmlChar *name, xmlNsPtr ns)
{
    if (ns && ns->prefix)
        return str(ns->prefix) + QLatin1Char(':') + str(name);
    return str(name);
}

// A prefixed declaration is named "xmlns:p", and a default declaration is named "xmlns".
QString nsDeclName(xmlNsPtr ns)
{
    return ns->prefix ? QStringLiteral("xmlns:") + str(ns->prefix) : QStringLiteral("xmlns");
}

// The two helper objects are built before the save context and live until the function returns, so
// their set-up on the node and document covers the whole serialisation. XML_SAVE_NO_DECL leaves
// out the <?xml?> prolog. The buffer is decoded with its explicit length.
QString dump(xmlNodePtr node)
{
    const detail::EscapedNamespaces namespaces(node);
    const detail::NamedEncoding encoding(node->doc);
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    xmlSaveTree(ctxt, node);
    xmlSaveClose(ctxt);
    QString out = QString::fromUtf8(reinterpret_cast<const char *>(xmlBufferContent(buffer)),
                                    xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return out;
}

// Only &, < and the double quote are escaped, because xml() always wraps declaration values in
// double quotes.
QString escapeAttribute(const QString &value)
{
    return escaped(value, u"&<\"");
}

// Links child into parent's child list before ref (at the end without ref), without the text
// merging libxml2's own adders do.
void linkBefore(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr ref)
{
    // The child's doc pointer is not touched here; setText sets it on the new text node after
    // linking.
    child->parent = parent;
    if (ref) {
        child->next = ref;
        child->prev = ref->prev;
        // When ref is the current first child, the parent's head pointer has to move to the new
        // child.
        if (ref->prev)
            ref->prev->next = child;
        else
            parent->children = child;
        ref->prev = child;
    } else {
        child->next = nullptr;
        // With no ref, the child is appended, and on an empty parent it becomes both the first and
        // the last child.
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
}

// Whether ns is the declaration in force for its prefix at node.
bool inScope(xmlNodePtr node, xmlNsPtr ns)
{
    // The walk climbs through element ancestors only and stops at the document. The nearest
    // declaration of a prefix shadows outer ones: if a grandparent declares "a" as ns and the
    // parent redeclares "a", the search meets the parent's declaration first and returns false.
    for (xmlNodePtr p = node; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
        for (xmlNsPtr d = p->nsDef; d; d = d->next) {
            if (d == ns)
                return true;
            if (xmlStrEqual(d->prefix, ns->prefix))
                return false;
        }
    }
    return false;
}

template <typename F>
void forEachElement(xmlNodePtr top, F f)
{
    // This is a non-recursive pre-order walk over the elements of top's subtree, including top
    // itself, whatever the depth. Text and other non-element nodes are stepped over.
    if (!top || top->type != XML_ELEMENT_NODE)
        return;
    xmlNodePtr n = top;
    while (n) {
        f(n);
        // If the element has an element child, the walk descends into it; otherwise it climbs
        // until some ancestor below top has a later element sibling.
        if (n->children && n->children->type != XML_ENTITY_DECL) {
            xmlNodePtr c = n->children;
            while (c && c->type != XML_ELEMENT_NODE)
                c = c->next;
            if (c) {
                n = c;
                continue;
            }
        }
        while (n && n != top) {
            xmlNodePtr s = n->next;
            while (s && s->type != XML_ELEMENT_NODE)
                s = s->next;
            if (s) {
                n = s;
                break;
            }
            n = n->parent;
        }
        // Reaching top again means the whole subtree is done, so top's own siblings are never
        // visited.
        if (n == top)
            break;
    }
}

// Makes the namespaces of an inserted subtree right for its new place: declarations that
// repeat one in scope are dropped (kept alive by the tree, as other nodes may still point at
// them), references to declarations no longer in scope are redeclared, and an element in no
// namespace under a default namespace gets xmlns="".
void reconcile(Tree &tree, xmlNodePtr top)
{
    if (top->type != XML_ELEMENT_NODE)
        return;
    xmlDocPtr doc = tree.doc;
    // At the document level there is no enclosing scope to repeat, so the pass that drops
    // duplicate declarations only runs under an element.
    xmlNodePtr parent = top->parent && top->parent->type == XML_ELEMENT_NODE ? top->parent : nullptr;
    if (parent) {
        xmlNsPtr *link = &top->nsDef;
        while (*link) {
            xmlNsPtr d = *link;
            // outer is the declaration in force for the same prefix at the new parent, and it may
            // be null.
            xmlNsPtr outer = xmlSearchNs(doc, parent, d->prefix);
            // xmlns="" repeats the scope when no default namespace is in force there.
            const bool emptyDefault = !d->prefix && (!d->href || !*d->href)
                                      && (!outer || !outer->href || !*outer->href);
            // A redundant xmlns="" is dropped. Elements that pointed at it become namespace-less,
            // which serialises the same because no default namespace is in force above.
            if (emptyDefault && !outer) {
                *link = d->next;
                d->next = nullptr;
                tree.looseNs.push_back(d);
                forEachElement(top, [&](xmlNodePtr e) {
                    if (e->ns == d)
                        e->ns = nullptr;
                });
            } else if (outer && xmlStrEqual(outer->href, d->href)) {
                *link = d->next;
                d->next = nullptr;
                tree.looseNs.push_back(d);
                forEachElement(top, [&](xmlNodePtr e) {
                    if (e->ns == d)
                        e->ns = outer;
                    for (xmlAttrPtr a = e->properties; a; a = a->next) {
                        if (a->ns == d)
                            a->ns = outer;
                    }
                });
            } else {
                link = &d->next;
            }
        }
    }
    // Declarations from the subtree's old location may now be out of scope. An in-scope
    // declaration with the same prefix and URI is reused, and otherwise one is declared on e
    // itself. When xmlNewNs returns null, the reference is left as it was.
    const auto fix = [&](xmlNodePtr e, xmlNsPtr &ns) {
        if (!ns || inScope(e, ns))
            return;
        xmlNsPtr found = xmlSearchNs(doc, e, ns->prefix);
        if (found && xmlStrEqual(found->href, ns->href)) {
            ns = found;
            return;
        }
        xmlNsPtr declared = xmlNewNs(e, ns->href, ns->prefix);
        if (declared)
            ns = declared;
    };
    // This runs after the duplicate pass, so references to dropped declarations have already been
    // moved to outer ones and count as in scope.
    forEachElement(top, [&](xmlNodePtr e) {
        fix(e, e->ns);
        for (xmlAttrPtr a = e->properties; a; a = a->next)
            fix(e, a->ns);
    });
    // If a namespace-less element is placed under xmlns="urn:x" and declares no default of its
    // own, it gains xmlns="". Without that, re-parsing the output would put it in urn:x.
    if (!top->ns && parent) {
        xmlNsPtr def = xmlSearchNs(doc, parent, nullptr);
        bool ownDefault = false;
        for (xmlNsPtr d = top->nsDef; d; d = d->next)
            ownDefault = ownDefault || d->prefix == nullptr;
        if (def && def->href && *def->href && !ownDefault)
            xmlNewNs(top, BAD_CAST "", nullptr);
    }
}

// Pseudo-attributes of a declaration's data: name="value" pairs.
std::vector<std::pair<QString, QString>> pseudoAttributes(const xmlChar *data)
{
    // The input version="1.0" encoding='UTF-8' yields {version, 1.0} and {encoding, UTF-8}. Either
    // quote style is accepted, which is why the value comes from capture 2 or capture 3.
    std::vector<std::pair<QString, QString>> out;
    // The regular expression is static, so it is compiled once and shared by all calls.
    static const QRegularExpression re(
        QStringLiteral("([A-Za-z_][\\w.\\-]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    auto it = re.globalMatch(str(data));
    while (it.hasNext()) {
        const auto m = it.next();
        out.emplace_back(m.captured(1), m.hasCaptured(2) ? m.captured(2) : m.captured(3));
    }
    return out;
}

void registerSelectionNamespaces(xmlXPathContextPtr ctx, const QString &decls)
{
    // Only prefixed xmlns:p="uri" entries are registered. A bare xmlns="..." does not match, so
    // XPath expressions have no default namespace.
    static const QRegularExpression re(
        QStringLiteral("xmlns:([^\\s=]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    auto it = re.globalMatch(decls);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString uri = m.hasCaptured(2) ? m.captured(2) : m.captured(3);
        xmlXPathRegisterNs(ctx, BAD_CAST utf8(m.captured(1)).constData(),
                           BAD_CAST utf8(uri).constData());
    }
}

xmlAttrPtr findAttribute(xmlNodePtr element, const QString &name)
{
    // Matching is by the qualified name as written, such as "a:b", not by namespace URI, and the
    // first match in document order wins.
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (qualifiedName(a->name, a->ns) == name)
            return a;
    }
    return nullptr;
}

xmlNsPtr findDeclaration(xmlNodePtr element, const QString &name)
{
    for (xmlNsPtr d = element->nsDef; d; d = d->next) {
        if (nsDeclName(d) == name)
            return d;
    }
    return nullptr;
}

// The whole subtree is checked, including the element itself, and both element and attribute
// namespace references count.
bool nsUsedBelow(xmlNodePtr element, xmlNsPtr ns)
{
    bool used = false;
    forEachElement(element, [&](xmlNodePtr e) {
        used = used || e->ns == ns;
        for (xmlAttrPtr a = e->properties; a; a = a->next)
            used = used || a->ns == ns;
    });
    return used;
}

// The names are used only in error messages, and any code outside the table becomes "UNKNOWN".
const char *typeName(int type)
{
    switch (type) {
    case NODE_ELEMENT: return "ELEMENT";
    case NODE_ATTRIBUTE: return "ATTRIBUTE";
    case NODE_TEXT: return "TEXT";
    case NODE_CDATA_SECTION: return "CDATA";
    case NODE_ENTITY_REFERENCE: return "ENTITY_REFERENCE";
    case NODE_ENTITY: return "ENTITY";
    case NODE_PROCESSING_INSTRUCTION: return "PROCESSING_INSTRUCTION";
    case NODE_COMMENT: return "COMMENT";
    case NODE_DOCUMENT: return "DOCUMENT";
    case NODE_DOCUMENT_TYPE: return "DOCUMENT_TYPE";
    case NODE_DOCUMENT_FRAGMENT: return "DOCUMENT_FRAGMENT";
    default: return "UNKNOWN";
    }
}

}  // namespace

int domNodeType(const xmlNode *node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE: return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE: return NODE_ATTRIBUTE;
    // Namespace declarations are reported as attributes, which matches how getAttributeNode and
    // NamedNodeMap expose them.
    case XML_NAMESPACE_DECL: return NODE_ATTRIBUTE;
    case XML_TEXT_NODE: return NODE_TEXT;
    case XML_CDATA_SECTION_NODE: return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE: return NODE_ENTITY_REFERENCE;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL: return NODE_ENTITY;
    case XML_PI_NODE: return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE: return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return NODE_DOCUMENT;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return NODE_DOCUMENT_TYPE;
    case XML_DOCUMENT_FRAG_NODE: return NODE_DOCUMENT_FRAGMENT;
    case XML_NOTATION_NODE: return NODE_NOTATION;
    default: return NODE_INVALID;
    }
}

QString domNodeName(const xmlNode *node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: return qualifiedName(node->name, node->ns);
    case XML_NAMESPACE_DECL:
        return nsDeclName(reinterpret_cast<xmlNsPtr>(const_cast<xmlNode *>(node)));
    case XML_TEXT_NODE: return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE: return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE: return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return QStringLiteral("#document");
    case XML_DOCUMENT_FRAG_NODE: return QStringLiteral("#document-fragment");
    // Processing instructions, entity references, DTDs and similar nodes use their libxml2 name,
    // and a null name gives a null string.
    default: return str(node->name);
    }
}

void detail::checkNodeData(int nodeType, const QString &data)
{
    switch (nodeType) {
    case NODE_COMMENT:
        // Comment data "a-" or "a--b" is rejected, since either form would close or break the
        // comment when serialised.
        if (data.contains(QLatin1String("--")) || data.endsWith(QLatin1Char('-')))
            fail(QStringLiteral("A comment cannot contain \"--\" or end with \"-\"."));
        break;
    case NODE_CDATA_SECTION:
        if (data.contains(QLatin1String("]]>")))
            fail(QStringLiteral("A CDATA section cannot contain \"]]>\"."));
        break;
    case NODE_PROCESSING_INSTRUCTION:
        if (data.contains(QLatin1String("?>")))
            fail(QStringLiteral("A processing instruction cannot contain \"?>\"."));
        break;
    default: break;
    }
}

// m_owner is set only for handles that have no usable parent pointer: namespace declarations point
// at their element, and declaration pseudo-attributes point at their PI.
Node::Node(std::shared_ptr<DocData> doc, std::shared_ptr<Tree> tree, xmlNodePtr node,
           xmlNodePtr owner)
    : m_doc(std::move(doc)), m_tree(std::move(tree)), m_node(node), m_owner(owner)
{
}

Node Node::wrap(const std::shared_ptr<DocData> &doc, xmlNodePtr node)
{
    // A null pointer gives an empty Node instead of a handle that wraps null.
    return node ? Node(doc, doc->tree, node) : Node();
}

int Node::nodeType() const
{
    return m_node ? domNodeType(m_node) : NODE_INVALID;
}

QString Node::nodeTypeString() const
{
    switch (nodeType()) {
    case NODE_ELEMENT: return QStringLiteral("element");
    case NODE_ATTRIBUTE: return QStringLiteral("attribute");
    case NODE_TEXT: return QStringLiteral("text");
    case NODE_CDATA_SECTION: return QStringLiteral("cdatasection");
    case NODE_ENTITY_REFERENCE: return QStringLiteral("entityreference");
    case NODE_ENTITY: return QStringLiteral("entity");
    case NODE_PROCESSING_INSTRUCTION: return QStringLiteral("processinginstruction");
    case NODE_COMMENT: return QStringLiteral("comment");
    case NODE_DOCUMENT: return QStringLiteral("document");
    case NODE_DOCUMENT_TYPE: return QStringLiteral("documenttype");
    case NODE_DOCUMENT_FRAGMENT: return QStringLiteral("documentfragment");
    case NODE_NOTATION: return QStringLiteral("notation");
    default: return {};
    }
}

QString Node::nodeName() const
{
    return m_node ? domNodeName(m_node) : QString();
}

QString Node::baseName() const
{
    if (!m_node)
        return {};
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
        // With a prefixed name and no namespace, "p:x" gives "x". With no colon, indexOf returns
        // -1, so mid(0) returns the whole name.
        const QString name = str(m_node->name);
        // Elements made with a prefixed name and no namespace keep the colon in their name.
        return m_node->ns ? name : name.mid(name.indexOf(QLatin1Char(':')) + 1);
    }
    case XML_NAMESPACE_DECL:
        // For a default declaration the base name is "xmlns", and for xmlns:p it is "p".
        return asNs(m_node)->prefix ? str(asNs(m_node)->prefix) : QStringLiteral("xmlns");
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_DTD_NODE: return str(m_node->name);
    default: return {};
    }
}

QString Node::prefix() const
{
    if (!m_node)
        return {};
    if (m_node->type == XML_NAMESPACE_DECL)
        return asNs(m_node)->prefix ? QStringLiteral("xmlns") : QString();
    if (m_node->type != XML_ELEMENT_NODE && m_node->type != XML_ATTRIBUTE_NODE)
        return {};
    if (m_node->ns)
        return str(m_node->ns->prefix);
    const QString name = str(m_node->name);
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // The prefix is taken from the name only when the colon is past position 0, so a leading ":x"
    // gives no prefix.
    return colon > 0 ? name.left(colon) : QString();
}

QString Node::namespaceURI() const
{
    if (!m_node)
        return {};
    if (m_node->type == XML_NAMESPACE_DECL)
        return QStringLiteral("http://www.w3.org/2000/xmlns/");
    if ((m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE) && m_node->ns)
        return str(m_node->ns->href);
    return {};
}

QString Node::nodeValue() const
{
    if (!m_node)
        return {};
    switch (m_node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE: {
        // xmlNodeGetContent returns an allocated copy, which is freed once it has been converted.
        // Elements fall to the default case and give an empty value, unlike text().
        xmlChar *content = xmlNodeGetContent(m_node);
        const QString out = str(content);
        xmlFree(content);
        return out;
    }
    case XML_NAMESPACE_DECL: return str(asNs(m_node)->href);
    default: return {};
    }
}

void Node::setNodeValue(const QString &value) const
{
    if (!m_node)
        return;
    switch (m_node->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    // Every accepted type goes through setText. Character nodes are checked there by
    // checkNodeData, and attributes have their children replaced.
    case XML_PI_NODE: setText(value); return;
    default:
        fail(QStringLiteral("This operation can not be performed with a Node of type %1.")
                 .arg(QLatin1String(typeName(nodeType()))));
    }
}

QString Node::text() const
{
    if (!m_node)
        return {};
    if (m_node->type == XML_NAMESPACE_DECL)
        return str(asNs(m_node)->href);
    if (m_node->type == XML_DTD_NODE)
        return {};
    // For elements this concatenates the text of every descendant, whereas for a DTD it would give
    // the declarations' content, which is why DTDs return empty above.
    xmlChar *content = xmlNodeGetContent(m_node);
    const QString out = str(content);
    xmlFree(content);
    return out;
}

void Node::setText(const QString &text) const
{
    if (!m_node)
        return;
    const QByteArray value = utf8(text);
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
        // Children are kept by the tree: handles to them stay valid.
        while (xmlNodePtr child = m_node->children) {
            xmlUnlinkNode(child);
            m_tree->keep(child);
        }
        // An attribute always gets a text child, even an empty one, while an element set to "" is
        // left with no children at all.
        if (!text.isEmpty() || m_node->type == XML_ATTRIBUTE_NODE) {
            xmlNodePtr t = xmlNewDocText(m_node->doc, BAD_CAST value.constData());
            // linkBefore is used here instead of libxml2's adders, which can merge the new text
            // node into an adjacent one.
            linkBefore(m_node, t, nullptr);
            t->doc = m_node->doc;
        }
        return;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        detail::checkNodeData(nodeType(), text);
        xmlNodeSetContent(m_node, BAD_CAST value.constData());
        return;
    default:
        fail(QStringLiteral("This operation can not be performed with a Node of type %1.")
                 .arg(QLatin1String(typeName(nodeType()))));
    }
}

QString Node::xml() const
{
    if (!m_node)
        return {};
    switch (m_node->type) {
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return ownerDocument().xml();
    case XML_NAMESPACE_DECL:
        // The declaration is built by hand as xmlns:p="uri", because libxml2 serialises xmlNs only
        // as part of an element.
        return nsDeclName(asNs(m_node)) + QStringLiteral("=\"")
               + escapeAttribute(str(asNs(m_node)->href)) + QLatin1Char('"');
    // The attribute's serialised form is trimmed so that only name="value" is returned.
    case XML_ATTRIBUTE_NODE: return dump(m_node).trimmed();
    case XML_ELEMENT_NODE: {
        // The restorer is held for the scope, so it spans whichever serialisation branch below
        // runs.
        const detail::LayoutRestorer blanks(m_tree ? m_tree->layout.get() : nullptr, m_node);
        // The document element has no element ancestors, so every declaration it uses is already
        // on it or below it.
        if (m_node->parent && m_node->parent->type == XML_DOCUMENT_NODE)
            return dump(m_node);
        // Serialise a copy, so that the namespace declarations it uses from its ancestors
        // come with it and the text parses on its own.
        xmlDocPtr tmp = xmlNewDoc(BAD_CAST "1.0");
        // Passing 1 makes a recursive copy; tmp is freed whether or not the copy succeeded.
        xmlNodePtr copy = xmlDocCopyNode(m_node, tmp, 1);
        QString out;
        if (copy) {
            xmlDocSetRootElement(tmp, copy);
            out = dump(copy);
        }
        xmlFreeDoc(tmp);
        return out;
    }
    default: return dump(m_node);
    }
}

long Node::lineNumber() const
{
    if (!m_node || m_node->type == XML_NAMESPACE_DECL)
        return 0;
    // Past 65535 the parser keeps an element's or text's real line in psvi (big lines on).
    if (m_node->line == 65535 && m_node->psvi
        && (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_TEXT_NODE))
        return long(reinterpret_cast<ptrdiff_t>(m_node->psvi));
    // xmlGetLineNo can report zero or negative values for unknown lines, and these are clamped to
    // 0.
    const long line = xmlGetLineNo(m_node);
    return line > 0 ? line : 0;
}

Node Node::parentNode() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || m_node->type == XML_NAMESPACE_DECL)
        return {};
    return sibling(m_node->parent);
}

NodeList Node::childNodes() const
{
    std::vector<Node> out;
    if (!m_node || m_node->type == XML_NAMESPACE_DECL)
        return {};
    xmlNodePtr first = m_node->children;
    // An entity reference's children lead to its declaration, so the declaration's own children
    // are listed instead of the declaration.
    if (m_node->type == XML_ENTITY_REF_NODE && first && first->type == XML_ENTITY_DECL)
        first = first->children;
    // DTD content is hidden, so a DTD reports no children.
    if (m_node->type == XML_DTD_NODE)
        first = nullptr;
    for (xmlNodePtr c = first; c; c = c->next)
        out.push_back(sibling(c));
    return NodeList(std::move(out));
}

Node Node::firstChild() const
{
    const NodeList children = childNodes();
    return children.item(0);
}

Node Node::lastChild() const
{
    const NodeList children = childNodes();
    return children.item(children.length() - 1);
}

Node Node::previousSibling() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || m_node->type == XML_NAMESPACE_DECL)
        return {};
    return sibling(m_node->prev);
}

Node Node::nextSibling() const
{
    if (!m_node || m_node->type == XML_ATTRIBUTE_NODE || m_node->type == XML_NAMESPACE_DECL)
        return {};
    return sibling(m_node->next);
}

bool Node::hasChildNodes() const { return !firstChild().isNull(); }

NamedNodeMap Node::attributes() const
{
    NamedNodeMap map;
    if (!m_node)
        return map;
    // An element gets a live map bound to itself. Every other node type except the declaration PI
    // gets an empty map.
    if (m_node->type == XML_ELEMENT_NODE) {
        map.m_owner = *this;
    } else if (isDeclarationPI(m_node)) {
        std::vector<Node> items;
        for (const auto &[name, value] : pseudoAttributes(m_node->content)) {
            xmlAttrPtr a = xmlNewDocProp(m_node->doc, BAD_CAST utf8(name).constData(),
                                         BAD_CAST utf8(value).constData());
            m_tree->keep(reinterpret_cast<xmlNodePtr>(a));
            items.push_back(Node(m_doc, m_tree, reinterpret_cast<xmlNodePtr>(a), m_node));
        }
        map.m_items = NodeList(std::move(items));
    }
    return map;
}

Document Node::ownerDocument() const
{
    // A handle without document data still returns a Document, built by adopting null.
    if (!m_doc)
        return Document::adopt(nullptr);
    return Document(m_doc);
}

void Node::checkElement(const char *operation) const
{
    if (!m_node)
        fail(QStringLiteral("The node is empty."));
    if (m_node->type != XML_ELEMENT_NODE)
        fail(QStringLiteral("%1: the node is not an element.").arg(QLatin1String(operation)));
}

Node Node::insertChild(const Node &newChild, const Node &refChild) const
{
    if (!m_node || newChild.isNull())
        fail(QStringLiteral("Invalid argument: no node."));
    xmlNodePtr parent = m_node;
    const bool parentIsDoc = parent->type == XML_DOCUMENT_NODE;
    if (parent->type != XML_ELEMENT_NODE && !parentIsDoc && parent->type != XML_DOCUMENT_FRAG_NODE)
        fail(QStringLiteral("This operation can not be performed with a Node of type %1.")
                 .arg(QLatin1String(typeName(nodeType()))));
    // The reference must be a real child of this node, and a null refChild means append at the
    // end.
    xmlNodePtr ref = refChild.m_node;
    if (ref && (ref->type == XML_NAMESPACE_DECL || ref->type == XML_ATTRIBUTE_NODE
                || ref->parent != parent))
        fail(QStringLiteral("The reference node is not a child of this node."));
    xmlNodePtr child = newChild.m_node;
    switch (child->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE: break;
    default: fail(QStringLiteral("This node type cannot be inserted here."));
    }
    // Nodes from another tree are deep-copied further down, so only same-tree moves can create a
    // cycle or place a node before itself.
    const bool sameTree = newChild.m_tree == m_tree;
    if (sameTree) {
        // A node cannot be inserted into its own subtree: moving an element into one of its
        // descendants is rejected by walking up from the parent.
        for (xmlNodePtr p = parent; p; p = p->parent) {
            if (p == child)
                fail(QStringLiteral("Inserting a node as its own descendant is not allowed."));
        }
        // Inserting a node before itself is a no-op that leaves the tree unchanged.
        if (child == ref)
            return newChild;
    }
    if (parentIsDoc) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE
            || child->type == XML_ENTITY_REF_NODE)
            fail(QStringLiteral("Text is not allowed at the top level of the document."));
        if (child->type == XML_ELEMENT_NODE) {
            // The existing root may be moved within the document; only a second element is
            // refused.
            for (xmlNodePtr c = parent->children; c; c = c->next) {
                if (c->type == XML_ELEMENT_NODE && c != child)
                    fail(QStringLiteral("Only one top level element is allowed in an XML document."));
            }
        }
    }
    // The declaration is the document's first node, and nothing goes before it.
    xmlNodePtr first = parent->children == child ? child->next : parent->children;
    if (isDeclarationPI(child) && (!parentIsDoc || (first && ref != first)))
        fail(QStringLiteral("The XML declaration must be the first node of the document."));
    // Nothing may be inserted before the declaration, so it stays at the head.
    if (parentIsDoc && ref && isDeclarationPI(ref) && ref == first)
        fail(QStringLiteral("The XML declaration must be the first node of the document."));

    if (!sameTree) {
        // The copy belongs to this tree's document and the source node is left in place, so the
        // returned Node refers to the copy, not to newChild.
        child = xmlDocCopyNode(child, m_tree->doc, 1);
        if (!child)
            fail(QStringLiteral("The node could not be copied."));
    } else if (child->parent) {
        // A same-tree node is unlinked from its old place before being linked into its new one.
        xmlUnlinkNode(child);
    }
    linkBefore(parent, child, ref);
    m_tree->linked(child);
    // reconcile runs only after linking, because it reads the namespace scope of the new parent.
    reconcile(*m_tree, child);
    return Node(m_doc, m_tree, child);
}

Node Node::appendChild(const Node &newChild) const { return insertChild(newChild, Node()); }

Node Node::insertBefore(const Node &newChild, const Node &refChild) const
{
    return insertChild(newChild, refChild);
}

Node Node::replaceChild(const Node &newChild, const Node &oldChild) const
{
    if (oldChild.isNull() || oldChild.m_node->type == XML_NAMESPACE_DECL
        || oldChild.m_node->type == XML_ATTRIBUTE_NODE || oldChild.m_node->parent != m_node)
        fail(QStringLiteral("The node to replace is not a child of this node."));
    // Replacing a child with itself changes nothing and returns that child.
    if (newChild == oldChild)
        return oldChild;
    xmlNodePtr old = oldChild.m_node;
    if (m_node->type == XML_DOCUMENT_NODE) {
        // Replacing the document element (or the declaration) must not trip the top-level
        // rules over the node that goes away: take it out first, and put it back on failure.
        xmlNodePtr next = old->next;
        xmlUnlinkNode(old);
        try {
            // Inserting before the old node's former next sibling puts the new node exactly where
            // the old one stood, or at the end when it was last.
            insertChild(newChild, next ? sibling(next) : Node());
        } catch (...) {
            // On failure the old node is relinked at its original position, so the document is
            // left as it was before the call.
            linkBefore(m_node, old, next);
            m_tree->linked(old);
            throw;
        }
        m_tree->keep(old);
        return oldChild;
    }
    // The new node goes in before oldChild, so the later removeChild leaves it alone in that slot.
    const Node inserted = insertChild(newChild, oldChild);
    // The new child stands where the old one stood, with the blank that followed it; an
    // element still without children takes the blank before the old one's first child too,
    // for the children it is about to receive.
    if (m_tree->layout && !m_tree->layout->empty()) {
        using detail::Layout;
        xmlNodePtr now = inserted.m_node;
        if (const uint32_t after = Layout::after(old); after != Layout::kNone)
            Layout::setAfter(now, after);
        if (const uint32_t first = Layout::first(old);
            first != Layout::kNone && now->type == XML_ELEMENT_NODE && !now->children)
            Layout::setFirst(now, first);
    }
    // The returned handle is the old child, now detached and kept by the tree.
    return removeChild(oldChild);
}

Node Node::removeChild(const Node &oldChild) const
{
    if (!m_node || oldChild.isNull() || oldChild.m_node->type == XML_NAMESPACE_DECL
        || oldChild.m_node->type == XML_ATTRIBUTE_NODE || oldChild.m_node->parent != m_node)
        fail(QStringLiteral("The node to remove is not a child of this node."));
    // Only direct children can be removed. The node is unlinked, not freed, so existing handles to
    // it stay usable.
    xmlUnlinkNode(oldChild.m_node);
    m_tree->keep(oldChild.m_node);
    return oldChild;
}

Node Node::cloneNode(bool deep) const
{
    if (!m_node)
        return {};
    switch (m_node->type) {
    case XML_DOCUMENT_NODE: return ownerDocument().clone().node();
    case XML_NAMESPACE_DECL: fail(QStringLiteral("This node cannot be cloned."));
    case XML_ATTRIBUTE_NODE: {
        // The copy has no parent and belongs to this document. Its namespace is a fresh xmlNs
        // attached to no element and tracked in looseNs, so the detached copy keeps its prefix and
        // URI.
        xmlAttrPtr copy = xmlCopyProp(nullptr, asAttr(m_node));
        xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(copy), m_node->doc);
        if (m_node->ns) {
            xmlNsPtr ns = xmlNewNs(nullptr, m_node->ns->href, m_node->ns->prefix);
            m_tree->looseNs.push_back(ns);
            copy->ns = ns;
        }
        m_tree->keep(reinterpret_cast<xmlNodePtr>(copy));
        return Node(m_doc, m_tree, reinterpret_cast<xmlNodePtr>(copy));
    }
    default: {
        // In libxml2's extended flag, 1 copies recursively, and 2 copies the node with its
        // attributes and namespaces but no children. The clone is detached and kept by the tree.
        xmlNodePtr copy = xmlDocCopyNode(m_node, m_node->doc, deep ? 1 : 2);
        if (!copy)
            fail(QStringLiteral("The node could not be copied."));
        m_tree->keep(copy);
        if (deep)
            detail::copyLayout(*m_tree, m_node, *m_tree, copy);
        return Node(m_doc, m_tree, copy);
    }
    }
}

NodeList Node::selectNodes(const QString &expression) const
{
    if (!m_node)
        return {};
    xmlXPathContextPtr ctx = xmlXPathNewContext(m_tree->doc);
    if (!ctx)
        fail(QStringLiteral("Out of memory"));
    // A namespace declaration has no tree position of its own, so its owner element serves as the
    // XPath context node.
    ctx->node = m_node->type == XML_NAMESPACE_DECL ? m_owner : m_node;
    if (m_doc)
        registerSelectionNamespaces(ctx, m_doc->selectionNamespaces);
    ErrorCapture capture;
    ctx->error = &ErrorCapture::handler;
    ctx->userData = &capture;
    const QByteArray expr = utf8(expression);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expr.constData(), ctx);
    xmlXPathFreeContext(ctx);
    // Expression errors are gathered by ErrorCapture. When libxml2 reported nothing, a generic
    // message is used.
    if (!result) {
        fail(capture.hasError() ? capture.message().trimmed() + QStringLiteral(": ") + expression
                                : QStringLiteral("Invalid expression: ") + expression);
    }
    // Number, string and boolean results are rejected, because only node-sets map to Nodes.
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        fail(QStringLiteral("Expression does not return a DOM node."));
    }
    std::vector<Node> out;
    if (xmlNodeSetPtr set = result->nodesetval) {
        out.reserve(size_t(set->nodeNr));
        for (int i = 0; i < set->nodeNr; ++i) {
            xmlNodePtr n = set->nodeTab[i];
            if (n->type == XML_NAMESPACE_DECL)
                continue;  // copies owned by the result; not part of the tree
            out.push_back(Node(m_doc, m_tree, n));
        }
    }
    xmlXPathFreeObject(result);
    return NodeList(std::move(out));
}

Node Node::selectSingleNode(const QString &expression) const
{
    return selectNodes(expression).item(0);
}

QString Node::getAttribute(const QString &name) const
{
    return getAttributeNode(name).nodeValue();
}

bool Node::hasAttribute(const QString &name) const { return !getAttributeNode(name).isNull(); }

Node Node::getAttributeNode(const QString &name) const
{
    if (!m_node || m_node->type != XML_ELEMENT_NODE)
        return {};
    // Attributes are searched before namespace declarations. A declaration handle carries this
    // element as its owner, because xmlNs has no parent link.
    if (xmlAttrPtr a = findAttribute(m_node, name))
        return sibling(reinterpret_cast<xmlNodePtr>(a));
    if (xmlNsPtr d = findDeclaration(m_node, name))
        return sibling(reinterpret_cast<xmlNodePtr>(d), m_node);
    return {};
}

void Node::setAttribute(const QString &name, const QString &value) const
{
    checkElement("setAttribute");
    const QByteArray v = utf8(value);
    // xmlns names never create attribute nodes. They edit or add a namespace declaration instead,
    // and an existing declaration has its URI replaced in place.
    if (name == QLatin1String("xmlns") || name.startsWith(QLatin1String("xmlns:"))) {
        if (xmlNsPtr d = findDeclaration(m_node, name)) {
            if (d->href)
                xmlFree(const_cast<xmlChar *>(d->href));
            d->href = xmlStrdup(BAD_CAST v.constData());
            return;
        }
        // "xmlns".mid(6) is empty, giving a default declaration, and "xmlns:p".mid(6) is "p".
        const QByteArray prefix = utf8(name.mid(6));
        if (!xmlNewNs(m_node, BAD_CAST v.constData(),
                      prefix.isEmpty() ? nullptr : BAD_CAST prefix.constData()))
            fail(QStringLiteral("The namespace declaration %1 is not allowed.").arg(name));
        return;
    }
    // xmlValidateQName returns 0 for a valid name, and an empty name is refused on its own as
    // well.
    if (xmlValidateQName(BAD_CAST utf8(name).constData(), 0) != 0 || name.isEmpty())
        fail(QStringLiteral("This name may not contain the '%1' character or is not a valid name.")
                 .arg(name));
    if (xmlAttrPtr a = findAttribute(m_node, name)) {
        // An existing attribute is updated in place and keeps its current namespace binding.
        xmlSetNsProp(m_node, a->ns, a->name, BAD_CAST v.constData());
        return;
    }
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        const QByteArray prefix = utf8(name.left(colon));
        // The prefix must already be declared on this element or an ancestor; setAttribute never
        // declares one itself.
        xmlNsPtr ns = xmlSearchNs(m_node->doc, m_node, BAD_CAST prefix.constData());
        if (!ns)
            fail(QStringLiteral("Reference to undeclared namespace prefix: '%1'.")
                     .arg(name.left(colon)));
        xmlSetNsProp(m_node, ns, BAD_CAST utf8(name.mid(colon + 1)).constData(),
                     BAD_CAST v.constData());
        return;
    }
    // Unprefixed attribute names are always placed in no namespace.
    xmlSetNsProp(m_node, nullptr, BAD_CAST utf8(name).constData(), BAD_CAST v.constData());
}

void Node::removeAttribute(const QString &name) const
{
    checkElement("removeAttribute");
    if (xmlAttrPtr a = findAttribute(m_node, name)) {
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(a));
        m_tree->keep(reinterpret_cast<xmlNodePtr>(a));
        return;
    }
    if (xmlNsPtr d = findDeclaration(m_node, name)) {
        // A declaration that any element or attribute in the subtree still references cannot be
        // removed. One that is not in use moves to looseNs, so handles to it stay valid. A name
        // that matches nothing is silently ignored.
        if (nsUsedBelow(m_node, d))
            fail(QStringLiteral("The namespace declaration %1 is in use.").arg(name));
        for (xmlNsPtr *link = &m_node->nsDef; *link; link = &(*link)->next) {
            if (*link == d) {
                *link = d->next;
                d->next = nullptr;
                m_tree->looseNs.push_back(d);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The list is rebuilt on each call, declarations first and then attributes, so indices shift as
// soon as the element's attributes change.
std::vector<Node> elementAttributes(const Node &owner)
{
    std::vector<Node> out;
    xmlNodePtr e = owner.raw();
    if (!e || e->type != XML_ELEMENT_NODE)
        return out;
    for (xmlNsPtr d = e->nsDef; d; d = d->next)
        out.push_back(owner.getAttributeNode(nsDeclName(d)));
    for (xmlAttrPtr a = e->properties; a; a = a->next)
        out.push_back(owner.getAttributeNode(qualifiedName(a->name, a->ns)));
    return out;
}

}  // namespace

int NamedNodeMap::length() const
{
    return m_owner.isNull() ? m_items.length() : int(elementAttributes(m_owner).size());
}

Node NamedNodeMap::item(int index) const
{
    if (m_owner.isNull())
        return m_items.item(index);
    const std::vector<Node> items = elementAttributes(m_owner);
    // An index below zero or past the end gives a null Node.
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)] : Node();
}

Node NamedNodeMap::getNamedItem(const QString &name) const
{
    if (!m_owner.isNull())
        return m_owner.getAttributeNode(name);
    for (const Node &n : m_items) {
        if (n.nodeName() == name)
            return n;
    }
    return {};
}

Node NamedNodeMap::setNamedItem(const Node &attribute) const
{
    if (m_owner.isNull())
        fail(QStringLiteral("These attributes cannot be changed."));
    if (attribute.isNull() || attribute.raw()->type != XML_ATTRIBUTE_NODE)
        fail(QStringLiteral("Only attributes can be set in an attribute map."));
    xmlNodePtr owner = m_owner.raw();
    xmlNodePtr attr = attribute.raw();
    // An attribute already on this element is left unchanged, and a null Node is returned since
    // nothing was replaced.
    if (attr->parent == owner)
        return {};
    if (attr->parent)
        fail(QStringLiteral("The attribute is in use by another element."));
    Tree &tree = *m_owner.m_tree;
    // An attribute from another tree is copied into this one. The copy still points at the source
    // namespace until it is rebound just below.
    if (attribute.m_tree != m_owner.m_tree) {
        xmlAttrPtr copy = xmlCopyProp(nullptr, asAttr(attr));
        xmlSetTreeDoc(reinterpret_cast<xmlNodePtr>(copy), tree.doc);
        copy->ns = attr->ns;  // re-declared below in this tree
        attr = reinterpret_cast<xmlNodePtr>(copy);
        tree.keep(attr);
    }
    // The namespace is rebound to a declaration in scope at the owner with the same prefix and
    // URI, or declared on the owner. A prefix already bound there to another URI makes xmlNewNs
    // fail.
    if (attr->ns) {
        xmlNsPtr ns = asAttr(attr)->ns;
        xmlNsPtr found = xmlSearchNs(tree.doc, owner, ns->prefix);
        if (!found || !xmlStrEqual(found->href, ns->href)) {
            found = xmlNewNs(owner, ns->href, ns->prefix);
            if (!found)
                fail(QStringLiteral("The prefix of the attribute is bound to another namespace."));
        }
        asAttr(attr)->ns = found;
    }
    const QString name = qualifiedName(attr->name, attr->ns);
    Node replaced;
    // An attribute with the same qualified name is detached and kept by the tree, and a handle to
    // it is returned.
    if (xmlAttrPtr old = findAttribute(owner, name)) {
        xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(old));
        tree.keep(reinterpret_cast<xmlNodePtr>(old));
        replaced = Node::wrap(m_owner.m_doc, reinterpret_cast<xmlNodePtr>(old));
        replaced.m_tree = m_owner.m_tree;
    }
    attr->parent = owner;
    attr->doc = owner->doc;
    attr->next = nullptr;
    // The new attribute is appended by hand at the end of the properties list, after any replaced
    // attribute has been unlinked.
    xmlAttrPtr last = owner->properties;
    while (last && last->next)
        last = last->next;
    asAttr(attr)->prev = last;
    if (last)
        last->next = asAttr(attr);
    else
        owner->properties = asAttr(attr);
    tree.linked(attr);
    return replaced;
}

Node NamedNodeMap::removeNamedItem(const QString &name) const
{
    if (m_owner.isNull())
        fail(QStringLiteral("These attributes cannot be changed."));
    // The handle is taken before removal, so the caller gets the detached attribute or
    // declaration. A declaration still in use makes removeAttribute throw.
    Node found = m_owner.getAttributeNode(name);
    if (found)
        m_owner.removeAttribute(name);
    return found;
}

}  // namespace xmlx
