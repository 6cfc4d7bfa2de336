// Runs one script: bench_pascal file.pas. Write/Writeln print to standard output;
// a compile or run-time error goes to standard error with exit code 1.
#include "scripting/pascal/engine.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

// Usage errors and unreadable files exit with 2, and compile or run-time errors with 1.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: bench_pascal file.pas\n";
        return 2;
    }
    // Binary mode passes the script's bytes to the compiler without line-end translation.
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    pascal::Engine engine;
    // Both procedures are registered before compile so scripts can call them. Each writes its
    // argument's bytes unchanged.
    engine.addFunction("procedure Writeln(s: string);", [](pascal::Call &c) {
        std::fwrite(c.s(0).data(), 1, c.s(0).size(), stdout);
        std::fputc('\n', stdout);
        return pascal::Value();
    });
    engine.addFunction("procedure Write(s: string);", [](pascal::Call &c) {
        std::fwrite(c.s(0).data(), 1, c.s(0).size(), stdout);
        return pascal::Value();
    });
    // If compilation fails, every message is printed and the script is not run.
    if (!engine.compile(ss.str())) {
        for (const auto &m : engine.messages())
            std::cerr << m.toString() << "\n";
        return 1;
    }
    if (!engine.run()) {
        std::cerr << engine.runError().toString() << "\n";
        return 1;
    }
    return 0;
}
