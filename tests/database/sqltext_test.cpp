// The SQL-to-XML editor's texts: inserted statements, the reading-query check and the
// resource placeholders.
#include "fakeprovider.h"

#include "database/connectionstate.h"
#include "database/sqltext.h"

#include <gtest/gtest.h>

using namespace SqlText;

// Checks the text helpers behind the SQL-to-XML editor: the statements it inserts, the test for a
// single reading query, the XML-declaration test and the resource placeholders. Only
// BuildTableSelect needs a provider, and it gets a FakeProvider that answers one column listing.
TEST(SqlText, InsertedStatements)
{
    FakeProvider provider;
    provider.answers["show columns from T"] = {{"Field", "Type"}, {{"ID", "int"}, {"NAME", "text"}}};
    TConnectionState state;
    state.DBActive = 1;
    // With DBActive 1 the column names come from show columns, taken from the Field column. A
    // table the provider cannot list yields an empty text instead of an error.
    EXPECT_EQ(BuildTableSelect(state, provider, "T"), QStringLiteral("SELECT  ID, NAME FROM T"));
    EXPECT_EQ(BuildTableSelect(state, provider, "missing"), QString());
    EXPECT_EQ(FieldSelect("NAME", "T"), QStringLiteral("SELECT NAME from T"));
    EXPECT_EQ(InRow(FieldSelect("NAME", "T")), QStringLiteral("<ROW>SELECT NAME from T</ROW>"));
}

TEST(SqlText, OnlyOneStatementThatReadsRuns)
{
    // Allowed: comments, a trailing semicolon, quoted semicolons, unions and WITH clauses.
    // Rejected: writes, a second statement, a keyword that only starts a longer word, comment-only
    // or unclosed-comment text, and XML.
    const std::pair<const char *, bool> cases[] = {
        {"select * from t", true},
        {"  SHOW TABLES", true},
        {"-- list\n/* all */ # rows\nSelect 1;", true},
        {"select 1; -- done", true},
        {"(select 1) union (select 2)", true},
        {"with a as (select 1), b (x) as (select 2) select * from a, b", true},
        {"with recursive r as (select 1 union select 1 from r) select * from r", true},
        {"select ';' as semi, `a;b` from t", true},
        {"", false},
        {"-- select\n", false},
        {"delete from t where id in (select id from u)", false},
        {"drop table selection", false},
        {"update t set a = 1 -- select", false},
        {"select 1; drop table t", false},
        {"with a as (select 1) delete from t", false},
        {"selection", false},
        {"/* unclosed select", false},
        {"<DATAPACKET><SQL_QUERY>select 1</SQL_QUERY></DATAPACKET>", false}};
    for (const auto &[text, reads] : cases)
        EXPECT_EQ(IsReadingQuery(QString::fromLatin1(text)), reads) << text;

    EXPECT_TRUE(DeclaresXml("  <?XML version='1.0'?><a/>"));
    EXPECT_FALSE(DeclaresXml("<a/>"));
}

TEST(SqlText, ResourcePlaceholders)
{
    // The placeholder counts only in upper case, and only when no table name is given.
    EXPECT_TRUE(NeedsTableOfJoin("show columns from [QS:NAME]", QString()));
    EXPECT_FALSE(NeedsTableOfJoin("show columns from [qs:name]", QString()));
    EXPECT_FALSE(NeedsTableOfJoin("show columns from [QS:NAME]", "orders"));

    const QString resource = QStringLiteral("<SQL_QUERY>[qs:db_schema_query]</SQL_QUERY>");
    EXPECT_EQ(ReplaceSchemaQuery(resource, "show table status"),
              QStringLiteral("<SQL_QUERY>show table status</SQL_QUERY>"));
    // With no schema query the resource comes back unchanged.
    EXPECT_EQ(ReplaceSchemaQuery(resource, QString()), resource);
}
