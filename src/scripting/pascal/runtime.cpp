// Out-of-line parts of the evaluator: types, exceptions, the statements that
// need more than a few lines, and host calls.
#include "scripting/pascal/engine.h"
#include "scripting/pascal/nodes.h"
#include "scripting/pascal/strutil.h"

#include <cmath>
#include <optional>

#include <map>

namespace pascal {

// ---------------------------------------------------------------- types

Type *builtinType(Kind k)
{
    // One shared Type per Kind, indexed by the Kind's integer value; every call for the same kind
    // returns the same address, valid for the program's life.
    static Type types[int(Kind::Variant) + 1];
    // The lambda runs once, on the first call, filling each slot's kind and name; the static bool
    // exists only to make it run.
    static bool init = [] {
        // Entry i names Kind(i), so this list must follow the order of Kind exactly, from the
        // error kind up to Variant.
        const char *names[] = {"<error>", "Integer", "Int64", "Cardinal", "Byte", "Word",
                               "ShortInt", "SmallInt", "Boolean", "Char", "<enum>", "Real",
                               "String", "<array>", "<array>", "<record>", "<class>", "<set>",
                               "<procedure>", "Nil", "<no value>", "Variant"};
        for (int i = 0; i <= int(Kind::Variant); ++i) {
            types[i].kind = Kind(i);
            types[i].name = names[i];
        }
        return true;
    }();
    (void)init;
    return &types[int(k)];
}

std::string typeName(const Type *t)
{
    // Class types report their class's name; every other type, and a class type with no ClassInfo,
    // uses the stored name.
    if (t->kind == Kind::Class && t->cls)
        return t->cls->name;
    return t->name;
}

// Maps an integer-like type to the width and signedness a value is cut to; Char shares the
// unsigned 8-bit form with Byte, and Int64, Boolean, Enum and all other kinds get Narrow::None.
Narrow narrowFor(const Type *t)
{
    switch (t->kind) {
    case Kind::Integer: return Narrow::I32;
    case Kind::Cardinal: return Narrow::U32;
    case Kind::Byte: case Kind::Char: return Narrow::U8;
    case Kind::Word: return Narrow::U16;
    case Kind::ShortInt: return Narrow::I8;
    case Kind::SmallInt: return Narrow::I16;
    default: return Narrow::None;
    }
}

// Builds the value a variable of type t starts with: records and static arrays get a fresh ArrObj
// with one slot per field or element, built recursively, and every other kind is the empty Value.
Value initValue(const Type *t)
{
    if (t->kind == Kind::Record) {
        auto *a = new ArrObj;
        Value v = Value::ofHeap(a);
        a->v.reserve(t->fields.size());
        for (auto &f : t->fields)
            a->v.push_back(initValue(f.second));
        return v;
    }
    if (t->kind == Kind::StaticArray) {
        auto *a = new ArrObj;
        Value v = Value::ofHeap(a);
        // Element count from the inclusive bounds: lo = 1, hi = 10 gives 10 slots; lo = hi gives
        // one.
        size_t n = size_t(t->hi - t->lo + 1);
        // Elements whose type is deep() each get their own initValue, so no two slots share an
        // aggregate; flat elements stay empty Values after resize.
        if (t->elem->deep()) {
            a->v.reserve(n);
            for (size_t k = 0; k < n; ++k)
                a->v.push_back(initValue(t->elem));
        } else {
            a->v.resize(n);
        }
        return v;
    }
    return Value();
}

// Drops what a variable of type t references: strings, dynamic arrays and variants are reset to
// empty, while records and static arrays are walked slot by slot, recursing only into slots whose
// type is managed().
void clearManaged(Value &v, const Type *t)
{
    if (t->kind == Kind::String && t->hi >= 0)  // a string[n] is held in place
        return;
    if (t->kind == Kind::String || t->kind == Kind::DynArray || t->kind == Kind::Variant) {
        v = Value();
        return;
    }
    // Non-deep types, and deep ones that hold no array yet, have nothing to walk.
    ArrObj *a = t->deep() ? v.arr() : nullptr;
    if (!a)
        return;
    for (size_t k = 0; k < a->v.size(); ++k) {
        // Records take each slot's type from the field list in order; arrays use the one element
        // type for every slot.
        const Type *et = t->kind == Kind::Record ? t->fields[k].second : t->elem;
        if (et->managed())
            clearManaged(a->v[k], et);
    }
}

// Boxes a typed value into a fresh VarObj tagged 'r', 's', 'b' or 'i': Char becomes a
// one-character string, Boolean is stored as 0 or 1, any other kind is taken from its integer
// field, and a value already Variant is returned as is.
Value toVariant(const Value &v, const Type *from)
{
    auto *o = new VarObj;
    Value r = Value::ofHeap(o);
    switch (from->kind) {
    case Kind::Variant: return v;
    case Kind::Real: o->tag = 'r'; o->v = Value::ofReal(v.d); break;
    case Kind::String: o->tag = 's'; o->v = v; break;
    case Kind::Char: o->tag = 's'; o->v = Value::ofChar(char(v.i)); break;
    case Kind::Boolean: o->tag = 'b'; o->v = Value::ofInt(v.i != 0); break;
    default: o->tag = 'i'; o->v = Value::ofInt(v.i); break;
    }
    return r;
}

// Unboxes a Variant into type to; a value with no heap object counts as unassigned ('u') and
// converts to 0, 0.0 or False, or an empty Value for String. Impossible conversions raise
// EVariantError naming the variant's own kind and the target type.
Value fromVariant(const Value &v, const Type *to, SrcPos pos)
{
    const VarObj *o = v.heap ? static_cast<const VarObj *>(v.h) : nullptr;
    if (to->kind == Kind::Variant)
        return v;
    char tag = o ? o->tag : 'u';  // unassigned: 0, '' or False
    const char *fromName = tag == 'r' ? "Double" : tag == 's' ? "String" : tag == 'b' ? "Boolean"
                         : tag == 'u' ? "Empty" : "Integer";
    // fail never returns, since raiseAt throws; the Value return type only lets the arms write
    // return fail().
    auto fail = [&]() -> Value {
        raiseAt("EVariantError", std::string("Could not convert variant of type (") + fromName +
                                     ") into type (" + typeName(to) + ")", pos);
    };
    switch (to->kind) {
    case Kind::String:
        if (tag == 'u')
            return Value();
        if (tag == 's')
            return o->v;
        if (tag == 'r')
            return Value::ofStr(floatToStr(o->v.d));
        if (tag == 'b')
            return Value::ofStr(o->v.i ? "True" : "False");
        return Value::ofStr(std::to_string(o->v.i));
    case Kind::Char: {
        // Char goes through the String conversion and then needs exactly one character: a variant
        // holding 'A' gives 65, while 'AB' or '' raise.
        Value s = fromVariant(v, builtinType(Kind::String), pos);
        if (s.str().size() != 1)
            return fail();
        return Value::ofInt(uint8_t(s.str()[0]));
    }
    case Kind::Real:
        if (tag == 'u')
            return Value::ofReal(0);
        if (tag == 'r')
            return o->v;
        if (tag == 's') {
            std::optional<double> d = parseFloat(o->v.str());
            if (!d)
                return fail();
            return Value::ofReal(*d);
        }
        return Value::ofReal(double(o->v.i));
    case Kind::Boolean:
        if (tag == 'u')
            return Value::ofInt(0);
        if (tag == 'r')
            return Value::ofInt(o->v.d != 0);
        if (tag == 's') {
            // String to Boolean accepts only true or false in any letter case; '1' or 'yes' raise.
            std::string t = lowerAscii(o->v.str());
            if (t == "true")
                return Value::ofInt(1);
            if (t == "false")
                return Value::ofInt(0);
            return fail();
        }
        return Value::ofInt(o->v.i != 0);
    default:
        // Any other target must be an ordinal that is not an enum; non-ordinal kinds and enums
        // raise.
        if (!to->isOrdinal() || to->kind == Kind::Enum)
            return fail();
        if (tag == 'u')
            return Value::ofInt(0);
        if (tag == 'r') {
            // Reals round with the current rounding mode (to nearest even by default, so 2.5 gives
            // 2) and must lie within about ±9.2e18; NaN fails the test because every comparison
            // with it is false.
            double d = std::nearbyint(o->v.d);
            if (!(d >= -9.2e18 && d <= 9.2e18))
                return fail();
            return Value::ofInt(int64_t(d));
        }
        if (tag == 's') {
            std::optional<int64_t> n = parseInt(o->v.str(), true);
            if (!n)
                return fail();
            return Value::ofInt(*n);
        }
        // Tags 'i' and 'b' return the stored integer unchanged, with no range check against a
        // narrower target here.
        return Value::ofInt(o->v.i);
    }
}

Value VariantBin::v(Ctx &c)
{
    // Both operands are boxed first, and their pair of tags picks the arithmetic: two strings
    // compare or concatenate, operands with no real or string use Int64 unless the operator is
    // '/', and everything else goes through Real.
    Value x = toVariant(a->v(c), a->type), y = toVariant(b->v(c), b->type);
    auto tag = [](const Value &w) { return w.heap ? static_cast<const VarObj *>(w.h)->tag : 'u'; };
    char tx = tag(x), ty = tag(y);
    const Type *strT = builtinType(Kind::String), *realT = builtinType(Kind::Real);
    const Type *intT = builtinType(Kind::Int64);
    bool cmp = op == Tok::Eq || op == Tok::Ne || op == Tok::Lt || op == Tok::Le ||
               op == Tok::Gt || op == Tok::Ge;
    // Turns a three-way result (negative, zero, positive) into the truth of the comparison; Ge is
    // the default arm.
    auto order = [&](int d) {
        switch (op) {
        case Tok::Eq: return d == 0;
        case Tok::Ne: return d != 0;
        case Tok::Lt: return d < 0;
        case Tok::Le: return d <= 0;
        case Tok::Gt: return d > 0;
        default: return d >= 0;
        }
    };
    // Two strings pair up only for comparisons and '+'; any other operator on two strings falls to
    // the Real path, where both must parse as numbers.
    if (tx == 's' && ty == 's' && (cmp || op == Tok::Plus)) {
        const std::string &l = fromVariant(x, strT, pos).str(), &r = fromVariant(y, strT, pos).str();
        if (cmp)
            return Value::ofInt(order(l.compare(r)));
        checkLength(l.size(), r.size(), pos);
        return toVariant(Value::ofStr(l + r), strT);
    }
    // Integer path: any mix of 'i', 'b' and unassigned, so True + 1 gives 2 and an unassigned
    // operand counts as 0; besides + and -, the code takes the operator as *.
    if (op != Tok::Slash && tx != 'r' && ty != 'r' && tx != 's' && ty != 's') {
        int64_t l = fromVariant(x, intT, pos).i, r = fromVariant(y, intT, pos).i;
        if (cmp)
            return Value::ofInt(order(l < r ? -1 : l > r ? 1 : 0));
        int64_t n = op == Tok::Plus ? l + r : op == Tok::Minus ? l - r : l * r;
        return toVariant(Value::ofInt(n), intT);
    }
    // Real path: a real or a string is present, or the operator is '/'; strings must parse as
    // floats, so '1.5' + 2 gives 3.5 and 'abc' + 2 raises EVariantError.
    double l = fromVariant(x, realT, pos).d, r = fromVariant(y, realT, pos).d;
    if (cmp)
        return Value::ofInt(order(l < r ? -1 : l > r ? 1 : 0));
    // Every '/' comes here, so 4 / 0 with integer variants also raises EZeroDivide.
    if (op == Tok::Slash && r == 0)
        raiseAt("EZeroDivide", "Floating point division by zero", pos);
    double d = op == Tok::Plus ? l + r : op == Tok::Minus ? l - r : op == Tok::Star ? l * r : l / r;
    return toVariant(Value::ofReal(d), realT);
}

// Copies an aggregate so the result shares no ArrObj with v: deep fields and elements are copied
// recursively and the rest are copied as Values; a value with no array yet yields a fresh default
// for t.
Value deepCopy(const Value &v, const Type *t)
{
    ArrObj *src = v.arr();
    if (!src)
        return initValue(t);
    auto *a = new ArrObj;
    Value r = Value::ofHeap(a);
    if (t->kind == Kind::Record) {
        a->v.reserve(src->v.size());
        for (size_t k = 0; k < src->v.size(); ++k) {
            const Type *ft = t->fields[k].second;
            a->v.push_back(ft->deep() ? deepCopy(src->v[k], ft) : src->v[k]);
        }
    } else if (t->elem->deep()) {
        a->v.reserve(src->v.size());
        for (const Value &x : src->v)
            a->v.push_back(deepCopy(x, t->elem));
    } else {
        a->v = src->v;
    }
    return r;
}

// ---------------------------------------------------------------- classes

namespace {

// Owns the predefined classes, TObject and Exception with its descendants, together with each
// class's Type; byName indexes them by lower-case name.
struct BuiltinClasses {
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::vector<std::unique_ptr<Type>> types;
    std::map<std::string, ClassInfo *> byName;

    // Creates a class and its Type pointing at each other. Classes under Exception check for a
    // ScriptExceptionObject whose class derives from them; a direct child of TObject accepts any
    // ScriptExceptionObject, and TObject gets no check. parent is tested first, so the root call
    // never reads front() of the empty list.
    ClassInfo *add(const std::string &name, ClassInfo *parent)
    {
        auto c = std::make_unique<ClassInfo>();
        c->name = name;
        c->lower = lowerAscii(name);
        c->parent = parent;
        auto t = std::make_unique<Type>();
        t->kind = Kind::Class;
        t->name = name;
        t->cls = c.get();
        c->type = t.get();
        if (parent && parent != classes.front().get())
            c->isInstance = [cls = c.get()](TObject *o) {
                auto *e = dynamic_cast<ScriptExceptionObject *>(o);
                return e && e->cls->derivesFrom(cls);
            };
        else if (parent)
            c->isInstance = [](TObject *o) {
                return dynamic_cast<ScriptExceptionObject *>(o) != nullptr;
            };
        ClassInfo *r = c.get();
        byName[r->lower] = r;
        classes.push_back(std::move(c));
        types.push_back(std::move(t));
        return r;
    }

    // TObject must be added first, since add compares parents with classes.front(), and each
    // parent must come before its children.
    BuiltinClasses()
    {
        add("TObject", nullptr);
        ClassInfo *exc = add("Exception", classes.front().get());
        Type *strT = builtinType(Kind::String);
        HostMethod ctor;
        ctor.name = "Create";
        ctor.lower = "create";
        ctor.params = {{"Msg", strT, ParamMode::Const}};
        ctor.ctor = true;
        // The object takes its class from the call (c.cls) rather than a fixed Exception.
        ctor.fn = [](Call &c) {
            auto *e = new ScriptExceptionObject;
            e->cls = c.cls;
            e->message = c.s(0);
            return Value::ofObj(e);
        };
        exc->methods.push_back(ctor);
        HostProp msg;
        msg.name = "Message";
        msg.lower = "message";
        msg.type = strT;
        // The accessors cast self to ScriptExceptionObject, which holds for objects made by Create
        // above.
        msg.get = [](Call &c) {
            return Value::ofStr(static_cast<ScriptExceptionObject *>(c.self)->message);
        };
        msg.set = [](Call &c) {
            static_cast<ScriptExceptionObject *>(c.self)->message = c.s(0);
            return Value();
        };
        exc->props.push_back(msg);
        for (const char *n : {"EConvertError", "EAccessViolation", "EInvalidCast",
                              "EInvalidPointer", "EStackOverflow", "EAbort", "EDatabaseError",
                              "EStringListError", "EOutOfMemory", "EListError",
                              "EComponentError", "EInvalidOperation", "EInvalidGraphic", "EVariantError"})
            add(n, exc);
        // The faults of streams and of the files they open.
        ClassInfo *streamError = add("EStreamError", exc);
        for (const char *n : {"EFOpenError", "EFCreateError", "EReadError", "EWriteError"})
            add(n, streamError);
        // Integer and floating-point faults each have a common ancestor to catch them by.
        ClassInfo *intError = add("EIntError", exc);
        for (const char *n : {"EDivByZero", "ERangeError"})
            add(n, intError);
        ClassInfo *mathError = add("EMathError", exc);
        for (const char *n : {"EZeroDivide", "EInvalidOp", "EOverflow"})
            add(n, mathError);
    }
};

BuiltinClasses &builtins()
{
    // Built once, on first use, and kept for the program's life.
    static BuiltinClasses b;
    return b;
}

} // namespace

// Expects a name already in lower case: 'exception' is found, 'Exception' is not; unknown names
// give null.
ClassInfo *builtinClass(const std::string &lowerName)
{
    auto &m = builtins().byName;
    auto it = m.find(lowerName);
    return it == m.end() ? nullptr : it->second;
}

// Classes come back in the order they were added, TObject first.
std::vector<ClassInfo *> builtinClasses()
{
    std::vector<ClassInfo *> r;
    for (auto &c : builtins().classes)
        r.push_back(c.get());
    return r;
}

// An object with no class reports itself as Exception.
std::string ScriptExceptionObject::className() const { return cls ? cls->name : "Exception"; }

// ---------------------------------------------------------------- errors

void raiseError(const ClassInfo *cls, std::string msg, SrcPos pos)
{
    ScriptError e;
    // A null class falls back to Exception; the position is copied so the message can point at the
    // source.
    e.cls = cls ? cls : builtinClass("exception");
    e.message = std::move(msg);
    e.line = pos.line;
    e.col = pos.col;
    throw e;
}

void raiseError(const char *className, std::string msg, SrcPos pos)
{
    // Lower-cases the name first; a name that is not a built-in class becomes a plain Exception.
    raiseError(builtinClass(lowerAscii(className)), std::move(msg), pos);
}

void raiseAt(const char *cls, std::string msg, SrcPos pos)
{
    raiseError(cls, std::move(msg), pos);
}

void rangeError(int64_t index, SrcPos pos)
{
    // The message carries the index itself, e.g. "Index out of range (0)".
    raiseAt("ERangeError", "Index out of range (" + std::to_string(index) + ")", pos);
}

void stackOverflow(Ctx &, SrcPos pos)
{
    raiseAt("EStackOverflow", "Stack overflow: recursion too deep", pos);
}

// ---------------------------------------------------------------- statements

Flow AppendStr::exec(Ctx &c)
{
    // Evaluate what is appended first: it may read the variable itself.
    Value first = parts[0]->v(c);
    Value *p = target->ref(c);
    // When only this variable holds the string object (rc == 1) it grows in place; otherwise a new
    // string is built and stored, leaving other holders of the old one unchanged. An empty,
    // non-heap string takes the copy path.
    if (p->heap && p->h && p->h->rc == 1) {
        std::string &s = static_cast<StrObj *>(p->h)->s;
        checkLength(s.size(), first.str().size(), pos);
        s += first.str();
        for (size_t k = 1; k < parts.size(); ++k) {
            Value x = parts[k]->v(c);
            // The target is fetched again after each part is evaluated, so the append goes to what
            // the variable holds by then, not to a reference taken earlier.
            std::string &t = static_cast<StrObj *>(target->ref(c)->h)->s;
            checkLength(t.size(), x.str().size(), pos);
            t += x.str();
        }
        return Flow::Normal;
    }
    checkLength(p->str().size(), first.str().size(), pos);
    std::string s = p->str();
    s += first.str();
    for (size_t k = 1; k < parts.size(); ++k) {
        Value x = parts[k]->v(c);
        checkLength(s.size(), x.str().size(), pos);
        s += x.str();
    }
    *target->ref(c) = Value::ofStr(std::move(s));
    return Flow::Normal;
}

Flow AssignStrChar::exec(Ctx &c)
{
    // Sets s[k] with 1-based k: for 'abc', k = 3 writes the last char and k = 0 or 4 raises
    // ERangeError; the char and index are evaluated before the target is fetched.
    int64_t ch = e->i(c);
    int64_t k = index->i(c);
    Value *p = target->ref(c);
    size_t len = p->str().size();
    if (k < 1 || uint64_t(k) > len)
        rangeError(k, pos);
    if (p->h->rc > 1)  // copy on write
        *p = Value::ofStr(p->str());
    static_cast<StrObj *>(p->h)->s[size_t(k - 1)] = char(ch);
    return Flow::Normal;
}

Flow CaseStmt::exec(Ctx &c)
{
    // Branches and their ranges are tried in source order and the first range holding the selector
    // wins, so overlapping labels go to the earliest branch; a matched branch with no body does
    // nothing and skips otherwise. String selectors compare byte-wise, so 'b' lies in 'a'..'c'.
    if (strings) {
        Value v = sel->v(c);
        const std::string &s = v.str();
        for (Branch &b : branches)
            for (auto &[lo, hi] : b.ranges)
                if (s >= lo.str() && s <= hi.str())
                    return b.body ? b.body->exec(c) : Flow::Normal;
    } else {
        int64_t x = sel->i(c);
        for (Branch &b : branches)
            for (auto &[lo, hi] : b.ranges)
                if (x >= lo.i && x <= hi.i)
                    return b.body ? b.body->exec(c) : Flow::Normal;
    }
    return otherwise ? otherwise->exec(c) : Flow::Normal;
}

Flow TryExcept::exec(Ctx &c)
{
    // Stack pointers and depth are saved so that frames left behind by an error unwinding out of
    // the body are dropped before a handler runs.
    Value *sp = c.sp;
    Value *fp = c.fp;
    int depth = c.depth;
    try {
        return body->exec(c);
    } catch (ScriptError &err) {
        c.sp = sp;
        c.fp = fp;
        c.depth = depth;
        const ClassInfo *cls = err.cls ? err.cls : builtinClass("exception");
        // Handlers are tried in order and the first whose class the raised class derives from
        // runs, so an EIntError handler catches EDivByZero.
        for (Handler &h : handlers) {
            if (!cls->derivesFrom(h.cls))
                continue;
            if (h.var) {
                // Errors raised by the runtime carry no object; one is made from the class and
                // message only when a handler names a variable, and handed to the engine through
                // revive.
                if (!err.object) {
                    auto *o = new ScriptExceptionObject;
                    o->cls = cls;
                    o->message = err.message;
                    err.object.reset(o);
                    c.engine->revive(o);
                }
                h.var->ref(c)->o = err.object.get();
            }
            // The error stays on c.handling while the handler runs so a bare raise can re-throw
            // it; the Pop guard removes it on every exit, including a new exception.
            c.handling.push_back(&err);
            struct Pop {
                Ctx &c;
                ~Pop() { c.handling.pop_back(); }
            } pop{c};
            return h.body ? h.body->exec(c) : Flow::Normal;
        }
        if (catchAll) {
            c.handling.push_back(&err);
            struct Pop {
                Ctx &c;
                ~Pop() { c.handling.pop_back(); }
            } pop{c};
            return catchAll->exec(c);
        }
        // No handler matched: the same error propagates, object included.
        throw;
    }
}

// fin runs on both paths; on an exception the stack is reset first and the exception re-thrown
// after fin, and if fin throws, that exception replaces it. A non-Normal result from fin wins over
// the body's.
Flow TryFinally::exec(Ctx &c)
{
    Value *sp = c.sp;
    Value *fp = c.fp;
    int depth = c.depth;
    Flow f;
    try {
        f = body->exec(c);
    } catch (...) {
        c.sp = sp;
        c.fp = fp;
        c.depth = depth;
        fin->exec(c);
        throw;
    }
    Flow g = fin->exec(c);
    return g != Flow::Normal ? g : f;
}

Flow RaiseStmt::exec(Ctx &c)
{
    // A bare raise throws a copy of the innermost error being handled; outside any handler it
    // raises a plain Exception.
    if (!e) {
        if (c.handling.empty())
            raiseAt("Exception", "Re-raising outside an exception handler", pos);
        throw ScriptError(*c.handling.back());
    }
    TObject *o = e->v(c).o;
    if (!o)
        raiseAt("EAccessViolation", "Access violation: the exception object is nil", pos);
    // Objects that are not ScriptExceptionObjects still raise, as class Exception with the
    // object's class name as message.
    auto *x = dynamic_cast<ScriptExceptionObject *>(o);
    ScriptError err;
    err.cls = x ? x->cls : builtinClass("exception");
    err.message = x ? x->message : o->className();
    err.line = pos.line;
    err.col = pos.col;
    // The raised object now belongs to the exception.
    if (c.engine->disown(o))
        err.object.reset(o);
    throw err;
}

// ---------------------------------------------------------------- host calls

Value HostCall::invoke(Ctx &c)
{
    // The receiver is checked before any argument is evaluated: nil raises here, a freed object
    // inside liveObject.
    TObject *obj = nullptr;
    if (self) {
        obj = liveObject(c, self->v(c).o, pos);
        if (!obj)
            raiseAt("EAccessViolation", "Access violation: the object is nil", pos);
    }
    // Up to six arguments live in the local array, more in the vector; extra adds one trailing
    // argument after the declared ones.
    size_t n = args.size() + (extra ? 1 : 0);
    Value small[6];
    std::vector<Value> big;
    Value *argv = small;
    if (n > 6) {
        big.resize(n);
        argv = big.data();
    }
    // Ordinal arguments are cut by the parameter's Narrow, references pass the variable's address
    // so the host can write back, and the rest pass by value.
    auto eval = [&](Expr *e, ArgKind k, Narrow nw, Value &out) {
        switch (k) {
        case ArgKind::Ord: out = Value::ofInt(narrow(nw, e->i(c))); break;
        case ArgKind::Real: out = Value::ofReal(e->r(c)); break;
        case ArgKind::Ref: out = Value::ofRef(e->ref(c)); break;
        default: out = e->v(c); break;
        }
    };
    for (size_t k = 0; k < args.size(); ++k)
        eval(args[k].e, args[k].kind, args[k].n, argv[k]);
    if (extra)
        eval(extra, extraKind, Narrow::None, argv[args.size()]);
    Call call{c, obj, argv, int(n), cls};
    try {
        Value r = (*fn)(call);
        // A constructor's result goes to the engine through adopt; other class-typed results go
        // through revive.
        if (ctor && r.o)
            c.engine->adopt(r.o);
        else if (r.o && type->kind == Kind::Class)
            c.engine->revive(r.o);
        return r;
    } catch (ScriptError &e) {
        // A host error with no position (line < 0) gets this call's position; one that has a
        // position keeps it.
        if (e.line < 0) {
            e.line = pos.line;
            e.col = pos.col;
        }
        throw;
    } catch (Aborted &) {
        throw;
    } catch (std::exception &e) {
        raiseAt("Exception", e.what(), pos);
    }
}

TObject *liveObject(Ctx &c, TObject *o, SrcPos pos)
{
    // Nil passes through; only a non-nil object the engine reports as freed raises.
    if (o && c.engine->isFreed(o))
        raiseAt("EAccessViolation", "Access violation: the object has been freed", pos);
    return o;
}

void freeScriptObject(Ctx &c, TObject *o, SrcPos pos)
{
    // Freeing nil, or the exception object of a running handler, does nothing; freeing an object
    // already freed raises EInvalidPointer, and anything else is freed by the engine.
    if (!o)
        return;
    // A handler's exception object goes with its handler. The pointer is only
    // compared: it may be dangling when a script frees an object twice.
    for (const ScriptError *e : c.handling)
        if (e->object.get() == o)
            return;
    if (c.engine->isFreed(o))
        raiseAt("EInvalidPointer", "Invalid pointer operation: the object has already been freed",
                pos);
    c.engine->freeObject(o, pos);
}

} // namespace pascal

namespace pascal {

Value Engine::callRoutine(Ctx &c, const Value &routine, std::vector<Value> args)
{
    // The routine pointer is stored in the value's integer field; the argument count must match,
    // and routines with hasLink set are refused.
    auto *R = reinterpret_cast<Routine *>(intptr_t(routine.i));
    if (!R)
        raiseError("EAccessViolation", "Access violation: the procedural value is nil");
    if (args.size() != R->params.size() || R->hasLink)
        raiseError("Exception", "Invalid call of routine " + R->name);
    // The new frame starts at the stack top and needs nslots Values; it raises EStackOverflow when
    // that would pass stackEnd, depth has reached maxDepth, or the native frame address is below
    // stackLimit.
    Value *nfp = c.sp;
    if (nfp + R->nslots > c.stackEnd || c.depth >= c.maxDepth ||
        reinterpret_cast<const char *>(__builtin_frame_address(0)) < c.stackLimit)
        raiseError("EStackOverflow", "Stack overflow");
    c.sp = nfp + R->nslots;
    struct Guard {
        Ctx &c;
        Value *nfp, *savedFp;
        int n;
        // Guard undoes the frame on any exit, normal or thrown: heap slots are released, the rest
        // zeroed, and sp, fp and depth restored.
        ~Guard()
        {
            for (int k = 0; k < n; ++k)
                if (nfp[k].heap)
                    nfp[k].release();
                else
                    nfp[k].i = 0;
            c.sp = nfp;
            c.fp = savedFp;
            --c.depth;
        }
    } guard{c, nfp, c.fp, R->nslots};
    ++c.depth;
    // Arguments fill the first slots in order; slots listed in inits then get their defaults, e.g.
    // a record local gets a fresh ArrObj.
    for (size_t k = 0; k < args.size(); ++k)
        nfp[k] = std::move(args[k]);
    for (auto &[slot, t] : R->inits)
        nfp[slot] = initValue(t);
    checkAbort(c);
    c.fp = nfp;
    R->body->exec(c);
    // The result is moved out of its slot before the guard clears the frame; a routine with no
    // result slot returns an empty Value.
    return R->resultSlot < 0 ? Value() : std::move(nfp[R->resultSlot]);
}

} // namespace pascal
