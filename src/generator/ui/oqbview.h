#pragma once
// The query builder's view over a query model, as forms: the database's table list, the
// query area (the added tables, each a list of checkable fields), the links between fields
// of two tables with their operator and join type, and the column grid with its menus.
// Table windows are list entries, not drawn or dragged; their stored positions are kept.
#include <QTableWidget>
#include <QWidget>

class QComboBox;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TOQBFormCore;

// The column grid: one grid column per query column, rows field, table, show, sort,
// function and group; a grid without columns shows one blank column marked "empty". Its
// menu acts on the column it was opened on.
class TOQBColumnGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TOQBColumnGrid(TOQBFormCore &core, QWidget *parent = nullptr);
    void refresh();
    // The menu for a grid column (0 is the first query column); null on the empty grid.
    QMenu *menuFor(int column);

private:
    TOQBFormCore &m_core;
    QMenu *m_menu = nullptr;
};

class TOQBView : public QWidget {
    Q_OBJECT
public:
    explicit TOQBView(TOQBFormCore &core, QWidget *parent = nullptr);

    QListWidget *QBTables = nullptr;  // the database's tables
    QTreeWidget *QBArea = nullptr;    // the added tables and their fields
    QPushButton *btnAddTable = nullptr;
    QPushButton *btnRemoveTable = nullptr;
    QTableWidget *QBLinks = nullptr;  // one row per link
    // The link being made: first table and field, operator, second table and field, join.
    QComboBox *cbTable1 = nullptr, *cbField1 = nullptr, *cbOperator = nullptr;
    QComboBox *cbTable2 = nullptr, *cbField2 = nullptr, *cbJoin = nullptr;
    QPushButton *btnAddLink = nullptr;
    QPushButton *btnRemoveLink = nullptr;

    // Shows the engine's table list again.
    void refreshTables();
    // Shows the model again (tables, fields, links).
    void refresh();
    // Adds the table with its fields, below the last added one.
    bool addTable(const QString &table);

private:
    void areaItemChanged(QTreeWidgetItem *item, int column);
    void removeSelectedTable();
    void addLink();
    void fillFields(QComboBox *tables, QComboBox *fields);

    TOQBFormCore &m_core;
    bool m_refreshing = false;
};
