#include "scenariorunner.h"

#include <stdexcept>

namespace {
constexpr char kNotBuilt[] = "The template generator is not built yet: test scenarios cannot run";
}

QString TScenarioRunnerPlaceholder::RunTestScenario(const QString &)
{
    throw std::runtime_error(kNotBuilt);
}

void TScenarioRunnerPlaceholder::BuildScenarioXML(const QString &)
{
    throw std::runtime_error(kNotBuilt);
}
