#pragma once
// The template generator's test-scenario runs as the main window serves them for 5122 and
// 5123: the scenario document goes to the generator unchanged, and its exceptions (a
// TXMLParseException among them) reach the main window's handlers as raised.
#include "common/messages.h"

class TXMLCatalogue;

class TCatalogueScenarioRunner : public IScenarioRunner {
public:
    explicit TCatalogueScenarioRunner(TXMLCatalogue &catalogue) : m_catalogue(catalogue) {}

    QString RunTestScenario(const QString &scenarioXML) override;
    void BuildScenarioXML(const QString &scenarioXML) override;

private:
    TXMLCatalogue &m_catalogue;
};
