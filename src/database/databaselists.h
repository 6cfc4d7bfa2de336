#pragma once
// The connected database's table and column lists, through the query factory, with the
// statements of the connected database kind. The SQL completion reads them (through
// TDatabaseTableLists of database/ui).
#include <QString>

#include <memory>

class TConnectionState;
class TDataSet;
class TDataseProvider;

namespace DatabaseLists {

inline constexpr char kTableNameParam[] = ":table_name";

// The statements listing the tables and a table's columns for a database kind (DBActive);
// empty for a kind without them (0, or above 6).
QString TableListStatement(int dbActive);
QString ColumnListStatement(int dbActive);

// The open result of the table list, or nothing without a known database kind (the
// factory is then not asked) or without a session. Errors raise.
std::unique_ptr<TDataSet> OpenTableList(const TConnectionState &state,
                                        const TDataseProvider &provider);
// The same for the table's columns, the name put in place of ":table_name".
std::unique_ptr<TDataSet> OpenColumnList(const TConnectionState &state,
                                         const TDataseProvider &provider,
                                         const QString &table);

} // namespace DatabaseLists
