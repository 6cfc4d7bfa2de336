/*
 * Copies libxml2 nodes into owned TXmlNodeSnapshot trees and builds their location paths.
 * SnapshotNode recurses through namespace declarations, attributes and children. SnapshotNodeSet
 * and TextValueSnapshot wrap it into lists. TSnapshotReuse keeps the snapshots of one call's nodes
 * from its document and hands them out again on the next call instead of copying them anew.
 */
#include "debugger/nodesnapshot.h"

#include "xml/node.h"

namespace {

QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

// A namespace node is reported as an attribute whose value is the namespace URI.
TXmlNodeSnapshot namespaceSnapshot(const xmlNs *ns)
{
    TXmlNodeSnapshot s;
    s.nodeType = TXmlNodeSnapshot::Attribute;
    s.nodeName = xmlx::domNodeName(reinterpret_cast<const xmlNode *>(ns));
    s.nodeValue = str(ns->href);
    return s;
}

} // namespace

TXmlNodeSnapshot SnapshotNode(xmlNodePtr n)
{
    if (n->type == XML_NAMESPACE_DECL)
        return namespaceSnapshot(reinterpret_cast<xmlNsPtr>(n));
    TXmlNodeSnapshot s;
    s.nodeType = xmlx::domNodeType(n);
    s.nodeName = xmlx::domNodeName(n);
    switch (n->type) {
    case XML_ELEMENT_NODE:
        // An element's attribute list holds its namespace declarations first, then its attributes,
        // each in the order libxml2 links them.
        for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next)
            s.attributes.append(namespaceSnapshot(ns));
        for (xmlAttrPtr a = n->properties; a; a = a->next)
            s.attributes.append(SnapshotNode(reinterpret_cast<xmlNodePtr>(a)));
        break;
    case XML_ATTRIBUTE_NODE: {
        // xmlNodeGetContent returns a new string owned by the caller, hence the xmlFree.
        xmlChar *v = xmlNodeGetContent(n);
        s.nodeValue = str(v);
        xmlFree(v);
        return s;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        s.nodeValue = str(n->content);
        return s;
    // An entity reference keeps only its name; its children are not walked.
    case XML_ENTITY_REF_NODE:
        return s;
    default:
        break;
    }
    for (xmlNodePtr c = n->children; c; c = c->next)
        s.childNodes.append(SnapshotNode(c));
    return s;
}

TXmlNodeList TextValueSnapshot(const QString &text)
{
    // Built once from a real text node, so that its type and name agree with what SnapshotNode
    // gives any text node; each call copies it and replaces only the value.
    static const TXmlNodeSnapshot textNode = [] {
        xmlNodePtr n = xmlNewText(BAD_CAST "");
        TXmlNodeSnapshot t = SnapshotNode(n);
        xmlFreeNode(n);
        return t;
    }();
    TXmlNodeList list;
    list.nodes.append(textNode);
    list.nodes.first().nodeValue = text;
    return list;
}

TXmlNodeList SnapshotNodeSet(xmlNodeSetPtr set, bool withPath)
{
    TXmlNodeList list;
    if (!set)
        return list;
    list.nodes.reserve(set->nodeNr);
    for (int i = 0; i < set->nodeNr; ++i)
        list.nodes.append(SnapshotNode(set->nodeTab[i]));
    if (withPath && set->nodeNr > 0)
        list.firstNodePath = NodeXPath(set->nodeTab[0]);
    return list;
}

TXmlNodeList TSnapshotReuse::Snapshot(xmlNodeSetPtr set)
{
    TXmlNodeList list;
    QHash<xmlNodePtr, TXmlNodeSnapshot> kept;
    if (set && set->nodeNr > 0) {
        list.nodes.reserve(set->nodeNr);
        for (int i = 0; i < set->nodeNr; ++i) {
            const xmlNodePtr n = set->nodeTab[i];
            // A namespace node is an xmlNs, which has no document field.
            if (n->type == XML_NAMESPACE_DECL || n->doc != m_doc) {
                list.nodes.append(SnapshotNode(n));
                continue;
            }
            if (kept.isEmpty())
                kept.reserve(set->nodeNr - i); // only sets with nodes of the input allocate
            auto it = kept.constFind(n);
            if (it == kept.constEnd()) {
                // A node from the previous call's set is taken from there. For example, sets [a,
                // b, c] and then [b, c] copy each node only once, and after the second call a is
                // no longer kept.
                const auto last = m_last.constFind(n);
                it = kept.insert(n, last != m_last.constEnd() ? last.value() : SnapshotNode(n));
            }
            list.nodes.append(it.value());
        }
    }
    // Only this set's nodes stay kept, so an empty set, or one whose nodes are all from another
    // document, clears the cache.
    m_last = std::move(kept);
    return list;
}

QString NodeXPath(xmlNodePtr node)
{
    if (!node || node->type == XML_NAMESPACE_DECL)
        return QString();
    if (node->type == XML_ATTRIBUTE_NODE)
        return QLatin1Char('@') + xmlx::domNodeName(node) + QStringLiteral("[1]");
    QString path;
    for (xmlNodePtr n = node; n; n = n->parent) {
        // pos counts the preceding siblings of the same type and name, so an element after two
        // same-named siblings gets [3].
        int pos = 1;
        const QString name = xmlx::domNodeName(n);
        for (xmlNodePtr p = n->prev; p; p = p->prev)
            if (p->type == n->type && xmlx::domNodeName(p) == name)
                ++pos;
        path.prepend(QLatin1Char('/') + name + QLatin1Char('[') + QString::number(pos)
                     + QLatin1Char(']'));
        // The document node is the path's first step; the climb stops there.
        if (n->type == XML_DOCUMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE)
            break;
    }
    return path;
}
