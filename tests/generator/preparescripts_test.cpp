// The preparation with the real script host: values set by scripts reach the sheet and
// can rename the output.
#include "generator/xmlcatalogue.h"
#include "generationrequests.h"
#include "scripting/pscompiler.h"
#include "support/envoverride.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PrepareScripts, ScriptValuesReachTheTemplateAndNameTheOutput)
{
    QTemporaryDir tmp;
    const QString app = tmp.path();
    // Points the application folder at the temporary directory for this test's scope, so the
    // [QS:APP_PATH] key in the control file's script path resolves to the bean.psc written below.
    const TEnvOverride appDir("ORLENTA_APP_DIR", app.toUtf8());
    writeFile(app + "/code-library/java/Bean.xsl",
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:output method='text'/><xsl:template match='/'>[QS:TYPE] [QS:NAME] "
              "<xsl:value-of select='count(//R)'/></xsl:template></xsl:stylesheet>");
    // The control file shares the template's base name; its PREFIX and FILE_EXT build the output
    // file name, and its single PS row names the script to run before the transform.
    writeFile(app + "/code-library/java/Bean.xctl",
              "<DATAPACKET><TEMPLATE><METADATA><FILE_EXT>.java</FILE_EXT><PREFIX>Base</PREFIX>"
              "<PS><ROW><PSPATH>[QS:APP_PATH]/code-library/java/bean.psc</PSPATH></ROW></PS>"
              "</METADATA></TEMPLATE></DATAPACKET>");
    // The literal key is replaced before compiling; the one built at run time renames.
    writeFile(app + "/code-library/java/bean.psc",
              "program bean;\n"
              "begin\n"
              "  Writeln('ignored output');\n"
              "  setValue('[QS:TYPE]', 'Long' + IntToStr(Length('[QS:NAME]')));\n"
              "  setValue('[QS:' + 'NAME]', UpperCase('[QS:NAME]'));\n"
              "end.\n");
    // Two R rows in the resource make count(//R) in the sheet give 2.
    writeFile(app + "/dbresource/x/x.xdb", "<DATAPACKET><RESOURCE><R>a</R><R>b</R></RESOURCE></DATAPACKET>");
    QDir().mkpath(app + "/output/java");

    TXMLQuery query;
    query.setWorkingFile(app + "/log/bxmldb.xml");
    TXMLCatalogue cat(TFolderSettings::Load());
    TpsCompiler host;
    cat.prepareXSL().setPsCompiler(&host);
    cat.xmlDataSet = &query;
    cat.SetDBProtocol("x");
    cat.GenerateFromTemplate(request(app + "/code-library/java/Bean.xsl", "orders"));
    // Worked trace: the literal '[QS:NAME]' becomes 'orders' before compiling, so Length gives 6
    // and TYPE is "Long6"; the key joined at run time escapes that replacement and sets NAME to
    // "ORDERS", which both the sheet text and the file name Base + ORDERS + .java use; Writeln
    // output never reaches the file.
    EXPECT_EQ(readFile(app + "/output/java/BaseORDERS.java"), "Long6 ORDERS 2\r\n");

    // A script that fails stops the run with the host's text and leaves nothing behind.
    writeFile(app + "/code-library/java/bean.psc", "program bean;\nbegin\n  x := 1;\nend.\n");
    // The rewritten script assigns to a variable it never declares, so it does not compile and
    // GenerateFromTemplate has to throw.
    try {
        cat.GenerateFromTemplate(request(app + "/code-library/java/Bean.xsl", "items"));
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Error compiling script: ")) << e.what();
    }
    EXPECT_FALSE(QFile::exists(app + "/output/java/BaseITEMS.java"));
    // No prepared sheet named with a trailing 1 is left next to the template after the failed run.
    EXPECT_FALSE(QFile::exists(app + "/code-library/java/Bean.xsl1"));
}

} // namespace
