/*
 * Tests TOQBMapGrid and the OQBMap helpers. The grid follows a TQueryModel: each checked column
 * becomes a row whose visibility alone can be edited. OQBMap checks object and file names,
 * flattens SQL onto one line and finds a table without links. MapToXML builds the map document
 * from the model, the grid's visibilities, the SQL and a database resource file. The resource's
 * SCHEMA queries are filled in for each table under DB_METADATA.
 */
#include "database/generatorerror.h"
#include "generator/oqbmapping.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Two tables, ITEMS linked to ORDERS, three columns of which one is hidden.
void buildOrders(TQueryModel &model)
{
    // Columns are checked in the order ORDERS.ID, ITEMS.NAME, ITEMS.ORDER_ID; that order fixes the
    // grid rows and the order of COLUMN elements.
    model.addTable("ORDERS", {"*", "ID", "TOTAL"});
    model.addTable("ITEMS", {"*", "ID", "ORDER_ID", "NAME"});
    model.setChecked("ORDERS", 1, true);
    model.setChecked("ITEMS", 3, true);
    model.setChecked("ITEMS", 2, true);
    // The third column, ORDER_ID, is hidden, yet the document below still lists it under
    // COLUMN_SELECTED.
    model.toggleShow(2);
    model.addLink("ITEMS", 2, "ORDERS", 1);
}

QString writeResource(const QTemporaryDir &dir, const QByteArray &text)
{
    // The file name is always the same, so a later call overwrites the earlier resource in that
    // folder.
    const QString path = dir.filePath("mysql.xdb");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(OQBMapGrid, RowsFollowTheModel)
{
    TQueryModel model;
    TOQBMapGrid grid;
    // The grid follows the model before any change, so it sees each table and column as it is
    // added.
    grid.follow(model);
    model.addTable("ORDERS", {"*", "ID", "TOTAL"});
    model.addTable("ITEMS", {"*", "ID", "NAME"});
    model.setChecked("ORDERS", 1, true);
    model.setChecked("ITEMS", 1, true);
    model.setChecked("ITEMS", 2, true);
    // One row per checked column, in check order; a new row starts as Public.
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.headerData(2, Qt::Horizontal).toString(), "Visibility");
    EXPECT_EQ(grid.data(grid.index(1, 0)).toString(), "ITEMS");
    EXPECT_EQ(grid.data(grid.index(1, 1)).toString(), "ID");
    EXPECT_EQ(grid.GetVisibility("ID", "ITEMS"), "Public");

    // The same column added twice keeps one row; only the visibility is editable.
    grid.AddMapRow("ID", "ITEMS");
    // Adding a column already in the grid is ignored, so the count stays 3.
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_TRUE(grid.setData(grid.index(1, 2), "Protected"));
    // Only values from the visibility set are taken, and other columns reject edits.
    EXPECT_FALSE(grid.setData(grid.index(1, 2), "Secret"));
    EXPECT_FALSE(grid.setData(grid.index(1, 0), "OTHER"));
    EXPECT_FALSE(grid.flags(grid.index(1, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(grid.flags(grid.index(1, 2)).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(grid.GetVisibility("ID", "ITEMS"), "Protected");
    // Lookups by table and column are case-sensitive.
    EXPECT_EQ(grid.GetVisibility("ID", "items"), "");
    EXPECT_FALSE(grid.FindMapRow("id", "ITEMS"));

    // Unchecking removes that table's row only; removing a table removes all its rows.
    model.setChecked("ORDERS", 1, false);
    EXPECT_FALSE(grid.FindMapRow("ID", "ORDERS"));
    EXPECT_TRUE(grid.FindMapRow("ID", "ITEMS"));
    model.removeTable("ITEMS");
    EXPECT_EQ(grid.rowCount(), 0);
}

TEST(OQBMapping, NamesLinksAndOneLineSql)
{
    EXPECT_FALSE(OQBMap::HasObjectName("   "));
    // The prompt text, even with surrounding spaces, counts as no name, as does blank text.
    EXPECT_FALSE(OQBMap::HasObjectName(" Write object's name here "));
    EXPECT_TRUE(OQBMap::HasObjectName("Orders"));
    // Each newline becomes a space and a leading space is added: "SELECT A.X,\nB.Y\nFROM A A"
    // becomes " SELECT A.X, B.Y FROM A A".
    EXPECT_EQ(OQBMap::OneLineSql("SELECT A.X,\nB.Y\nFROM A A"), " SELECT A.X, B.Y FROM A A");
    EXPECT_EQ(OQBMap::UnlinkedText("T"),
              "All tables are not related\n\rTable T doesn't have relationship");

    TQueryModel model;
    model.addTable("SOLO", {"*", "ID"});
    EXPECT_EQ(OQBMap::UnlinkedTable(model), ""); // one table needs no link
    model.addTable("A", {"*", "ID"});
    model.addTable("B", {"*", "ID"});
    model.addLink("SOLO", 1, "B", 1);
    // SOLO and B are linked and A is not, so A is named; once B is linked to A, the result is
    // empty.
    EXPECT_EQ(OQBMap::UnlinkedTable(model), "A");
    model.addLink("B", 1, "A", 1);
    EXPECT_EQ(OQBMap::UnlinkedTable(model), "");

    // Names a test run can't use as a file name are refused.
    for (const char *bad : {"", "  ", "../x", "a/b", "a\\b", "..", "a:b", "x\ty",
                            "Write object's name here"})
        EXPECT_THROW(OQBMap::CheckFileName(QString::fromUtf8(bad)), EGeneratorError) << bad;
    for (const char *good : {"Orders", "order items", "Zoë.v2"})
        EXPECT_NO_THROW(OQBMap::CheckFileName(QString::fromUtf8(good))) << good;
}

TEST(OQBMapping, DocumentOfTwoLinkedTablesWithTheSchema)
{
    QTemporaryDir dir;
    // The placeholder appears in three letter cases and each is replaced by the table name; the
    // XML comment in SCHEMA adds nothing to the output.
    const QString resource = writeResource(
        dir, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<DATAPACKET><RESOURCE>"
             "<TABLE_NAME>[QS:NAME]</TABLE_NAME>"
             "<SCHEMA><COLUMNS>SELECT * FROM [qs:name]</COLUMNS><!-- c -->"
             "<KEYS>show keys from [QS:NAME] where x = '[QS:Name]'</KEYS></SCHEMA>"
             "</RESOURCE></DATAPACKET>\n");
    TQueryModel model;
    TOQBMapGrid grid;
    grid.follow(model);
    buildOrders(model);
    // Row 1 is ITEMS.NAME, because rows follow check order, so NAME is the column marked Private.
    grid.setVisibility(1, "Private");
    const QString xml = OQBMap::MapToXML(model, grid, "Order items", " SELECT ORDERS.ID FROM x",
                                         resource);
    // The declaration ends with "\r" alone, other lines with "\r\n", and there is no final
    // newline. The link goes under ITEMS because it starts at ITEMS.ORDER_ID.
    EXPECT_EQ(xml,
              "<?xml version='1.0' encoding='iso-8859-1'?>\r"
              "<DATAPACKET>\r\n"
              "\t<RESOURCE>\r\n"
              "\t\t<MAP_DB_XML>\r\n"
              "\t\t\t<OBJECT_NAME>Order items</OBJECT_NAME>\r\n"
              "\t\t\t<SQL_QUERY generate=\"not\"> SELECT ORDERS.ID FROM x</SQL_QUERY>\r\n"
              "\t\t\t<TABLE>\r\n"
              "\t\t\t\t<TABLE_NAME>ORDERS</TABLE_NAME>\r\n"
              "\t\t\t\t<COLUMN_SELECTED>\r\n"
              "\t\t\t\t\t<COLUMN>\r\n"
              "\t\t\t\t\t\t<NAME>ID</NAME>\r\n"
              "\t\t\t\t\t\t<VISIBILITY>Public</VISIBILITY>\r\n"
              "\t\t\t\t\t</COLUMN>\r\n"
              "\t\t\t\t</COLUMN_SELECTED>\r\n"
              "\t\t\t</TABLE>\r\n"
              "\t\t\t<TABLE>\r\n"
              "\t\t\t\t<TABLE_NAME>ITEMS</TABLE_NAME>\r\n"
              "\t\t\t\t<COLUMN_SELECTED>\r\n"
              "\t\t\t\t\t<COLUMN>\r\n"
              "\t\t\t\t\t\t<NAME>NAME</NAME>\r\n"
              "\t\t\t\t\t\t<VISIBILITY>Private</VISIBILITY>\r\n"
              "\t\t\t\t\t</COLUMN>\r\n"
              "\t\t\t\t\t<COLUMN>\r\n"
              "\t\t\t\t\t\t<NAME>ORDER_ID</NAME>\r\n"
              "\t\t\t\t\t\t<VISIBILITY>Public</VISIBILITY>\r\n"
              "\t\t\t\t\t</COLUMN>\r\n"
              "\t\t\t\t</COLUMN_SELECTED>\r\n"
              "\t\t\t\t<REFERENCE>\r\n"
              "\t\t\t\t\t<LINK>\r\n"
              "\t\t\t\t\t\t<COLUMN_NAME>ORDER_ID</COLUMN_NAME>\r\n"
              "\t\t\t\t\t\t<TARGET>\r\n"
              "\t\t\t\t\t\t\t<TABLE_NAME>ORDERS</TABLE_NAME>\r\n"
              "\t\t\t\t\t\t\t<COLUMN_NAME>ID</COLUMN_NAME>\r\n"
              "\t\t\t\t\t\t</TARGET>\r\n"
              "\t\t\t\t\t</LINK>\r\n"
              "\t\t\t\t</REFERENCE>\r\n"
              "\t\t\t</TABLE>\r\n"
              "\t\t</MAP_DB_XML>\r\n"
              "\t\t<DB_METADATA>\r\n"
              "\t\t\t<TABLE>\r\n"
              "\t\t\t\t<TABLE_NAME>ORDERS</TABLE_NAME>\r\n"
              "\t\t\t\t<COLUMNS>SELECT * FROM ORDERS</COLUMNS>\r\n"
              "\t\t\t\t<KEYS>show keys from ORDERS where x = 'ORDERS'</KEYS>\r\n"
              "\t\t\t</TABLE>\r\n"
              "\t\t\t<TABLE>\r\n"
              "\t\t\t\t<TABLE_NAME>ITEMS</TABLE_NAME>\r\n"
              "\t\t\t\t<COLUMNS>SELECT * FROM ITEMS</COLUMNS>\r\n"
              "\t\t\t\t<KEYS>show keys from ITEMS where x = 'ITEMS'</KEYS>\r\n"
              "\t\t\t</TABLE>\r\n"
              "\t\t</DB_METADATA>\r\n"
              "\t</RESOURCE>\r\n"
              "</DATAPACKET>");
}

TEST(OQBMapping, MissingOrSchemaLessResourceAndNoAliases)
{
    QTemporaryDir dir;
    TQueryModel model;
    TOQBMapGrid grid;
    // The grid does not follow this model, so the column has no visibility and VISIBILITY is
    // written empty.
    model.addTable("T<1>", {"*", "ID"});
    model.setChecked("T<1>", 1, true);
    const QString missing = dir.filePath("none/mysql.xdb");
    // "&" and angle brackets in names are escaped as entities in the document.
    const QString xml = OQBMap::MapToXML(model, grid, "A & B", " SELECT 1", missing);
    EXPECT_EQ(xml,
              "<?xml version='1.0' encoding='iso-8859-1'?>\r"
              "<DATAPACKET>\r\n"
              "\t<RESOURCE>\r\n"
              "\t\t<MAP_DB_XML>\r\n"
              "\t\t\t<OBJECT_NAME>A &amp; B</OBJECT_NAME>\r\n"
              "\t\t\t<SQL_QUERY generate=\"not\"> SELECT 1</SQL_QUERY>\r\n"
              "\t\t\t<TABLE>\r\n"
              "\t\t\t\t<TABLE_NAME>T&lt;1&gt;</TABLE_NAME>\r\n"
              "\t\t\t\t<COLUMN_SELECTED>\r\n"
              "\t\t\t\t\t<COLUMN>\r\n"
              "\t\t\t\t\t\t<NAME>ID</NAME>\r\n"
              "\t\t\t\t\t\t<VISIBILITY/>\r\n"
              "\t\t\t\t\t</COLUMN>\r\n"
              "\t\t\t\t</COLUMN_SELECTED>\r\n"
              "\t\t\t</TABLE>\r\n"
              "\t\t</MAP_DB_XML>\r\n"
              "\t\t<DB_METADATA>\r\n"
              "\t\t\t<TABLE>Database resource not found ["
                  + missing + "]</TABLE>\r\n"
              "\t\t</DB_METADATA>\r\n"
              "\t</RESOURCE>\r\n"
              "</DATAPACKET>");

    // A resource without SCHEMA describes each table by its name alone.
    const QString plain = writeResource(dir, "<DATAPACKET><RESOURCE><COLUMNS>show columns from "
                                             "[QS:NAME]</COLUMNS></RESOURCE></DATAPACKET>");
    // Without SCHEMA, each table element under DB_METADATA holds only its name.
    EXPECT_TRUE(OQBMap::MapToXML(model, grid, "N", " S", plain)
                    .contains("<DB_METADATA>\r\n\t\t\t<TABLE>\r\n\t\t\t\t<TABLE_NAME>T&lt;1&gt;"
                              "</TABLE_NAME>\r\n\t\t\t</TABLE>\r\n\t\t</DB_METADATA>"));
    // Without aliases the document has no tables.
    EXPECT_EQ(OQBMap::MapToXML(model, grid, "N", " S", plain, false),
              "<?xml version='1.0' encoding='iso-8859-1'?>\r<DATAPACKET>\r\n\t<RESOURCE>\r\n"
              "\t\t<MAP_DB_XML>\r\n\t\t\t<OBJECT_NAME>N</OBJECT_NAME>\r\n"
              "\t\t\t<SQL_QUERY generate=\"not\"> S</SQL_QUERY>\r\n\t\t</MAP_DB_XML>\r\n"
              "\t</RESOURCE>\r\n</DATAPACKET>");
    // A resource that does not parse is an error, not an empty description.
    const QString broken = writeResource(dir, "<DATAPACKET><RESOURCE>");
    // Only an unparsable resource throws; a missing one, as above, does not.
    EXPECT_THROW(OQBMap::MapToXML(model, grid, "N", " S", broken), EGeneratorError);
}

} // namespace
