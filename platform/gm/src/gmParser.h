#pragma once
// The script parser: recursive descent over the lexer's tokens, binary operators by
// precedence climbing, into a tree in the caller's arena. The whole source becomes one
// function node (the library's root). The first error stops the parse. One compile,
// one thread; recursion and tree depth are capped (gmAstArena::kMaxDepth).

#include "gmAst.h"
#include "gmLexer.h"

#include <string>

class gmParser
{
public:
    gmParser(const char* source, size_t length, gmAstArena& arena);

    // The root function node, or null on an error (see Error/ErrorLine).
    gmAstNode* ParseProgram();

    const std::string& Error() const { return m_error; }
    int ErrorLine() const { return m_errorLine; }

private:
    void Advance();
    const gmToken& PeekAhead();
    bool Accept(gmTokenType type);
    bool Expect(gmTokenType type, const char* what);
    bool Fail(const char* message);
    bool Fail(const std::string& message);
    bool Enter();
    void Leave() { --m_nesting; }
    gmAstNode* Node(gmAstKind kind, int line, gmAstNode* a = nullptr, gmAstNode* b = nullptr,
                    gmAstNode* c = nullptr, gmAstNode* d = nullptr);
    void Depth(gmAstNode* n, const gmAstNode* child);

    gmAstNode* Statement();   // a loop or if body is any statement: a block or a single one
    gmAstNode* Block();
    gmAstNode* SimpleStatement();
    gmAstNode* Declaration();
    gmAstNode* Condition();
    gmAstNode* If();
    gmAstNode* While();
    gmAstNode* Do();
    gmAstNode* For();
    gmAstNode* Foreach();
    gmAstNode* Return();

    gmAstNode* Expression();
    gmAstNode* Binary(int minLevel);
    gmAstNode* Unary();
    gmAstNode* Postfix();
    gmAstNode* Primary();
    gmAstNode* Arguments(gmAstNode* into, int& count);
    gmAstNode* Table(gmTokenType close);
    gmAstNode* Function();
    gmAstNode* NameNode();

    gmLexer m_lexer;
    gmAstArena& m_arena;
    gmToken m_tok;
    gmToken m_ahead;
    bool m_hasAhead = false;
    int m_nesting = 0;
    bool m_failed = false;
    std::string m_error;
    int m_errorLine = 0;
};
