/*
 * Builds the generator's long-lived objects and wires them together, and turns a database object
 * into XML through a throwaway query. The constructor points the shared query at the service's own
 * query factory and gives that query to the catalogue as its XML data set.
 */
#include "generator/generatorservice.h"

#include "common/xmlutils.h"

#include <QTemporaryDir>
#include <stdexcept>

TGeneratorService::TGeneratorService(const TFolderSettings &folders, TScriptBoxes scriptBoxes)
    : catalogue(folders)
{
    catalogue.prepareXSL().setScriptBoxes(std::move(scriptBoxes));
    xmlQuery.dataSetProvider = &dataseProvider;
    catalogue.xmlDataSet = &xmlQuery;
}

QString TGeneratorService::XMLFromDatabase(TDataseProvider &provider, const QString &resourceXml,
                                           const QString &name) const
{
    // Each call gets its own temporary folder for the query's working file, which is removed with
    // the folder when the call returns.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("Cannot make a working folder for the generator");
    TXMLQuery query;
    query.dataSetProvider = &provider;
    query.setWorkingFile(folder.filePath(QStringLiteral("bxmldb.xml")));
    if (!query.templateDocument.loadXML(resourceXml))
        throw std::runtime_error(query.templateDocument.parseError().reason.toStdString());
    query.Execute(name);
    const QString xml = IndentXML(query.GetXML());
    query.Reset();
    return xml;
}
