/*
 * Turns script source into a tree of arena nodes, with m_tok as the one unread token that every
 * grammar rule looks at and moves past. ParseProgram loops over Statement, which picks a rule by
 * that token; expressions go from Expression through Binary, Unary and Postfix to Primary, which
 * comes back to Expression for parentheses and table items. Lists such as statements, arguments
 * and parameters start in a slot of the parent node and are chained through m_next. The shared
 * m_failed flag keeps the first error, makes Accept, Expect and Enter refuse, and so unwinds the
 * rules with null results up to the top.
 */
#include "gmParser.h"

#include "gmOpcodes.h"

namespace {

// Binary operator levels, low to high; 0 means "not a binary operator".
int BinaryLevel(gmTokenType t, int& op)
{
    // op is written only when the result is non-zero, so a caller must test the level before it
    // uses op.
    switch (t)
    {
    // The logical operators have no opcode here: Binary tells them apart by token and builds their
    // own node kinds, so the -1 is not stored in the tree.
    case GM_TOK_OROR: case GM_TOK_OR: op = -1; return 1;
    case GM_TOK_ANDAND: case GM_TOK_AND: op = -1; return 2;
    // The bit operators sit below the comparisons, as in C: "a & 1 == 0" groups as "a & (1 == 0)",
    // because the right side of '&' is read from level 6 up and takes the '==' with it.
    case GM_TOK_PIPE: op = GM_OP_BITOR; return 3;
    case GM_TOK_CARET: op = GM_OP_BITXOR; return 4;
    case GM_TOK_AMP: op = GM_OP_BITAND; return 5;
    case GM_TOK_EQ: op = GM_OP_EQ; return 6;
    case GM_TOK_NE: op = GM_OP_NE; return 6;
    case GM_TOK_LT: op = GM_OP_LT; return 7;
    case GM_TOK_LE: op = GM_OP_LE; return 7;
    case GM_TOK_GT: op = GM_OP_GT; return 7;
    case GM_TOK_GE: op = GM_OP_GE; return 7;
    case GM_TOK_SHL: op = GM_OP_SHL; return 8;
    case GM_TOK_SHR: op = GM_OP_SHR; return 8;
    case GM_TOK_PLUS: op = GM_OP_ADD; return 9;
    case GM_TOK_MINUS: op = GM_OP_SUB; return 9;
    case GM_TOK_STAR: op = GM_OP_MUL; return 10;
    case GM_TOK_SLASH: op = GM_OP_DIV; return 10;
    case GM_TOK_PERCENT: op = GM_OP_REM; return 10;
    default: return 0;
    }
}

// The opcode of a compound assignment, -1 for plain '=', -2 for no assignment at all.
int AssignOp(gmTokenType t)
{
    // The two negative results must stay outside the opcode range: SimpleStatement tests for them,
    // and the resolver takes m_op >= 0 to mean a compound assignment.
    switch (t)
    {
    case GM_TOK_ASSIGN: return -1;
    case GM_TOK_ADD_ASSIGN: return GM_OP_ADD;
    case GM_TOK_SUB_ASSIGN: return GM_OP_SUB;
    case GM_TOK_MUL_ASSIGN: return GM_OP_MUL;
    case GM_TOK_DIV_ASSIGN: return GM_OP_DIV;
    case GM_TOK_REM_ASSIGN: return GM_OP_REM;
    case GM_TOK_AND_ASSIGN: return GM_OP_BITAND;
    case GM_TOK_OR_ASSIGN: return GM_OP_BITOR;
    case GM_TOK_XOR_ASSIGN: return GM_OP_BITXOR;
    case GM_TOK_SHL_ASSIGN: return GM_OP_SHL;
    case GM_TOK_SHR_ASSIGN: return GM_OP_SHR;
    default: return -2;
    }
}

// A function literal stored under a name is named after it (for run-time messages).
void NameFunction(gmAstNode* value, const std::string* name)
{
    // Only a literal that is itself the whole value gets the name; in "f = g(function() {})" the
    // value is a call, so the inner function stays unnamed. A name that is already set is kept.
    if (value && value->m_kind == GM_AST_FUNCTION && !value->m_text)
        value->m_text = name;
}

}  // namespace

gmParser::gmParser(const char* source, size_t length, gmAstArena& arena) : m_lexer(source, length), m_arena(arena)
{
    // Loads the first token, since the rules look at m_tok before they read anything.
    Advance();
}

// Moves m_tok to the next token, taking the one PeekAhead already read before asking the lexer
// again, so no token is lost or read twice. A lexer error becomes the parse error here, when its
// token turns current, and not while it is only peeked at.
void gmParser::Advance()
{
    if (m_hasAhead)
    {
        m_tok = m_ahead;
        m_hasAhead = false;
    }
    else
        m_lexer.Next(m_tok);
    if (m_tok.m_type == GM_TOK_ERROR && !m_failed)
    {
        m_failed = true;
        m_error = m_tok.m_text;
        m_errorLine = m_tok.m_line;
    }
}

// Reads one token beyond m_tok and leaves m_tok as it is. Repeated calls give the same token until
// Advance consumes it; one token is all the lookahead there is.
const gmToken& gmParser::PeekAhead()
{
    if (!m_hasAhead)
    {
        m_lexer.Next(m_ahead);
        m_hasAhead = true;
    }
    return m_ahead;
}

bool gmParser::Fail(const char* message)
{
    // Later failures are mostly consequences of the first one, so they must not overwrite its
    // message and line.
    if (!m_failed)
    {
        m_failed = true;
        m_error = message;
        m_errorLine = m_tok.m_line;
    }
    // The constant false lets bool rules write "return Fail(...)"; rules that return a node add ",
    // nullptr" after the call.
    return false;
}

bool gmParser::Fail(const std::string& message) { return Fail(message.c_str()); }

// Consumes the token only if it matches. True does not promise that the parse is still good,
// because the Advance inside may have met a lexer error; callers find out at their next Expect,
// Expression or m_failed test.
bool gmParser::Accept(gmTokenType type)
{
    if (m_failed || m_tok.m_type != type)
        return false;
    Advance();
    return true;
}

bool gmParser::Expect(gmTokenType type, const char* what)
{
    if (m_failed)
        return false;
    if (m_tok.m_type == type)
    {
        Advance();
        // The wanted token was there, but the one after it may be a lexer error, which has to stop
        // the caller as well.
        return !m_failed;
    }
    return Fail(std::string("expected ") + what + ", found " + gmLexer::Describe(m_tok));
}

// Counts one level of recursion so that deeply nested source ends in an error and not in a stack
// overflow. Each successful Enter needs exactly one Leave.
bool gmParser::Enter()
{
    if (m_failed)
        return false;
    if (++m_nesting > gmAstArena::kMaxDepth)
    {
        // A caller whose Enter fails returns without calling Leave, so the count is taken back
        // here.
        --m_nesting;
        return Fail("nesting too deep");
    }
    return true;
}

// Raises n's depth to one more than the child's. This limits the height of the tree, which
// m_nesting does not see: "a + b + c + ..." is read by a loop without deeper recursion, yet each
// '+' puts the tree so far under a new node. Passes that walk the tree recursively depend on the
// limit.
void gmParser::Depth(gmAstNode* n, const gmAstNode* child)
{
    if (child && child->m_depth + 1 > n->m_depth)
    {
        n->m_depth = child->m_depth + 1;
        if (n->m_depth > gmAstArena::kMaxDepth)
            Fail("expression too complex");
    }
}

// Builds a node and takes its depth from the four direct children. Only the head of an m_next list
// is seen this way, so code that appends to a list calls Depth for each element. The node is
// returned even when Depth has failed the parse, which is why callers test m_failed afterwards.
gmAstNode* gmParser::Node(gmAstKind kind, int line, gmAstNode* a, gmAstNode* b, gmAstNode* c, gmAstNode* d)
{
    gmAstNode* n = m_arena.Node(kind, line);
    n->m_a = a;
    n->m_b = b;
    n->m_c = c;
    n->m_d = d;
    Depth(n, a);
    Depth(n, b);
    Depth(n, c);
    Depth(n, d);
    return n;
}

gmAstNode* gmParser::ParseProgram()
{
    gmAstNode* body = Node(GM_AST_BLOCK, m_tok.m_line);
    // tail points at the link to fill next: first the block's m_a, then the m_next of the last
    // statement. Appending thus needs no special case for an empty list and keeps source order.
    gmAstNode** tail = &body->m_a;
    while (!m_failed && m_tok.m_type != GM_TOK_END)
    {
        gmAstNode* s = Statement();
        if (!s)
            break;
        Depth(body, s);
        *tail = s;
        tail = &s->m_next;
    }
    if (m_failed)
        return nullptr;
    // The root has no parameters, so m_a is null and the body goes in m_b, the same layout
    // Function gives a literal.
    gmAstNode* root = Node(GM_AST_FUNCTION, 1, nullptr, body);
    return m_failed ? nullptr : root;
}

gmAstNode* gmParser::Block()
{
    int line = m_tok.m_line;
    if (!Expect(GM_TOK_LBRACE, "'{'"))
        return nullptr;
    gmAstNode* block = Node(GM_AST_BLOCK, line);
    gmAstNode** tail = &block->m_a;
    while (!m_failed && m_tok.m_type != GM_TOK_RBRACE)
    {
        // Without this test the end of the file would go to Statement, which would complain about
        // a missing expression and not about the open brace.
        if (m_tok.m_type == GM_TOK_END)
        {
            Fail("expected '}', found end of file");
            return nullptr;
        }
        gmAstNode* s = Statement();
        if (!s)
            return nullptr;
        Depth(block, s);
        *tail = s;
        tail = &s->m_next;
    }
    if (!Expect(GM_TOK_RBRACE, "'}'"))
        return nullptr;
    return m_failed ? nullptr : block;
}

// Parses one statement of any kind, nested ones included. The rules it calls return to the single
// Leave at the end, so nothing in the switch may return directly, or m_nesting would stay one too
// high.
gmAstNode* gmParser::Statement()
{
    if (!Enter())
        return nullptr;
    gmAstNode* s = nullptr;
    int line = m_tok.m_line;
    switch (m_tok.m_type)
    {
    // A '{' at the start of a statement is a block; it opens a table only where an expression is
    // expected.
    case GM_TOK_LBRACE: s = Block(); break;
    case GM_TOK_SEMI:
        Advance();
        s = Node(GM_AST_EMPTY, line);
        break;
    case GM_TOK_IF: s = If(); break;
    case GM_TOK_WHILE: s = While(); break;
    case GM_TOK_DO: s = Do(); break;
    case GM_TOK_FOR: s = For(); break;
    case GM_TOK_FOREACH: s = Foreach(); break;
    case GM_TOK_RETURN: s = Return(); break;
    case GM_TOK_BREAK:
    case GM_TOK_CONTINUE:
    {
        gmAstKind kind = m_tok.m_type == GM_TOK_BREAK ? GM_AST_BREAK : GM_AST_CONTINUE;
        Advance();
        s = Node(kind, line);
        if (!Expect(GM_TOK_SEMI, "';'"))
            s = nullptr;
        break;
    }
    case GM_TOK_LOCAL:
    case GM_TOK_GLOBAL:
    case GM_TOK_MEMBER: s = Declaration(); break;
    case GM_TOK_SWITCH: Fail("'switch' is not supported, use 'if' and 'else if'"); break;
    default:
        s = SimpleStatement();
        if (s && !Expect(GM_TOK_SEMI, "';'"))
            s = nullptr;
        break;
    }
    Leave();
    return m_failed ? nullptr : s;
}

// An assignment or an expression, without the ';' (shared with the for header).
gmAstNode* gmParser::SimpleStatement()
{
    int line = m_tok.m_line;
    // The left side is read as a full expression first, since "a.b[i]" looks the same whether or
    // not an assignment operator follows. Only then is it checked to be a name, a member or an
    // index.
    gmAstNode* target = Expression();
    if (!target)
        return nullptr;
    int op = AssignOp(m_tok.m_type);
    if (op == -2)
        return Node(GM_AST_EXPR, line, target);
    if (target->m_kind == GM_AST_THIS)
        return Fail("cannot assign to 'this'"), nullptr;
    if (target->m_kind != GM_AST_NAME && target->m_kind != GM_AST_DOT && target->m_kind != GM_AST_INDEX)
        return Fail("cannot assign to this expression"), nullptr;
    Advance();
    gmAstNode* value = Expression();
    if (!value)
        return nullptr;
    // Names and members carry their name in m_text, so "x.run = function() {}" calls the function
    // "run". An index target has a key expression and no such text, and a compound assignment does
    // not simply store the function.
    if (op == -1 && target->m_kind != GM_AST_INDEX)
        NameFunction(value, target->m_text);
    gmAstNode* s = Node(GM_AST_ASSIGN, line, target, value);
    s->m_op = op;
    return s;
}

gmAstNode* gmParser::Declaration()
{
    int line = m_tok.m_line;
    int kind = m_tok.m_type == GM_TOK_LOCAL ? GM_DECL_LOCAL : m_tok.m_type == GM_TOK_GLOBAL ? GM_DECL_GLOBAL : GM_DECL_MEMBER;
    Advance();
    if (m_tok.m_type != GM_TOK_NAME)
        return Fail("expected a name, found " + gmLexer::Describe(m_tok)), nullptr;
    gmAstNode* name = NameNode();
    gmAstNode* value = nullptr;
    // Only a plain '=' may follow the name; "local x += 1" fails at the ';' check. Without an
    // initializer the value slot stays null.
    if (Accept(GM_TOK_ASSIGN))
    {
        value = Expression();
        if (!value)
            return nullptr;
        NameFunction(value, name->m_text);
    }
    if (!Expect(GM_TOK_SEMI, "';'"))
        return nullptr;
    gmAstNode* s = Node(GM_AST_DECL, line, name, value);
    s->m_declKind = kind;
    s->m_text = name->m_text;
    return s;
}

// "(" expression ")", the condition of if, while and do-while.
gmAstNode* gmParser::Condition()
{
    if (!Expect(GM_TOK_LPAREN, "'('"))
        return nullptr;
    gmAstNode* cond = Expression();
    if (!cond || !Expect(GM_TOK_RPAREN, "')'"))
        return nullptr;
    return cond;
}

gmAstNode* gmParser::If()
{
    int line = m_tok.m_line;
    Advance();
    gmAstNode* cond = Condition();
    if (!cond)
        return nullptr;
    gmAstNode* then = Statement();
    if (!then)
        return nullptr;
    gmAstNode* otherwise = nullptr;
    // The innermost open if sees the else first and takes it. "else if" is simply another if as
    // the else statement, so each link of a long chain adds to the nesting count.
    if (Accept(GM_TOK_ELSE))
    {
        otherwise = Statement();
        if (!otherwise)
            return nullptr;
    }
    return Node(GM_AST_IF, line, cond, then, otherwise);
}

gmAstNode* gmParser::While()
{
    int line = m_tok.m_line;
    Advance();
    gmAstNode* cond = Condition();
    if (!cond)
        return nullptr;
    gmAstNode* body = Statement();
    return body ? Node(GM_AST_WHILE, line, cond, body) : nullptr;
}

gmAstNode* gmParser::Do()
{
    int line = m_tok.m_line;
    Advance();
    gmAstNode* body = Statement();
    if (!body || !Expect(GM_TOK_WHILE, "'while'"))
        return nullptr;
    gmAstNode* cond = Condition();
    if (!cond || !Expect(GM_TOK_SEMI, "';'"))
        return nullptr;
    // The slots are the same as for while, condition in m_a and body in m_b, although the body is
    // read first.
    return Node(GM_AST_DO, line, cond, body);
}

gmAstNode* gmParser::For()
{
    int line = m_tok.m_line;
    Advance();
    if (!Expect(GM_TOK_LPAREN, "'('"))
        return nullptr;
    gmAstNode* init = nullptr;
    gmAstNode* cond = nullptr;
    gmAstNode* step = nullptr;
    // Each header part may be missing and then stays null, so "for (;;)" yields a node with only
    // its body in m_d. Null from a part that is present means an error.
    if (m_tok.m_type != GM_TOK_SEMI && !(init = SimpleStatement()))
        return nullptr;
    if (!Expect(GM_TOK_SEMI, "';'"))
        return nullptr;
    if (m_tok.m_type != GM_TOK_SEMI && !(cond = Expression()))
        return nullptr;
    if (!Expect(GM_TOK_SEMI, "';'"))
        return nullptr;
    if (m_tok.m_type != GM_TOK_RPAREN && !(step = SimpleStatement()))
        return nullptr;
    if (!Expect(GM_TOK_RPAREN, "')'"))
        return nullptr;
    gmAstNode* body = Statement();
    return body ? Node(GM_AST_FOR, line, init, cond, step, body) : nullptr;
}

gmAstNode* gmParser::Foreach()
{
    int line = m_tok.m_line;
    Advance();
    if (!Expect(GM_TOK_LPAREN, "'('"))
        return nullptr;
    if (m_tok.m_type != GM_TOK_NAME)
        return Fail("expected a name, found " + gmLexer::Describe(m_tok)), nullptr;
    gmAstNode* key = nullptr;
    // With one name, that name is the value. If GM_TOK_AND follows, the first name turns out to be
    // the key and the second is the value; a null m_a therefore means that no key was asked for.
    gmAstNode* value = NameNode();
    if (Accept(GM_TOK_AND))
    {
        key = value;
        if (m_tok.m_type != GM_TOK_NAME)
            return Fail("expected a name, found " + gmLexer::Describe(m_tok)), nullptr;
        value = NameNode();
    }
    if (!Expect(GM_TOK_IN, "'in'"))
        return nullptr;
    gmAstNode* container = Expression();
    if (!container || !Expect(GM_TOK_RPAREN, "')'"))
        return nullptr;
    gmAstNode* body = Statement();
    return body ? Node(GM_AST_FOREACH, line, key, value, container, body) : nullptr;
}

gmAstNode* gmParser::Return()
{
    int line = m_tok.m_line;
    Advance();
    gmAstNode* value = nullptr;
    // "return;" leaves the value null.
    if (m_tok.m_type != GM_TOK_SEMI && !(value = Expression()))
        return nullptr;
    if (!Expect(GM_TOK_SEMI, "';'"))
        return nullptr;
    return Node(GM_AST_RETURN, line, value);
}

// The entry point for a full expression at the lowest level. Parentheses, arguments, index keys
// and table items all come through here, so its Enter counts their nesting.
gmAstNode* gmParser::Expression()
{
    if (!Enter())
        return nullptr;
    gmAstNode* e = Binary(1);
    Leave();
    return m_failed ? nullptr : e;
}

// Precedence climbing: operators of level >= minLevel, all left-associative.
gmAstNode* gmParser::Binary(int minLevel)
{
    gmAstNode* left = Unary();
    while (left && !m_failed)
    {
        int op;
        int level = BinaryLevel(m_tok.m_type, op);
        if (level == 0 || level < minLevel)
            break;
        gmTokenType t = m_tok.m_type;
        int line = m_tok.m_line;
        Advance();
        // Asking for one level more makes equal operators group to the left. In "a - b - c" the
        // right side of the first '-' is Binary(10), which stops at the second '-' (level 9) with
        // just b; the loop then builds (a - b) - c. In "a + b * c" the same Binary(10) accepts '*'
        // and returns b * c. As minLevel rises with each call, this recursion is at most a few
        // levels deep and needs no Enter.
        gmAstNode* right = Binary(level + 1);
        if (!right)
            return nullptr;
        if (t == GM_TOK_OROR || t == GM_TOK_OR)
            left = Node(GM_AST_OROR, line, left, right);
        else if (t == GM_TOK_ANDAND || t == GM_TOK_AND)
            left = Node(GM_AST_ANDAND, line, left, right);
        else
        {
            left = Node(GM_AST_BINARY, line, left, right);
            left->m_op = op;
        }
    }
    return m_failed ? nullptr : left;
}

// Prefix operators bind tighter than the binary ones and looser than the postfix ones: "-a.b"
// negates a.b, and "-a * b" is (-a) * b. A negative number is a negation node over a positive
// literal.
gmAstNode* gmParser::Unary()
{
    int op = -1;
    switch (m_tok.m_type)
    {
    case GM_TOK_MINUS: op = GM_OP_NEG; break;
    case GM_TOK_PLUS: op = GM_OP_POS; break;
    case GM_TOK_BANG:
    case GM_TOK_NOT: op = GM_OP_NOT; break;
    case GM_TOK_TILDE: op = GM_OP_BITINV; break;
    default: return Postfix();
    }
    int line = m_tok.m_line;
    Advance();
    // The recursion below does not pass through Expression, so a long run such as "!!!!x" has to
    // be counted here.
    if (!Enter())
        return nullptr;
    gmAstNode* operand = Unary();
    Leave();
    if (!operand)
        return nullptr;
    gmAstNode* n = Node(GM_AST_UNARY, line, operand);
    n->m_op = op;
    return m_failed ? nullptr : n;
}

// Wraps the primary expression in one node per suffix, left to right: "a.b(c)[d]" becomes an index
// of a call of a member of a. The line is taken before Accept moves on, so each node gets the line
// of its own suffix.
gmAstNode* gmParser::Postfix()
{
    gmAstNode* e = Primary();
    while (e && !m_failed)
    {
        int line = m_tok.m_line;
        if (Accept(GM_TOK_DOT))
        {
            if (m_tok.m_type != GM_TOK_NAME)
                return Fail("expected a member name, found " + gmLexer::Describe(m_tok)), nullptr;
            gmAstNode* dot = Node(GM_AST_DOT, line, e);
            dot->m_text = m_arena.Text(m_tok.m_text);
            Advance();
            e = dot;
        }
        else if (Accept(GM_TOK_LBRACKET))
        {
            gmAstNode* key = Expression();
            if (!key || !Expect(GM_TOK_RBRACKET, "']'"))
                return nullptr;
            e = Node(GM_AST_INDEX, line, e, key);
        }
        else if (Accept(GM_TOK_LPAREN))
        {
            // The call node is made before its arguments are read, so that Arguments can append to
            // it and raise its depth as it goes.
            gmAstNode* call = Node(GM_AST_CALL, line, e);
            int count = 0;
            if (!Arguments(call, count))
                return nullptr;
            call->m_int = count;
            e = call;
        }
        else if (Accept(GM_TOK_COLON))
        {
            if (m_tok.m_type != GM_TOK_NAME)
                return Fail("expected a function name after ':', found " + gmLexer::Describe(m_tok)), nullptr;
            // The function after ':' is an ordinary name node, not a member lookup: the resolver
            // reads it like any other name. The object goes in m_a, the function in m_b and the
            // arguments in m_c.
            gmAstNode* fn = NameNode();
            if (!Expect(GM_TOK_LPAREN, "'('"))
                return nullptr;
            gmAstNode* call = Node(GM_AST_METHOD, line, e, fn);
            int count = 0;
            if (!Arguments(call, count))
                return nullptr;
            call->m_int = count;
            e = call;
        }
        else
            break;
    }
    return m_failed ? nullptr : e;
}

// Reads "a, b, c)" after the '(' into call's argument list (m_b for CALL, m_c for METHOD).
gmAstNode* gmParser::Arguments(gmAstNode* call, int& count)
{
    gmAstNode** tail = call->m_kind == GM_AST_CALL ? &call->m_b : &call->m_c;
    if (Accept(GM_TOK_RPAREN))
        return call;
    for (;;)
    {
        gmAstNode* arg = Expression();
        if (!arg)
            return nullptr;
        Depth(call, arg);
        *tail = arg;
        tail = &arg->m_next;
        ++count;
        // After a comma another argument must follow, so "f(a,)" is an error, while a table
        // accepts the trailing comma.
        if (Accept(GM_TOK_COMMA))
            continue;
        if (!Expect(GM_TOK_RPAREN, "')'"))
            return nullptr;
        return m_failed ? nullptr : call;
    }
}

// Callers check that m_tok is a name before they call this. The text has to be taken before
// Advance overwrites m_tok.
gmAstNode* gmParser::NameNode()
{
    gmAstNode* n = Node(GM_AST_NAME, m_tok.m_line);
    n->m_text = m_arena.Text(m_tok.m_text);
    Advance();
    return n;
}

gmAstNode* gmParser::Primary()
{
    int line = m_tok.m_line;
    gmAstNode* n = nullptr;
    switch (m_tok.m_type)
    {
    case GM_TOK_INT:
        n = Node(GM_AST_INT, line);
        n->m_int = m_tok.m_int;
        Advance();
        break;
    case GM_TOK_FLOAT:
        n = Node(GM_AST_FLOAT, line);
        n->m_float = m_tok.m_float;
        Advance();
        break;
    case GM_TOK_STRING:
        n = Node(GM_AST_STRING, line);
        n->m_text = m_arena.Text(m_tok.m_text);
        Advance();
        break;
    // There is no boolean node: true and false become the integers 1 and 0.
    case GM_TOK_TRUE:
    case GM_TOK_FALSE:
        n = Node(GM_AST_INT, line);
        n->m_int = m_tok.m_type == GM_TOK_TRUE ? 1 : 0;
        Advance();
        break;
    case GM_TOK_NULL:
        n = Node(GM_AST_NULL, line);
        Advance();
        break;
    case GM_TOK_THIS:
        n = Node(GM_AST_THIS, line);
        Advance();
        break;
    case GM_TOK_NAME: n = NameNode(); break;
    // Parentheses leave no node of their own; the grouping shows only in the shape of the tree.
    case GM_TOK_LPAREN:
        Advance();
        n = Expression();
        if (n && !Expect(GM_TOK_RPAREN, "')'"))
            n = nullptr;
        break;
    case GM_TOK_LBRACE:
        Advance();
        n = Table(GM_TOK_RBRACE);
        break;
    case GM_TOK_TABLE:
        Advance();
        if (Expect(GM_TOK_LPAREN, "'('"))
            n = Table(GM_TOK_RPAREN);
        break;
    case GM_TOK_FUNCTION: n = Function(); break;
    case GM_TOK_SWITCH: Fail("'switch' is not supported, use 'if' and 'else if'"); break;
    default: Fail("expected an expression, found " + gmLexer::Describe(m_tok)); break;
    }
    return m_failed ? nullptr : n;
}

// Items up to close (after the opening token): "value" or "name = value", ',' between,
// a trailing ',' allowed.
gmAstNode* gmParser::Table(gmTokenType close)
{
    gmAstNode* table = Node(GM_AST_TABLE, m_tok.m_line);
    gmAstNode** tail = &table->m_a;
    const char* closeText = close == GM_TOK_RBRACE ? "'}'" : "')'";
    while (!m_failed && m_tok.m_type != close)
    {
        gmAstNode* item = Node(GM_AST_ITEM, m_tok.m_line);
        // A leading name may also start a plain value, so one token of lookahead decides: "{a =
        // 1}" is a named item, "{a}" and "{a == 1}" are values.
        if (m_tok.m_type == GM_TOK_NAME && PeekAhead().m_type == GM_TOK_ASSIGN)
        {
            item->m_text = m_arena.Text(m_tok.m_text);
            // Two steps, one over the name and one over the '='.
            Advance();
            Advance();
        }
        gmAstNode* value = Expression();
        if (!value)
            return nullptr;
        // m_text is null for an item without a name, which is how later passes can tell the two
        // forms apart.
        if (item->m_text)
            NameFunction(value, item->m_text);
        item->m_a = value;
        Depth(item, value);
        Depth(table, item);
        *tail = item;
        tail = &item->m_next;
        if (!Accept(GM_TOK_COMMA))
            break;
    }
    if (!Expect(close, closeText))
        return nullptr;
    return m_failed ? nullptr : table;
}

// Builds a function node with the parameter names in m_a, their count in m_int and the body in
// m_b. It has no name of its own; NameFunction may add one once the literal is stored.
gmAstNode* gmParser::Function()
{
    int line = m_tok.m_line;
    Advance();
    if (!Expect(GM_TOK_LPAREN, "'('"))
        return nullptr;
    gmAstNode* fn = Node(GM_AST_FUNCTION, line);
    gmAstNode** tail = &fn->m_a;
    int count = 0;
    if (!Accept(GM_TOK_RPAREN))
    {
        for (;;)
        {
            if (m_tok.m_type != GM_TOK_NAME)
                return Fail("expected a parameter name, found " + gmLexer::Describe(m_tok)), nullptr;
            gmAstNode* p = NameNode();
            *tail = p;
            tail = &p->m_next;
            ++count;
            if (Accept(GM_TOK_COMMA))
                continue;
            if (!Expect(GM_TOK_RPAREN, "')'"))
                return nullptr;
            break;
        }
    }
    if (m_failed)
        return nullptr;
    // Checked once the whole list has been read, and before the body is parsed.
    if (count > kGmMaxParams)
        return Fail("too many parameters"), nullptr;
    fn->m_int = count;
    gmAstNode* body = Block();
    if (!body)
        return nullptr;
    fn->m_b = body;
    Depth(fn, body);
    return m_failed ? nullptr : fn;
}
