#include "generator/scriptrunner.h"

#include "scripting/pscompiler.h"

std::unique_ptr<TScriptRunner> MakeDefaultScriptRunner()
{
    // The preparation's own host has no query factory: execQuery there gives nothing.
    return std::make_unique<TpsCompiler>();
}
