/*
 * Checks TXSLTransform: loading a stylesheet by file name, from a file or from text, running
 * Transform on an XML string, and the error each step raises. WriteTextLines and ReadTextLines are
 * checked too, with their CR LF line ends. Each load replaces the current sheet, so after a failed
 * load Transform has nothing to run and reports the generic error.
 */
#include "generator/xsltransform.h"

#include "common/xmlparseexception.h"
#include "database/dataseprovider.h"
#include "support/envoverride.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kDir = ORLENTA_FIXTURES "/generator/xslt/";

// Runs f and returns the text of the E it throws, or "(no error)"; other exception types are not
// caught.
template <class E, class F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const E &e) {
        return QString::fromUtf8(e.what());
    }
    return "(no error)";
}

TEST(XslTransform, FileNameExpandsTheApplicationFolder)
{
    // Sets the application folder for this scope; the sheet's include names that folder through a
    // placeholder that SetXSLFileName expands.
    const TEnvOverride appDir("ORLENTA_APP_DIR", ORLENTA_FIXTURES "/generator/xslt");
    TXSLTransform xslt;
    xslt.SetXSLFileName(kDir + "app-include.xsl");
    EXPECT_EQ(xslt.XSLFileName(), kDir + "app-include.xsl");
    EXPECT_EQ(xslt.Transform("<r/>"), "included");
    // Loaded as a file, the placeholder stays as written, so the include can't be found.
    xslt.LoadStyleSheetFile(kDir + "app-include.xsl");
    EXPECT_THROW(xslt.Transform("<r/>"), EGeneratorError);
}

TEST(XslTransform, OutputMethodsAndNodeSet)
{
    TXSLTransform xslt;
    xslt.LoadStyleSheetText(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/><xsl:template match='/'>A &amp; <xsl:value-of select='r'/>"
        "</xsl:template></xsl:stylesheet>");
    // Text output writes & as is and keeps the spaces of the value.
    EXPECT_EQ(xslt.Transform("<r>  x  </r>"), "A &   x  ");
    xslt.LoadStyleSheetText(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='html'/><xsl:template match='/'><p><br/></p></xsl:template>"
        "</xsl:stylesheet>");
    // HTML output writes br without a closing slash.
    EXPECT_TRUE(xslt.Transform("<r/>").startsWith("<p><br></p>"));
    // Whitespace-only text of the input is dropped, as every transformation does.
    xslt.SetXSLFileName(kDir + "nodeset.xsl");
    EXPECT_EQ(xslt.Transform("<r>\n  <a/>\n  <b/>\n</r>"), "a,b,2");
}

TEST(XslTransform, ErrorsCarryTheirTexts)
{
    TXSLTransform xslt;
    // A missing file is reported with its full path.
    EXPECT_EQ(errorOf<EGeneratorError>([&] { xslt.SetXSLFileName(kDir + "missing.xsl"); }),
              "Cannot find file: " + kDir + "missing.xsl");
    const QString load = errorOf<EGeneratorError>([&] { xslt.LoadStyleSheetText("<a>\n<b></a>"); });
    EXPECT_TRUE(load.startsWith("Loading XSL Stylesheet - ")) << load.toStdString();
    EXPECT_TRUE(load.endsWith(" Line 2 Column 8")) << load.toStdString();
    // After a failed load there is no sheet to run.
    EXPECT_EQ(errorOf<EGeneratorError>([&] { xslt.Transform("<r/>"); }), "Error during Transform.");

    QTemporaryDir dir;
    const QString bad = dir.path() + "/bad.xsl";
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<xsl:stylesheet\n  <x");
    f.close();
    // Name shows up as SrcName in the parse exception.
    xslt.Name = "transform";
    try {
        // A file that doesn't parse throws TXMLParseException with its line, not EGeneratorError.
        xslt.LoadStyleSheetFile(bad);
        FAIL();
    } catch (const TXMLParseException &e) {
        EXPECT_EQ(e.Line, 2);
        EXPECT_EQ(e.SrcName, "transform");
    }
    // A missing file throws EGeneratorError instead.
    EXPECT_THROW(xslt.LoadStyleSheetFile(dir.path() + "/none.xsl"), EGeneratorError);

    xslt.SetXSLFileName(kDir + "nodeset.xsl");
    try {
        // Input that isn't well-formed also throws TXMLParseException with its position.
        xslt.Transform("<r>\n<a></r>");
        FAIL() << "not well-formed input transformed";
    } catch (const TXMLParseException &e) {
        EXPECT_EQ(e.Line, 2);
        EXPECT_GT(e.LinePos, 0);
    }
    // A run-time error of the processor comes back with its own message.
    xslt.LoadStyleSheetText(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><xsl:message terminate='yes'>stop here</xsl:message>"
        "</xsl:template></xsl:stylesheet>");
    EXPECT_TRUE(errorOf<EGeneratorError>([&] { xslt.Transform("<r/>"); }).contains("stop here"));
    // A processor failure without a message of its own.
    xslt.LoadStyleSheetText(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='/'><xsl:message terminate='yes'/></xsl:template></xsl:stylesheet>");
    EXPECT_EQ(errorOf<EGeneratorError>([&] { xslt.Transform("<r/>"); }), "Error during Transform.");
}

TEST(XslTransform, TextFilesReadAndWrittenWithCrLf)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/t.txt";
    // Lines ending in LF or CR LF are written with CR LF, and the last line gets one too.
    WriteTextLines(path, "a\nb\r\nc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "a\r\nb\r\nc\r\n");
    // Reading back drops the final line break.
    EXPECT_EQ(ReadTextLines(path), "a\r\nb\r\nc");
    // A folder that doesn't exist makes writing throw.
    EXPECT_THROW(WriteTextLines(dir.path() + "/no/t.txt", "x"), EGeneratorError);
}

} // namespace
