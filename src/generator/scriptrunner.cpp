#include "generator/scriptrunner.h"

#include "generator/dataseprovider.h"

namespace {

// PLACEHOLDER until the script host lands in src/scripting: templates whose control file
// names scripts fail with a clear message instead of being generated without them.
class TMissingScriptHost : public TScriptRunner {
public:
    tStringHash *RunScript(const QString &) override
    {
        throw EGeneratorError(
            QStringLiteral("Error compiling script: Compiler: the script host is not available"));
    }
};

} // namespace

std::unique_ptr<TScriptRunner> MakeDefaultScriptRunner()
{
    return std::make_unique<TMissingScriptHost>();
}
