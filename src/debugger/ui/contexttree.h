#pragma once
// TContextTree: the "Context " page, the nodes of the stop's context under one root node
// "Context" whose value is the first node's path, shown fully expanded. The rows are the
// tree's nodes in document order as shown (each with its level), made from the snapshot
// in one pass: a context of a whole large document costs a small record per node, and
// captions and values are made only for the rows drawn. A click on a node's expand
// picture (or a double click on the node) collapses or expands it.
#include "common/debugrecords.h"

#include <QAbstractListModel>
#include <QListView>

#include <deque>
#include <vector>

class TNodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LevelRole = Qt::UserRole, HasChildrenRole, ExpandedRole, ValueRole };

    explicit TNodeListModel(const QString &rootCaption, QObject *parent = nullptr);

    // The nodes under the root, the root's value beside them, everything expanded.
    void SetNodes(QList<TXmlNodeSnapshot> nodes, const QString &rootValue);
    void Clear() { SetNodes({}, QString()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the caption; ValueRole: the value; LevelRole: 0 for the root.
    QVariant data(const QModelIndex &index, int role) const override;
    // Shows or hides the row's descendants (their own states kept).
    void SetExpanded(int row, bool expanded);

private:
    struct Node {
        const TXmlNodeSnapshot *node; // none for the root
        int level;
        bool expanded;
    };
    // The node and its shown descendants in document order, attributes first.
    void appendShown(const TXmlNodeSnapshot *node, int level, std::vector<Node> &out);
    std::vector<const TXmlNodeSnapshot *> childrenOf(const TXmlNodeSnapshot *node);
    bool hasChildren(const Node &n) const;

    QString m_rootCaption;
    QString m_rootValue;
    QList<TXmlNodeSnapshot> m_nodes;
    std::deque<TXmlNodeSnapshot> m_attributeTexts; // an attribute's text, a row of its own
    std::vector<Node> m_rows;
    // Collapsed nodes stay collapsed while their parent is collapsed and expanded again.
    QSet<const TXmlNodeSnapshot *> m_collapsed;
    bool m_rootCollapsed = false;
    QHash<const TXmlNodeSnapshot *, const TXmlNodeSnapshot *> m_attributeText;
};

class TContextTree : public QListView {
    Q_OBJECT
public:
    explicit TContextTree(QWidget *parent = nullptr);
    TNodeListModel *Model() const { return m_model; }
    // Shows the context, fully expanded.
    void ShowContext(const TXmlNodeList &context);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TNodeListModel *m_model;
};

class QTreeView;
class QPainter;
class QStyleOptionViewItem;
// Where the value column of a node tree starts in a row of the given level, for a
// viewport of the given width: the value takes the last 450 pixels when the names keep
// two fifths of the width beside them, else the names keep those two fifths and the
// value takes what is left.
int ValueColumnLeft(int width, int level);
// Draws one row of a node tree over the viewport's width: the expand picture, the caption
// in the name column, the value in the value column, and the grid lines; only the bottom
// line while the row is being edited.
struct TNodeRow {
    int level = 0;
    bool hasChildren = false;
    bool expanded = false;
    bool selected = false;
    bool editing = false;
    QString caption;
    QString value;
};
void DrawNodeRow(QPainter *painter, const QWidget &viewport, const QRect &rect,
                 const TNodeRow &row);
