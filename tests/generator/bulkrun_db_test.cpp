// The bulk generation end to end on the test server: the wizard's set-up over a library
// tree, the run through the real template generator, its outputs, log and error table.
#include "generator/bulkrun.h"
#include "generator/wizardsetup.h"

#include "common/folders.h"
#include "database/dataseprovider.h"
#include "generator/xmlcatalogue.h"
#include "generator/xmlquery.h"
#include "bulkfiles.h"
#include "fakescripts.h"
#include "support/envoverride.h"
#include "support/golden.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {




// The common opening of the three library sheets: text output, so each one writes plain text.
const QByteArray kSheetHead =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>\n"
    "<xsl:output method='text'/>\n";

// A file's bytes with the temporary application folder written as [APP], and the template
// column's width, which follows that folder's length, as [W].
QByteArray portable(QByteArray bytes, const QString &app)
{
    // The folder's bytes are replaced first, then the width, so the golden files don't depend on
    // where the temporary folder lies; for instance WIDTH="57">TEMPLATE becomes
    // WIDTH="[W]">TEMPLATE.
    return QString::fromUtf8(bytes.replace(app.toUtf8(), "[APP]"))
        .replace(QRegularExpression(QStringLiteral("WIDTH=\"\\d+\">TEMPLATE")),
                 QStringLiteral("WIDTH=\"[W]\">TEMPLATE"))
        .toUtf8();
}

TEST(BulkRunDb, TwoTablesASingleFileAndALogTemplate)
{
    ORLENTA_REQUIRE_TEST_DB();
    QTemporaryDir tmp;
    const QString app = tmp.path() + "/app";
    // The application folder points into the temporary folder, where the log, resource and library
    // folders below are made.
    TEnvOverride appDir("ORLENTA_APP_DIR", app.toUtf8());
    const QString lib = app + "/code-library/common/java";
    QDir().mkpath(app + "/log");
    ASSERT_TRUE(QDir().mkpath(app + "/dbresource/mysql"));
    ASSERT_TRUE(QFile::copy(ORLENTA_SOURCE_DIR "/data/dbresource/mysql/mysql.xdb",
                            app + "/dbresource/mysql/mysql.xdb"));
    // A per-object template (ONLY_FILE false) with .java output; [QS:NAME] becomes the object's
    // name, as gen_dept.java shows.
    writeFile(lib + "/Entity.xsl",
              kSheetHead + "<xsl:template match='/'>class [QS:NAME] {&#10;"
                           "<xsl:for-each select='//COLUMNS'><xsl:text>  </xsl:text>"
                           "<xsl:value-of select='Field'/>;&#10;</xsl:for-each>}"
                           "</xsl:template></xsl:stylesheet>\n");
    writeFile(lib + "/Entity.xctl",
              control("<ONLY_FILE>false</ONLY_FILE><FILE_EXT>.java</FILE_EXT>"));
    writeFile(lib + "/Index.xsl",
              kSheetHead + "<xsl:template match='/'>index of [QS:NAME]: "
                           "<xsl:value-of select='count(//COLUMNS)'/> columns"
                           "</xsl:template></xsl:stylesheet>\n");
    // A single-file template whose resource row names gen_dept, which is why its output is
    // Index_gen_dept.txt.
    writeFile(lib + "/Index.xctl",
              control("<ONLY_FILE>true</ONLY_FILE><PREFIX>Index_</PREFIX><FILE_EXT>.txt</FILE_EXT>"
                      "<DB_RESOURCE><ROW><PATH>[QS:APP_PATH]\\dbresource\\mysql\\mysql.xdb</PATH>"
                      "<OBJECT>gen_dept</OBJECT></ROW></DB_RESOURCE>"));
    writeFile(lib + "/Report.xsl",
              kSheetHead + "<xsl:template match='/'>generated:"
                           "<xsl:for-each select='//OBJECT_STACK/RECORD'><xsl:text> </xsl:text>"
                           "<xsl:value-of select='OBJECT_NAME'/></xsl:for-each>; failed:"
                           "<xsl:for-each select='//ERROR_STACK/RECORD'><xsl:text> </xsl:text>"
                           "<xsl:value-of select='OBJECT_NAME'/></xsl:for-each>"
                           "</xsl:template></xsl:stylesheet>\n");
    // Reads the wizard's own log as its resource, so it lists the OBJECT_STACK and ERROR_STACK
    // records that the run leaves there.
    writeFile(lib + "/Report.xctl",
              control("<ONLY_FILE>true</ONLY_FILE><USE_XML_LOG>true</USE_XML_LOG>"
                      "<PREFIX>Report</PREFIX><FILE_EXT>.txt</FILE_EXT>"
                      "<DB_RESOURCE><ROW><PATH>[QS:APP_PATH]\\log\\log-wizard.xlog</PATH>"
                      "</ROW></DB_RESOURCE>"));
    // The tree the wizard walks: the root is unchecked, while common, java and its three sheets
    // are checked.
    TLibraryNode java{"java", lib, true, {}};
    for (const char *name : {"Entity.xsl", "Index.xsl", "Report.xsl"})
        java.children.push_back({name, lib + "/" + name, true, {}});
    TLibraryNode common{"common", app + "/code-library/common", true, {java}};
    TLibraryNode root{"code-library", app + "/code-library", false, {common}};

    QSqlDatabase db = testdb::open("bulkrun-db");
    ASSERT_TRUE(db.isOpen());
    {
        TDataseProvider provider;
        provider.setSession(db);
        TXMLQuery query;
        query.setWorkingFile(app + "/log/bxmldb.xml");
        query.dataSetProvider = &provider;
        TXMLCatalogue catalogue(TFolderSettings::Load());
        catalogue.xmlDataSet = &query;
        catalogue.SetDBProtocol("mysql");
        FakeScripts scripts;
        catalogue.prepareXSL().setPsCompiler(&scripts);

        TWizardFolders folders{app, "common", "code-library", "output", "metadata", "mysql",
                               app + "/dbresource/mysql"};
        TWizardSetup setup(root, folders);
        setup.Load(provider);
        ASSERT_FALSE(setup.loadFailed()) << setup.loadErrors().join("\n").toStdString();
        // The user keeps two tables: one with a key, one without.
        for (TBulkObject &object : setup.objects())
            object.checked = object.name == "gen_dept" || object.name == "gen_audit";

        TBulkRunInput input;
        input.properties = setup.properties();
        input.objects = setup.objects();
        input.includes = setup.includes();
        input.onlyKeys = true;
        input.defaultResource = setup.defaultResource();
        input.protocol = "mysql";
        input.appPath = app;
        TCatalogueGenerator generator(catalogue);
        IBulkRunView view;
        TBulkRun run(input, generator, view);
        const TBulkSummary summary = run.Run();
        // Three files: gen_dept.java, Index_gen_dept.txt and Report.txt.
        EXPECT_EQ(summary.generatedText, "Generated 3 files");
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bulkrun-db");

    const QString out = app + "/output/common/java/";
    QStringList files = QDir(out).entryList(QDir::Files);
    files.sort();
    EXPECT_EQ(files, QStringList({"Index_gen_dept.txt", "Report.txt", "gen_dept.java"}));
    // The sheet writes &#10;, yet the files end lines with CR LF, so the generator writes line
    // ends as CR LF.
    EXPECT_EQ(readFile(out + "gen_dept.java"), "class gen_dept {\r\n  dept_id;\r\n  dept_name;\r\n}\r\n");
    EXPECT_EQ(readFile(out + "Index_gen_dept.txt"), "index of gen_dept: 2 columns\r\n");
    EXPECT_EQ(readFile(out + "Report.txt"), "generated: gen_dept; failed: gen_audit\r\n");
    const QString golden = ORLENTA_FIXTURES "/generator/bulkrun/";
    ExpectGolden(portable(readFile(app + "/log/log-wizard.xlog"), app),
                 golden + "log-wizard.xlog");
    ExpectGolden(portable(readFile(app + "/log/error.log"), app), golden + "error.log");
}

} // namespace
