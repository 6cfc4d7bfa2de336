#pragma once
// Nodes, node lists and attribute maps of the XML layer's document model.
//
// A Node is a handle: it keeps its document alive, and nodes removed from a tree stay valid
// (the document keeps them until it is freed), so a removed node can be inserted again.
// Node lists are fixed when they are made: later edits do not change them.
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <vector>

#include <libxml/tree.h>

namespace xmlx {

namespace detail {
struct DocData;
struct Tree;
}

class Document;
class NodeList;
class NamedNodeMap;

// The DOM's node type numbers.
enum NodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12,
};

// The DOM's type number and name of a libxml2 node; a namespace node (an xmlNs) is an
// attribute named "xmlns" or "xmlns:prefix".
int domNodeType(const xmlNode *node);
QString domNodeName(const xmlNode *node);

// Raised when the document model refuses an operation (bad name, bad place, wrong node).
class DomError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Node {
public:
    Node() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const Node &other) const { return m_node == other.m_node; }
    bool operator!=(const Node &other) const { return m_node != other.m_node; }

    int nodeType() const;
    // "prefix:local" for elements and attributes, "#text", "#comment", "#cdata-section",
    // "#document", the target of a processing instruction, the name of an entity reference
    // or document type.
    QString nodeName() const;
    QString baseName() const;
    QString prefix() const;
    QString namespaceURI() const;
    // "element", "attribute", "text", ... as the DOM spells node type names.
    QString nodeTypeString() const;

    // The value of attributes, texts, CDATA sections, comments and processing instructions;
    // empty for other nodes.
    QString nodeValue() const;
    void setNodeValue(const QString &value) const;
    // Concatenated text of the node and its descendants (comments and PIs excluded).
    QString text() const;
    // Sets raw text: on an element it replaces the children with one text node; markup
    // characters are kept as characters.
    void setText(const QString &text) const;
    QVariant nodeTypedValue() const { return text(); }
    // The node's serialisation; an element's includes the namespace declarations it uses.
    QString xml() const;

    Node parentNode() const;
    NodeList childNodes() const;
    Node firstChild() const;
    Node lastChild() const;
    Node previousSibling() const;
    Node nextSibling() const;
    bool hasChildNodes() const;
    NamedNodeMap attributes() const;
    Document ownerDocument() const;

    // Structural edits (a Node is a handle: edits go through const handles too). A node of
    // another document is copied in; the node actually inserted is
    // returned. Removed and replaced nodes are returned and stay usable.
    Node appendChild(const Node &newChild) const;
    Node insertBefore(const Node &newChild, const Node &refChild) const;  // null ref: append
    Node replaceChild(const Node &newChild, const Node &oldChild) const;
    Node removeChild(const Node &oldChild) const;
    Node cloneNode(bool deep) const;

    // XPath 1.0 from this node; prefixes come from the document's "SelectionNamespaces".
    NodeList selectNodes(const QString &expression) const;
    Node selectSingleNode(const QString &expression) const;

    // Element attributes by qualified name.
    QString getAttribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    void setAttribute(const QString &name, const QString &value) const;
    void removeAttribute(const QString &name) const;
    Node getAttributeNode(const QString &name) const;

    // Line of the node in the parsed input (0 when unknown), right past 65535.
    long lineNumber() const;

    // The libxml2 node. For a namespace declaration listed among an element's attributes this
    // is the xmlNsPtr cast to xmlNodePtr (type XML_NAMESPACE_DECL), as libxml2's XPath does.
    xmlNodePtr raw() const { return m_node; }
    // Wraps a libxml2 node of the current tree of a document of this layer.
    static Node wrap(const std::shared_ptr<detail::DocData> &doc, xmlNodePtr node);

private:
    friend class Document;
    friend class NamedNodeMap;
    Node(std::shared_ptr<detail::DocData> doc, std::shared_ptr<detail::Tree> tree,
         xmlNodePtr node, xmlNodePtr owner = nullptr);
    Node sibling(xmlNodePtr node, xmlNodePtr owner = nullptr) const
    {
        return node ? Node(m_doc, m_tree, node, owner) : Node();
    }
    Node insertChild(const Node &newChild, const Node &refChild) const;
    void checkElement(const char *operation) const;

    std::shared_ptr<detail::DocData> m_doc;
    std::shared_ptr<detail::Tree> m_tree;
    xmlNodePtr m_node = nullptr;
    xmlNodePtr m_owner = nullptr;  // element owning a namespace declaration / PI pseudo-attribute
};

// A fixed list of nodes.
class NodeList {
public:
    NodeList() = default;
    explicit NodeList(std::vector<Node> nodes) : m_nodes(std::move(nodes)) {}

    int length() const { return int(m_nodes.size()); }
    Node item(int index) const
    {
        return index >= 0 && index < length() ? m_nodes[size_t(index)] : Node();
    }
    bool isEmpty() const { return m_nodes.empty(); }
    const std::vector<Node> &nodes() const { return m_nodes; }
    auto begin() const { return m_nodes.begin(); }
    auto end() const { return m_nodes.end(); }

private:
    std::vector<Node> m_nodes;
};

// An element's attributes (namespace declarations included, read as "xmlns" attributes), or
// the pseudo-attributes of the XML declaration. Reads are fixed at the call; writes go to the
// element.
class NamedNodeMap {
public:
    NamedNodeMap() = default;

    int length() const;
    Node item(int index) const;
    Node getNamedItem(const QString &name) const;
    // Adds or replaces the attribute of that name; returns the attribute replaced, if any.
    Node setNamedItem(const Node &attribute) const;
    Node removeNamedItem(const QString &name) const;

private:
    friend class Node;
    Node m_owner;
    NodeList m_items;
};

}  // namespace xmlx
