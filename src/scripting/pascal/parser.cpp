/*
 * Sets up a parser for a Pascal-like scripting language and provides its compile and
 * host-declaration entry points. The Parser constructor tokenizes the source and turns lexer error
 * tokens into messages. It then stacks three symbol scopes: the system scope (built-in types,
 * constants and run-time library names), the host scope (classes, types, constants, functions and
 * variables taken from the Registry), and an empty scope for the program. Errors and warnings go
 * to a shared message vector. SyntaxError unwinds a failed parse, and CompileStopped ends
 * compilation after too many errors or on a stop request. Every Type is owned by a unique_ptr list
 * and handed out as a raw pointer, so the host-declaration entry points move their scratch
 * program's types into the Registry to keep those pointers valid.
 */
#include "scripting/pascal/parser.h"
#include "scripting/pascal/engine.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>

namespace pascal {

namespace {

// Maps lower-case identifiers to run-time library routines, built once on first call. Several
// aliases share one routine: replicate and StringOfChar, getarraylength and Length, setarraylength
// and SetLength, int64tostr and IntToStr.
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
    // The abort flag is passed to the lexer as well, so a stop request can cut tokenizing short.
    std::vector<Token> all = tokenize(src, abort);
    try {
        // stopCompile always throws, so this check jumps straight to the catch below without
        // filtering any tokens.
        if (abort && abort->load())
            stopCompile("Compilation stopped by the user");
        for (Token &t : all) {
            // Error tokens are reported and left out of the stream. A message starting with
            // "Unterminated" (checked by rfind at offset 0) sets lexFatal, which later mutes
            // syntax errors at end of input.
            if (t.kind == Tok::Error) {
                error(t.pos, t.text);
                if (t.text.rfind("Unterminated", 0) == 0)
                    lexFatal = true;
            } else {
                toks.push_back(std::move(t));
            }
        }
    } catch (CompileStopped &) {
        // After a stop, only the final lexed token is kept as the whole token stream, so parsing
        // has almost nothing left to read.
        stopped = true;
        toks.clear();
        toks.push_back(all.back());
    }

    // The system scope: types, constants, the run-time library.
    scopes.emplace_back();
    // This reference into the scope vector stays valid only until the next emplace_back on scopes,
    // and it is last used before that happens.
    auto &sys = scopes.back();
    auto type = [&](const char *name, Kind k) {
        Sym s;
        s.k = SymK::TypeName;
        s.type = builtinType(k);
        sys[name] = s;
    };
    // Aliases share one built-in Type object; for example, integer and longint both resolve to
    // builtinType(Kind::Integer).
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
        // Single and Currency each get their own Real type tagged with realStore 's' or 'c'. Their
        // mixed-case names are lowered for the key, because scope keys are lower case.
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
    // Pass a null name to build the key from the lowered form of named; the error-code constants
    // below use this.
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
    // The ordinals 0..1 match the constants rfreplaceall = 0 and rfignorecase = 1. Only the set
    // type TReplaceFlags is given a name in this scope.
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
    // hi is the last index of the name list, so three names give lo 0 and hi 2. Each name becomes
    // a constant whose value is its index.
    errorCodeType->hi = int64_t(errorCodeType->enumNames.size()) - 1;
    for (size_t k = 0; k < errorCodeType->enumNames.size(); ++k)
        constant(nullptr, errorCodeType, Value::ofInt(int64_t(k)), errorCodeType->enumNames[k]);
    {
        Sym s;
        s.k = SymK::TypeName;
        s.type = errorCodeType;
        sys["tifexception"] = s;
    }
    // The routines are added last with plain assignment, so a routine name would overwrite any
    // earlier system entry with the same key.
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
        // This stores a pointer to the overload list inside the Registry, so the registry must
        // outlive the compiled symbols.
        s.host = &fns;
        host[lower] = s;
    }
    for (const auto &[lower, v] : reg.vars) {
        Sym s;
        s.k = SymK::Var;
        s.type = v.type;
        // Host variables take the first global slots. hostVars records each slot with its
        // lower-case name so the value can be bound by name.
        s.slot = prog.nglobals++;
        s.level = 0;
        prog.hostVars.emplace_back(s.slot, lower);
        host[lower] = s;
    }
    // declare always adds to this innermost scope until routine scopes are pushed on top of it.
    scopes.emplace_back();  // the program's own
}

// ---------------------------------------------------------------- messages

std::string Message::toString() const
{
    const char *k = kind == Error ? "[Error]" : kind == Warning ? "[Warning]" : "[Hint]";
    // Formats as, for example, "[Error] (3:7): text".
    return std::string(k) + " (" + std::to_string(line) + ":" + std::to_string(col) + "): " + text;
}

void Parser::error(SrcPos pos, const std::string &msg)
{
    // Only errors are checked, by a linear scan. A repeated error at the same line and column is
    // dropped and does not count toward the limit.
    for (const Message &m : msgs)
        if (m.kind == Message::Error && m.line == pos.line && m.col == pos.col)
            return;  // one message per place is enough
    ++errors;
    msgs.push_back({Message::Error, pos.line, pos.col, msg});
    // The 101st counted error throws CompileStopped, which stops the whole compilation.
    if (errors > 100)
        throw CompileStopped{};
}

void Parser::stopCompile(const std::string &msg)
{
    ++errors;
    // The message is placed at the current token, or at 1:1 when no tokens are left. Unlike error,
    // there is no duplicate check here.
    const SrcPos pos = toks.empty() ? SrcPos{1, 1} : cur().pos;
    msgs.push_back({Message::Error, pos.line, pos.col, msg});
    throw CompileStopped{};
}

void Parser::warn(SrcPos pos, const std::string &msg)
{
    // Warnings are not counted and never stop compilation.
    msgs.push_back({Message::Warning, pos.line, pos.col, msg});
}

void Parser::syntax(SrcPos pos, const std::string &msg)
{
    // After an unterminated-literal lexer error, the end-of-input error it causes is not reported,
    // but parsing still unwinds.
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
    // Produces messages of the form "<what> expected but <found> found"; an identifier is quoted
    // with its original spelling.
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
    // Returns the identifier as written, not lower-cased; callers lower it when they need a key.
    std::string s = cur().text;
    next();
    return s;
}

// ---------------------------------------------------------------- scopes

Sym *Parser::lookup(const std::string &lower)
{
    // Searches innermost to outermost. Any successful lookup marks the symbol used, which
    // suppresses its unused-variable hint.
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
    // Redeclaration is checked only in the innermost scope, so hiding an outer name is allowed. On
    // a clash, the first declaration is kept.
    if (scope.count(lower)) {
        error(pos, "Identifier redeclared: '" + name + "'");
        return;
    }
    scope.emplace(lower, std::move(s));
}

void Parser::hintUnused(const std::unordered_map<std::string, Sym> &scope)
{
    // Hints are suppressed once any error exists. Only symbols flagged with hint are considered.
    if (errors)
        return;
    std::vector<const Sym *> unused;
    for (const auto &[lower, s] : scope)
        if (s.hint && !s.used)
            unused.push_back(&s);
    // Scope maps are unordered, so hints are sorted by declaration line and then column to get a
    // stable order.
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
    // With no routine frame open, the slot is global; otherwise it is the next local slot of the
    // innermost frame.
    if (frames.empty())
        return prog.nglobals++;
    return frames.back().nslots++;
}

void Parser::addInit(int slot, const Type *t)
{
    // Only types whose deep() is true get an initialisation record. Globals go to the program, and
    // locals go to the current routine's init list.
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
    // The program owns the type, and the returned pointer lives as long as prog.types, or the
    // Registry after a move.
    prog.types.push_back(std::move(t));
    return r;
}

Type *Parser::dynArrayOf(Type *elem)
{
    Type *t = newType(Kind::DynArray, "array of " + typeName(elem));
    t->elem = elem;
    // The depth check is reported at the current token's position.
    return limitDepth(t, cur().pos);
}

// Types built of types (arrays, records, sets), however they are named, are walked
// recursively when values are made, copied and compared; their depth is limited.
Type *Parser::limitDepth(Type *t, SrcPos pos)
{
    // A type's depth is one more than the deepest of its element and field types. For example, an
    // element of depth 2 gives depth 3.
    int d = t->elem ? t->elem->depth : 0;
    for (const auto &f : t->fields)
        d = std::max(d, f.second->depth);
    t->depth = d + 1;
    if (t->depth > kMaxNesting) {
        error(pos, "Type nested too deeply");
        // The over-deep type stays in prog.types, but callers receive the Error type in its place.
        return builtinType(Kind::Error);
    }
    return t;
}

Expr *Parser::errExpr(SrcPos pos)
{
    auto *e = mk<ConstExpr>(pos);
    // An Error-typed constant lets parsing go on after a bad expression without raising more type
    // errors.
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

// ---------------------------------------------------------------- entry points

bool compileProgram(const std::string &src, const Registry &reg, Program &out,
                    std::vector<Message> &messages, const std::atomic<bool> *abort)
{
    Parser ps(src, reg, out, messages, abort);
    bool ok = ps.compile();
    // Guarantees at least one error message whenever compilation fails.
    if (!ok && std::none_of(messages.begin(), messages.end(),
                            [](const Message &m) { return m.kind == Message::Error; }))
        messages.push_back({Message::Error, 1, 1, "Compilation failed"});
    return ok;
}

HostDecl Parser::hostDecl()
{
    // Parses a single host declaration: a function, procedure, constructor, or property with
    // optional bracketed index parameters. For example, [a, b: Integer; c: String] gives three
    // value parameters.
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
        // Nothing may follow the declaration except end of input.
        if (!is(Tok::End))
            unexpected("End of declaration");
    } catch (SyntaxError &) {
    } catch (CompileStopped &) {
    }
    // Syntax errors are caught above; because errors is nonzero after them, this turns any failure
    // into std::invalid_argument carrying the first message, which may be a lexer error.
    if (errors)
        throw std::invalid_argument(msgs.empty() ? "bad declaration" : msgs.front().toString());
    return d;
}

HostDecl parseHostDecl(const std::string &decl, const Registry &reg)
{
    // A scratch Program takes the slots and types made while parsing; only its types are kept
    // afterwards.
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
        // Parses type and const sections in the program scope; anything else left over is an
        // error.
        ps.parseDecls();
        if (!ps.is(Tok::End))
            ps.unexpected("'type' or 'const'");
    } catch (SyntaxError &) {
    } catch (CompileStopped &) {
    }
    if (ps.errors)
        throw std::invalid_argument(msgs.empty() ? "bad declarations" : msgs.front().toString());
    // Reads the results from the program scope, the innermost one. Any other kind of symbol is
    // rejected with std::invalid_argument.
    for (const auto &[lower, sym] : ps.scopes.back()) {
        if (sym.k == SymK::Const)
            reg.consts[lower] = {sym.type, sym.cval};
        else if (sym.k == SymK::TypeName)
            reg.typeNames[lower] = sym.type;
        else
            throw std::invalid_argument("only types and constants can be declared: " + sym.name);
    }
    // The registry takes ownership of the scratch types so the stored constant and type pointers
    // stay valid.
    for (auto &t : scratch.types)
        reg.types.push_back(std::move(t));
}

} // namespace pascal
