/*
 * Decides for each name in a function whether it is a local register, a global or a member, and
 * writes the answer into the tree. Function sets up a fresh Scope, binds the parameters and walks
 * the body through Statement and Expr, which calls Function again for a nested literal. Since a
 * binding takes effect from where the walk meets it, the order of the calls inside each case is
 * part of the result. Blocks do not open a scope: a local first bound inside an if remains bound
 * for the rest of the function.
 */
#include "gmResolver.h"

#include "gmOpcodes.h"

bool gmResolver::Fail(const gmAstNode* at, const char* message)
{
    // The first error wins; later calls only pass false along.
    if (m_error.empty())
    {
        m_error = message;
        m_errorLine = at ? at->m_line : 0;
    }
    return false;
}

bool gmResolver::Resolve(gmAstNode* function)
{
    return Function(function);
}

bool gmResolver::Function(gmAstNode* fn)
{
    Scope scope;
    Scope* outer = m_scope;
    m_scope = &scope;   // a nested function sees nothing of the outer scope: no closures
    bool ok = true;
    for (gmAstNode* p = fn->m_a; p && ok; p = p->m_next)
    {
        // BindLocal would give the second name the register of the first, and the registers would
        // no longer match the parameter positions.
        if (scope.m_bindings.count(*p->m_text))
            ok = Fail(p, "duplicate parameter name");
        else
            ok = BindLocal(p);
    }
    ok = ok && Statement(fn->m_b);
    // Parameters come first, so "function(a, b) { c = a; }" gives a, b and c registers 0, 1 and 2
    // and m_locals 3.
    fn->m_locals = scope.m_count;
    // scope lives on this call's stack, so the outer scope must be put back on failure too.
    m_scope = outer;
    return ok;
}

gmNameRes gmResolver::Read(const std::string& name) const
{
    auto it = m_scope->m_bindings.find(name);
    if (it == m_scope->m_bindings.end())
        return gmNameRes();   // an unbound name reads the global
    gmNameRes res = it->second;
    res.m_newLocal = false;
    return res;
}

bool gmResolver::BindLocal(gmAstNode* name)
{
    gmNameRes res;
    res.m_kind = gmNameRes::LOCAL;
    // A name that had a register before, perhaps prior to a "global" declaration, gets the same
    // one back and does not count as new.
    auto it = m_scope->m_localRegs.find(*name->m_text);
    if (it != m_scope->m_localRegs.end())
        res.m_reg = uint8_t(it->second);
    else
    {
        if (m_scope->m_count >= kGmMaxRegisters)
            return Fail(name, "too many local variables");
        res.m_reg = uint8_t(m_scope->m_count);
        m_scope->m_localRegs[*name->m_text] = m_scope->m_count++;
        res.m_newLocal = true;
    }
    // Only the name node that takes a new register keeps m_newLocal; the stored binding has it
    // cleared, so later uses do not look like a first one.
    name->m_res = res;
    res.m_newLocal = false;
    m_scope->m_bindings[*name->m_text] = res;
    return true;
}

// A write binds an unbound name as a local; a bound name is written where it lives.
bool gmResolver::BindWrite(gmAstNode* name)
{
    auto it = m_scope->m_bindings.find(*name->m_text);
    if (it == m_scope->m_bindings.end())
        return BindLocal(name);
    name->m_res = it->second;
    return true;
}

bool gmResolver::Statement(gmAstNode* s)
{
    if (!s)
        return true;
    switch (s->m_kind)
    {
    case GM_AST_BLOCK:
        for (gmAstNode* c = s->m_a; c; c = c->m_next)
            if (!Statement(c))
                return false;
        return true;
    case GM_AST_EMPTY:
        return true;
    case GM_AST_EXPR:
        return Expr(s->m_a);
    case GM_AST_ASSIGN:
    {
        gmAstNode* target = s->m_a;
        if (target->m_kind == GM_AST_NAME)
        {
            // The read is kept on the statement because the target node will hold the write. For
            // an unbound x, "x += 1" reads the global x and then writes a new local x.
            if (s->m_op >= 0)
                s->m_res = Read(*target->m_text);   // the read of "x op= e" comes first
            // The value is resolved before the name is bound, so in "x = x + 1" with x unbound the
            // right side still means the global.
            return Expr(s->m_b) && BindWrite(target);
        }
        return Expr(target->m_a) && (target->m_kind != GM_AST_INDEX || Expr(target->m_b)) && Expr(s->m_b);
    }
    case GM_AST_DECL:
    {
        if (!Expr(s->m_b))
            return false;
        if (s->m_declKind == GM_DECL_LOCAL)
            return BindLocal(s->m_a);
        gmNameRes res;
        res.m_kind = s->m_declKind == GM_DECL_GLOBAL ? gmNameRes::GLOBAL : gmNameRes::MEMBER;
        s->m_a->m_res = res;
        // Replaces any earlier binding of the name from here on; uses already resolved keep
        // theirs.
        m_scope->m_bindings[*s->m_text] = res;
        return true;
    }
    case GM_AST_IF:
        return Expr(s->m_a) && Statement(s->m_b) && Statement(s->m_c);
    case GM_AST_WHILE:
    case GM_AST_DO:
    case GM_AST_FOR:
    case GM_AST_FOREACH:
    {
        bool ok;
        if (s->m_kind == GM_AST_WHILE)
            ok = Expr(s->m_a);
        else if (s->m_kind == GM_AST_DO)
            ok = true;
        else if (s->m_kind == GM_AST_FOR)
            ok = Statement(s->m_a) && Expr(s->m_b) && Statement(s->m_c);
        else   // the container is read before the loop names are bound
            ok = Expr(s->m_c) && (!s->m_a || BindWrite(s->m_a)) && BindWrite(s->m_b);
        if (!ok)
            return false;
        // Loops are counted per Scope, so a break in a function literal inside a loop is rejected
        // unless that function has a loop of its own.
        ++m_scope->m_loops;
        ok = Statement(s->m_kind == GM_AST_WHILE || s->m_kind == GM_AST_DO ? s->m_b : s->m_d);
        --m_scope->m_loops;
        // The do condition comes after the body in the text, so it sees names bound there.
        return ok && (s->m_kind != GM_AST_DO || Expr(s->m_a));
    }
    case GM_AST_BREAK:
        return m_scope->m_loops > 0 || Fail(s, "'break' outside a loop");
    case GM_AST_CONTINUE:
        return m_scope->m_loops > 0 || Fail(s, "'continue' outside a loop");
    case GM_AST_RETURN:
        return Expr(s->m_a);
    default:
        return Fail(s, "bad statement");
    }
}

bool gmResolver::Expr(gmAstNode* e)
{
    if (!e)
        return true;
    switch (e->m_kind)
    {
    case GM_AST_INT:
    case GM_AST_FLOAT:
    case GM_AST_STRING:
    case GM_AST_NULL:
    case GM_AST_THIS:
        return true;
    case GM_AST_NAME:
        e->m_res = Read(*e->m_text);
        return true;
    case GM_AST_FUNCTION:
        return Function(e);
    case GM_AST_TABLE:
        for (gmAstNode* item = e->m_a; item; item = item->m_next)
            if (!Expr(item->m_a))
                return false;
        return true;
    case GM_AST_DOT:
    case GM_AST_UNARY:
        return Expr(e->m_a);
    case GM_AST_INDEX:
    case GM_AST_BINARY:
    case GM_AST_ANDAND:
    case GM_AST_OROR:
        return Expr(e->m_a) && Expr(e->m_b);
    case GM_AST_CALL:
    {
        if (!Expr(e->m_a))
            return false;
        for (gmAstNode* a = e->m_b; a; a = a->m_next)
            if (!Expr(a))
                return false;
        return true;
    }
    case GM_AST_METHOD:
    {
        // The function name in m_b is looked up as a plain name: a local if bound, otherwise by
        // the usual rules.
        if (!Expr(e->m_a) || !Expr(e->m_b))
            return false;
        for (gmAstNode* a = e->m_c; a; a = a->m_next)
            if (!Expr(a))
                return false;
        return true;
    }
    default:
        return Fail(e, "bad expression");
    }
}
