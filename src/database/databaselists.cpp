/*
 * Picks the SQL that lists tables or a table's columns by the database kind number held in the
 * connection state, and opens it through the provider. The kind selects only the statement text;
 * the provider's own dialect decides how the table name is put into it.
 */
#include "database/databaselists.h"

#include "database/connectionstate.h"
#include "database/dataseprovider.h"

namespace DatabaseLists {

QString TableListStatement(int dbActive)
{
    switch (dbActive) {
    case 1:
        return QStringLiteral("show table status");
    case 2:
        return QStringLiteral("SELECT TABLE_NAME \"Name\", COMMENTS FROM user_tab_comments "
                              "WHERE table_type ='TABLE'");
    case 3:
    // Kinds that share a case (3 and 4, 5 and 6) run the same statement.
    case 4:
        return QStringLiteral("SELECT tablename as name, tablename as comment FROM pg_tables "
                              "where tableowner = user");
    case 5:
    case 6:
        return QStringLiteral("select rdb$relation_name as name,''as comment from "
                              "rdb$relations where rdb$relation_name not like ('RDB$%')");
    default:
        // Negative kinds fall here as well, along with 0 and those above 6.
        return QString();
    }
}

QString ColumnListStatement(int dbActive)
{
    switch (dbActive) {
    case 1:
        return QStringLiteral("show columns from :table_name");
    case 2:
        return QStringLiteral("SELECT  column_name \"Field\", data_type \"Type\" FROM "
                              "user_tab_columns WHERE table_name = :table_name");
    case 3:
    case 4:
        // Here the placeholder sits inside single quotes, so the provider escapes the table name
        // as text within that literal.
        return QStringLiteral("select attname from pg_attribute, pg_class where attrelid = "
                              "relfilenode and relname like ':table_name' and attnum > 0 and "
                              "relkind='r'");
    case 5:
    case 6:
        return QStringLiteral("select c.rdb$field_name as \"Column_name\" from rdb$relations "
                              "t, rdb$relation_fields c where t.rdb$relation_name=':table_name' "
                              "and c.rdb$relation_name = t.rdb$relation_name");
    default:
        return QString();
    }
}

std::unique_ptr<TDataSet> OpenTableList(const TConnectionState &state,
                                        const TDataseProvider &provider)
{
    const QString statement = TableListStatement(state.DBActive);
    if (statement.isEmpty())
        return nullptr;
    return provider.OpenQuery(statement);
}

std::unique_ptr<TDataSet> OpenColumnList(const TConnectionState &state,
                                         const TDataseProvider &provider, const QString &table)
{
    const QString statement = ColumnListStatement(state.DBActive);
    if (statement.isEmpty())
        return nullptr;
    // An empty table name leaves the statement unchanged, so the placeholder text itself goes to
    // the server.
    return provider.OpenQuery(statement, QString::fromLatin1(kTableNameParam), table);
}

} // namespace DatabaseLists
