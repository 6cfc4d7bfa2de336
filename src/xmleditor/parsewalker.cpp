#include "xmleditor/parsewalker.h"

#include <vector>

namespace {

QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

QString qualified(const xmlChar *prefix, const xmlChar *name)
{
    return prefix ? str(prefix) + u':' + str(name) : str(name);
}

// An entity reference's content: libxml2 hangs the entity's declaration below the reference.
const xmlNode *firstChildOf(const xmlNode *node)
{
    const xmlNode *first = node->children;
    if (node->type == XML_ENTITY_REF_NODE && first && first->type == XML_ENTITY_DECL)
        first = first->children;
    return first;
}

} // namespace

QString TWalkedNode::text() const
{
    if (declaration) {
        const auto *ns = static_cast<const xmlNs *>(node);
        if (kind == AttributeValue)
            return str(ns->href);
        return ns->prefix ? QStringLiteral("@xmlns:") + str(ns->prefix) : QStringLiteral("@xmlns");
    }
    const auto *n = static_cast<const xmlNode *>(node);
    switch (kind) {
    case Element: return qualified(n->ns ? n->ns->prefix : nullptr, n->name);
    case AttributeName:
        return u'@' + qualified(n->ns ? n->ns->prefix : nullptr, n->name);
    case AttributeValue: {
        xmlChar *value = xmlNodeGetContent(const_cast<xmlNode *>(n));
        const QString out = str(value);
        xmlFree(value);
        return out;
    }
    case Text: return str(n->content);
    case Label: break;
    }
    return {};
}

void TCSCXMLParseMS::reportElement(const xmlNode *element, int depth) const
{
    m_callback(depth + 2, {TWalkedNode::Element, false, element});
    const auto *e = element;
    for (const xmlNs *ns = e->nsDef; ns; ns = ns->next) {
        m_callback(depth + 3, {TWalkedNode::AttributeName, true, ns});
        m_callback(depth + 4, {TWalkedNode::AttributeValue, true, ns});
    }
    for (const xmlAttr *a = e->properties; a; a = a->next) {
        const auto *attr = reinterpret_cast<const xmlNode *>(a);
        m_callback(depth + 3, {TWalkedNode::AttributeName, false, attr});
        m_callback(depth + 4, {TWalkedNode::AttributeValue, false, attr});
    }
}

void TCSCXMLParseMS::Walk(const xmlNode *node, int depth) const
{
    if (!node || !m_callback)
        return;
    // Each entry: the next sibling to visit at that depth.
    struct Pending {
        const xmlNode *next;
        int depth;
    };
    std::vector<Pending> stack{{node, depth}};
    bool first = true;  // the walked node's own siblings are not visited
    while (!stack.empty()) {
        Pending &top = stack.back();
        const xmlNode *n = top.next;
        if (!n) {
            stack.pop_back();
            continue;
        }
        const int d = top.depth;
        top.next = first ? nullptr : n->next;
        first = false;
        switch (n->type) {
        case XML_ELEMENT_NODE:
            reportElement(n, d);
            stack.push_back({firstChildOf(n), d + 1});
            break;
        case XML_TEXT_NODE: m_callback(d + 2, {TWalkedNode::Text, false, n}); break;
        case XML_ENTITY_REF_NODE: stack.push_back({firstChildOf(n), d}); break;
        default: break;
        }
    }
}
