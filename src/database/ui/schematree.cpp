/*
 * Builds the schema tree and fills it lazily. LoadSchemaTree puts one node per table under the
 * root, each with a child whose image is -1, so every table shows as expandable. Expanding a table
 * reaches treeViewExpanding through the itemExpanded connection made in the constructor. That call
 * asks the same provider for the table's columns and puts field/type pairs in place of the table's
 * children.
 */
#include "schematree.h"

#include "database/connectionstate.h"
#include "xmleditor/editorcompletion.h"

namespace {
QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &text, int image)
{
    auto *item = new QTreeWidgetItem(parent, {text});
    item->setData(0, TSchemaTree::kImageRole, image);
    return item;
}

// Counts the steps up to a top-level item: the root is 0, a table 1, a field 2, a type 3.
int level(const QTreeWidgetItem *item)
{
    int depth = 0;
    for (; item->parent(); item = item->parent())
        ++depth;
    return depth;
}
} // namespace

TSchemaTree::TSchemaTree(ITableListProvider &lists, const TConnectionState &state,
                         QWidget *parent)
    : QTreeWidget(parent), m_lists(lists), m_state(state)
{
    setObjectName(QStringLiteral("treeView"));
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    m_root = new QTreeWidgetItem(this, {QStringLiteral("Tables")});
    m_root->setData(0, kImageRole, int(RootImage));
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *item) { treeViewExpanding(item); });
}

void TSchemaTree::LoadSchemaTree()
{
    // takeChildren only detaches the items, so they are deleted here; clearing comes before the
    // connection check, so a reload while disconnected leaves the root empty.
    qDeleteAll(m_root->takeChildren());
    if (!m_state.isConnect)
        return;
    std::optional<QStringList> tables;
    // A thrown exception and an empty optional both end with an empty root.
    try {
        tables = m_lists.OpenTableList();
    } catch (const std::exception &) {
        tables.reset();
    }
    if (!tables)
        return;
    for (const QString &table : *tables)
        node(node(m_root, table, TableImage), table, -1);
    m_root->setExpanded(true);
}

void TSchemaTree::treeViewExpanding(QTreeWidgetItem *item)
{
    // Only tables load columns; expanding a field (level 2) returns at once.
    if (item == m_root || level(item) >= 2)
        return;
    std::vector<TColumnInfo> columns;
    try {
        columns = m_lists.OpenColumnList(item->text(0));
    } catch (const std::exception &e) {
        // Fields read before stay; a table never read shows why instead of its stand-in
        // child, which keeps the table expandable for another try.
        if (item->childCount() == 1 && item->child(0)->data(0, kImageRole).toInt() == -1)
            item->child(0)->setText(0, QString::fromLocal8Bit(e.what()));
        return;
    }
    qDeleteAll(item->takeChildren());
    for (const TColumnInfo &column : columns)
        node(node(item, column.Field, FieldImage), column.Type, TypeImage);
}
