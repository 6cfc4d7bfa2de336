#pragma once
// What the XSL preparation needs of the script host: run one Pascal Script program and
// hand back the values it set.
#include <QString>

#include <functional>
#include <memory>

class tStringHash;

class TScriptRunner {
public:
    virtual ~TScriptRunner() = default;
    // Compiles and runs the script in a fresh map and returns that map: the keys the script
    // set with setValue, values one-line TStringList objects. The map stays the runner's,
    // valid until its next run. Failures raise the host's "Error compiling script: " text.
    virtual tStringHash *RunScript(const QString &script) = 0;
};

// The generator has no script host of its own: the program installs the factory of the
// one the preparation uses unless it is given another. An empty factory removes it.
using TScriptRunnerFactory = std::function<std::unique_ptr<TScriptRunner>()>;
void SetDefaultScriptRunnerFactory(TScriptRunnerFactory factory);
// A new default script host; raises EGeneratorError when none is installed.
std::unique_ptr<TScriptRunner> MakeDefaultScriptRunner();
