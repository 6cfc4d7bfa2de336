/*
 * Turns node snapshots into the items of a two-column QTreeWidget. Captions come from NodeCaption,
 * values from NodeValue cut by NodeValueText, and nodeItem builds each item recursively with
 * attributes before children. TNodeTree draws every row itself through DrawNodeRow and sets its
 * two column widths on each resize. Only top-level captions may be edited: edit records the item
 * in m_edited, and closeEditor clears it and reports the text through nodeEdited.
 */
#include "debugger/ui/nodetree.h"

#include "debugger/ui/contexttree.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QResizeEvent>

namespace {
constexpr int kIndent = 18;
} // namespace

QString NodeCaption(const TXmlNodeSnapshot &node)
{
    switch (node.nodeType) {
    case TXmlNodeSnapshot::Element:
        return QLatin1Char('<') + node.nodeName + QLatin1Char('>');
    case TXmlNodeSnapshot::Attribute:
        return QLatin1Char('@') + node.nodeName;
    case TXmlNodeSnapshot::EntityReference:
        return QLatin1Char('&') + node.nodeName;
    case TXmlNodeSnapshot::Entity:
    case TXmlNodeSnapshot::DocumentType:
        return QStringLiteral("<!") + node.nodeName + QStringLiteral("!>");
    case TXmlNodeSnapshot::ProcessingInstruction:
        return QStringLiteral("<?") + node.nodeName + QStringLiteral("?>");
    default:
        return node.nodeName;
    }
}

QString NodeValueText(const QString &text)
{
    QString value;
    // Reserves no more than 511 characters, since the loop never keeps more. Only TAB, LF and CR
    // are dropped; spaces stay. Example: a 2000-character text with none of them stops after its
    // first 511 characters.
    value.reserve(qMin<qsizetype>(text.size(), MaxNodeValueLength));
    for (QChar c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        value += c;
        if (value.size() == MaxNodeValueLength)
            break;
    }
    return value;
}

TNodeTree::TNodeTree(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    // No branch decoration comes from the style: drawRow paints the whole row, expand picture
    // included.
    setRootIsDecorated(false);
    setIndentation(kIndent);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    // Expanding or collapsing a node repaints the tree.
    connect(this, &QTreeWidget::itemExpanded, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QTreeWidget::itemCollapsed, viewport(), qOverload<>(&QWidget::update));
    // A double click on any row flips its expansion. Edits never start from clicks, because the
    // edit triggers are off.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item, int) {
        item->setExpanded(!item->isExpanded());
    });
}

void TNodeTree::SetNodeValue(QTreeWidgetItem *node, const QString &text)
{
    node->setText(1, NodeValueText(text));
}

QString NodeValue(const TXmlNodeSnapshot &n)
{
    // Asks the snapshot for a serialisation prefix of 1022 characters, then 8176, 65408 and so on.
    // It stops once stripping still leaves 511 characters, or once the prefix comes back shorter
    // than asked, which is taken as the whole serialisation. Example: if the first 1022 characters
    // are half tabs and line breaks, fewer than 511 remain, so 8176 are asked for next.
    for (qsizetype length = 2 * MaxNodeValueLength;; length *= 8) {
        const QString prefix = n.xmlPrefix(length);
        const QString value = NodeValueText(prefix);
        if (value.size() >= MaxNodeValueLength || prefix.size() < length)
            return value;
    }
}

namespace {

QTreeWidgetItem *nodeItem(const TXmlNodeSnapshot &n)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, NodeCaption(n));
    item->setText(1, NodeValue(n));
    QList<QTreeWidgetItem *> children;
    children.reserve(n.attributes.size() + n.childNodes.size());
    // An element shows its attributes before its children.
    for (const TXmlNodeSnapshot &a : n.attributes)
        children.append(nodeItem(a));
    for (const TXmlNodeSnapshot &c : n.childNodes)
        children.append(nodeItem(c));
    // An attribute's value is its text node, as the DOM shows it.
    if (n.nodeType == TXmlNodeSnapshot::Attribute && n.childNodes.isEmpty()
        && !n.nodeValue.isEmpty()) {
        // The synthetic text node lives only for this call: nodeItem copies its caption and value
        // into the new item at once.
        TXmlNodeSnapshot text;
        text.nodeType = TXmlNodeSnapshot::Text;
        text.nodeName = QStringLiteral("#text");
        text.nodeValue = n.nodeValue;
        children.append(nodeItem(text));
    }
    item->addChildren(children);
    return item;
}

} // namespace

void TNodeTree::AddNodeListToTree(QTreeWidgetItem *parent, const QList<TXmlNodeSnapshot> &nodes)
{
    QList<QTreeWidgetItem *> items;
    items.reserve(nodes.size());
    for (const TXmlNodeSnapshot &n : nodes)
        items.append(nodeItem(n));
    // Inserted as the first children, in document order.
    parent->insertChildren(0, items);
}

void TNodeTree::FreeNodeValues(QTreeWidgetItem *node)
{
    // takeChildren detaches every child and qDeleteAll frees each one with its subtree. The node
    // itself stays in the tree, with an empty value.
    qDeleteAll(node->takeChildren());
    node->setText(1, QString());
}

QTreeWidgetItem *TNodeTree::CopySubtree(QTreeWidgetItem *destination, const QTreeWidgetItem *source)
{
    QList<QTreeWidgetItem *> copies;
    // clone copies an item together with all its children, so each child subtree is copied whole
    // and source is left untouched.
    for (int i = 0; i < source->childCount(); ++i)
        copies.append(source->child(i)->clone());
    destination->insertChildren(0, copies);
    return destination;
}

QTreeWidgetItem *TNodeTree::FindTopNode(const QString &name, bool add, const QString &prefix)
{
    // Searches from the last top-level item backwards, so among duplicate captions the newest
    // wins. Example: prefix "$" and name "x" look for the caption "$x".
    const QString key = prefix + name;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        if (topLevelItem(i)->text(0) == key)
            return topLevelItem(i);
    return add ? AddTopNode(key) : nullptr;
}

QTreeWidgetItem *TNodeTree::AddTopNode(const QString &caption)
{
    auto *item = new QTreeWidgetItem(QStringList{caption});
    // Editability is fixed when the item is made: a later setTopLevelEditable doesn't change items
    // that already exist.
    if (m_editable)
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    addTopLevelItem(item);
    return item;
}

void TNodeTree::Empty()
{
    m_edited = nullptr;
    clear();
}

bool TNodeTree::EditNode(QTreeWidgetItem *node)
{
    // The result is true only when edit below accepted the node and stored it in m_edited.
    if (!node || !m_editable || node->parent())
        return false;
    setCurrentItem(node);
    editItem(node, 0);
    return m_edited == node;
}

bool TNodeTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // Only top-level nodes are edited, and only when asked for (never by a click).
    QTreeWidgetItem *item = itemFromIndex(index);
    // Every edit request passes here, editItem's included. Column 1, the value, is never edited.
    if (!m_editable || !item || item->parent() || index.column() != 0)
        return false;
    if (!QTreeWidget::edit(index, trigger, event))
        return false;
    m_edited = item;
    return true;
}

void TNodeTree::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTreeWidgetItem *item = m_edited;
    QString text;
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        text = line->text();
    QTreeWidget::closeEditor(editor, hint);
    // Cleared before the signal, so a handler may delete the node (a blank entry is deleted)
    // without m_edited still pointing at it. An edit ended with RevertModelCache reports nothing.
    m_edited = nullptr;
    if (item && hint != QAbstractItemDelegate::RevertModelCache)
        emit nodeEdited(item, text);
}

void TNodeTree::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    const int width = viewport()->width();
    // Both columns use the level-0 split. Column 1 takes the rest of the viewport and never gets a
    // negative width.
    const int valueLeft = ValueColumnLeft(width, 0);
    setColumnWidth(0, valueLeft);
    setColumnWidth(1, qMax(0, width - valueLeft));
}

void TNodeTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const
{
    const QTreeWidgetItem *item = itemFromIndex(index);
    if (!item)
        return;
    TNodeRow row;
    // The level counts ancestors: 0 for a top-level node, 1 for its children, and so on.
    for (const QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        ++row.level;
    row.hasChildren = item->childCount() > 0;
    row.expanded = item->isExpanded();
    row.selected = selectionModel()->isSelected(index);
    row.editing = item == m_edited;
    row.caption = item->text(0);
    row.value = item->text(1);
    DrawNodeRow(painter, *viewport(), option.rect, row);
}
