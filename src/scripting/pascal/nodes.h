#pragma once
// The evaluator: the compiler turns a script into a tree of these nodes, with
// every name already resolved to a frame slot, a routine or a host function.
// Ordinal expressions evaluate through i(), reals through r(), everything else
// through v(), so integer loops run without boxing.
#include "scripting/pascal/strutil.h"
#include "scripting/pascal/types.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pascal {

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

enum class Narrow : uint8_t { None, I32, U32, U8, U16, I8, I16 };

inline int64_t narrow(Narrow n, int64_t x)
{
    switch (n) {
    case Narrow::None: return x;
    case Narrow::I32: return int32_t(uint32_t(uint64_t(x)));
    case Narrow::U32: return uint32_t(uint64_t(x));
    case Narrow::U8: return uint8_t(uint64_t(x));
    case Narrow::U16: return uint16_t(uint64_t(x));
    case Narrow::I8: return int8_t(uint8_t(uint64_t(x)));
    case Narrow::I16: return int16_t(uint16_t(uint64_t(x)));
    }
    return x;
}

Narrow narrowFor(const Type *t);

struct Node {
    SrcPos pos;
    virtual ~Node() = default;
};

struct Expr : Node {
    Type *type = nullptr;
    bool lvalue = false;  // ref() gives the variable
    bool fresh = false;   // v() gives a value no one else holds (no copy needed)
    bool constant = false;  // folded at compile time (ConstExpr only)
    bool readonly = false;  // const parameters
    // An Integer sum, product or negation: its value keeps 64 bits, as the native
    // compiler computes Integer arithmetic, until it is stored.
    bool wide = false;

    virtual Value v(Ctx &c)
    {
        if (type->kind == Kind::Real)
            return Value::ofReal(r(c));
        return Value::ofInt(i(c));
    }
    virtual int64_t i(Ctx &c) { return v(c).i; }
    virtual double r(Ctx &c)
    {
        if (type->kind == Kind::Real)
            return v(c).d;
        return double(i(c));
    }
    virtual Value *ref(Ctx &) { return nullptr; }
    // ref() for a var argument: also holds the array or record the variable lies
    // in, so that the callee cannot free it under the reference.
    virtual Value *refKeep(Ctx &c, Value &) { return ref(c); }
};

struct Stmt : Node {
    virtual Flow exec(Ctx &c) = 0;
};

[[noreturn]] void raiseAt(const char *cls, std::string msg, SrcPos pos);

inline void checkAbort(Ctx &c)
{
    if (c.abort->load(std::memory_order_relaxed))
        throw Aborted{};
}

// ---- constants and variables ----

struct ConstExpr final : Expr {
    Value val;
    ConstExpr() { constant = true; }
    Value v(Ctx &) override { return val; }
    int64_t i(Ctx &) override { return val.i; }
    double r(Ctx &) override { return type->kind == Kind::Real ? val.d : double(val.i); }
};

struct LocalVar final : Expr {
    int slot = 0;
    bool real = false;
    LocalVar() { lvalue = true; }
    Value v(Ctx &c) override { return c.fp[slot]; }
    int64_t i(Ctx &c) override { return c.fp[slot].i; }
    double r(Ctx &c) override { return real ? c.fp[slot].d : double(c.fp[slot].i); }
    Value *ref(Ctx &c) override { return &c.fp[slot]; }
};

struct GlobalVar final : Expr {
    int slot = 0;
    bool real = false;
    GlobalVar() { lvalue = true; }
    Value v(Ctx &c) override { return c.globals[slot]; }
    int64_t i(Ctx &c) override { return c.globals[slot].i; }
    double r(Ctx &c) override { return real ? c.globals[slot].d : double(c.globals[slot].i); }
    Value *ref(Ctx &c) override { return &c.globals[slot]; }
};

// A var or const-by-reference parameter: the slot holds the caller's variable.
struct RefParam final : Expr {
    int slot = 0;
    bool real = false;
    RefParam() { lvalue = true; }
    Value v(Ctx &c) override { return *c.fp[slot].p; }
    int64_t i(Ctx &c) override { return c.fp[slot].p->i; }
    double r(Ctx &c) override { return real ? c.fp[slot].p->d : double(c.fp[slot].p->i); }
    Value *ref(Ctx &c) override { return c.fp[slot].p; }
};

struct FieldExpr final : Expr {
    Expr *base = nullptr;
    int idx = 0;
    bool real = false;
    Value *ref(Ctx &c) override
    {
        Value *b = base->ref(c);
        return b ? &b->arr()->v[idx] : nullptr;
    }
    Value *refKeep(Ctx &c, Value &keep) override
    {
        Value *b = base->refKeep(c, keep);
        keep = *b;
        return &b->arr()->v[idx];
    }
    Value v(Ctx &c) override
    {
        if (base->lvalue)
            return *ref(c);
        Value b = base->v(c);
        return b.arr()->v[idx];
    }
    int64_t i(Ctx &c) override { return base->lvalue ? ref(c)->i : v(c).i; }
    double r(Ctx &c) override
    {
        Value *p = base->lvalue ? ref(c) : nullptr;
        Value t = p ? Value() : v(c);
        if (!p)
            p = &t;
        return real ? p->d : double(p->i);
    }
};

[[noreturn]] void rangeError(int64_t index, SrcPos pos);

// Element of a static or dynamic array.
struct IndexExpr final : Expr {
    Expr *base = nullptr;
    Expr *index = nullptr;
    int64_t lo = 0;
    bool real = false;

    Value *at(ArrObj *a, int64_t k)
    {
        int64_t off = k - lo;
        if (!a || off < 0 || uint64_t(off) >= a->v.size())
            rangeError(k, pos);
        return &a->v[size_t(off)];
    }
    Value *ref(Ctx &c) override
    {
        int64_t k = index->i(c);
        Value *b = base->ref(c);
        return b ? at(b->arr(), k) : nullptr;
    }
    Value *refKeep(Ctx &c, Value &keep) override
    {
        int64_t k = index->i(c);
        Value *b = base->refKeep(c, keep);
        Value *r = at(b->arr(), k);
        keep = *b;
        return r;
    }
    Value v(Ctx &c) override
    {
        if (base->lvalue)
            return *ref(c);
        int64_t k = index->i(c);
        Value b = base->v(c);
        return *at(b.arr(), k);
    }
    int64_t i(Ctx &c) override { return base->lvalue ? ref(c)->i : v(c).i; }
    double r(Ctx &c) override
    {
        if (base->lvalue) {
            Value *p = ref(c);
            return real ? p->d : double(p->i);
        }
        Value t = v(c);
        return real ? t.d : double(t.i);
    }
};

// s[i]: a character of a string, 1-based.
struct StrIndexExpr final : Expr {
    Expr *base = nullptr;
    Expr *index = nullptr;
    int64_t i(Ctx &c) override
    {
        int64_t k = index->i(c);
        if (base->lvalue) {
            const std::string &s = base->ref(c)->str();
            if (k < 1 || uint64_t(k) > s.size())
                rangeError(k, pos);
            return uint8_t(s[size_t(k - 1)]);
        }
        Value b = base->v(c);
        const std::string &s = b.str();
        if (k < 1 || uint64_t(k) > s.size())
            rangeError(k, pos);
        return uint8_t(s[size_t(k - 1)]);
    }
};

// ---- operators ----

// Operands are evaluated left to right, as the source reads, whatever order the C++
// compiler would choose for the arguments of one call.
template <class Op>
struct IntBin final : Expr {
    Expr *a = nullptr, *b = nullptr;
    int64_t i(Ctx &c) override
    {
        int64_t x = a->i(c);
        return Op::f(x, b->i(c), pos);
    }
};

template <class Op>
struct RealBin final : Expr {
    Expr *a = nullptr, *b = nullptr;
    double r(Ctx &c) override
    {
        double x = a->r(c);
        return Op::f(x, b->r(c), pos);
    }
};

template <class Op>
struct RealCmp final : Expr {
    Expr *a = nullptr, *b = nullptr;
    int64_t i(Ctx &c) override
    {
        double x = a->r(c);
        return Op::f(x, b->r(c));
    }
};

template <class Op>
struct StrCmp final : Expr {
    Expr *a = nullptr, *b = nullptr;
    int64_t i(Ctx &c) override
    {
        Value x = a->v(c), y = b->v(c);
        return Op::f(x.str().compare(y.str()), 0);
    }
};

// Objects, nil and dynamic arrays compare by identity.
struct PtrEq final : Expr {
    Expr *a = nullptr, *b = nullptr;
    bool negate = false;
    int64_t i(Ctx &c) override
    {
        Value x = a->v(c), y = b->v(c);
        return (x.i == y.i) != negate;
    }
};

struct AndExpr final : Expr {
    Expr *a = nullptr, *b = nullptr;
    int64_t i(Ctx &c) override { return a->i(c) && b->i(c); }
};
struct OrExpr final : Expr {
    Expr *a = nullptr, *b = nullptr;
    int64_t i(Ctx &c) override { return a->i(c) || b->i(c); }
};
struct NotBool final : Expr {
    Expr *a = nullptr;
    int64_t i(Ctx &c) override { return !a->i(c); }
};
struct NotInt final : Expr {
    Expr *a = nullptr;
    int64_t i(Ctx &c) override { return ~a->i(c); }
};
struct NegInt final : Expr {
    Expr *a = nullptr;
    int64_t i(Ctx &c) override { return int64_t(0ULL - uint64_t(a->i(c))); }
};
struct NegReal final : Expr {
    Expr *a = nullptr;
    double r(Ctx &c) override { return -a->r(c); }
};
struct IntToReal final : Expr {
    Expr *a = nullptr;
    double r(Ctx &c) override { return double(a->i(c)); }
    Value v(Ctx &c) override { return Value::ofReal(double(a->i(c))); }
};
// Retypes an ordinal (Ord, Chr, casts between ordinal types).
struct OrdCast final : Expr {
    Expr *a = nullptr;
    Narrow n = Narrow::None;
    int64_t i(Ctx &c) override { return narrow(n, a->i(c)); }
};
// A value put into a Variant, and a Variant's value as another type.
struct ToVariant final : Expr {
    Expr *a = nullptr;
    ToVariant() { fresh = true; }
    Value v(Ctx &c) override { return toVariant(a->v(c), a->type); }
};
struct FromVariant final : Expr {
    Expr *a = nullptr;
    Value v(Ctx &c) override { return fromVariant(a->v(c), type, pos); }
    int64_t i(Ctx &c) override { return v(c).i; }
    double r(Ctx &c) override { return v(c).d; }
};
// +, -, *, / and the comparisons between variants, as their values' kinds say at run
// time: strings join and compare as strings, integers stay integers, others are reals.
struct VariantBin final : Expr {
    Expr *a = nullptr, *b = nullptr;
    Tok op = Tok::Plus;
    Value v(Ctx &c) override;
    int64_t i(Ctx &c) override { return v(c).i; }
};
struct CharToStr final : Expr {
    Expr *a = nullptr;
    CharToStr() { fresh = true; }
    Value v(Ctx &c) override { return Value::ofChar(char(a->i(c))); }
};
// Texts stop at 1 GiB: a script that keeps doubling a string gets a catchable
// error instead of taking the machine's memory.
constexpr size_t kMaxStringLength = size_t(1) << 30;
inline void checkLength(size_t a, size_t b, SrcPos pos)
{
    if (a + b > kMaxStringLength)
        raiseAt("ERangeError", "String too long", pos);
}

// A real stored in a Single (to float precision) or a Currency (to 4 decimals,
// halves to even, taken from the value's 15 significant digits so that 0.00015
// counts as the half it is written as).
inline double storeReal(char store, double x)
{
    if (store == 's')
        return double(float(x));
    if (store == 'c' && std::fabs(x) < 1e15) {
        double y = readReal(expText(x * 10000, 14)).value_or(x * 10000);
        return std::nearbyint(y) / 10000;
    }
    return x;
}
struct StoreReal final : Expr {
    Expr *a = nullptr;
    char store = 0;
    double r(Ctx &c) override { return storeReal(store, a->r(c)); }
};

// A text stored where a string[n] is declared: cut to its first n characters.
struct CutStr final : Expr {
    Expr *a = nullptr;
    size_t max = 255;
    Value v(Ctx &c) override
    {
        Value x = a->v(c);
        if (x.str().size() <= max)
            return x;
        return Value::ofStr(x.str().substr(0, max));
    }
};
struct Concat final : Expr {
    std::vector<Expr *> parts;
    Concat() { fresh = true; }
    Value v(Ctx &c) override
    {
        Value first = parts[0]->v(c);
        std::string s = first.str();
        for (size_t k = 1; k < parts.size(); ++k) {
            Value x = parts[k]->v(c);
            checkLength(s.size(), x.str().size(), pos);
            s += x.str();
        }
        return Value::ofStr(std::move(s));
    }
};

// x in [a, b..c]
struct InExpr final : Expr {
    Expr *x = nullptr;
    std::vector<std::pair<Expr *, Expr *>> ranges;  // second null: single element
    int64_t i(Ctx &c) override
    {
        int64_t k = x->i(c);
        for (auto &[lo, hi] : ranges) {
            if (!hi) {
                if (lo->i(c) == k)
                    return 1;
            } else if (k >= lo->i(c) && k <= hi->i(c)) {
                return 1;
            }
        }
        return 0;
    }
};
// [a, b, c] where an open or dynamic array is taken: a new array of the values.
struct ArrayCtor final : Expr {
    std::vector<Expr *> elems;
    Value v(Ctx &c) override
    {
        if (elems.empty())
            return Value();
        const Type *t = type->elem;
        auto *a = new ArrObj;
        Value r = Value::ofHeap(a);
        a->v.reserve(elems.size());
        for (Expr *e : elems) {
            if (t->kind == Kind::Real)
                a->v.push_back(Value::ofReal(e->r(c)));
            else if (t->isOrdinal())
                a->v.push_back(Value::ofInt(narrow(narrowFor(t), e->i(c))));
            else if (t->deep() && !e->fresh)
                a->v.push_back(deepCopy(e->v(c), t));
            else
                a->v.push_back(e->v(c));
        }
        return r;
    }
};

inline bool setHas(const Value &v, int64_t k)
{
    return v.heap && k >= 0 && k < 256 &&
           ((static_cast<const SetObj *>(v.h)->w[k >> 6] >> (k & 63)) & 1);
}
inline void setWords(const Value &v, uint64_t w[4])
{
    for (int k = 0; k < 4; ++k)
        w[k] = v.heap ? static_cast<const SetObj *>(v.h)->w[k] : 0;
}
inline Value makeSet(const uint64_t w[4])
{
    if (!(w[0] | w[1] | w[2] | w[3]))
        return Value();
    auto *s = new SetObj;
    for (int k = 0; k < 4; ++k)
        s->w[k] = w[k];
    return Value::ofHeap(s);
}

// [a, b..c] as a set value; elements outside 0..255 are left out.
struct SetCtor final : Expr {
    std::vector<std::pair<Expr *, Expr *>> ranges;
    Value v(Ctx &c) override
    {
        uint64_t w[4] = {0, 0, 0, 0};
        for (auto &[lo, hi] : ranges) {
            int64_t a = std::max<int64_t>(lo->i(c), 0);
            int64_t b = std::min<int64_t>(hi ? hi->i(c) : lo->i(c), 255);
            for (int64_t k = a; k <= b; ++k)
                w[k >> 6] |= 1ULL << (k & 63);
        }
        return makeSet(w);
    }
};
struct InSet final : Expr {
    Expr *x = nullptr, *set = nullptr;
    int64_t i(Ctx &c) override
    {
        int64_t k = x->i(c);
        return setHas(set->v(c), k);
    }
};
// Union (+), difference (-) and intersection (*) of two sets.
struct SetBin final : Expr {
    Expr *a = nullptr, *b = nullptr;
    char op = '+';
    Value v(Ctx &c) override
    {
        uint64_t x[4], y[4];
        setWords(a->v(c), x);
        setWords(b->v(c), y);
        for (int k = 0; k < 4; ++k)
            x[k] = op == '+' ? x[k] | y[k] : op == '-' ? x[k] & ~y[k] : x[k] & y[k];
        return makeSet(x);
    }
};
// =, <>, <= (a within b) and >= (b within a) of two sets.
struct SetCmp final : Expr {
    Expr *a = nullptr, *b = nullptr;
    char op = '=';  // '=', '#' (<>), '<' (<=), '>' (>=)
    int64_t i(Ctx &c) override
    {
        uint64_t x[4], y[4];
        setWords(a->v(c), x);
        setWords(b->v(c), y);
        bool eq = true, aInB = true, bInA = true;
        for (int k = 0; k < 4; ++k) {
            eq = eq && x[k] == y[k];
            aInB = aInB && !(x[k] & ~y[k]);
            bInA = bInA && !(y[k] & ~x[k]);
        }
        switch (op) {
        case '=': return eq;
        case '#': return !eq;
        case '<': return aInB;
        default: return bInA;
        }
    }
};

// ---- calls ----

struct Routine {
    std::string name;
    std::vector<Param> params;
    Type *ret = nullptr;
    int nslots = 0;
    int resultSlot = -1;
    Stmt *body = nullptr;
    std::vector<std::pair<int, const Type *>> inits;  // locals needing a heap block
    SrcPos pos;
    bool defined = false;
    int index = 0;  // 0 is the main block
    int level = 0;  // 1 for routines of the program, 2 for routines nested in those, ...
    bool hasLink = false;  // nested: slot 0 holds the enclosing routine's frame
};

// A variable of an enclosing routine, reached through the frames' links.
struct OuterVar final : Expr {
    int slot = 0;
    int hops = 1;
    bool byRef = false;
    bool real = false;
    OuterVar() { lvalue = true; }
    Value *ref(Ctx &c) override
    {
        Value *f = c.fp;
        for (int k = 0; k < hops; ++k)
            f = f[0].p;
        return byRef ? f[slot].p : &f[slot];
    }
    Value v(Ctx &c) override { return *ref(c); }
    int64_t i(Ctx &c) override { return ref(c)->i; }
    double r(Ctx &c) override { return real ? ref(c)->d : double(ref(c)->i); }
};

// ArrRef: a static array passed to a var open array. The routine works on a
// dynamic copy whose elements go back into the static array when it returns.
// CharRef: a character of a string passed to a var Char, likewise written back.
enum class ArgKind : uint8_t { Ord, Real, Val, Deep, Ref, ArrRef, CharRef };

struct ArgSpec {
    Expr *e;
    ArgKind kind;
    Narrow n;
    const Type *type;
    bool clearOut = false;
};

[[noreturn]] void stackOverflow(Ctx &c, SrcPos pos);
// Free: nothing for nil, refused for objects the script does not own.
void freeScriptObject(Ctx &c, TObject *o, SrcPos pos);
// The object, or an access violation when the script has freed it.
TObject *liveObject(Ctx &c, TObject *o, SrcPos pos);

struct UserCall final : Expr {
    Routine *routine = nullptr;
    std::vector<ArgSpec> args;
    int keeps = 0;  // var arguments that are array elements or record fields
    int copyBacks = 0;  // ArrRef and CharRef arguments
    int linkHops = -1;  // nested callee: frames to climb from the caller's to its parent's
    UserCall() { fresh = true; }

    // Builds the callee's frame, runs the body, and leaves the result in the frame
    // for take() to read before the frame is released.
    template <class Take>
    auto call(Ctx &c, Take take)
    {
        Routine *R = routine;
        Value *nfp = c.sp;
        if (nfp + R->nslots > c.stackEnd || c.depth >= c.maxDepth ||
            reinterpret_cast<const char *>(__builtin_frame_address(0)) < c.stackLimit)
            stackOverflow(c, pos);
        c.sp = nfp + R->nslots;
        struct Guard {
            Ctx &c;
            Value *nfp, *savedFp;
            int n;
            ~Guard()
            {
                for (int k = 0; k < n; ++k)
                    if (nfp[k].heap)
                        nfp[k].release();
                    else
                        nfp[k].i = 0;
                c.sp = nfp;
                c.fp = savedFp;
            }
        } guard{c, nfp, c.fp, R->nslots};
        Value keepBuf[4];
        std::vector<Value> keepMore;
        Value *keep = keepBuf;
        if (keeps > 4) {
            keepMore.resize(size_t(keeps));
            keep = keepMore.data();
        }
        int kept = 0;
        struct CopyBack {
            Value dst, tmp;
            const Type *elem = nullptr;
            Value *str = nullptr;  // CharRef: the string, and the container it lies in
            Value keep;
            size_t at = 0;
        };
        struct CopiesBack {
            std::vector<CopyBack> v;
            ~CopiesBack()
            {
                for (CopyBack &cb : v) {
                    if (cb.str) {
                        Value *p = cb.str;
                        if (cb.at > p->str().size())
                            continue;
                        if (p->h->rc > 1)  // copy on write
                            *p = Value::ofStr(p->str());
                        static_cast<StrObj *>(p->h)->s[cb.at - 1] = char(cb.tmp.i);
                        continue;
                    }
                    ArrObj *d = cb.dst.arr(), *t = cb.tmp.arr();
                    if (!d || !t)
                        continue;
                    size_t n = std::min(d->v.size(), t->v.size());
                    for (size_t k = 0; k < n; ++k)
                        d->v[k] = cb.elem->deep() ? deepCopy(t->v[k], cb.elem) : t->v[k];
                }
            }
        } copies;
        if (copyBacks)
            copies.v.reserve(size_t(copyBacks));
        Value *argSlots = nfp;
        if (R->hasLink) {
            Value *link = c.fp;
            for (int k = 0; k < linkHops; ++k)
                link = link[0].p;
            nfp[0].p = link;
            argSlots = nfp + 1;
        }
        for (size_t k = 0; k < args.size(); ++k) {
            ArgSpec &a = args[k];
            switch (a.kind) {
            case ArgKind::Ord: argSlots[k].i = narrow(a.n, a.e->i(c)); break;
            case ArgKind::Real: argSlots[k].d = a.e->r(c); break;
            case ArgKind::Val: argSlots[k] = a.e->v(c); break;
            case ArgKind::Deep:
                argSlots[k] = a.e->fresh ? a.e->v(c) : deepCopy(a.e->v(c), a.type);
                break;
            case ArgKind::Ref:
                if (a.e->lvalue && keeps && !dynamic_cast<LocalVar *>(a.e) &&
                    !dynamic_cast<GlobalVar *>(a.e) && !dynamic_cast<RefParam *>(a.e))
                    argSlots[k].p = a.e->refKeep(c, keep[kept++]);
                else
                    argSlots[k].p = a.e->ref(c);
                if (a.clearOut)
                    clearManaged(*argSlots[k].p, a.type);
                break;
            case ArgKind::ArrRef: {
                const Value &st = *a.e->ref(c);
                copies.v.push_back({st, deepCopy(st, a.type), a.type->elem, nullptr, {}, 0});
                argSlots[k].p = &copies.v.back().tmp;
                break;
            }
            case ArgKind::CharRef: {
                auto *si = static_cast<StrIndexExpr *>(a.e);
                int64_t at = si->index->i(c);
                CopyBack cb;
                cb.str = si->base->refKeep(c, cb.keep);
                if (at < 1 || uint64_t(at) > cb.str->str().size())
                    rangeError(at, si->pos);
                cb.at = size_t(at);
                cb.tmp = Value::ofInt(uint8_t(cb.str->str()[cb.at - 1]));
                copies.v.push_back(std::move(cb));
                argSlots[k].p = &copies.v.back().tmp;
                break;
            }
            }
        }
        for (auto &[slot, t] : R->inits)
            nfp[slot] = initValue(t);
        checkAbort(c);
        c.fp = nfp;
        ++c.depth;
        struct Depth {
            Ctx &c;
            ~Depth() { --c.depth; }
        } depth{c};
        R->body->exec(c);
        return take(nfp);
    }

    Value v(Ctx &c) override
    {
        return call(c, [this](Value *f) {
            return routine->resultSlot < 0 ? Value() : std::move(f[routine->resultSlot]);
        });
    }
    int64_t i(Ctx &c) override
    {
        return call(c, [this](Value *f) { return f[routine->resultSlot].i; });
    }
    double r(Ctx &c) override
    {
        return call(c, [this](Value *f) {
            const Value &x = f[routine->resultSlot];
            return type->kind == Kind::Real ? x.d : double(x.i);
        });
    }
};

// Host routines, methods, constructors and property reads. Arguments arrive
// converted to the declared parameter types.
struct HostCall final : Expr {
    const HostFn *fn = nullptr;
    Expr *self = nullptr;        // methods and properties; null for plain routines
    bool ctor = false;           // self is unused
    std::vector<ArgSpec> args;
    Expr *extra = nullptr;       // property write: the new value
    ArgKind extraKind = ArgKind::Val;
    const ClassInfo *cls = nullptr;   // constructors: the class named
    const HostProp *prop = nullptr;   // property reads, so an assignment can become a write
    Value invoke(Ctx &c);
    Value v(Ctx &c) override { return invoke(c); }
    int64_t i(Ctx &c) override { return invoke(c).i; }
    double r(Ctx &c) override
    {
        Value x = invoke(c);
        return type->kind == Kind::Real ? x.d : double(x.i);
    }
};

// A run-time library routine: fn evaluates the whole call.
struct BuiltinCall final : Expr {
    Value (*fn)(Ctx &, BuiltinCall &) = nullptr;
    std::vector<Expr *> args;
    std::vector<Type *> argTypes;
    int64_t extra = 0;
    Value v(Ctx &c) override { return fn(c, *this); }
    int64_t i(Ctx &c) override { return fn(c, *this).i; }
    double r(Ctx &c) override
    {
        Value x = fn(c, *this);
        return type->kind == Kind::Real ? x.d : double(x.i);
    }
};

// ---- statements ----

struct Block final : Stmt {
    std::vector<Stmt *> list;
    Flow exec(Ctx &c) override
    {
        for (Stmt *s : list) {
            Flow f = s->exec(c);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
};

struct ExprStmt final : Stmt {
    Expr *e = nullptr;
    Flow exec(Ctx &c) override
    {
        e->v(c);
        return Flow::Normal;
    }
};

struct AssignLocalOrd final : Stmt {
    int slot = 0;
    Narrow n = Narrow::None;
    Expr *e = nullptr;
    Flow exec(Ctx &c) override
    {
        c.fp[slot].i = narrow(n, e->i(c));
        return Flow::Normal;
    }
};
struct AssignGlobalOrd final : Stmt {
    int slot = 0;
    Narrow n = Narrow::None;
    Expr *e = nullptr;
    Flow exec(Ctx &c) override
    {
        c.globals[slot].i = narrow(n, e->i(c));
        return Flow::Normal;
    }
};
struct AssignOrd final : Stmt {
    Expr *target = nullptr;
    Narrow n = Narrow::None;
    Expr *e = nullptr;
    Flow exec(Ctx &c) override
    {
        int64_t x = narrow(n, e->i(c));
        target->ref(c)->i = x;
        return Flow::Normal;
    }
};
struct AssignReal final : Stmt {
    Expr *target = nullptr;
    Expr *e = nullptr;
    Flow exec(Ctx &c) override
    {
        double x = e->r(c);
        target->ref(c)->d = x;
        return Flow::Normal;
    }
};
struct AssignValue final : Stmt {
    Expr *target = nullptr;
    Expr *e = nullptr;
    const Type *deepType = nullptr;  // records and static arrays are copied
    Flow exec(Ctx &c) override
    {
        Value x = e->v(c);
        if (deepType && !e->fresh)
            x = deepCopy(x, deepType);
        *target->ref(c) = std::move(x);
        return Flow::Normal;
    }
};
// s := s + x, appending in place when the string is not shared.
struct AppendStr final : Stmt {
    Expr *target = nullptr;
    std::vector<Expr *> parts;  // what follows s in the concatenation
    Flow exec(Ctx &c) override;
};
struct AssignStrChar final : Stmt {
    Expr *target = nullptr;  // the string variable
    Expr *index = nullptr;
    Expr *e = nullptr;
    Flow exec(Ctx &c) override;
};

struct IfStmt final : Stmt {
    Expr *cond = nullptr;
    Stmt *then = nullptr, *otherwise = nullptr;
    Flow exec(Ctx &c) override
    {
        if (cond->i(c))
            return then ? then->exec(c) : Flow::Normal;
        return otherwise ? otherwise->exec(c) : Flow::Normal;
    }
};

struct WhileStmt final : Stmt {
    Expr *cond = nullptr;
    Stmt *body = nullptr;
    Flow exec(Ctx &c) override
    {
        while (cond->i(c)) {
            Flow f = body ? body->exec(c) : Flow::Normal;
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            checkAbort(c);
        }
        return Flow::Normal;
    }
};

struct RepeatStmt final : Stmt {
    Expr *cond = nullptr;
    Stmt *body = nullptr;
    Flow exec(Ctx &c) override
    {
        for (;;) {
            Flow f = body->exec(c);
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            if (cond->i(c))
                break;
            checkAbort(c);
        }
        return Flow::Normal;
    }
};

struct ForStmt final : Stmt {
    Expr *var = nullptr;
    Expr *from = nullptr, *to = nullptr;
    Stmt *body = nullptr;
    bool down = false;
    Flow exec(Ctx &c) override
    {
        int64_t a = from->i(c), b = to->i(c);
        if (down ? a < b : a > b)
            return Flow::Normal;
        for (int64_t k = a;; down ? --k : ++k) {
            var->ref(c)->i = k;
            Flow f = body ? body->exec(c) : Flow::Normal;
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            if (k == b)
                break;
            checkAbort(c);
        }
        return Flow::Normal;
    }
};

struct CaseStmt final : Stmt {
    Expr *sel = nullptr;
    bool strings = false;
    struct Branch {
        std::vector<std::pair<Value, Value>> ranges;
        Stmt *body;
    };
    std::vector<Branch> branches;
    Stmt *otherwise = nullptr;
    Flow exec(Ctx &c) override;
};

struct FlowStmt final : Stmt {
    Flow f = Flow::Break;
    Flow exec(Ctx &) override { return f; }
};

struct ExitValue final : Stmt {
    Stmt *assign = nullptr;
    Flow exec(Ctx &c) override
    {
        assign->exec(c);
        return Flow::Exit;
    }
};

struct Handler {
    const ClassInfo *cls = nullptr;  // null: catches everything (else part)
    Expr *var = nullptr;             // the named exception variable, if any
    Stmt *body = nullptr;
};

struct TryExcept final : Stmt {
    Stmt *body = nullptr;
    std::vector<Handler> handlers;  // empty with catchAll: "except S end"
    Stmt *catchAll = nullptr;
    bool hasElse = false;
    Flow exec(Ctx &c) override;
};

struct TryFinally final : Stmt {
    Stmt *body = nullptr;
    Stmt *fin = nullptr;
    Flow exec(Ctx &c) override;
};

struct RaiseStmt final : Stmt {
    Expr *e = nullptr;  // null: re-raise the exception being handled
    Flow exec(Ctx &c) override;
};

} // namespace pascal
