/*
 * Turns the data sets from DatabaseLists into plain lists for ITableListProvider by reading each
 * set from its current row to its end.
 */
#include "database/ui/tablelists.h"

#include "database/databaselists.h"
#include "database/dataset.h"

std::optional<QStringList> TDatabaseTableLists::OpenTableList()
{
    const std::unique_ptr<TDataSet> set = DatabaseLists::OpenTableList(m_state, m_provider);
    if (!set)
        return std::nullopt;
    QStringList names;
    const int name = set->FieldIndex(QStringLiteral("Name"));
    // A missing "Name" column (index -1) ends the loop at once and gives an empty list;
    // std::nullopt comes only when no set was opened.
    for (; name >= 0 && !set->Eof(); set->Next())
        names << set->FieldText(name);
    return names;
}

std::vector<TColumnInfo> TDatabaseTableLists::OpenColumnList(const QString &table)
{
    const std::unique_ptr<TDataSet> set =
        DatabaseLists::OpenColumnList(m_state, m_provider, table);
    std::vector<TColumnInfo> columns;
    if (!set)
        return columns;
    const int field = set->FieldIndex(QStringLiteral("Field"));
    const int type = set->FieldIndex(QStringLiteral("Type"));
    // A missing "Field" or "Type" column still gives one entry per row, with that text empty.
    for (; !set->Eof(); set->Next())
        columns.push_back({field >= 0 ? set->FieldText(field) : QString(),
                           type >= 0 ? set->FieldText(type) : QString()});
    return columns;
}
