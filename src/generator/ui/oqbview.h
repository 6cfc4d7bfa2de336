#pragma once
// The query builder's view over a query model: the database's table list beside the query
// area (table windows and link lines), and the column grid with its menus.
#include "generator/ui/oqbarea.h"

#include <QTableWidget>
#include <QWidget>

class QMenu;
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
    TOQBView(TOQBFormCore &core, TOQBArea::TGuard guard, QWidget *parent = nullptr);

    TOQBTableList *QBTables = nullptr; // the database's tables
    TOQBArea *QBArea = nullptr;        // the query area

    // Shows the engine's table list again.
    void refreshTables();
    // Adds the table with its fields, below the last added one.
    bool addTable(const QString &table);

private:
    TOQBFormCore &m_core;
    TOQBArea::TGuard m_guard;
};
