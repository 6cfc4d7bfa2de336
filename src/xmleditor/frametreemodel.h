#pragma once
// The XML tree frame's content: a root "Doc" and below it the document as the walker
// (TCSCXMLParseMS) reports it, each node filed by its level on the chain of last children.
// A loaded document is read lazily: a node's children are read from the document the first
// time they are asked for, and the model keeps a few numbers per node read, so a large
// document costs little more than its DOM and shows at once.
#include "xml/document.h"
#include "xmleditor/parsewalker.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <vector>

class TFrameTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The image list position of a node that received children (absent when none is set).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;
    static constexpr int kTopElementImage = 2;
    static constexpr int kInnerElementImage = 1;

    explicit TFrameTreeModel(QObject *parent = nullptr);

    // Leaves no node at all.
    void clear();
    // Files a reported node: level 0 starts the tree with a root, 1 and 2 go below the root,
    // level 3 below the root's last child (image 2), a deeper level below the last child
    // reached by following last children level - 3 times from the root's last child
    // (image 1). Raises std::runtime_error when that chain breaks off.
    void AddNode(int level, const TWalkedNode &node);
    // The root "Doc" and below it the document's element, as filing the walk of it would
    // give; keeps the document alive.
    void load(const xmlx::Document &document);

    // The node's path: "/" + the texts of its ancestors below the root and its own, each
    // but those below an attribute; the root gives "".
    QString BuildXPath(const QModelIndex &index) const;
    QString text(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    static constexpr int32_t kUnread = -1;

    int add(int parent, const TWalkedNode &node, int8_t image, bool unread) const;
    // Reads a node's children from the document, once.
    void read(int node) const;
    // Files the whole loaded document node by node, as AddNode would.
    void fileDocument();
    // The child lists, from the parents, once the nodes are all filed.
    void indexChildren();
    int lastChildOf(int node) const;
    int nodeOf(const QModelIndex &index) const;
    QString textOf(int node) const;
    int childCount(int node) const;

    xmlx::Document m_document;
    QString m_rootText;
    // Per node, in the order filed or read. Reading adds nodes from const members: the
    // model's content does not change by it.
    mutable std::vector<TWalkedNode> m_nodes;
    mutable std::vector<int32_t> m_parent;
    mutable std::vector<int32_t> m_row;
    mutable std::vector<int8_t> m_image;
    // The children of node n are m_children[m_firstChild[n] .. + m_childCount[n]);
    // m_firstChild[n] is kUnread until they are read from the document.
    mutable std::vector<int32_t> m_firstChild;
    mutable std::vector<int32_t> m_childCount;
    mutable std::vector<int32_t> m_children;
    std::vector<int32_t> m_lastChild;  // while filing
    bool m_indexed = false;
    // Some nodes' children are still in the document only.
    bool m_lazy = false;
};
