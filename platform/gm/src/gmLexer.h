#pragma once
// The script lexer: turns source bytes into tokens on demand, tracking the line of
// each token. It owns the decoded text of the current token only; the source stays
// the caller's. Used by one compile on one thread.
// Invariant: after an error Next() keeps returning GM_TOK_ERROR with the same message.

#include <cstddef>
#include <cstdint>
#include <string>

enum gmTokenType
{
    GM_TOK_END,
    GM_TOK_ERROR,
    GM_TOK_NAME,
    GM_TOK_INT,
    GM_TOK_FLOAT,
    GM_TOK_STRING,
    // keywords
    GM_TOK_IF, GM_TOK_ELSE, GM_TOK_FOR, GM_TOK_WHILE, GM_TOK_DO, GM_TOK_FOREACH, GM_TOK_IN,
    GM_TOK_AND, GM_TOK_OR, GM_TOK_NOT, GM_TOK_BREAK, GM_TOK_CONTINUE, GM_TOK_RETURN,
    GM_TOK_FUNCTION, GM_TOK_LOCAL, GM_TOK_GLOBAL, GM_TOK_MEMBER, GM_TOK_THIS, GM_TOK_NULL,
    GM_TOK_TRUE, GM_TOK_FALSE, GM_TOK_TABLE, GM_TOK_SWITCH,
    // punctuation
    GM_TOK_LPAREN, GM_TOK_RPAREN, GM_TOK_LBRACE, GM_TOK_RBRACE, GM_TOK_LBRACKET, GM_TOK_RBRACKET,
    GM_TOK_SEMI, GM_TOK_COMMA, GM_TOK_DOT, GM_TOK_COLON,
    GM_TOK_ASSIGN, GM_TOK_ADD_ASSIGN, GM_TOK_SUB_ASSIGN, GM_TOK_MUL_ASSIGN, GM_TOK_DIV_ASSIGN,
    GM_TOK_REM_ASSIGN, GM_TOK_AND_ASSIGN, GM_TOK_OR_ASSIGN, GM_TOK_XOR_ASSIGN, GM_TOK_SHL_ASSIGN,
    GM_TOK_SHR_ASSIGN,
    GM_TOK_PLUS, GM_TOK_MINUS, GM_TOK_STAR, GM_TOK_SLASH, GM_TOK_PERCENT, GM_TOK_SHL, GM_TOK_SHR,
    GM_TOK_LT, GM_TOK_LE, GM_TOK_GT, GM_TOK_GE, GM_TOK_EQ, GM_TOK_NE,
    GM_TOK_AMP, GM_TOK_CARET, GM_TOK_PIPE, GM_TOK_ANDAND, GM_TOK_OROR, GM_TOK_BANG, GM_TOK_TILDE,
};

struct gmToken
{
    gmTokenType m_type = GM_TOK_END;
    int m_line = 1;
    int32_t m_int = 0;       // GM_TOK_INT
    float m_float = 0.0f;    // GM_TOK_FLOAT
    std::string m_text;      // name, decoded string, or the error message
};

class gmLexer
{
public:
    gmLexer(const char* source, size_t length);

    // Reads the next token into token.
    void Next(gmToken& token);

    // How a token reads in an error message ("';'", "name 'x'", "end of file").
    static std::string Describe(const gmToken& token);

private:
    bool Error(gmToken& token, const char* message);
    void SkipSpaceAndComments(gmToken& token);
    void Number(gmToken& token);
    void QuotedString(gmToken& token);
    void RawString(gmToken& token);
    void CharConstant(gmToken& token);
    bool Escape(gmToken& token, std::string& out);
    int Peek(size_t ahead = 0) const;

    const char* m_src;
    size_t m_length;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_failed = false;
    std::string m_error;
    int m_errorLine = 0;
};
