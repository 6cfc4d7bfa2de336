/*
 * TQueryModel keeps the query builder's content in one TQBModelData value. Each mutator checks its
 * names and indexes, changes the data and emits changed, plus columnAdded, fieldUnchecked or
 * tableRemoved when a grid column, a checked field or a window comes or goes. Windows are found by
 * name through a linear search, and addTable refuses a name already present. setChecked adds or
 * removes grid columns, removeColumn unchecks the field when its last column goes, and removeTable
 * drops the table's columns and links. fieldList and linkList build the plain lists that the
 * mapping reads.
 */
#include "generator/querymodel.h"

#include <algorithm>

const QStringList &TQueryModel::Operators()
{
    // A link's op is an index into this list; setLinkOperator and the file parser check it against
    // the list's size.
    static const QStringList ops = {"=", "<", ">", "<=", ">=", "<>"};
    return ops;
}

const QStringList &TQueryModel::JoinTexts()
{
    // Index 0 is empty because join type 0 is a WHERE condition.
    static const QStringList joins = {QString(), " LEFT OUTER JOIN ", " RIGHT OUTER JOIN ",
                                      " FULL OUTER JOIN "};
    return joins;
}

const QList<TQueryModel::MenuItem> &TQueryModel::FunctionMenu()
{
    // The value, not the caption, is what setFunction stores in the column; "No function" stores
    // an empty string.
    static const QList<MenuItem> items = {{"No function", ""}, {"Average", "Avg"},
                                          {"Count", "Count"},  {"Maximum", "Max"},
                                          {"Minimum", "Min"},  {"Sum", "Sum"}};
    return items;
}

const QList<TQueryModel::MenuItem> &TQueryModel::SortMenu()
{
    static const QList<MenuItem> items = {
        {"No Sort", ""}, {"Ascending", "Asc"}, {"Descending", "Desc"}};
    return items;
}

int TQueryModel::tableIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_data.tables.size(); ++i)
        if (m_data.tables[i].name == name)
            return int(i);
    return -1;
}

// The pointer points into the tables list, so it must not be kept across a change to that list.
const TQBTableWindow *TQueryModel::table(const QString &name) const
{
    const int i = tableIndex(name);
    return i < 0 ? nullptr : &m_data.tables[i];
}

// Example: fields {"id", "name"} become {"*", "id", "name"}, with checked {false, false, false};
// checked is sized after the prepend so both lists stay the same length.
bool TQueryModel::addTable(const QString &name, const QStringList &fields, int top, int left)
{
    if (name.isEmpty() || tableIndex(name) >= 0)
        return false;
    TQBTableWindow window;
    window.name = name;
    window.alias = name;
    window.top = top;
    window.left = left;
    window.fields = fields;
    if (window.fields.value(0) != QLatin1String("*"))
        window.fields.prepend(QStringLiteral("*"));
    window.checked = QList<bool>(window.fields.size(), false);
    m_data.tables.append(window);
    emit changed();
    return true;
}

void TQueryModel::removeTable(const QString &name)
{
    const int index = tableIndex(name);
    if (index < 0)
        return;
    // Columns and links go before the window, and listeners hear tableRemoved before changed; no
    // fieldUnchecked is sent for the dropped columns.
    m_data.columns.removeIf([&](const TQBColumn &c) { return c.table == name; });
    m_data.links.removeIf(
        [&](const TQBLinkItem &l) { return l.table1 == name || l.table2 == name; });
    m_data.tables.removeAt(index);
    emit tableRemoved(name);
    emit changed();
}

void TQueryModel::moveTable(const QString &name, int top, int left)
{
    const int index = tableIndex(name);
    if (index < 0)
        return;
    TQBTableWindow &window = m_data.tables[index];
    // An unchanged position emits nothing, so views do not redraw.
    if (window.top == top && window.left == left)
        return;
    window.top = top;
    window.left = left;
    emit changed();
}

void TQueryModel::resizeTable(const QString &name, int width, int height)
{
    const int index = tableIndex(name);
    if (index < 0)
        return;
    TQBTableWindow &window = m_data.tables[index];
    if (window.width == width && window.height == height)
        return;
    window.width = width;
    window.height = height;
    emit changed();
}

void TQueryModel::setChecked(const QString &table, int field, bool checked)
{
    const int index = tableIndex(table);
    // The bounds check comes first because checked is indexed in step with fields.
    if (index < 0 || field < 0 || field >= m_data.tables[index].fields.size())
        return;
    TQBTableWindow &window = m_data.tables[index];
    if (window.checked[field] == checked)
        return;
    window.checked[field] = checked;
    const QString name = window.fields[field];
    if (checked) {
        m_data.columns.append({name, table, ShowMark, {}, {}, {}});
        emit columnAdded(name, table);
    } else {
        // Unchecking removes every column of that field, including any extra ones added with
        // insertColumn.
        m_data.columns.removeIf(
            [&](const TQBColumn &c) { return c.table == table && c.field == name; });
        emit fieldUnchecked(name, table);
    }
    emit changed();
}

bool TQueryModel::addLink(const QString &table1, int field1, const QString &table2, int field2,
                          int op, int join)
{
    const TQBTableWindow *first = table(table1);
    const TQBTableWindow *second = table(table2);
    // Comparing window pointers means a table cannot be linked to itself.
    if (!first || !second || first == second || field1 < 0 || field1 >= first->fields.size()
        || field2 < 0 || field2 >= second->fields.size())
        return false;
    // The link starts with op and join 0, and the setters then apply the given values. They ignore
    // values out of range, so op 9 leaves 0; changed may be emitted up to three times.
    m_data.links.append({table1, field1, table2, field2, 0, 0});
    setLinkOperator(int(m_data.links.size() - 1), op);
    setLinkJoin(int(m_data.links.size() - 1), join);
    emit changed();
    return true;
}

void TQueryModel::setLinkOperator(int link, int op)
{
    if (link >= 0 && link < m_data.links.size() && op >= 0 && op < Operators().size()) {
        m_data.links[link].op = op;
        emit changed();
    }
}

void TQueryModel::setLinkJoin(int link, int join)
{
    if (link >= 0 && link < m_data.links.size() && join >= 0 && join < JoinTexts().size()) {
        m_data.links[link].join = join;
        emit changed();
    }
}

void TQueryModel::removeLink(int link)
{
    if (link >= 0 && link < m_data.links.size()) {
        m_data.links.removeAt(link);
        emit changed();
    }
}

void TQueryModel::setRow(int column, QString TQBColumn::*row, const QString &value)
{
    // The member pointer selects which row string is compared and written; changed is emitted only
    // on a real change.
    if (validColumn(column) && m_data.columns[column].*row != value) {
        m_data.columns[column].*row = value;
        emit changed();
    }
}

void TQueryModel::setFunction(int column, const QString &function)
{
    setRow(column, &TQBColumn::function, function);
}

void TQueryModel::setSort(int column, const QString &sort)
{
    setRow(column, &TQBColumn::sort, sort);
}

void TQueryModel::toggleShow(int column)
{
    if (validColumn(column))
        setRow(column, &TQBColumn::show,
               m_data.columns[column].show.isEmpty() ? ShowMark : QString());
}

void TQueryModel::toggleGroup(int column)
{
    if (validColumn(column))
        setRow(column, &TQBColumn::group,
               m_data.columns[column].group.isEmpty() ? GroupMark : QString());
}

void TQueryModel::uncheckField(const QString &table, const QString &field)
{
    const int index = tableIndex(table);
    if (index < 0)
        return;
    TQBTableWindow &window = m_data.tables[index];
    const int f = int(window.fields.indexOf(field));
    // Only the flag is cleared; columns are left alone, and a signal is sent only when the field
    // was checked.
    if (f >= 0 && window.checked[f]) {
        window.checked[f] = false;
        emit fieldUnchecked(field, table);
    }
}

void TQueryModel::removeColumn(int column)
{
    if (!validColumn(column))
        return;
    // The column is taken out first, so the search below sees only the columns that remain.
    const TQBColumn removed = m_data.columns.takeAt(column);
    const bool shownElsewhere = std::any_of(
        m_data.columns.cbegin(), m_data.columns.cend(),
        [&](const TQBColumn &c) { return c.table == removed.table && c.field == removed.field; });
    if (!shownElsewhere)
        uncheckField(removed.table, removed.field);
    emit changed();
}

void TQueryModel::insertColumn(int number, const TQBColumn &column)
{
    // Example: number 0 inserts at index 0, and number 10 with 3 columns appends at index 3. The
    // field's checked flag is not set here.
    const qsizetype at = std::clamp<qsizetype>(number - 1, 0, m_data.columns.size());
    m_data.columns.insert(at, column);
    emit columnAdded(column.field, column.table);
    emit changed();
}

void TQueryModel::clear()
{
    // The old windows are copied first, so every tableRemoved can still name its table while
    // listeners already see the empty model.
    const QList<TQBTableWindow> old = m_data.tables;
    m_data = TQBModelData();
    for (const TQBTableWindow &window : old)
        emit tableRemoved(window.name);
    emit changed();
}

void TQueryModel::assign(const TQBModelData &data)
{
    // New tables are announced only through changed; the old ones each get tableRemoved and each
    // new column gets columnAdded.
    const QList<TQBTableWindow> old = m_data.tables;
    m_data = data;
    for (const TQBTableWindow &window : old)
        emit tableRemoved(window.name);
    for (const TQBColumn &column : m_data.columns)
        emit columnAdded(column.field, column.table);
    emit changed();
}

TQBFields TQueryModel::fieldList() const
{
    TQBFields fields;
    // One entry per grid column, in grid order, with duplicates included.
    for (const TQBColumn &column : m_data.columns)
        fields.append({column.table, column.field});
    return fields;
}

TQBLinks TQueryModel::linkList() const
{
    TQBLinks links;
    for (const TQBLinkItem &link : m_data.links) {
        const TQBTableWindow *first = table(link.table1);
        const TQBTableWindow *second = table(link.table2);
        // Field indexes become names; an unknown table or an index out of range gives an empty
        // name through value().
        links.append({link.table1, link.table2,
                      first ? first->fields.value(link.field1) : QString(),
                      second ? second->fields.value(link.field2) : QString()});
    }
    return links;
}
