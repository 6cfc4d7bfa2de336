// The program and its declarations: constants, types, variables and routines.
#include "scripting/pascal/parser.h"
#include "scripting/pascal/engine.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>

namespace pascal {

// ---------------------------------------------------------------- program

bool Parser::compile()
{
    // Once stopped is set, compile returns false without parsing; success means no error was
    // recorded.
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
            // The program header and uses clause are optional; unit names are read and discarded.
            if (accept(Tok::kProgram)) {
                expectIdent();
                // The file list after the program name is skipped token by token.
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
            // A syntax error in the header skips ahead to the first token that can start a
            // declaration or the main block.
            while (!is(Tok::End) && !is(Tok::kBegin) && !is(Tok::kVar) && !is(Tok::kConst) &&
                   !is(Tok::kType) && !is(Tok::kProcedure) && !is(Tok::kFunction))
                next();
        }
        // The main routine is put in front of both routines and routineSpans, keeping the two
        // vectors parallel; its span runs from 0 to 1 << 30 so that it covers every position.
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
        // The final '.' must follow end but is not consumed.
        if (!is(Tok::Dot))
            unexpected("'.'");
    } catch (SyntaxError &) {
    }
    // Hints about unused names are given for the global scope.
    hintUnused(scopes.back());
    // Index 0 is main; every other routine still without a body was declared forward and never
    // defined.
    for (size_t k = 1; k < prog.routines.size(); ++k)
        if (!prog.routines[k]->defined)
            error(prog.routines[k]->pos,
                  "Unsatisfied forward or external declaration: '" + prog.routines[k]->name + "'");
    // Indexes are renumbered so each routine's index equals its position in the list.
    for (size_t k = 0; k < prog.routines.size(); ++k)
        prog.routines[k]->index = int(k);
}

// Sections of any kind are read in any order and repeated until a token that starts none of them.
void Parser::parseDecls()
{
    for (;;) {
        // start records the token position, so recovery can tell whether the failed declaration
        // consumed anything.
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
            // Reaching Tok::End rethrows, so the enclosing routine or program stops too.
            if (is(Tok::End))
                throw;
        }
    }
}

// Set constructors are folded first, and t always receives the expression's type; a non-constant
// yields a default Value, and an expression that is already an error adds no message.
Value Parser::constValue(Expr *e, Type *&t)
{
    e = constSet(e);
    t = e->type;
    // A constant expression is assumed here to be a ConstExpr node.
    if (!e->constant) {
        if (t->kind != Kind::Error)
            error(e->pos, "Constant expression expected");
        return Value();
    }
    return static_cast<ConstExpr *>(e)->val;
}

// Reads name = expression for untyped constants and name : type = initializer for typed ones, each
// ended by a semicolon.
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
            // The slot comes from the global counter at level 0, whatever routine is being parsed.
            s.slot = prog.nglobals++;
            s.level = 0;
            if (t->deep())
                prog.globalInits.emplace_back(s.slot, t);
            auto *c = mk<ConstExpr>(pos);
            c->type = t;
            c->val = v;
            // The initialiser becomes an assignment appended to the prog.init block, which is
            // created on first use.
            Expr *target = varExpr(s, pos);
            Stmt *assign = makeAssign(target, c, pos);
            if (!prog.init)
                prog.init = mk<Block>(pos);
            static_cast<Block *>(prog.init)->list.push_back(assign);
            // The name is declared only after its initialiser was parsed, so the initialiser
            // cannot refer to the constant being defined.
            declare(pos, name, s);
        } else {
            expect(Tok::Eq);
            Expr *e = parseExpr();
            Sym s;
            s.k = SymK::Const;
            // An untyped constant takes the type of its expression.
            s.cval = constValue(e, s.type);
            declare(pos, name, s);
        }
        expect(Tok::Semi);
    }
}

// (1, 2, 3) for arrays, nested for arrays of arrays; a constant otherwise.
Value Parser::parseInitializer(Type *t)
{
    // A static array needs exactly hi - lo + 1 comma-separated elements, each read recursively:
    // array[0..1] of array[0..1] of Integer takes ((1, 2), (3, 4)).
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
    // A record takes (name: value; name: value) with fields in any order; omitted fields keep the
    // values from initValue, and a trailing semicolon before ')' is accepted.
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
            // An unknown field is reported and its value is parsed and dropped.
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
    // A scalar is converted to the declared type and folded, and must then be constant.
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
        // The name is given only when parseType created new types and returned the last one; an
        // alias such as T = Integer keeps the original name, and dynamic arrays keep theirs.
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

// Only a type name or array of T is accepted, as used for parameter and return types and after is
// and as.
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
        // array without [ is dynamic: array of T.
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
            // A lone identifier followed by , or ] names an index type: enumerations and subranges
            // give their bounds, Char and Byte 0..255, Boolean 0..1; any other type is reported.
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
                // Otherwise the bounds are constant simple expressions, so a relational operator
                // ends a bound.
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
            // An empty or too long dimension, such as 1..0 or one of 2^26 or more elements, is
            // reported and becomes 0..0.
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
        // Counts scalar cells: static arrays multiply, records sum their fields, everything else
        // is 1, so array[1..10] of record a, b: Integer end needs 20.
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
        // The running product is capped at 2^40 after each dimension.
        for (auto &[lo, hi] : dims)
            cells = std::min<int64_t>(cells * (hi - lo + 1), int64_t(1) << 40);
        // Up to 2^22 cells are allowed, e.g. array[0..2047, 0..2047] of Integer; above that every
        // dimension becomes 0..0.
        if (cells > (int64_t(1) << 22)) {
            error(pos, "Array type too large");
            dims.assign(dims.size(), {0, 0});
        }
        // Types are built from the last dimension inward, so array[1..2, 3..4] of T becomes
        // array[1..2] of array[3..4] of T.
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
        // Fields are read in groups a, b: T separated by semicolons; lookup uses the lowercased
        // name and fieldNames keeps the written spelling.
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
            // A duplicate is reported but still appended.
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
        // Values count from 0 by one; lo and hi are the smallest and largest assigned, so (a = 5,
        // b, c = 1) gives 5, 6 and 1 with bounds 1..6.
        int64_t k = 0, lo = INT64_MAX, hi = INT64_MIN;
        do {
            SrcPos epos = cur().pos;
            std::string n = expectIdent();
            if (accept(Tok::Eq)) {  // an explicit value; those after it count on from it
                SrcPos vpos = cur().pos;
                Type *vt;
                Value v = constValue(parseExpr(), vt);
                // An explicit value must be an integer within 32-bit range; when it is not, the
                // count continues unchanged.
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
            // Each name is declared in the current scope as a constant of the enumeration type.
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
        // For enumerations and subranges the bounds decide; Char, Boolean and Byte always fit.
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
        // Parameters are read with parseParams and a function's result with parseTypeRef, so the
        // result must be a type name.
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
    // An identifier not followed by .. names a type; an identifier followed by .. is the low bound
    // of a subrange.
    case Tok::Ident:
        if (peek().kind != Tok::DotDot) {
            Type *t = parseTypeRef();
            // string[n] with n from 1 to 255 gives a new String type whose hi holds n; on an error
            // the plain string type is returned.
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
        // Both bounds must be constants, and the high bound assignable to the low bound's type.
        expect(Tok::DotDot);
        Expr *b = parseSimple();
        Type *ta, *tb;
        constValue(a, ta);
        constValue(b, tb);
        if (ta->kind != Kind::Error && (!ta->isOrdinal() || !assignable(tb, ta))) {
            error(pos, "Ordinal constant range expected");
            return builtinType(Kind::Error);
        }
        // A Boolean subrange is Boolean itself.
        if (ta->kind == Kind::Boolean || ta->kind == Kind::Error)
            return ta;
        // An enumeration subrange is a new enumeration type marked subrange, with its base
        // enumeration in elem and the same names.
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
        // Integer subranges have Integer kind whatever the bound type; others keep the bound's
        // kind, e.g. 'a'..'z' is a Char subrange with bounds 97 and 122.
        sub->subrange = true;
        sub->lo = constValue(a, ta).i;
        sub->hi = constValue(b, tb).i;
        return sub;
    }
    }
}

// Reads groups a, b: T; each name gets its own slot at the current level and its initialisation by
// addInit.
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
            // An initialiser is read even when not allowed; it is used only for a global, where
            // frames is empty.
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
            // hint marks the variable for the unused-name check.
            s.hint = true;
            s.declPos = pos;
            s.name = n;
            addInit(s.slot, t);
            // The initial value is assigned in the prog.init block, created on first use.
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

// Groups are separated by semicolons; each may start with var, const or out, and every name in a
// group gets the same type and mode.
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
            // open is set when the type starts with array, i.e. the parameter is written array of
            // T.
            open = is(Tok::kArray);
            t = parseTypeRef();
        } else {
            unexpected("':'");
        }
        // A default value is reported as unsupported; a missing type is reported by unexpected.
        if (is(Tok::Eq))
            syntax(cur().pos, "Default parameter values are not supported");
        for (auto &n : names)
            params.push_back({n, t, mode, open});
    } while (accept(Tok::Semi));
    expect(Tok::RParen);
    return params;
}

// Reads the header and its directives, matches it against an earlier forward declaration, then
// parses the body in a new scope and frame.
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

    // Directives may follow in any order, each ended by a semicolon; overload and the
    // calling-convention words are read and ignored.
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

    // Only the current scope is searched: a body following an undefined forward declaration of the
    // same name reuses that Routine.
    std::string lower = lowerAscii(name);
    Routine *r = nullptr;
    auto &scope = scopes.back();
    auto it = scope.find(lower);
    if (it != scope.end() && it->second.k == SymK::Routine && !it->second.routine->defined &&
        !isForward) {
        r = it->second.routine;
        // Signatures match when counts, the return type pointer, and each parameter's type and
        // mode agree; the forward's parameter list and names stay in use for the body.
        bool same = r->params.size() == params.size() && r->ret == ret;
        for (size_t k = 0; same && k < params.size(); ++k)
            same = sameType(r->params[k].type, params[k].type) &&
                   r->params[k].mode == params[k].mode;
        if (!same)
            error(pos, "Declaration of '" + name + "' differs from previous declaration");
    } else {
        // A new routine is one level deeper than the code declaring it, and has a static link when
        // nested (level above 1); its span starts and ends at the name until the body's end is
        // known.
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
    // A forward declaration stops here, leaving defined false until a body is seen.
    if (isForward)
        return;
    r->defined = true;
    // The position in routines is also the span index, since the two vectors grow together.
    size_t spanIndex = 0;
    for (size_t k = 0; k < prog.routines.size(); ++k)
        if (prog.routines[k].get() == r)
            spanIndex = k;

    // The body: parameters first, then Result, then the locals.
    scopes.emplace_back();
    // Nested routines start numbering at slot 1; top-level ones at 0. A nested function F(a, b:
    // Integer): Integer puts a in slot 1, b in 2 and Result in 3.
    frames.push_back({r, r->hasLink ? 1 : 0});
    // The loop depth is saved and reset to 0 for the body, and restored on both exits below.
    int loops = loopDepth;
    loopDepth = 0;
    for (size_t k = 0; k < r->params.size(); ++k) {
        const Param &prm = r->params[k];
        Sym s;
        s.k = SymK::Var;
        s.type = prm.type;
        s.slot = frames.back().nslots++;
        s.level = level();
        // var and out parameters are references, and const parameters are read-only.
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
        // Result is put straight into the scope map rather than through declare.
        scopes.back()["result"] = s;
    }
    try {
        parseDecls();
        SrcPos bpos = cur().pos;
        expect(Tok::kBegin);
        Block *b = parseStmtList({Tok::kEnd});
        b->pos = bpos;
        r->body = b;
        // The span ends at the routine's closing end.
        prog.routineSpans[spanIndex].second = cur().pos;
        expect(Tok::kEnd);
        expect(Tok::Semi);
    } catch (SyntaxError &) {
        // On a syntax error the routine still gets its slot count and a body, an empty block when
        // none was parsed, and the parser state is restored before the error goes to the enclosing
        // parseDecls.
        r->nslots = frames.back().nslots;
        if (!r->body)
            r->body = mk<Block>(pos);
        frames.pop_back();
        scopes.pop_back();
        loopDepth = loops;
        throw;
    }
    // Slot count, hints and state restoration in the same order as the error path, minus the
    // rethrow.
    r->nslots = frames.back().nslots;
    hintUnused(scopes.back());
    frames.pop_back();
    scopes.pop_back();
    loopDepth = loops;
}

} // namespace pascal
