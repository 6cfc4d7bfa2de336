/*
 * Runs TXMLQuery over resource templates and checks the XML it writes to its working file. Most
 * tests answer statements from FakeProvider; XmlQueryDb runs them against a live test database
 * instead. The fixture gives each test one query, one provider and one temporary directory. Its
 * generate() always calls the query in the same order: set templateDocument, Execute, Reset,
 * GetXML. The cases cover how statement rows replace the element that held them, escaping and
 * splitting of CDATA, and the switch to UTF-8 when a name doesn't fit ISO-8859-1. They also cover
 * overwriting of the working file, the in-memory XML from UseXML, and the exact error texts.
 */
#include "generator/xmlquery.h"

#include "../database/fakeprovider.h"
#include "support/golden.h"
#include "support/testdb.h"
#include "xml/document.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The declaration written while the output fits ISO-8859-1; tests put it before the expected text
// and compare bytes with its Latin-1 form.
const QString kDecl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";

// Gives an empty array when the file can't be opened, so a missing file shows up as a failed
// comparison rather than an exception.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture whose query writes inside a fresh temporary directory and whose provider answers by the
// exact statement text left after [QS:NAME] is replaced.
class XmlQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid temporary directory the working file path would point nowhere, so the
        // test stops here.
        ASSERT_TRUE(dir.isValid());
        // Tests read this file back through query.workingFile() to check the bytes actually
        // written.
        query.setWorkingFile(dir.path() + "/log/bxmldb.xml");
        query.dataSetProvider = &provider;
        // Each answer is a list of column names, then rows; the padded Type value checks trimming,
        // so " varchar(20) " comes out as varchar(20).
        provider.answers["show columns from orders"] = {
            {"Field", "Type"}, {{"id", "int(11)"}, {"name", " varchar(20) "}}};
        // Columns but no rows: the element that held the statement stays, empty.
        provider.answers["show columns from empty"] = {{"Field", "Type"}, {}};
        // Only characters outside ISO-8859-1, so a Latin-1 document must write them as character
        // references.
        provider.answers["select w from t"] = {{"w"}, {{QString::fromUtf8("ΩΩ")}}};
        // Holds "]]>", a character outside Latin-1 and the specials & and <, which forces the
        // CDATA section to split.
        provider.answers["select v from t"] = {
            {"v"}, {{QString::fromUtf8("a]]>b Ω & <c>")}}};
        // The first row is seven bytes including NUL, control bytes, 0x7f, 0xff and a tab; the
        // second starts with a lone surrogate. Both check which characters become U+FFFD.
        provider.answers["select b from t"] = {
            {"b"}, {{QByteArray("a\0\x01\x7f\xff\tb", 7)}, {QString(QChar(0xD800)) + "c"}}};
        // A leading control character and space and a trailing CR LF are trimmed, while the
        // no-break space before them stays.
        provider.answers["select n from t"] = {{"n"}, {{QString::fromUtf8("\x01 a\u00a0\r\n")}}};
    }
    // The generated XML of a resource whose RESOURCE element holds `body`.
    QString generate(const QString &body, const QString &name = "orders")
    {
        // A template that doesn't parse is reported with the parser's reason, but the run still
        // goes on.
        xmlx::Document doc;
        EXPECT_TRUE(doc.loadXML("<DATAPACKET>" + body + "</DATAPACKET>"))
            << doc.parseError().reason.toStdString();
        // Execute reads the template from templateDocument, so it must be set first.
        query.templateDocument = doc;
        query.Execute(name);
        query.Reset();
        return query.GetXML();
    }
    // Fields are destroyed in reverse order, so query goes first, then the provider it points to,
    // then the directory holding its working file.
    QTemporaryDir dir;
    FakeProvider provider;
    TXMLQuery query;
};

// Each case wraps its body in DATAPACKET, generates for "orders", and must match the declaration
// plus expected text byte for byte.
TEST_F(XmlQuery, WritesResourcesAsTheGeneratorShould)
{
    // Read from the cases: [QS:NAME] matches in any case, and repeated elements keep attributes
    // only on the first copy. Attributes are written in single quotes, so an apostrophe becomes
    // &apos;. An empty element is self-closed unless a statement without rows left it.
    const struct {
        const char *body, *expected;
    } cases[] = {
        // Rows fill the element that held the statement, one element per row.
        {"<COLUMNS>show columns from [QS:NAME]</COLUMNS>",
         "<COLUMNS><Field><![CDATA[id]]></Field><Type><![CDATA[int(11)]]></Type></COLUMNS>"
         "<COLUMNS><Field><![CDATA[name]]></Field><Type><![CDATA[varchar(20)]]></Type></COLUMNS>"},
        {"<COLUMNS a='x'>show columns from [qs:name]</COLUMNS>",
         "<COLUMNS a='x'><Field><![CDATA[id]]></Field><Type><![CDATA[int(11)]]></Type></COLUMNS>"
         "<COLUMNS><Field><![CDATA[name]]></Field><Type><![CDATA[varchar(20)]]></Type></COLUMNS>"},
        {"<C>show columns from empty</C>", "<C></C>"},
        {"<X/><Y a='a&lt;b' b=\"it's\"></Y>", "<X/><Y a='a&lt;b' b='it&apos;s'/>"},
        // Names keep their prefixes, and namespace declarations are copied.
        {"<m:A xmlns:m='urn:m' xml:lang='en' m:generate='not'>select v from t</m:A>",
         "<m:A xmlns:m='urn:m' xml:lang='en' m:generate='not'><v><![CDATA[a]]]]><![CDATA[>b ]]>"
         "&#937;<![CDATA[ & <c>]]></v></m:A>"},
        // generate="not" keeps a statement as text; comments are dropped.
        {"<OBJECT_LIST><SQL_QUERY generate=\"not\">select v from t</SQL_QUERY><!-- c --></OBJECT_LIST>",
         "<OBJECT_LIST><SQL_QUERY generate='not'>select v from t</SQL_QUERY></OBJECT_LIST>"},
        // Children come before the element's own text.
        {"<A>text [QS:NAME]<B>b</B></A>", "<A><B>b</B>text orders</A>"},
        {"<A><![CDATA[  not a [QS:NAME] statement ]]></A>",
         "<A><![CDATA[not a [QS:NAME] statement]]></A>"},
        {"<A><![CDATA[  show columns from [QS:NAME]]]></A>",
         "<A><Field><![CDATA[id]]></Field><Type><![CDATA[int(11)]]></Type></A>"
         "<A><Field><![CDATA[name]]></Field><Type><![CDATA[varchar(20)]]></Type></A>"},
        // Copied text is escaped, so the result always parses.
        {"<A>a &amp; b &lt; c</A>", "<A>a &amp; b &lt; c</A>"},
        // A value with "]]>" or characters outside ISO-8859-1 splits its CDATA section.
        {"<V>select v from t</V>",
         "<V><v><![CDATA[a]]]]><![CDATA[>b ]]>&#937;<![CDATA[ & <c>]]></v></V>"},
        {"<V>select w from t</V>", "<V><w>&#937;&#937;</w></V>"},
        // Binary data: characters XML can't hold at all become the replacement character.
        {"<V>select b from t</V>",
         "<V><b><![CDATA[a]]>&#65533;&#65533;<![CDATA[\x7f\xc3\xbf\tb]]></b></V>"
         "<V><b>&#65533;<![CDATA[c]]></b></V>"},
        // Values lose blanks and control characters at their ends; a no-break space stays.
        {"<V>select n from t</V>", "<V><n><![CDATA[a\u00a0]]></n></V>"},
        // A statement without rows followed by a CDATA text keeps the tags balanced.
        {"<C>show columns from empty<![CDATA[x]]></C>", "<C><![CDATA[x]]></C>"},
        {"<V>select v from t<![CDATA[x]]></V>",
         "<V><v><![CDATA[a]]]]><![CDATA[>b ]]>&#937;<![CDATA[ & <c>]]></v></V><V><![CDATA[x]]></V>"},
    };
    for (const auto &c : cases) {
        // Names the failing body in the report, since all cases share one test.
        SCOPED_TRACE(c.body);
        const QString xml = generate(QString::fromUtf8(c.body));
        EXPECT_EQ(xml.toStdString(),
                  (kDecl + "<DATAPACKET>" + QString::fromUtf8(c.expected) + "</DATAPACKET>").toStdString());
        // Separate from the text comparison, the output must also parse as XML.
        xmlx::Document check;
        EXPECT_TRUE(check.loadXML(xml)) << check.parseError().reason.toStdString();
    }
}

TEST_F(XmlQuery, ValuesSurviveTheRoundTrip)
{
    xmlx::Document doc;
    // Once parsed, the split CDATA sections and the character reference join back into the
    // original value.
    ASSERT_TRUE(doc.loadXML(generate("<V>select v from t</V>")));
    EXPECT_EQ(doc.selectSingleNode("//v").text(), QString::fromUtf8("a]]>b Ω & <c>"));
    // The working file holds ISO-8859-1 bytes matching the declaration.
    EXPECT_FALSE(readFile(query.workingFile()).contains("\xce\xa9"));
}

TEST_F(XmlQuery, NamesOutsideLatin1TurnTheDocumentIntoUtf8)
{
    // A character reference inside a name does not parse: names that fit keep ISO-8859-1,
    // a name that does not, in the resource or from a result column, makes the whole
    // document UTF-8, also the part written before the name was met.
    provider.answers["select omega from t"] = {{QString::fromUtf8("Ω_col")}, {{QString::fromUtf8("é Ω")}}};
    // The declaration used once any element or attribute name falls outside ISO-8859-1.
    const QByteArray utf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // In the first case every name fits Latin-1, so the file keeps single-byte names and the
    // Latin-1 declaration. In the second a name does not, so even the text of A, written earlier,
    // comes out in UTF-8. In the third the name comes from a result column. There, w's value is
    // written as CDATA text, since UTF-8 can hold it without references.
    const struct {
        const char *body;
        QByteArray expected;
    } cases[] = {
        {"<PR\xc3\x89" "FIX a\xc3\xa9='\xc3\xa9'>select w from t</PR\xc3\x89" "FIX>",
         kDecl.toLatin1() + "<DATAPACKET><PR\xc9" "FIX a\xe9='\xe9'><w>&#937;&#937;</w></PR\xc9" "FIX>"
         "</DATAPACKET>"},
        {"<A>\xc3\xa9</A><\xce\xa9 \xd0\x96='\xc3\xa9'>select v from t</\xce\xa9>",
         utf8Decl + "<DATAPACKET><A>\xc3\xa9</A><\xce\xa9 \xd0\x96='\xc3\xa9'><v><![CDATA[a]]]]>"
         "<![CDATA[>b \xce\xa9 & <c>]]></v></\xce\xa9></DATAPACKET>"},
        {"<A>\xc3\xa9</A><V>select n from t</V><C>select omega from t</C><D>select w from t</D>",
         utf8Decl + "<DATAPACKET><A>\xc3\xa9</A><V><n><![CDATA[a\xc2\xa0]]></n></V>"
         "<C><\xce\xa9_col><![CDATA[\xc3\xa9 \xce\xa9]]></\xce\xa9_col></C>"
         "<D><w><![CDATA[\xce\xa9\xce\xa9]]></w></D></DATAPACKET>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const QString xml = generate(QString::fromUtf8(c.body));
        // Compares the raw bytes of the working file, so the encoding is checked and not only the
        // decoded text.
        EXPECT_EQ(readFile(query.workingFile()).toStdString(), c.expected.toStdString());
        // The decoding follows the declaration: Latin-1 output through fromLatin1, UTF-8 output
        // through fromUtf8.
        EXPECT_EQ(xml, xml.startsWith(kDecl) ? QString::fromLatin1(c.expected)
                                             : QString::fromUtf8(c.expected));
        xmlx::Document check;
        EXPECT_TRUE(check.loadXML(xml)) << check.parseError().reason.toStdString();
        // The file SaveXML writes must load by its own declaration too.
        query.SaveXML(dir.path() + "/saved.xml");
        EXPECT_TRUE(check.load(dir.path() + "/saved.xml")) << check.parseError().reason.toStdString();
    }
}

TEST_F(XmlQuery, EachGenerationLeavesOnlyItsOwnXMLInTheWorkingFile)
{
    // The working file is written over: a shorter document, a failed one and one turned
    // into UTF-8 must not keep the tail of a longer one written before.
    const QString longer = generate("<V>show columns from orders</V><W>select w from t</W>");
    // The first document must be long enough that a stale tail would show after the shorter ones.
    ASSERT_GT(longer.size(), 150);
    const QByteArray shortXml = kDecl.toLatin1() + "<DATAPACKET><A>x</A></DATAPACKET>";
    EXPECT_EQ(generate("<A>x</A>").toLatin1(), shortXml);
    EXPECT_EQ(readFile(query.workingFile()), shortXml);

    generate("<V>show columns from orders</V><W>select w from t</W>");
    // The provider fails on "select nothing". The file then ends at the open B tag, the last thing
    // written before the failing statement.
    EXPECT_THROW(generate("<A>y</A><B>select nothing</B>"), EGeneratorError);
    EXPECT_EQ(readFile(query.workingFile()), kDecl.toLatin1() + "<DATAPACKET><A>y</A><B>");

    generate("<V>show columns from orders</V><W>select w from t</W>");
    const QByteArray omega = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET>"
                             "<\xce\xa9>z</\xce\xa9></DATAPACKET>";
    // A name outside Latin-1 rewrites the file as UTF-8 from the start, with nothing left of the
    // longer Latin-1 document.
    generate(QString::fromUtf8("<\xce\xa9>z</\xce\xa9>"));
    EXPECT_EQ(readFile(query.workingFile()), omega);
}

TEST_F(XmlQuery, XMLGivenInMemoryStandsForTheWorkingFileUntilTheNextGeneration)
{
    generate("<A>x</A>");
    const QByteArray file = readFile(query.workingFile());
    const QByteArray kept = kDecl.toLatin1() + "<DATAPACKET><K>\xe9</K></DATAPACKET>";
    // From here the query gives out these bytes instead of the generated XML, while the working
    // file stays as it was.
    query.UseXML(kept);
    EXPECT_EQ(query.XMLBytes(), kept);
    // GetXML decodes the kept bytes as ISO-8859-1, as their declaration says; the expected UTF-8
    // literal gives the same string.
    EXPECT_EQ(query.GetXML(), kDecl + QString::fromUtf8("<DATAPACKET><K>\xc3\xa9</K></DATAPACKET>"));
    query.SaveXML(dir.path() + "/kept.xml");
    // SaveXML writes the bytes followed by CR LF.
    EXPECT_EQ(readFile(dir.path() + "/kept.xml"), kept + "\r\n");
    EXPECT_EQ(readFile(query.workingFile()), file);
    // The next generation is the generated XML again.
    EXPECT_EQ(generate("<B>y</B>"), kDecl + "<DATAPACKET><B>y</B></DATAPACKET>");
    // After a generation, XMLBytes is the working file's content again.
    EXPECT_EQ(query.XMLBytes(), readFile(query.workingFile()));
}

TEST_F(XmlQuery, RowsCantRepeatTheDocumentElement)
{
    // One row or none fill the document element as anywhere else.
    const std::pair<const char *, const char *> fine[] = {
        {"<R>select w from t</R>", "<R><w>&#937;&#937;</w></R>"},
        {"<R>show columns from empty</R>", "<R></R>"},
    };
    // Here the template itself is the document element, with no DATAPACKET around it.
    for (const auto &[resource, expected] : fine) {
        xmlx::Document doc;
        ASSERT_TRUE(doc.loadXML(resource));
        query.templateDocument = doc;
        query.Execute("x");
        EXPECT_EQ(query.GetXML(), kDecl + expected);
    }
    // A second row, or a CDATA text after a row, would start a second document element.
    for (const char *resource : {"<R a='1'>show columns from orders</R>",
                                 "<R>select w from t<![CDATA[x]]></R>"}) {
        SCOPED_TRACE(resource);
        xmlx::Document doc;
        ASSERT_TRUE(doc.loadXML(resource));
        query.templateDocument = doc;
        try {
            // Two column rows, or a row followed by CDATA, would put a second R at the top level,
            // so Execute throws instead.
            query.Execute("orders");
            FAIL() << "no error";
        } catch (const EGeneratorError &e) {
            // The parts of the message are joined by LF then CR, in that order.
            EXPECT_EQ(e.message(),
                      "Error loading the database resource\n\r"
                      "The rows of the statement in the document element R would repeat it, and "
                      "the generated XML can have only one document element. Place the "
                      "statement in an element inside R.");
        }
    }
}

TEST_F(XmlQuery, RecognisesStatements)
{
    // Going by these cases, a text counts when, after leading blanks and ignoring case, it begins
    // with select or show; the rest of the word isn't checked, so "Selected" passes.
    for (const char *text : {"select 1", "  SHOW TABLES", "Selected", "show"})
        EXPECT_TRUE(query.IsQueryText(text)) << text;
    for (const char *text : {"", "  ", "a select", "shw"})
        EXPECT_FALSE(query.IsQueryText(text)) << text;
}

TEST_F(XmlQuery, ObjectNamesGoIntoStatementsQuoted)
{
    // Substituted names are put in backquotes, so the statement with the name containing a space
    // becomes `order items`.
    provider.answers["show columns from `order items`"] = {{"Field"}, {{"id"}}};
    EXPECT_EQ(generate("<C>show columns from [QS:NAME]</C>", "order items"),
              kDecl + "<DATAPACKET><C><Field><![CDATA[id]]></Field></C></DATAPACKET>");
    // Inside quotes in the template the apostrophe is doubled: O'Brien becomes O''Brien.
    provider.answers["select * from x where n = 'O''Brien'"] = {{"n"}, {}};
    generate("<C>select * from x where n = '[QS:NAME]'</C>", "O'Brien");
    // provider.ran records the statements in the order they were run.
    EXPECT_EQ(provider.ran.last(), "select * from x where n = 'O''Brien'");
}

TEST_F(XmlQuery, FailuresAndNoConnection)
{
    try {
        generate("<A>text</A><B>select nothing</B><C/>");
        FAIL() << "no error";
    } catch (const EGeneratorError &e) {
        // The statement line has two spaces after "SQL:", and the provider's own error comes last.
        EXPECT_EQ(e.message(), "Error loading the database resource\n\r"
                               "Error executing the statement SQL:  select nothing\n\r"
                               "Table 'db.select nothing' doesn't exist");
    }
    // The pieces written before the failure stay readable.
    EXPECT_EQ(query.GetXML(), kDecl + "<DATAPACKET><A>text</A><B>");

    // An empty template document makes Execute throw.
    query.templateDocument = xmlx::Document();
    EXPECT_THROW(query.Execute("x"), EGeneratorError);

    // With no database dialect the statement isn't run, and the element stays empty instead of
    // failing.
    provider.kind = FakeProvider::Dialect::None;
    EXPECT_EQ(generate("<C>show columns from [QS:NAME]</C>"),
              kDecl + "<DATAPACKET><C></C></DATAPACKET>");
}

TEST_F(XmlQuery, PrimaryKeyCheckAndSavedFile)
{
    // A KEYS element with a Column_name passes. An empty KEYS throws the no-key message, and text
    // that doesn't parse throws the load message.
    EXPECT_TRUE(query.CheckPrimaryKey("<a><KEYS><Column_name>id</Column_name></KEYS></a>"));
    try {
        query.CheckPrimaryKey("<a><KEYS/></a>");
        FAIL();
    } catch (const EGeneratorError &e) {
        EXPECT_EQ(e.message(), "Table doesn't have a primary key");
    }
    try {
        query.CheckPrimaryKey("<a>");
        FAIL();
    } catch (const EGeneratorError &e) {
        EXPECT_EQ(e.message(), "File of the metadata cant be loaded");
    }
    generate("<A>x</A>");
    query.SaveXML(dir.path() + "/out.xml");
    // The saved file is the Latin-1 XML followed by CR LF.
    EXPECT_EQ(readFile(dir.path() + "/out.xml"), (kDecl + "<DATAPACKET><A>x</A></DATAPACKET>\r\n").toLatin1());
}

TEST_F(XmlQuery, DataSetToXmlMakesOneElementPerRecord)
{
    xmlx::Document doc;
    ASSERT_TRUE(doc.loadXML("<LOG/>"));
    // Two records; the second has a null N.
    TMemoryDataSet rows({"NAME", "N"}, {{" a ", 1}, {"b", QVariant()}});
    query.DataSetToXML(&rows, doc.documentElement(), "RECORD", doc);
    // One RECORD element per record, under the given parent element.
    EXPECT_EQ(doc.documentElement().selectNodes("RECORD").length(), 2);
    // The field text keeps its blanks, unlike statement values in generated XML.
    EXPECT_EQ(doc.selectSingleNode("//RECORD/NAME").text(), " a ");
    // DataSetToXML leaves the data set closed.
    EXPECT_FALSE(rows.Active());
}

// Over the fixture schema: a resource of every statement kind compared with its golden file,
// and the shipped MySQL resource's key check.
class XmlQueryDb : public XmlQuery {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the directory and working file exist; then the real
        // provider replaces the fake one.
        XmlQuery::SetUp();
        ORLENTA_REQUIRE_TEST_DB();
        db = testdb::open("xmlquery-db");
        ASSERT_TRUE(db.isOpen());
        real.setSession(db);
        query.dataSetProvider = &real;
    }
    // The session is cleared and the handle dropped before removeDatabase, so no open copy of the
    // connection remains when it is removed.
    void TearDown() override
    {
        real.clearSession();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("xmlquery-db");
    }
    // Same order of calls as generate(), but the template is loaded from a file.
    QString generateFile(const QString &path, const QString &name)
    {
        xmlx::Document doc;
        EXPECT_TRUE(doc.load(path)) << path.toStdString();
        query.templateDocument = doc;
        query.Execute(name);
        query.Reset();
        return query.GetXML();
    }
    QSqlDatabase db;
    TDataseProvider real;
};

TEST_F(XmlQueryDb, ResourceOverTheFixtureSchemaMatchesGolden)
{
    const QString dir = ORLENTA_FIXTURES "/generator/xmlquery/";
    for (const char *table : {"gen_employee", "gen_dept"}) {
        SCOPED_TRACE(table);
        generateFile(dir + "table.xdb", table);
        // Compares the raw working file with each table's golden file.
        ExpectGolden(readFile(query.workingFile()), dir + table + QString(".out"));
    }
}

// Generating after the server has ended the session (it restarted) connects again.
TEST_F(XmlQueryDb, GeneratesAgainAfterTheServerEndedTheSession)
{
    const QString dir = ORLENTA_FIXTURES "/generator/xmlquery/";
    generateFile(dir + "table.xdb", "gen_dept");
    // Ends the session on the server side; the next generation has to connect again and still
    // match the golden output.
    testdb::killConnection(testdb::connectionId(db));
    generateFile(dir + "table.xdb", "gen_dept");
    ExpectGolden(readFile(query.workingFile()), dir + "gen_dept.out");
}

TEST_F(XmlQueryDb, ColumnNamesOutsideLatin1AndStatementsInTheDocumentElement)
{
    // A column alias in Greek names its element: the document turns UTF-8 and loads.
    const QString resource = dir.path() + "/names.xdb";
    QFile file(resource);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A UTF-8 template whose column alias is outside Latin-1, selecting the departments with
    // dept_id from 20 on, in id order.
    file.write("<?xml version='1.0' encoding='UTF-8'?><DATAPACKET><D>select dept_name as "
               "`\xce\x8c\xce\xbd\xce\xbf\xce\xbc\xce\xb1` from gen_dept where dept_id >= 20 order by dept_id</D></DATAPACKET>");
    file.close();
    const QString xml = generateFile(resource, "gen_dept");
    // Each row repeats D, and the alias names the value element, so the document declares UTF-8.
    EXPECT_EQ(xml, QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET>"
                                     "<D><Όνομα><![CDATA[Sales & Marketing]]></Όνομα></D>"
                                     "<D><Όνομα><![CDATA[Müller GmbH]]></Όνομα></D></DATAPACKET>"));
    xmlx::Document doc;
    EXPECT_TRUE(doc.load(query.workingFile())) << doc.parseError().reason.toStdString();

    // Three departments can't each be the document element.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The statement sits directly in the document element, so more than one row makes the
    // generation throw.
    file.write("<DATAPACKET>select dept_id from gen_dept</DATAPACKET>");
    file.close();
    EXPECT_THROW(generateFile(resource, "gen_dept"), EGeneratorError);
}

TEST_F(XmlQueryDb, ShippedResourcePassesTheKeyCheckOnlyWithAKey)
{
    const QString resource = ORLENTA_SOURCE_DIR "/data/dbresource/mysql/mysql.xdb";
    const QString xml = generateFile(resource, "gen_employee");
    EXPECT_TRUE(query.CheckPrimaryKey(xml));
    xmlx::Document doc;
    ASSERT_TRUE(doc.loadXML(xml));
    // One COLUMNS element per row of the column statement; the fixture table gives 11.
    EXPECT_EQ(doc.selectNodes("//COLUMNS").length(), 11);
    EXPECT_EQ(doc.selectSingleNode("//STATUS/Name").text(), "gen_employee");
    EXPECT_EQ(doc.selectSingleNode("//TABLE_NAME").text(), "gen_employee");
    // The gen_audit output doesn't pass CheckPrimaryKey, so it throws.
    EXPECT_THROW(query.CheckPrimaryKey(generateFile(resource, "gen_audit")), EGeneratorError);

    // The object list statement lists the fixture's tables.
    xmlx::Document res;
    ASSERT_TRUE(res.load(resource));
    // Runs the text of the OBJECT_LIST statement directly through the provider, not through a
    // generation.
    auto list = real.OpenQuery(res.selectSingleNode("/DATAPACKET/OBJECT_LIST/SQL_QUERY/text()").text());
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (; !list->Eof(); list->Next())
        names << list->FieldText(0);
    EXPECT_TRUE(names.contains("gen_big"));
}

} // namespace
