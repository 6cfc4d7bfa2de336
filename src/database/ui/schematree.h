#pragma once
// The connected database's schema as a tree: the root "Tables", a node per table with a
// stand-in child until it is first expanded, and under a table its fields, each with its
// type. A table's fields are read again at every expansion. Each node's image index (of
// the main window's 16-pixel images) is kept in kImageRole.
#include <QTreeWidget>

class ITableListProvider;
class TConnectionState;

class TSchemaTree : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kImageRole = Qt::UserRole + 1;
    enum Image { RootImage = 63, TableImage = 115, FieldImage = 128, TypeImage = 102 };

    TSchemaTree(ITableListProvider &lists, const TConnectionState &state,
                QWidget *parent = nullptr);

    QTreeWidgetItem *root() const { return m_root; }
    // Empties the root and, when connected, lists the tables under it.
    void LoadSchemaTree();
    // Reads the table's fields in place of its children; a failure keeps them.
    void treeViewExpanding(QTreeWidgetItem *item);

private:
    ITableListProvider &m_lists;
    const TConnectionState &m_state;
    QTreeWidgetItem *m_root;
};
