#include "generatorservice.h"

TGeneratorService::TGeneratorService(const TFolderSettings &folders) : catalogue(folders)
{
    xmlQuery.dataSetProvider = &dataseProvider;
    catalogue.xmlDataSet = &xmlQuery;
}
