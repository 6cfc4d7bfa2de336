#pragma once
// The query builder's model: table windows with their checkable field lists, links between
// fields of two windows, and the column grid. It tells listeners (the mapping grid) when a
// grid column comes, when a field is unchecked and when a table window goes.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One table window: its name, alias (the name itself), position in the query area
// (including the scroll offset), size (0 while it fits its fields; the model file keeps
// positions only) and its field list, "*" first, each checked or not.
struct TQBTableWindow {
    QString name;
    QString alias;
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    QStringList fields;
    QList<bool> checked;
};

// A link between a field of one window and a field of another, by index in each list.
struct TQBLinkItem {
    QString table1;
    int field1 = 0;
    QString table2;
    int field2 = 0;
    int op = 0;   // index into TQueryModel::Operators()
    int join = 0; // 0 a WHERE condition, 1 left, 2 right, 3 full outer join
};

// One grid column: rows 0 to 5 of the column grid.
struct TQBColumn {
    QString field;
    QString table;
    QString show;     // "Show" or empty
    QString sort;     // empty, "Asc" or "Desc"
    QString function; // empty, "Avg", "Count", "Max", "Min" or "Sum"
    QString group;    // "Group" or empty
};

// The model's content as a value: what a model file holds besides the view's options.
struct TQBModelData {
    QList<TQBTableWindow> tables;
    QList<TQBLinkItem> links;
    QList<TQBColumn> columns;
};

// The mapping reads these lists, built afresh from the model.
struct TQBField {
    QString tableName;
    QString fieldName;
};
using TQBFields = QList<TQBField>;

struct TQBLink {
    QString table1;
    QString table2;
    QString field1;
    QString field2;
};
using TQBLinks = QList<TQBLink>;

class TQueryModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static inline const QString ShowMark = QStringLiteral("Show");
    static inline const QString GroupMark = QStringLiteral("Group");
    // The operators of links, by index. "<=" and ">=" are what SQL understands.
    static const QStringList &Operators();
    // The join texts by join type; type 0 is a WHERE condition and has none.
    static const QStringList &JoinTexts();
    // The column grid's menus: each item's caption and the value it puts into its row.
    struct MenuItem {
        QString caption;
        QString value;
    };
    static const QList<MenuItem> &FunctionMenu(); // row 4
    static const QList<MenuItem> &SortMenu();     // row 3
    static inline const QString GroupCaption = QStringLiteral("Group");
    static inline const QString ShowCaption = QStringLiteral("Show");
    static inline const QString RemoveCaption = QStringLiteral("Remove");

    const TQBModelData &data() const { return m_data; }
    const QList<TQBTableWindow> &tables() const { return m_data.tables; }
    const QList<TQBLinkItem> &links() const { return m_data.links; }
    const QList<TQBColumn> &columns() const { return m_data.columns; }
    // The grid without columns shows one blank column marked "empty".
    bool gridEmpty() const { return m_data.columns.isEmpty(); }
    int tableIndex(const QString &name) const;
    const TQBTableWindow *table(const QString &name) const;

    // Adds a window for the table with its field list ("*" is put first when missing),
    // nothing checked. A table already in the model is not added twice: returns false.
    bool addTable(const QString &name, const QStringList &fields, int top = 0, int left = 0);
    // Removes the window, its grid columns and its links.
    void removeTable(const QString &name);
    void moveTable(const QString &name, int top, int left);
    void resizeTable(const QString &name, int width, int height);
    // Checking a field appends a shown grid column for it; unchecking removes its columns.
    void setChecked(const QString &table, int field, bool checked);

    // A link between two different windows' fields; false when either end does not exist.
    bool addLink(const QString &table1, int field1, const QString &table2, int field2,
                 int op = 0, int join = 0);
    void setLinkOperator(int link, int op);
    void setLinkJoin(int link, int join);
    void removeLink(int link);

    // The column grid's menus, on the column at index (0 is grid column 1).
    void setFunction(int column, const QString &function);
    void setSort(int column, const QString &sort);
    void toggleShow(int column);
    void toggleGroup(int column);
    // Removes the column; when no other column shows the same field of the same table,
    // the field is unchecked in its window.
    void removeColumn(int column);
    // Inserts a column at the given 1-based grid number (clamped to the grid).
    void insertColumn(int number, const TQBColumn &column);

    // Empties the model, telling listeners that every table went.
    void clear();
    // Replaces the content (an opened file): the old tables go, the new columns come.
    void assign(const TQBModelData &data);

    TQBFields fieldList() const;
    TQBLinks linkList() const;

signals:
    void columnAdded(const QString &field, const QString &table);
    void fieldUnchecked(const QString &field, const QString &table);
    void tableRemoved(const QString &table);
    // Any change of tables, links or columns, for views to redraw.
    void changed();

private:
    void setRow(int column, QString TQBColumn::*row, const QString &value);
    bool validColumn(int column) const { return column >= 0 && column < m_data.columns.size(); }
    void uncheckField(const QString &table, const QString &field);

    TQBModelData m_data;
};
