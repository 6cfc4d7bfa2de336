// The run-time library: how each routine's call is checked and what it does. Most
// routines are rows of the signature table (parameter types, result, implementation);
// Parser::builtin() keeps in code only the special forms.
#include "scripting/pascal/parser.h"
#include "scripting/pascal/strutil.h"

#include <cmath>
#include <random>
#include <span>
#include <stdexcept>

namespace pascal {

namespace {

using Fn = Value (*)(Ctx &, BuiltinCall &);

const std::string &S(Ctx &c, Expr *e, Value &hold)
{
    // The string is returned by reference into hold, so the caller's own Value must outlive every
    // use of the reference; this is why each routine declares its own holder.
    hold = e->v(c);
    return hold.str();
}

std::mt19937_64 &rng()
{
    // Each thread has its own generator with a fixed seed, so Random gives the same sequence on
    // every run until Randomize reseeds it.
    static thread_local std::mt19937_64 g{0x5eed};
    return g;
}

[[noreturn]] void convertError(const std::string &msg, SrcPos pos)
{
    // Raised at the call's source position, so the script sees the line and column of the failing
    // call.
    raiseAt("EConvertError", msg, pos);
}

// Levels of dynamic arrays nested in a type: array of array of T has two.
int dynDims(const Type *t)
{
    int n = 0;
    for (; t && t->kind == Kind::DynArray; t = t->elem)
        ++n;
    return n;
}
// Caps how many lengths SetLength accepts. The same constant sizes the dims array in SetLength's
// implementation, and the argument count check against it keeps that array from being overrun.
constexpr int kMaxSetLengthDims = 64;

// Gives the array in slot the first length, and each of its elements the next
// ones. The array becomes unique, as other holders keep the old contents.
void resizeDynArray(Value &slot, const Type *t, const int64_t *dims, size_t nd)
{
    int64_t n = dims[0];
    // Length 0 leaves the slot nil and ignores any deeper lengths.
    if (n == 0) {
        slot.release();
        return;
    }
    const Type *elem = t->elem;
    auto *a = new ArrObj;
    Value nv = Value::ofHeap(a);
    ArrObj *old = slot.arr();
    // Existing elements up to the new length are carried over; a nil old array keeps none.
    size_t keep = old ? std::min(old->v.size(), size_t(n)) : 0;
    a->v.reserve(size_t(n));
    for (size_t k = 0; k < keep; ++k)
        a->v.push_back(elem->deep() ? deepCopy(old->v[k], elem) : old->v[k]);
    for (size_t k = keep; k < size_t(n); ++k)
        a->v.push_back(initValue(elem));
    // Recurses into every element, kept or new. SetLength(a, 2, 3) on a one-row array keeps row 0
    // and resizes it to 3, and adds a fresh row 1 that is also resized to 3.
    if (nd > 1)
        for (Value &e : a->v)
            resizeDynArray(e, elem, dims + 1, nd - 1);
    // The slot is replaced only when the new array is complete, because old is read from it during
    // the build.
    slot = std::move(nv);
}

// errorCodeNames lists the same names in the same order, so each name's position in that list
// equals its value here.
enum ErrorCode {
    ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode,
    erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange,
    erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError,
    erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException,
    erNullVariantError, erInterfaceNotSupported, erCustomError
};

// The code of the exception being handled: the one RaiseException gave, else one
// that fits its class.
int64_t currentErrorCode(Ctx &c)
{
    // Outside any handler the code is ErNoError.
    if (c.handling.empty())
        return ErNoError;
    // The back of handling is the innermost error being handled.
    const ScriptError &e = *c.handling.back();
    // A code of 0 or more was set explicitly, as RaiseException does. Otherwise the code follows
    // the lower-case class name: EZeroDivide gives ErDivideByZero, an error with no class counts
    // as Exception, and unknown classes give erException.
    if (e.code >= 0)
        return e.code;
    std::string cls = e.cls ? e.cls->lower : std::string("exception");
    if (cls == "edivbyzero" || cls == "ezerodivide")
        return ErDivideByZero;
    if (cls == "erangeerror")
        return ErOutOfRange;
    if (cls == "eaccessviolation")
        return erNullPointerException;
    if (cls == "einvalidcast" || cls == "econverterror")
        return ErTypeMismatch;
    if (cls == "einvalidop")
        return ErMathError;
    if (cls == "estackoverflow")
        return erOutOfStackRange;
    return erException;
}

std::string currentErrorText(Ctx &c)
{
    if (c.handling.empty())
        return {};
    const ScriptError &e = *c.handling.back();
    // An exception object's own message is preferred to the error's message; outside a handler the
    // result is ''.
    if (auto *o = dynamic_cast<ScriptExceptionObject *>(e.object.get()))
        return o->message;
    return e.message;
}

std::string errorCodeText(int64_t code, const std::string &param)
{
    std::string text;
    switch (code) {
    // ErNoError gives '' and erCustomError gives the text unchanged. Other codes prefix their own
    // text: (ErOutOfRange, '5') gives 'Out of range: 5', and an empty param gives just the prefix.
    // Codes without text of their own use 'Error'.
    case ErNoError: return "";
    case erCustomError: return param;
    case ErOutOfRange: text = "Out of range"; break;
    case ErTypeMismatch: text = "Type mismatch"; break;
    case ErDivideByZero: text = "Division by zero"; break;
    case ErMathError: text = "Math error"; break;
    case erOutOfStackRange: text = "Out of stack range"; break;
    case erNullPointerException: text = "Null pointer exception"; break;
    case erException: text = "Exception"; break;
    default: text = "Error";
    }
    return param.empty() ? text : text + ": " + param;
}

// The types a routine of the signature table takes and gives. Int64 parameters
// take any integer; ErrorCode is TIFException, ReplaceFlags TReplaceFlags; VarStr is
// a string variable the routine changes, VarObject an object variable. Numeric,
// Ordinal and Reference parameters take any number, any ordinal value, or an object,
// dynamic array, procedure or nil, each as it is; Countable a string, a Char or an
// array. A ByArgs result is the one the
// row's `pick` or `build` gives for the arguments.
enum class Ty : uint8_t {
    Str, Integer, Int64, Real, Bool, Char, Void, ErrorCode, ReplaceFlags, VarStr, VarObject,
    Numeric, Ordinal, Reference, Countable, ByArgs
};

// An implementation with its result type; `fold` computes a call with constant
// arguments while compiling.
struct Impl {
    Ty result;
    Fn fn;
    bool fold = false;
};

// A routine whose call is checked the same way as any other: each argument converted
// to its parameter's type, left-out trailing arguments given the value `missing`,
// and one implementation with one result type.
//
// Consecutive rows of one routine are its overloads: a call takes the first row whose
// parameter count fits and whose `when` holds for the arguments as written, else the
// last row that fits. A row with `pick` chooses its implementation (and result type)
// by the checked arguments' types. A row with `build` compiles to a node of its own
// instead of a call: the casts (Chr, Ord, Succ, Pred), which the evaluator computes
// inline and constant declarations fold, Concat's one join of all its parts, Pi, a
// constant, and Length, a constant where the type tells it.
struct Signature {
    Builtin b;
    std::vector<Ty> params;
    // The number of leading parameters a call must give; the rest are filled with missing.
    size_t required;
    Ty result = Ty::ByArgs;
    Fn fn = nullptr;
    bool fold = false;
    // One constant for every left-out parameter of the row, given the parameter's type: Pos's
    // start defaults to 1.
    int64_t missing = 0;
    bool variadic = false;  // the last parameter repeats
    // Checked only for rows whose parameter count fits, so it may read every argument that row
    // requires.
    bool (*when)(const std::vector<Expr *> &) = nullptr;
    Impl (*pick)(const std::vector<Expr *> &) = nullptr;
    Expr *(*build)(Parser &, const std::vector<Expr *> &, SrcPos) = nullptr;
};

bool bothInts(const std::vector<Expr *> &a)
{
    // Only used by the two-parameter Max and Min rows, so a[0] and a[1] always exist.
    return a[0]->type->isInt() && a[1]->type->isInt();
}

Value hexText(uint64_t v, int64_t width)
{
    char buf[32];
    // The width is clamped to 0..16, so the text always fits buf. Shorter values are padded with
    // zeros and longer ones are never cut: 255 with width 4 gives 00FF, and with width 1 gives FF.
    std::snprintf(buf, sizeof buf, "%0*llX", int(std::clamp<int64_t>(width, 0, 16)), (unsigned long long)(v));
    return Value::ofStr(buf);
}

Impl pickIntToHex(const std::vector<Expr *> &a)
{
    // A negative Integer shows its 32 bits, a negative Int64 its 64 bits.
    if (a[0]->type->kind == Kind::Int64)
        return {Ty::Str, [](Ctx &c, BuiltinCall &bc) {
                    int64_t v = bc.args[0]->i(c);
                    return hexText(uint64_t(v), bc.args[1]->i(c));
                }};
    return {Ty::Str, [](Ctx &c, BuiltinCall &bc) {
                int64_t v = bc.args[0]->i(c);
                return hexText(uint32_t(v), bc.args[1]->i(c));
            }};
}

// Of an Integer (not of arithmetic on Integers, which keeps 64 bits) Abs and Sqr give
// an Integer: Abs of the lowest stays itself, a square wraps; a constant's square is
// computed at 64 bits. Of other integers they give an Int64 or an Integer, of a Real
// a Real.
Value abs64(Ctx &c, BuiltinCall &bc)
{
    int64_t v = bc.args[0]->i(c);
    // Negating through unsigned arithmetic keeps INT64_MIN as itself without signed overflow.
    return Value::ofInt(v < 0 ? int64_t(0ULL - uint64_t(v)) : v);
}

Value sqr64(Ctx &c, BuiltinCall &bc)
{
    uint64_t v = uint64_t(bc.args[0]->i(c));
    // Unsigned multiplication wraps modulo 2^64 without signed overflow.
    return Value::ofInt(int64_t(v * v));
}

Ty intResult(const Type *t)
{
    return t->kind == Kind::Int64 ? Ty::Int64 : Ty::Integer;
}

Impl pickAbs(const std::vector<Expr *> &a)
{
    const Type *t = a[0]->type;
    // Both Integer and non-Integer integer results fold when the argument is constant.
    if (t->kind == Kind::Integer && !a[0]->wide)
        return {Ty::Integer, [](Ctx &c, BuiltinCall &bc) {
                    int64_t v = bc.args[0]->i(c);
                    // INT32_MIN stays itself, as it would in 32 bits.
                    return Value::ofInt(v < 0 && v != INT32_MIN ? -v : v);
                }, true};
    if (t->isInt())
        return {intResult(t), abs64, true};
    return {Ty::Real, [](Ctx &c, BuiltinCall &bc) {
                return Value::ofReal(std::fabs(bc.args[0]->r(c)));
            }};
}

Impl pickSqr(const std::vector<Expr *> &a)
{
    const Type *t = a[0]->type;
    // A constant Integer goes to the 64-bit branch below, where folding computes its square at 64
    // bits.
    if (t->kind == Kind::Integer && !a[0]->wide && !a[0]->constant)
        return {Ty::Integer, [](Ctx &c, BuiltinCall &bc) {
                    uint64_t v = uint64_t(bc.args[0]->i(c));
                    // The 64-bit square is narrowed to 32 bits, so 65536 squared gives 0.
                    return Value::ofInt(narrow(Narrow::I32, int64_t(v * v)));
                }};
    if (t->isInt())
        return {intResult(t), sqr64, true};
    return {Ty::Real, [](Ctx &c, BuiltinCall &bc) {
                double v = bc.args[0]->r(c);
                // Only a finite argument that overflows raises; an infinite argument gives
                // infinity.
                if (std::isinf(v * v) && std::isfinite(v))
                    raiseAt("EOverflow", "Floating point overflow", bc.pos);
                return Value::ofReal(v * v);
            }};
}

// A call of the implementation fn with the arguments, giving a fresh value of type t.
Expr *callNode(Parser &p, SrcPos pos, Fn fn, Type *t, std::vector<Expr *> args)
{
    // argTypes records each argument's compile-time type, which implementations such as Insert,
    // SetLength, Copy and Format read at run time.
    auto *c = p.mk<BuiltinCall>(pos);
    c->fn = fn;
    c->type = t;
    c->args = std::move(args);
    for (Expr *a : c->args)
        c->argTypes.push_back(a->type);
    c->fresh = true;
    return c;
}

// Length of a static array or a Char is a constant of its type; of a string or a
// dynamic array it is counted when the call runs.
Expr *buildLength(Parser &p, const std::vector<Expr *> &a, SrcPos pos)
{
    // array[2..5] gives the constant 4 and a Char gives 1. A nil dynamic array counts as 0 at run
    // time.
    const Type *t = a[0]->type;
    Type *intT = builtinType(Kind::Integer);
    if (t->kind == Kind::StaticArray)
        return p.constInt(pos, t->hi - t->lo + 1, intT);
    if (t->kind == Kind::Char)
        return p.constInt(pos, 1, intT);
    if (t->kind == Kind::String)
        return callNode(p, pos, [](Ctx &c, BuiltinCall &bc) {
            Value h;
            return Value::ofInt(int64_t(S(c, bc.args[0], h).size()));
        }, intT, a);
    return callNode(p, pos, [](Ctx &c, BuiltinCall &bc) {
        Value v = bc.args[0]->v(c);
        return Value::ofInt(v.arr() ? int64_t(v.arr()->v.size()) : 0);
    }, intT, a);
}

Expr *ordCast(Parser &p, Expr *a, Narrow n, Type *t, SrcPos pos)
{
    auto *c = p.mk<OrdCast>(pos);
    c->a = a;
    c->n = n;
    c->type = t;
    return c;
}

// Succ(x) and Pred(x): x + 1 and x - 1 in x's type, wrapping as it does.
Expr *succOrPred(Parser &p, Tok op, Expr *a, SrcPos pos)
{
    // Non-integer ordinals are cast to Integer before adding or subtracting 1, and the result is
    // narrowed back to the argument's own type by narrowFor.
    Type *t = a->type;
    Type *intT = builtinType(Kind::Integer);
    Expr *one = p.constInt(pos, 1, intT);
    return ordCast(p, p.binary(op, t->isInt() ? a : p.cast(intT, a, pos), one, pos), narrowFor(t), t, pos);
}

const std::vector<Signature> &signatures()
{
    // signaturesOf slices this table into runs of rows with the same routine, so a routine's
    // overloads must stay next to each other, in the order they are tried.
    static const std::vector<Signature> table = {
        {Builtin::UpperCase, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(upper(S(c, bc.args[0], h))); }, true},
        {Builtin::LowerCase, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(lower(S(c, bc.args[0], h))); }, true},
        {Builtin::AnsiUpperCase, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(ansiUpper(S(c, bc.args[0], h))); }, true},
        {Builtin::AnsiLowerCase, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(ansiLower(S(c, bc.args[0], h))); }, true},
        {Builtin::Trim, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(trim(S(c, bc.args[0], h), true, true)); }, true},
        {Builtin::TrimLeft, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(trim(S(c, bc.args[0], h), true, false)); }, true},
        {Builtin::TrimRight, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) { Value h; return Value::ofStr(trim(S(c, bc.args[0], h), false, true)); }, true},
        {Builtin::QuotedStr, {Ty::Str}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             const std::string &s = S(c, bc.args[0], h);
             // Each quote is doubled inside the outer quotes: it's becomes 'it''s'.
             std::string q = "'";
             for (char ch : s) {
                 q += ch;
                 if (ch == '\'')
                     q += ch;
             }
             return Value::ofStr(q + "'");
         }, true},
        {Builtin::Pos, {Ty::Str, Ty::Str, Ty::Int64}, 2, Ty::Integer,
         [](Ctx &c, BuiltinCall &bc) {
             // The start defaults to 1. The result is 0 for an empty substring or a start outside
             // 1..length. Otherwise it is the 1-based match: Pos('b', 'abcb', 3) gives 4.
             Value h1, h2;
             const std::string &sub = S(c, bc.args[0], h1);
             const std::string &s = S(c, bc.args[1], h2);
             int64_t from = bc.args[2]->i(c);
             if (sub.empty() || from < 1 || from > int64_t(s.size()))
                 return Value::ofInt(0);
             size_t k = s.find(sub, size_t(from - 1));
             return Value::ofInt(k == std::string::npos ? 0 : int64_t(k) + 1);
         }, false, 1},
        {Builtin::Delete, {Ty::VarStr, Ty::Int64, Ty::Int64}, 3, Ty::Void,
         [](Ctx &c, BuiltinCall &bc) {
             // A start outside the string or a count of 0 or less leaves the variable alone. A
             // count running past the end is clipped by erase: Delete(s, 2, 100) on 'hello' leaves
             // 'h'.
             int64_t i = bc.args[1]->i(c), n = bc.args[2]->i(c);
             Value *p = bc.args[0]->ref(c);
             std::string s = p->str();
             if (i >= 1 && i <= int64_t(s.size()) && n > 0) {
                 s.erase(size_t(i - 1), size_t(n));
                 *p = Value::ofStr(std::move(s));
             }
             return Value();
         }},
        {Builtin::Insert, {Ty::Str, Ty::VarStr, Ty::Int64}, 3, Ty::Void,
         [](Ctx &c, BuiltinCall &bc) {
             // The index is clamped to 1..length+1, so Insert never fails for position.
             // checkLength guards the combined size before inserting.
             Value h;
             std::string sub = S(c, bc.args[0], h);
             int64_t i = bc.args[2]->i(c);
             Value *p = bc.args[1]->ref(c);
             std::string s = p->str();
             if (i < 1)
                 i = 1;
             if (i > int64_t(s.size()) + 1)
                 i = int64_t(s.size()) + 1;
             checkLength(s.size(), sub.size(), bc.pos);
             s.insert(size_t(i - 1), sub);
             if (bc.argTypes[1]->hi >= 0 && s.size() > size_t(bc.argTypes[1]->hi))
                 s.resize(size_t(bc.argTypes[1]->hi));  // a string[n] keeps n characters
             *p = Value::ofStr(std::move(s));
             return Value();
         }},
        {Builtin::IntToStr, {Ty::Int64}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             return Value::ofStr(std::to_string(bc.args[0]->i(c)));
         }},
        {Builtin::StrToInt, {Ty::Str}, 1, Ty::Integer,
         [](Ctx &c, BuiltinCall &bc) {
             // Text that parseInt rejects raises EConvertError quoting the text.
             Value h;
             const std::string &s = S(c, bc.args[0], h);
             auto v = parseInt(s, false);
             if (!v)
                 convertError("\"" + s + "\" is an invalid integer", bc.pos);
             return Value::ofInt(*v);
         }},
        {Builtin::StrToInt64, {Ty::Str}, 1, Ty::Int64,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             const std::string &s = S(c, bc.args[0], h);
             auto v = parseInt(s, true);
             if (!v)
                 convertError("\"" + s + "\" is an invalid integer", bc.pos);
             return Value::ofInt(*v);
         }},
        {Builtin::StrToIntDef, {Ty::Str, Ty::Int64}, 2, Ty::Integer,
         [](Ctx &c, BuiltinCall &bc) {
             // The default is evaluated only when the text does not parse.
             Value h;
             auto v = parseInt(S(c, bc.args[0], h), false);
             return Value::ofInt(v ? *v : bc.args[1]->i(c));
         }},
        {Builtin::FloatToStr, {Ty::Real}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             return Value::ofStr(floatToStr(bc.args[0]->r(c)));
         }},
        {Builtin::StrToFloat, {Ty::Str}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             const std::string &s = S(c, bc.args[0], h);
             auto v = parseFloat(s);
             if (!v)
                 convertError("\"" + s + "\" is an invalid float", bc.pos);
             return Value::ofReal(*v);
         }},
        {Builtin::BoolToStr, {Ty::Bool, Ty::Bool}, 1, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             // The second parameter defaults to 0, so BoolToStr(True) gives -1 and BoolToStr(True,
             // True) gives True.
             bool v = bc.args[0]->i(c), words = bc.args[1]->i(c);
             return Value::ofStr(words ? (v ? "True" : "False") : (v ? "-1" : "0"));
         }, false, 0},
        {Builtin::Odd, {Ty::Int64}, 1, Ty::Bool,
         [](Ctx &c, BuiltinCall &bc) { return Value::ofInt(bc.args[0]->i(c) & 1); }},
        {Builtin::Sqrt, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             double v = bc.args[0]->r(c);
             if (v < 0)
                 raiseAt("EInvalidOp", "Invalid floating point operation", bc.pos);
             return Value::ofReal(std::sqrt(v));
         }},
        {Builtin::Sin, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) { return Value::ofReal(std::sin(bc.args[0]->r(c))); }},
        {Builtin::Cos, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) { return Value::ofReal(std::cos(bc.args[0]->r(c))); }},
        {Builtin::Exp, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             // Only a finite argument can raise: Exp(1000) raises EOverflow, while an infinite
             // argument returns its result.
             double v = bc.args[0]->r(c), r = std::exp(v);
             if (std::isinf(r) && std::isfinite(v))
                 raiseAt("EOverflow", "Floating point overflow", bc.pos);
             return Value::ofReal(r);
         }},
        {Builtin::Ln, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             double v = bc.args[0]->r(c);
             // Zero raises EZeroDivide. Negative values and NaN raise EInvalidOp.
             if (v == 0)
                 raiseAt("EZeroDivide", "Floating point division by zero", bc.pos);
             if (v < 0 || std::isnan(v))
                 raiseAt("EInvalidOp", "Invalid floating point operation", bc.pos);
             return Value::ofReal(std::log(v));
         }},
        {Builtin::Frac, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             // Keeps the sign: Frac(-2.5) is -0.5.
             double v = bc.args[0]->r(c);
             return Value::ofReal(v - std::trunc(v));
         }},
        {Builtin::Int, {Ty::Real}, 1, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) { return Value::ofReal(std::trunc(bc.args[0]->r(c))); }},
        // RaiseException(code, text): an Exception with the text, which handlers
        // catch like any other.
        {Builtin::RaiseException, {Ty::ErrorCode, Ty::Str}, 2, Ty::Void,
         [](Ctx &c, BuiltinCall &bc) -> Value {
             // The code is stored on the error, so ExceptionType reports it unchanged within a
             // handler. Codes other than erCustomError and ErNoError prefix the message:
             // RaiseException(ErOutOfRange, 'x') carries 'Out of range: x'.
             ScriptError e;
             e.cls = builtinClass("exception");
             e.code = int(bc.args[0]->v(c).i);
             Value h;
             e.message = S(c, bc.args[1], h);
             if (e.code != erCustomError && e.code != ErNoError)
                 e.message = errorCodeText(e.code, e.message);
             e.line = bc.pos.line;
             e.col = bc.pos.col;
             throw e;
         }},
        {Builtin::RaiseLastException, {}, 0, Ty::Void,
         [](Ctx &c, BuiltinCall &) -> Value {
             // Rethrows a copy of the innermost handled error; outside a handler it does nothing.
             if (!c.handling.empty())
                 throw ScriptError(*c.handling.back());
             return Value();
         }},
        {Builtin::ExceptionType, {}, 0, Ty::ErrorCode,
         [](Ctx &c, BuiltinCall &) { return Value::ofInt(currentErrorCode(c)); }},
        {Builtin::ExceptionParam, {}, 0, Ty::Str,
         [](Ctx &c, BuiltinCall &) { return Value::ofStr(currentErrorText(c)); }},
        {Builtin::ExceptionToString, {Ty::ErrorCode, Ty::Str}, 2, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             int64_t code = bc.args[0]->v(c).i;
             return Value::ofStr(errorCodeText(code, S(c, bc.args[1], h)));
         }},
        {Builtin::Round, {Ty::Real}, 1, Ty::Int64,
         [](Ctx &c, BuiltinCall &bc) {
             // 9.2e18 is just below 2^63, so the conversion cannot overflow; NaN and infinities
             // also fail the test and raise EInvalidOp.
             double v = bc.args[0]->r(c);
             if (!(std::fabs(v) < 9.2e18))
                 raiseAt("EInvalidOp", "Invalid floating point operation", bc.pos);
             return Value::ofInt(roundHalfEven(v));
         }},
        {Builtin::Trunc, {Ty::Real}, 1, Ty::Int64,
         [](Ctx &c, BuiltinCall &bc) {
             double v = bc.args[0]->r(c);
             if (!(std::fabs(v) < 9.2e18))
                 raiseAt("EInvalidOp", "Invalid floating point operation", bc.pos);
             return Value::ofInt(int64_t(std::trunc(v)));
         }},
        {Builtin::Randomize, {}, 0, Ty::Void,
         [](Ctx &, BuiltinCall &) {
             rng().seed(std::random_device{}());
             return Value();
         }},
        {Builtin::StringReplace, {Ty::Str, Ty::Str, Ty::Str, Ty::ReplaceFlags}, 4, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             // Bit 0 of the flags asks for every match and bit 1 for ignoring case. An empty
             // search text returns s unchanged.
             Value h1, h2, h3;
             const std::string &s = S(c, bc.args[0], h1);
             const std::string &from = S(c, bc.args[1], h2);
             const std::string &to = S(c, bc.args[2], h3);
             Value flags = bc.args[3]->v(c);
             bool all = setHas(flags, 0), icase = setHas(flags, 1);
             if (from.empty())
                 return Value::ofStr(s);
             // Matches are found in the upper-cased copy, but text is copied from s at the same
             // offsets, so this relies on upper keeping every character in its place.
             std::string hay = icase ? upper(s) : s;
             std::string needle = icase ? upper(from) : from;
             std::string out;
             size_t k = 0;
             for (;;) {
                 size_t f = hay.find(needle, k);
                 if (f == std::string::npos)
                     break;
                 out.append(s, k, f - k);
                 checkLength(out.size(), to.size(), bc.pos);
                 out += to;
                 // The search resumes after each match, so matches never overlap. Without the
                 // replace-all bit only the first match is replaced.
                 k = f + from.size();
                 if (!all)
                     break;
             }
             out.append(s, k, std::string::npos);
             return Value::ofStr(std::move(out));
         }},
        // The ASCII letters a..z made capital; every other character stays.
        {Builtin::UpCase, {Ty::Char}, 1, Ty::Char,
         [](Ctx &c, BuiltinCall &bc) {
             int64_t ch = bc.args[0]->i(c);
             // For example, 'a' (97) becomes 'A' (65).
             return Value::ofInt(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
         }},
        {Builtin::StringOfChar, {Ty::Char, Ty::Int64}, 2, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             char ch = char(bc.args[0]->i(c));
             // Counts above 2^30 raise ERangeError; zero or negative counts give ''.
             int64_t n = bc.args[1]->i(c);
             if (n > (1LL << 30))
                 raiseAt("ERangeError", "String too long", bc.pos);
             return Value::ofStr(std::string(size_t(std::max<int64_t>(n, 0)), ch));
         }},
        // The text filled with blanks (zeros for PadZ) on the left or right up to the
        // width; a longer text stays as it is.
        {Builtin::PadR, {Ty::Str, Ty::Int64}, 2, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             std::string s = S(c, bc.args[0], h);
             // The width is capped at 2^30 so a huge width cannot allocate without limit; a
             // negative width leaves the text as it is.
             int64_t n = std::min<int64_t>(bc.args[1]->i(c), 1LL << 30);
             if (n > int64_t(s.size()))
                 s.append(size_t(n) - s.size(), ' ');
             return Value::ofStr(std::move(s));
         }},
        {Builtin::PadL, {Ty::Str, Ty::Int64}, 2, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             std::string s = S(c, bc.args[0], h);
             int64_t n = std::min<int64_t>(bc.args[1]->i(c), 1LL << 30);
             if (n > int64_t(s.size()))
                 s.insert(0, size_t(n) - s.size(), ' ');
             return Value::ofStr(std::move(s));
         }},
        {Builtin::PadZ, {Ty::Str, Ty::Int64}, 2, Ty::Str,
         [](Ctx &c, BuiltinCall &bc) {
             Value h;
             std::string s = S(c, bc.args[0], h);
             int64_t n = std::min<int64_t>(bc.args[1]->i(c), 1LL << 30);
             // PadZ('42', 5) gives '00042'.
             if (n > int64_t(s.size()))
                 s.insert(0, size_t(n) - s.size(), '0');
             return Value::ofStr(std::move(s));
         }},
        {Builtin::CompareStr, {Ty::Str, Ty::Str}, 2, Ty::Integer,
         [](Ctx &c, BuiltinCall &bc) {
             Value h1, h2;
             return Value::ofInt(compareChars(S(c, bc.args[0], h1), S(c, bc.args[1], h2)));
         }},
        {Builtin::CompareText, {Ty::Str, Ty::Str}, 2, Ty::Integer,
         [](Ctx &c, BuiltinCall &bc) {
             Value h1, h2;
             // Both sides are upper-cased before comparing, so 'abc' and 'ABC' compare equal.
             return Value::ofInt(compareChars(upper(S(c, bc.args[0], h1)), upper(S(c, bc.args[1], h2))));
         }},
        {Builtin::SameText, {Ty::Str, Ty::Str}, 2, Ty::Bool,
         [](Ctx &c, BuiltinCall &bc) {
             Value h1, h2;
             return Value::ofInt(upper(S(c, bc.args[0], h1)) == upper(S(c, bc.args[1], h2)));
         }},
        {.b = Builtin::Length, .params = {Ty::Countable}, .required = 1, .result = Ty::Integer,
         .build = buildLength},
        {.b = Builtin::IntToHex, .params = {Ty::Int64, Ty::Int64}, .required = 2, .result = Ty::Str,
         .pick = pickIntToHex},
        {.b = Builtin::Abs, .params = {Ty::Numeric}, .required = 1, .pick = pickAbs},
        {.b = Builtin::Sqr, .params = {Ty::Numeric}, .required = 1, .pick = pickSqr},
        // Max and Min of two integers are an Int64, else a Real.
        {.b = Builtin::Max, .params = {Ty::Int64, Ty::Int64}, .required = 2, .result = Ty::Int64,
         .fn = [](Ctx &c, BuiltinCall &bc) {
             // This row is taken when both arguments are integers. Max(1, 2.5) fails bothInts, so
             // the Real row below is chosen instead.
             return Value::ofInt(std::max(bc.args[0]->i(c), bc.args[1]->i(c)));
         },
         .when = bothInts},
        {Builtin::Max, {Ty::Real, Ty::Real}, 2, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             return Value::ofReal(std::max(bc.args[0]->r(c), bc.args[1]->r(c)));
         }},
        {.b = Builtin::Min, .params = {Ty::Int64, Ty::Int64}, .required = 2, .result = Ty::Int64,
         .fn = [](Ctx &c, BuiltinCall &bc) {
             return Value::ofInt(std::min(bc.args[0]->i(c), bc.args[1]->i(c)));
         },
         .when = bothInts},
        {Builtin::Min, {Ty::Real, Ty::Real}, 2, Ty::Real,
         [](Ctx &c, BuiltinCall &bc) {
             return Value::ofReal(std::min(bc.args[0]->r(c), bc.args[1]->r(c)));
         }},
        // Random: a Real from 0 up to 1; Random(n): an integer from 0 up to n, 0 when n <= 0.
        {Builtin::Random, {}, 0, Ty::Real,
         [](Ctx &, BuiltinCall &) {
             // The top 53 bits scaled by 2^-53 give a value from 0 up to, but never reaching, 1.
             return Value::ofReal(double(rng()() >> 11) * (1.0 / 9007199254740992.0));
         }},
        {Builtin::Random, {Ty::Int64}, 1, Ty::Integer,
         [](Ctx &c, BuiltinCall &bc) {
             int64_t n = bc.args[0]->i(c);
             if (n <= 0)
                 return Value::ofInt(0);
             // The remainder of n lies from 0 to n-1; for n of 0 or less the result is 0.
             return Value::ofInt(int64_t(rng()() % uint64_t(n)));
         }},
        {Builtin::Assigned, {Ty::Reference}, 1, Ty::Bool,
         [](Ctx &c, BuiltinCall &bc) { return Value::ofInt(bc.args[0]->v(c).i != 0); }},
        {Builtin::FreeAndNil, {Ty::VarObject}, 1, Ty::Void,
         [](Ctx &c, BuiltinCall &bc) {
             // The variable is cleared before the object is freed, so it is nil even if
             // freeScriptObject raises.
             Value *p = bc.args[0]->ref(c);
             TObject *o = p->o;
             p->o = nullptr;
             freeScriptObject(c, o, bc.pos);
             return Value();
         }},
        {.b = Builtin::Chr, .params = {Ty::Int64}, .required = 1, .result = Ty::Char, .fold = true,
         .build = [](Parser &p, const std::vector<Expr *> &a, SrcPos pos) {
             // Being a build row with fold set, a constant argument makes the cast a constant.
             return ordCast(p, a[0], Narrow::U8, builtinType(Kind::Char), pos);
         }},
        {.b = Builtin::Ord, .params = {Ty::Ordinal}, .required = 1, .fold = true,
         .build = [](Parser &p, const std::vector<Expr *> &a, SrcPos pos) {
             // An Int64 ordinal keeps Int64; every other ordinal gives an Integer.
             Kind k = a[0]->type->kind == Kind::Int64 ? Kind::Int64 : Kind::Integer;
             return ordCast(p, a[0], Narrow::None, builtinType(k), pos);
         }},
        {.b = Builtin::Succ, .params = {Ty::Ordinal}, .required = 1, .fold = true,
         .build = [](Parser &p, const std::vector<Expr *> &a, SrcPos pos) {
             return succOrPred(p, Tok::Plus, a[0], pos);
         }},
        {.b = Builtin::Pred, .params = {Ty::Ordinal}, .required = 1, .fold = true,
         .build = [](Parser &p, const std::vector<Expr *> &a, SrcPos pos) {
             return succOrPred(p, Tok::Minus, a[0], pos);
         }},
        {.b = Builtin::Concat, .params = {Ty::Str}, .required = 1, .result = Ty::Str, .fold = true,
         .variadic = true,
         .build = [](Parser &p, const std::vector<Expr *> &a, SrcPos pos) -> Expr * {
             // Variadic, and paramOf repeats the last parameter, so every part is coerced to a
             // string before the one join.
             auto *c = p.mk<Concat>(pos);
             c->type = builtinType(Kind::String);
             c->parts = a;
             return c;
         }},
        {.b = Builtin::Pi, .params = {}, .required = 0, .result = Ty::Real,
         .build = [](Parser &p, const std::vector<Expr *> &, SrcPos pos) -> Expr * {
             auto *k = p.mk<ConstExpr>(pos);
             k->type = builtinType(Kind::Real);
             k->val = Value::ofReal(M_PI);
             return k;
         }},
    };
    return table;
}

// The rows of a routine: none for the special forms, one, or its overloads.
std::span<const Signature> signaturesOf(Builtin b)
{
    // Built once, on first use. Each run of rows with the same routine becomes one span. A routine
    // with no rows gets an empty span and falls through to the special forms.
    static const auto index = [] {
        std::vector<std::span<const Signature>> spans;
        const std::vector<Signature> &t = signatures();
        for (size_t k = 0; k < t.size(); ++k) {
            size_t n = 1;
            while (k + n < t.size() && t[k + n].b == t[k].b)
                ++n;
            if (spans.size() <= size_t(t[k].b))
                spans.resize(size_t(t[k].b) + 1);
            spans[size_t(t[k].b)] = std::span<const Signature>(t.data() + k, n);
            k += n - 1;
        }
        return spans;
    }();
    return size_t(b) < index.size() ? index[size_t(b)] : std::span<const Signature>();
}

} // namespace

const std::vector<std::string> &errorCodeNames()
{
    // Same order as the ErrorCode enum, so names[code] is the name of code.
    static const std::vector<std::string> names = {
        "ErNoError", "erCannotImport", "erInvalidType", "ErInternalError", "erInvalidHeader",
        "erInvalidOpcode", "erInvalidOpcodeParameter", "erNoMainProc", "erOutOfGlobalVarsRange",
        "erOutOfProcRange", "ErOutOfRange", "erOutOfStackRange", "ErTypeMismatch",
        "erUnexpectedEof", "erVersionError", "ErDivideByZero", "ErMathError",
        "erCouldNotCallProc", "erOutofRecordRange", "erOutOfMemory", "erException",
        "erNullPointerException", "erNullVariantError", "erInterfaceNotSupported",
        "erCustomError"};
    return names;
}

// Parses the argument list, then either matches it to a signature row or handles a special form.
// Each path reports its own errors and returns errExpr, or returns a call, cast, constant or
// concatenation node.
Expr *Parser::builtin(Builtin b, SrcPos pos, const std::string &name)
{
    // Arguments; a bare type name is allowed where High, Low and Length take one.
    std::vector<Expr *> args;
    Type *typeArg = nullptr;
    if (accept(Tok::LParen)) {
        if (!is(Tok::RParen)) {
            do {
                // An identifier directly followed by ) or , that names a type becomes a
                // placeholder argument carrying that type, and typeArg records it.
                if (is(Tok::Ident) && (peek().kind == Tok::RParen || peek().kind == Tok::Comma)) {
                    Sym *s = lookup(cur().lower);
                    if (s && s->k == SymK::TypeName) {
                        typeArg = s->type;
                        args.push_back(errExpr(cur().pos));
                        args.back()->type = s->type;
                        next();
                        continue;
                    }
                }
                args.push_back(parseExpr());
            } while (accept(Tok::Comma));
        }
        expect(Tok::RParen);
    }
    // An argument already in error ends the call without another message. With a type argument
    // present the check is left to argc, which reports the type.
    for (Expr *a : args)
        if (a->type->kind == Kind::Error && !typeArg)
            return errExpr(pos);

    // Checks the argument count against lo..hi. It also rejects a type argument for every routine
    // but High and Low.
    auto argc = [&](size_t lo, size_t hi) {
        if (args.size() < lo || args.size() > hi) {
            error(pos, args.size() < lo ? "Not enough actual parameters"
                                        : "Too many actual parameters");
            return false;
        }
        if (typeArg && b != Builtin::High && b != Builtin::Low) {
            error(pos, "Expression expected but type '" + typeArg->name + "' found");
            return false;
        }
        return true;
    };
    auto call = [&](Fn fn, Type *t, std::vector<Expr *> as) {
        return callNode(*this, pos, fn, t, std::move(as));
    };
    Type *intT = builtinType(Kind::Integer);
    Type *i64T = builtinType(Kind::Int64);
    Type *strT = builtinType(Kind::String);
    Type *realT = builtinType(Kind::Real);
    Type *boolT = builtinType(Kind::Boolean);
    Type *charT = builtinType(Kind::Char);
    Type *voidT = builtinType(Kind::Void);
    auto str = [&](size_t k) { return args[k] = coerce(args[k], strT, args[k]->pos); };
    auto int_ = [&](size_t k) { return args[k] = coerce(args[k], i64T, args[k]->pos); };
    auto failed = [&] {
        for (Expr *a : args)
            if (a->type->kind == Kind::Error)
                return true;
        return false;
    };

    // The routines of the signature table.
    if (std::span<const Signature> rows = signaturesOf(b); !rows.empty()) {
        // Variadic rows have no upper limit on arguments.
        auto fits = [&](const Signature &s) {
            return args.size() >= s.required && (s.variadic || args.size() <= s.params.size());
        };
        // The overall range across all rows: Random has rows for 0 and 1 arguments, so Random(1,
        // 2) reports too many actual parameters.
        size_t lo = SIZE_MAX, hi = 0;
        for (const Signature &s : rows) {
            lo = std::min(lo, s.required);
            hi = std::max(hi, s.variadic ? SIZE_MAX : s.params.size());
        }
        if (!argc(lo, hi))
            return errExpr(pos);
        const Signature *sig = nullptr, *fallback = nullptr;
        // The first fitting row whose when holds is taken. Otherwise the last fitting row is used
        // as the fallback.
        for (const Signature &s : rows) {
            if (!fits(s))
                continue;
            if (!s.when || s.when(args)) {
                sig = &s;
                break;
            }
            fallback = &s;
        }
        if (!sig)
            sig = fallback;
        if (!sig) {
            // The count lay in the overall range but no row fits it, so the message uses the last
            // row's range.
            argc(rows.back().required, rows.back().params.size());
            return errExpr(pos);
        }
        auto typeOf = [&](Ty t) -> Type * {
            switch (t) {
            case Ty::Str:
            case Ty::VarStr: return strT;
            case Ty::Integer: return intT;
            case Ty::Int64: return i64T;
            case Ty::Real: return realT;
            case Ty::Bool: return boolT;
            case Ty::Char: return charT;
            case Ty::ErrorCode: return errorCodeType;
            case Ty::ReplaceFlags: return lookup("treplaceflags")->type;
            default: return voidT;
            }
        };
        // Indexes past the last parameter reuse it, which is how variadic rows type their extra
        // arguments.
        auto paramOf = [&](size_t k) { return sig->params[std::min(k, sig->params.size() - 1)]; };
        for (size_t k = 0; k < args.size(); ++k) {
            Expr *&a = args[k];
            switch (paramOf(k)) {
            case Ty::VarStr:
            case Ty::VarObject: a = requireVar(a, a->pos); break;
            case Ty::Ordinal: a = ordinal(a, a->pos); break;
            // Numeric, Countable and Reference arguments are checked but keep their own types, so
            // pick and build can choose by them.
            case Ty::Numeric:
                if (!a->type->isNumeric()) {
                    error(a->pos, "Incompatible types: 'Real' and '" + typeName(a->type) + "'");
                    a = errExpr(a->pos);
                }
                break;
            case Ty::Countable:
                if (a->type->kind != Kind::String && a->type->kind != Kind::DynArray &&
                    a->type->kind != Kind::StaticArray && a->type->kind != Kind::Char) {
                    error(a->pos, "Incompatible types: 'String' and '" + typeName(a->type) + "'");
                    a = errExpr(a->pos);
                }
                break;
            case Ty::Reference:
                if (a->type->kind != Kind::Class && a->type->kind != Kind::DynArray &&
                    a->type->kind != Kind::Nil && a->type->kind != Kind::Proc) {
                    error(a->pos, "Object or array expected");
                    a = errExpr(a->pos);
                }
                break;
            default: a = coerce(a, typeOf(paramOf(k)), a->pos);
            }
        }
        // Left-out trailing parameters get the row's missing constant in the parameter's type:
        // Pos('a', s) gets a third argument of 1.
        for (size_t k = args.size(); k < sig->params.size(); ++k)
            args.push_back(constInt(pos, sig->missing, typeOf(sig->params[k])));
        if (failed())
            return errExpr(pos);
        // After requireVar, a var string must really be a String and a var object a class.
        for (size_t k = 0; k < args.size(); ++k) {
            if (paramOf(k) == Ty::VarStr && args[k]->type->kind != Kind::String) {
                error(args[k]->pos,
                      "Incompatible types: 'String' and '" + typeName(args[k]->type) + "'");
                return errExpr(pos);
            }
            if (paramOf(k) == Ty::VarObject && args[k]->type->kind != Kind::Class) {
                error(args[k]->pos, "Object expected");
                return errExpr(pos);
            }
        }
        if (sig->build) {
            Expr *e = sig->build(*this, args, pos);
            // Build rows bypass callNode; folding applies only when the row asks for it.
            return sig->fold ? fold(e) : e;
        }
        // pick, when the row has one, chooses the implementation and result type from the checked
        // arguments.
        Impl impl = sig->pick ? sig->pick(args) : Impl{sig->result, sig->fn, sig->fold};
        Expr *c = call(impl.fn, typeOf(impl.result), args);
        return impl.fold ? fold(c) : c;
    }

    // The special forms: Exit, Break and Continue, which are statements; routines that
    // take a type or a variable of any type (High, Low, SetLength, Copy, Inc, Dec,
    // Include, Exclude); and Format, whose list holds values of any type.
    switch (b) {
    case Builtin::Exit:
    case Builtin::Break:
    case Builtin::Continue:
        error(pos, "'" + name + "' cannot be used in an expression");
        return errExpr(pos);

    case Builtin::High:
    case Builtin::Low: {
        if (args.size() != 1) {
            argc(1, 1);
            return errExpr(pos);
        }
        bool high = b == Builtin::High;
        Type *t = args[0]->type;
        // A static array's bounds take the index type when it is not an integer: High of
        // array[Char] is a Char.
        if (t->kind == Kind::StaticArray)
            return constInt(pos, high ? t->hi : t->lo,
                            t->indexType && !t->indexType->isInt() ? t->indexType : intT);
        // Of an ordinal type or a variable of one: the bounds of the type.
        bool ordinalBounds = typeArg || t->isOrdinal();
        // A subrange gives its own bounds; the base types below give their full ranges.
        if (ordinalBounds && t->subrange)
            return constInt(pos, high ? t->hi : t->lo, t);
        if (ordinalBounds) {
            switch (t->kind) {
            case Kind::Integer: return constInt(pos, high ? 2147483647 : -2147483648LL, t);
            case Kind::Int64: return constInt(pos, high ? INT64_MAX : INT64_MIN, t);
            case Kind::Cardinal: return constInt(pos, high ? 4294967295LL : 0, t);
            case Kind::Byte: return constInt(pos, high ? 255 : 0, t);
            case Kind::Word: return constInt(pos, high ? 65535 : 0, t);
            case Kind::ShortInt: return constInt(pos, high ? 127 : -128, t);
            case Kind::SmallInt: return constInt(pos, high ? 32767 : -32768, t);
            case Kind::Char: return constInt(pos, high ? 255 : 0, t);
            case Kind::Boolean: return constInt(pos, high ? 1 : 0, t);
            case Kind::Enum: return constInt(pos, high ? t->hi : t->lo, t);
            default: break;
            }
            error(pos, "Ordinal or array type required");
            return errExpr(pos);
        }
        // For strings Low is 1 and High is the length counted at run time.
        if (t->kind == Kind::String) {
            if (!high)
                return constInt(pos, 1, intT);
            return call([](Ctx &c, BuiltinCall &bc) {
                Value h;
                return Value::ofInt(int64_t(S(c, bc.args[0], h).size()));
            }, intT, args);
        }
        // For dynamic arrays Low is 0 and High is the length minus 1, so a nil array gives -1.
        if (t->kind == Kind::DynArray) {
            if (!high)
                return constInt(pos, 0, intT);
            return call([](Ctx &c, BuiltinCall &bc) {
                Value a = bc.args[0]->v(c);
                return Value::ofInt(a.arr() ? int64_t(a.arr()->v.size()) - 1 : -1);
            }, intT, args);
        }
        error(pos, "Ordinal or array type required");
        return errExpr(pos);
    }
    case Builtin::SetLength: {
        // Each level of nested dynamic arrays allows one length. array of array of T takes
        // SetLength(a, n, m) and no more. A string counts as one level, so it takes exactly two
        // arguments.
        int levels = args.empty() ? 1 : std::clamp(dynDims(args[0]->type), 1, kMaxSetLengthDims);
        if (!argc(2, 1 + size_t(levels)))
            return errExpr(pos);
        args[0] = requireVar(args[0], args[0]->pos);
        for (size_t k = 1; k < args.size(); ++k)
            int_(k);
        if (failed())
            return errExpr(pos);
        Type *t = args[0]->type;
        if (t->kind == Kind::String)
            return call([](Ctx &c, BuiltinCall &bc) {
                // Lengths above 2^30 raise. A string[n] grows to n at most. New characters are
                // blanks, and a negative length gives ''.
                int64_t n = bc.args[1]->i(c);
                if (n > (1LL << 30))
                    raiseAt("ERangeError", "String too long", bc.pos);
                Value *p = bc.args[0]->ref(c);
                std::string s = p->str();
                if (bc.argTypes[0]->hi >= 0)  // a string[n] grows to n at most
                    n = std::min(n, bc.argTypes[0]->hi);
                s.resize(size_t(std::max<int64_t>(0, n)), ' ');
                *p = Value::ofStr(std::move(s));
                return Value();
            }, voidT, args);
        if (t->kind != Kind::DynArray) {
            error(args[0]->pos, "Incompatible types: 'array' and '" + typeName(t) + "'");
            return errExpr(pos);
        }
        // SetLength(a, n [, m ...]): one length for each level of nested dynamic arrays.
        auto *c = static_cast<BuiltinCall *>(call([](Ctx &c, BuiltinCall &bc) {
            // Every length must lie in 0..2^26. All are checked before any resizing, so a bad
            // later length leaves the array untouched.
            int64_t dims[kMaxSetLengthDims];
            size_t nd = bc.args.size() - 1;
            for (size_t k = 0; k < nd; ++k) {
                dims[k] = bc.args[k + 1]->i(c);
                if (dims[k] < 0 || dims[k] > (1LL << 26))
                    raiseAt("ERangeError", "Invalid array length " + std::to_string(dims[k]), bc.pos);
            }
            resizeDynArray(*bc.args[0]->ref(c), bc.argTypes[0], dims, nd);
            return Value();
        }, voidT, args));
        return c;
    }
    case Builtin::Copy: {
        if (!args.empty() && args[0]->type->kind == Kind::DynArray) {
            // Copy(a [, index [, count]]): a new array of count elements from index (0-based).
            if (!argc(1, 3))
                return errExpr(pos);
            for (size_t k = 1; k < args.size(); ++k)
                int_(k);
            if (failed())
                return errExpr(pos);
            // Missing index and count default to 0 and INT64_MAX, which means from the start to
            // the end.
            if (args.size() < 2)
                args.push_back(constInt(pos, 0, i64T));
            if (args.size() < 3)
                args.push_back(constInt(pos, INT64_MAX, i64T));
            return call([](Ctx &c, BuiltinCall &bc) {
                Value a = bc.args[0]->v(c);
                int64_t i = bc.args[1]->i(c), n = bc.args[2]->i(c);
                // Copy(a, -2, 5) acts as Copy(a, 0, 3).
                if (i < 0 && n > 0) {  // a negative index shortens the count, unlike strings
                    n += i;
                    i = 0;
                }
                ArrObj *src = a.arr();
                int64_t len = src ? int64_t(src->v.size()) : 0;
                // An index outside the array or a count of 0 or less gives an empty Value, a nil
                // array.
                if (i < 0 || i >= len || n <= 0)
                    return Value();
                // The count is clipped to the elements left, and elements of deep types are copied
                // deeply.
                n = std::min(n, len - i);
                auto *r = new ArrObj;
                Value out = Value::ofHeap(r);
                const Type *elem = bc.argTypes[0]->elem;
                r->v.reserve(size_t(n));
                for (int64_t k = i; k < i + n; ++k)
                    r->v.push_back(elem->deep() ? deepCopy(src->v[size_t(k)], elem) : src->v[size_t(k)]);
                return out;
            }, args[0]->type, args);
        }
        if (!argc(2, 3))
            return errExpr(pos);
        str(0);
        int_(1);
        // Without a count, INT32_MAX takes the rest of the string.
        if (args.size() == 3)
            int_(2);
        else
            args.push_back(constInt(pos, INT32_MAX, i64T));
        if (failed())
            return errExpr(pos);
        return call([](Ctx &c, BuiltinCall &bc) {
            Value h;
            const std::string &s = S(c, bc.args[0], h);
            int64_t i = bc.args[1]->i(c), n = bc.args[2]->i(c);
            // An index below 1 counts as 1: Copy('hello', 0, 2) gives 'he'. substr clips a count
            // that runs past the end.
            if (i < 1)
                i = 1;
            if (i > int64_t(s.size()) || n <= 0)
                return Value();
            return Value::ofStr(s.substr(size_t(i - 1), size_t(n)));
        }, strT, args);
    }
    case Builtin::Format: {
        if (!argc(2, 2))
            return errExpr(pos);
        str(0);
        // The list must be written as a bracketed literal, which parses as a set constructor; each
        // element is taken as a separate value.
        auto *list = dynamic_cast<SetCtor *>(args[1]);
        if (!list) {
            error(args[1]->pos, "Array of const expected ([...])");
            return errExpr(pos);
        }
        std::vector<Expr *> as = {args[0]};
        for (auto &[lo, hi] : list->ranges) {
            if (hi) {
                error(hi->pos, "Ranges are not allowed here");
                return errExpr(pos);
            }
            Kind k = lo->type->kind;
            if (!(lo->type->isOrdinal() || k == Kind::Real || k == Kind::String ||
                  k == Kind::Class || k == Kind::Nil)) {
                if (k != Kind::Error)
                    error(lo->pos, "Incompatible types: this value cannot be formatted");
                return errExpr(pos);
            }
            as.push_back(lo);
        }
        if (failed())
            return errExpr(pos);
        return call([](Ctx &c, BuiltinCall &bc) {
            Value h;
            std::string fmt = S(c, bc.args[0], h);
            std::vector<FmtArg> fa;
            for (size_t k = 1; k < bc.args.size(); ++k) {
                FmtArg a;
                const Type *t = bc.argTypes[k];
                // Char and Boolean are tested before other ordinals, since they are ordinal too
                // and would otherwise be passed as integers.
                if (t->kind == Kind::Char) {
                    a.kind = FmtArg::Char;
                    a.s = std::string(1, char(bc.args[k]->i(c)));
                } else if (t->kind == Kind::Boolean) {
                    a.kind = FmtArg::Bool;
                    a.i = bc.args[k]->i(c);
                } else if (t->isOrdinal()) {
                    a.kind = FmtArg::Int;
                    a.i = bc.args[k]->i(c);
                } else if (t->kind == Kind::Real) {
                    a.kind = FmtArg::Real;
                    a.d = bc.args[k]->r(c);
                } else if (t->kind == Kind::String) {
                    a.kind = FmtArg::Str;
                    Value v = bc.args[k]->v(c);
                    a.s = v.str();
                } else {
                    a.kind = FmtArg::Obj;
                    // An object is evaluated for its side effects only; its FmtArg carries no
                    // value.
                    bc.args[k]->v(c);
                }
                fa.push_back(std::move(a));
            }
            // formatStr reports bad format strings through runtime_error, which becomes
            // EConvertError at the call's position.
            try {
                return Value::ofStr(formatStr(fmt, fa));
            } catch (std::runtime_error &e) {
                raiseAt("EConvertError", e.what(), bc.pos);
            }
        }, strT, as);
    }
    case Builtin::Inc:
    case Builtin::Dec: {
        if (!argc(1, 2))
            return errExpr(pos);
        // A character of a writable string variable is changed in place and handled apart from
        // ordinal variables.
        if (auto *si = dynamic_cast<StrIndexExpr *>(args[0]);
            si && si->base->lvalue && !si->base->readonly) {
            // Inc(s[i]) and Dec(s[i]): the character of the string, changed in place.
            if (args.size() == 2)
                int_(1);
            else
                args.push_back(constInt(pos, 1, i64T));
            if (failed())
                return errExpr(pos);
            auto *c = static_cast<BuiltinCall *>(call(
                Fn([](Ctx &c, BuiltinCall &bc) {
                    int64_t d = bc.args[2]->i(c);
                    int64_t k = bc.args[1]->i(c);
                    Value *p = bc.args[0]->ref(c);
                    // The index is checked against the string's current length on every run and
                    // raises a range error outside 1..length.
                    if (k < 1 || uint64_t(k) > p->str().size())
                        rangeError(k, bc.pos);
                    // A shared string is copied first, so other holders keep the old text.
                    if (p->h->rc > 1)  // copy on write
                        *p = Value::ofStr(p->str());
                    char &ch = static_cast<StrObj *>(p->h)->s[size_t(k - 1)];
                    // The sum wraps in 8 bits: Dec on #0 by 1 gives #255. extra is 1 for Inc.
                    ch = char(uint8_t(ch) + uint64_t(bc.extra ? d : 0 - uint64_t(d)));
                    return Value();
                }),
                voidT, {si->base, si->index, args[1]}));
            c->extra = b == Builtin::Inc;
            return c;
        }
        args[0] = requireVar(args[0], args[0]->pos);
        if (args.size() == 2)
            int_(1);
        else
            args.push_back(constInt(pos, 1, i64T));
        if (failed())
            return errExpr(pos);
        if (!args[0]->type->isOrdinal()) {
            error(args[0]->pos, "Ordinal type required");
            return errExpr(pos);
        }
        auto *c = static_cast<BuiltinCall *>(call(
            b == Builtin::Inc
                ? Fn([](Ctx &c, BuiltinCall &bc) {
                      int64_t d = bc.args[1]->i(c);
                      Value *p = bc.args[0]->ref(c);
                      // The addition is done unsigned to avoid signed overflow, then narrowed to
                      // the variable's type through the Narrow stored in extra.
                      p->i = narrow(Narrow(bc.extra), int64_t(uint64_t(p->i) + uint64_t(d)));
                      return Value();
                  })
                : Fn([](Ctx &c, BuiltinCall &bc) {
                      int64_t d = bc.args[1]->i(c);
                      Value *p = bc.args[0]->ref(c);
                      p->i = narrow(Narrow(bc.extra), int64_t(uint64_t(p->i) - uint64_t(d)));
                      return Value();
                  }),
            voidT, args));
        // The Narrow for the variable's type, read back by the implementation on each run.
        c->extra = int64_t(narrowFor(args[0]->type));
        return c;
    }
    case Builtin::Include:
    case Builtin::Exclude: {
        // Include(s, x) and Exclude(s, x): s := s + [x] and s := s - [x].
        if (!argc(2, 2))
            return errExpr(pos);
        args[0] = requireVar(args[0], args[0]->pos);
        if (failed())
            return errExpr(pos);
        Type *st = args[0]->type;
        if (st->kind != Kind::Set || !st->elem) {
            error(args[0]->pos, "Set type required");
            return errExpr(pos);
        }
        // The element is converted to the set's element type, so it can be stored as a bit.
        args[1] = coerce(args[1], st->elem, args[1]->pos);
        if (failed())
            return errExpr(pos);
        auto *c = static_cast<BuiltinCall *>(call(
            Fn([](Ctx &c, BuiltinCall &bc) {
                int64_t k = bc.args[1]->i(c);
                Value *p = bc.args[0]->ref(c);
                // Elements outside 0..255 leave the set unchanged without raising.
                if (k < 0 || k > 255)
                    return Value();
                // Four 64-bit words hold the 256 possible elements: element 70 is bit 6 of word 1.
                uint64_t w[4];
                setWords(*p, w);
                if (bc.extra)
                    w[k >> 6] |= 1ULL << (k & 63);
                else
                    w[k >> 6] &= ~(1ULL << (k & 63));
                *p = makeSet(w);
                return Value();
            }),
            voidT, args));
        c->extra = b == Builtin::Include;
        return c;
    }
    default:
        break;
    }
    // Reached by routines that have neither table rows nor a case of their own.
    error(pos, "Unknown routine '" + name + "'");
    return errExpr(pos);
}

} // namespace pascal
