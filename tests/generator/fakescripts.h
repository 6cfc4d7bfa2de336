#pragma once
// A stand-in for the script host: it runs the setValue('key', 'value') calls of a script
// (the only thing the preparation reads back) and records the texts it was given.
#include "common/stringhash.h"
#include "common/stringlist.h"
#include "database/dataseprovider.h"
#include "scripting/scriptrunner.h"

#include <QRegularExpression>

class FakeScripts : public TScriptRunner {
public:
    QStringList scripts;
    ~FakeScripts() override { m_map.deleteAll(); }
    tStringHash *RunScript(const QString &script) override
    {
        scripts << script;
        m_map.deleteAll();
        if (script.contains("fail"))
            throw EGeneratorError("Error compiling script: Compiler: [Error] (1:1): fail");
        static const QRegularExpression call(
            R"(setValue\(\s*'([^']*)'(?:\s*\+\s*'([^']*)')?\s*,\s*'([^']*)'\s*\))");
        for (auto it = call.globalMatch(script); it.hasNext();) {
            const auto m = it.next();
            const QString key = m.captured(1) + m.captured(2);
            TObject *old = m_map.getValue(key);
            m_map.setValue(key, new TStringList(QStringList{m.captured(3)}));
            delete old;
        }
        return &m_map;
    }

private:
    tStringHash m_map{true, 10};
};
