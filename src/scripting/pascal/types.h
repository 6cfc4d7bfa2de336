#pragma once
// Types, host classes and the run-time context shared by the compiler and the
// evaluator.
#include "common/object.h"
#include "scripting/pascal/lexer.h"
#include "scripting/pascal/value.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TObject;

namespace pascal {

enum class Kind : uint8_t {
    Error,  // the type of an expression that already failed to compile
    Integer, Int64, Cardinal, Byte, Word, ShortInt, SmallInt,
    Boolean, Char, Enum, Real, String,
    StaticArray, DynArray, Record, Class, Set, Proc, Nil, Void,
    Variant  // an integer, real, string or Boolean whose kind is known at run time
};

struct ClassInfo;
struct Type;

enum class ParamMode : uint8_t { Value, Var, Const, Out };

struct Param {
    std::string name;
    Type *type = nullptr;
    ParamMode mode = ParamMode::Value;
    bool open = false;  // written "array of T" in the parameter list
};

struct Type {
    Kind kind = Kind::Error;
    std::string name;                // as shown in messages
    Type *elem = nullptr;            // arrays and sets
    Type *indexType = nullptr;       // static arrays
    int64_t lo = 0, hi = -1;         // static array bounds; enumeration range; subrange bounds;
                                     // the length of a string[n]
    bool subrange = false;           // an integer or character subrange: lo..hi
    char realStore = 0;              // reals stored as 's' (Single) or 'c' (Currency, 4 decimals)
    std::vector<std::pair<std::string, Type *>> fields;  // records: lower-case name, type
    std::vector<std::string> fieldNames;                 // records: names as written
    std::vector<std::string> enumNames;
    ClassInfo *cls = nullptr;
    std::vector<Param> params;  // procedural types: the parameters and, for functions,
    Type *ret = nullptr;        // the result
    int depth = 0;  // arrays, records and sets: levels of types within types

    bool isOrdinal() const { return kind >= Kind::Integer && kind <= Kind::Enum; }
    bool isInt() const { return kind >= Kind::Integer && kind <= Kind::SmallInt; }
    bool isNumeric() const { return isInt() || kind == Kind::Real; }
    bool deep() const { return kind == Kind::Record || kind == Kind::StaticArray; }
    bool managed() const  // held in a heap block
    {
        return kind == Kind::String || kind == Kind::DynArray || kind == Kind::Variant || deep();
    }
};

struct Ctx;
class Engine;

// What a host routine sees of its call: the object (for methods and properties),
// the arguments in declaration order and, for a property write, the new value last.
struct Call {
    Ctx &ctx;
    TObject *self;
    Value *args;
    int argc;
    const ClassInfo *cls = nullptr;  // constructors: the class named in the call

    int64_t i(int k) const { return args[k].i; }
    double r(int k) const { return args[k].d; }
    bool b(int k) const { return args[k].i != 0; }
    const std::string &s(int k) const { return args[k].str(); }
    TObject *o(int k) const { return args[k].o; }
    Engine &engine() const;
};

using HostFn = std::function<Value(Call &)>;

struct HostMethod {
    std::string name;   // as declared
    std::string lower;
    std::vector<Param> params;
    Type *ret = nullptr;  // null for procedures
    HostFn fn;
    bool ctor = false;
};

struct HostProp {
    std::string name;
    std::string lower;
    std::vector<Param> index;
    Type *type = nullptr;
    HostFn get, set;
    bool isDefault = false;
};

struct ClassInfo {
    std::string name;
    std::string lower;
    ClassInfo *parent = nullptr;
    Type *type = nullptr;
    std::function<bool(TObject *)> isInstance;  // empty: any object passes
    std::vector<HostMethod> methods;
    std::vector<HostProp> props;

    bool derivesFrom(const ClassInfo *other) const
    {
        for (const ClassInfo *c = this; c; c = c->parent)
            if (c == other)
                return true;
        return false;
    }
};

// A script exception in flight: raised by the script, by the run-time library or
// by a host routine. line < 0 until the statement that raised it is known.
struct ScriptError {
    const ClassInfo *cls = nullptr;  // null: Exception
    std::string message;
    int line = -1, col = -1;
    std::shared_ptr<TObject> object;  // the exception object, made when a handler names it
    int code = -1;  // the TIFException code RaiseException gave; -1 for other errors
};

// Thrown when the host stops a run; scripts cannot catch it.
struct Aborted {};

// The object a script's exception variable refers to.
class ScriptExceptionObject : public TObject {
public:
    const ClassInfo *cls = nullptr;
    std::string message;
    std::string className() const override;
};

struct Ctx {
    Value *fp = nullptr;       // current routine's frame
    Value *globals = nullptr;
    Value *sp = nullptr;       // first free slot of the value stack
    Value *stackEnd = nullptr;
    int depth = 0;
    int maxDepth = 0;
    const char *stackLimit = nullptr;  // lowest machine-stack address calls may reach
    const std::atomic<bool> *abort = nullptr;
    Engine *engine = nullptr;
    std::vector<const ScriptError *> handling;  // exceptions whose handlers are running
};

inline Engine &Call::engine() const { return *ctx.engine; }

// Ends the run when the host is stopping it.
inline void checkAbortOf(Ctx &c)
{
    if (c.abort && c.abort->load(std::memory_order_relaxed))
        throw Aborted{};
}

[[noreturn]] void raiseError(const ClassInfo *cls, std::string msg, SrcPos pos = {-1, -1});
[[noreturn]] void raiseError(const char *className, std::string msg, SrcPos pos = {-1, -1});

// The classes every engine knows: TObject, Exception and the run-time errors.
ClassInfo *builtinClass(const std::string &lowerName);
std::vector<ClassInfo *> builtinClasses();

Type *builtinType(Kind k);
std::string typeName(const Type *t);

Value initValue(const Type *t);
// A variant holding the value of an expression of type from; and the value a variant
// gives as type to (EVariantError when its value does not convert).
Value toVariant(const Value &v, const Type *from);
Value fromVariant(const Value &v, const Type *to, SrcPos pos);
Value deepCopy(const Value &v, const Type *t);
// Empties the strings and dynamic arrays a value holds, also within records and
// static arrays; other values are left as they are.
void clearManaged(Value &v, const Type *t);

} // namespace pascal
