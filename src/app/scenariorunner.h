#pragma once
// Placeholder for the template generator's test-scenario runs until the generator is
// plugged into the main window: every run reports that the generator is not built.
#include "common/messages.h"

class TScenarioRunnerPlaceholder : public IScenarioRunner {
public:
    QString RunTestScenario(const QString &scenarioXML) override;
    void BuildScenarioXML(const QString &scenarioXML) override;
};
