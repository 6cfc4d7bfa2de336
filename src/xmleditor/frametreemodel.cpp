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
    for (auto *v : {&m_parent, &m_row, &m_lastChild, &m_firstChild, &m_children}) {
        v->clear();
        v->shrink_to_fit();
    }
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_image.clear();
    m_image.shrink_to_fit();
    m_indexed = true;
    indexChildren();
    endResetModel();
}

int TFrameTreeModel::add(int parent, const TWalkedNode &node)
{
    const int n = int(m_nodes.size());
    m_nodes.push_back(node);
    m_parent.push_back(parent);
    m_image.push_back(-1);
    m_lastChild.push_back(-1);
    if (parent >= 0) {
        m_row.push_back(m_lastChild[size_t(parent)] < 0
                            ? 0 : m_row[size_t(m_lastChild[size_t(parent)])] + 1);
        m_lastChild[size_t(parent)] = n;
    } else {
        m_row.push_back(0);
    }
    return n;
}

void TFrameTreeModel::AddNode(int level, const TWalkedNode &node)
{
    // The parent, before anything changes.
    int parent = -1;
    if (level > 0) {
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
        for (size_t i = 1; i < m_nodes.size(); ++i)
            m_lastChild[size_t(m_parent[i])] = int32_t(i);
    }
    m_indexed = false;
    if (level == 0) {
        // A new tree: the root stands alone.
        m_nodes.clear();
        m_parent.clear();
        m_row.clear();
        m_image.clear();
        m_lastChild.clear();
    } else if (level >= 3) {
        m_image[size_t(parent)] = int8_t(level == 3 ? kTopElementImage : kInnerElementImage);
    }
    add(parent, node);
    if (wasIndexed) {
        indexChildren();
        endResetModel();
    }
}

void TFrameTreeModel::load(const xmlx::Document &document)
{
    beginResetModel();
    m_indexed = false;
    m_document = document;
    m_nodes.clear();
    m_rootText = QStringLiteral("Doc");
    AddNode(0, TWalkedNode{});
    const xmlx::Node root = document.documentElement();
    if (!root.isNull()) {
        // One counting walk first: the node arrays then grow once.
        size_t count = 1;
        TCSCXMLParseMS counter;
        counter.Init([&count](int, const TWalkedNode &) { ++count; });
        counter.Walk(root.raw(), 0);
        for (auto *v : {&m_parent, &m_row, &m_lastChild})
            v->reserve(count);
        m_nodes.reserve(count);
        m_image.reserve(count);
    }
    TCSCXMLParseMS walker;
    walker.Init([this](int level, const TWalkedNode &node) { AddNode(level, node); });
    try {
        if (!root.isNull())
            walker.Walk(root.raw(), 0);
    } catch (...) {
        indexChildren();
        endResetModel();
        throw;
    }
    indexChildren();
    endResetModel();
}

void TFrameTreeModel::indexChildren()
{
    const size_t n = m_nodes.size();
    m_firstChild.assign(n + 1, 0);
    for (size_t i = 1; i < n; ++i)
        ++m_firstChild[size_t(m_parent[i]) + 1];
    for (size_t i = 1; i <= n; ++i)
        m_firstChild[i] += m_firstChild[i - 1];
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
    const int end = m_firstChild[size_t(node) + 1];
    return end > m_firstChild[size_t(node)] ? m_children[size_t(end - 1)] : -1;
}

int TFrameTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

int TFrameTreeModel::childCount(int node) const
{
    if (!m_indexed || m_nodes.empty())
        return 0;
    if (node < 0)
        return 1;
    return m_firstChild[size_t(node) + 1] - m_firstChild[size_t(node)];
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
    return rowCount(parent) > 0;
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
