#pragma once
// What the XSL preparation needs of the script host: run one Pascal Script program and
// hand back the values it set.
#include <QString>

#include <functional>

class tStringHash;

class TScriptRunner {
public:
    virtual ~TScriptRunner() = default;
    // Compiles and runs the script in a fresh map and returns that map: the keys the script
    // set with setValue, values one-line TStringList objects. The map stays the runner's,
    // valid until its next run. Failures raise the host's "Error compiling script: " text.
    virtual tStringHash *RunScript(const QString &script) = 0;
};

// The boxes a script opens with inputBox and showMessage. The host has no windows of its
// own: without an inputBox a script reads '' (a cancelled box), without a showMessage
// nothing is shown.
struct TScriptBoxes {
    std::function<QString(const QString &caption, const QString &prompt)> inputBox;
    std::function<void(const QString &text)> showMessage;
};
