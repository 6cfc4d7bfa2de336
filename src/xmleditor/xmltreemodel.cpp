#include "xmleditor/xmltreemodel.h"

namespace {

const QString kDocumentLabel = QStringLiteral("XML Document");

}  // namespace

TXMLTreeModel::TXMLTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

TXMLTreeModel::Outline TXMLTreeModel::outline(const xmlx::Document &document)
{
    Outline o;
    o.parent.assign(1, -1);
    o.row.assign(1, 0);
    if (const xmlx::Node root = document.documentElement(); !root.isNull()) {
        o.elements.push_back(root.raw());
        o.parent.push_back(0);
        o.row.push_back(0);
        AddElementChildren(o, 1, root.raw());
    }
    indexChildren(o);
    return o;
}

void TXMLTreeModel::load(const xmlx::Document &document)
{
    load(document, outline(document));
}

void TXMLTreeModel::load(const xmlx::Document &document, Outline outline)
{
    beginResetModel();
    m_document = document;
    m_top = document.node();
    m_loaded = true;
    m_outline = std::move(outline);
    endResetModel();
}

void TXMLTreeModel::clear()
{
    beginResetModel();
    m_document = xmlx::Document();
    m_top = xmlx::Node();
    m_loaded = false;
    m_outline = Outline();
    endResetModel();
}

void TXMLTreeModel::AddElementChildren(Outline &o, int treeNode, xmlNodePtr domNode)
{
    // Walks with its own stack, so any depth fits.
    struct Pending {
        xmlNodePtr next;
        int32_t parent;
        int32_t rows;
    };
    std::vector<Pending> pending{{domNode->children, treeNode, 0}};
    while (!pending.empty()) {
        Pending &top = pending.back();
        xmlNodePtr child = top.next;
        while (child && child->type != XML_ELEMENT_NODE)
            child = child->next;
        if (!child) {
            pending.pop_back();
            continue;
        }
        top.next = child->next;
        o.elements.push_back(child);
        o.parent.push_back(top.parent);
        o.row.push_back(top.rows++);
        if (child->children)
            pending.push_back({child->children, int32_t(o.elements.size()), 0});
    }
}

void TXMLTreeModel::indexChildren(Outline &o)
{
    const size_t nodes = o.elements.size() + 1;
    o.firstChild.assign(nodes + 1, 0);
    for (size_t a = 1; a < nodes; ++a)
        ++o.firstChild[size_t(o.parent[a]) + 1];
    for (size_t a = 1; a <= nodes; ++a)
        o.firstChild[a] += o.firstChild[a - 1];
    o.children.assign(nodes - 1, 0);
    for (size_t a = 1; a < nodes; ++a)
        o.children[size_t(o.firstChild[size_t(o.parent[a])] + o.row[a])] = int32_t(a);
}

int TXMLTreeModel::childCountOf(int absolute) const
{
    return m_firstChild[size_t(absolute) + 1] - m_firstChild[size_t(absolute)];
}

xmlx::Node TXMLTreeModel::element(int i) const
{
    // A document loaded anew since has other nodes: the old ones are no longer its.
    if (i < 0 || i >= elementCount() || m_document.raw() != reinterpret_cast<xmlDocPtr>(m_top.raw()))
        return {};
    return xmlx::Node::wrap(m_document.data(), m_elements[size_t(i)]);
}

int TXMLTreeModel::absoluteIndex(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex TXMLTreeModel::indexOfAbsolute(int absolute) const
{
    if (!m_loaded || absolute < 0 || absolute > elementCount())
        return {};
    return createIndex(m_row[size_t(absolute)], 0, quintptr(absolute));
}

QModelIndex TXMLTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || !m_loaded)
        return {};
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
    const int p = int(parent.internalId());
    if (row >= childCountOf(p))
        return {};
    return createIndex(row, 0, quintptr(m_children[size_t(m_firstChild[size_t(p)] + row)]));
}

QModelIndex TXMLTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    const int p = m_parent[size_t(child.internalId())];
    return createIndex(m_row[size_t(p)], 0, quintptr(p));
}

int TXMLTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_loaded ? 1 : 0;
    return parent.column() == 0 ? childCountOf(int(parent.internalId())) : 0;
}

int TXMLTreeModel::columnCount(const QModelIndex &) const { return 1; }

bool TXMLTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TXMLTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const size_t a = size_t(index.internalId());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return a == 0 ? kDocumentLabel : xmlx::domNodeName(m_elements[a - 1]);
    case ImageIndexRole: return a == 0 ? kDocumentImage : a == 1 ? kRootElementImage : QVariant();
    case SelectedImageIndexRole:
        return a == 0 ? kDocumentImage : a == 1 ? kRootElementSelectedImage : QVariant();
    default: return {};
    }
}
