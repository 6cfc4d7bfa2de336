#pragma once
// TContextTree: the "Context " page, the nodes of the stop's context under one root node
// "Context" whose value is the first node's path, shown fully expanded. The tree reads
// its rows from the snapshot as the view asks for them: a context of a whole large
// document costs a small record per node, and captions and values only for the rows
// drawn.
#include "common/debugrecords.h"

#include <QAbstractItemModel>
#include <QTreeView>

#include <memory>
#include <vector>

class TNodeListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TNodeListModel(const QString &rootCaption, QObject *parent = nullptr);
    ~TNodeListModel() override;

    // The nodes under the root, the root's value beside them.
    void SetNodes(QList<TXmlNodeSnapshot> nodes, const QString &rootValue);
    // No nodes under the root, and no value.
    void Clear() { SetNodes({}, QString()); }
    QModelIndex RootIndex() const { return createIndex(0, 0, m_root.get()); }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex & = {}) const override { return 2; }
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    struct Row;
    Row *rowOf(const QModelIndex &index) const;
    const std::vector<std::unique_ptr<Row>> &children(Row *row) const;

    QString m_rootCaption;
    QString m_rootValue;
    QList<TXmlNodeSnapshot> m_nodes;
    std::unique_ptr<Row> m_root;
};

class TContextTree : public QTreeView {
    Q_OBJECT
public:
    explicit TContextTree(QWidget *parent = nullptr);
    TNodeListModel *Model() const { return m_model; }
    // Shows the context, fully expanded.
    void ShowContext(const TXmlNodeList &context);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TNodeListModel *m_model;
};

// Draws one row of a node tree: the expand picture, the caption in the name column, the
// value in the last 450 pixels, and the grid lines; only the bottom line while the row is
// being edited.
void DrawNodeRow(const QTreeView &view, QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index, bool editing);
