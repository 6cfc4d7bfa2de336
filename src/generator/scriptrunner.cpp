/*
 * Keeps one process-wide script-host factory in a function-local static:
 * SetDefaultScriptRunnerFactory replaces it, and MakeDefaultScriptRunner calls it, raising
 * EGeneratorError while it is empty.
 */
#include "generator/scriptrunner.h"

#include "generator/generatorerror.h"

namespace {
TScriptRunnerFactory &defaultFactory()
{
    static TScriptRunnerFactory factory;
    return factory;
}
} // namespace

void SetDefaultScriptRunnerFactory(TScriptRunnerFactory factory)
{
    defaultFactory() = std::move(factory);
}

std::unique_ptr<TScriptRunner> MakeDefaultScriptRunner()
{
    if (!defaultFactory())
        throw EGeneratorError(QStringLiteral("Error compiling script: no script host is installed"));
    return defaultFactory()();
}
