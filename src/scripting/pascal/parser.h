#pragma once
// Internal to the interpreter: the parser/checker class shared by its sections,
// parser.cpp (set-up, messages, scopes, entry points), parseprogram.cpp,
// parsestatements.cpp, parseexpressions.cpp and parsetyping.cpp, and by
// builtins.cpp (the run-time library).
#include "scripting/pascal/compiler.h"

#include <unordered_map>

namespace pascal {

// Declarations, statements and expressions nested deeper than this are refused, and
// so are types built of types deeper than this.
constexpr int kMaxNesting = 200;
// Operators chained on one path of an expression tree (a + b + ... without
// brackets), each one level of recursion when the tree is evaluated.
constexpr int kMaxChained = 1000;

// A subrange of an enumeration takes its values from the enumeration it narrows.
inline const Type *enumBase(const Type *t)
{
    return t->kind == Kind::Enum && t->subrange && t->elem ? t->elem : t;
}

struct SyntaxError {};
// Ends the whole compile: too many errors, or the host asked it to stop.
struct CompileStopped {};

enum class SymK : uint8_t { Var, Const, TypeName, Routine, Builtin, HostFns };

enum class Builtin : uint8_t {
    Exit, Break, Continue,
    Length, High, Low, SetLength, Copy, Pos, Delete, Insert, UpperCase, LowerCase, AnsiUpperCase,
    AnsiLowerCase, Trim,
    TrimLeft, TrimRight, IntToStr, StrToInt, StrToIntDef, StrToInt64, FloatToStr, StrToFloat,
    Format, Chr, Ord, Inc, Dec, Succ, Pred, Odd, Abs, Sqr, Sqrt, Round, Trunc, Frac, Int,
    Random, Randomize, StringReplace, StringOfChar, IntToHex, QuotedStr, CompareStr,
    CompareText, SameText, BoolToStr, Assigned, FreeAndNil, Sin, Cos, Exp, Ln, Pi, Concat,
    Max, Min, RaiseException, RaiseLastException, ExceptionType, ExceptionParam,
    ExceptionToString, PadL, PadR, PadZ, UpCase, Include, Exclude
};

// The names of the TIFException codes, in order.
const std::vector<std::string> &errorCodeNames();

struct Sym {
    SymK k = SymK::Var;
    Type *type = nullptr;
    int slot = 0;
    int level = 0;  // 0: global; n: declared in the n-th nested routine
    bool ref = false;
    bool readonly = false;
    Value cval;
    Routine *routine = nullptr;
    Builtin builtin = Builtin::Exit;
    const std::vector<HostMethod> *host = nullptr;
    // Declared variables are hinted at when nothing reads or writes them.
    bool hint = false;
    mutable bool used = false;
    SrcPos declPos;
    std::string name;
};

class Parser {
public:
    Parser(const std::string &src, const Registry &reg, Program &prog,
           std::vector<Message> &msgs, const std::atomic<bool> *abort = nullptr);

    bool compile();
    void compileBody();
    HostDecl hostDecl();

    // ---- tokens and messages ----
    std::vector<Token> toks;
    size_t p = 0;
    const Registry &reg;
    Program &prog;
    std::vector<Message> &msgs;
    int errors = 0;
    bool lexFatal = false;
    bool stopped = false;  // the compile ended before the parser started
    const std::atomic<bool> *abort = nullptr;
    int nesting = 0;
    // Operators chained by a loop (a + b + c, x.f.g) deepen the tree without the
    // parser recursing; this is the most of them on one path of the expressions
    // read so far in the current operand.
    int chainHeight = 0;

    // One level of declaration, statement or expression nesting, counted for as long
    // as it lives; past 200 levels the source is refused before the parser's own
    // stack runs out.
    struct NestingLevel {
        int &n;
        ~NestingLevel() { --n; }
    };
    NestingLevel enterNesting(const char *what);
    // The chain height after one more chained operator made `made` from operands of
    // heights a and b; an error when evaluating it could exhaust the machine stack.
    int chainStep(int a, int b, const Expr *made, const Expr *left, SrcPos pos);
    [[noreturn]] void stopCompile(const std::string &msg);

    const Token &cur() const { return toks[p]; }
    const Token &peek(int k = 1) const { return toks[std::min(p + k, toks.size() - 1)]; }
    void next()
    {
        if (p + 1 < toks.size())
            ++p;
        if (abort && abort->load(std::memory_order_relaxed))
            stopCompile("Compilation stopped by the user");
    }
    bool is(Tok t) const { return cur().kind == t; }
    bool accept(Tok t)
    {
        if (!is(t))
            return false;
        next();
        return true;
    }
    void expect(Tok t);
    std::string expectIdent();
    void error(SrcPos pos, const std::string &msg);
    void warn(SrcPos pos, const std::string &msg);
    [[noreturn]] void syntax(SrcPos pos, const std::string &msg);
    [[noreturn]] void unexpected(const std::string &what);
    std::string found() const;

    // ---- scopes ----
    std::vector<std::unordered_map<std::string, Sym>> scopes;
    struct Frame {
        Routine *r;
        int nslots;
    };
    std::vector<Frame> frames;  // routines being compiled, innermost last
    int loopDepth = 0;
    Type *errorCodeType = nullptr;  // TIFException, the codes of RaiseException
    // The records and objects of the enclosing with statements, innermost last: a
    // record by its designator (evaluated at each use), an object by the hidden
    // variable that holds it.
    struct WithScope {
        Expr *record = nullptr;
        Sym object;
        Type *type = nullptr;
    };
    std::vector<WithScope> withs;
    const WithScope *findWith(const std::string &lower) const;

    int level() const { return int(frames.size()); }
    Sym *lookup(const std::string &lower);
    void declare(SrcPos pos, const std::string &name, Sym s);
    void hintUnused(const std::unordered_map<std::string, Sym> &scope);
    int newSlot();
    void addInit(int slot, const Type *t);

    template <class T>
    T *mk(SrcPos pos)
    {
        auto n = std::make_unique<T>();
        n->pos = pos;
        T *r = n.get();
        prog.nodes.push_back(std::move(n));
        return r;
    }
    Type *newType(Kind k, const std::string &name);
    Expr *errExpr(SrcPos pos);
    Expr *constInt(SrcPos pos, int64_t v, Type *t);
    Expr *constStr(SrcPos pos, const std::string &s);

    // ---- declarations ----
    void parseDecls();
    void parseConsts();
    void parseTypes();
    void parseVars();
    void parseRoutine();
    std::vector<Param> parseParams();
    Type *parseType();
    Type *parseTypeRef();  // a type name, "string" or "array of T" (parameters)
    Value parseInitializer(Type *t);
    Value constValue(Expr *e, Type *&t);

    // ---- statements ----
    Block *parseStmtList(std::initializer_list<Tok> stops);
    Stmt *parseStatement();
    Stmt *parseSimpleStatement();
    Stmt *parseIf();
    Stmt *parseWhile();
    Stmt *parseRepeat();
    Stmt *parseFor();
    Stmt *parseCase();
    Stmt *parseTry();
    Stmt *parseRaise();
    Stmt *parseWith();
    Stmt *makeAssign(Expr *lhs, Expr *rhs, SrcPos pos);
    void skipToStatementEnd();

    // ---- expressions ----
    Expr *parseExpr();
    Expr *parseSimple();
    Expr *parseTerm();
    Expr *parseFactor();
    Expr *parsePrimary();
    Expr *parseIdent();
    Expr *parsePostfix(Expr *e);
    Expr *parseSetCtor();
    Expr *constSet(Expr *e);
    std::vector<Expr *> parseArgs();
    Expr *member(Expr *obj, const Token &name);
    Expr *varExpr(const Sym &s, SrcPos pos);
    Expr *binary(Tok op, Expr *a, Expr *b, SrcPos pos);
    Expr *unary(Tok op, Expr *a, SrcPos pos);
    Expr *fold(Expr *e);
    Expr *callRoutine(Routine *r, const std::vector<Expr *> &args, SrcPos pos);
    Expr *callHost(const std::vector<HostMethod> &cands, Expr *self, const ClassInfo *ctorCls,
                   std::vector<Expr *> args, SrcPos pos, const std::string &name);
    Expr *propGet(const HostProp &prop, Expr *self, std::vector<Expr *> args, SrcPos pos);
    Expr *builtin(Builtin b, SrcPos pos, const std::string &name);
    Expr *cast(Type *t, Expr *e, SrcPos pos);
    Expr *requireVar(Expr *e, SrcPos pos);

    // ---- types ----
    bool assignable(const Type *from, const Type *to) const;
    bool sameType(const Type *a, const Type *b) const;
    Expr *coerce(Expr *e, Type *to, SrcPos pos);
    Expr *condition(Expr *e, SrcPos pos);
    Expr *ordinal(Expr *e, SrcPos pos);
    ArgSpec argSpec(Expr *e, const Param &prm);
    Type *dynArrayOf(Type *elem);
    Type *limitDepth(Type *t, SrcPos pos);
};

} // namespace pascal
