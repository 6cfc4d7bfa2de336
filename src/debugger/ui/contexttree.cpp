/*
 * Shows a list of XML node snapshots as a flattened tree in a list view. TNodeListModel keeps one
 * row per visible node in preorder, each with its node, depth and expanded state, headed by a root
 * row with no node. Collapsed nodes are remembered by address, so SetNodes expands everything
 * again. TContextTree toggles a row on a click on its box or a double click, and DrawNodeRow
 * paints each row's box, caption and value column.
 */
#include "debugger/ui/contexttree.h"

#include "debugger/ui/commonworkspacedata.h"
#include "debugger/ui/nodetree.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Pixels per level of depth; both the expand box and the click area in mousePressEvent start 4
// pixels past level times this.
constexpr int kIndent = 18;
constexpr int kValueColumnWidth = 450;

class TNodeRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        TNodeRow row;
        row.level = index.data(TNodeListModel::LevelRole).toInt();
        row.hasChildren = index.data(TNodeListModel::HasChildrenRole).toBool();
        row.expanded = index.data(TNodeListModel::ExpandedRole).toBool();
        row.selected = option.state & QStyle::State_Selected;
        row.caption = index.data().toString();
        row.value = index.data(TNodeListModel::ValueRole).toString();
        DrawNodeRow(painter, *static_cast<const QWidget *>(option.widget), option.rect, row);
    }
};

} // namespace

TNodeListModel::TNodeListModel(const QString &rootCaption, QObject *parent)
    : QAbstractListModel(parent), m_rootCaption(rootCaption)
{
    // The root row exists from construction, expanded, so the view has one row before any nodes
    // are set.
    m_rows.push_back({nullptr, 0, true});
}

std::vector<const TXmlNodeSnapshot *> TNodeListModel::childrenOf(const TXmlNodeSnapshot *node)
{
    std::vector<const TXmlNodeSnapshot *> out;
    // A null node stands for the root: its children are the top-level nodes.
    if (!node) {
        for (const TXmlNodeSnapshot &n : m_nodes)
            out.push_back(&n);
        return out;
    }
    for (const TXmlNodeSnapshot &a : node->attributes)
        out.push_back(&a);
    for (const TXmlNodeSnapshot &c : node->childNodes)
        out.push_back(&c);
    // Attributes come first, then child nodes, then the text node made for an attribute's value,
    // if there is one.
    if (const auto it = m_attributeText.constFind(node); it != m_attributeText.constEnd())
        out.push_back(it.value());
    return out;
}

bool TNodeListModel::hasChildren(const Node &n) const
{
    if (!n.node)
        return !m_nodes.isEmpty();
    return !n.node->attributes.isEmpty() || !n.node->childNodes.isEmpty()
           || m_attributeText.contains(n.node);
}

void TNodeListModel::appendShown(const TXmlNodeSnapshot *node, int level, std::vector<Node> &out)
{
    const bool expanded = node ? !m_collapsed.contains(node) : !m_rootCollapsed;
    out.push_back({node, level, expanded});
    if (!expanded)
        return;
    for (const TXmlNodeSnapshot *c : childrenOf(node))
        appendShown(c, level + 1, out);
}

void TNodeListModel::SetNodes(QList<TXmlNodeSnapshot> nodes, const QString &rootValue)
{
    beginResetModel();
    // Moved in before the attribute texts are made, because m_attributeText is keyed by addresses
    // inside m_nodes.
    m_nodes = std::move(nodes);
    m_rootValue = rootValue;
    m_collapsed.clear();
    m_rootCollapsed = false;
    m_attributeTexts.clear();
    m_attributeText.clear();
    // An attribute's value is its text node, as the DOM shows it.
    const std::function<void(const TXmlNodeSnapshot &)> attributeTexts =
        [&](const TXmlNodeSnapshot &n) {
            for (const TXmlNodeSnapshot &a : n.attributes) {
                // Only a childless attribute with a non-empty value gets a made-up #text child;
                // each one lives in m_attributeTexts until the next SetNodes.
                if (a.childNodes.isEmpty() && !a.nodeValue.isEmpty()) {
                    TXmlNodeSnapshot &text = m_attributeTexts.emplace_back();
                    text.nodeType = TXmlNodeSnapshot::Text;
                    text.nodeName = QStringLiteral("#text");
                    text.nodeValue = a.nodeValue;
                    m_attributeText.insert(&a, &text);
                }
            }
            for (const TXmlNodeSnapshot &c : n.childNodes)
                attributeTexts(c);
        };
    for (const TXmlNodeSnapshot &n : m_nodes)
        attributeTexts(n);
    m_rows.clear();
    // Rows are rebuilt from the root with every node expanded, since the collapse state was just
    // cleared.
    appendShown(nullptr, 0, m_rows);
    endResetModel();
}

int TNodeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TNodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_rows.size())
        return {};
    const Node &n = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return n.node ? NodeCaption(*n.node) : m_rootCaption;
    case ValueRole:
        return n.node ? NodeValue(*n.node) : NodeValueText(m_rootValue);
    case LevelRole:
        return n.level;
    case HasChildrenRole:
        return hasChildren(n);
    case ExpandedRole:
        // A node without children never reports itself as expanded, so no open box is drawn for
        // it.
        return n.expanded && hasChildren(n);
    default:
        return {};
    }
}

void TNodeListModel::SetExpanded(int row, bool expanded)
{
    // Nothing changes for a row out of range, a row already in that state, or a row without
    // children.
    if (row < 0 || size_t(row) >= m_rows.size() || m_rows[size_t(row)].expanded == expanded
        || !hasChildren(m_rows[size_t(row)]))
        return;
    Node &n = m_rows[size_t(row)];
    // Recorded first, because appendShown below reads it to decide whether this node shows its
    // children.
    if (n.node)
        expanded ? void(m_collapsed.remove(n.node)) : void(m_collapsed.insert(n.node));
    else
        m_rootCollapsed = !expanded;
    if (!expanded) {
        // Descendants are the run of following rows deeper than this one. Example: row 2 at level
        // 1, then rows 3 and 4 at level 2 and row 5 at level 1, gives end 5, so rows 3 and 4 go.
        size_t end = size_t(row) + 1;
        while (end < m_rows.size() && m_rows[end].level > n.level)
            ++end;
        n.expanded = false;
        if (end > size_t(row) + 1) {
            beginRemoveRows({}, row + 1, int(end) - 1);
            m_rows.erase(m_rows.begin() + row + 1, m_rows.begin() + qsizetype(end));
            endRemoveRows();
        }
    } else {
        std::vector<Node> shown;
        // Rebuilds the subtree from the remembered state, so descendants collapsed earlier stay
        // collapsed; the first entry is this row itself and is skipped.
        appendShown(n.node, n.level, shown);
        m_rows[size_t(row)].expanded = true;
        if (shown.size() > 1) {
            beginInsertRows({}, row + 1, row + int(shown.size()) - 1);
            m_rows.insert(m_rows.begin() + row + 1, shown.begin() + 1, shown.end());
            endInsertRows();
        }
    }
    const QModelIndex changed = index(row);
    // Repaints the row so its box shows the new state.
    emit dataChanged(changed, changed);
}

TContextTree::TContextTree(QWidget *parent)
    : QListView(parent), m_model(new TNodeListModel(QStringLiteral("Context"), this))
{
    setModel(m_model);
    setItemDelegate(new TNodeRowDelegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TContextTree::ShowContext(const TXmlNodeList &context)
{
    // The root row's value is the first node path, or empty for an empty context.
    m_model->SetNodes(context.nodes, context.isEmpty() ? QString() : context.firstNodePath);
}

void TContextTree::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        const int x = index.data(TNodeListModel::LevelRole).toInt() * kIndent + 4;
        // A press inside the 14-pixel box toggles the row without passing the press on, so the
        // selection does not move. Example: at level 2 the box spans x 40 to 53.
        if (event->position().x() >= x && event->position().x() < x + 14) {
            m_model->SetExpanded(index.row(), !index.data(TNodeListModel::ExpandedRole).toBool());
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void TContextTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        m_model->SetExpanded(index.row(), !index.data(TNodeListModel::ExpandedRole).toBool());
}

int ValueColumnLeft(int width, int level)
{
    // The value column starts at the larger of width minus 450 and two fifths of the width, but
    // never left of the caption start. Example: width 1000 gives 550 and width 500 gives 200,
    // while level 30 at width 500 gives 560.
    return qMax(level * kIndent + 20, qMax(width - kValueColumnWidth, width * 2 / 5));
}

void DrawNodeRow(QPainter *painter, const QWidget &viewport, const QRect &rect,
                 const TNodeRow &r)
{
    const int width = viewport.width();
    // The fill spans the whole viewport width from x 0, not just the item's rect.
    const QRect row(0, rect.top(), width, rect.height());
    const QPalette &palette = viewport.palette();
    painter->save();
    painter->fillRect(row, r.selected ? palette.highlight() : palette.base());
    const QPen grid(palette.mid().color());
    if (r.editing) {
        // The in-place editor is not covered: only the row's bottom line.
        painter->setPen(grid);
        painter->drawLine(0, row.bottom(), width, row.bottom());
        painter->restore();
        return;
    }
    const int indent = r.level * kIndent;
    const auto &pics = TCommonWorkSpaceData::instance().EditorPics;
    if (r.hasChildren)
        painter->drawPixmap(indent + 4, row.top() + 1, pics[r.expanded ? PicExpanded : PicCollapsed]);
    const int valueLeft = ValueColumnLeft(width, r.level);
    painter->setPen(r.selected ? palette.highlightedText().color() : palette.text().color());
    // The caption is clipped at the value column; the value starts 20 pixels past the separator
    // line.
    painter->drawText(QRect(indent + 20, row.top(), valueLeft - indent - 20, row.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, r.caption);
    painter->drawText(QRect(valueLeft + 20, row.top(), width - valueLeft - 20, row.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, r.value);
    painter->setPen(grid);
    // The separator starts one pixel above the row so the lines of adjacent rows join into one.
    painter->drawLine(valueLeft, row.top() - 1, valueLeft, row.bottom());
    painter->drawLine(0, row.bottom(), width, row.bottom());
    painter->restore();
}
