#pragma once
// Parser and checker in one pass: each construct is checked as it is read (names
// resolved, types matched, constants folded) and turned into evaluator nodes.
// Errors are collected with their line and column; after a syntax error the
// parser skips to the next statement and goes on, so one run reports them all.
#include "scripting/pascal/nodes.h"
#include "scripting/pascal/registry.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pascal {

struct Program {
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<Type>> types;
    std::vector<std::unique_ptr<Routine>> routines;  // [0] is the main block
    std::vector<std::pair<SrcPos, SrcPos>> routineSpans;  // where each routine's text lies
    int nglobals = 0;
    std::vector<std::pair<int, const Type *>> globalInits;
    std::vector<std::pair<int, std::string>> hostVars;  // global slot, lower-case name
    Stmt *init = nullptr;  // initialised variables and typed constants
    Stmt *body = nullptr;
};

// Compiles a program; false with at least one error message when it fails. Setting
// *abort from another thread stops the compile with an error.
bool compileProgram(const std::string &src, const Registry &reg, Program &out,
                    std::vector<Message> &messages,
                    const std::atomic<bool> *abort = nullptr);

// Parses a host declaration such as "function getValue( key : string) : String;"
// or "property values[key: string]: tObject; default". Throws std::invalid_argument.
struct HostDecl {
    enum Kind { Procedure, Function, Constructor, Property } kind = Procedure;
    std::string name;
    std::vector<Param> params;
    Type *type = nullptr;
    bool isDefault = false;
    bool readOnly = false;
};
HostDecl parseHostDecl(const std::string &decl, const Registry &reg);
// Adds the types and constants of "type" and "const" sections to the registry.
// Throws std::invalid_argument.
void parseHostDeclarations(const std::string &text, Registry &reg);

} // namespace pascal
