#pragma once
// The template generator's test-scenario runs as a window asks for them (5122 and 5123).
// A failure is reported here, not raised: a parse error of the scenario's source becomes a
// log record posted to the requester (and to no other window), anything else shows in the
// error box.
#include "common/messages.h"

#include <QString>
#include <optional>

class IScenarioRuns {
public:
    virtual ~IScenarioRuns() = default;
    // Runs the scenario; its output text, none when the run failed.
    virtual std::optional<QString> RunScenario(const TMesgTransformXSL &msg) = 0;
    // Only builds the scenario's source XML.
    virtual void BuildScenarioXML(const TMesgTransformXSL &msg) = 0;
};
