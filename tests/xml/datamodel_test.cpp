// Documents loaded for transformation are in XSLT's data model; documents loaded for editing
// keep what their text says. The fixtures of tests/fixtures/xml/datamodel hold one sheet per
// case, each with its expected output (.out) over the input of its own name (.xml) or else
// input.xml.
#include "support/copytree.h"
#include "xml/transform.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString kDir = QStringLiteral(ORLENTA_FIXTURES "/xml/datamodel/");

QString readUtf8(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The types of an element's children, e.g. "3 4 3".
QString childTypes(const xmlx::Node &element)
{
    QStringList types;
    const xmlx::NodeList children = element.childNodes();
    for (int i = 0; i < children.length(); ++i)
        types << QString::number(children.item(i).nodeType());
    return types.join(QLatin1Char(' '));
}

} // namespace

// Runs every fixture sheet of dir, loaded from its file and from its text.
static void expectFixtureOutputs(const QDir &dir)
{
    const QStringList sheets = dir.entryList({QStringLiteral("*.xsl")}, QDir::Files, QDir::Name);
    ASSERT_GE(sheets.size(), 11);
    for (const QString &name : sheets) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        const QString own = QString(path).replace(QLatin1String(".xsl"), QLatin1String(".xml"));
        const xmlx::Document input = xmlx::loadInputFile(
            QFile::exists(own) ? own : dir.filePath(QStringLiteral("input.xml")));
        ASSERT_FALSE(input.parseError().failed()) << input.parseError().reason.toStdString();
        // Read from the file, and from its text located at the file (as the generator does).
        for (const xmlx::Document &sheet :
             {xmlx::loadStyleSheetFile(path), xmlx::loadStyleSheetText(readUtf8(path), path)}) {
            ASSERT_FALSE(sheet.parseError().failed()) << sheet.parseError().reason.toStdString();
            try {
                xmlx::Transformer t;
                t.setStyleSheet(sheet);
                EXPECT_EQ(t.transform(input).toStdString(),
                          readUtf8(QString(path).replace(QLatin1String(".xsl"), QLatin1String(".out")))
                              .toStdString());
            } catch (const xmlx::TransformError &e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
}

TEST(DataModel, EveryFixtureSheetGivesItsOutput)
{
    expectFixtureOutputs(QDir(kDir));
}

TEST(DataModel, FilesInAFolderNamedWithSpacesAndAccentsFindTheirDtdsAndEntities)
{
    // Relative DTDs and entities resolve next to a file whose path is no valid URI as
    // written (a space, a letter outside ASCII).
    QTemporaryDir tmp;
    const QDir copy(tmp.filePath(QStringLiteral("my sheets/d\u00e9j\u00e0")));
    ASSERT_TRUE(CopyTree(kDir, copy.path()));
    expectFixtureOutputs(copy);
}

TEST(DataModel, TransformationLoadsMergeWhatEditingLoadsKeep)
{
    const QString text = QStringLiteral("<!DOCTYPE a [<!ENTITY e 'E'><!ATTLIST a d CDATA 'x'>]>"
                                        "<a>p&e;q<![CDATA[<c>]]>r</a>");
    // For transformation: one text node, the default attribute present.
    const xmlx::Document model = xmlx::loadInputText(text);
    ASSERT_FALSE(model.parseError().failed());
    EXPECT_EQ(childTypes(model.documentElement()), QStringLiteral("3"));
    EXPECT_EQ(model.documentElement().text(), QStringLiteral("pEq<c>r"));
    EXPECT_EQ(model.documentElement().getAttribute(QStringLiteral("d")), QStringLiteral("x"));
    // For editing: the reference and the CDATA section stay nodes, no attribute is added.
    xmlx::Document edited;
    edited.setValidateOnParse(false);
    ASSERT_TRUE(edited.loadXML(text));
    EXPECT_EQ(childTypes(edited.documentElement()), QStringLiteral("3 5 3 4 3"));
    EXPECT_TRUE(edited.documentElement().getAttribute(QStringLiteral("d")).isEmpty());

    // Markup from an entity keeps the namespaces in scope where it is referenced.
    const xmlx::Document markup = xmlx::loadInputText(QStringLiteral(
        "<!DOCTYPE x:r [<!ENTITY m '<x:t x:a=\"1\" y:b=\"2\"><u/></x:t>'>]>"
        "<x:r xmlns:x='urn:x' xmlns:y='urn:y' xmlns='urn:d'>&m;</x:r>"));
    ASSERT_FALSE(markup.parseError().failed());
    EXPECT_EQ(markup.selectNodes(QStringLiteral("//*[namespace-uri()='urn:x']")).length(), 2);
    EXPECT_EQ(markup.selectNodes(QStringLiteral("//*[namespace-uri()='urn:d']")).length(), 1);
    EXPECT_EQ(markup.selectNodes(QStringLiteral("//@*[namespace-uri()='urn:x' or namespace-uri()='urn:y']"))
                  .length(),
              2);

    // A document loaded for editing still reaches the processor in the data model.
    const xmlx::Document style = xmlx::loadStyleSheetText(QStringLiteral(
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:output method='text'/><xsl:template match='/'>"
        "<xsl:value-of select='count(a/text())'/>:<xsl:value-of select='a'/></xsl:template>"
        "</xsl:stylesheet>"));
    xmlx::Transformer t;
    t.setStyleSheet(style);
    EXPECT_EQ(t.transform(edited), QStringLiteral("1:pEq<c>r"));
    EXPECT_EQ(childTypes(edited.documentElement()), QStringLiteral("3 5 3 4 3"));
}

TEST(DataModel, ParserWarningsAndTextDeclarationsDoNotFailALoad)
{
    // A namespace name that is not a valid URI is only a warning of the parser.
    xmlx::Document doc;
    EXPECT_TRUE(doc.loadXML(QStringLiteral("<a xmlns:p='http:\\\\host'><p:b/></a>")))
        << doc.parseError().reason.toStdString();
    // A DTD on the network is not read, and the load goes on without it.
    const xmlx::Document remote =
        xmlx::loadInputText(QStringLiteral("<!DOCTYPE a SYSTEM 'http://192.0.2.1/x.dtd'><a/>"));
    EXPECT_FALSE(remote.parseError().failed()) << remote.parseError().reason.toStdString();
    // An external DTD opening with a text declaration that names its encoding, under a text
    // whose own declaration is ignored.
    const QString sheet = kDir + QStringLiteral("external-dtd-sheet.xsl");
    xmlx::Document withDtd;
    withDtd.setValidateOnParse(false);
    EXPECT_TRUE(withDtd.loadXML(readUtf8(sheet), sheet)) << withDtd.parseError().reason.toStdString();
}

TEST(DataModel, SheetAsWrittenKeepsItsWhitespace)
{
    const QString path = kDir + QStringLiteral("document-self.xsl");
    const xmlx::Document written = xmlx::loadStyleSheetAsWritten(path);
    ASSERT_FALSE(written.parseError().failed());
    EXPECT_EQ(written.selectNodes(QStringLiteral("//text()")).length(), 6);
    EXPECT_EQ(xmlx::loadStyleSheetFile(path).selectNodes(QStringLiteral("//text()")).length(), 1);

    // document('') in a sheet loaded as text reads that text (one more top-level element
    // here than in the file it names as its location).
    const xmlx::Document copy = xmlx::loadStyleSheetText(
        readUtf8(path).replace(QLatin1String("<xsl:template"),
                               QLatin1String("<xsl:variable name='v'/><xsl:template")),
        path);
    xmlx::Transformer t;
    t.setStyleSheet(copy);
    EXPECT_EQ(t.transform(xmlx::loadInputText(QStringLiteral("<a/>"))),
              QStringLiteral("<r>6|6</r>\n"));
}
