#pragma once
// The template generator's test-scenario runs: the scenario document goes to the generator
// unchanged, its exceptions (a TXMLParseException among them) are reported to the window
// that asked or in the error box.
#include "common/messages.h"
#include "shell/scenarioruns.h"

class IMessageBoxes;
class TXMLCatalogue;

// The generator's runs, raising as the generator raises.
class TCatalogueScenarioRunner : public IScenarioRunner {
public:
    explicit TCatalogueScenarioRunner(TXMLCatalogue &catalogue) : m_catalogue(catalogue) {}

    QString RunTestScenario(const QString &scenarioXML) override;
    void BuildScenarioXML(const QString &scenarioXML) override;

private:
    TXMLCatalogue &m_catalogue;
};

// The service the windows ask: a runner's exceptions become log records and error boxes.
class TScenarioRuns : public IScenarioRuns {
public:
    TScenarioRuns(IScenarioRunner &runner, IMessageBoxes &boxes)
        : m_default(runner), m_runner(&runner), m_boxes(boxes)
    {
    }

    std::optional<QString> RunScenario(const TMesgTransformXSL &msg) override;
    void BuildScenarioXML(const TMesgTransformXSL &msg) override;

    // Replaces the runner (the service does not own it); nullptr restores the one it was
    // made with.
    void setRunner(IScenarioRunner *runner) { m_runner = runner ? runner : &m_default; }

private:
    IScenarioRunner &m_default;
    IScenarioRunner *m_runner;
    IMessageBoxes &m_boxes;
};
