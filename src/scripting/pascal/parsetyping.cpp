// Typing: type identity and assignment compatibility, conversions, constant
// folding, and the typed binary and unary operators.
#include "scripting/pascal/parser.h"
#include "scripting/pascal/engine.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>

namespace pascal {

namespace {

// Unsigned arithmetic wraps modulo 2^64, whereas signed overflow is undefined in C++. For example,
// INT64_MAX + 1 gives INT64_MIN.
struct OpAdd { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) + uint64_t(b)); } };
struct OpSub { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) - uint64_t(b)); } };
struct OpMul { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) * uint64_t(b)); } };
// The lowest Int64 divided by -1 does not fit: the processor's division traps, which
// the native run-time library reports as a division by zero. Only a division by the
// constant -1, compiled as a negation, wraps instead.
struct OpDiv {
    static int64_t f(int64_t a, int64_t b, SrcPos pos)
    {
        if (b == 0 || (b == -1 && a == INT64_MIN))
            raiseAt("EDivByZero", "Division by zero", pos);
        // Here a is not INT64_MIN, so -a always fits.
        if (b == -1)
            return -a;
        return a / b;
    }
};
struct OpDivMinusOne {
    // The negation is done in unsigned arithmetic. 0 - 2^63 modulo 2^64 is 2^63, which reads back
    // as INT64_MIN, so INT64_MIN div -1 gives INT64_MIN instead of failing.
    static int64_t f(int64_t a, int64_t, SrcPos) { return int64_t(0ULL - uint64_t(a)); }
};
struct OpMod {
    static int64_t f(int64_t a, int64_t b, SrcPos pos)
    {
        if (b == 0 || (b == -1 && a == INT64_MIN))
            raiseAt("EDivByZero", "Division by zero", pos);
        // Any remainder by -1 is 0. Answering directly also avoids the C++ expression INT64_MIN %
        // -1, which is undefined.
        if (b == -1)
            return 0;
        // The C++ remainder takes the sign of the dividend: -7 mod 2 is -1, and 7 mod -2 is 1.
        return a % b;
    }
};
// These bitwise operators serve both integers and Booleans. Booleans are 0 or 1, so the bit
// operations give 0 or 1.
struct OpAnd { static int64_t f(int64_t a, int64_t b, SrcPos) { return a & b; } };
struct OpOr { static int64_t f(int64_t a, int64_t b, SrcPos) { return a | b; } };
struct OpXor { static int64_t f(int64_t a, int64_t b, SrcPos) { return a ^ b; } };
// The count is masked to 0..63, so shl 65 shifts by 1; C++ leaves shifts of 64 or more undefined.
// Shr is done on the unsigned value, so it fills with zeros: -1 shr 60 gives 15.
struct OpShl { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) << (b & 63)); } };
struct OpShr { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) >> (b & 63)); } };
// Shifts of a 32-bit operand keep 32 bits and take the count modulo 32, as the
// processor's 32-bit shift does: signed operands give a signed result.
struct OpShl32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return int32_t(uint32_t(a) << (b & 31)); } };
// The result is zero-extended, so 1 shl 31 on a Byte gives 2147483648. The signed OpShl32 gives
// -2147483648 for the same shift.
struct OpShlU32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return uint32_t(a) << (b & 31); } };
// The 32-bit pattern is shifted as unsigned and then read as signed: -1 shr 28 gives 15, not -1.
struct OpShr32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return int32_t(uint32_t(a) >> (b & 31)); } };
struct OpShrU32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return uint32_t(a) >> (b & 31); } };
// The comparison structs each have three overloads. The int64 one, with a position, has the shape
// IntBin calls through mkBin. The others compare doubles or ints and take no position.
struct OpEq { static int64_t f(int64_t a, int64_t b, SrcPos) { return a == b; } static bool f(double a, double b) { return a == b; } static bool f(int a, int b) { return a == b; } };
struct OpNe { static int64_t f(int64_t a, int64_t b, SrcPos) { return a != b; } static bool f(double a, double b) { return a != b; } static bool f(int a, int b) { return a != b; } };
struct OpLt { static int64_t f(int64_t a, int64_t b, SrcPos) { return a < b; } static bool f(double a, double b) { return a < b; } static bool f(int a, int b) { return a < b; } };
struct OpLe { static int64_t f(int64_t a, int64_t b, SrcPos) { return a <= b; } static bool f(double a, double b) { return a <= b; } static bool f(int a, int b) { return a <= b; } };
struct OpGt { static int64_t f(int64_t a, int64_t b, SrcPos) { return a > b; } static bool f(double a, double b) { return a > b; } static bool f(int a, int b) { return a > b; } };
struct OpGe { static int64_t f(int64_t a, int64_t b, SrcPos) { return a >= b; } static bool f(double a, double b) { return a >= b; } static bool f(int a, int b) { return a >= b; } };

// Real arithmetic raises the processor's faults: a finite result that is too large
// is an overflow, zero divided by zero an invalid operation.
double overflowCheck(double r, double a, double b, SrcPos pos)
{
    // Only an infinity made from finite operands is an overflow. An operand that is already
    // infinite passes through: 1e308 * 10 raises, but inf + 1 gives inf.
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        raiseAt("EOverflow", "Floating point overflow", pos);
    return r;
}
struct RAdd { static double f(double a, double b, SrcPos pos) { return overflowCheck(a + b, a, b, pos); } };
struct RSub { static double f(double a, double b, SrcPos pos) { return overflowCheck(a - b, a, b, pos); } };
struct RMul { static double f(double a, double b, SrcPos pos) { return overflowCheck(a * b, a, b, pos); } };
struct RDiv {
    static double f(double a, double b, SrcPos pos)
    {
        // This also matches a divisor of -0.0. 0/0 and NaN/0 are invalid operations; any other
        // dividend, infinities included, is a division by zero.
        if (b == 0) {
            if (a == 0 || std::isnan(a))
                raiseAt("EInvalidOp", "Invalid floating point operation", pos);
            raiseAt("EZeroDivide", "Floating point division by zero", pos);
        }
        return overflowCheck(a / b, a, b, pos);
    }
};

} // namespace

// ---------------------------------------------------------------- typing

bool Parser::sameType(const Type *a, const Type *b) const
{
    // Two enumerations are the same when they share the enumeration they narrow, so a subrange of
    // an enum matches the enum itself.
    if (a == b || (a->kind == Kind::Enum && enumBase(a) == enumBase(b)))
        return true;
    // An erroneous type matches anything, so one mistake is not reported again by every check that
    // follows.
    if (a->kind == Kind::Error || b->kind == Kind::Error)
        return true;
    if (a->kind != b->kind)
        return false;
    if (a->kind == Kind::DynArray)
        return sameType(a->elem, b->elem);
    if (a->kind == Kind::Class)
        return a->cls == b->cls;
    if (a->kind == Kind::String)
        return a->hi == b->hi;  // a string[n] only matches the same length
    // The remaining kinds are handled by kind. Distinct Type objects of the same ordinal kind are
    // identical unless they are enums, whose bases were already compared above; Reals are also
    // identical. Records, static arrays, sets and every other kind match only when they are the
    // same object.
    return a->isOrdinal() ? a->kind != Kind::Enum : a->kind == Kind::Real;
}

bool Parser::assignable(const Type *from, const Type *to) const
{
    // This asks whether a value of type `from` may be stored in type `to`; the answer is not
    // symmetric. For example, a derived class goes into its base class, but not the other way
    // round.
    if (from == to || from->kind == Kind::Error || to->kind == Kind::Error)
        return true;
    // A variant takes and gives integers, reals, strings, characters and Booleans.
    auto plain = [](const Type *t) {
        return t->isInt() || t->kind == Kind::Real || t->kind == Kind::String ||
               t->kind == Kind::Char || t->kind == Kind::Boolean || t->kind == Kind::Variant;
    };
    if (to->kind == Kind::Variant)
        return plain(from) || from->kind == Kind::Enum;
    if (from->kind == Kind::Variant)
        return plain(to);
    switch (to->kind) {
    case Kind::Integer: case Kind::Int64: case Kind::Cardinal: case Kind::Byte:
    case Kind::Word: case Kind::ShortInt: case Kind::SmallInt:
        // Any integer kind is accepted by any other integer kind. Nothing here checks that the
        // value fits the range.
        return from->isInt();
    case Kind::Real:
        return from->isNumeric();
    case Kind::String:
        // Strings of any declared length are accepted; a short-string target is cut later in
        // coerce.
        return from->kind == Kind::String || from->kind == Kind::Char;
    case Kind::Char:
    case Kind::Boolean:
        return from->kind == to->kind;
    case Kind::Enum:
        return from->kind == Kind::Enum && enumBase(from) == enumBase(to);
    case Kind::Class:
        return from->kind == Kind::Nil ||
               (from->kind == Kind::Class && from->cls->derivesFrom(to->cls));
    case Kind::Proc: {
        if (from->kind == Kind::Nil)
            return true;
        // Procedure types must agree on the number of parameters, on each parameter's mode and
        // type, and on having a result. When both have a result, the results must be the same
        // type.
        if (from->kind != Kind::Proc || from->params.size() != to->params.size() ||
            !from->ret != !to->ret || (from->ret && !sameType(from->ret, to->ret)))
            return false;
        for (size_t k = 0; k < from->params.size(); ++k)
            if (from->params[k].mode != to->params[k].mode ||
                !sameType(from->params[k].type, to->params[k].type))
                return false;
        return true;
    }
    case Kind::DynArray:
        return from->kind == Kind::Nil ||
               ((from->kind == Kind::DynArray || from->kind == Kind::StaticArray) &&
                sameType(from->elem, to->elem));
    case Kind::Set:
        return from->kind == Kind::Set &&
               (!from->elem || !to->elem || from->elem == to->elem ||
                (from->elem->isInt() && to->elem->isInt()) ||
                (from->elem->kind == to->elem->kind &&
                 (from->elem->kind != Kind::Enum || enumBase(from->elem) == enumBase(to->elem))));
    default:
        return false;
    }
}

Expr *Parser::coerce(Expr *e, Type *to, SrcPos pos)
{
    // The value is wrapped in conversion nodes until it has the target type, and folded whenever
    // it is constant. The steps run in this order: variant, then integer to real, then real
    // storage, then char to string, then short-string cut. For example, the Integer constant 3
    // stored into a Real with a realStore becomes a constant of 3.0 passed through storeReal.
    Type *from = e->type;
    if (from->kind == Kind::Error || to->kind == Kind::Error)
        return from->kind == Kind::Error ? e : errExpr(pos);
    if (from->kind == Kind::Void) {
        error(pos, "Expression has no value");
        return errExpr(pos);
    }
    // This check comes before the assignability test, which would refuse a set. It turns a
    // constructor such as [1, 2, 3] into an array literal whose elements are each coerced to the
    // element type. A range such as [1..3] is refused.
    if (to->kind == Kind::DynArray && from->kind == Kind::Set) {
        if (auto *s = dynamic_cast<SetCtor *>(e)) {
            auto *a = mk<ArrayCtor>(pos);
            a->type = to;
            a->fresh = true;
            for (auto &[lo, hi] : s->ranges) {
                if (hi) {
                    error(hi->pos, "Ranges are not allowed here");
                    return errExpr(pos);
                }
                Expr *x = coerce(lo, to->elem, lo->pos);
                if (x->type->kind == Kind::Error)
                    return x;
                a->elems.push_back(x);
            }
            return a;
        }
    }
    if (!assignable(from, to)) {
        error(pos, "Incompatible types: '" + typeName(to) + "' and '" + typeName(from) + "'");
        return errExpr(pos);
    }
    if (to->kind == Kind::Variant && from->kind != Kind::Variant) {
        auto *c = mk<ToVariant>(pos);
        c->a = e;
        c->type = to;
        return c;
    }
    if (from->kind == Kind::Variant && to->kind != Kind::Variant) {
        auto *c = mk<FromVariant>(pos);
        c->a = e;
        // A variant converts to a plain string first; the string[n] cut below then limits it.
        // Every other target is complete once the FromVariant is made.
        c->type = to->kind == Kind::String && to->hi >= 0 ? builtinType(Kind::String) : to;
        e = c;
        if (c->type == to)
            return c;
    }
    if (to->kind == Kind::Real && from->isInt()) {
        auto *c = mk<IntToReal>(pos);
        c->a = e;
        c->type = builtinType(Kind::Real);
        e = fold(c);
    }
    // The conversion is made when the target Real has a realStore that differs from the value's.
    // Constants are converted now with storeReal; other values get a StoreReal node at run time.
    if (to->kind == Kind::Real && to->realStore && e->type->realStore != to->realStore) {
        if (e->constant) {
            auto *k = mk<ConstExpr>(pos);
            k->type = to;
            k->val = Value::ofReal(storeReal(to->realStore, static_cast<ConstExpr *>(e)->val.d));
            return k;
        }
        auto *c = mk<StoreReal>(pos);
        c->a = e;
        c->store = to->realStore;
        c->type = to;
        return c;
    }
    // `from` still names the integer type even though e is now Real, so this ends integer sources
    // that needed no storage conversion.
    if (to->kind == Kind::Real && from->isInt())
        return e;
    if (to->kind == Kind::String && from->kind == Kind::Char) {
        auto *c = mk<CharToStr>(pos);
        c->a = e;
        c->type = builtinType(Kind::String);
        e = fold(c);
    }
    // For a string[n] target, a constant is cut to n characters now: 'abcdef' into string[3]
    // becomes 'abc'. Any other value gets a CutStr limited to n at run time, which keeps the
    // value's fresh flag.
    if (to->kind == Kind::String && to->hi >= 0 && e->type->hi != to->hi) {
        if (e->constant) {
            std::string s = static_cast<ConstExpr *>(e)->val.str();
            if (s.size() > size_t(to->hi))
                s.resize(size_t(to->hi));
            return constStr(pos, s);
        }
        auto *c = mk<CutStr>(pos);
        c->a = e;
        c->max = size_t(to->hi);
        c->type = to;
        c->fresh = e->fresh;
        return c;
    }
    if (to->kind == Kind::String && from->kind == Kind::Char)
        return e;
    if (to->kind == Kind::DynArray && from->kind == Kind::StaticArray) {
        // A static array passed where an open array is taken: a copy of its elements.
        auto *b = mk<BuiltinCall>(pos);
        b->type = to;
        b->args = {e};
        b->argTypes = {from};
        b->fresh = true;
        b->fn = [](Ctx &c, BuiltinCall &bc) {
            Value v = bc.args[0]->v(c);
            return deepCopy(v, bc.argTypes[0]);
        };
        return b;
    }
    if (to->kind == Kind::Set && from->kind == Kind::Set) {
        e = constSet(e);
        // An untyped set such as [] takes the target's type, so later set operations see its
        // element type.
        if (!from->elem)
            e->type = to;
    }
    return e;
}

Expr *Parser::condition(Expr *e, SrcPos pos)
{
    // A variant condition is converted to Boolean at run time; an erroneous one passes without a
    // second message.
    if (e->type->kind == Kind::Variant)
        return coerce(e, builtinType(Kind::Boolean), pos);
    if (e->type->kind != Kind::Boolean && e->type->kind != Kind::Error) {
        error(pos, "Type of expression must be BOOLEAN");
        return errExpr(pos);
    }
    return e;
}

Expr *Parser::ordinal(Expr *e, SrcPos pos)
{
    if (!e->type->isOrdinal() && e->type->kind != Kind::Error) {
        error(pos, "Ordinal type required");
        return errExpr(pos);
    }
    return e;
}

Expr *Parser::fold(Expr *e)
{
    // Only the node kinds listed below are folded here. Integer and real binary operators are
    // folded as they are built, in mkBin.
    if (e->constant)
        return e;
    // Operators whose operands are constants are computed now.
    bool all = false;
    if (auto *x = dynamic_cast<IntToReal *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<CharToStr *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<OrdCast *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<NegInt *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<NegReal *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<NotBool *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<NotInt *>(e))
        all = x->a->constant;
    else if (auto *x = dynamic_cast<Concat *>(e))
        all = std::all_of(x->parts.begin(), x->parts.end(), [](Expr *p) { return p->constant; });
    else if (auto *x = dynamic_cast<SetCtor *>(e))
        all = std::all_of(x->ranges.begin(), x->ranges.end(), [](const auto &r) {
            // Every bound must be constant, and the first must also be ordinal, before a set
            // constructor is evaluated now.
            return r.first->constant && r.first->type->isOrdinal() && (!r.second || r.second->constant);
        });
    else if (auto *x = dynamic_cast<SetBin *>(e))
        all = x->a->constant && x->b->constant;
    else if (auto *x = dynamic_cast<SetCmp *>(e))
        all = x->a->constant && x->b->constant;
    if (!all)
        return e;
    // The evaluation context gets an abort flag that is never set, so folding cannot be cancelled
    // midway.
    static const std::atomic<bool> never{false};
    Ctx c;
    c.abort = &never;
    auto *k = mk<ConstExpr>(e->pos);
    k->type = e->type;
    try {
        // The value is read through r, i or v according to the node's type. For example, the
        // NegInt of the constant 5 becomes the constant -5 of the same type.
        if (e->type->kind == Kind::Real)
            k->val = Value::ofReal(e->r(c));
        else if (e->type->isOrdinal())
            k->val = Value::ofInt(e->i(c));
        else
            k->val = e->v(c);
    } catch (ScriptError &err) {
        // A run-time fault during folding, such as a division by a constant zero, becomes a
        // compile error at that node.
        error(e->pos, err.message);
        return errExpr(e->pos);
    }
    return k;
}

template <template <class> class Node, class Op>
static Expr *mkBin(Parser &ps, SrcPos pos, Expr *a, Expr *b, Type *t)
{
    auto *n = ps.mk<Node<Op>>(pos);
    n->a = a;
    n->b = b;
    n->type = t;
    // wide is set only when the result type is Integer.
    n->wide = t->kind == Kind::Integer;
    // Two constant operands are evaluated on the spot, and the constant replaces the new node. The
    // unused node stays in prog.nodes, which owns every node.
    if (a->constant && b->constant) {
        static const std::atomic<bool> never{false};
        Ctx c;
        c.abort = &never;
        auto *k = ps.mk<ConstExpr>(pos);
        k->type = t;
        try {
            if (t->kind == Kind::Real)
                k->val = Value::ofReal(n->r(c));
            else
                k->val = Value::ofInt(n->i(c));
        } catch (ScriptError &err) {
            ps.error(pos, err.message);
            return ps.errExpr(pos);
        }
        return k;
    }
    return n;
}

Expr *Parser::binary(Tok op, Expr *a, Expr *b, SrcPos pos)
{
    Type *ta = a->type, *tb = b->type;
    // The erroneous operand was already reported, so no second message is given.
    if (ta->kind == Kind::Error || tb->kind == Kind::Error)
        return errExpr(pos);
    Type *boolT = builtinType(Kind::Boolean);
    auto bad = [&]() {
        error(pos, "Operator not applicable to this operand type");
        return errExpr(pos);
    };
    // A variant with a number, a string, a Boolean or another variant: arithmetic and
    // comparisons go by the values' kinds at run time; and, or and xor by Booleans.
    if (ta->kind == Kind::Variant || tb->kind == Kind::Variant) {
        Type *other = ta->kind == Kind::Variant ? tb : ta;
        if (!assignable(other, builtinType(Kind::Variant)))
            return bad();
        if (op == Tok::kAnd || op == Tok::kOr || op == Tok::kXor) {
            // With a variant, 'and', 'or' and 'xor' are logical when the other operand is Boolean
            // or variant, and bitwise on Int64 otherwise. For example, "v and 5" becomes an Int64
            // 'and'.
            Type *bt = other->kind == Kind::Variant || other->kind == Kind::Boolean
                           ? builtinType(Kind::Boolean) : builtinType(Kind::Int64);
            return binary(op, coerce(a, bt, a->pos), coerce(b, bt, b->pos), pos);
        }
        // Operators a variant does not handle itself, such as div, mod, shl, shr and in, convert
        // both operands to Int64 and retry. For example, "v div 2" becomes Int64 division.
        if (op != Tok::Plus && op != Tok::Minus && op != Tok::Star && op != Tok::Slash &&
            op != Tok::Eq && op != Tok::Ne && op != Tok::Lt && op != Tok::Le && op != Tok::Gt &&
            op != Tok::Ge)
            return binary(op, coerce(a, builtinType(Kind::Int64), a->pos),
                          coerce(b, builtinType(Kind::Int64), b->pos), pos);
        auto *n = mk<VariantBin>(pos);
        n->a = a;
        n->b = b;
        n->op = op;
        bool cmp = op != Tok::Plus && op != Tok::Minus && op != Tok::Star && op != Tok::Slash;
        n->type = builtinType(cmp ? Kind::Boolean : Kind::Variant);
        // Arithmetic on variants yields a new Variant value marked fresh; comparisons yield
        // Boolean.
        n->fresh = !cmp;
        return n;
    }
    bool ints = ta->isInt() && tb->isInt();
    bool nums = ta->isNumeric() && tb->isNumeric();
    bool strs = (ta->kind == Kind::String || ta->kind == Kind::Char) &&
                (tb->kind == Kind::String || tb->kind == Kind::Char);
    // The result is Int64 when either side is Int64 or Cardinal, since Cardinal values can exceed
    // Integer; otherwise it is Integer. Byte + Word gives Integer, while Cardinal + Integer gives
    // Int64.
    Type *intT = builtinType(ta->kind == Kind::Int64 || tb->kind == Kind::Int64 ||
                                     ta->kind == Kind::Cardinal || tb->kind == Kind::Cardinal
                                 ? Kind::Int64
                                 : Kind::Integer);
    Type *realT = builtinType(Kind::Real);
    // For sets, + is union, - difference and * intersection. <= and >= test subset and superset
    // and are encoded as '<' and '>'. An untyped operand takes the other operand's type.
    if (ta->kind == Kind::Set && tb->kind == Kind::Set &&
        (op == Tok::Plus || op == Tok::Minus || op == Tok::Star || op == Tok::Eq ||
         op == Tok::Ne || op == Tok::Le || op == Tok::Ge)) {
        if (!assignable(ta, tb) && !assignable(tb, ta)) {
            error(pos, "Incompatible types: '" + typeName(ta) + "' and '" + typeName(tb) + "'");
            return errExpr(pos);
        }
        a = constSet(a);
        b = constSet(b);
        Expr *r;
        if (op == Tok::Plus || op == Tok::Minus || op == Tok::Star) {
            auto *n = mk<SetBin>(pos);
            n->op = op == Tok::Plus ? '+' : op == Tok::Minus ? '-' : '*';
            n->a = a;
            n->b = b;
            n->type = ta->elem ? ta : tb;
            r = n;
        } else {
            auto *n = mk<SetCmp>(pos);
            n->op = op == Tok::Eq ? '=' : op == Tok::Ne ? '#' : op == Tok::Le ? '<' : '>';
            n->a = a;
            n->b = b;
            n->type = boolT;
            r = n;
        }
        return fold(r);
    }
    switch (op) {
    case Tok::Plus:
        if (ints) return mkBin<IntBin, OpAdd>(*this, pos, a, b, intT);
        if (nums) return mkBin<RealBin, RAdd>(*this, pos, a, b, realT);
        if (strs) {
            Type *strT = builtinType(Kind::String);
            if (a->constant && b->constant) {
                // Constants join now. A left operand whose text no one else holds
                // (a literal, or what the previous join made) grows in place, so a
                // long sum of literals takes memory in proportion to its result.
                auto *l = static_cast<ConstExpr *>(coerce(a, strT, pos));
                auto *r = static_cast<ConstExpr *>(coerce(b, strT, pos));
                // coerce may have failed and returned an error expression, which cannot be read as
                // a constant.
                if (!l->constant || !r->constant)
                    return errExpr(pos);
                if (l->val.heap && l->val.h->rc == 1) {
                    static_cast<StrObj *>(l->val.h)->s += r->val.str();
                    l->pos = pos;
                    return l;
                }
                return constStr(pos, l->val.str() + r->val.str());
            }
            // A non-constant join extends a Concat that was built for the left operand, so a + b +
            // c becomes one node with three parts. chainStep counts that as no extra depth. A
            // folded, constant Concat is not extended.
            auto *c = dynamic_cast<Concat *>(a);
            if (!c || a->constant) {
                c = mk<Concat>(pos);
                c->type = builtinType(Kind::String);
                c->parts.push_back(coerce(a, c->type, pos));
            }
            c->parts.push_back(coerce(b, c->type, pos));
            return fold(c);
        }
        return bad();
    case Tok::Minus:
        if (ints) return mkBin<IntBin, OpSub>(*this, pos, a, b, intT);
        if (nums) return mkBin<RealBin, RSub>(*this, pos, a, b, realT);
        return bad();
    case Tok::Star:
        if (ints) return mkBin<IntBin, OpMul>(*this, pos, a, b, intT);
        if (nums) return mkBin<RealBin, RMul>(*this, pos, a, b, realT);
        return bad();
    case Tok::Slash:
        if (nums) return mkBin<RealBin, RDiv>(*this, pos, a, b, realT);
        return bad();
    case Tok::kDiv:
        // Division by the literal -1 is compiled as a negation, which cannot fail.
        if (ints && b->constant && static_cast<ConstExpr *>(b)->val.i == -1)
            return mkBin<IntBin, OpDivMinusOne>(*this, pos, a, b, intT);
        if (ints) return mkBin<IntBin, OpDiv>(*this, pos, a, b, intT);
        return bad();
    case Tok::kMod:
        if (ints) return mkBin<IntBin, OpMod>(*this, pos, a, b, intT);
        return bad();
    case Tok::kShl:
    case Tok::kShr: {
        if (!ints)
            return bad();
        bool left = op == Tok::kShl;
        // Constants shift at 64 bits; an Int64 operand makes the shift 64-bit; other
        // shifts keep the 32 bits of the left operand, unsigned for Byte, Word and
        // Cardinal.
        if ((a->constant && b->constant) || ta->kind == Kind::Int64 || tb->kind == Kind::Int64)
            return left ? mkBin<IntBin, OpShl>(*this, pos, a, b, intT)
                        : mkBin<IntBin, OpShr>(*this, pos, a, b, intT);
        if (ta->kind == Kind::Byte || ta->kind == Kind::Word || ta->kind == Kind::Cardinal)
            return left ? mkBin<IntBin, OpShlU32>(*this, pos, a, b, intT)
                        : mkBin<IntBin, OpShrU32>(*this, pos, a, b, intT);
        return left ? mkBin<IntBin, OpShl32>(*this, pos, a, b, intT)
                    : mkBin<IntBin, OpShr32>(*this, pos, a, b, intT);
    }
    case Tok::kAnd:
    case Tok::kOr:
    case Tok::kXor:
        if (ta->kind == Kind::Boolean && tb->kind == Kind::Boolean) {
            // Boolean xor reuses the integer operator, since Booleans are 0 or 1. 'and' and 'or'
            // get their own nodes, which constant operands bypass.
            if (op == Tok::kXor)
                return mkBin<IntBin, OpXor>(*this, pos, a, b, boolT);
            Expr *r;
            if (op == Tok::kAnd) {
                auto *n = mk<AndExpr>(pos);
                n->a = a;
                n->b = b;
                r = n;
            } else {
                auto *n = mk<OrExpr>(pos);
                n->a = a;
                n->b = b;
                r = n;
            }
            r->type = boolT;
            if (a->constant && b->constant) {
                int64_t av = static_cast<ConstExpr *>(a)->val.i;
                int64_t bv = static_cast<ConstExpr *>(b)->val.i;
                return constInt(pos, op == Tok::kAnd ? (av && bv) : (av || bv), boolT);
            }
            return r;
        }
        if (ints) {
            if (op == Tok::kAnd) return mkBin<IntBin, OpAnd>(*this, pos, a, b, intT);
            if (op == Tok::kOr) return mkBin<IntBin, OpOr>(*this, pos, a, b, intT);
            return mkBin<IntBin, OpXor>(*this, pos, a, b, intT);
        }
        return bad();
    case Tok::kIn: {
        if (!ta->isOrdinal())
            return bad();
        // When the right side is a set constructor, no set is built. The ranges, such as [1,
        // 5..9], are tested one by one, with each bound coerced to the left operand's type.
        if (auto *s = dynamic_cast<SetCtor *>(b)) {
            auto *n = mk<InExpr>(pos);
            n->x = a;
            for (auto &[lo, hi] : s->ranges) {
                Expr *l = coerce(lo, ta, lo->pos);
                Expr *h = hi ? coerce(hi, ta, hi->pos) : nullptr;
                n->ranges.emplace_back(l, h);
            }
            n->type = boolT;
            return n;
        }
        if (tb->kind == Kind::Set) {
            // An untyped set has no element type to check against.
            if (tb->elem && !assignable(ta, tb->elem))
                return bad();
            auto *n = mk<InSet>(pos);
            n->x = a;
            n->set = b;
            n->type = boolT;
            return n;
        }
        return bad();
    }
    case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: {
        // Any two integers compare as ordinals. Other ordinals must be of the same kind, and
        // enumerations must also share their base. All of these compare as Int64.
        bool ords = (ints) || (ta->isOrdinal() && tb->isOrdinal() && ta->kind == tb->kind &&
                               (ta->kind != Kind::Enum || enumBase(ta) == enumBase(tb)));
        if (ords) {
            switch (op) {
            case Tok::Eq: return mkBin<IntBin, OpEq>(*this, pos, a, b, boolT);
            case Tok::Ne: return mkBin<IntBin, OpNe>(*this, pos, a, b, boolT);
            case Tok::Lt: return mkBin<IntBin, OpLt>(*this, pos, a, b, boolT);
            case Tok::Le: return mkBin<IntBin, OpLe>(*this, pos, a, b, boolT);
            case Tok::Gt: return mkBin<IntBin, OpGt>(*this, pos, a, b, boolT);
            default: return mkBin<IntBin, OpGe>(*this, pos, a, b, boolT);
            }
        }
        // Mixed integer and real operands are compared as reals.
        if (nums) {
            Expr *r;
            switch (op) {
            case Tok::Eq: { auto *n = mk<RealCmp<OpEq>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Ne: { auto *n = mk<RealCmp<OpNe>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Lt: { auto *n = mk<RealCmp<OpLt>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Le: { auto *n = mk<RealCmp<OpLe>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Gt: { auto *n = mk<RealCmp<OpGt>>(pos); n->a = a; n->b = b; r = n; break; }
            default: { auto *n = mk<RealCmp<OpGe>>(pos); n->a = a; n->b = b; r = n; break; }
            }
            r->type = boolT;
            return r;
        }
        if (strs) {
            Type *st = builtinType(Kind::String);
            // Characters are widened to strings, so a char compares with a string as a
            // one-character string.
            a = coerce(a, st, pos);
            b = coerce(b, st, pos);
            Expr *r;
            switch (op) {
            case Tok::Eq: { auto *n = mk<StrCmp<OpEq>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Ne: { auto *n = mk<StrCmp<OpNe>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Lt: { auto *n = mk<StrCmp<OpLt>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Le: { auto *n = mk<StrCmp<OpLe>>(pos); n->a = a; n->b = b; r = n; break; }
            case Tok::Gt: { auto *n = mk<StrCmp<OpGt>>(pos); n->a = a; n->b = b; r = n; break; }
            default: { auto *n = mk<StrCmp<OpGe>>(pos); n->a = a; n->b = b; r = n; break; }
            }
            r->type = boolT;
            return r;
        }
        auto refLike = [](Type *t) {
            return t->kind == Kind::Class || t->kind == Kind::Nil || t->kind == Kind::DynArray ||
                   t->kind == Kind::Proc;
        };
        // References, nil, dynamic arrays and procedures compare by identity. This applies only to
        // = and <>, and only when one side is assignable to the other, as in "obj = nil".
        if ((op == Tok::Eq || op == Tok::Ne) && refLike(ta) && refLike(tb) &&
            (assignable(ta, tb) || assignable(tb, ta))) {
            auto *n = mk<PtrEq>(pos);
            n->a = a;
            n->b = b;
            n->negate = op == Tok::Ne;
            n->type = boolT;
            return n;
        }
        error(pos, "Incompatible types: '" + typeName(ta) + "' and '" + typeName(tb) + "'");
        return errExpr(pos);
    }
    default:
        return bad();
    }
}

Expr *Parser::unary(Tok op, Expr *a, SrcPos pos)
{
    Type *t = a->type;
    if (t->kind == Kind::Error)
        return a;
    if (op == Tok::Plus) {
        if (!t->isNumeric()) {
            error(pos, "Operator not applicable to this operand type");
            return errExpr(pos);
        }
        return a;
    }
    if (op == Tok::Minus) {
        if (t->isInt()) {
            auto *n = mk<NegInt>(pos);
            n->a = a;
            // Negation of any integer kind except Int64 gives an Integer: -(a Byte holding 200) is
            // the Integer -200.
            n->type = t->kind == Kind::Int64 ? t : builtinType(Kind::Integer);
            n->wide = n->type->kind == Kind::Integer;
            Expr *r = fold(n);
            // -2147483648 is an Integer constant, although 2147483648 is not.
            if (r->constant && r->type->kind == Kind::Int64 && a->constant) {
                int64_t v = static_cast<ConstExpr *>(r)->val.i;
                if (v >= INT32_MIN && v <= INT32_MAX)
                    r->type = builtinType(Kind::Integer);
            }
            return r;
        }
        if (t->kind == Kind::Real) {
            auto *n = mk<NegReal>(pos);
            n->a = a;
            n->type = t;
            return fold(n);
        }
    } else if (op == Tok::kNot) {
        if (t->kind == Kind::Boolean) {
            auto *n = mk<NotBool>(pos);
            n->a = a;
            n->type = t;
            return fold(n);
        }
        if (t->isInt()) {
            auto *n = mk<NotInt>(pos);
            n->a = a;
            n->type = t;
            // Signed integers fold as they are. Byte, Word and Cardinal are narrowed back to their
            // own width after the complement.
            if (t->kind != Kind::Byte && t->kind != Kind::Word && t->kind != Kind::Cardinal)
                return fold(n);
            // The complement of an unsigned value stays within its own width:
            // not Byte(0) is 255.
            auto *c = mk<OrdCast>(pos);
            c->a = fold(n);
            c->n = narrowFor(t);
            c->type = t;
            return fold(c);
        }
    }
    error(pos, "Operator not applicable to this operand type");
    return errExpr(pos);
}

Expr *Parser::requireVar(Expr *e, SrcPos pos)
{
    if (e->type->kind == Kind::Error)
        return e;
    // Only writable designators pass. A constant parameter, which is marked readonly, is refused,
    // and an erroneous operand passes without a second message.
    if (!e->lvalue || e->readonly) {
        error(pos, "Variable required");
        return errExpr(pos);
    }
    return e;
}

} // namespace pascal
