/*
 * Turns a libxml2 subtree into the level-numbered sequence that the walk callback receives. Walk
 * seeds an explicit stack with the start node at depth + 2. It then pops one entry at a time,
 * reports it, and asks Children for the nodes below it, pushing them in reverse so they pop in
 * document order one level deeper. Children and HasChildren share forEachShown, which filters a
 * sibling chain down to elements and texts and enters entity references without adding a level.
 * TWalkedNode holds only a kind and a pointer, and text() reads the name or value from the
 * document on each call.
 */
#include "xmleditor/parsewalker.h"

#include <QVarLengthArray>

#include <vector>

namespace {

QString str(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

QString qualified(const xmlChar *prefix, const xmlChar *name)
{
    // With a prefix the name is joined by a colon, e.g. prefix "sc" and name "state" give
    // "sc:state"; without one, the bare name.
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

// Reports the elements and texts among first and, when withSiblings, the siblings after
// it, an entity reference standing for its content; stops when report returns false.
// Returns false when stopped.
template <class Report>
bool forEachShown(const xmlNode *first, bool withSiblings, Report &&report)
{
    // The next node to look at on each level of entity nesting.
    QVarLengthArray<const xmlNode *, 8> next{first};
    // When siblings are not wanted, only the first node's slot is set to null rather than to its
    // next sibling; entity content pushed later still walks all its siblings.
    bool alone = !withSiblings;
    while (!next.isEmpty()) {
        const xmlNode *n = next.back();
        if (!n) {
            next.pop_back();
            continue;
        }
        // The slot advances before the node is handled, so after an entity's content runs out the
        // walk resumes at the sibling after the reference.
        next.back() = alone ? nullptr : n->next;
        alone = false;
        switch (n->type) {
        case XML_ELEMENT_NODE:
            if (!report(TWalkedNode{TWalkedNode::Element, false, n}))
                return false;
            break;
        case XML_TEXT_NODE:
            if (!report(TWalkedNode{TWalkedNode::Text, false, n}))
                return false;
            break;
        // An empty reference pushes null, which the next pass pops at once.
        case XML_ENTITY_REF_NODE: next.push_back(firstChildOf(n)); break;
        default: break;
        }
    }
    return true;
}

} // namespace

QString TWalkedNode::text() const
{
    // For a declaration, node is an xmlNs: its name is @xmlns or @xmlns:prefix, and its value is
    // the namespace URI.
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
        // xmlNodeGetContent returns a newly allocated copy that the caller frees with xmlFree.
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

void TCSCXMLParseMS::Children(const TWalkedNode &node, const TChildCallback &callback)
{
    if (node.kind == TWalkedNode::AttributeName) {
        // An attribute name's only child is its value, built on the same pointer and declaration
        // flag.
        callback({TWalkedNode::AttributeValue, node.declaration, node.node});
        return;
    }
    if (node.kind != TWalkedNode::Element)
        return;
    const auto *e = static_cast<const xmlNode *>(node.node);
    for (const xmlNs *ns = e->nsDef; ns; ns = ns->next)
        callback({TWalkedNode::AttributeName, true, ns});
    for (const xmlAttr *a = e->properties; a; a = a->next)
        callback({TWalkedNode::AttributeName, false, a});
    forEachShown(e->children, true, [&callback](const TWalkedNode &child) {
        callback(child);
        return true;
    });
}

bool TCSCXMLParseMS::HasChildren(const TWalkedNode &node)
{
    if (node.kind == TWalkedNode::AttributeName)
        return true;
    if (node.kind != TWalkedNode::Element)
        return false;
    const auto *e = static_cast<const xmlNode *>(node.node);
    // The lambda stops at the first shown child, so forEachShown returns false exactly when one
    // exists.
    return e->nsDef || e->properties
           || !forEachShown(e->children, true, [](const TWalkedNode &) { return false; });
}

void TCSCXMLParseMS::Walk(const xmlNode *node, int depth) const
{
    if (!node || !m_callback)
        return;
    // Pre-order with an explicit stack: each node's children go on it last first.
    struct Pending {
        TWalkedNode node;
        int level;
    };
    std::vector<Pending> stack;
    std::vector<TWalkedNode> children;
    const auto pushReversed = [&](int level) {
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.push_back({*c, level});
        children.clear();
    };
    const auto collect = [&children](const TWalkedNode &child) {
        children.push_back(child);
        return true;
    };
    // The walked node's own siblings are not visited.
    forEachShown(node, false, collect);
    // The start node goes at depth + 2; if it is an entity reference, every node of its content
    // starts at that level instead.
    pushReversed(depth + 2);
    while (!stack.empty()) {
        const Pending top = stack.back();
        stack.pop_back();
        m_callback(top.level, top.node);
        Children(top.node, collect);
        // Reversed pushing makes the first child pop next, keeping document order.
        pushReversed(top.level + 1);
    }
}
