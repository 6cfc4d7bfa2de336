// Statements, and the nesting and chaining limits that keep the parser and the
// evaluator within the machine stack.
#include "scripting/pascal/parser.h"
#include "scripting/pascal/engine.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <stdexcept>

namespace pascal {

// ---------------------------------------------------------------- statements

void Parser::skipToStatementEnd()
{
    // Recovery after a syntax error. It skips tokens until a statement boundary at the depth where
    // skipping began: a ';', 'until', 'except' or 'finally', or an 'end' that closes the enclosing
    // block. It never consumes the token it stops on. For example, in "foo begin a; b end; c",
    // 'begin' raises the depth to 1, so the ';' after 'a' is passed over. The 'end' brings the
    // depth back to 0, and the loop stops on the ';' before 'c'.
    int depth = 0;
    while (!is(Tok::End)) {
        Tok k = cur().kind;
        // Each of these is closed by its own 'end', so the ';' and 'end' tokens inside it belong
        // to it and not to the statement being skipped.
        if (k == Tok::kBegin || k == Tok::kTry || k == Tok::kCase || k == Tok::kRecord)
            ++depth;
        else if (k == Tok::kEnd) {
            // An 'end' at depth 0 closes a block around the bad statement, so it is left for that
            // block's parser to expect.
            if (depth == 0)
                return;
            --depth;
        } else if (depth == 0 && (k == Tok::Semi || k == Tok::kUntil || k == Tok::kExcept ||
                                  k == Tok::kFinally))
            return;
        // next() also polls the abort flag, so a long skip can still end the compile with
        // CompileStopped.
        next();
    }
}

// Statements run until one of `stops` or the end of input. The stop token is left for the caller
// to expect. Empty statements are allowed because parseStatement returns null on ';' and on the
// closing keywords. Null results are not added to the block.
Block *Parser::parseStmtList(std::initializer_list<Tok> stops)
{
    auto *b = mk<Block>(cur().pos);
    // The end of input always stops the list, so a missing closing keyword cannot make the loop
    // run past the last token.
    auto stop = [&] {
        for (Tok t : stops)
            if (is(t))
                return true;
        return is(Tok::End);
    };
    for (;;) {
        // Kept so recovery can tell whether anything was consumed since this statement began.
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
            // At the end of input there is nothing to skip. The error is passed outward so
            // enclosing levels unwind too.
            if (is(Tok::End))
                throw;
            skipToStatementEnd();
            if (accept(Tok::Semi))
                continue;
            // This prevents an endless loop. With stops {until}, a stray 'end' makes
            // parseStatement return null without consuming it, and unexpected() then fails.
            // skipToStatementEnd stops at once on that 'end', so p is unchanged and the token has
            // to be stepped over here.
            if (p == before)
                next();
            if (stop())
                break;
        }
    }
    return b;
}

// The counter is undone before reporting, because no NestingLevel is made on failure. On success,
// the returned guard is a prvalue, so no copy is made. Its destructor runs once when the caller's
// scope ends, including when a SyntaxError unwinds through it.
Parser::NestingLevel Parser::enterNesting(const char *what)
{
    if (++nesting > kMaxNesting) {
        --nesting;
        syntax(cur().pos, what);
    }
    return NestingLevel{nesting};
}

// Heights count the non-constant operators on the deepest path. For x + y + z over variables, the
// first '+' gets max(0,0)+1 = 1 and the second gets max(1,0)+1 = 2. The 1001st operator in one
// chain is refused.
int Parser::chainStep(int a, int b, const Expr *made, const Expr *left, SrcPos pos)
{
    if (made->constant)
        return 0;  // folded: nothing left to evaluate
    // binary() appended the right operand to the existing Concat on the left. Its parts are
    // evaluated in a loop, not by recursion, so the height does not grow.
    if (made == left)
        return std::max(a, b);  // one more part of the same node (string joins)
    int h = std::max(a, b) + 1;
    if (h > kMaxChained)
        syntax(pos, "Expression too complex");
    return h;
}

Stmt *Parser::parseStatement()
{
    // The guard lives until this call returns, so every statement parsed inside it counts one
    // level deeper.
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
    // These tokens end a statement instead of starting one. Returning null makes an empty
    // statement and leaves the token for the enclosing list.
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
        // unexpected() does not return, so this path needs no return value.
        unexpected("Statement");
    }
}

Stmt *Parser::parseSimpleStatement()
{
    SrcPos pos = cur().pos;
    // A name that is a member of an enclosing with's record or object is not looked up as a
    // symbol. With s null, it is parsed as an expression through parseIdent.
    Sym *s = findWith(cur().lower) ? nullptr : lookup(cur().lower);
    // Exit, Break and Continue are control-flow statements here, not calls.
    if (s && s->k == SymK::Builtin &&
        (s->builtin == Builtin::Exit || s->builtin == Builtin::Break ||
         s->builtin == Builtin::Continue)) {
        Builtin b = s->builtin;
        next();
        if (b == Builtin::Exit) {
            // The value expression is parsed before the frame is checked, so its tokens are
            // consumed even when the message is given.
            if (accept(Tok::LParen)) {
                Routine *r = frames.empty() ? nullptr : frames.back().r;
                Expr *e = parseExpr();
                expect(Tok::RParen);
                if (!r || r->ret->kind == Kind::Void) {
                    error(pos, "Exit with a value outside a function");
                    return nullptr;
                }
                // This symbol for the function result is built on the spot and never declared in
                // any scope. It refers to the result slot of the innermost routine.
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
        // loopDepth is raised only while the body of a while, repeat or for statement is parsed.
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
        // Only the innermost function being compiled may assign to its own name. An enclosing
        // routine's name, or a procedure's name, is refused.
        if (frames.empty() || frames.back().r != r || r->ret->kind == Kind::Void) {
            next();
            syntax(pos, "Left side cannot be assigned to");
        }
        // Steps over the name and the ':='.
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
    // Only calls may stand alone. An Error-typed expression after an earlier error is also kept,
    // so a second message is not given for the same mistake.
    if (dynamic_cast<UserCall *>(lhs) || dynamic_cast<HostCall *>(lhs) ||
        dynamic_cast<BuiltinCall *>(lhs) ||
        (lhs->type->kind == Kind::Error && errors > 0)) {
        if (auto *h = dynamic_cast<HostCall *>(lhs); h && h->prop)
            error(pos, "Statement expected, but a property was found");
        auto *st = mk<ExprStmt>(pos);
        st->e = lhs;
        return st;
    }
    // A statement written as "x = 1" gets a message that names the likely intended operator.
    if (is(Tok::Eq))
        syntax(cur().pos, "':=' expected but '=' found");
    error(pos, "Statement expected, but expression of type '" + typeName(lhs->type) + "' found");
    return nullptr;
}

// Compares only the node kind and the slot number, and only for plain local, global and
// reference-parameter variables. Fields, elements and every other form give false, so makeAssign
// uses a full assignment for them.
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
    // An operand that is already erroneous has been reported, so the statement is dropped without
    // another message.
    if (lhs->type->kind == Kind::Error || rhs->type->kind == Kind::Error)
        return nullptr;
    // The property read that parseIdent built is turned into a setter call. It keeps the same self
    // and index arguments and passes the coerced value as the extra argument. extraKind is Ord for
    // ordinal property types, Real for reals, and Val for everything else.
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
    // s[i] := c writes one character into the string variable itself, so the string's base must be
    // a writable designator.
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
    // Ordinal stores apply narrowFor(t) to fit the value to the target type. Plain locals and
    // globals get dedicated nodes addressed by slot; every other target goes through AssignOrd.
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
        // "s := s + a + b" parses as one Concat {s, a, b}. When its first part is the target
        // variable itself, this becomes an AppendStr of {a, b} onto s.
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
    // deepType is set only for types whose deep() holds, and is null otherwise.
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
    // A following 'else' binds to the innermost if, because a nested parseIf calls accept(kElse)
    // before this one does.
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
    // The count is restored before the error is rethrown. An outer statement list may recover from
    // it and keep parsing with the correct depth.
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
    // The position of 'until' is the one reported for a non-Boolean condition.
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
    // The counter must be a declared ordinal variable that is not a reference parameter. The
    // bounds and body are still parsed after a bad counter so their own errors are reported, but
    // the statement is then dropped.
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
    // Both bounds take the counter's type, so type mismatches are reported here.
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
    // String selectors are allowed, and their labels are compared as strings. The overlap check
    // below applies only to ordinal selectors.
    st->strings = sel->type->kind == Kind::String;
    Type *labelType = sel->type;
    if (!sel->type->isOrdinal() && !st->strings && sel->type->kind != Kind::Error)
        error(sel->pos, "Ordinal type required");
    std::vector<std::pair<int64_t, int64_t>> seen;  // ordinal labels so far, to refuse overlaps
    while (!is(Tok::kElse) && !is(Tok::kEnd) && !is(Tok::End)) {
        CaseStmt::Branch br;
        do {
            SrcPos lpos = cur().pos;
            // A label is a simple expression. Relational operators are not read as part of it.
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
        // A branch without a following ';' ends the list. A ';' just before 'else' or 'end' is
        // also accepted, because the loop re-checks those tokens.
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
    // 'on' is an identifier, not a keyword, so it is recognised by its lowered text. Without any
    // 'on', the whole except part is one catch-all list.
    if (is(Tok::Ident) && cur().lower == "on") {
        while (is(Tok::Ident) && cur().lower == "on") {
            next();
            Handler h;
            std::string varName;
            SrcPos vpos = cur().pos;
            // The optional "E:" is present only when the token after the name is ':'. The second
            // next() steps over that colon.
            if (peek().kind == Tok::Colon) {
                varName = expectIdent();
                next();
            }
            SrcPos tpos = cur().pos;
            Type *t = parseTypeRef();
            // A handler for a type that is not an exception class still parses; it uses the base
            // exception class, so the statement keeps its structure.
            if (t->kind != Kind::Class ||
                !t->cls->derivesFrom(builtinClass("exception"))) {
                if (t->kind != Kind::Error)
                    error(tpos, "Exception class expected");
                h.cls = builtinClass("exception");
            } else {
                h.cls = t->cls;
            }
            expect(Tok::kDo);
            // The handler's variable lives in its own scope, only for the handler's statement. The
            // scope is popped on both the normal path and the error path.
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
            // The handler list ends at the first handler that is not followed by ';'.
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
    // The search runs from the innermost with outward, so an inner with hides the same name in an
    // outer one. The returned pointer points into withs and is valid only until withs is next
    // resized.
    for (size_t k = withs.size(); k-- > 0;) {
        const Type *t = withs[k].type;
        if (t->kind == Kind::Record) {
            for (const auto &f : t->fields)
                if (f.first == lower)
                    return &withs[k];
            continue;
        }
        // Every object answers to Free and ClassName, whatever its class.
        if (lower == "free" || lower == "classname")
            return &withs[k];
        // Constructors are not reached through with, but methods and properties inherited from any
        // ancestor are.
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
    // The Restore guard drops exactly the entries pushed by this statement on every exit,
    // including a SyntaxError. Their names stop resolving once the statement ends.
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
            // The hidden variable takes a fresh slot in the current frame and is never declared by
            // name, so the source cannot refer to it. Its assignment is added to the block before
            // the body, so each object is evaluated once, in source order.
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
    // A bare raise, followed directly by a statement end, leaves e null.
    if (is(Tok::Semi) || is(Tok::kEnd) || is(Tok::kElse) || is(Tok::kUntil) ||
        is(Tok::kExcept) || is(Tok::kFinally))
        return st;
    Expr *e = parseExpr();
    if (e->type->kind != Kind::Class ||
        !e->type->cls->derivesFrom(builtinClass("exception"))) {
        if (e->type->kind != Kind::Error)
            error(e->pos, "Exception object expected");
        // A raise of something that is not an exception object is dropped after the message.
        return nullptr;
    }
    st->e = e;
    return st;
}

} // namespace pascal
