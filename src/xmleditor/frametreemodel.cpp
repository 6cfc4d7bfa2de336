/*
 * Keeps the tree as parallel per-node vectors indexed by node number, where 0 is the root and an
 * index's internal id is that number. AddNode files nodes by level through the m_lastChild chain,
 * and indexChildren then turns parents and rows into contiguous child lists. load files only the
 * root and the document element, and read appends a node's children to m_children the first time
 * childCount asks for them. Filing after a lazy load first files the whole document, so the level
 * chain sees every node.
 */
#include "xmleditor/frametreemodel.h"

#include <stdexcept>

TFrameTreeModel::TFrameTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
    indexChildren();
}

void TFrameTreeModel::clear()
{
    beginResetModel();
    m_document = xmlx::Document();
    m_rootText.clear();
    for (auto *v : {&m_parent, &m_row, &m_lastChild, &m_firstChild, &m_childCount, &m_children}) {
        v->clear();
        v->shrink_to_fit();
    }
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_image.clear();
    m_image.shrink_to_fit();
    m_lazy = false;
    indexChildren();
    endResetModel();
}

// The caller pushes m_row and m_lastChild itself; an unread node gets kUnread so read fetches its
// children later.
int TFrameTreeModel::add(int parent, const TWalkedNode &node, int8_t image, bool unread) const
{
    const int n = int(m_nodes.size());
    m_nodes.push_back(node);
    m_parent.push_back(parent);
    m_image.push_back(image);
    m_firstChild.push_back(unread ? kUnread : 0);
    m_childCount.push_back(0);
    return n;
}

void TFrameTreeModel::AddNode(int level, const TWalkedNode &node)
{
    if (m_lazy && level > 0) {
        // The chain of last children runs through nodes not read yet: file them all first.
        beginResetModel();
        fileDocument();
        endResetModel();
    }
    // The parent, before anything changes.
    int parent = -1;
    if (level > 0) {
        // From level 3 the chain starts at the root's last child and follows last children level -
        // 3 more times: level 5 goes below the last child of the last child of the root's last
        // child.
        int p = m_nodes.empty() ? -1 : 0;
        if (level >= 3 && p >= 0) {
            p = lastChildOf(0);
            for (int i = 0; i < level - 3 && p >= 0; ++i)
                p = lastChildOf(p);
        }
        if (p < 0)
            throw std::runtime_error("The tree has no node to hold a node of level "
                                     + std::to_string(level) + ".");
        parent = p;
    }
    const bool wasIndexed = m_indexed;
    if (wasIndexed) {
        // Filing goes on after a finished tree: the chain is read back from the children.
        beginResetModel();
        m_lastChild.assign(m_nodes.size(), -1);
        // Nodes are numbered in filing order, so each parent's highest-numbered child is its last;
        // node 0 has no parent and is skipped.
        for (size_t i = 1; i < m_nodes.size(); ++i)
            m_lastChild[size_t(m_parent[i])] = int32_t(i);
    }
    m_indexed = false;
    if (level == 0) {
        // A new tree: the root stands alone.
        for (auto *v : {&m_parent, &m_row, &m_lastChild, &m_firstChild, &m_childCount})
            v->clear();
        m_nodes.clear();
        m_image.clear();
        m_lazy = false;
    } else if (level >= 3) {
        m_image[size_t(parent)] = int8_t(level == 3 ? kTopElementImage : kInnerElementImage);
    }
    const int n = add(parent, node, -1, false);
    m_lastChild.push_back(-1);
    if (parent >= 0) {
        const int32_t previous = m_lastChild[size_t(parent)];
        // One more than the row of the parent's previous last child, or 0 for a first child.
        m_row.push_back(previous < 0 ? 0 : m_row[size_t(previous)] + 1);
        m_lastChild[size_t(parent)] = n;
    } else {
        m_row.push_back(0);
    }
    // Outside fileDocument each call rebuilds the child lists at once so views see the node;
    // inside, the final indexChildren does it.
    if (wasIndexed) {
        indexChildren();
        endResetModel();
    }
}

void TFrameTreeModel::fileDocument()
{
    m_lazy = false;
    // With m_indexed false the AddNode calls below use m_lastChild and start no resets of their
    // own; m_lazy false keeps them from filing the document again.
    m_indexed = false;
    m_lastChild.clear();
    AddNode(0, TWalkedNode{});
    TCSCXMLParseMS walker;
    walker.Init([this](int level, const TWalkedNode &node) { AddNode(level, node); });
    const xmlx::Node root = m_document.documentElement();
    if (!root.isNull())
        walker.Walk(root.raw(), 0);
    indexChildren();
}

void TFrameTreeModel::load(const xmlx::Document &document)
{
    beginResetModel();
    m_document = document;
    m_rootText = QStringLiteral("Doc");
    for (auto *v : {&m_parent, &m_row, &m_lastChild, &m_firstChild, &m_childCount, &m_children})
        v->clear();
    m_nodes.clear();
    m_image.clear();
    // Added first so it is node 0, with no parent and row 0, and marked read since its one child
    // is filed right here.
    add(-1, TWalkedNode{}, -1, false);
    m_row.push_back(0);
    const xmlx::Node root = document.documentElement();
    if (!root.isNull()) {
        const TWalkedNode element{TWalkedNode::Element, false, root.raw()};
        const bool inner = TCSCXMLParseMS::HasChildren(element);
        // The element stays unread whatever it holds, so its children come from the document on
        // first use.
        m_children.push_back(add(0, element, inner ? kTopElementImage : -1, true));
        m_row.push_back(0);
        m_childCount[0] = 1;
    }
    m_lastChild.clear();
    m_indexed = true;
    m_lazy = true;
    endResetModel();
}

void TFrameTreeModel::read(int node) const
{
    if (m_firstChild[size_t(node)] != kUnread)
        return;
    // The children are appended as one block at the end of m_children; nothing else appends while
    // Children runs.
    const auto first = int32_t(m_children.size());
    int32_t count = 0;
    // A copy: adding nodes moves the vector. Only the root, filed by load, has the
    // document element below it, so every node read here that has children gets image 1.
    const TWalkedNode parent = m_nodes[size_t(node)];
    TCSCXMLParseMS::Children(parent, [&](const TWalkedNode &child) {
        const bool inner = TCSCXMLParseMS::HasChildren(child);
        // A child without children is marked read with none, so the document is never asked for
        // them.
        m_children.push_back(add(node, child, inner ? kInnerElementImage : -1, inner));
        m_row.push_back(count++);
    });
    m_firstChild[size_t(node)] = first;
    m_childCount[size_t(node)] = count;
}

void TFrameTreeModel::indexChildren()
{
    // A counting sort by parent: with nodes 1 and 2 (rows 0, 1) under the root and node 3 under
    // node 1, counts are [2,1,0,0], first children [0,2,3,3] and m_children [1,2,3]; no node stays
    // kUnread afterwards.
    const size_t n = m_nodes.size();
    m_childCount.assign(n, 0);
    for (size_t i = 1; i < n; ++i)
        ++m_childCount[size_t(m_parent[i])];
    m_firstChild.assign(n, 0);
    for (size_t i = 1; i < n; ++i)
        m_firstChild[i] = m_firstChild[i - 1] + m_childCount[i - 1];
    m_children.assign(n ? n - 1 : 0, 0);
    // Nodes are filed in document order, so each parent's children come in row order.
    for (size_t i = 1; i < n; ++i)
        m_children[size_t(m_firstChild[size_t(m_parent[i])] + m_row[i])] = int32_t(i);
    m_lastChild.clear();
    m_lastChild.shrink_to_fit();
    m_indexed = true;
}

int TFrameTreeModel::lastChildOf(int node) const
{
    if (!m_indexed)
        return m_lastChild[size_t(node)];
    const int count = childCount(node);
    return count > 0 ? m_children[size_t(m_firstChild[size_t(node)] + count - 1)] : -1;
}

int TFrameTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

int TFrameTreeModel::childCount(int node) const
{
    // Mid-filing no node has children, so a view sees nothing half built; node -1, the invisible
    // top, has the root as its one child.
    if (!m_indexed || m_nodes.empty())
        return 0;
    if (node < 0)
        return 1;
    read(node);
    return m_childCount[size_t(node)];
}

QString TFrameTreeModel::textOf(int node) const
{
    const TWalkedNode &n = m_nodes[size_t(node)];
    return n.kind == TWalkedNode::Label ? (node == 0 ? m_rootText : QString()) : n.text();
}

QString TFrameTreeModel::text(const QModelIndex &index) const
{
    const int n = nodeOf(index);
    return n < 0 ? QString() : textOf(n);
}

QString TFrameTreeModel::BuildXPath(const QModelIndex &index) const
{
    QString path;
    // For Doc, a, @id, x the path of x is /a/@id: x is skipped below @id, and the root never
    // appears.
    for (int n = nodeOf(index); n > 0; n = m_parent[size_t(n)]) {
        const int p = m_parent[size_t(n)];
        if (!textOf(p).startsWith(u'@'))
            path.prepend(u'/' + textOf(n));
    }
    return path;
}

QModelIndex TFrameTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const int p = nodeOf(parent);
    if (column != 0 || row < 0 || row >= childCount(p))
        return {};
    // childCount has already read p's children, so its list is filled.
    const int n = p < 0 ? 0 : m_children[size_t(m_firstChild[size_t(p)] + row)];
    return createIndex(row, 0, quintptr(n));
}

QModelIndex TFrameTreeModel::parent(const QModelIndex &child) const
{
    const int n = nodeOf(child);
    if (n <= 0)
        return {};
    const int p = m_parent[size_t(n)];
    return createIndex(m_row[size_t(p)], 0, quintptr(p));
}

int TFrameTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.column() > 0 ? 0 : childCount(nodeOf(parent));
}

int TFrameTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TFrameTreeModel::hasChildren(const QModelIndex &parent) const
{
    const int n = nodeOf(parent);
    if (parent.column() > 0 || !m_indexed || m_nodes.empty())
        return false;
    // A node not read yet answers from the document, without reading its children.
    if (n >= 0 && m_firstChild[size_t(n)] == kUnread)
        return TCSCXMLParseMS::HasChildren(m_nodes[size_t(n)]);
    return childCount(n) > 0;
}

QVariant TFrameTreeModel::data(const QModelIndex &index, int role) const
{
    const int n = nodeOf(index);
    if (n < 0)
        return {};
    if (role == Qt::DisplayRole)
        return textOf(n);
    if (role == ImageIndexRole && m_image[size_t(n)] >= 0)
        return int(m_image[size_t(n)]);
    return {};
}
