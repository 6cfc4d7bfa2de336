#pragma once
// What the XSL preparation needs of the script host: run one Pascal Script program and
// hand back the values it set.
#include <QString>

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

// The script host the preparation uses unless it is given another one (no database).
std::unique_ptr<TScriptRunner> MakeDefaultScriptRunner();
