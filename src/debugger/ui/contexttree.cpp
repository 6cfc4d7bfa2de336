#include "debugger/ui/contexttree.h"

#include "debugger/ui/commonworkspacedata.h"
#include "debugger/ui/nodetree.h"

#include <QHeaderView>
#include <QPainter>

namespace {
constexpr int kIndent = 18;
constexpr int kValueColumnWidth = 450;
} // namespace

// One row of the model: a node of the snapshot (none for the root), its place, and its
// rows once asked for. An attribute's text, which the snapshot keeps as its value, is a
// row of its own.
struct TNodeListModel::Row {
    const TXmlNodeSnapshot *node = nullptr;
    Row *parent = nullptr;
    int row = 0;
    bool built = false;
    std::vector<std::unique_ptr<Row>> children;
    std::unique_ptr<TXmlNodeSnapshot> own; // an attribute's text node
};

TNodeListModel::TNodeListModel(const QString &rootCaption, QObject *parent)
    : QAbstractItemModel(parent), m_rootCaption(rootCaption), m_root(std::make_unique<Row>())
{
}

TNodeListModel::~TNodeListModel() = default;

void TNodeListModel::SetNodes(QList<TXmlNodeSnapshot> nodes, const QString &rootValue)
{
    beginResetModel();
    m_nodes = std::move(nodes);
    m_rootValue = rootValue;
    m_root = std::make_unique<Row>();
    endResetModel();
}

TNodeListModel::Row *TNodeListModel::rowOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Row *>(index.internalPointer()) : nullptr;
}

const std::vector<std::unique_ptr<TNodeListModel::Row>> &TNodeListModel::children(Row *row) const
{
    if (row->built)
        return row->children;
    row->built = true;
    const auto add = [row](const TXmlNodeSnapshot *n) {
        auto child = std::make_unique<Row>();
        child->node = n;
        child->parent = row;
        child->row = int(row->children.size());
        row->children.push_back(std::move(child));
    };
    if (!row->node) {
        row->children.reserve(size_t(m_nodes.size()));
        for (const TXmlNodeSnapshot &n : m_nodes)
            add(&n);
        return row->children;
    }
    const TXmlNodeSnapshot &n = *row->node;
    row->children.reserve(size_t(n.attributes.size() + n.childNodes.size()));
    for (const TXmlNodeSnapshot &a : n.attributes)
        add(&a);
    for (const TXmlNodeSnapshot &c : n.childNodes)
        add(&c);
    if (n.nodeType == TXmlNodeSnapshot::Attribute && n.childNodes.isEmpty()
        && !n.nodeValue.isEmpty()) {
        row->own = std::make_unique<TXmlNodeSnapshot>();
        row->own->nodeType = TXmlNodeSnapshot::Text;
        row->own->nodeName = QStringLiteral("#text");
        row->own->nodeValue = n.nodeValue;
        add(row->own.get());
    }
    return row->children;
}

QModelIndex TNodeListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column > 1 || row < 0)
        return {};
    if (!parent.isValid())
        return row == 0 ? createIndex(0, column, m_root.get()) : QModelIndex();
    const auto &rows = children(rowOf(parent));
    return size_t(row) < rows.size() ? createIndex(row, column, rows[size_t(row)].get())
                                     : QModelIndex();
}

QModelIndex TNodeListModel::parent(const QModelIndex &child) const
{
    const Row *r = rowOf(child);
    if (!r || !r->parent)
        return {};
    return createIndex(r->parent->row, 0, r->parent);
}

int TNodeListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.column() != 0)
        return 0;
    return int(children(rowOf(parent)).size());
}

bool TNodeListModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return true;
    const Row *r = rowOf(parent);
    if (parent.column() != 0)
        return false;
    if (!r->node)
        return !m_nodes.isEmpty();
    const TXmlNodeSnapshot &n = *r->node;
    return !n.attributes.isEmpty() || !n.childNodes.isEmpty()
           || (n.nodeType == TXmlNodeSnapshot::Attribute && !n.nodeValue.isEmpty());
}

QVariant TNodeListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const Row *r = rowOf(index);
    if (!r)
        return {};
    if (!r->node)
        return index.column() == 0 ? m_rootCaption : NodeValueText(m_rootValue);
    return index.column() == 0 ? NodeCaption(*r->node) : NodeValue(*r->node);
}

TContextTree::TContextTree(QWidget *parent)
    : QTreeView(parent), m_model(new TNodeListModel(QStringLiteral("Context"), this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(kIndent);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    connect(this, &QTreeView::expanded, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QTreeView::collapsed, viewport(), qOverload<>(&QWidget::update));
}

void TContextTree::ShowContext(const TXmlNodeList &context)
{
    m_model->SetNodes(context.nodes, context.isEmpty() ? QString() : context.firstNodePath);
    expandAll();
}

void TContextTree::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    setColumnWidth(1, kValueColumnWidth);
    setColumnWidth(0, qMax(40, viewport()->width() - kValueColumnWidth));
}

void TContextTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
{
    DrawNodeRow(*this, painter, option, index, false);
}

void DrawNodeRow(const QTreeView &view, QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index, bool editing)
{
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    const QModelIndex first = index.siblingAtColumn(0);
    const int width = view.viewport()->width();
    const QRect row(0, option.rect.top(), width, option.rect.height());
    const bool selected = view.selectionModel() && view.selectionModel()->isSelected(first);
    const QPalette &palette = view.palette();
    painter->save();
    painter->fillRect(row, selected ? palette.highlight() : palette.base());
    const QPen grid(palette.mid().color());
    if (editing) {
        // The in-place editor is not covered: only the row's bottom line.
        painter->setPen(grid);
        painter->drawLine(0, row.bottom(), width, row.bottom());
        painter->restore();
        return;
    }
    const auto &pics = TCommonWorkSpaceData::instance().EditorPics;
    if (view.model()->hasChildren(first))
        painter->drawPixmap(level * kIndent + 4, row.top() + 1,
                            pics[view.isExpanded(first) ? PicExpanded : PicCollapsed]);
    const int valueLeft = qMax(level * kIndent + 20, width - kValueColumnWidth);
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const QRect name(level * kIndent + 20, row.top(), valueLeft - level * kIndent - 20,
                     row.height());
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      first.data().toString());
    const QRect value(valueLeft + 20, row.top(), width - valueLeft - 20, row.height());
    painter->drawText(value, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.siblingAtColumn(1).data().toString());
    painter->setPen(grid);
    painter->drawLine(valueLeft, row.top() - 1, valueLeft, row.bottom());
    painter->drawLine(0, row.bottom(), width, row.bottom());
    painter->restore();
}
