#pragma once
// The script engine: the host registers its classes, routines and variables by
// their declarations, compiles a program and runs it. Compile messages carry line
// and column; a run-time error that no handler catches ends the run with its
// message and position. abort() stops a compile or a running script from any thread;
// it holds from there until the next compile() starts, so it also stops a run() that
// has not begun yet.
#include "scripting/pascal/registry.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace pascal {

struct Program;

struct RunError {
    std::string className;
    std::string message;
    int line = 0, col = 0;
    int routine = 0;  // 0 is the main block, then the routines in order of declaration
    int offset = 0;   // byte offset of the position in the source
    bool aborted = false;
    std::string toString() const;  // "[Runtime error] (line:col): message"
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // Registration, before compile(). Declarations use the script language:
    // "function getValue( key : string) : String;", "constructor create(a: boolean)",
    // "property values[key: string]: tObject; default". Throws std::invalid_argument.
    ClassInfo *addClass(const std::string &name, const std::string &parent,
                        std::function<bool(TObject *)> isInstance = {});
    template <class T>
    ClassInfo *addClassOf(const std::string &name, const std::string &parent)
    {
        return addClass(name, parent,
                        [](TObject *o) { return dynamic_cast<T *>(o) != nullptr; });
    }
    void addMethod(ClassInfo *cls, const std::string &decl, HostFn fn);
    void addProperty(ClassInfo *cls, const std::string &decl, HostFn get, HostFn set = {});
    void addFunction(const std::string &decl, HostFn fn);
    // Types and constants, as "type" and "const" sections of the language:
    // "type TColor = Integer; const clRed = $0000FF;",
    // "type TNotifyEvent = procedure(Sender: TObject) of object;".
    void addDeclarations(const std::string &text);
    // A global the script sees; its object belongs to the host and cannot be freed.
    void addVariable(const std::string &name, const std::string &typeName,
                     TObject *value = nullptr);
    void setVariable(const std::string &name, TObject *value);

    bool compile(const std::string &source);
    const std::vector<Message> &messages() const { return messages_; }

    // Runs the compiled program; false after an error, see runError().
    bool run();
    const RunError &runError() const { return error_; }
    void abort() { abort_.store(true); }
    void setMaxDepth(int depth) { maxDepth_ = depth; }

    // Objects the script owns: made by constructors, or handed over by the host.
    void adopt(TObject *o);
    void freeObject(TObject *o, SrcPos pos);
    // Objects freed during the run, so that a script that still holds one gets an
    // error instead of reaching freed memory. An address leaves the list when an
    // object made there is handed to the script again.
    void markFreed(TObject *o) { freed_.insert(o); }
    void revive(TObject *o)
    {
        if (!freed_.empty())
            freed_.erase(o);
    }
    bool isFreed(TObject *o) const { return !freed_.empty() && freed_.count(o) > 0; }
    bool disown(TObject *o) { return owned_.erase(o) > 0; }
    bool owns(TObject *o) const { return owned_.count(o) > 0; }
    // The host's own objects (the values of its variables): never freed by scripts.
    bool isProtected(TObject *o) const { return protected_.count(o) > 0; }
    std::vector<TObject *> takeOwnedObjects();
    // Frees what the script still owns, one object at a time: an object's destructor
    // may free (and disown()) objects it owns in turn.
    void freeOwnedObjects();
    // From a host routine during a run: calls a routine of the program held in a
    // value of a procedural type, with arguments of its parameters' types (a var
    // parameter takes Value::ofRef of the variable). Its exceptions reach the caller.
    Value callRoutine(Ctx &c, const Value &routine, std::vector<Value> args);

    const Registry &registry() const { return reg_; }

private:
    Registry reg_;
    std::unique_ptr<Program> prog_;
    std::vector<Message> messages_;
    RunError error_;
    std::atomic<bool> abort_{false};
    int maxDepth_ = 20000;
    std::unordered_set<TObject *> owned_;
    std::unordered_set<TObject *> protected_;
    std::unordered_set<TObject *> freed_;
    std::string source_;
    std::unique_ptr<Value[]> stack_;
    size_t stackSize_ = 0;
};

} // namespace pascal
