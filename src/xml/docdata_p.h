#pragma once
// Internal state shared by a document's handles and nodes.
#include "xml/document.h"
#include "xml/layout_p.h"

#include <memory>
#include <unordered_set>
#include <vector>

#include <libxml/tree.h>

namespace xmlx::detail {

// One libxml2 tree and the nodes detached from it. Nodes that were removed from the tree (or
// created and never inserted) are freed with it, so handles to them stay valid meanwhile.
struct Tree {
    explicit Tree(xmlDocPtr d) : doc(d) {}
    ~Tree();
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    // A node became parentless (removed, or created and not yet inserted).
    void keep(xmlNodePtr node) { detached.insert(node); }
    // A node got a parent again: its new root frees it.
    void linked(xmlNodePtr node) { detached.erase(node); }

    xmlDocPtr doc;
    std::unordered_set<xmlNodePtr> detached;  // parentless roots owned by this tree
    std::vector<xmlNsPtr> looseNs;  // declarations of attributes created outside an element
    // The blanks and line ends of a document loaded with keepLayout; null otherwise.
    std::unique_ptr<Layout> layout;
};

struct DocData {
    std::shared_ptr<Tree> tree;
    ParseSettings settings;
    ParseError parseError;
    QString selectionNamespaces;
    // The text a style sheet for transformation was loaded from: document('') reads the
    // sheet as written from it.
    QString sheetText;
};

std::shared_ptr<Tree> newEmptyTree();

// A copy src -> dst of a subtree (deep) takes src's blanks into dst's tree.
void copyLayout(const Tree &from, const xmlNode *src, Tree &to, xmlNode *dst);

// Refuses data a node of that type cannot hold and still serialise to well-formed XML:
// "--" in a comment (or a final "-"), "]]>" in a CDATA section, "?>" in a processing
// instruction. Throws DomError.
void checkNodeData(int nodeType, const QString &data);

}  // namespace xmlx::detail
