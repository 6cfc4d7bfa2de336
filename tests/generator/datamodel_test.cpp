// Run transforms in XSLT's data model: each sheet of tests/fixtures/xml/datamodel, run on the
// input of its own name (.xml) or else input.xml as a scenario's XML file is run (the template prepared into its temporary copy,
// the input read as text), gives its expected output (.out) byte for byte.
#include "generator/xmlcatalogue.h"
#include "support/copytree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString readUtf8(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(RunDataModel, EveryFixtureSheetGivesItsOutput)
{
    // The template's prepared copy is written beside it: run a copy of the fixtures, in a
    // folder whose path is no valid URI as written.
    QTemporaryDir tmpRoot;
    const QDir tmp(tmpRoot.filePath(QStringLiteral("my sheets/d\u00e9j\u00e0")));
    const QDir fixtures(QStringLiteral(ORLENTA_FIXTURES "/xml/datamodel"));
    ASSERT_TRUE(CopyTree(fixtures.path(), tmp.path()));
    const QStringList sheets = fixtures.entryList({QStringLiteral("*.xsl")}, QDir::Files, QDir::Name);
    ASSERT_GE(sheets.size(), 11);
    TXMLCatalogue catalogue(TFolderSettings::Load());
    for (const QString &name : sheets) {
        SCOPED_TRACE(name.toStdString());
        try {
            const QString own = tmp.filePath(QString(name).replace(QLatin1String(".xsl"), QLatin1String(".xml")));
            const QString input = QFile::exists(own) ? own : tmp.filePath(QStringLiteral("input.xml"));
            TGenerationRequest request;
            request.templatePath = tmp.filePath(name);
            EXPECT_EQ(catalogue.TransformXMLFile(request, input).toStdString(),
                      readUtf8(fixtures.filePath(QString(name).replace(QLatin1String(".xsl"),
                                                                       QLatin1String(".out"))))
                          .toStdString());
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }
}
