#pragma once
// A minimal host for the interpreter's tests: Write and Writeln print plainly
// into a buffer (Writeln ends the line), and objects the script leaves behind
// are freed after the run.
#include "scripting/pascal/engine.h"

#include <string>

namespace pascaltest {

struct Outcome {
    bool compiled = false;
    bool ran = false;
    std::string output;
    std::string errors;  // compile messages, one per line, or the run-time error
};

class TestHost {
public:
    TestHost()
    {
        engine.addFunction("procedure Writeln(s: string);", [this](pascal::Call &c) {
            out += c.s(0);
            out += '\n';
            return pascal::Value();
        });
        engine.addFunction("procedure Write(s: string);", [this](pascal::Call &c) {
            out += c.s(0);
            return pascal::Value();
        });
    }

    Outcome run(const std::string &src)
    {
        Outcome o;
        out.clear();
        o.compiled = engine.compile(src);
        if (!o.compiled) {
            for (const auto &m : engine.messages())
                o.errors += m.toString() + "\n";
            return o;
        }
        o.ran = engine.run();
        if (!o.ran)
            o.errors = engine.runError().toString();
        o.output = out;
        for (TObject *obj : engine.takeOwnedObjects())
            delete obj;
        return o;
    }

    pascal::Engine engine;
    std::string out;
};

} // namespace pascaltest
