// The stored new-document texts, byte for byte.
#include "shell/storage.h"

#include <QImage>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Storage, TextsAreStoredByteForByte)
{
    // Expected bytes are exact, including CRLF line ends, the tab lines and the run of empty CRLF
    // lines closing SQL to XML.
    const struct {
        int index;
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {0, "script",
         "Program Test;\r\nBegin\r\n  //inputBox('Name','Question');\r\n"
         "  //showmessage('msg');\r\nEnd."},
        {2, "SQL to XML",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<DATAPACKET>\r\n<!--\r\n"
         "  [QS:NAME] This seudo tag reference to the \r\n"
         "  name of object selected from the orlenta\r\n-->\r\n<OBJECT_LIST>\r\n"
         "  <SQL_QUERY generate=\"not\">[QS:DB_SCHEMA_QUERY]</SQL_QUERY>\r\n"
         "  <TYPE>TABLE</TYPE>\r\n</OBJECT_LIST>\r\n\r\n<RESOURCE>\r\n  <SCHEMA>\r\n"
         "    <TAG_NAME> SQL QUERY HERE, JOIN_VALUE = [QS:NAME] </TAG_NAME>\r\n"
         "  </SCHEMA>\r\n</RESOURCE>\r\n</DATAPACKET>\r\n\r\n\r\n\r\n"},
        {3, "Doc XML", "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<PACKAGE>\r\n</PACKAGE>\r\n"},
        {4, "Doc XML Schema",
         "<?xml version='1.0' encoding='iso-8859-1'?>\r\n"
         "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n\r\n\r\n"
         "</xsd:schema>\r\n"},
        {5, "Doc XSL",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
         "\r\n<xsl:template match=\"/\">\r\n\t\r\n</xsl:template>\r\n\r\n</xsl:stylesheet>\r\n"},
        {6, "Doc XSL To HTML",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
         "<xsl:output method=\"html\"/>\r\n"
         "\r\n<xsl:template match=\"/\">\r\n\t\r\n</xsl:template>\r\n\r\n</xsl:stylesheet>\r\n"},
    };
    for (const auto &c : cases) {
        // The trace tags each failure with the storage index it came from.
        SCOPED_TRACE(c.index);
        // Names are compared as Latin-1 strings.
        EXPECT_EQ(mxStorageName(c.index), QString::fromLatin1(c.name));
        EXPECT_EQ(mxStorageItem(c.index), c.bytes);
    }
}

TEST(Storage, DatabaseScriptIsAProgramWithCrLfLines)
{
    const QByteArray script = mxStorageItem(siDbScript);
    EXPECT_EQ(mxStorageName(siDbScript), QStringLiteral("db script"));
    EXPECT_TRUE(script.startsWith("Program test;\r\n"));
    EXPECT_TRUE(script.contains("execQuery('show table status')"));
    // Equal counts of LF and CRLF mean there is no bare LF anywhere in the script.
    EXPECT_EQ(script.count("\n"), script.count("\r\n"));
    // 27 lines in 609 bytes, two of them commented out: reading a field by name and an
    // export call.
    EXPECT_EQ(script.size(), 609);
    EXPECT_EQ(script.count("\r\n"), 27);
    EXPECT_EQ(script.count("//"), 2);
    EXPECT_TRUE(script.contains("//Writeln('Table name: ' + dtSet.FieldByName('Name')"));
    // The dataset is freed in a finally block, so the script releases it even when a statement
    // fails.
    EXPECT_TRUE(script.contains("  finally\r\n    dtSet.Free;\r\n  end;\r\n"));
}

TEST(Storage, IndexWithoutTextRaises)
{
    // Indexes without a stored item, including negative ones, raise std::out_of_range rather than
    // returning empty bytes.
    EXPECT_THROW(mxStorageItem(7), std::out_of_range);
    EXPECT_THROW(mxStorageItem(9), std::out_of_range);
    // siAboutPicture has bytes but no name: mxStorageName raises for it, while mxStorageItem
    // returns the picture.
    EXPECT_THROW(mxStorageName(siAboutPicture), std::out_of_range);
    EXPECT_THROW(mxStorageItem(-1), std::out_of_range);
}

TEST(Storage, AboutPictureIsAJpegOfTheBoxsSize)
{
    const QByteArray bytes = mxStorageItem(siAboutPicture);
    // FF D8 FF is the JPEG start-of-image marker followed by the next marker's prefix.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    // Decoding with Qt proves the bytes are a complete image of the expected pixel size.
    EXPECT_EQ(QImage::fromData(bytes, "JPEG").size(), QSize(518, 346));
}

TEST(Storage, NewDatabaseResourceTakesTheTableListStatement)
{
    // The statement is placed inside the SQL_QUERY element in place of the schema-query
    // placeholder.
    EXPECT_TRUE(NewDatabaseResourceText(QStringLiteral("show table status"))
                    .contains(QStringLiteral(">show table status</SQL_QUERY>")));
    EXPECT_TRUE(NewDatabaseResourceText(QString())
                    .contains(QStringLiteral("<SQL_QUERY generate=\"not\"></SQL_QUERY>")));
    // Even with an empty statement the placeholder is gone, so it is replaced rather than left for
    // later filling.
    EXPECT_FALSE(NewDatabaseResourceText(QString()).contains(QStringLiteral("[QS:DB_SCHEMA")));
}
