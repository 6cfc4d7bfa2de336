#pragma once
// The XML tree frame's content: a root "Doc" and below it the document as the walker
// (TCSCXMLParseMS) reports it, each node filed by its level on the chain of last children.
// The model keeps a few numbers per node and reads the texts from the document when asked,
// so a large document costs little more than its DOM.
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
    // The root "Doc" and the walk of the document's element; keeps the document alive.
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
    int add(int parent, const TWalkedNode &node);
    // The child lists, from the parents, once the nodes are all filed.
    void indexChildren();
    int lastChildOf(int node) const;
    int nodeOf(const QModelIndex &index) const;
    QString textOf(int node) const;
    int childCount(int node) const;

    xmlx::Document m_document;
    QString m_rootText;
    std::vector<TWalkedNode> m_nodes;
    std::vector<int32_t> m_parent;
    std::vector<int32_t> m_row;
    std::vector<int8_t> m_image;
    std::vector<int32_t> m_lastChild;  // while filing
    // The children of node n are m_children[m_firstChild[n] .. m_firstChild[n + 1]).
    std::vector<int32_t> m_firstChild;
    std::vector<int32_t> m_children;
    bool m_indexed = false;
};
