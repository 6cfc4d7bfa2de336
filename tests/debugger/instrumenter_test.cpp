// Instrumenting: each sheet of tests/fixtures/debugger/instrument gives the
// instrumented sheet and its position table of the matching .out file.
#include "debuggertesting.h"

#include "debugger/dbgxml.h"
#include "debugger/instrumenter.h"
#include "support/golden.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <libxml/xmlsave.h>

namespace {

// Builds the text compared with a golden file: the instrumented sheet as libxml2 serialises it,
// then "positions:" with one "id@line" pair per id that has a position, then the global names on
// one line. The resolver maps each included href to "/tmp/queued-" plus the href, so the golden
// output does not depend on real temporary paths.
QString instrumented(const QString &path, bool markup)
{
    TInstrumenter ins;
    dbgxml::DocPtr doc = dbgxml::LoadStyleSheet(path);
    const QString text = dbgxml::ReadXmlText(path);
    ins.InstrumentStyleSheet(doc.get(), QStringLiteral("k.xsl"), text, markup,
                             [](const QString &href, xmlNodePtr) {
                                 return QStringLiteral("/tmp/queued-") + href;
                             });
    xmlChar *buf = nullptr;
    int len = 0;
    xmlDocDumpMemory(doc.get(), &buf, &len);
    QString out = QString::fromUtf8(reinterpret_cast<const char *>(buf), len);
    xmlFree(buf);
    out += QStringLiteral("positions:");
    for (int id = 1; id <= ins.IdCounter(); ++id)
        if (int p = ins.FindPosition(id))
            out += QStringLiteral(" %1@%2").arg(id).arg(text.left(p - 1).count(QLatin1Char('\n')) + 1);
    out += QStringLiteral("\nglobals: ") + ins.GlobalNames().join(QLatin1Char(' ')) + QLatin1Char('\n');
    return out;
}

} // namespace

TEST(Instrumenter, GoldenSheets)
{
    const QDir dir(Fixture(QStringLiteral("instrument")));
    const QStringList sheets = dir.entryList({QStringLiteral("*.xsl")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(sheets.isEmpty());
    for (const QString &name : sheets) {
        // Sheets whose file name contains "text" are instrumented with markup off, all others with
        // it on.
        const QString got = instrumented(dir.filePath(name), !name.contains(QLatin1String("text")));
        ExpectGolden(got.toUtf8(),
                     dir.filePath(QString(name).replace(QLatin1String(".xsl"), QLatin1String(".out"))));
    }
}

TEST(Instrumenter, StartTagsInsideCommentsCdataAndPisMoveNothing)
{
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE x [<!ENTITY e \"<xsl:q>\">]>\r\n"
        "<a><!-- <xsl:if> --><?pi <xsl:x?>\n<![CDATA[<xsl:y>]]><b c='<'/></a>");
    // '<' in an attribute value is not well-formed, but the scan must not stop there.
    EXPECT_EQ(StartTagPositions(text), (QList<int>{62, 115}));
}

TEST(Instrumenter, CategoriesIgnoreCase)
{
    // A name that is no known category gives -1.
    EXPECT_EQ(CategoryOf(QStringLiteral("Apply-Templates")), 2);
    EXPECT_EQ(CategoryOf(QStringLiteral("template")), 5);
    EXPECT_EQ(CategoryOf(QStringLiteral("literal")), -1);
}
