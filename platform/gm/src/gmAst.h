#pragma once
// The syntax tree of one compile, kept in an arena that owns every node and text and
// frees them together. The parser builds it, the resolver annotates names with their
// binding, the code generator reads it. One compile, one thread.
// Invariant: the tree depth is capped by the parser (gmAstArena::kMaxDepth), so every
// recursive walk over it is bounded.

#include <cstdint>
#include <deque>
#include <string>

enum gmAstKind
{
    // expressions
    GM_AST_INT,        // m_int
    GM_AST_FLOAT,      // m_float
    GM_AST_STRING,     // m_text
    GM_AST_NULL,
    GM_AST_THIS,
    GM_AST_NAME,       // m_text; m_res after resolution
    GM_AST_TABLE,      // m_a: items (GM_AST_ITEM), linked by m_next
    GM_AST_ITEM,       // m_text set: named item; m_a: the value
    GM_AST_FUNCTION,   // m_a: params (GM_AST_NAME list), m_b: body (GM_AST_BLOCK); m_text: name hint
    GM_AST_DOT,        // m_a.m_text
    GM_AST_INDEX,      // m_a[m_b]
    GM_AST_CALL,       // m_a(args m_b...); m_a a GM_AST_DOT or GM_AST_INDEX calls with this = container
    GM_AST_METHOD,     // m_a:m_b(args m_c...), m_b a GM_AST_NAME
    GM_AST_UNARY,      // m_op (a gmOpcode: NEG, POS, BITINV, NOT) on m_a
    GM_AST_BINARY,     // m_op (a register-form gmOpcode) on m_a, m_b
    GM_AST_ANDAND,     // m_a && m_b
    GM_AST_OROR,       // m_a || m_b
    // statements
    GM_AST_BLOCK,      // m_a: statements linked by m_next
    GM_AST_EMPTY,
    GM_AST_EXPR,       // m_a
    GM_AST_ASSIGN,     // m_a target (NAME, DOT, INDEX) = m_b; m_op: -1 for '=', else the opcode of 'op='
    GM_AST_DECL,       // m_declKind name m_text [= m_b]; m_a the GM_AST_NAME target
    GM_AST_IF,         // if (m_a) m_b else m_c
    GM_AST_WHILE,      // while (m_a) m_b
    GM_AST_DO,         // do m_b while (m_a)
    GM_AST_FOR,        // for (m_a; m_b; m_c) m_d
    GM_AST_FOREACH,    // foreach (m_a and m_b in m_c) m_d; m_a null without a key
    GM_AST_BREAK,
    GM_AST_CONTINUE,
    GM_AST_RETURN,     // m_a or null
};

enum gmDeclKind
{
    GM_DECL_LOCAL,
    GM_DECL_GLOBAL,
    GM_DECL_MEMBER,
};

// Where a name lives, as the resolver found it in textual order.
struct gmNameRes
{
    enum Kind : uint8_t { GLOBAL, LOCAL, MEMBER };
    Kind m_kind = GLOBAL;
    uint8_t m_reg = 0;       // LOCAL
    bool m_newLocal = false; // this write made the local (debug data starts its range here)
};

struct gmAstNode
{
    gmAstKind m_kind;
    int m_line = 0;
    int m_op = -1;
    int m_declKind = GM_DECL_LOCAL;
    int32_t m_int = 0;
    float m_float = 0.0f;
    const std::string* m_text = nullptr;
    gmAstNode* m_a = nullptr;
    gmAstNode* m_b = nullptr;
    gmAstNode* m_c = nullptr;
    gmAstNode* m_d = nullptr;
    gmAstNode* m_next = nullptr;
    int m_depth = 1;          // height of the subtree, for the depth cap
    gmNameRes m_res;          // NAME: the binding read or written; ASSIGN with op: the read of a name target
    int m_locals = 0;         // FUNCTION: registers taken by parameters and locals
};

class gmAstArena
{
public:
    // Deeper trees are refused with a compile error, so walks stay far from the C stack limit.
    static const int kMaxDepth = 400;

    gmAstNode* Node(gmAstKind kind, int line)
    {
        m_nodes.emplace_back();
        gmAstNode* n = &m_nodes.back();
        n->m_kind = kind;
        n->m_line = line;
        return n;
    }
    const std::string* Text(const std::string& text)
    {
        m_texts.push_back(text);
        return &m_texts.back();
    }

private:
    std::deque<gmAstNode> m_nodes;    // a deque never moves its elements
    std::deque<std::string> m_texts;
};
