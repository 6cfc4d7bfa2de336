#pragma once
// What a host registers with the engine (classes, routines, variables, and the
// types and constants of its declarations), and the messages a compile reports.
// Shared by the engine's public interface and the compiler.
#include "scripting/pascal/types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pascal {

struct Message {
    enum Kind { Error, Warning, Hint };
    Kind kind = Error;
    int line = 0, col = 0;
    std::string text;
    std::string toString() const;
};

struct HostVar {
    std::string name;
    Type *type = nullptr;
    TObject *value = nullptr;
};

struct HostConst {
    Type *type = nullptr;
    Value value;
};

// What the host has registered: classes, routines, variables, and the types and
// constants of its declarations.
struct Registry {
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::vector<std::unique_ptr<Type>> types;
    std::map<std::string, std::vector<HostMethod>> functions;  // by lower-case name
    std::map<std::string, HostVar> vars;                        // by lower-case name
    std::map<std::string, Type *> typeNames;                    // by lower-case name
    std::map<std::string, HostConst> consts;                    // by lower-case name

    Type *findType(const std::string &lower) const;
    ClassInfo *findClass(const std::string &lower) const;
};

} // namespace pascal
