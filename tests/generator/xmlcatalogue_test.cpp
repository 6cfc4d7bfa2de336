/*
 * Exercises TXMLCatalogue end to end against a temporary application folder. Each test writes
 * style sheets, control files (.xctl), resources (.xdb) and scripts to disk. It then runs a
 * generation or a test scenario, and checks either the bytes of the files in the output and
 * metadata folders or the text of the exception thrown. The Catalogue fixture points
 * ORLENTA_APP_DIR at the temporary folder before TFolderSettings::Load runs, and sends every
 * database query to a FakeProvider keyed by exact SQL text. Scenario adds control-file text for
 * RunTestScenario and BuildScenarioXML, and the last test swaps in a real session and script host.
 */
#include "generator/xmlcatalogue.h"
#include "generationrequests.h"

#include "common/xmlparseexception.h"
#include "../database/fakeprovider.h"
#include "fakescripts.h"
#include "scripting/pscompiler.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <map>

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing output compares
// unequal to any non-empty expected content instead of stopping the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders first, so callers can write deep paths such as
// code-library/java/dao directly; an existing file is truncated, not appended to.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On an open failure the assertion records the path and returns from this helper without
    // writing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Wraps metadata elements in the DATAPACKET/TEMPLATE/METADATA envelope that control files and
// scenario text share; the required-tag errors in BadScenariosAreReported name paths under this
// same envelope.
QByteArray controlFile(const QByteArray &metadata)
{
    return "<?xml version='1.0' encoding='iso-8859-1'?>\r\n<DATAPACKET><TEMPLATE><METADATA>"
        + metadata + "</METADATA></TEMPLATE></DATAPACKET>\r\n";
}

// Text-output sheet whose class line carries the [QS:PREFIX], [QS:NAME] and [QS:SUFFIX]
// placeholders and which prints one Field per COLUMNS element; with prefix Base, object customer
// and suffix DAO the tests expect "class BasecustomerDAO {" followed by one line per column.
const QByteArray kDaoSheet =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\n"
    "<xsl:output method='text'/>\n"
    "<xsl:template match='/'>class [QS:PREFIX][QS:NAME][QS:SUFFIX] {&#10;"
    "<xsl:for-each select='//COLUMNS'><xsl:text>  </xsl:text><xsl:value-of select='Field'/>;&#10;"
    "</xsl:for-each>}"
    "</xsl:template></xsl:stylesheet>\n";

// Minimal resource whose COLUMNS query carries [QS:NAME], so generating for customer issues
// exactly "show columns from customer", the key SetUp gives the fake provider.
const QByteArray kResource =
    "<DATAPACKET><OBJECT_LIST><SQL_QUERY generate='not'>show tables</SQL_QUERY></OBJECT_LIST>"
    "<RESOURCE><COLUMNS>show columns from [QS:NAME]</COLUMNS></RESOURCE></DATAPACKET>";

// An application folder with a code library, its output and metadata folders and a default
// resource, and a generator wired to a query factory that answers from memory.
class Catalogue : public ::testing::Test {
protected:
    // Order matters: the environment variable is set before TFolderSettings::Load so the loaded
    // folders resolve under the temporary application, and all files exist before the catalogue is
    // built.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        app = tmp.path() + "/app";
        qputenv("ORLENTA_APP_DIR", app.toUtf8());
        writeFile(app + "/code-library/java/Dao.xsl", kDaoSheet);
        // ONLY_FILE false gives one file per object, named prefix + object + suffix + extension,
        // e.g. BasecustomerDAO.java.
        writeFile(app + "/code-library/java/Dao.xctl",
                  controlFile("<ONLY_FILE>false</ONLY_FILE><FILE_EXT>.java</FILE_EXT>"
                              "<SUFFIX>DAO</SUFFIX><PREFIX>Base</PREFIX>"));
        // Default resource for the mysql protocol set below; with an empty protocol the scenario
        // test expects "Cannot open file" instead.
        writeFile(app + "/dbresource/mysql/mysql.xdb", kResource);
        // The output and metadata folders mirror the java subfolder of the code library;
        // FailuresLeaveNoOutput removes the output folder and expects "Cannot create file", so
        // these must exist beforehand.
        QDir().mkpath(app + "/output/java");
        QDir().mkpath(app + "/metadata/java");
        QDir().mkpath(app + "/log");
        // Each answer is a header row of column names, then data rows; a query with no entry, such
        // as one for "nothing", is expected to fail with a table-does-not-exist error.
        provider.answers["show columns from customer"] = {{"Field"}, {{"id"}, {"name"}}};
        provider.answers["show columns from orders"] = {{"Field"}, {{"no"}}};
        query.setWorkingFile(app + "/log/bxmldb.xml");
        query.dataSetProvider = &provider;
        // The catalogue follows the settings handed to it here, not later reads of the store, as
        // FoldersComeFromTheSettingsItIsGivenNotFromTheStore checks.
        cat = std::make_unique<TXMLCatalogue>(TFolderSettings::Load());
        cat->xmlDataSet = &query;
        cat->SetDBProtocol("mysql");
        // Scripts go to FakeScripts, whose recorded texts ScriptsCanRenameTheOutput inspects.
        cat->prepareXSL().setPsCompiler(&scripts);
    }
    void TearDown() override
    {
        // Reset before the other members are destroyed; tmp is declared first and so destroyed
        // last, keeping the folder alive longer than everything that points into it.
        cat.reset();
        qunsetenv("ORLENTA_APP_DIR");
    }
    // Turns a thrown std::exception into its message so tests compare error text; a normal return
    // yields "(no error)", which FailuresLeaveNoOutput checks after mending a resource. Other
    // exception types propagate.
    QString errorOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return "(no error)";
    }
    // Lists only files directly in output/java, so files written under elsewhere, made or dao do
    // not appear.
    QStringList outputs() const { return QDir(app + "/output/java").entryList(QDir::Files); }

    QTemporaryDir tmp;
    QString app;
    // query reaches provider by address and cat reaches query through xmlDataSet; declaring cat
    // last and provider before query keeps each target alive longer than the pointer to it.
    FakeProvider provider;
    FakeScripts scripts;
    TXMLQuery query;
    std::unique_ptr<TXMLCatalogue> cat;
};

// Checks the prefix-object-suffix naming, CR LF line ends in the output, the metadata XML written
// when the request's flag is true, and that no file named after the template with "1" appended is
// left.
TEST_F(Catalogue, GeneratesIntoTheMirroredOutputFolder)
{
    const QString tpl = app + "/code-library/java/Dao.xsl";
    cat->GenerateFromTemplate(request(tpl, "customer", true));
    EXPECT_EQ(readFile(app + "/output/java/BasecustomerDAO.java"),
              "class BasecustomerDAO {\r\n  id;\r\n  name;\r\n}\r\n");
    EXPECT_TRUE(readFile(app + "/metadata/java/customer.xml").startsWith("<?xml"));
    EXPECT_FALSE(QFile::exists(tpl + "1"));
    // The next object of the same template and resource reuses the loaded resource.
    cat->GenerateFromTemplate(request(tpl, "orders"));
    EXPECT_EQ(readFile(app + "/output/java/BaseordersDAO.java"), "class BaseordersDAO {\r\n  no;\r\n}\r\n");
    // metadataLoads stays at 1 because orders uses the same template and resource as customer.
    EXPECT_EQ(cat->metadataLoads(), 1);

    // Outside the code library the template's own folder takes the output.
    writeFile(tmp.path() + "/elsewhere/Dao.xsl", kDaoSheet);
    cat->GenerateFromTemplate(request(tmp.path() + "/elsewhere/Dao.xsl", "orders"));
    // No control file sits beside this template, so no prefix, suffix or extension applies and the
    // file is named after the object alone.
    EXPECT_TRUE(QFile::exists(tmp.path() + "/elsewhere/orders"));
}

TEST_F(Catalogue, KeptObjectXMLServesEveryTemplateOfARunAndIsForgottenAfterIt)
{
    const QString dao = app + "/code-library/java/Dao.xsl";
    const QString bean = app + "/code-library/java/Bean.xsl";
    writeFile(bean, kDaoSheet);
    writeFile(app + "/code-library/java/Bean.xctl",
              controlFile("<ONLY_FILE>false</ONLY_FILE><FILE_EXT>.java</FILE_EXT>"));
    // Counts every run of customer's column query since the test began; the checks below compare
    // this running total.
    auto queries = [&] { return provider.ran.count("show columns from customer"); };

    // Without keeping, each generation asks the database again.
    cat->GenerateFromTemplate(request(dao, "customer"));
    cat->GenerateFromTemplate(request(bean, "customer"));
    EXPECT_EQ(queries(), 2);
    // Bean.xctl has no PREFIX or SUFFIX, so the file is customer.java and those placeholders stay
    // literal in its class line.
    const QByteArray beanOutput = readFile(app + "/output/java/customer.java");

    cat->KeepObjectXML(true);
    cat->GenerateFromTemplate(request(dao, "customer", true));
    cat->GenerateFromTemplate(request(bean, "customer", true));
    // Both kept generations share one query: 2 earlier plus 1 gives 3.
    EXPECT_EQ(queries(), 3);
    // Builds across the whole test: two unkept plus one kept gives 3.
    EXPECT_EQ(cat->objectXMLBuilds(), 3);
    // The kept XML gives the same files as a fresh query.
    EXPECT_EQ(readFile(app + "/output/java/customer.java"), beanOutput);
    EXPECT_EQ(readFile(app + "/output/java/BasecustomerDAO.java"),
              "class BasecustomerDAO {\r\n  id;\r\n  name;\r\n}\r\n");
    // Column values are expected as CDATA inside the metadata XML.
    EXPECT_TRUE(readFile(app + "/metadata/java/customer.xml").contains("<Field><![CDATA[name]]>"));

    // A new run (or none) sees the database as it is now.
    provider.answers["show columns from customer"] = {{"Field"}, {{"code"}}};
    // Turning keeping on again starts a new run, so the changed answer "code" replaces id and
    // name.
    cat->KeepObjectXML(true);
    cat->GenerateFromTemplate(request(bean, "customer"));
    EXPECT_EQ(readFile(app + "/output/java/customer.java"),
              "class [QS:PREFIX]customer[QS:SUFFIX] {\r\n  code;\r\n}\r\n");
    cat->KeepObjectXML(false);
    provider.answers["show columns from customer"] = {{"Field"}, {{"id"}}};
    cat->GenerateFromTemplate(request(bean, "customer"));
    EXPECT_EQ(readFile(app + "/output/java/customer.java"),
              "class [QS:PREFIX]customer[QS:SUFFIX] {\r\n  id;\r\n}\r\n");
    // Total traced: 3 before, one for the new kept run, one unkept generation, so 5.
    EXPECT_EQ(queries(), 5);
}

TEST_F(Catalogue, KeptPreparedSheetsGiveTheFilesAFreshPreparationGives)
{
    // Dao names the object, so its prepared text differs per object; Plain's is the same
    // for every object and includes a sheet beside it.
    const QString dao = app + "/code-library/java/Dao.xsl";
    const QString plain = app + "/code-library/java/Plain.xsl";
    const QString part = app + "/code-library/java/part.xsl";
    // The word lets the test edit the template mid-run and tell from each file which version
    // produced it.
    const auto plainSheet = [](const QByteArray &word) {
        return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
               "<xsl:include href='part.xsl'/><xsl:output method='text'/>"
               "<xsl:template match='/'>" + word + " <xsl:call-template name='part'/>:"
               "<xsl:for-each select='//COLUMNS'><xsl:text> </xsl:text><xsl:value-of select='Field'/>"
               "</xsl:for-each></xsl:template></xsl:stylesheet>\n";
    };
    // version marks which copy of the included sheet was applied.
    const auto partSheet = [](const QByteArray &version) {
        return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
               "<xsl:template name='part'>" + version + "</xsl:template></xsl:stylesheet>\n";
    };
    writeFile(plain, plainSheet("plain"));
    writeFile(part, partSheet("v1"));
    // PREFIX plain_ with no SUFFIX and extension .txt gives plain_customer.txt and
    // plain_orders.txt.
    writeFile(app + "/code-library/java/Plain.xctl",
              controlFile("<ONLY_FILE>false</ONLY_FILE><PREFIX>plain_</PREFIX>"
                          "<FILE_EXT>.txt</FILE_EXT>"));
    using Files = std::map<std::string, std::string>;
    // Snapshots every file in output/java as name to content, so whole runs compare as one map.
    const auto files = [&] {
        Files all;
        for (const QString &name : outputs())
            all[name.toStdString()] = readFile(app + "/output/java/" + name).toStdString();
        return all;
    };
    const auto output = [&](const char *name) {
        return readFile(app + "/output/java/" + name).toStdString();
    };
    // Empties the output folder so the snapshot holds only this run's files, generates both
    // templates for both objects with keeping as asked, then turns keeping off so the next run
    // starts fresh.
    const auto run = [&](bool keep) {
        for (const QString &name : outputs())
            QFile::remove(app + "/output/java/" + name);
        cat->KeepObjectXML(keep);
        for (const QString &tpl : {dao, plain})
            for (const char *object : {"customer", "orders"})
                cat->GenerateFromTemplate(request(tpl, object));
        cat->KeepObjectXML(false);
        return files();
    };

    const Files fresh = run(false);
    const Files expected = {
        {"BasecustomerDAO.java", "class BasecustomerDAO {\r\n  id;\r\n  name;\r\n}\r\n"},
        {"BaseordersDAO.java", "class BaseordersDAO {\r\n  no;\r\n}\r\n"},
        {"plain_customer.txt", "plain v1: id name\r\n"},
        {"plain_orders.txt", "plain v1: no\r\n"},
    };
    EXPECT_EQ(fresh, expected);
    // Kept mode must produce byte-identical files to fresh preparation.
    EXPECT_EQ(run(true), fresh);
    EXPECT_FALSE(QFile::exists(dao + "1"));
    EXPECT_FALSE(QFile::exists(plain + "1"));

    // A template or control file edited during a run counts for the next object (the
    // control file keeps its size); an included sheet edited between runs counts from the
    // next run.
    cat->KeepObjectXML(true);
    cat->GenerateFromTemplate(request(plain, "customer"));
    // The template changes between two objects of one kept run; the second object must use the
    // edit while the first keeps v1 text.
    writeFile(plain, plainSheet("edited"));
    cat->GenerateFromTemplate(request(plain, "orders"));
    EXPECT_EQ(output("plain_customer.txt"), "plain v1: id name\r\n");
    EXPECT_EQ(output("plain_orders.txt"), "edited v1: no\r\n");
    // other_ has the same length as plain_, so the control file keeps its size; the new prefix
    // must still be seen.
    writeFile(app + "/code-library/java/Plain.xctl",
              controlFile("<ONLY_FILE>false</ONLY_FILE><PREFIX>other_</PREFIX>"
                          "<FILE_EXT>.txt</FILE_EXT>"));
    // The renamed file shows the new control file took effect for the next object within the same
    // run.
    cat->GenerateFromTemplate(request(plain, "orders"));
    EXPECT_EQ(output("other_orders.txt"), "edited v1: no\r\n");
    // The included sheet changes; v2 appears only after KeepObjectXML(true) starts a new run.
    writeFile(part, partSheet("v2"));
    cat->KeepObjectXML(true);
    cat->GenerateFromTemplate(request(plain, "orders"));
    EXPECT_EQ(output("other_orders.txt"), "edited v2: no\r\n");
    cat->KeepObjectXML(false);
}

TEST_F(Catalogue, FoldersComeFromTheSettingsItIsGivenNotFromTheStore)
{
    // The store says "output"; the generator follows the value handed to it.
    TFolderSettings folders = TFolderSettings::Load();
    // Only this local settings value changes; the store still names "output".
    folders.dirOutput = "made";
    folders.metadataFolder = "meta";
    QDir().mkpath(app + "/made/java");
    QDir().mkpath(app + "/meta/java");
    TXMLCatalogue own(folders);
    own.xmlDataSet = &query;
    own.SetDBProtocol("mysql");
    own.prepareXSL().setPsCompiler(&scripts);
    own.GenerateFromTemplate(request(app + "/code-library/java/Dao.xsl", "orders", true));
    EXPECT_TRUE(QFile::exists(app + "/made/java/BaseordersDAO.java"));
    EXPECT_TRUE(QFile::exists(app + "/meta/java/orders.xml"));
    // Nothing lands in the store's output/java folder.
    EXPECT_EQ(outputs(), QStringList{});
}

TEST_F(Catalogue, IncludesResolveBesideTheTemplateAndBelowTheApplication)
{
    // Each %1 becomes both the template name and its text, so the output shows which includes
    // resolved and in what order, e.g. "app;near;".
    const QByteArray part = "<xsl:stylesheet version='1.0' "
                            "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                            "<xsl:template name='%1'>%1;</xsl:template></xsl:stylesheet>";
    // Reached through [QS:APP_PATH] with backslash separators, which must still resolve here.
    writeFile(app + "/common/app.xsl", QString(part).arg("app").toUtf8());
    // Resolved relative to the including template's own folder.
    writeFile(app + "/code-library/java/near.xsl", QString(part).arg("near").toUtf8());
    // Written on Windows: "\" separators after the application folder's placeholder.
    writeFile(app + "/code-library/java/Inc.xsl",
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\r\n"
              "<xsl:include href='[QS:APP_PATH]\\common\\app.xsl'/><xsl:include href='near.xsl'/>"
              "<xsl:output method='text'/><xsl:template match='/'><xsl:call-template name='app'/>"
              "<xsl:call-template name='near'/></xsl:template></xsl:stylesheet>\r\n");
    cat->GenerateFromTemplate(request(app + "/code-library/java/Inc.xsl", "customer"));
    // With no Inc.xctl the file is named after the object alone.
    EXPECT_EQ(readFile(app + "/output/java/customer"), "app;near;\r\n");
}

TEST_F(Catalogue, OutputFilesAreIso88591WithCrLfUnlessTheirDeclarationSaysOtherwise)
{
    // Each case gives the xsl:output attributes and the exact expected bytes; the word "head" is
    // only a test marker, removed before writing, that selects an html document wrapper.
    const struct {
        const char *output;
        QByteArray expected;
    } cases[] = {
        // Whatever encoding the sheet names for text, the file is ISO-8859-1.
        {"method='text'", "a\xe9\r\n\xe9&#937;\r\n"},
        {"method='text' encoding='UTF-8'", "a\xe9\r\n\xe9&#937;\r\n"},
        {"method='html'", "<p>a\xe9\r\n\xe9&#937;</p>\r\n"},
        // An HTML head states the encoding in a meta element.
        {"method='html' head", "<html>\r\n<head><meta http-equiv=\"Content-Type\" "
                               "content=\"text/html; charset=UTF-8\"></head>\r\n"
                               "<body>a\xc3\xa9\r\n\xc3\xa9\xce\xa9</body>\r\n</html>\r\n"},
        // An XML declaration keeps the file readable as what it says.
        {"method='xml' encoding='iso-8859-1'",
         "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<p>a\xe9\r\n\xe9&#937;</p>\r\n"},
        {"method='xml' encoding='UTF-8'",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p>a\xc3\xa9\r\n\xc3\xa9\xce\xa9</p>\r\n"},
    };
    const QString tpl = app + "/code-library/java/Enc.xsl";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        QByteArray output(c.output);
        // Chooses the wrapper: none for text, an html document with an empty head for "head", and
        // a p element otherwise.
        const bool text = output.contains("text"), head = output.contains("head");
        const QByteArray open = text ? "" : head ? "<html><head/><body>" : "<p>";
        const QByteArray close = text ? "" : head ? "</body></html>" : "</p>";
        // replace changes output in place, so "head" never reaches the sheet. The body is UTF-8
        // with a bare LF; the expected values show the LF becoming CR LF, and in the ISO-8859-1
        // cases a character outside Latin-1 becoming a character reference.
        writeFile(tpl, "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                       "<xsl:output " + output.replace("head", "") + "/><xsl:template match='/'>"
                       + open + "a\xc3\xa9\n\xc3\xa9\xce\xa9" + close
                       + "</xsl:template></xsl:stylesheet>");
        cat->GenerateFromTemplate(request(tpl, "customer"));
        // Every case overwrites the same output file, named after the object alone since Enc has
        // no control file.
        EXPECT_EQ(readFile(app + "/output/java/customer"), c.expected);
    }
}

TEST_F(Catalogue, ScriptsCanRenameTheOutput)
{
    // The first key is assembled at run time, so literal placeholder replacement cannot touch it;
    // the second is a literal [QS:PREFIX] and is replaced with the prefix value before the script
    // runs.
    writeFile(app + "/code-library/java/rename.psc",
              "begin setValue('[QS:'+'NAME]', 'Customer'); setValue('[QS:PREFIX]', 'I'); end.");
    // No ONLY_FILE tag here; the expected single name per object shows generation still makes one
    // file per object.
    writeFile(app + "/code-library/java/Dao.xctl",
              controlFile("<FILE_EXT>.java</FILE_EXT><SUFFIX>DAO</SUFFIX><PREFIX>Base</PREFIX>"
                          "<PS><ROW><PSPATH>[QS:APP_PATH]\\code-library\\java\\rename.psc</PSPATH>"
                          "</ROW></PS>"));
    cat->GenerateFromTemplate(request(app + "/code-library/java/Dao.xsl", "customer"));
    // The literal key was replaced before the script ran; the one built at run time renames.
    ASSERT_EQ(scripts.scripts.size(), 1);
    // The key became the prefix value Base, so the prefix stays Base while NAME becomes Customer,
    // giving BaseCustomerDAO.java.
    EXPECT_TRUE(scripts.scripts[0].contains("setValue('Base', 'I')"));
    EXPECT_EQ(outputs(), QStringList{"BaseCustomerDAO.java"});
}

TEST_F(Catalogue, SingleFileModeMakesOneFilePerResourceRow)
{
    writeFile(app + "/dbresource/other.xdb", kResource);
    // Two rows, each with its own resource path, one using slash and one backslash separators, and
    // its own object name.
    writeFile(app + "/code-library/java/Dao.xctl",
              controlFile("<ONLY_FILE>true</ONLY_FILE><FILE_EXT>.txt</FILE_EXT><DB_RESOURCE>"
                          "<ROW><PATH>[QS:APP_PATH]/dbresource/other.xdb</PATH>"
                          "<OBJECT_NAME>customer</OBJECT_NAME></ROW>"
                          "<ROW><PATH>[QS:APP_PATH]\\dbresource\\mysql\\mysql.xdb</PATH>"
                          "<OBJECT_NAME>orders</OBJECT_NAME></ROW></DB_RESOURCE>"));
    // An empty object name: the objects come from the resource rows, one output per row.
    cat->GenerateFromTemplate(request(app + "/code-library/java/Dao.xsl", QString()));
    EXPECT_EQ(outputs(), QStringList({"customer.txt", "orders.txt"}));

    // With ONLY_FILE true and no DB_RESOURCE rows, generation returns without error and writes
    // nothing.
    writeFile(app + "/code-library/java/Dao.xctl", controlFile("<ONLY_FILE>true</ONLY_FILE>"));
    // Recreated empty so files from the first part do not count.
    QDir(app + "/output/java").removeRecursively();
    QDir().mkpath(app + "/output/java");
    cat->GenerateFromTemplate(request(app + "/code-library/java/Dao.xsl", QString()));
    EXPECT_TRUE(outputs().isEmpty());
}

TEST_F(Catalogue, FailuresLeaveNoOutput)
{
    const QString tpl = app + "/code-library/java/Dao.xsl";
    auto generate = [&](const QString &object) {
        return errorOf([&] { cat->GenerateFromTemplate(request(tpl, object)); });
    };
    // Names that would leave the output folder are refused.
    provider.answers["show columns from `../x`"] = {{"Field"}, {{"id"}}};
    // The rejected name is Base + ../x + DAO + .java.
    EXPECT_EQ(generate("../x"), "The output file name \"Base../xDAO.java\" would leave the output folder");
    // With the XML file on, its name is refused before anything is written beside the
    // metadata folder.
    EXPECT_EQ(errorOf([&] { cat->GenerateFromTemplate(request(tpl, "../x", true)); }),
              "The output file name \"../x\" would leave the output folder");
    // The refusal comes before the metadata file could be written outside metadata/java.
    EXPECT_FALSE(QFile::exists(app + "/metadata/x.xml"));
    EXPECT_EQ(generate("nothing"),
              "Error loading the database resource\n\rError executing the statement SQL:  "
              "show columns from nothing\n\rTable 'db.show columns from nothing' doesn't exist");
    EXPECT_EQ(errorOf([&] { cat->GenerateFromTemplate(request(app + "/none.xsl", "x")); }),
              "Cannot find file: " + app + "/none.xsl");

    writeFile(app + "/code-library/java/Dao.xctl",
              controlFile("<PS><ROW><PSPATH>[QS:APP_PATH]/fail.psc</PSPATH></ROW></PS>"));
    writeFile(app + "/fail.psc", "fail");
    // The script's compile error surfaces with its position.
    EXPECT_EQ(generate("customer"), "Error compiling script: Compiler: [Error] (1:1): fail");
    // A truncated control file; the message names the file's full path.
    writeFile(app + "/code-library/java/Dao.xctl", "<DATAPACKET><TEMPLATE>");
    EXPECT_TRUE(generate("customer").startsWith("The control file " + app
                                                 + "/code-library/java/Dao.xctl cant be loaded\n\r"))
        << generate("customer").toStdString();
    // An empty metadata block removes prefix, suffix and scripts, so later steps reach the
    // template and outputs are named after the object alone.
    writeFile(app + "/code-library/java/Dao.xctl", controlFile(""));

    // An unterminated sheet surfaces as TXMLParseException.
    writeFile(tpl, "<xsl:stylesheet version='1.0'");
    EXPECT_THROW(cat->GenerateFromTemplate(request(tpl, "customer")), TXMLParseException);
    writeFile(tpl, kDaoSheet);

    // Without the output folder the file cannot be created; the checks below expect no partial
    // output and no leftover template copy.
    QDir(app + "/output").removeRecursively();
    EXPECT_TRUE(generate("customer").startsWith("Cannot create file")) << generate("customer").toStdString();
    QDir().mkpath(app + "/output/java");
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_FALSE(QFile::exists(tpl + "1"));

    // A resource that does not parse is reported, and loaded again once it is mended.
    writeFile(app + "/code-library/java/Dao.xctl",
              controlFile("<DB_RESOURCE><ROW><PATH>[QS:APP_PATH]/other.xdb</PATH></ROW></DB_RESOURCE>"));
    writeFile(app + "/other.xdb", "<DATAPACKET>");
    EXPECT_TRUE(generate("customer").startsWith("File of the metadata cant be loaded\n\r Loading XML - "))
        << generate("customer").toStdString();
    writeFile(app + "/other.xdb", kResource);
    // Success here shows the failed load was not remembered; the mended resource is read again.
    EXPECT_EQ(generate("customer"), "(no error)");
    EXPECT_EQ(outputs(), QStringList{"customer"});
}

// ---------------------------------------------------------------------------------------
// Test scenarios

class Scenario : public Catalogue {
protected:
    // Builds scenario control text: TEST_OPTIONS holds the scenario number and its inputs, then
    // PREFIX P, then more unchanged, then the required FILE_TMP_XSL naming the sheet and
    // FILE_TMP_XML naming the temporary input under log.
    QString scenario(const QByteArray &options, const QByteArray &more = QByteArray())
    {
        return QString::fromUtf8(controlFile(
            "<TEST_OPTIONS>" + options + "</TEST_OPTIONS><PREFIX>P</PREFIX>" + more
            + "<FILE_TMP_XSL>[QS:APP_PATH]/code-library/java/Dao.xsl</FILE_TMP_XSL>"
              "<FILE_TMP_XML>[QS:APP_PATH]/log/temp.xml</FILE_TMP_XML>"));
    }
};

TEST_F(Scenario, XmlFileScenarioTransformsACopy)
{
    // A Latin-1 file: its copy keeps the bytes its declaration names.
    const QByteArray source = "<?xml version='1.0' encoding='iso-8859-1'?>\r\n"
                              "<r>\r\n<COLUMNS><Field>\xe9</Field></COLUMNS>\r\n</r>\r\n";
    writeFile(app + "/examples/in.xml", source);
    // Scenario 3 reads the XML file named by XML_FILE.3; the backslashes after [QS:APP_PATH] must
    // resolve.
    const QString text = scenario("<SCENARIO>3</SCENARIO><XML_FILE.3>[QS:APP_PATH]\\examples\\in.xml"
                                  "</XML_FILE.3>");
    // Scenario output keeps LF line ends and replaces PREFIX only; with no object, NAME and SUFFIX
    // stay literal.
    EXPECT_EQ(cat->RunTestScenario(text), QString::fromUtf8("class P[QS:NAME][QS:SUFFIX] {\n  é;\n}"));
    // The temporary input is an exact byte copy of the source.
    EXPECT_EQ(readFile(app + "/log/temp.xml"), source);
    QFile::remove(app + "/log/temp.xml");
    // The file reappearing shows BuildScenarioXML writes the temporary input by itself.
    cat->BuildScenarioXML(text);
    EXPECT_TRUE(QFile::exists(app + "/log/temp.xml"));
}

TEST_F(Scenario, DatabaseScenarioUsesTheObjectName)
{
    writeFile(app + "/dbresource/first.xdb", kResource);
    // Scenario 1 takes the object from OBJECT_NAME and the resource from XML_FILE.1.
    const QString text = scenario("<SCENARIO>1</SCENARIO><OBJECT_NAME>orders</OBJECT_NAME>"
                                  "<TABLE_JOIN></TABLE_JOIN>"
                                  "<XML_FILE.1>[QS:APP_PATH]/dbresource/first.xdb</XML_FILE.1>");
    EXPECT_EQ(cat->RunTestScenario(text), "class Porders[QS:SUFFIX] {\n  no;\n}");
    // The generated XML replaced the copied resource in the temporary input.
    EXPECT_TRUE(readFile(app + "/log/temp.xml").contains("<Field><![CDATA[no]]></Field>"));
    cat->BuildScenarioXML(text);
    EXPECT_TRUE(readFile(app + "/log/temp.xml").contains("<Field><![CDATA[no]]></Field>"));

    // The protocol's default resource, and another resource; TABLE_JOIN names the object.
    EXPECT_EQ(cat->RunTestScenario(scenario("<SCENARIO>2</SCENARIO><TABLE_JOIN>customer</TABLE_JOIN>"
                                            "<OBJECT_NAME>orders</OBJECT_NAME>")),
              "class Pcustomer[QS:SUFFIX] {\n  id;\n  name;\n}");
    // Scenario 5 reads the resource named by XML_FILE.5.
    EXPECT_EQ(cat->RunTestScenario(scenario("<SCENARIO>5</SCENARIO><TABLE_JOIN>orders</TABLE_JOIN>"
                                            "<XML_FILE.5>[QS:APP_PATH]\\dbresource\\first.xdb"
                                            "</XML_FILE.5>")),
              "class Porders[QS:SUFFIX] {\n  no;\n}");

    // With no protocol there is no default resource to open.
    cat->SetDBProtocol("");
    EXPECT_TRUE(errorOf([&] { cat->RunTestScenario(scenario("<SCENARIO>2</SCENARIO>")); })
                    .startsWith("Cannot open file"));
}

TEST_F(Scenario, InternetScenarioFetchesTheUrl)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Answers each request on loopback with one fixed XML body and closes the connection, enough
    // for a single fetch.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray body = "<r><COLUMNS><Field>web</Field></COLUMNS></r>";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    });
    // The port is the one the system assigned when listen was called.
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/x.xml";
    EXPECT_EQ(cat->RunTestScenario(scenario("<SCENARIO>4</SCENARIO><XML_FILE.4>" + url + "</XML_FILE.4>")),
              "class P[QS:NAME][QS:SUFFIX] {\n  web;\n}");
    // With the server closed the same URL must fail with the URL message.
    server.close();
    const QString error =
        errorOf([&] { cat->RunTestScenario(scenario("<SCENARIO>4</SCENARIO><XML_FILE.4>" + url + "</XML_FILE.4>")); });
    EXPECT_TRUE(error.startsWith("Verify the format and name of the file from URL")) << error.toStdString();
}

TEST_F(Scenario, BadScenariosAreReported)
{
    // Both temporary-file tags are absent, and FILE_TMP_XML is the one named.
    EXPECT_EQ(errorOf([&] { cat->RunTestScenario(QString::fromUtf8(controlFile("<TEST_OPTIONS/>"))); }),
              "The tag /DATAPACKET/TEMPLATE/METADATA/FILE_TMP_XML is required. \r\n"
              "No such tag in the control file (*.xctl)");
    // Scenario 5 requires its XML_FILE.5 option.
    EXPECT_EQ(errorOf([&] { cat->RunTestScenario(scenario("<SCENARIO>5</SCENARIO>")); }),
              "The tag /DATAPACKET/TEMPLATE/METADATA/TEST_OPTIONS/XML_FILE.5 is required. \r\n"
              "No such tag in the control file (*.xctl)");
    // Empty text and an unterminated DATAPACKET are both reported as unreadable.
    EXPECT_TRUE(errorOf([&] { cat->RunTestScenario(""); }).startsWith("The test scenario is not readable"));
    EXPECT_TRUE(errorOf([&] { cat->BuildScenarioXML("<DATAPACKET>"); })
                    .startsWith("The test scenario is not readable"));
}

// End to end over the fixture schema with the shipped MySQL resource and the script host:
// script -> placeholders -> style sheet -> output file with its name, folder and bytes.
TEST_F(Catalogue, GeneratesFromTheTestDatabase)
{
    ORLENTA_REQUIRE_TEST_DB();
    QSqlDatabase db = testdb::open("catalogue-db");
    ASSERT_TRUE(db.isOpen());
    // Replaces the fake provider for this test only; the end of the test puts it back.
    TDataseProvider real;
    real.setSession(db);
    query.dataSetProvider = &real;
    // The real script compiler replaces FakeScripts, so banner.psc actually runs.
    TpsCompiler host; // the real script host
    cat->prepareXSL().setPsCompiler(&host);
    // The shipped resource replaces kResource, which knows only the column query; the template
    // below also reads Type and KEYS/Column_name.
    QFile::remove(app + "/dbresource/mysql/mysql.xdb");
    ASSERT_TRUE(QFile::copy(ORLENTA_SOURCE_DIR "/data/dbresource/mysql/mysql.xdb",
                            app + "/dbresource/mysql/mysql.xdb"));
    // The template sits in a dao subfolder, so output and metadata go to matching dao subfolders,
    // created below.
    const QString tpl = app + "/code-library/java/dao/Entity.xsl";
    writeFile(tpl,
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\n"
              "<xsl:output method='text'/>\n"
              "<xsl:template match='/'>// [QS:BANNER]&#10;class [QS:PREFIX][QS:NAME][QS:SUFFIX] {&#10;"
              "<xsl:for-each select='//COLUMNS'><xsl:text>  </xsl:text><xsl:value-of select='Type'/>"
              "<xsl:text> </xsl:text><xsl:value-of select='Field'/>;&#10;</xsl:for-each>"
              "<xsl:text>  // key: </xsl:text><xsl:value-of select='//KEYS/Column_name'/>&#10;}"
              "</xsl:template></xsl:stylesheet>\n");
    writeFile(app + "/code-library/java/dao/Entity.xctl",
              controlFile("<ONLY_FILE>false</ONLY_FILE><FILE_EXT>.java</FILE_EXT>"
                          "<SUFFIX>Row</SUFFIX><PREFIX>Db</PREFIX>"
                          "<PS><ROW><PSPATH>[QS:APP_PATH]\\code-library\\java\\dao\\banner.psc"
                          "</PSPATH></ROW></PS>"));
    // UpperCase receives the name after literal replacement, so the banner becomes "table GEN_DEPT
    // of Db".
    writeFile(app + "/code-library/java/dao/banner.psc",
              "program banner;\nbegin\n"
              "  setValue('[QS:BANNER]', 'table ' + UpperCase('[QS:NAME]') + ' of ' + '[QS:PREFIX]');\n"
              "end.\n");
    QDir().mkpath(app + "/output/java/dao");
    QDir().mkpath(app + "/metadata/java/dao");
    cat->GenerateFromTemplate(request(tpl, "gen_dept", true, true));
    EXPECT_EQ(readFile(app + "/output/java/dao/Dbgen_deptRow.java"),
              "// table GEN_DEPT of Db\r\nclass Dbgen_deptRow {\r\n  int(11) dept_id;\r\n"
              "  varchar(40) dept_name;\r\n  // key: dept_id\r\n}\r\n");
    EXPECT_TRUE(readFile(app + "/metadata/java/dao/gen_dept.xml").endsWith("</DATAPACKET>\r\n"));
    EXPECT_FALSE(QFile::exists(tpl + "1"));
    // gen_audit is expected to fail with this message and leave no file.
    EXPECT_EQ(errorOf([&] { cat->GenerateFromTemplate(request(tpl, "gen_audit", false, true)); }),
              "Table doesn't have a primary key");
    EXPECT_FALSE(QFile::exists(app + "/output/java/dao/Dbgen_auditRow.java"));
    // The session is cleared and the provider restored, then db is reset so no QSqlDatabase copy
    // remains when removeDatabase runs.
    real.clearSession();
    query.dataSetProvider = &provider;
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("catalogue-db");
}

} // namespace
