/*
 * Implements the engine's host side. Registration calls parse declarations written in the script
 * language and store classes, methods, properties, routines and variables in the registry.
 * compile() hands that registry and the source to the compiler. run() fills the globals from host
 * variables and type defaults, runs the program's init and body on a value stack kept between
 * runs, and turns any escaping exception into a RunError with a routine index and a byte offset.
 * Object lifetime rests on three address sets: owned_ (objects the script may free and the engine
 * deletes), protected_ (host variables' objects, rebuilt each run) and freed_ (deleted addresses,
 * so later use can be detected).
 */
#include "scripting/pascal/engine.h"
#include "scripting/pascal/compiler.h"

#include <pthread.h>
#include <stdexcept>

namespace pascal {

Type *Registry::findType(const std::string &lower) const
{
    if (ClassInfo *c = findClass(lower))
        return c->type;
    auto it = typeNames.find(lower);
    return it == typeNames.end() ? nullptr : it->second;
}

// Registered classes are searched linearly by lower-case name before builtinClass. Because
// addClass rejects any name found here, a host class can never take a built-in class's name.
ClassInfo *Registry::findClass(const std::string &lower) const
{
    for (const auto &c : classes)
        if (c->lower == lower)
            return c.get();
    return builtinClass(lower);
}

std::string RunError::toString() const
{
    return "[Runtime error] (" + std::to_string(line) + ":" + std::to_string(col) +
           "): " + message;
}

Engine::Engine() = default;

Engine::~Engine()
{
    for (TObject *o : owned_)
        delete o;
}

ClassInfo *Engine::addClass(const std::string &name, const std::string &parent,
                            std::function<bool(TObject *)> isInstance)
{
    std::string lower = lowerAscii(name);
    if (reg_.findClass(lower))
        throw std::invalid_argument("class already registered: " + name);
    // A parent the scripts do not know (as "tHashTableIterator") makes TObject the parent.
    ClassInfo *par = reg_.findClass(lowerAscii(parent));
    if (!par)
        par = builtinClass("tobject");
    // The ClassInfo and its Type point at each other. Both are held by unique_ptr in the
    // registry's vectors, so the returned pointer and c->type stay valid as those vectors grow.
    auto c = std::make_unique<ClassInfo>();
    c->name = name;
    c->lower = lower;
    c->parent = par;
    c->isInstance = std::move(isInstance);
    auto t = std::make_unique<Type>();
    t->kind = Kind::Class;
    t->name = name;
    t->cls = c.get();
    c->type = t.get();
    ClassInfo *r = c.get();
    reg_.classes.push_back(std::move(c));
    reg_.types.push_back(std::move(t));
    return r;
}

namespace {

// A host routine or method as its declaration gives it.
HostMethod hostMethod(const HostDecl &d, HostFn fn)
{
    HostMethod m;
    m.name = d.name;
    m.lower = lowerAscii(d.name);
    m.params = d.params;
    m.ret = d.kind == HostDecl::Function ? d.type : nullptr;
    m.ctor = d.kind == HostDecl::Constructor;
    m.fn = std::move(fn);
    return m;
}

} // namespace

void Engine::addMethod(ClassInfo *cls, const std::string &decl, HostFn fn)
{
    HostDecl d = parseHostDecl(decl, reg_);
    if (d.kind == HostDecl::Property)
        throw std::invalid_argument("not a method: " + decl);
    cls->methods.push_back(hostMethod(d, std::move(fn)));
}

void Engine::addProperty(ClassInfo *cls, const std::string &decl, HostFn get, HostFn set)
{
    HostDecl d = parseHostDecl(decl, reg_);
    if (d.kind != HostDecl::Property)
        throw std::invalid_argument("not a property: " + decl);
    HostProp p;
    p.name = d.name;
    p.lower = lowerAscii(d.name);
    p.index = d.params;
    p.type = d.type;
    p.get = std::move(get);
    p.set = std::move(set);
    p.isDefault = d.isDefault;
    cls->props.push_back(std::move(p));
}

void Engine::addFunction(const std::string &decl, HostFn fn)
{
    HostDecl d = parseHostDecl(decl, reg_);
    if (d.kind != HostDecl::Function && d.kind != HostDecl::Procedure)
        throw std::invalid_argument("not a routine: " + decl);
    HostMethod m = hostMethod(d, std::move(fn));
    // Each name maps to a list, so a second declaration under the same name is appended beside the
    // first rather than replacing it.
    reg_.functions[m.lower].push_back(std::move(m));
}

void Engine::addDeclarations(const std::string &text) { parseHostDeclarations(text, reg_); }

void Engine::addVariable(const std::string &name, const std::string &typeName, TObject *value)
{
    Type *t = reg_.findType(lowerAscii(typeName));
    if (!t)
        throw std::invalid_argument("unknown class: " + typeName);
    reg_.vars[lowerAscii(name)] = {name, t, value};
}

void Engine::setVariable(const std::string &name, TObject *value)
{
    auto it = reg_.vars.find(lowerAscii(name));
    if (it == reg_.vars.end())
        throw std::invalid_argument("unknown variable: " + name);
    // Only the stored value changes. run() copies it into the globals when a run starts, so a
    // running script keeps the object it began with.
    it->second.value = value;
}

bool Engine::compile(const std::string &source)
{
    source_ = source;
    messages_.clear();
    prog_ = std::make_unique<Program>();
    // Clearing the flag here is what ends an abort requested earlier; an abort set during
    // compileProgram stops the compile.
    abort_.store(false);
    if (!compileProgram(source, reg_, *prog_, messages_, &abort_)) {
        prog_.reset();
        return false;
    }
    return true;
}

void Engine::adopt(TObject *o)
{
    // An address handed to the script again leaves freed_, since a new object may live there. Host
    // variables' objects are never taken into owned_.
    revive(o);
    if (o && !protected_.count(o))
        owned_.insert(o);
}

void Engine::freeObject(TObject *o, SrcPos pos)
{
    if (protected_.count(o))
        return;  // the host's own objects outlive the script
    // Deleting a script-owned object records its address in freed_ so a stale reference can be
    // caught. An address that is neither owned nor protected reports EInvalidPointer at pos
    // through raiseAt.
    if (owned_.erase(o)) {
        delete o;
        freed_.insert(o);
        return;
    }
    raiseAt("EInvalidPointer", "Invalid pointer operation: the object is not the script's to free",
            pos);
}

void Engine::freeOwnedObjects()
{
    // One at a time: freeing an object may free others it owns, which leave the set.
    while (!owned_.empty()) {
        auto it = owned_.begin();
        TObject *o = *it;
        // Erasing before delete means a destructor that disowns other objects never invalidates an
        // iterator held here; begin() is fetched afresh each round.
        owned_.erase(it);
        delete o;
    }
}

std::vector<TObject *> Engine::takeOwnedObjects()
{
    std::vector<TObject *> r(owned_.begin(), owned_.end());
    owned_.clear();
    return r;
}

static const char *machineStackLimit()
{
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    // Keep a generous reserve for the evaluator's own frames and the host's calls.
    size_t reserve = std::min<size_t>(size / 4, 1u << 20);
    // pthread_attr_getstack gives the stack's lowest address, and the limit sits reserve bytes
    // above it. With an 8 MiB stack, size/4 is 2 MiB, so the reserve is capped at 1 MiB; a 256 KiB
    // stack keeps 64 KiB.
    return static_cast<const char *>(addr) + reserve;
}

bool Engine::run()
{
    // An abort that came after compile() stops this run too: the host's stop may land
    // between the two.
    error_ = RunError();
    if (!prog_) {
        error_.message = "No compiled program";
        return false;
    }
    Program &P = *prog_;
    // protected_ and freed_ start afresh each run, while owned_ still holds objects an earlier run
    // left to the engine.
    protected_.clear();
    freed_.clear();
    std::vector<Value> globals(size_t(std::max(P.nglobals, 1)));
    for (auto &[slot, name] : P.hostVars) {
        TObject *o = reg_.vars.at(name).value;
        globals[size_t(slot)] = Value::ofObj(o);
        if (o)
            protected_.insert(o);
    }
    for (auto &[slot, t] : P.globalInits)
        globals[size_t(slot)] = initValue(t);
    // The value stack of 2^18 = 262144 slots is allocated on the first run and reused by later
    // ones.
    if (!stack_) {
        stackSize_ = 1u << 18;
        stack_.reset(new Value[stackSize_]);
    }
    Ctx c;
    c.globals = globals.data();
    c.fp = stack_.get();
    c.sp = stack_.get();
    c.stackEnd = stack_.get() + stackSize_;
    c.maxDepth = maxDepth_;
    c.stackLimit = machineStackLimit();
    c.abort = &abort_;
    c.engine = this;
    try {
        if (P.init)
            P.init->exec(c);
        P.body->exec(c);
        return true;
    } catch (ScriptError &e) {
        error_.className = e.cls ? e.cls->name : "Exception";
        error_.message = e.message;
        error_.line = e.line;
        error_.col = e.col;
    } catch (Aborted &) {
        error_.className = "EAbort";
        error_.message = "Script stopped by the user";
        error_.aborted = true;
    } catch (std::bad_alloc &) {
        error_.className = "EOutOfMemory";
        error_.message = "Out of memory";
    } catch (std::exception &e) {
        error_.className = "Exception";
        error_.message = e.what();
    }
    // Which routine and where: the innermost routine whose text holds the position.
    int best = 0;
    for (size_t k = 1; k < P.routineSpans.size(); ++k) {
        auto &[a, b] = P.routineSpans[k];
        auto before = [](SrcPos x, SrcPos y) {
            return x.line < y.line || (x.line == y.line && x.col <= y.col);
        };
        if (before(a, {error_.line, error_.col}) && before({error_.line, error_.col}, b))
            best = int(k);
    }
    error_.routine = best;
    int line = 1;
    size_t off = 0;
    while (off < source_.size() && line < error_.line) {
        if (source_[off] == '\n')
            ++line;
        ++off;
    }
    error_.offset = int(off) + std::max(error_.col - 1, 0);
    return false;
}

} // namespace pascal
