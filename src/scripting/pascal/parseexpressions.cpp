// Expressions: operands, names, members, calls and typecasts.
#include "scripting/pascal/parser.h"
#include "scripting/pascal/engine.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>

namespace pascal {

// ---------------------------------------------------------------- expressions

Expr *Parser::parseExpr()
{
    // The guard lasts until this call returns, so each nested parseExpr, for example one reached
    // through parentheses, brackets or call arguments, counts one more level against the limit
    // behind the message.
    const NestingLevel level = enterNesting("Expression nested too deeply");
    // chainHeight is shared by all the parse functions: each one saves the caller's value, resets
    // it to 0 before parsing an operand, reads what the operand left in it, and on return leaves
    // the larger of the saved value and its own running height h.
    const int outer = chainHeight;
    chainHeight = 0;
    Expr *a = parseSimple();
    int h = chainHeight;
    for (;;) {
        // Relational operators, in and is share one precedence level and associate to the left:
        // each result becomes the new left operand, so a = b = c parses as (a = b) = c.
        Tok k = cur().kind;
        if (k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le || k == Tok::Gt ||
            k == Tok::Ge || k == Tok::kIn || k == Tok::kIs) {
            SrcPos pos = cur().pos;
            next();
            // The right side of is names a type, not an expression, so it adds no height to the
            // chain (the 0 passed to chainStep below).
            if (k == Tok::kIs) {
                Type *t = parseTypeRef();
                // When either side is not a class type, the error node takes the left operand's
                // place and the height restarts at 0, so any operators after it still parse and
                // report their own errors.
                if (a->type->kind != Kind::Class || t->kind != Kind::Class) {
                    error(pos, "Operator not applicable to this operand type");
                    a = errExpr(pos);
                    h = 0;
                    continue;
                }
                // The run-time test is true only when liveObject yields an object and the class
                // either has no isInstance predicate or the predicate accepts the object; a nil
                // operand gives false.
                auto *b = mk<BuiltinCall>(pos);
                b->type = builtinType(Kind::Boolean);
                b->args = {a};
                // The target ClassInfo is stored as an integer in extra because the lambda
                // captures nothing and must read it back from the node.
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
            // The height left for the caller is the larger of its own saved value and this
            // expression's.
            chainHeight = std::max(outer, h);
            return a;
        }
    }
}

// Additive level: +, -, or and xor are parsed left to right over terms with the same height
// bookkeeping as parseExpr, so a - b - c is (a - b) - c.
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

// Multiplicative level, which also takes as, so as binds tighter than + and =: x as T + y parses
// as (x as T) + y.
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
            // as reads a type name and goes through the same cast() as the T(x) form, so a class
            // cast made with as is checked at run time by the BuiltinCall that cast() builds.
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
        // The operand is parsed as a factor, not a term, so -a * b becomes (-a) * b: the unary
        // node is complete before parseTerm sees the *.
        return unary(op, parseFactor(), pos);
    }
    return parsePrimary();
}

Expr *Parser::parsePrimary()
{
    // Primaries also take a nesting level, so chains of parentheses are counted here as well as in
    // parseExpr.
    const NestingLevel level = enterNesting("Expression nested too deeply");
    const Token &t = cur();
    SrcPos pos = t.pos;
    switch (t.kind) {
    case Tok::IntLit: {
        // The literal is typed Int64 only above 2147483647, so 2147483648 is Int64 and 2147483647
        // is Integer; -2147483648 is unary minus applied to an Int64 literal.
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
        // A character literal becomes a Char constant of its first byte; both kinds of literal
        // then go through parsePostfix, so 'abc'[2] is accepted.
        if (t.charLit)
            e = constInt(pos, uint8_t(t.text[0]), builtinType(Kind::Char));
        else
            e = constStr(pos, t.text);
        next();
        return parsePostfix(e);
    }
    case Tok::kNil: {
        next();
        // nil is the integer constant 0 with the Nil type, which member() and cast() accept
        // wherever they accept a class.
        return constInt(pos, 0, builtinType(Kind::Nil));
    }
    case Tok::LParen: {
        next();
        Expr *e = parseExpr();
        expect(Tok::RParen);
        // A parenthesised expression takes suffixes too, as in (x).Name or (s)[1].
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
        // @ is accepted only before the name of a routine; any other name is reported as a
        // pointer.
        if (!s || s->k != SymK::Routine)
            syntax(pos, "Pointers are not supported");
        Routine *r = s->routine;
        // Only routines at level 1, declared directly in the program, may be taken, so a nested
        // routine is rejected here.
        if (r->level > 1) {
            error(npos, "Only routines of the program can be used as procedural values");
            return errExpr(pos);
        }
        // The procedural type is built fresh from the routine's parameters and return type, and
        // the value carries the Routine pointer as an integer; no suffixes are parsed after it.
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
    // Only a SetCtor node is folded; any other expression is returned unchanged.
    return dynamic_cast<SetCtor *>(e) ? fold(e) : e;
}

// Each element is a (low, high) pair with high null for a single value, so [1, 3..5] holds (1,
// null) and (3, 5); the element type is taken from the first element only.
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
    // Without parentheses the list is empty, so F and F() give the same empty argument list to the
    // caller.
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

// The node kind is chosen by the symbol's level: level 0 always gives GlobalVar, even for a
// by-reference symbol; another level gives OuterVar; the current level gives RefParam for var and
// out parameters and LocalVar otherwise.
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
        // hops is the distance in levels: a level-1 variable read inside a level-3 routine gives
        // hops 2.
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
    // A field or member of an active with takes precedence over every declared name of the same
    // spelling.
    if (const WithScope *w = findWith(tok.lower)) {
        Expr *base = w->record ? w->record : varExpr(w->object, pos);
        return parsePostfix(member(base, tok));
    }
    Sym *s = lookup(tok.lower);
    // After reporting an undeclared name, any argument list, .name suffixes and bracketed indexes
    // are consumed, so one mistake gives one message; the skip inside brackets stops at ],
    // Tok::End or a semicolon.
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
    // A named constant is replaced by its stored value and type at each use.
    case SymK::Const: {
        auto *c = mk<ConstExpr>(pos);
        c->type = s->type;
        c->val = s->cval;
        e = c;
        break;
    }
    // A routine name is a call even without parentheses, since parseArgs then returns no
    // arguments.
    case SymK::Routine: {
        Routine *r = s->routine;
        std::vector<Expr *> args = parseArgs();
        e = callRoutine(r, args, pos);
        break;
    }
    // Plain host functions: no self and no constructor class, so callHost only considers entries
    // that are not constructors.
    case SymK::HostFns: {
        std::vector<Expr *> args = parseArgs();
        e = callHost(*s->host, nullptr, nullptr, std::move(args), pos, tok.text);
        break;
    }
    case SymK::Builtin:
        e = builtin(s->builtin, pos, tok.text);
        break;
    // A type name is allowed only as a typecast T(x) or as T.Name naming a constructor; any other
    // use is an error.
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
            // The search stops at the nearest class in the parent chain that declares a
            // constructor of that name; callHost is then given that class's whole method list and
            // filters it again by name and constructor flag.
            for (const ClassInfo *c = t->cls; c && !list; c = c->parent)
                for (const HostMethod &hm : c->methods)
                    if (hm.ctor && hm.lower == lower) {
                        list = &c->methods;
                        break;
                    }
            // TObject.Create is accepted even when no host constructor exists, with or without
            // empty parentheses.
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
            // The arguments are still consumed so parsing resumes after the call.
            if (!list) {
                error(mpos, "'" + m + "' is not a constructor of " + t->name);
                parseArgs();
                return errExpr(pos);
            }
            std::vector<Expr *> args = parseArgs();
            // Passing t->cls as ctorCls makes callHost consider only constructors and gives the
            // call the class's type.
            e = callHost(*list, nullptr, t->cls, std::move(args), mpos, m);
            break;
        }
        error(pos, "Expression expected but type '" + t->name + "' found");
        return errExpr(pos);
    }
    }
    return parsePostfix(e);
}

// Suffixes are applied left to right for as long as a dot or [ follows, each adding a step to the
// shared chain height.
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
            // On a class, brackets call the default property; the nearest class with one is used,
            // and within it the last property marked default.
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
                    // All indexes go to one property call, so obj[i, j] passes two index
                    // arguments.
                    Expr *r = propGet(*def, e, std::move(idx), pos);
                    chainHeight = chainStep(chainHeight, 0, r, e, pos);
                    e = r;
                }
                continue;
            }
            // For strings and arrays each index is applied in turn, so a[i, j] is the same as
            // a[i][j].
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
                    // The index type is the static array's declared index type when there is one,
                    // else Int64; any integer index type is widened to Int64, so only Char,
                    // Boolean and enumeration index types restrict what coerce accepts, e.g.
                    // array['a'..'z'] needs a Char.
                    Type *it = t->kind == Kind::StaticArray && t->indexType
                                   ? t->indexType
                                   : builtinType(Kind::Int64);
                    if (it->isInt())
                        it = builtinType(Kind::Int64);
                    ix->index = coerce(k, it, k->pos);
                    // The low bound is kept for the element lookup; dynamic arrays always start at
                    // 0.
                    ix->lo = t->kind == Kind::StaticArray ? t->lo : 0;
                    ix->type = t->elem;
                    ix->real = t->elem->kind == Kind::Real;
                    // An element is assignable only when the array is, so an element of a const
                    // parameter stays read-only.
                    ix->lvalue = e->lvalue;
                    ix->readonly = e->readonly;
                    e = ix;
                } else {
                    // An operand that is already an error gives no second message.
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
    // On an error operand any argument list is consumed and the error node itself is returned, so
    // no further message follows.
    if (t->kind == Kind::Error) {
        if (is(Tok::LParen))
            parseArgs();
        return obj;
    }
    if (t->kind == Kind::Record) {
        // Fields are matched by lowercased name; idx is the field's position in the record, and
        // assignability is inherited from the record operand.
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
        // Free is accepted on both class and nil operands; ClassName below only on a class type.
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
                // liveObject yields no object for nil, which raises EAccessViolation at run time.
                if (!o)
                    raiseAt("EAccessViolation", "Access violation: the object is nil", bc.pos);
                return Value::ofStr(o->className());
            };
            return b;
        }
        // Each class in the chain is checked for a method and then a property before its parent,
        // so the first match wins: a method in a class hides a property of the same name in the
        // same class or in a parent.
        if (t->kind == Kind::Class) {
            for (const ClassInfo *c = t->cls; c; c = c->parent) {
                for (const HostMethod &hm : c->methods)
                    if (!hm.ctor && hm.lower == name.lower) {
                        std::vector<Expr *> args = parseArgs();
                        // Only the methods of the class where the name matched are passed, so
                        // overloads declared in its parents are not considered.
                        return callHost(c->methods, obj, nullptr, std::move(args), pos, name.text);
                    }
                for (const HostProp &hp : c->props)
                    if (hp.lower == name.lower) {
                        std::vector<Expr *> idx;
                        // An indexed property takes its brackets right after the name, as in
                        // obj.Items[0]; for a property without index parameters a following [ is
                        // left to parsePostfix, which applies it to the property's value.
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
    // Any other operand type has no members.
    error(pos, "Record, object or class type required");
    if (is(Tok::LParen))
        parseArgs();
    return errExpr(pos);
}

ArgSpec Parser::argSpec(Expr *e, const Param &prm)
{
    // var and out parameters are checked first, so a var Integer is passed by reference rather
    // than as an ordinal; the remaining cases are tried in the order ordinal, Real, deep, plain
    // value.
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
    // The arity is checked before any argument, so a count mismatch gives only this message.
    if (args.size() != r->params.size()) {
        error(pos, args.size() < r->params.size() ? "Not enough actual parameters"
                                                  : "Too many actual parameters");
        return errExpr(pos);
    }
    bool ok = true;
    for (size_t k = 0; k < args.size(); ++k) {
        const Param &prm = r->params[k];
        Expr *a = args[k];
        // A var or out argument that is already an error is skipped without another message.
        if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out) {
            if (a->type->kind == Kind::Error) {
                ok = false;
                continue;
            }
            // A character of a writable string passed to a var Char is allowed through its own
            // CharRef kind and counted as a copy-back; this case is tried before the lvalue check.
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
            // A static array may be passed to a var dynamic-array parameter when the element types
            // match; the entry keeps the array's own static type.
            if (prm.type->kind == Kind::DynArray && a->type->kind == Kind::StaticArray &&
                sameType(a->type->elem, prm.type->elem)) {
                c->args.push_back({a, ArgKind::ArrRef, Narrow::None, a->type});
                ++c->copyBacks;
                continue;
            }
            // Any other var or out argument must have exactly the formal type; assignment
            // compatibility is not enough.
            if (!sameType(a->type, prm.type)) {
                error(a->pos, "Types of actual and formal var parameters must be identical");
                ok = false;
                continue;
            }
        } else {
            // Value and const arguments are converted to the formal type; coerce reports when it
            // cannot.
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
        // keeps counts by-reference arguments whose target is not a plain variable node, such as
        // a[i], r.f or an OuterVar.
        if (c->args.back().kind == ArgKind::Ref && !dynamic_cast<LocalVar *>(a) &&
            !dynamic_cast<GlobalVar *>(a) && !dynamic_cast<RefParam *>(a))
            ++c->keeps;
    }
    // Every argument is checked before returning, so each bad one is reported.
    return ok ? c : errExpr(pos);
}

Expr *Parser::callHost(const std::vector<HostMethod> &cands, Expr *self, const ClassInfo *ctorCls,
                       std::vector<Expr *> args, SrcPos pos, const std::string &name)
{
    std::string lower = lowerAscii(name);
    // An argument that is already an error makes the call an error without further messages.
    for (Expr *a : args)
        if (a->type->kind == Kind::Error)
            return errExpr(pos);
    const HostMethod *pick = nullptr;
    bool countMatched = false;
    for (const HostMethod &hm : cands) {
        // The constructor flag must match the kind of call, so method calls never select
        // constructors and constructor calls never select methods.
        if (hm.lower != lower || hm.ctor != (ctorCls != nullptr))
            continue;
        // Candidates are tried in list order and the first with the right count and all arguments
        // assignable is chosen.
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
        // When some candidate had the right count, coerce is run against the first one only to
        // emit its mismatch message; the converted arguments are discarded.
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
    // The call stores a pointer to the chosen entry's function, not a copy of it.
    h->fn = &pick->fn;
    h->self = self;
    h->cls = ctorCls;
    h->ctor = ctorCls != nullptr;
    // A constructor yields the class type, a method its return type, and a method without one
    // yields Void.
    h->type = pick->ctor ? ctorCls->type : pick->ret ? pick->ret : builtinType(Kind::Void);
    h->fresh = true;
    for (size_t k = 0; k < args.size(); ++k) {
        const Param &prm = pick->params[k];
        // Host var and out parameters have no CharRef or ArrRef forms: each needs a variable of
        // exactly the parameter's type.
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

// The number of indexes must equal the property's index parameters; each index is converted to its
// declared type.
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
    // A property without a getter is accepted only when := follows, so the node with no function
    // serves as an assignment target.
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
    // Ordinal to ordinal, as in Integer('A'), becomes an OrdCast narrowed to the target type and
    // folded when the operand is constant.
    if (t->isOrdinal() && from->isOrdinal()) {
        auto *c = mk<OrdCast>(pos);
        c->a = e;
        c->n = narrowFor(t);
        c->type = t;
        return fold(c);
    }
    // Real(x) of any number and string casts of strings or characters are plain conversions
    // through coerce.
    if (t->kind == Kind::Real && from->isNumeric())
        return coerce(e, t, pos);
    if (t->kind == Kind::String && (from->kind == Kind::String || from->kind == Kind::Char))
        return coerce(e, t, pos);
    // A class cast from a class or nil is checked at run time.
    if (t->kind == Kind::Class && (from->kind == Kind::Class || from->kind == Kind::Nil)) {
        auto *b = mk<BuiltinCall>(pos);
        b->type = t;
        b->args = {e};
        b->extra = reinterpret_cast<intptr_t>(t->cls);
        b->fn = [](Ctx &c, BuiltinCall &bc) {
            TObject *o = liveObject(c, bc.args[0]->v(c).o, bc.pos);
            auto *cls = reinterpret_cast<const ClassInfo *>(bc.extra);
            // Unlike is, a nil object passes through as nil; only a live object of the wrong class
            // raises EInvalidCast.
            if (o && cls->isInstance && !cls->isInstance(o))
                raiseAt("EInvalidCast", "Invalid class typecast", bc.pos);
            return Value::ofObj(o);
        };
        return b;
    }
    // Every other combination of types is rejected.
    error(pos, "Invalid typecast");
    return errExpr(pos);
}

} // namespace pascal
