// Every MariaDB column type through the database paths, over the fixture table `odd types`:
// the query factory's text of each value, the generator's XML and the wizard log's elements
// built from them, and tables and columns whose names are not plain names.
#include "database/connectionstate.h"
#include "database/ui/tablelists.h"
#include "database/dataseprovider.h"
#include "generator/sqlbuilder.h"
#include "generator/xmlquery.h"
#include "support/testdb.h"
#include "../database/testsession.h"
#include "xml/document.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// Each test opens its own session on the test server and hands it to the provider. Every query
// here reads through that provider. The XML query's working file lies in a temporary directory, so
// generating writes nowhere else.
class ColumnTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ORLENTA_REQUIRE_TEST_DB();
        session = OpenTestSession();
        // The provider runs every statement of the test on this session. TearDown clears it from
        // the provider before dropping the session, so the provider never keeps a dropped one.
        provider.setSession(session);
        ASSERT_TRUE(dir.isValid());
        // Execute and DataSetToXML reach the server only through this pointer, so it must be set
        // before generate is first called.
        query.dataSetProvider = &provider;
        query.setWorkingFile(dir.filePath(QStringLiteral("bxmldb.xml")));
    }
    void TearDown() override
    {
        provider.clearSession();
        // The session is invalid when SetUp stopped before opening it, and then there is nothing
        // to drop.
        if (session.isValid())
            DbConnection::DropSession(session);
    }
    // The generated XML's bytes of a DATAPACKET holding body, for the object name.
    QByteArray generate(const QString &body, const QString &name = QStringLiteral("odd types"))
    {
        // The body's elements become the DATAPACKET's children, one per statement. EXPECT is used
        // rather than ASSERT because a function returning a value can't use ASSERT.
        EXPECT_TRUE(query.templateDocument.loadXML("<DATAPACKET>" + body + "</DATAPACKET>"));
        // The name replaces [QS:NAME]. In a statement it is quoted where needed, such as `odd
        // types`, while in plain element text it stays as given, as the Group case below shows.
        query.Execute(name);
        // Reset comes between Execute and reading the bytes. The tests rely on this run's output
        // still being returned, and on the next call starting from a reset query.
        query.Reset();
        return query.XMLBytes();
    }

    // Destruction runs in reverse order: query, dir, provider, session. So the query is gone
    // before the directory holding its working file and before the provider it points to.
    QSqlDatabase session;
    TDataseProvider provider;
    QTemporaryDir dir;
    TXMLQuery query;
};

// Reads every row of the fixture table. For each column and row it checks that RowText and
// FieldText both give the server's own text, not a converted number or date.
TEST_F(ColumnTypes, EachValueIsTheServersText)
{
    // Each case gives a column, a row id and the expected text. Values a double would round must
    // come back digit for digit, such as big's twenty-digit maximum and money's 20 significant
    // digits. The zero dates stay as the server writes them.
    const struct {
        const char *column;
        int id;
        QString text;
    } cases[] = {
        {"Flag", 1, "1"},
        {"bit one", 1, "1"},
        {"bit one", 2, "0"},
        {"bits", 1, "129"},
        {"small", 1, "65535"},
        {"big", 1, "18446744073709551615"},
        {"money", 1, "12345678901234.123456"},
        {"money", 2, "-0.000001"},
        {"f", 1, "0.0000001"},
        {"d", 1, "123456789.125"},
        {"day", 1, "2024-02-29"},
        {"day", 2, "0000-00-00"},
        {"stamp6", 1, "2024-02-29 23:59:58.123456"},
        {"stamp6", 2, "0000-00-00 00:00:00.000000"},
        {"ts", 1, "2038-01-19 03:14:07"},
        {"span", 1, "-838:59:59"},
        {"span", 2, "838:59:59"},
        {"yr", 1, "1901"},
        {"name", 1, QString::fromUtf8("àé 中文 😀")},
        {"body", 1, QString::fromUtf8("a<b & c ]]> d\x01\t\r\ne")},
        {"raw", 1, QString::fromLatin1("\0\1\2\3\x7f\x80\xff", 7)},
        {"kind", 1, "b c"},
        {"tags", 1, "x,z"},
        {"doc", 1, QString::fromUtf8("{\"k\": \"v<&> é 😀\"}")},
        {"note", 1, QString::fromUtf8("ü 😀")},
        {"select", 1, "7"},
    };
    // Rows come back in id order, but the maps below are keyed by id, so the checks don't depend
    // on that order.
    auto set = provider.OpenQuery(QStringLiteral("select * from `odd types` order by id"));
    ASSERT_NE(set, nullptr);
    std::map<int, QStringList> rows, fields;
    std::map<int, std::vector<bool>> nulls;
    for (; !set->Eof(); set->Next()) {
        // Column 0 is id. Its text, turned into an int, keys the row's entries.
        const int id = set->FieldText(0).toInt();
        rows[id] = set->RowText();
        // FieldText is gathered column by column next to RowText, so the two paths can be compared
        // at the same index.
        for (int i = 0; i < set->FieldCount(); ++i) {
            fields[id] << set->FieldText(i);
            nulls[id].push_back(set->IsNull(i));
        }
        // Value is checked only while the set stands on row 1. bits comes as an unsigned 64-bit
        // 129, and doc (cases[23]) comes as a string rather than bytes.
        if (id == 1) {
            EXPECT_EQ(set->Value(set->FieldIndex("bits")), QVariant(qulonglong(129)));
            EXPECT_EQ(set->Value(set->FieldIndex("doc")), QVariant(cases[23].text));
        }
    }
    // There are four rows. Ids 1 and 2 hold values, row 3 is NULL in every column but id, and row
    // 4 holds the long body.
    ASSERT_EQ(rows.size(), 4u);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " of row " + std::to_string(c.id));
        // The index is looked up by name. ASSERT_GE ends the test on an unknown column, since the
        // index is then used into the lists below.
        const int i = set->FieldIndex(QString::fromLatin1(c.column));
        ASSERT_GE(i, 0);
        EXPECT_EQ(rows[c.id][i], c.text);
        EXPECT_EQ(fields[c.id][i], c.text);
    }
    // NULL and the empty string both read as "", told apart only by IsNull.
    for (int i = 1; i < set->FieldCount(); ++i) {
        EXPECT_TRUE(nulls[3][i]) << set->FieldName(i).toStdString();
        EXPECT_EQ(rows[3][i], QString()) << set->FieldName(i).toStdString();
    }
    // Row 2's name reads "" just like row 3's NULL, but IsNull shows it holds an empty string.
    EXPECT_FALSE(nulls[2][set->FieldIndex("name")]);
    // Row 4's body is 3,200,000 characters, checked whole at the dataset before it passes through
    // XML.
    EXPECT_EQ(rows[4][set->FieldIndex("body")].size(), 3200000);
}

// Generates XML over the fixture rows, checks its exact bytes, then parses it back to check that
// the values' text survives.
TEST_F(ColumnTypes, GeneratedXmlIsWellFormedAndKeepsTheValues)
{
    // bit one is aliased because an element name can't hold a blank. The template is XML, so < is
    // written as &lt;.
    const QByteArray xml = generate(QStringLiteral(
        "<R>select id, `bit one` as bit1, bits, stamp6, day, name, body, raw, doc from "
        "[QS:NAME] where id &lt; 4 order by id</R>"));
    // Every value sits in CDATA, and NULL and empty both give an empty section. Characters outside
    // ISO-8859-1 leave the section as numeric references, and body's "]]>" is split across two
    // sections. body's 0x01 becomes &#65533;, and raw's four lowest bytes are dropped.
    EXPECT_EQ(xml.toStdString(),
              QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><DATAPACKET>"
                         "<R><id><![CDATA[1]]></id><bit1><![CDATA[1]]></bit1>"
                         "<bits><![CDATA[129]]></bits>"
                         "<stamp6><![CDATA[2024-02-29 23:59:58.123456]]></stamp6>"
                         "<day><![CDATA[2024-02-29]]></day>"
                         "<name><![CDATA[\xe0\xe9 ]]>&#20013;&#25991;<![CDATA[ ]]>&#128512;</name>"
                         "<body><![CDATA[a<b & c ]]]]><![CDATA[> d]]>&#65533;<![CDATA[\t\r\ne]]></body>"
                         "<raw><![CDATA[\x7f\x80\xff]]></raw>"
                         "<doc><![CDATA[{\"k\": \"v<&> \xe9 ]]>&#128512;<![CDATA[\"}]]></doc></R>"
                         "<R><id><![CDATA[2]]></id><bit1><![CDATA[0]]></bit1><bits><![CDATA[0]]></bits>"
                         "<stamp6><![CDATA[0000-00-00 00:00:00.000000]]></stamp6>"
                         "<day><![CDATA[0000-00-00]]></day><name><![CDATA[]]></name>"
                         "<body><![CDATA[]]></body><raw><![CDATA[]]></raw><doc><![CDATA[[]]]></doc></R>"
                         "<R><id><![CDATA[3]]></id><bit1><![CDATA[]]></bit1><bits><![CDATA[]]></bits>"
                         "<stamp6><![CDATA[]]></stamp6><day><![CDATA[]]></day><name><![CDATA[]]></name>"
                         "<body><![CDATA[]]></body><raw><![CDATA[]]></raw><doc><![CDATA[]]></doc></R>"
                         "</DATAPACKET>")
                  .toStdString());
    // Parsing joins the sections and references again, so the element texts equal the original
    // values.
    xmlx::Document doc;
    ASSERT_TRUE(doc.loadXML(query.GetXML())) << doc.parseError().reason.toStdString();
    EXPECT_EQ(doc.selectSingleNode("//R/name").text(), QString::fromUtf8("àé 中文 😀"));
    EXPECT_EQ(doc.selectSingleNode("//R/doc").text(), QString::fromUtf8("{\"k\": \"v<&> é 😀\"}"));

    // A few megabytes of text come back whole.
    ASSERT_TRUE(doc.loadXML(QString::fromLatin1(
        generate(QStringLiteral("<R>select body from [QS:NAME] where id = 4</R>")))));
    const QString body = doc.selectSingleNode("//body").text();
    // The parsed text is one character shorter than the 3,200,000 read at the dataset.
    EXPECT_EQ(body.size(), 3200000 - 1);
    EXPECT_TRUE(body.startsWith(QString::fromUtf8("0123456789abcdé\n0123")));

    // Every byte value: those XML can't hold are replaced, the document still parses.
    ASSERT_TRUE(doc.loadXML(QString::fromLatin1(
        generate(QStringLiteral("<B>select b from `all bytes`</B>")))));
    QString bytes;
    // The expected text is exactly the characters 0x21 through 0xFF in order, 223 of them.
    for (int b = 0x21; b <= 0xFF; ++b)
        bytes += QChar(b);
    EXPECT_EQ(doc.selectSingleNode("//b").text(), bytes);
}

// DataSetToXML writes one dataset row as ROW children of the log's root. The log must serialise
// and parse again and keep each value.
TEST_F(ColumnTypes, WizardLogElementsHoldOnlyCharactersXmlAllows)
{
    auto set = provider.OpenQuery(
        QStringLiteral("select id, bits, body, raw, doc from `odd types` where id = 1"));
    ASSERT_NE(set, nullptr);
    xmlx::Document log;
    ASSERT_TRUE(log.loadXML(QStringLiteral("<LOG/>")));
    query.DataSetToXML(set.get(), log.documentElement(), QStringLiteral("ROW"), log);
    xmlx::Document back;
    ASSERT_TRUE(back.loadXML(log.xml())) << back.parseError().reason.toStdString();
    // The log puts U+FFFD for each character XML can't hold. That covers body's 0x01 and each of
    // raw's four lowest bytes, which generated output drops instead.
    const QString bad = QString(QChar::ReplacementCharacter);
    const struct {
        const char *path;
        QString text;
    } cases[] = {
        {"/LOG/ROW/bits", "129"},
        {"/LOG/ROW/body", QString::fromUtf8("a<b & c ]]> d") + bad + "\t\r\ne"},
        {"/LOG/ROW/raw", bad + bad + bad + bad + QString::fromLatin1("\x7f\x80\xff")},
        {"/LOG/ROW/doc", QString::fromUtf8("{\"k\": \"v<&> é 😀\"}")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(back.selectSingleNode(QString::fromLatin1(c.path)).text(), c.text) << c.path;
}

// Table names with a blank or a reserved word must pass through four paths. These are the table
// list, the column list, a resource's statements, and the query builder's SQL.
TEST_F(ColumnTypes, NamesThatAreNotPlainWorkInEveryList)
{
    // This is the state a MySQL connect leaves, as the connect tests show: connected, with
    // DBActive 1.
    TConnectionState state;
    state.isConnect = true;
    state.DBActive = 1;
    TDatabaseTableLists lists(state, provider);
    // An empty optional means the list could not be read. A list missing a name fails only that
    // name's check.
    const std::optional<QStringList> tables = lists.OpenTableList();
    ASSERT_TRUE(tables.has_value());
    for (const char *name : {"odd types", "Group", "all bytes"})
        EXPECT_TRUE(tables->contains(QString::fromLatin1(name))) << name;

    // A blank, a reserved word: the column list and a resource's statements name them.
    const struct {
        const char *table;
        QStringList fields, types;
    } cases[] = {
        {"Group", {"id", "Full Name", "select"}, {"int(11)", "varchar(40)", "int(11)"}},
        {"all bytes", {"b"}, {"varbinary(256)"}},
    };
    for (const auto &c : cases) {
        QStringList fields, types;
        // OpenColumnList gets the name exactly as it stands, with no quoting added by the caller.
        for (const TColumnInfo &column : lists.OpenColumnList(QString::fromLatin1(c.table))) {
            fields << column.Field;
            types << column.Type;
        }
        EXPECT_EQ(fields, c.fields) << c.table;
        EXPECT_EQ(types, c.types) << c.table;
    }
    // With the name Group, the K statement returns no row and gives an empty element. N's text
    // gets the name as is, and S, with the name quoted in SQL, counts Group's 4 rows.
    EXPECT_EQ(generate(QStringLiteral("<K>show keys from [QS:NAME] where Key_name = 'PRIMARY'"
                                      "</K><N>[QS:NAME]</N><S>select count(*) as n from "
                                      "[QS:NAME]</S>"),
                       QStringLiteral("Group"))
                  .toStdString(),
              std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><DATAPACKET><K></K>"
                         "<N>Group</N><S><n><![CDATA[4]]></n></S></DATAPACKET>"));

    // The mapper's statement over them runs.
    TQBModelData model;
    // Each window's fields start with "*", so in a link the field index 1 is the first real field,
    // which is id in both tables.
    const auto window = [](const QString &name, const QStringList &fields) {
        TQBTableWindow w;
        w.name = w.alias = name;
        w.fields = QStringList(QStringLiteral("*")) + fields;
        w.checked = QList<bool>(w.fields.size(), false);
        return w;
    };
    model.tables = {window("odd types", {"id", "bit one", "select"}),
                    window("Group", {"id", "Full Name", "select"})};
    // This link joins field 1 of odd types to field 1 of Group, both id after the "*". The ON
    // clause of the LEFT OUTER JOIN below comes from it.
    model.links = {{"odd types", 1, "Group", 1, 0, 1}};
    // Three columns are shown. id is only sorted, Desc, so it appears in ORDER BY but not in the
    // select list.
    model.columns = {{"select", "odd types", "Show", "", "", ""},
                     {"Full Name", "Group", "Show", "", "", ""},
                     {"bit one", "odd types", "Show", "", "", ""},
                     {"id", "odd types", "", "Desc", "", ""}};
    // Only the names that need it are quoted: `odd types`, `Group`, `select` and `Full Name`. id
    // stays bare.
    const std::optional<QString> sql = QBSql::Build(model, true, QBSql::Dialect::MySql);
    ASSERT_TRUE(sql.has_value());
    EXPECT_EQ(*sql, QStringLiteral("SELECT `odd types`.`select`,\n`Group`.`Full Name`,\n"
                                   "`odd types`.`bit one`\nFROM `odd types` `odd types` LEFT "
                                   "OUTER JOIN `Group` `Group` ON `odd types`.id=`Group`.id\n"
                                   "ORDER BY `odd types`.id DESC"));
    auto set = provider.OpenQuery(*sql);
    ASSERT_NE(set, nullptr);
    QList<QStringList> rows;
    for (; !set->Eof(); set->Next())
        rows << set->RowText();
    // Rows come by id descending, 4 to 1. Rows without a Group match read "" in Full Name, and row
    // 3's NULLs read "" too.
    EXPECT_EQ(rows, (QList<QStringList>{{"", "", ""},
                                        {"", "", ""},
                                        {"0", "", "0"},
                                        {"7", QString::fromUtf8("àé 中文 😀"), "1"}}));
}

} // namespace
