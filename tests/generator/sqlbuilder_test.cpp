/*
 * Tests QBSql, which turns query model data into SQL text. BuildLists splits a model into FROM and
 * WHERE lists: links with join 1, 2 or 3 become LEFT, RIGHT or FULL OUTER JOIN inside a FROM
 * entry, while join 0 links become WHERE conditions between separate entries. Build joins the
 * lists, columns and GROUP BY and ORDER BY parts into one statement and returns no value when no
 * column is shown. The helpers build table windows with "*" as field 0 and every field unchecked,
 * so the field numbers in links count from that "*".
 */
#include "generator/sqlbuilder.h"

#include <gtest/gtest.h>

namespace {

using Dialect = QBSql::Dialect;

// The alias equals the name, so aliased output repeats each table name.
TQBTableWindow window(const QString &name, const QStringList &fields)
{
    TQBTableWindow w;
    w.name = w.alias = name;
    w.fields = QStringList("*") + fields;
    w.checked = QList<bool>(w.fields.size(), false);
    return w;
}

TQBColumn shown(const QString &table, const QString &field)
{
    return {field, table, "Show", {}, {}, {}};
}

TQBModelData ordersAndItems(int op, int join)
{
    TQBModelData m;
    m.tables = {window("ORDERS", {"ID", "CUSTOMER", "TOTAL"}),
                window("ITEMS", {"ID", "ORDER_ID", "NAME"})};
    // Field 1 of ORDERS is ID and field 2 of ITEMS is ORDER_ID, which gives
    // ORDERS.ID=ITEMS.ORDER_ID.
    m.links = {{"ORDERS", 1, "ITEMS", 2, op, join}};
    m.columns = {shown("ORDERS", "ID")};
    return m;
}

TEST(SqlBuilder, OuterJoinGoesIntoFromWithAndWithoutAliases)
{
    const TQBModelData m = ordersAndItems(0, 1);
    // The second argument chooses whether each table is followed by its alias in FROM.
    const TQBSqlLists plain = QBSql::BuildLists(m, false, Dialect::MySql);
    EXPECT_EQ(plain.from, QStringList("ORDERS LEFT OUTER JOIN ITEMS ON ORDERS.ID=ITEMS.ORDER_ID"));
    EXPECT_TRUE(plain.where.isEmpty());
    const TQBSqlLists aliased = QBSql::BuildLists(m, true, Dialect::MySql);
    EXPECT_EQ(aliased.from,
              QStringList("ORDERS ORDERS LEFT OUTER JOIN ITEMS ITEMS ON ORDERS.ID=ITEMS.ORDER_ID"));

    EXPECT_EQ(QBSql::BuildLists(ordersAndItems(0, 2), false, Dialect::MySql).from,
              QStringList("ORDERS RIGHT OUTER JOIN ITEMS ON ORDERS.ID=ITEMS.ORDER_ID"));
    EXPECT_EQ(QBSql::BuildLists(ordersAndItems(0, 3), false, Dialect::MySql).from,
              QStringList("ORDERS FULL OUTER JOIN ITEMS ON ORDERS.ID=ITEMS.ORDER_ID"));
}

TEST(SqlBuilder, WhereConditionOfEachOperator)
{
    const char *expected[] = {"ORDERS.ID=ITEMS.ORDER_ID",  "ORDERS.ID<ITEMS.ORDER_ID",
                              "ORDERS.ID>ITEMS.ORDER_ID",  "ORDERS.ID<=ITEMS.ORDER_ID",
                              "ORDERS.ID>=ITEMS.ORDER_ID", "ORDERS.ID<>ITEMS.ORDER_ID"};
    // Operators 0 to 5 give =, <, >, <=, >= and <>; with join 0 both tables stay separate FROM
    // entries.
    for (int op = 0; op < 6; ++op) {
        const TQBSqlLists lists = QBSql::BuildLists(ordersAndItems(op, 0), true, Dialect::MySql);
        EXPECT_EQ(lists.where, QStringList(expected[op])) << op;
        EXPECT_EQ(lists.from, QStringList({"ORDERS ORDERS", "ITEMS ITEMS"}));
    }
}

TEST(SqlBuilder, ComposedStatementOfAWholeModel)
{
    TQBModelData m = ordersAndItems(0, 1);
    m.tables << window("CUSTOMERS", {"ID"});
    m.links << TQBLinkItem{"ORDERS", 2, "CUSTOMERS", 1, 0, 0};
    // Worked trace: the shown columns are ORDERS.ID, SUM(ORDERS.TOTAL) and ITEMS.NAME, so the
    // shown aggregate sorts by its position 2, while the hidden COUNT(ITEMS.ID) is written out in
    // full; both Group columns go into GROUP BY whether shown or not; the link from ORDERS field 2
    // (CUSTOMER) to CUSTOMERS field 1 (ID) has join 0 and becomes the WHERE condition.
    m.columns = {{"CUSTOMER", "ORDERS", "", "", "", ""}, // hidden: not counted for ORDER BY
                 {"ID", "ORDERS", "Show", "Asc", "", ""},
                 {"TOTAL", "ORDERS", "Show", "Desc", "Sum", ""},
                 {"NAME", "ITEMS", "Show", "", "", "Group"},
                 {"ID", "ITEMS", "", "Desc", "Count", "Group"}};
    EXPECT_EQ(QBSql::Build(m, true, Dialect::MySql).value_or("-"),
              "SELECT ORDERS.ID,\nSUM(ORDERS.TOTAL),\nITEMS.NAME\n"
              "FROM ORDERS ORDERS LEFT OUTER JOIN ITEMS ITEMS ON ORDERS.ID=ITEMS.ORDER_ID,\n"
              "CUSTOMERS CUSTOMERS\n"
              "WHERE ORDERS.CUSTOMER=CUSTOMERS.ID\n"
              "GROUP BY ITEMS.NAME,\nITEMS.ID\n"
              "ORDER BY ORDERS.ID,\n2 DESC,\nCOUNT(ITEMS.ID) DESC");

    m.links << TQBLinkItem{"ORDERS", 1, "CUSTOMERS", 1, 5, 0};
    // Conditions keep the order of their links, and operator 5 gives <>.
    EXPECT_EQ(QBSql::BuildLists(m, false, Dialect::MySql).where.join(" AND "),
              "ORDERS.CUSTOMER=CUSTOMERS.ID AND ORDERS.ID<>CUSTOMERS.ID");

    for (TQBColumn &c : m.columns)
        c.show.clear();
    // With no column shown there is no statement, so Build returns no value.
    EXPECT_FALSE(QBSql::Build(m, true, Dialect::MySql).has_value());
}

TEST(SqlBuilder, NamesThatAreNotPlainAreQuoted)
{
    TQBModelData m;
    // Names with a space or a comma are quoted in the dialect's marks, backquotes for MySql and
    // double quotes for Oracle; "id" and "*" stay bare.
    m.tables = {window("order items", {"unit price", "id"}), window("a,b", {"id"})};
    m.links = {{"order items", 2, "a,b", 1, 0, 1}};
    m.columns = {shown("order items", "unit price"), shown("a,b", "*"),
                 {"id", "a,b", "Show", "", "Max", ""}};
    EXPECT_EQ(QBSql::Build(m, true, Dialect::MySql).value_or("-"),
              "SELECT `order items`.`unit price`,\n`a,b`.*,\nMAX(`a,b`.id)\n"
              "FROM `order items` `order items` LEFT OUTER JOIN `a,b` `a,b`"
              " ON `order items`.id=`a,b`.id");
    EXPECT_EQ(QBSql::BuildLists(m, false, Dialect::Oracle).from,
              QStringList(R"("order items" LEFT OUTER JOIN "a,b" ON "order items".id="a,b".id)"));
    // A backquote inside a name is doubled.
    EXPECT_EQ(QBSql::QuoteName(Dialect::MySql, "x`y"), "`x``y`");
}

TEST(SqlBuilder, OuterJoinsSharingATableFormOneEntry)
{
    TQBModelData m;
    m.tables = {window("A", {"x"}), window("B", {"x", "y"}), window("C", {"y"}),
                window("D", {"x"}), window("E", {"x"})};
    m.columns = {shown("A", "x")};
    // Each table without an outer link is its own FROM entry, in table order.
    const auto from = [&] { return QBSql::BuildLists(m, false, Dialect::MySql).from; };

    m.links = {{"A", 1, "B", 1, 0, 1}, {"B", 2, "C", 1, 0, 1}};
    // B is already in A's entry, so the B-C link is appended to that entry and D and E stay apart.
    EXPECT_EQ(from(), QStringList({"A LEFT OUTER JOIN B ON A.x=B.x LEFT OUTER JOIN C ON B.y=C.y",
                                   "D", "E"}));
    // Joined from the other side: left becomes right; a second link between two joined
    // tables adds to the later one's ON.
    m.links = {{"A", 1, "B", 1, 0, 1}, {"C", 1, "B", 2, 0, 1}, {"A", 1, "B", 2, 2, 1}};
    // C joins from the left side of its link to B, so its join is written as RIGHT OUTER JOIN with
    // C first in the ON condition.
    EXPECT_EQ(from(), QStringList({"A LEFT OUTER JOIN B ON A.x=B.x AND A.x>B.y"
                                   " RIGHT OUTER JOIN C ON C.y=B.y",
                                   "D", "E"}));
    // Two separate entries joined later nest the second.
    m.links = {{"A", 1, "B", 1, 0, 1}, {"D", 1, "E", 1, 0, 2}, {"B", 1, "D", 1, 0, 1}};
    // D-E forms its own entry first; the B-D link then joins that whole entry into A's entry in
    // parentheses, leaving C on its own.
    EXPECT_EQ(from(), QStringList({"A LEFT OUTER JOIN B ON A.x=B.x LEFT OUTER JOIN"
                                   " (D RIGHT OUTER JOIN E ON D.x=E.x) ON B.x=D.x",
                                   "C"}));
}

TEST(SqlBuilder, PostProcessing)
{
    EXPECT_EQ(QBSql::PostProcess("SELECT  a,b\n\rFROM   `x,  y` t"),
              "SELECT a,\nbFROM `x,  y` t");
    // Repeated CRLF line ends shrink to one.
    EXPECT_EQ(QBSql::PostProcess("a\r\n\r\nb"), "a\r\nb");
}

} // namespace
