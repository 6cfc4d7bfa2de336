#pragma once
// The texts of the SQL-to-XML editor that need no window: the statements its schema tree
// inserts, the check that a text is a query that only reads, and the placeholders of a
// database resource.
#include <QString>

class TConnectionState;
class TDataseProvider;

namespace SqlText {

inline constexpr char kOnlySelectOrShow[] = "Only SELECT or SHOW type queries will run";
inline constexpr char kNotSqlQuery[] = "The executed script not is a SQL query";
inline constexpr char kNameTag[] = "[QS:NAME]";

// "SELECT  a, b FROM t": the table's columns from the column list, each after a blank;
// empty when the column list fails.
QString BuildTableSelect(const TConnectionState &state, const TDataseProvider &provider,
                         const QString &table);
// "SELECT field from table".
QString FieldSelect(const QString &field, const QString &table);
QString InRow(const QString &statement);

// True when the text, trimmed and lower-cased, begins with "<?xml".
bool DeclaresXml(const QString &text);
// True when the text is one statement that only reads: after white space and comments it
// begins with SELECT or SHOW (also inside opening brackets, or after a WITH list of named
// sub-queries), and nothing but white space and comments follows a closing ";".
bool IsReadingQuery(const QString &text);
// True when the text holds "[QS:NAME]" in exactly that case and no table is chosen.
bool NeedsTableOfJoin(const QString &text, const QString &tableOfJoin);
// Every "[QS:DB_SCHEMA_QUERY]", in any case, replaced by the table-list statement; kept
// while there is none, so a later save does not lose it.
QString ReplaceSchemaQuery(const QString &text, const QString &sql);

} // namespace SqlText
