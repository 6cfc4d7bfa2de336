#include "scripting/pascal/parser.h"
#include "scripting/pascal/engine.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>

namespace pascal {

// A subrange of an enumeration takes its values from the enumeration it narrows.
static const Type *enumBase(const Type *t)
{
    return t->kind == Kind::Enum && t->subrange && t->elem ? t->elem : t;
}

// Declarations, statements and expressions nested deeper than this are refused, and
// so are types built of types deeper than this.
constexpr int kMaxNesting = 200;
// Operators chained on one path of an expression tree (a + b + ... without
// brackets), each one level of recursion when the tree is evaluated.
constexpr int kMaxChained = 1000;

namespace {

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
        if (b == -1)
            return -a;
        return a / b;
    }
};
struct OpDivMinusOne {
    static int64_t f(int64_t a, int64_t, SrcPos) { return int64_t(0ULL - uint64_t(a)); }
};
struct OpMod {
    static int64_t f(int64_t a, int64_t b, SrcPos pos)
    {
        if (b == 0 || (b == -1 && a == INT64_MIN))
            raiseAt("EDivByZero", "Division by zero", pos);
        if (b == -1)
            return 0;
        return a % b;
    }
};
struct OpAnd { static int64_t f(int64_t a, int64_t b, SrcPos) { return a & b; } };
struct OpOr { static int64_t f(int64_t a, int64_t b, SrcPos) { return a | b; } };
struct OpXor { static int64_t f(int64_t a, int64_t b, SrcPos) { return a ^ b; } };
struct OpShl { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) << (b & 63)); } };
struct OpShr { static int64_t f(int64_t a, int64_t b, SrcPos) { return int64_t(uint64_t(a) >> (b & 63)); } };
// Shifts of a 32-bit operand keep 32 bits and take the count modulo 32, as the
// processor's 32-bit shift does: signed operands give a signed result.
struct OpShl32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return int32_t(uint32_t(a) << (b & 31)); } };
struct OpShlU32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return uint32_t(a) << (b & 31); } };
struct OpShr32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return int32_t(uint32_t(a) >> (b & 31)); } };
struct OpShrU32 { static int64_t f(int64_t a, int64_t b, SrcPos) { return uint32_t(a) >> (b & 31); } };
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
        if (b == 0) {
            if (a == 0 || std::isnan(a))
                raiseAt("EInvalidOp", "Invalid floating point operation", pos);
            raiseAt("EZeroDivide", "Floating point division by zero", pos);
        }
        return overflowCheck(a / b, a, b, pos);
    }
};

const std::unordered_map<std::string, Builtin> &builtinNames()
{
    static const std::unordered_map<std::string, Builtin> m = {
        {"exit", Builtin::Exit}, {"break", Builtin::Break}, {"continue", Builtin::Continue},
        {"length", Builtin::Length}, {"high", Builtin::High}, {"low", Builtin::Low},
        {"setlength", Builtin::SetLength}, {"copy", Builtin::Copy}, {"pos", Builtin::Pos},
        {"delete", Builtin::Delete}, {"insert", Builtin::Insert},
        {"uppercase", Builtin::UpperCase}, {"lowercase", Builtin::LowerCase},
        {"ansiuppercase", Builtin::AnsiUpperCase}, {"ansilowercase", Builtin::AnsiLowerCase},
        {"trim", Builtin::Trim}, {"trimleft", Builtin::TrimLeft}, {"trimright", Builtin::TrimRight},
        {"inttostr", Builtin::IntToStr}, {"strtoint", Builtin::StrToInt},
        {"strtointdef", Builtin::StrToIntDef}, {"strtoint64", Builtin::StrToInt64},
        {"floattostr", Builtin::FloatToStr}, {"strtofloat", Builtin::StrToFloat},
        {"format", Builtin::Format}, {"chr", Builtin::Chr}, {"upcase", Builtin::UpCase}, {"ord", Builtin::Ord},
        {"inc", Builtin::Inc}, {"dec", Builtin::Dec}, {"succ", Builtin::Succ},
        {"pred", Builtin::Pred}, {"odd", Builtin::Odd}, {"abs", Builtin::Abs},
        {"sqr", Builtin::Sqr}, {"sqrt", Builtin::Sqrt}, {"round", Builtin::Round},
        {"trunc", Builtin::Trunc}, {"frac", Builtin::Frac}, {"int", Builtin::Int},
        {"random", Builtin::Random}, {"randomize", Builtin::Randomize},
        {"stringreplace", Builtin::StringReplace}, {"stringofchar", Builtin::StringOfChar},
        {"inttohex", Builtin::IntToHex}, {"quotedstr", Builtin::QuotedStr},
        {"comparestr", Builtin::CompareStr}, {"comparetext", Builtin::CompareText},
        {"sametext", Builtin::SameText}, {"booltostr", Builtin::BoolToStr},
        {"assigned", Builtin::Assigned}, {"freeandnil", Builtin::FreeAndNil},
        {"sin", Builtin::Sin}, {"cos", Builtin::Cos}, {"exp", Builtin::Exp}, {"ln", Builtin::Ln},
        {"pi", Builtin::Pi}, {"concat", Builtin::Concat}, {"max", Builtin::Max},
        {"min", Builtin::Min}, {"raiseexception", Builtin::RaiseException},
        {"raiselastexception", Builtin::RaiseLastException},
        {"exceptiontype", Builtin::ExceptionType}, {"exceptionparam", Builtin::ExceptionParam},
        {"exceptiontostring", Builtin::ExceptionToString}, {"padl", Builtin::PadL},
        {"padr", Builtin::PadR}, {"padz", Builtin::PadZ}, {"replicate", Builtin::StringOfChar},
        {"getarraylength", Builtin::Length}, {"setarraylength", Builtin::SetLength},
        {"int64tostr", Builtin::IntToStr}, {"include", Builtin::Include},
        {"exclude", Builtin::Exclude},
    };
    return m;
}

} // namespace

// ---------------------------------------------------------------- set-up

Parser::Parser(const std::string &src, const Registry &r, Program &pr, std::vector<Message> &m,
               const std::atomic<bool> *stop)
    : reg(r), prog(pr), msgs(m), abort(stop)
{
    std::vector<Token> all = tokenize(src, abort);
    try {
        if (abort && abort->load())
            stopCompile("Compilation stopped by the user");
        for (Token &t : all) {
            if (t.kind == Tok::Error) {
                error(t.pos, t.text);
                if (t.text.rfind("Unterminated", 0) == 0)
                    lexFatal = true;
            } else {
                toks.push_back(std::move(t));
            }
        }
    } catch (CompileStopped &) {
        stopped = true;
        toks.clear();
        toks.push_back(all.back());
    }

    // The system scope: types, constants, the run-time library.
    scopes.emplace_back();
    auto &sys = scopes.back();
    auto type = [&](const char *name, Kind k) {
        Sym s;
        s.k = SymK::TypeName;
        s.type = builtinType(k);
        sys[name] = s;
    };
    type("integer", Kind::Integer);
    type("longint", Kind::Integer);
    type("int64", Kind::Int64);
    type("cardinal", Kind::Cardinal);
    type("longword", Kind::Cardinal);
    type("byte", Kind::Byte);
    type("word", Kind::Word);
    type("shortint", Kind::ShortInt);
    type("smallint", Kind::SmallInt);
    type("boolean", Kind::Boolean);
    type("char", Kind::Char);
    type("ansichar", Kind::Char);
    type("real", Kind::Real);
    type("double", Kind::Real);
    type("extended", Kind::Real);
    // Single and Currency values are reals kept to their type's precision when stored.
    for (auto [name, store] : {std::pair<const char *, char>{"Single", 's'}, {"Currency", 'c'}}) {
        Type *t = newType(Kind::Real, name);
        t->realStore = store;
        Sym s;
        s.k = SymK::TypeName;
        s.type = t;
        sys[lowerAscii(name)] = s;
    }
    type("variant", Kind::Variant);
    type("string", Kind::String);
    type("ansistring", Kind::String);
    type("shortstring", Kind::String);
    for (ClassInfo *c : builtinClasses()) {
        Sym s;
        s.k = SymK::TypeName;
        s.type = c->type;
        sys[c->lower] = s;
    }
    auto constant = [&](const char *name, Type *t, Value v, const std::string &named = {}) {
        Sym s;
        s.k = SymK::Const;
        s.type = t;
        s.cval = v;
        sys[name ? std::string(name) : lowerAscii(named)] = s;
    };
    constant("true", builtinType(Kind::Boolean), Value::ofInt(1));
    constant("false", builtinType(Kind::Boolean), Value::ofInt(0));
    constant("maxint", builtinType(Kind::Integer), Value::ofInt(2147483647));
    constant("maxlongint", builtinType(Kind::Integer), Value::ofInt(2147483647));
    // StringReplace flags
    Type *flag = newType(Kind::Enum, "TReplaceFlag");
    flag->enumNames = {"rfReplaceAll", "rfIgnoreCase"};
    flag->lo = 0;
    flag->hi = 1;
    Type *flags = newType(Kind::Set, "TReplaceFlags");
    flags->elem = flag;
    constant("rfreplaceall", flag, Value::ofInt(0));
    constant("rfignorecase", flag, Value::ofInt(1));
    {
        Sym s;
        s.k = SymK::TypeName;
        s.type = flags;
        sys["treplaceflags"] = s;
    }
    // The error codes of RaiseException and ExceptionType.
    errorCodeType = newType(Kind::Enum, "TIFException");
    errorCodeType->enumNames = errorCodeNames();
    errorCodeType->lo = 0;
    errorCodeType->hi = int64_t(errorCodeType->enumNames.size()) - 1;
    for (size_t k = 0; k < errorCodeType->enumNames.size(); ++k)
        constant(nullptr, errorCodeType, Value::ofInt(int64_t(k)), errorCodeType->enumNames[k]);
    {
        Sym s;
        s.k = SymK::TypeName;
        s.type = errorCodeType;
        sys["tifexception"] = s;
    }
    for (const auto &[name, b] : builtinNames()) {
        Sym s;
        s.k = SymK::Builtin;
        s.builtin = b;
        sys[name] = s;
    }

    // The host scope.
    scopes.emplace_back();
    auto &host = scopes.back();
    for (const auto &c : reg.classes) {
        Sym s;
        s.k = SymK::TypeName;
        s.type = c->type;
        host[c->lower] = s;
    }
    for (const auto &[lower, t] : reg.typeNames) {
        Sym s;
        s.k = SymK::TypeName;
        s.type = t;
        host[lower] = s;
    }
    for (const auto &[lower, c] : reg.consts) {
        Sym s;
        s.k = SymK::Const;
        s.type = c.type;
        s.cval = c.value;
        host[lower] = s;
    }
    for (const auto &[lower, fns] : reg.functions) {
        Sym s;
        s.k = SymK::HostFns;
        s.host = &fns;
        host[lower] = s;
    }
    for (const auto &[lower, v] : reg.vars) {
        Sym s;
        s.k = SymK::Var;
        s.type = v.type;
        s.slot = prog.nglobals++;
        s.level = 0;
        prog.hostVars.emplace_back(s.slot, lower);
        host[lower] = s;
    }
    scopes.emplace_back();  // the program's own
}

// ---------------------------------------------------------------- messages

std::string Message::toString() const
{
    const char *k = kind == Error ? "[Error]" : kind == Warning ? "[Warning]" : "[Hint]";
    return std::string(k) + " (" + std::to_string(line) + ":" + std::to_string(col) + "): " + text;
}

void Parser::error(SrcPos pos, const std::string &msg)
{
    for (const Message &m : msgs)
        if (m.kind == Message::Error && m.line == pos.line && m.col == pos.col)
            return;  // one message per place is enough
    ++errors;
    msgs.push_back({Message::Error, pos.line, pos.col, msg});
    if (errors > 100)
        throw CompileStopped{};
}

void Parser::stopCompile(const std::string &msg)
{
    ++errors;
    const SrcPos pos = toks.empty() ? SrcPos{1, 1} : cur().pos;
    msgs.push_back({Message::Error, pos.line, pos.col, msg});
    throw CompileStopped{};
}

void Parser::warn(SrcPos pos, const std::string &msg)
{
    msgs.push_back({Message::Warning, pos.line, pos.col, msg});
}

void Parser::syntax(SrcPos pos, const std::string &msg)
{
    if (!(lexFatal && is(Tok::End)))
        error(pos, msg);
    throw SyntaxError{};
}

std::string Parser::found() const
{
    const Token &t = cur();
    if (t.kind == Tok::Ident)
        return "identifier '" + t.text + "'";
    return tokenText(t.kind);
}

void Parser::unexpected(const std::string &what)
{
    syntax(cur().pos, what + " expected but " + found() + " found");
}

void Parser::expect(Tok t)
{
    if (!accept(t))
        unexpected(tokenText(t));
}

std::string Parser::expectIdent()
{
    if (!is(Tok::Ident))
        unexpected("Identifier");
    std::string s = cur().text;
    next();
    return s;
}

// ---------------------------------------------------------------- scopes

Sym *Parser::lookup(const std::string &lower)
{
    for (size_t k = scopes.size(); k-- > 0;) {
        auto it = scopes[k].find(lower);
        if (it != scopes[k].end()) {
            it->second.used = true;
            return &it->second;
        }
    }
    return nullptr;
}

void Parser::declare(SrcPos pos, const std::string &name, Sym s)
{
    std::string lower = lowerAscii(name);
    auto &scope = scopes.back();
    if (scope.count(lower)) {
        error(pos, "Identifier redeclared: '" + name + "'");
        return;
    }
    scope.emplace(lower, std::move(s));
}

void Parser::hintUnused(const std::unordered_map<std::string, Sym> &scope)
{
    if (errors)
        return;
    std::vector<const Sym *> unused;
    for (const auto &[lower, s] : scope)
        if (s.hint && !s.used)
            unused.push_back(&s);
    std::sort(unused.begin(), unused.end(), [](const Sym *a, const Sym *b) {
        return a->declPos.line != b->declPos.line ? a->declPos.line < b->declPos.line
                                                  : a->declPos.col < b->declPos.col;
    });
    for (const Sym *s : unused)
        msgs.push_back({Message::Hint, s->declPos.line, s->declPos.col,
                        "Variable '" + s->name + "' is declared but never used"});
}

int Parser::newSlot()
{
    if (frames.empty())
        return prog.nglobals++;
    return frames.back().nslots++;
}

void Parser::addInit(int slot, const Type *t)
{
    if (!t->deep())
        return;
    if (frames.empty())
        prog.globalInits.emplace_back(slot, t);
    else
        frames.back().r->inits.emplace_back(slot, t);
}

Type *Parser::newType(Kind k, const std::string &name)
{
    auto t = std::make_unique<Type>();
    t->kind = k;
    t->name = name;
    Type *r = t.get();
    prog.types.push_back(std::move(t));
    return r;
}

Type *Parser::dynArrayOf(Type *elem)
{
    Type *t = newType(Kind::DynArray, "array of " + typeName(elem));
    t->elem = elem;
    return limitDepth(t, cur().pos);
}

// Types built of types (arrays, records, sets), however they are named, are walked
// recursively when values are made, copied and compared; their depth is limited.
Type *Parser::limitDepth(Type *t, SrcPos pos)
{
    int d = t->elem ? t->elem->depth : 0;
    for (const auto &f : t->fields)
        d = std::max(d, f.second->depth);
    t->depth = d + 1;
    if (t->depth > kMaxNesting) {
        error(pos, "Type nested too deeply");
        return builtinType(Kind::Error);
    }
    return t;
}

Expr *Parser::errExpr(SrcPos pos)
{
    auto *e = mk<ConstExpr>(pos);
    e->type = builtinType(Kind::Error);
    return e;
}

Expr *Parser::constInt(SrcPos pos, int64_t v, Type *t)
{
    auto *e = mk<ConstExpr>(pos);
    e->type = t;
    e->val = Value::ofInt(v);
    return e;
}

Expr *Parser::constStr(SrcPos pos, const std::string &s)
{
    auto *e = mk<ConstExpr>(pos);
    e->type = builtinType(Kind::String);
    e->val = Value::ofStr(s);
    return e;
}

// ---------------------------------------------------------------- program

bool Parser::compile()
{
    if (stopped)
        return false;
    try {
        compileBody();
    } catch (CompileStopped &) {
        return false;
    }
    return errors == 0;
}

void Parser::compileBody()
{
    try {
        try {
            if (accept(Tok::kProgram)) {
                expectIdent();
                if (accept(Tok::LParen)) {  // program Name(input, output);
                    while (!is(Tok::RParen) && !is(Tok::End))
                        next();
                    expect(Tok::RParen);
                }
                expect(Tok::Semi);
            }
            if (accept(Tok::kUses)) {
                do
                    expectIdent();
                while (accept(Tok::Comma));
                expect(Tok::Semi);
            }
        } catch (SyntaxError &) {
            while (!is(Tok::End) && !is(Tok::kBegin) && !is(Tok::kVar) && !is(Tok::kConst) &&
                   !is(Tok::kType) && !is(Tok::kProcedure) && !is(Tok::kFunction))
                next();
        }
        auto main = std::make_unique<Routine>();
        main->name = "main";
        main->index = 0;
        prog.routines.insert(prog.routines.begin(), std::move(main));
        prog.routineSpans.insert(prog.routineSpans.begin(), {SrcPos{0, 0}, SrcPos{1 << 30, 0}});
        parseDecls();
        SrcPos beginPos = cur().pos;
        expect(Tok::kBegin);
        prog.body = parseStmtList({Tok::kEnd});
        prog.body->pos = beginPos;
        expect(Tok::kEnd);
        if (!is(Tok::Dot))
            unexpected("'.'");
    } catch (SyntaxError &) {
    }
    hintUnused(scopes.back());
    for (size_t k = 1; k < prog.routines.size(); ++k)
        if (!prog.routines[k]->defined)
            error(prog.routines[k]->pos,
                  "Unsatisfied forward or external declaration: '" + prog.routines[k]->name + "'");
    for (size_t k = 0; k < prog.routines.size(); ++k)
        prog.routines[k]->index = int(k);
}

void Parser::parseDecls()
{
    for (;;) {
        const size_t start = p;
        try {
            switch (cur().kind) {
            case Tok::kConst: next(); parseConsts(); break;
            case Tok::kType: next(); parseTypes(); break;
            case Tok::kVar: next(); parseVars(); break;
            case Tok::kProcedure:
            case Tok::kFunction:
            case Tok::kConstructor:
                parseRoutine();
                break;
            default:
                return;
            }
        } catch (SyntaxError &) {
            // Skip to the next declaration or the block, past the one that failed.
            if (p == start)
                next();
            while (!is(Tok::End) && !is(Tok::kBegin) && !is(Tok::kVar) && !is(Tok::kConst) &&
                   !is(Tok::kType) && !is(Tok::kProcedure) && !is(Tok::kFunction))
                next();
            if (is(Tok::End))
                throw;
        }
    }
}

Value Parser::constValue(Expr *e, Type *&t)
{
    e = constSet(e);
    t = e->type;
    if (!e->constant) {
        if (t->kind != Kind::Error)
            error(e->pos, "Constant expression expected");
        return Value();
    }
    return static_cast<ConstExpr *>(e)->val;
}

void Parser::parseConsts()
{
    while (is(Tok::Ident)) {
        SrcPos pos = cur().pos;
        std::string name = expectIdent();
        if (accept(Tok::Colon)) {  // typed constant: an initialised variable
            Type *t = parseType();
            expect(Tok::Eq);
            Value v = parseInitializer(t);
            // Stored with the globals, even when declared in a routine: it is set
            // once before the program starts and keeps its value between calls.
            Sym s;
            s.k = SymK::Var;
            s.type = t;
            s.slot = prog.nglobals++;
            s.level = 0;
            if (t->deep())
                prog.globalInits.emplace_back(s.slot, t);
            auto *c = mk<ConstExpr>(pos);
            c->type = t;
            c->val = v;
            Expr *target = varExpr(s, pos);
            Stmt *assign = makeAssign(target, c, pos);
            if (!prog.init)
                prog.init = mk<Block>(pos);
            static_cast<Block *>(prog.init)->list.push_back(assign);
            declare(pos, name, s);
        } else {
            expect(Tok::Eq);
            Expr *e = parseExpr();
            Sym s;
            s.k = SymK::Const;
            s.cval = constValue(e, s.type);
            declare(pos, name, s);
        }
        expect(Tok::Semi);
    }
}

// (1, 2, 3) for arrays, nested for arrays of arrays; a constant otherwise.
Value Parser::parseInitializer(Type *t)
{
    if (t->kind == Kind::StaticArray) {
        Value v = initValue(t);
        expect(Tok::LParen);
        int64_t n = t->hi - t->lo + 1;
        for (int64_t k = 0; k < n; ++k) {
            if (k > 0)
                expect(Tok::Comma);
            v.arr()->v[size_t(k)] = parseInitializer(t->elem);
        }
        expect(Tok::RParen);
        return v;
    }
    if (t->kind == Kind::Record) {
        Value v = initValue(t);
        expect(Tok::LParen);
        while (is(Tok::Ident)) {
            SrcPos pos = cur().pos;
            std::string f = lowerAscii(expectIdent());
            expect(Tok::Colon);
            size_t idx = 0;
            while (idx < t->fields.size() && t->fields[idx].first != f)
                ++idx;
            if (idx == t->fields.size()) {
                error(pos, "Unknown record field '" + f + "'");
                parseExpr();
            } else {
                v.arr()->v[idx] = parseInitializer(t->fields[idx].second);
            }
            if (!accept(Tok::Semi))
                break;
        }
        expect(Tok::RParen);
        return v;
    }
    SrcPos pos = cur().pos;
    Expr *e = coerce(parseExpr(), t, pos);
    e = fold(e);
    Type *et;
    return constValue(e, et);
}

void Parser::parseTypes()
{
    while (is(Tok::Ident)) {
        SrcPos pos = cur().pos;
        std::string name = expectIdent();
        expect(Tok::Eq);
        size_t before = prog.types.size();
        Type *t = parseType();
        if (prog.types.size() > before && t == prog.types.back().get() &&
            t->kind != Kind::DynArray)
            t->name = name;  // a type made by this declaration takes its name
        Sym s;
        s.k = SymK::TypeName;
        s.type = t;
        declare(pos, name, s);
        expect(Tok::Semi);
    }
}

Type *Parser::parseTypeRef()
{
    const NestingLevel level = enterNesting("Type nested too deeply");
    if (accept(Tok::kArray)) {
        expect(Tok::kOf);
        if (is(Tok::kConst))
            syntax(cur().pos, "'array of const' is only supported by Format");
        return dynArrayOf(parseTypeRef());
    }
    SrcPos pos = cur().pos;
    std::string name = expectIdent();
    Sym *s = lookup(lowerAscii(name));
    if (!s) {
        error(pos, "Undeclared identifier: '" + name + "'");
        return builtinType(Kind::Error);
    }
    if (s->k != SymK::TypeName) {
        error(pos, "Type identifier expected: '" + name + "'");
        return builtinType(Kind::Error);
    }
    return s->type;
}

Type *Parser::parseType()
{
    const NestingLevel level = enterNesting("Type nested too deeply");
    // 'packed' changes only the memory layout, which scripts cannot observe.
    if (is(Tok::Ident) && cur().lower == "packed" &&
        (peek().kind == Tok::kRecord || peek().kind == Tok::kArray || peek().kind == Tok::kSet))
        next();
    SrcPos pos = cur().pos;
    switch (cur().kind) {
    case Tok::kArray: {
        next();
        if (!accept(Tok::LBrack)) {
            expect(Tok::kOf);
            return dynArrayOf(parseType());
        }
        std::vector<std::pair<int64_t, int64_t>> dims;
        std::vector<Type *> idxTypes;
        do {
            SrcPos ipos = cur().pos;
            Type *it = nullptr;
            int64_t lo = 0, hi = -1;
            if (is(Tok::Ident) && (peek().kind == Tok::Comma || peek().kind == Tok::RBrack)) {
                it = parseTypeRef();
                if (it->kind == Kind::Enum || it->subrange) {
                    lo = it->lo;
                    hi = it->hi;
                } else if (it->kind == Kind::Char || it->kind == Kind::Byte) {
                    lo = 0;
                    hi = 255;
                } else if (it->kind == Kind::Boolean) {
                    lo = 0;
                    hi = 1;
                } else if (it->kind != Kind::Error) {
                    error(ipos, "Array index type must be a small ordinal type");
                }
            } else {
                Expr *a = parseSimple();
                expect(Tok::DotDot);
                Expr *b = parseSimple();
                Type *ta, *tb;
                lo = constValue(a, ta).i;
                hi = constValue(b, tb).i;
                it = ta;
                if (ta->kind != Kind::Error && (!ta->isOrdinal() || !assignable(tb, ta)))
                    error(ipos, "Ordinal constant range expected");
            }
            if (hi < lo || hi - lo >= (1 << 26)) {
                error(ipos, "Invalid array range");
                lo = 0;
                hi = 0;
            }
            dims.emplace_back(lo, hi);
            idxTypes.push_back(it);
        } while (accept(Tok::Comma));
        expect(Tok::RBrack);
        expect(Tok::kOf);
        Type *elem = parseType();
        int64_t cells = 1;
        std::function<int64_t(const Type *)> size = [&](const Type *t) -> int64_t {
            if (t->kind == Kind::StaticArray)
                return (t->hi - t->lo + 1) * size(t->elem);
            if (t->kind == Kind::Record) {
                int64_t n = 0;
                for (auto &f : t->fields)
                    n += size(f.second);
                return n;
            }
            return 1;
        };
        cells = size(elem);
        for (auto &[lo, hi] : dims)
            cells = std::min<int64_t>(cells * (hi - lo + 1), int64_t(1) << 40);
        if (cells > (int64_t(1) << 22)) {
            error(pos, "Array type too large");
            dims.assign(dims.size(), {0, 0});
        }
        for (size_t k = dims.size(); k-- > 0;) {
            Type *t = newType(Kind::StaticArray, "");
            t->lo = dims[k].first;
            t->hi = dims[k].second;
            t->elem = elem;
            t->indexType = idxTypes[k];
            t->name = "array[" + std::to_string(t->lo) + ".." + std::to_string(t->hi) + "] of " +
                      typeName(elem);
            elem = limitDepth(t, pos);
        }
        return elem;
    }
    case Tok::kRecord: {
        next();
        Type *t = newType(Kind::Record, "record");
        while (is(Tok::Ident)) {
            std::vector<std::pair<SrcPos, std::string>> names;
            do {
                SrcPos fpos = cur().pos;
                names.emplace_back(fpos, expectIdent());
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            Type *ft = parseType();
            for (auto &[fpos, n] : names) {
                std::string lower = lowerAscii(n);
                for (auto &f : t->fields)
                    if (f.first == lower)
                        error(fpos, "Duplicate field name: '" + n + "'");
                t->fields.emplace_back(lower, ft);
                t->fieldNames.push_back(n);
            }
            if (!accept(Tok::Semi))
                break;
        }
        if (is(Tok::kCase))
            syntax(cur().pos, "Variant records are not supported");
        expect(Tok::kEnd);
        return limitDepth(t, pos);
    }
    case Tok::LParen: {
        next();
        Type *t = newType(Kind::Enum, "enumeration");
        int64_t k = 0, lo = INT64_MAX, hi = INT64_MIN;
        do {
            SrcPos epos = cur().pos;
            std::string n = expectIdent();
            if (accept(Tok::Eq)) {  // an explicit value; those after it count on from it
                SrcPos vpos = cur().pos;
                Type *vt;
                Value v = constValue(parseExpr(), vt);
                if (vt->kind != Kind::Error && !vt->isInt())
                    error(vpos, "Integer constant expected");
                else if (v.i < INT32_MIN || v.i > INT32_MAX)
                    error(vpos, "Constant expression violates subrange bounds");
                else
                    k = v.i;
            }
            t->enumNames.push_back(n);
            Sym s;
            s.k = SymK::Const;
            s.type = t;
            s.cval = Value::ofInt(k);
            lo = std::min(lo, k);
            hi = std::max(hi, k);
            ++k;
            declare(epos, n, s);
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        t->lo = lo;
        t->hi = hi;
        return t;
    }
    case Tok::kSet: {
        next();
        expect(Tok::kOf);
        Type *elem = parseType();
        // Elements are ordinal values from 0 to 255: enumerations, characters,
        // Byte, Boolean and subranges within those bounds.
        bool fits = elem->kind == Kind::Char || elem->kind == Kind::Boolean ||
                    elem->kind == Kind::Byte;
        if (elem->kind == Kind::Enum || elem->subrange)
            fits = elem->isOrdinal() && elem->lo >= 0 && elem->hi <= 255;
        if (elem->kind != Kind::Error && !fits)
            error(pos, "Sets can only hold ordinal values from 0 to 255");
        Type *t = newType(Kind::Set, "set of " + typeName(elem));
        t->elem = elem;
        return limitDepth(t, pos);
    }
    case Tok::kProcedure:
    case Tok::kFunction: {
        // A procedural type; "of object" adds nothing, as every routine of a script
        // is a plain one.
        bool isFunction = cur().kind == Tok::kFunction;
        next();
        Type *t = newType(Kind::Proc, isFunction ? "function" : "procedure");
        t->params = parseParams();
        if (isFunction) {
            expect(Tok::Colon);
            t->ret = parseTypeRef();
        }
        if (is(Tok::kOf)) {
            next();
            if (!is(Tok::Ident) || cur().lower != "object")
                unexpected("'object'");
            next();
        }
        return t;
    }
    case Tok::kClass:
        syntax(pos, "Class declarations are not supported in scripts");
    case Tok::Caret:
        syntax(pos, "Pointer types are not supported");
    case Tok::Ident:
        if (peek().kind != Tok::DotDot) {
            Type *t = parseTypeRef();
            if (t->kind == Kind::String && accept(Tok::LBrack)) {  // string[n]
                SrcPos npos = cur().pos;
                Type *nt;
                int64_t n = constValue(parseExpr(), nt).i;
                expect(Tok::RBrack);
                if (nt->kind == Kind::Error)
                    return t;
                if (!nt->isInt() || n < 1 || n > 255) {
                    error(npos, "String length must be from 1 to 255");
                    return t;
                }
                Type *st = newType(Kind::String, t->name);
                st->hi = n;
                return st;
            }
            return t;
        }
        [[fallthrough]];
    default: {
        // A subrange: its values are those of the base type.
        Expr *a = parseSimple();
        expect(Tok::DotDot);
        Expr *b = parseSimple();
        Type *ta, *tb;
        constValue(a, ta);
        constValue(b, tb);
        if (ta->kind != Kind::Error && (!ta->isOrdinal() || !assignable(tb, ta))) {
            error(pos, "Ordinal constant range expected");
            return builtinType(Kind::Error);
        }
        if (ta->kind == Kind::Boolean || ta->kind == Kind::Error)
            return ta;
        if (ta->kind == Kind::Enum) {
            Type *sub = newType(Kind::Enum, ta->name);
            sub->subrange = true;
            sub->elem = const_cast<Type *>(enumBase(ta));
            sub->enumNames = ta->enumNames;
            sub->lo = constValue(a, ta).i;
            sub->hi = constValue(b, tb).i;
            return sub;
        }
        // Values are held as those of the base type; the bounds serve Low, High
        // and array indexes.
        Type *sub = newType(ta->isInt() ? Kind::Integer : ta->kind,
                            ta->isInt() ? builtinType(Kind::Integer)->name : ta->name);
        sub->subrange = true;
        sub->lo = constValue(a, ta).i;
        sub->hi = constValue(b, tb).i;
        return sub;
    }
    }
}

void Parser::parseVars()
{
    while (is(Tok::Ident)) {
        std::vector<std::pair<SrcPos, std::string>> names;
        do {
            SrcPos pos = cur().pos;
            names.emplace_back(pos, expectIdent());
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        Type *t = parseType();
        Expr *initExpr = nullptr;
        SrcPos ipos = cur().pos;
        if (accept(Tok::Eq)) {
            if (names.size() != 1 || !frames.empty())
                error(ipos, "Only single global variables can be initialised");
            auto *c = mk<ConstExpr>(ipos);
            c->type = t;
            c->val = parseInitializer(t);
            initExpr = c;
        }
        for (auto &[pos, n] : names) {
            Sym s;
            s.k = SymK::Var;
            s.type = t;
            s.slot = newSlot();
            s.level = level();
            s.hint = true;
            s.declPos = pos;
            s.name = n;
            addInit(s.slot, t);
            if (initExpr && frames.empty()) {
                if (!prog.init)
                    prog.init = mk<Block>(pos);
                static_cast<Block *>(prog.init)->list.push_back(
                    makeAssign(varExpr(s, pos), initExpr, pos));
            }
            declare(pos, n, s);
        }
        expect(Tok::Semi);
    }
}

std::vector<Param> Parser::parseParams()
{
    std::vector<Param> params;
    if (!accept(Tok::LParen))
        return params;
    if (accept(Tok::RParen))
        return params;
    do {
        ParamMode mode = ParamMode::Value;
        if (accept(Tok::kVar))
            mode = ParamMode::Var;
        else if (accept(Tok::kConst))
            mode = ParamMode::Const;
        else if (is(Tok::Ident) && cur().lower == "out" && peek().kind == Tok::Ident) {
            // "out" marks a parameter only here; elsewhere it is an ordinary name.
            next();
            mode = ParamMode::Out;
        }
        std::vector<std::string> names;
        do
            names.push_back(expectIdent());
        while (accept(Tok::Comma));
        Type *t = builtinType(Kind::Error);
        bool open = false;
        if (accept(Tok::Colon)) {
            open = is(Tok::kArray);
            t = parseTypeRef();
        } else {
            unexpected("':'");
        }
        if (is(Tok::Eq))
            syntax(cur().pos, "Default parameter values are not supported");
        for (auto &n : names)
            params.push_back({n, t, mode, open});
    } while (accept(Tok::Semi));
    expect(Tok::RParen);
    return params;
}

void Parser::parseRoutine()
{
    const NestingLevel nested = enterNesting("Routines nested too deeply");
    bool isFunction = is(Tok::kFunction);
    if (is(Tok::kConstructor))
        syntax(cur().pos, "Class declarations are not supported in scripts");
    next();
    SrcPos pos = cur().pos;
    std::string name = expectIdent();
    if (is(Tok::Dot))
        syntax(cur().pos, "Class declarations are not supported in scripts");
    std::vector<Param> params = parseParams();
    Type *ret = builtinType(Kind::Void);
    if (isFunction) {
        if (accept(Tok::Colon))
            ret = parseTypeRef();
        else if (!is(Tok::Semi))
            unexpected("':'");
    }
    expect(Tok::Semi);

    bool isForward = false;
    for (;;) {
        if (is(Tok::Ident) && cur().lower == "forward") {
            next();
            isForward = true;
            expect(Tok::Semi);
        } else if (is(Tok::Ident) && cur().lower == "external") {
            SrcPos epos = cur().pos;
            error(epos, "External routines are not supported: '" + name + "'");
            while (!is(Tok::Semi) && !is(Tok::End))
                next();
            expect(Tok::Semi);
            return;
        } else if (is(Tok::Ident) &&
                   (cur().lower == "overload" || cur().lower == "stdcall" ||
                    cur().lower == "cdecl" || cur().lower == "register" ||
                    cur().lower == "pascal" || cur().lower == "inline")) {
            next();
            expect(Tok::Semi);
        } else {
            break;
        }
    }

    std::string lower = lowerAscii(name);
    Routine *r = nullptr;
    auto &scope = scopes.back();
    auto it = scope.find(lower);
    if (it != scope.end() && it->second.k == SymK::Routine && !it->second.routine->defined &&
        !isForward) {
        r = it->second.routine;
        bool same = r->params.size() == params.size() && r->ret == ret;
        for (size_t k = 0; same && k < params.size(); ++k)
            same = sameType(r->params[k].type, params[k].type) &&
                   r->params[k].mode == params[k].mode;
        if (!same)
            error(pos, "Declaration of '" + name + "' differs from previous declaration");
    } else {
        auto owned = std::make_unique<Routine>();
        r = owned.get();
        r->name = name;
        r->params = params;
        r->ret = ret;
        r->pos = pos;
        r->level = level() + 1;
        r->hasLink = r->level > 1;
        prog.routines.push_back(std::move(owned));
        prog.routineSpans.emplace_back(pos, pos);
        Sym s;
        s.k = SymK::Routine;
        s.routine = r;
        declare(pos, name, s);
    }
    if (isForward)
        return;
    r->defined = true;
    size_t spanIndex = 0;
    for (size_t k = 0; k < prog.routines.size(); ++k)
        if (prog.routines[k].get() == r)
            spanIndex = k;

    // The body: parameters first, then Result, then the locals.
    scopes.emplace_back();
    frames.push_back({r, r->hasLink ? 1 : 0});
    int loops = loopDepth;
    loopDepth = 0;
    for (size_t k = 0; k < r->params.size(); ++k) {
        const Param &prm = r->params[k];
        Sym s;
        s.k = SymK::Var;
        s.type = prm.type;
        s.slot = frames.back().nslots++;
        s.level = level();
        s.ref = prm.mode == ParamMode::Var || prm.mode == ParamMode::Out;
        s.readonly = prm.mode == ParamMode::Const;
        declare(pos, prm.name, s);
    }
    if (r->ret->kind != Kind::Void) {
        Sym s;
        s.k = SymK::Var;
        s.type = r->ret;
        s.slot = frames.back().nslots++;
        s.level = level();
        r->resultSlot = s.slot;
        addInit(s.slot, r->ret);
        scopes.back()["result"] = s;
    }
    try {
        parseDecls();
        SrcPos bpos = cur().pos;
        expect(Tok::kBegin);
        Block *b = parseStmtList({Tok::kEnd});
        b->pos = bpos;
        r->body = b;
        prog.routineSpans[spanIndex].second = cur().pos;
        expect(Tok::kEnd);
        expect(Tok::Semi);
    } catch (SyntaxError &) {
        r->nslots = frames.back().nslots;
        if (!r->body)
            r->body = mk<Block>(pos);
        frames.pop_back();
        scopes.pop_back();
        loopDepth = loops;
        throw;
    }
    r->nslots = frames.back().nslots;
    hintUnused(scopes.back());
    frames.pop_back();
    scopes.pop_back();
    loopDepth = loops;
}

// ---------------------------------------------------------------- statements

void Parser::skipToStatementEnd()
{
    int depth = 0;
    while (!is(Tok::End)) {
        Tok k = cur().kind;
        if (k == Tok::kBegin || k == Tok::kTry || k == Tok::kCase || k == Tok::kRecord)
            ++depth;
        else if (k == Tok::kEnd) {
            if (depth == 0)
                return;
            --depth;
        } else if (depth == 0 && (k == Tok::Semi || k == Tok::kUntil || k == Tok::kExcept ||
                                  k == Tok::kFinally))
            return;
        next();
    }
}

Block *Parser::parseStmtList(std::initializer_list<Tok> stops)
{
    auto *b = mk<Block>(cur().pos);
    auto stop = [&] {
        for (Tok t : stops)
            if (is(t))
                return true;
        return is(Tok::End);
    };
    for (;;) {
        size_t before = p;
        try {
            if (Stmt *s = parseStatement())
                b->list.push_back(s);
            if (accept(Tok::Semi))
                continue;
            if (stop())
                break;
            unexpected("';'");
        } catch (SyntaxError &) {
            if (is(Tok::End))
                throw;
            skipToStatementEnd();
            if (accept(Tok::Semi))
                continue;
            if (p == before)
                next();
            if (stop())
                break;
        }
    }
    return b;
}

Parser::NestingLevel Parser::enterNesting(const char *what)
{
    if (++nesting > kMaxNesting) {
        --nesting;
        syntax(cur().pos, what);
    }
    return NestingLevel{nesting};
}

int Parser::chainStep(int a, int b, const Expr *made, const Expr *left, SrcPos pos)
{
    if (made->constant)
        return 0;  // folded: nothing left to evaluate
    if (made == left)
        return std::max(a, b);  // one more part of the same node (string joins)
    int h = std::max(a, b) + 1;
    if (h > kMaxChained)
        syntax(pos, "Expression too complex");
    return h;
}

Stmt *Parser::parseStatement()
{
    const NestingLevel level = enterNesting("Statements nested too deeply");
    SrcPos pos = cur().pos;
    switch (cur().kind) {
    case Tok::kBegin: {
        next();
        Block *b = parseStmtList({Tok::kEnd});
        b->pos = pos;
        expect(Tok::kEnd);
        return b;
    }
    case Tok::kIf: return parseIf();
    case Tok::kWhile: return parseWhile();
    case Tok::kRepeat: return parseRepeat();
    case Tok::kFor: return parseFor();
    case Tok::kCase: return parseCase();
    case Tok::kTry: return parseTry();
    case Tok::kRaise: return parseRaise();
    case Tok::kWith: return parseWith();
    case Tok::Semi:
    case Tok::kEnd:
    case Tok::kUntil:
    case Tok::kElse:
    case Tok::kExcept:
    case Tok::kFinally:
        return nullptr;
    case Tok::Ident:
        return parseSimpleStatement();
    default:
        unexpected("Statement");
    }
}

Stmt *Parser::parseSimpleStatement()
{
    SrcPos pos = cur().pos;
    Sym *s = findWith(cur().lower) ? nullptr : lookup(cur().lower);
    if (s && s->k == SymK::Builtin &&
        (s->builtin == Builtin::Exit || s->builtin == Builtin::Break ||
         s->builtin == Builtin::Continue)) {
        Builtin b = s->builtin;
        next();
        if (b == Builtin::Exit) {
            if (accept(Tok::LParen)) {
                Routine *r = frames.empty() ? nullptr : frames.back().r;
                Expr *e = parseExpr();
                expect(Tok::RParen);
                if (!r || r->ret->kind == Kind::Void) {
                    error(pos, "Exit with a value outside a function");
                    return nullptr;
                }
                Sym res;
                res.k = SymK::Var;
                res.type = r->ret;
                res.slot = r->resultSlot;
                res.level = level();
                auto *x = mk<ExitValue>(pos);
                x->assign = makeAssign(varExpr(res, pos), e, pos);
                return x;
            }
            auto *f = mk<FlowStmt>(pos);
            f->f = Flow::Exit;
            return f;
        }
        if (loopDepth == 0) {
            error(pos, std::string(b == Builtin::Break ? "BREAK" : "CONTINUE") +
                           " outside a loop");
            return nullptr;
        }
        auto *f = mk<FlowStmt>(pos);
        f->f = b == Builtin::Break ? Flow::Break : Flow::Continue;
        return f;
    }
    // Assigning to the function's own name sets its result.
    if (s && s->k == SymK::Routine && peek().kind == Tok::Assign) {
        Routine *r = s->routine;
        if (frames.empty() || frames.back().r != r || r->ret->kind == Kind::Void) {
            next();
            syntax(pos, "Left side cannot be assigned to");
        }
        next();
        next();
        Sym res;
        res.k = SymK::Var;
        res.type = r->ret;
        res.slot = r->resultSlot;
        res.level = level();
        Expr *rhs = parseExpr();
        return makeAssign(varExpr(res, pos), rhs, pos);
    }
    Expr *lhs = parseIdent();
    if (accept(Tok::Assign)) {
        Expr *rhs = parseExpr();
        return makeAssign(lhs, rhs, pos);
    }
    if (dynamic_cast<UserCall *>(lhs) || dynamic_cast<HostCall *>(lhs) ||
        dynamic_cast<BuiltinCall *>(lhs) ||
        (lhs->type->kind == Kind::Error && errors > 0)) {
        if (auto *h = dynamic_cast<HostCall *>(lhs); h && h->prop)
            error(pos, "Statement expected, but a property was found");
        auto *st = mk<ExprStmt>(pos);
        st->e = lhs;
        return st;
    }
    if (is(Tok::Eq))
        syntax(cur().pos, "':=' expected but '=' found");
    error(pos, "Statement expected, but expression of type '" + typeName(lhs->type) + "' found");
    return nullptr;
}

static bool sameVar(Expr *a, Expr *b)
{
    if (auto *x = dynamic_cast<LocalVar *>(a))
        if (auto *y = dynamic_cast<LocalVar *>(b))
            return x->slot == y->slot;
    if (auto *x = dynamic_cast<GlobalVar *>(a))
        if (auto *y = dynamic_cast<GlobalVar *>(b))
            return x->slot == y->slot;
    if (auto *x = dynamic_cast<RefParam *>(a))
        if (auto *y = dynamic_cast<RefParam *>(b))
            return x->slot == y->slot;
    return false;
}

Stmt *Parser::makeAssign(Expr *lhs, Expr *rhs, SrcPos pos)
{
    if (lhs->type->kind == Kind::Error || rhs->type->kind == Kind::Error)
        return nullptr;
    if (auto *h = dynamic_cast<HostCall *>(lhs); h && h->prop) {
        const HostProp *prop = h->prop;
        if (!prop->set) {
            error(pos, "Property '" + prop->name + "' is read-only");
            return nullptr;
        }
        auto *w = mk<HostCall>(pos);
        w->fn = &prop->set;
        w->self = h->self;
        w->args = h->args;
        w->type = builtinType(Kind::Void);
        w->extra = coerce(rhs, prop->type, pos);
        w->extraKind = prop->type->isOrdinal() ? ArgKind::Ord
                       : prop->type->kind == Kind::Real ? ArgKind::Real
                                                        : ArgKind::Val;
        auto *st = mk<ExprStmt>(pos);
        st->e = w;
        return st;
    }
    if (auto *si = dynamic_cast<StrIndexExpr *>(lhs)) {
        if (!si->base->lvalue || si->base->readonly) {
            error(pos, "Left side cannot be assigned to");
            return nullptr;
        }
        auto *st = mk<AssignStrChar>(pos);
        st->target = si->base;
        st->index = si->index;
        st->e = coerce(rhs, builtinType(Kind::Char), pos);
        return st;
    }
    if (!lhs->lvalue) {
        error(pos, "Left side cannot be assigned to");
        return nullptr;
    }
    if (lhs->readonly) {
        error(pos, "Cannot assign to a constant parameter");
        return nullptr;
    }
    Type *t = lhs->type;
    rhs = coerce(rhs, t, rhs->pos);
    if (rhs->type->kind == Kind::Error)
        return nullptr;
    if (t->isOrdinal()) {
        Narrow n = narrowFor(t);
        if (auto *lv = dynamic_cast<LocalVar *>(lhs)) {
            auto *st = mk<AssignLocalOrd>(pos);
            st->slot = lv->slot;
            st->n = n;
            st->e = rhs;
            return st;
        }
        if (auto *gv = dynamic_cast<GlobalVar *>(lhs)) {
            auto *st = mk<AssignGlobalOrd>(pos);
            st->slot = gv->slot;
            st->n = n;
            st->e = rhs;
            return st;
        }
        auto *st = mk<AssignOrd>(pos);
        st->target = lhs;
        st->n = n;
        st->e = rhs;
        return st;
    }
    if (t->kind == Kind::Real) {
        auto *st = mk<AssignReal>(pos);
        st->target = lhs;
        st->e = rhs;
        return st;
    }
    if (t->kind == Kind::String) {
        if (auto *cc = dynamic_cast<Concat *>(rhs); cc && sameVar(cc->parts[0], lhs)) {
            auto *st = mk<AppendStr>(pos);
            st->target = lhs;
            st->parts.assign(cc->parts.begin() + 1, cc->parts.end());
            return st;
        }
    }
    auto *st = mk<AssignValue>(pos);
    st->target = lhs;
    st->e = rhs;
    st->deepType = t->deep() ? t : nullptr;
    return st;
}

Stmt *Parser::parseIf()
{
    SrcPos pos = cur().pos;
    next();
    Expr *c = condition(parseExpr(), pos);
    expect(Tok::kThen);
    auto *st = mk<IfStmt>(pos);
    st->cond = c;
    st->then = parseStatement();
    if (accept(Tok::kElse))
        st->otherwise = parseStatement();
    return st;
}

Stmt *Parser::parseWhile()
{
    SrcPos pos = cur().pos;
    next();
    Expr *c = condition(parseExpr(), pos);
    expect(Tok::kDo);
    auto *st = mk<WhileStmt>(pos);
    st->cond = c;
    ++loopDepth;
    try {
        st->body = parseStatement();
    } catch (SyntaxError &) {
        --loopDepth;
        throw;
    }
    --loopDepth;
    return st;
}

Stmt *Parser::parseRepeat()
{
    SrcPos pos = cur().pos;
    next();
    auto *st = mk<RepeatStmt>(pos);
    ++loopDepth;
    Block *b;
    try {
        b = parseStmtList({Tok::kUntil});
    } catch (SyntaxError &) {
        --loopDepth;
        throw;
    }
    --loopDepth;
    st->body = b;
    SrcPos upos = cur().pos;
    expect(Tok::kUntil);
    st->cond = condition(parseExpr(), upos);
    return st;
}

Stmt *Parser::parseFor()
{
    SrcPos pos = cur().pos;
    next();
    SrcPos vpos = cur().pos;
    std::string name = expectIdent();
    Sym *s = lookup(lowerAscii(name));
    Expr *var = nullptr;
    if (!s)
        error(vpos, "Undeclared identifier: '" + name + "'");
    else if (s->k != SymK::Var || s->ref || !s->type->isOrdinal())
        error(vpos, "Illegal counter variable");
    else
        var = varExpr(*s, vpos);
    expect(Tok::Assign);
    Expr *from = parseExpr();
    bool down = false;
    if (accept(Tok::kDownto))
        down = true;
    else
        expect(Tok::kTo);
    Expr *to = parseExpr();
    expect(Tok::kDo);
    auto *st = mk<ForStmt>(pos);
    st->down = down;
    ++loopDepth;
    try {
        st->body = parseStatement();
    } catch (SyntaxError &) {
        --loopDepth;
        throw;
    }
    --loopDepth;
    if (!var)
        return nullptr;
    st->var = var;
    st->from = coerce(from, var->type, from->pos);
    st->to = coerce(to, var->type, to->pos);
    return st;
}

Stmt *Parser::parseCase()
{
    SrcPos pos = cur().pos;
    next();
    Expr *sel = parseExpr();
    expect(Tok::kOf);
    auto *st = mk<CaseStmt>(pos);
    st->sel = sel;
    st->strings = sel->type->kind == Kind::String;
    Type *labelType = sel->type;
    if (!sel->type->isOrdinal() && !st->strings && sel->type->kind != Kind::Error)
        error(sel->pos, "Ordinal type required");
    std::vector<std::pair<int64_t, int64_t>> seen;  // ordinal labels so far, to refuse overlaps
    while (!is(Tok::kElse) && !is(Tok::kEnd) && !is(Tok::End)) {
        CaseStmt::Branch br;
        do {
            SrcPos lpos = cur().pos;
            Expr *a = coerce(parseSimple(), labelType, lpos);
            Expr *b = nullptr;
            if (accept(Tok::DotDot))
                b = coerce(parseSimple(), labelType, cur().pos);
            a = fold(a);
            Type *t;
            Value va = constValue(a, t);
            bool ok = t->kind != Kind::Error;
            Value vb = b ? constValue(fold(b), t) : va;
            ok = ok && t->kind != Kind::Error;
            if (ok && labelType->isOrdinal()) {
                for (auto &[lo, hi] : seen)
                    if (va.i <= hi && vb.i >= lo) {
                        error(lpos, "Duplicate case label");
                        break;
                    }
                seen.emplace_back(va.i, vb.i);
            }
            br.ranges.emplace_back(va, vb);
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        br.body = parseStatement();
        st->branches.push_back(std::move(br));
        if (!accept(Tok::Semi))
            break;
    }
    if (accept(Tok::kElse)) {
        st->otherwise = parseStmtList({Tok::kEnd});
    }
    expect(Tok::kEnd);
    return st;
}

Stmt *Parser::parseTry()
{
    SrcPos pos = cur().pos;
    next();
    Block *body = parseStmtList({Tok::kExcept, Tok::kFinally});
    if (accept(Tok::kFinally)) {
        auto *st = mk<TryFinally>(pos);
        st->body = body;
        st->fin = parseStmtList({Tok::kEnd});
        expect(Tok::kEnd);
        return st;
    }
    if (!accept(Tok::kExcept))
        unexpected("'EXCEPT' or 'FINALLY'");
    auto *st = mk<TryExcept>(pos);
    st->body = body;
    if (is(Tok::Ident) && cur().lower == "on") {
        while (is(Tok::Ident) && cur().lower == "on") {
            next();
            Handler h;
            std::string varName;
            SrcPos vpos = cur().pos;
            if (peek().kind == Tok::Colon) {
                varName = expectIdent();
                next();
            }
            SrcPos tpos = cur().pos;
            Type *t = parseTypeRef();
            if (t->kind != Kind::Class ||
                !t->cls->derivesFrom(builtinClass("exception"))) {
                if (t->kind != Kind::Error)
                    error(tpos, "Exception class expected");
                h.cls = builtinClass("exception");
            } else {
                h.cls = t->cls;
            }
            expect(Tok::kDo);
            scopes.emplace_back();
            if (!varName.empty()) {
                Sym s;
                s.k = SymK::Var;
                s.type = h.cls->type;
                s.slot = newSlot();
                s.level = level();
                declare(vpos, varName, s);
                h.var = varExpr(s, vpos);
            }
            try {
                h.body = parseStatement();
            } catch (SyntaxError &) {
                scopes.pop_back();
                throw;
            }
            scopes.pop_back();
            st->handlers.push_back(h);
            if (!accept(Tok::Semi))
                break;
        }
        if (accept(Tok::kElse)) {
            st->catchAll = parseStmtList({Tok::kEnd});
            st->hasElse = true;
        }
    } else {
        st->catchAll = parseStmtList({Tok::kEnd});
    }
    expect(Tok::kEnd);
    return st;
}

// A name inside a with statement is first a member of its records and objects.
const Parser::WithScope *Parser::findWith(const std::string &lower) const
{
    for (size_t k = withs.size(); k-- > 0;) {
        const Type *t = withs[k].type;
        if (t->kind == Kind::Record) {
            for (const auto &f : t->fields)
                if (f.first == lower)
                    return &withs[k];
            continue;
        }
        if (lower == "free" || lower == "classname")
            return &withs[k];
        for (const ClassInfo *c = t->cls; c; c = c->parent) {
            for (const HostMethod &hm : c->methods)
                if (!hm.ctor && hm.lower == lower)
                    return &withs[k];
            for (const HostProp &hp : c->props)
                if (hp.lower == lower)
                    return &withs[k];
        }
    }
    return nullptr;
}

// with a, b do s: an object is evaluated once into a hidden variable; a record
// designator is used in place, so assignments to its fields reach the record.
Stmt *Parser::parseWith()
{
    SrcPos pos = cur().pos;
    next();
    auto *b = mk<Block>(pos);
    size_t outer = withs.size();
    struct Restore {
        std::vector<WithScope> &w;
        size_t n;
        ~Restore() { w.resize(n); }
    } restore{withs, outer};
    do {
        Expr *e = parseExpr();
        Type *t = e->type;
        if (t->kind == Kind::Record) {
            if (!e->lvalue)
                error(e->pos, "Variable required");
            withs.push_back({e, {}, t});
        } else if (t->kind == Kind::Class) {
            Sym tmp;
            tmp.k = SymK::Var;
            tmp.type = t;
            tmp.slot = newSlot();
            tmp.level = level();
            if (Stmt *a = makeAssign(varExpr(tmp, e->pos), e, e->pos))
                b->list.push_back(a);
            withs.push_back({nullptr, tmp, t});
        } else if (t->kind != Kind::Error) {
            error(e->pos, "Record, object or class type required");
        }
    } while (accept(Tok::Comma));
    expect(Tok::kDo);
    if (Stmt *body = parseStatement())
        b->list.push_back(body);
    return b;
}

Stmt *Parser::parseRaise()
{
    SrcPos pos = cur().pos;
    next();
    auto *st = mk<RaiseStmt>(pos);
    if (is(Tok::Semi) || is(Tok::kEnd) || is(Tok::kElse) || is(Tok::kUntil) ||
        is(Tok::kExcept) || is(Tok::kFinally))
        return st;
    Expr *e = parseExpr();
    if (e->type->kind != Kind::Class ||
        !e->type->cls->derivesFrom(builtinClass("exception"))) {
        if (e->type->kind != Kind::Error)
            error(e->pos, "Exception object expected");
        return nullptr;
    }
    st->e = e;
    return st;
}

// ---------------------------------------------------------------- expressions

Expr *Parser::parseExpr()
{
    const NestingLevel level = enterNesting("Expression nested too deeply");
    const int outer = chainHeight;
    chainHeight = 0;
    Expr *a = parseSimple();
    int h = chainHeight;
    for (;;) {
        Tok k = cur().kind;
        if (k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le || k == Tok::Gt ||
            k == Tok::Ge || k == Tok::kIn || k == Tok::kIs) {
            SrcPos pos = cur().pos;
            next();
            if (k == Tok::kIs) {
                Type *t = parseTypeRef();
                if (a->type->kind != Kind::Class || t->kind != Kind::Class) {
                    error(pos, "Operator not applicable to this operand type");
                    a = errExpr(pos);
                    h = 0;
                    continue;
                }
                auto *b = mk<BuiltinCall>(pos);
                b->type = builtinType(Kind::Boolean);
                b->args = {a};
                b->extra = reinterpret_cast<intptr_t>(t->cls);
                b->fn = [](Ctx &c, BuiltinCall &bc) {
                    TObject *o = liveObject(c, bc.args[0]->v(c).o, bc.pos);
                    auto *cls = reinterpret_cast<const ClassInfo *>(bc.extra);
                    return Value::ofInt(o && (!cls->isInstance || cls->isInstance(o)));
                };
                h = chainStep(h, 0, b, a, pos);
                a = b;
                continue;
            }
            chainHeight = 0;
            Expr *b = parseSimple();
            Expr *r = binary(k, a, b, pos);
            h = chainStep(h, chainHeight, r, a, pos);
            a = r;
        } else {
            chainHeight = std::max(outer, h);
            return a;
        }
    }
}

Expr *Parser::parseSimple()
{
    const int outer = chainHeight;
    chainHeight = 0;
    Expr *a = parseTerm();
    int h = chainHeight;
    for (;;) {
        Tok k = cur().kind;
        if (k == Tok::Plus || k == Tok::Minus || k == Tok::kOr || k == Tok::kXor) {
            SrcPos pos = cur().pos;
            next();
            chainHeight = 0;
            Expr *b = parseTerm();
            Expr *r = binary(k, a, b, pos);
            h = chainStep(h, chainHeight, r, a, pos);
            a = r;
        } else {
            chainHeight = std::max(outer, h);
            return a;
        }
    }
}

Expr *Parser::parseTerm()
{
    const int outer = chainHeight;
    chainHeight = 0;
    Expr *a = parseFactor();
    int h = chainHeight;
    for (;;) {
        Tok k = cur().kind;
        if (k == Tok::Star || k == Tok::Slash || k == Tok::kDiv || k == Tok::kMod ||
            k == Tok::kAnd || k == Tok::kShl || k == Tok::kShr || k == Tok::kAs) {
            SrcPos pos = cur().pos;
            next();
            if (k == Tok::kAs) {
                Type *t = parseTypeRef();
                Expr *r = cast(t, a, pos);
                h = chainStep(h, 0, r, a, pos);
                a = r;
                continue;
            }
            chainHeight = 0;
            Expr *b = parseFactor();
            Expr *r = binary(k, a, b, pos);
            h = chainStep(h, chainHeight, r, a, pos);
            a = r;
        } else {
            chainHeight = std::max(outer, h);
            return a;
        }
    }
}

Expr *Parser::parseFactor()
{
    SrcPos pos = cur().pos;
    if (is(Tok::kNot) || is(Tok::Minus) || is(Tok::Plus)) {
        // not not x, - - x: each sign is one more level of recursion
        const NestingLevel level = enterNesting("Expression nested too deeply");
        Tok op = cur().kind;
        next();
        return unary(op, parseFactor(), pos);
    }
    return parsePrimary();
}

Expr *Parser::parsePrimary()
{
    const NestingLevel level = enterNesting("Expression nested too deeply");
    const Token &t = cur();
    SrcPos pos = t.pos;
    switch (t.kind) {
    case Tok::IntLit: {
        int64_t v = t.ival;
        next();
        return constInt(pos, v,
                        builtinType(v > 2147483647 ? Kind::Int64 : Kind::Integer));
    }
    case Tok::RealLit: {
        auto *e = mk<ConstExpr>(pos);
        e->type = builtinType(Kind::Real);
        e->val = Value::ofReal(t.rval);
        next();
        return e;
    }
    case Tok::StrLit: {
        Expr *e;
        if (t.charLit)
            e = constInt(pos, uint8_t(t.text[0]), builtinType(Kind::Char));
        else
            e = constStr(pos, t.text);
        next();
        return parsePostfix(e);
    }
    case Tok::kNil: {
        next();
        return constInt(pos, 0, builtinType(Kind::Nil));
    }
    case Tok::LParen: {
        next();
        Expr *e = parseExpr();
        expect(Tok::RParen);
        return parsePostfix(e);
    }
    case Tok::LBrack:
        return parseSetCtor();
    case Tok::Ident:
        return parseIdent();
    case Tok::At: {
        // The address of a routine of the program, for an event or a procedural variable.
        next();
        SrcPos npos = cur().pos;
        std::string name = expectIdent();
        Sym *s = lookup(lowerAscii(name));
        if (!s || s->k != SymK::Routine)
            syntax(pos, "Pointers are not supported");
        Routine *r = s->routine;
        if (r->level > 1) {
            error(npos, "Only routines of the program can be used as procedural values");
            return errExpr(pos);
        }
        Type *t = newType(Kind::Proc, r->ret->kind == Kind::Void ? "procedure" : "function");
        t->params = r->params;
        if (r->ret->kind != Kind::Void)
            t->ret = r->ret;
        auto *e = mk<ConstExpr>(pos);
        e->type = t;
        e->val = Value::ofInt(int64_t(reinterpret_cast<intptr_t>(r)));
        return e;
    }
    case Tok::Caret:
        syntax(pos, "Pointers are not supported");
    default:
        unexpected("Expression");
    }
}

// A set constructor whose elements are all constants, as a constant set. Set
// constructors stay as they are elsewhere: Format reads its list from them.
Expr *Parser::constSet(Expr *e)
{
    return dynamic_cast<SetCtor *>(e) ? fold(e) : e;
}

Expr *Parser::parseSetCtor()
{
    SrcPos pos = cur().pos;
    expect(Tok::LBrack);
    auto *s = mk<SetCtor>(pos);
    Type *elem = nullptr;
    if (!is(Tok::RBrack)) {
        do {
            Expr *a = parseExpr();
            Expr *b = nullptr;
            if (accept(Tok::DotDot))
                b = parseExpr();
            if (!elem)
                elem = a->type;
            s->ranges.emplace_back(a, b);
        } while (accept(Tok::Comma));
    }
    expect(Tok::RBrack);
    Type *t = newType(Kind::Set, "set");
    t->elem = elem;  // null for []
    s->type = t;
    return s;
}

std::vector<Expr *> Parser::parseArgs()
{
    std::vector<Expr *> args;
    if (!accept(Tok::LParen))
        return args;
    if (accept(Tok::RParen))
        return args;
    do
        args.push_back(parseExpr());
    while (accept(Tok::Comma));
    expect(Tok::RParen);
    return args;
}

Expr *Parser::varExpr(const Sym &s, SrcPos pos)
{
    Expr *e;
    bool real = s.type->kind == Kind::Real;
    if (s.level == 0) {
        auto *g = mk<GlobalVar>(pos);
        g->slot = s.slot;
        g->real = real;
        e = g;
    } else if (s.level != level()) {
        auto *o = mk<OuterVar>(pos);
        o->slot = s.slot;
        o->hops = level() - s.level;
        o->byRef = s.ref;
        o->real = real;
        e = o;
    } else if (s.ref) {
        auto *r = mk<RefParam>(pos);
        r->slot = s.slot;
        r->real = real;
        e = r;
    } else {
        auto *l = mk<LocalVar>(pos);
        l->slot = s.slot;
        l->real = real;
        e = l;
    }
    e->type = s.type;
    e->readonly = s.readonly;
    return e;
}

Expr *Parser::parseIdent()
{
    const Token tok = cur();
    SrcPos pos = tok.pos;
    next();
    if (const WithScope *w = findWith(tok.lower)) {
        Expr *base = w->record ? w->record : varExpr(w->object, pos);
        return parsePostfix(member(base, tok));
    }
    Sym *s = lookup(tok.lower);
    if (!s) {
        error(pos, "Undeclared identifier: '" + tok.text + "'");
        if (is(Tok::LParen))
            parseArgs();
        while (accept(Tok::Dot) || is(Tok::LBrack)) {
            if (accept(Tok::LBrack)) {
                while (!is(Tok::RBrack) && !is(Tok::End) && !is(Tok::Semi))
                    next();
                accept(Tok::RBrack);
            } else if (is(Tok::Ident)) {
                next();
                if (is(Tok::LParen))
                    parseArgs();
            }
        }
        return errExpr(pos);
    }
    Expr *e = nullptr;
    switch (s->k) {
    case SymK::Var:
        e = varExpr(*s, pos);
        break;
    case SymK::Const: {
        auto *c = mk<ConstExpr>(pos);
        c->type = s->type;
        c->val = s->cval;
        e = c;
        break;
    }
    case SymK::Routine: {
        Routine *r = s->routine;
        std::vector<Expr *> args = parseArgs();
        e = callRoutine(r, args, pos);
        break;
    }
    case SymK::HostFns: {
        std::vector<Expr *> args = parseArgs();
        e = callHost(*s->host, nullptr, nullptr, std::move(args), pos, tok.text);
        break;
    }
    case SymK::Builtin:
        e = builtin(s->builtin, pos, tok.text);
        break;
    case SymK::TypeName: {
        Type *t = s->type;
        if (accept(Tok::LParen)) {
            Expr *x = parseExpr();
            expect(Tok::RParen);
            e = cast(t, x, pos);
            break;
        }
        if (t->kind == Kind::Class && is(Tok::Dot)) {
            next();
            SrcPos mpos = cur().pos;
            std::string m = expectIdent();
            std::string lower = lowerAscii(m);
            // The constructors of the nearest class in the chain that declares one.
            const std::vector<HostMethod> *list = nullptr;
            for (const ClassInfo *c = t->cls; c && !list; c = c->parent)
                for (const HostMethod &hm : c->methods)
                    if (hm.ctor && hm.lower == lower) {
                        list = &c->methods;
                        break;
                    }
            if (!list && lower == "create" && t->cls->lower == "tobject") {
                // A plain object, which the script frees.
                if (accept(Tok::LParen))
                    expect(Tok::RParen);
                auto *b = mk<BuiltinCall>(pos);
                b->type = t;
                b->fresh = true;
                b->fn = [](Ctx &c, BuiltinCall &) {
                    auto *o = new TObject;
                    c.engine->adopt(o);
                    return Value::ofObj(o);
                };
                e = b;
                break;
            }
            if (!list) {
                error(mpos, "'" + m + "' is not a constructor of " + t->name);
                parseArgs();
                return errExpr(pos);
            }
            std::vector<Expr *> args = parseArgs();
            e = callHost(*list, nullptr, t->cls, std::move(args), mpos, m);
            break;
        }
        error(pos, "Expression expected but type '" + t->name + "' found");
        return errExpr(pos);
    }
    }
    return parsePostfix(e);
}

Expr *Parser::parsePostfix(Expr *e)
{
    for (;;) {
        SrcPos pos = cur().pos;
        if (accept(Tok::Dot)) {
            const Token name = cur();
            if (!is(Tok::Ident))
                unexpected("Identifier");
            next();
            Expr *r = member(e, name);
            chainHeight = chainStep(chainHeight, 0, r, e, pos);
            e = r;
        } else if (is(Tok::LBrack)) {
            next();
            std::vector<Expr *> idx;
            do
                idx.push_back(parseExpr());
            while (accept(Tok::Comma));
            expect(Tok::RBrack);
            if (e->type->kind == Kind::Class) {
                const HostProp *def = nullptr;
                for (const ClassInfo *c = e->type->cls; c && !def; c = c->parent)
                    for (const HostProp &hp : c->props)
                        if (hp.isDefault)
                            def = &hp;
                if (!def) {
                    error(pos, "Class does not have a default property");
                    e = errExpr(pos);
                } else {
                    Expr *r = propGet(*def, e, std::move(idx), pos);
                    chainHeight = chainStep(chainHeight, 0, r, e, pos);
                    e = r;
                }
                continue;
            }
            for (Expr *k : idx) {
                Type *t = e->type;
                if (t->kind == Kind::String) {
                    auto *si = mk<StrIndexExpr>(pos);
                    si->base = e;
                    si->index = coerce(k, builtinType(Kind::Int64), k->pos);
                    si->type = builtinType(Kind::Char);
                    e = si;
                } else if (t->kind == Kind::StaticArray || t->kind == Kind::DynArray) {
                    auto *ix = mk<IndexExpr>(pos);
                    ix->base = e;
                    Type *it = t->kind == Kind::StaticArray && t->indexType
                                   ? t->indexType
                                   : builtinType(Kind::Int64);
                    if (it->isInt())
                        it = builtinType(Kind::Int64);
                    ix->index = coerce(k, it, k->pos);
                    ix->lo = t->kind == Kind::StaticArray ? t->lo : 0;
                    ix->type = t->elem;
                    ix->real = t->elem->kind == Kind::Real;
                    ix->lvalue = e->lvalue;
                    ix->readonly = e->readonly;
                    e = ix;
                } else {
                    if (t->kind != Kind::Error)
                        error(pos, "Array type required");
                    e = errExpr(pos);
                }
                chainHeight = chainStep(chainHeight, 0, e, nullptr, pos);
            }
        } else {
            return e;
        }
    }
}

Expr *Parser::member(Expr *obj, const Token &name)
{
    SrcPos pos = name.pos;
    Type *t = obj->type;
    if (t->kind == Kind::Error) {
        if (is(Tok::LParen))
            parseArgs();
        return obj;
    }
    if (t->kind == Kind::Record) {
        for (size_t k = 0; k < t->fields.size(); ++k)
            if (t->fields[k].first == name.lower) {
                auto *f = mk<FieldExpr>(pos);
                f->base = obj;
                f->idx = int(k);
                f->type = t->fields[k].second;
                f->real = f->type->kind == Kind::Real;
                f->lvalue = obj->lvalue;
                f->readonly = obj->readonly;
                return f;
            }
        error(pos, "Undeclared identifier: '" + name.text + "'");
        return errExpr(pos);
    }
    if (t->kind == Kind::Class || t->kind == Kind::Nil) {
        if (name.lower == "free") {
            if (is(Tok::LParen)) {
                next();
                expect(Tok::RParen);
            }
            auto *b = mk<BuiltinCall>(pos);
            b->type = builtinType(Kind::Void);
            b->args = {obj};
            b->fn = [](Ctx &c, BuiltinCall &bc) {
                freeScriptObject(c, bc.args[0]->v(c).o, bc.pos);
                return Value();
            };
            return b;
        }
        if (name.lower == "classname" && t->kind == Kind::Class) {
            if (is(Tok::LParen)) {
                next();
                expect(Tok::RParen);
            }
            auto *b = mk<BuiltinCall>(pos);
            b->type = builtinType(Kind::String);
            b->args = {obj};
            b->fn = [](Ctx &c, BuiltinCall &bc) {
                TObject *o = liveObject(c, bc.args[0]->v(c).o, bc.pos);
                if (!o)
                    raiseAt("EAccessViolation", "Access violation: the object is nil", bc.pos);
                return Value::ofStr(o->className());
            };
            return b;
        }
        if (t->kind == Kind::Class) {
            for (const ClassInfo *c = t->cls; c; c = c->parent) {
                for (const HostMethod &hm : c->methods)
                    if (!hm.ctor && hm.lower == name.lower) {
                        std::vector<Expr *> args = parseArgs();
                        return callHost(c->methods, obj, nullptr, std::move(args), pos, name.text);
                    }
                for (const HostProp &hp : c->props)
                    if (hp.lower == name.lower) {
                        std::vector<Expr *> idx;
                        if (!hp.index.empty()) {
                            expect(Tok::LBrack);
                            do
                                idx.push_back(parseExpr());
                            while (accept(Tok::Comma));
                            expect(Tok::RBrack);
                        }
                        return propGet(hp, obj, std::move(idx), pos);
                    }
            }
        }
        error(pos, "Undeclared identifier: '" + name.text + "'");
        if (is(Tok::LParen))
            parseArgs();
        return errExpr(pos);
    }
    error(pos, "Record, object or class type required");
    if (is(Tok::LParen))
        parseArgs();
    return errExpr(pos);
}

ArgSpec Parser::argSpec(Expr *e, const Param &prm)
{
    if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out)
        return {e, ArgKind::Ref, Narrow::None, prm.type};
    const Type *t = prm.type;
    if (t->isOrdinal())
        return {e, ArgKind::Ord, narrowFor(t), t};
    if (t->kind == Kind::Real)
        return {e, ArgKind::Real, Narrow::None, t};
    if (t->deep())
        return {e, ArgKind::Deep, Narrow::None, t};
    return {e, ArgKind::Val, Narrow::None, t};
}

Expr *Parser::callRoutine(Routine *r, const std::vector<Expr *> &args, SrcPos pos)
{
    auto *c = mk<UserCall>(pos);
    c->routine = r;
    c->type = r->ret;
    // A nested routine gets the frame of the routine it is declared in; from here
    // that is this many links up (0: the caller's own frame).
    c->linkHops = level() - (r->level - 1);
    if (args.size() != r->params.size()) {
        error(pos, args.size() < r->params.size() ? "Not enough actual parameters"
                                                  : "Too many actual parameters");
        return errExpr(pos);
    }
    bool ok = true;
    for (size_t k = 0; k < args.size(); ++k) {
        const Param &prm = r->params[k];
        Expr *a = args[k];
        if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out) {
            if (a->type->kind == Kind::Error) {
                ok = false;
                continue;
            }
            if (auto *si = dynamic_cast<StrIndexExpr *>(a);
                si && si->base->lvalue && !si->base->readonly && prm.type->kind == Kind::Char) {
                c->args.push_back({a, ArgKind::CharRef, Narrow::None, prm.type});
                ++c->copyBacks;
                continue;
            }
            if (!a->lvalue || a->readonly) {
                error(a->pos, "Variable required");
                ok = false;
                continue;
            }
            if (prm.type->kind == Kind::DynArray && a->type->kind == Kind::StaticArray &&
                sameType(a->type->elem, prm.type->elem)) {
                c->args.push_back({a, ArgKind::ArrRef, Narrow::None, a->type});
                ++c->copyBacks;
                continue;
            }
            if (!sameType(a->type, prm.type)) {
                error(a->pos, "Types of actual and formal var parameters must be identical");
                ok = false;
                continue;
            }
        } else {
            a = coerce(a, prm.type, a->pos);
            if (a->type->kind == Kind::Error) {
                ok = false;
                continue;
            }
        }
        c->args.push_back(argSpec(a, prm));
        // An out parameter starts without the strings and dynamic arrays it held;
        // an open array keeps its elements.
        if (prm.mode == ParamMode::Out && prm.type->managed() && !prm.open)
            c->args.back().clearOut = true;
        if (c->args.back().kind == ArgKind::Ref && !dynamic_cast<LocalVar *>(a) &&
            !dynamic_cast<GlobalVar *>(a) && !dynamic_cast<RefParam *>(a))
            ++c->keeps;
    }
    return ok ? c : errExpr(pos);
}

Expr *Parser::callHost(const std::vector<HostMethod> &cands, Expr *self, const ClassInfo *ctorCls,
                       std::vector<Expr *> args, SrcPos pos, const std::string &name)
{
    std::string lower = lowerAscii(name);
    for (Expr *a : args)
        if (a->type->kind == Kind::Error)
            return errExpr(pos);
    const HostMethod *pick = nullptr;
    bool countMatched = false;
    for (const HostMethod &hm : cands) {
        if (hm.lower != lower || hm.ctor != (ctorCls != nullptr))
            continue;
        if (hm.params.size() != args.size())
            continue;
        countMatched = true;
        bool ok = true;
        for (size_t k = 0; ok && k < args.size(); ++k)
            ok = assignable(args[k]->type, hm.params[k].type);
        if (ok) {
            pick = &hm;
            break;
        }
    }
    if (!pick) {
        if (!countMatched) {
            error(pos, "Wrong number of parameters in the call of '" + name + "'");
        } else {
            // Report the first mismatch of the first candidate with this arity.
            for (const HostMethod &hm : cands)
                if (hm.lower == lower && hm.params.size() == args.size()) {
                    for (size_t k = 0; k < args.size(); ++k)
                        coerce(args[k], hm.params[k].type, args[k]->pos);
                    break;
                }
        }
        return errExpr(pos);
    }
    auto *h = mk<HostCall>(pos);
    h->fn = &pick->fn;
    h->self = self;
    h->cls = ctorCls;
    h->ctor = ctorCls != nullptr;
    h->type = pick->ctor ? ctorCls->type : pick->ret ? pick->ret : builtinType(Kind::Void);
    h->fresh = true;
    for (size_t k = 0; k < args.size(); ++k) {
        const Param &prm = pick->params[k];
        if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out) {
            // The host writes the variable itself, which must be of the parameter's type.
            Expr *v = requireVar(args[k], args[k]->pos);
            if (v->type->kind != Kind::Error && !sameType(v->type, prm.type)) {
                error(args[k]->pos, "Types of actual and formal var parameters must be identical");
                return errExpr(pos);
            }
            h->args.push_back({v, ArgKind::Ref, Narrow::None, prm.type});
            continue;
        }
        h->args.push_back(argSpec(coerce(args[k], prm.type, args[k]->pos), prm));
    }
    return h;
}

Expr *Parser::propGet(const HostProp &prop, Expr *self, std::vector<Expr *> args, SrcPos pos)
{
    if (args.size() != prop.index.size()) {
        error(pos, "Wrong number of indexes for property '" + prop.name + "'");
        return errExpr(pos);
    }
    auto *h = mk<HostCall>(pos);
    h->fn = prop.get ? &prop.get : nullptr;
    h->self = self;
    h->prop = &prop;
    h->type = prop.type;
    for (size_t k = 0; k < args.size(); ++k) {
        Expr *a = coerce(args[k], prop.index[k].type, args[k]->pos);
        if (a->type->kind == Kind::Error)
            return errExpr(pos);
        h->args.push_back(argSpec(a, prop.index[k]));
    }
    if (!prop.get && !is(Tok::Assign)) {
        error(pos, "Property '" + prop.name + "' is write-only");
        return errExpr(pos);
    }
    return h;
}

Expr *Parser::cast(Type *t, Expr *e, SrcPos pos)
{
    Type *from = e->type;
    if (from->kind == Kind::Error || t->kind == Kind::Error)
        return errExpr(pos);
    if (t->isOrdinal() && from->isOrdinal()) {
        auto *c = mk<OrdCast>(pos);
        c->a = e;
        c->n = narrowFor(t);
        c->type = t;
        return fold(c);
    }
    if (t->kind == Kind::Real && from->isNumeric())
        return coerce(e, t, pos);
    if (t->kind == Kind::String && (from->kind == Kind::String || from->kind == Kind::Char))
        return coerce(e, t, pos);
    if (t->kind == Kind::Class && (from->kind == Kind::Class || from->kind == Kind::Nil)) {
        auto *b = mk<BuiltinCall>(pos);
        b->type = t;
        b->args = {e};
        b->extra = reinterpret_cast<intptr_t>(t->cls);
        b->fn = [](Ctx &c, BuiltinCall &bc) {
            TObject *o = liveObject(c, bc.args[0]->v(c).o, bc.pos);
            auto *cls = reinterpret_cast<const ClassInfo *>(bc.extra);
            if (o && cls->isInstance && !cls->isInstance(o))
                raiseAt("EInvalidCast", "Invalid class typecast", bc.pos);
            return Value::ofObj(o);
        };
        return b;
    }
    error(pos, "Invalid typecast");
    return errExpr(pos);
}

// ---------------------------------------------------------------- typing

bool Parser::sameType(const Type *a, const Type *b) const
{
    if (a == b || (a->kind == Kind::Enum && enumBase(a) == enumBase(b)))
        return true;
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
    return a->isOrdinal() ? a->kind != Kind::Enum : a->kind == Kind::Real;
}

bool Parser::assignable(const Type *from, const Type *to) const
{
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
        return from->isInt();
    case Kind::Real:
        return from->isNumeric();
    case Kind::String:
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
    Type *from = e->type;
    if (from->kind == Kind::Error || to->kind == Kind::Error)
        return from->kind == Kind::Error ? e : errExpr(pos);
    if (from->kind == Kind::Void) {
        error(pos, "Expression has no value");
        return errExpr(pos);
    }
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
    if (to->kind == Kind::Real && from->isInt())
        return e;
    if (to->kind == Kind::String && from->kind == Kind::Char) {
        auto *c = mk<CharToStr>(pos);
        c->a = e;
        c->type = builtinType(Kind::String);
        e = fold(c);
    }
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
        if (!from->elem)
            e->type = to;
    }
    return e;
}

Expr *Parser::condition(Expr *e, SrcPos pos)
{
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
            return r.first->constant && r.first->type->isOrdinal() && (!r.second || r.second->constant);
        });
    else if (auto *x = dynamic_cast<SetBin *>(e))
        all = x->a->constant && x->b->constant;
    else if (auto *x = dynamic_cast<SetCmp *>(e))
        all = x->a->constant && x->b->constant;
    if (!all)
        return e;
    static const std::atomic<bool> never{false};
    Ctx c;
    c.abort = &never;
    auto *k = mk<ConstExpr>(e->pos);
    k->type = e->type;
    try {
        if (e->type->kind == Kind::Real)
            k->val = Value::ofReal(e->r(c));
        else if (e->type->isOrdinal())
            k->val = Value::ofInt(e->i(c));
        else
            k->val = e->v(c);
    } catch (ScriptError &err) {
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
    n->wide = t->kind == Kind::Integer;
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
            Type *bt = other->kind == Kind::Variant || other->kind == Kind::Boolean
                           ? builtinType(Kind::Boolean) : builtinType(Kind::Int64);
            return binary(op, coerce(a, bt, a->pos), coerce(b, bt, b->pos), pos);
        }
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
        n->fresh = !cmp;
        return n;
    }
    bool ints = ta->isInt() && tb->isInt();
    bool nums = ta->isNumeric() && tb->isNumeric();
    bool strs = (ta->kind == Kind::String || ta->kind == Kind::Char) &&
                (tb->kind == Kind::String || tb->kind == Kind::Char);
    Type *intT = builtinType(ta->kind == Kind::Int64 || tb->kind == Kind::Int64 ||
                                     ta->kind == Kind::Cardinal || tb->kind == Kind::Cardinal
                                 ? Kind::Int64
                                 : Kind::Integer);
    Type *realT = builtinType(Kind::Real);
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
                if (!l->constant || !r->constant)
                    return errExpr(pos);
                if (l->val.heap && l->val.h->rc == 1) {
                    static_cast<StrObj *>(l->val.h)->s += r->val.str();
                    l->pos = pos;
                    return l;
                }
                return constStr(pos, l->val.str() + r->val.str());
            }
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
    if (!e->lvalue || e->readonly) {
        error(pos, "Variable required");
        return errExpr(pos);
    }
    return e;
}

// ---------------------------------------------------------------- entry points

bool compileProgram(const std::string &src, const Registry &reg, Program &out,
                    std::vector<Message> &messages, const std::atomic<bool> *abort)
{
    Parser ps(src, reg, out, messages, abort);
    bool ok = ps.compile();
    if (!ok && std::none_of(messages.begin(), messages.end(),
                            [](const Message &m) { return m.kind == Message::Error; }))
        messages.push_back({Message::Error, 1, 1, "Compilation failed"});
    return ok;
}

HostDecl Parser::hostDecl()
{
    HostDecl d;
    try {
        if (accept(Tok::kFunction))
            d.kind = HostDecl::Function;
        else if (accept(Tok::kProcedure))
            d.kind = HostDecl::Procedure;
        else if (accept(Tok::kConstructor))
            d.kind = HostDecl::Constructor;
        else if (is(Tok::Ident) && cur().lower == "property") {
            next();
            d.kind = HostDecl::Property;
        } else
            unexpected("'function', 'procedure', 'constructor' or 'property'");
        d.name = expectIdent();
        if (d.kind == HostDecl::Property) {
            if (accept(Tok::LBrack)) {
                do {
                    std::vector<std::string> names;
                    do
                        names.push_back(expectIdent());
                    while (accept(Tok::Comma));
                    expect(Tok::Colon);
                    Type *t = parseTypeRef();
                    for (auto &n : names)
                        d.params.push_back({n, t, ParamMode::Value});
                } while (accept(Tok::Semi));
                expect(Tok::RBrack);
            }
            expect(Tok::Colon);
            d.type = parseTypeRef();
            accept(Tok::Semi);
            if (is(Tok::Ident) && cur().lower == "default") {
                next();
                d.isDefault = true;
                accept(Tok::Semi);
            }
        } else {
            d.params = parseParams();
            if (d.kind == HostDecl::Function) {
                expect(Tok::Colon);
                d.type = parseTypeRef();
            }
            accept(Tok::Semi);
        }
        if (!is(Tok::End))
            unexpected("End of declaration");
    } catch (SyntaxError &) {
    } catch (CompileStopped &) {
    }
    if (errors)
        throw std::invalid_argument(msgs.empty() ? "bad declaration" : msgs.front().toString());
    return d;
}

HostDecl parseHostDecl(const std::string &decl, const Registry &reg)
{
    Program scratch;
    std::vector<Message> msgs;
    Parser ps(decl, reg, scratch, msgs);
    HostDecl d = ps.hostDecl();
    // Types made while parsing (array of T) must outlive the scratch program.
    for (auto &t : scratch.types)
        const_cast<Registry &>(reg).types.push_back(std::move(t));
    return d;
}

void parseHostDeclarations(const std::string &text, Registry &reg)
{
    Program scratch;
    std::vector<Message> msgs;
    Parser ps(text, reg, scratch, msgs);
    try {
        ps.parseDecls();
        if (!ps.is(Tok::End))
            ps.unexpected("'type' or 'const'");
    } catch (SyntaxError &) {
    } catch (CompileStopped &) {
    }
    if (ps.errors)
        throw std::invalid_argument(msgs.empty() ? "bad declarations" : msgs.front().toString());
    for (const auto &[lower, sym] : ps.scopes.back()) {
        if (sym.k == SymK::Const)
            reg.consts[lower] = {sym.type, sym.cval};
        else if (sym.k == SymK::TypeName)
            reg.typeNames[lower] = sym.type;
        else
            throw std::invalid_argument("only types and constants can be declared: " + sym.name);
    }
    for (auto &t : scratch.types)
        reg.types.push_back(std::move(t));
}

} // namespace pascal
