#pragma once
// Build SQL: the lists the query model gives (columns, from, where, group by, order by),
// the statement composed from them and its layout.
#include "database/dataseprovider.h"
#include "generator/querymodel.h"

#include <QString>
#include <QStringList>

#include <optional>

struct TQBSqlLists {
    QStringList columns;         // table.field of each shown column
    QStringList columnTables;    // its table
    QStringList columnFunctions; // its function, may be empty
    QStringList from;
    QStringList where;
    QStringList groupBy;
    QStringList orderBy;
};

namespace QBSql {

inline constexpr char NoColumnsText[] = "Columns are not selected.";

using Dialect = TDataseProvider::Dialect;

// A name as it goes into the statement: a plain name as it is, any other quoted the way
// the query factory quotes names ("*" stays bare).
QString QuoteName(Dialect dialect, const QString &name);

// The lists of the model. Tables are named by their alias when useAliases is set. A
// link's outer join puts both tables into one from entry; joins that share a table are
// chained into one entry, so no table appears twice. Ordering by a shown column with a
// function uses its position among the shown columns.
TQBSqlLists BuildLists(const TQBModelData &model, bool useAliases, Dialect dialect);
// SELECT columns FROM from [WHERE w AND w] [GROUP BY g] [ORDER BY o], a column with a
// function as FUNC(table.field) (FUNC(*) for a table's "*"); clauses on lines of their own.
QString Compose(const TQBSqlLists &lists);
// Double blanks become one, LF CR pairs go, every "," is followed by a line feed; quoted
// names are left as they are.
QString PostProcess(const QString &sql);
// The statement of the model, or nothing when no column is shown (NoColumnsText).
std::optional<QString> Build(const TQBModelData &model, bool useAliases, Dialect dialect);

} // namespace QBSql
