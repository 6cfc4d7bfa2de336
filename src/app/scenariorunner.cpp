#include "scenariorunner.h"

#include "generator/xmlcatalogue.h"

QString TCatalogueScenarioRunner::RunTestScenario(const QString &scenarioXML)
{
    return m_catalogue.RunTestScenario(scenarioXML);
}

void TCatalogueScenarioRunner::BuildScenarioXML(const QString &scenarioXML)
{
    m_catalogue.BuildScenarioXML(scenarioXML);
}
