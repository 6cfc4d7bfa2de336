#include "generator/generatorservice.h"

TGeneratorService::TGeneratorService(const TFolderSettings &folders, TScriptBoxes scriptBoxes)
    : catalogue(folders)
{
    catalogue.prepareXSL().setScriptBoxes(std::move(scriptBoxes));
    xmlQuery.dataSetProvider = &dataseProvider;
    catalogue.xmlDataSet = &xmlQuery;
}
