/*
 * Builds and serves a Qt tree model of a libxml2 document's elements, numbered in pre-order with
 * the top node as absolute index 0 and the document element as 1. An Outline holds these numbers
 * in flat arrays: element pointers, each node's parent and row, and child lists in compressed form
 * (firstChild offsets into children). The outline is built either on one thread by outline(), or
 * by OutlineInRuns, which splits the document element's children into runs, numbers each run
 * locally and then merges after a barrier. load() installs an outline between a model reset's
 * begin and end, and index, parent, rowCount and data read it directly, keeping each QModelIndex's
 * absolute index as its internal id.
 */
#include "xmleditor/xmltreemodel.h"

#include <algorithm>

namespace {

const QString kDocumentLabel = QStringLiteral("XML Document");

}  // namespace

TXMLTreeModel::TXMLTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

// Absolute 0 is the top node with parent -1. A document element becomes absolute 1 with parent 0,
// and its subtree follows. Without one, the outline is the top node alone, with firstChild {0, 0}
// and no children.
TXMLTreeModel::Outline TXMLTreeModel::outline(const xmlx::Document &document)
{
    Outline o;
    o.parent.assign(1, -1);
    o.row.assign(1, 0);
    if (const xmlx::Node root = document.documentElement(); !root.isNull()) {
        o.elements.push_back(root.raw());
        o.parent.push_back(0);
        o.row.push_back(0);
        AddElementChildren(o, 1, root.raw()->children);
    }
    indexChildren(o);
    return o;
}

TXMLTreeModel::OutlineInRuns::OutlineInRuns(const xmlx::Document &document)
    : m_document(document)
{
    const xmlNodePtr root = document.documentElement().raw();
    // Acts only for the document element with a nonzero count: one Piece per run, plus a barrier
    // that every run's visit must reach, whose completion LayOut runs once before any run goes on.
    m_runs.start = [this, root](xmlNodePtr element, size_t runs) {
        if (element != root || runs == 0)
            return;
        m_pieces.resize(runs);
        m_walked = std::make_unique<std::barrier<LayOut>>(ptrdiff_t(runs), LayOut{this});
    };
    // Ignores run numbers past the pieces, including every run when start never prepared any.
    m_runs.visit = [this](size_t run, xmlNodePtr first, xmlNodePtr end) {
        if (run < m_pieces.size())
            visit(run, first, end);
    };
}

// Works in two phases split by the barrier. First it numbers its slice alone. After LayOut has
// sized m_outline and fixed the offsets, it writes into ranges no other run touches, so no lock is
// needed.
void TXMLTreeModel::OutlineInRuns::visit(size_t run, xmlNodePtr first, xmlNodePtr end)
{
    Piece &piece = m_pieces[run];
    Outline &local = piece.outline;
    local.parent.assign(1, -1);
    local.row.assign(1, 0);
    // Tree node 0 stands for the document element here, so a local parent 0 marks its child.
    AddElementChildren(local, 0, first, end);
    piece.rootChildren = size_t(std::count(local.parent.begin() + 1, local.parent.end(), 0));
    m_walked->arrive_and_wait();

    // Run t's element j is absolute index base + j. The children of the document element
    // come first in the children list, in order of the runs; then the children of each
    // run's elements, which lie in the same run, run after run.
    Outline &o = m_outline;
    const size_t n = local.elements.size();
    const auto b = int32_t(piece.base);
    std::copy(local.elements.begin(), local.elements.end(), o.elements.begin() + b);
    for (size_t j = 1; j <= n; ++j) {
        const int32_t p = local.parent[j];
        // With base 4, local element 2 under local parent 1 becomes absolute 6 under 5; local
        // parent 0 maps to the document element, absolute 1.
        o.parent[b + j] = p == 0 ? 1 : b + p;
        o.row[b + j] = p == 0 ? int32_t(piece.rowBase) + local.row[j] : local.row[j];
        // Counts the children of element p at p + 1 (a parent comes before its children).
        if (p > 0)
            ++o.firstChild[size_t(b + p + 1)];
    }
    // Prefix sum: firstChild[b + j] becomes childBase plus the counts of elements b+1 to b+j-1,
    // which is where element b+j's children start.
    int32_t next = int32_t(piece.childBase);
    for (size_t j = 1; j <= n; ++j) {
        next += o.firstChild[b + j];
        o.firstChild[b + j] = next;
    }
    for (size_t j = 1; j <= n; ++j) {
        const int32_t p = local.parent[j];
        // The document element's children take slots 1 onward in run order, shifted by rowBase.
        // Slot 0 is the document element itself under the top node.
        const size_t slot = p == 0 ? 1 + piece.rowBase + size_t(local.row[j])
                                   : size_t(o.firstChild[size_t(b + p)] + local.row[j]);
        o.children[slot] = b + int32_t(j);
    }
    local = Outline();
}

// Runs of 3 and 2 elements with 2 and 1 root children get base 1 and 4 and rowBase 0 and 2, giving
// 6 elements in all. Their childBase is 4 and 5, after slots 0 to 3 for the document element and
// its children.
void TXMLTreeModel::OutlineInRuns::LayOut::operator()() noexcept
{
    size_t elements = 1, rootChildren = 0;
    for (Piece &piece : self->m_pieces) {
        piece.base = elements;
        piece.rowBase = rootChildren;
        elements += piece.outline.elements.size();
        rootChildren += piece.rootChildren;
    }
    for (size_t children = 1 + rootChildren; Piece &piece : self->m_pieces) {
        piece.childBase = children;
        children += piece.outline.elements.size() - piece.rootChildren;
    }
    Outline &o = self->m_outline;
    o.elements.resize(elements);
    o.parent.resize(elements + 1);
    o.row.resize(elements + 1);
    o.firstChild.resize(elements + 2);
    o.children.resize(elements);
    o.elements[0] = self->m_document.documentElement().raw();
    o.parent[0] = -1;
    o.firstChild[1] = 1;
    // Sentinels: the document element's children start at slot 1, and the last node's list ends at
    // the total number of child slots.
    o.firstChild[elements + 1] = int32_t(elements);
    o.children[0] = 1;
}

TXMLTreeModel::Outline TXMLTreeModel::OutlineInRuns::join()
{
    // No run was prepared, so the outline is built whole on this thread. A second join after a
    // merged one also lands here.
    if (m_pieces.empty())
        return outline(m_document);
    m_pieces.clear();
    m_walked.reset();
    return std::move(m_outline);
}

void TXMLTreeModel::load(const xmlx::Document &document)
{
    load(document, outline(document));
}

// The reference members bind to m_outline's parts, so moving into it keeps them pointing at the
// new arrays.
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

// Adds each element, then its subtree, before its next sibling, because the new frame goes on top.
// Text and other non-element nodes are skipped without descending.
void TXMLTreeModel::AddElementChildren(Outline &o, int treeNode, xmlNodePtr first,
                                       xmlNodePtr end)
{
    // Walks with its own stack, so any depth fits.
    struct Pending {
        xmlNodePtr next;
        xmlNodePtr end;
        int32_t parent;
        int32_t rows;
    };
    std::vector<Pending> pending{{first, end, treeNode, 0}};
    while (!pending.empty()) {
        Pending &top = pending.back();
        xmlNodePtr child = top.next;
        while (child != top.end && child->type != XML_ELEMENT_NODE)
            child = child->next;
        if (child == top.end) {
            pending.pop_back();
            continue;
        }
        // The frame is advanced before push_back, which may reallocate and leave top dangling.
        top.next = child->next;
        o.elements.push_back(child);
        o.parent.push_back(top.parent);
        o.row.push_back(top.rows++);
        if (child->children)
            pending.push_back({child->children, nullptr, int32_t(o.elements.size()), 0});
    }
}

// Root with children c1 and c2: parent {-1,0,1,1} and row {0,0,0,1}. Counts give firstChild
// {0,1,2,0,0}, which the prefix sum turns into {0,1,3,3,3}, and children becomes {1,2,3}.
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
    // The last node can be read because firstChild has one entry past it.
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
    // absolute equal to elementCount is the last element, so only greater values are out of range.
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
    // The top node has no parent.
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
    // Only the top node and the document element get image positions.
    case ImageIndexRole: return a == 0 ? kDocumentImage : a == 1 ? kRootElementImage : QVariant();
    case SelectedImageIndexRole:
        return a == 0 ? kDocumentImage : a == 1 ? kRootElementSelectedImage : QVariant();
    default: return {};
    }
}
