// The lexer's literal rules and line tracking.
#include "gmLexer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Returns only the first token and ignores the rest. Callers read the token after the lexer and
// usually the source are gone, so its text must not point into either.
gmToken First(const std::string& source)
{
    gmLexer lexer(source.data(), source.size());
    gmToken t;
    lexer.Next(t);
    return t;
}

TEST(CompilerLexer, IntegerLiterals)
{
    struct Case
    {
        const char* m_text;
        int32_t m_value;
    };
    // Character constants pack their bytes with the first one highest: 'AB' is 65 * 256 + 66 =
    // 0x4142. An escape counts as one byte, so '\x41\0' gives 0x4100.
    const Case cases[] = {
        { "0", 0 },
        { "2147483647", 2147483647 },
        { "2147483648", INT32_MIN },        // read as 32 bits unsigned, taken as signed
        { "4294967295", -1 },
        { "0xFFFFFFFF", -1 },
        { "0x1F", 31 },
        { "0X1f", 31 },
        { "0b101", 5 },
        { "0B11111111111111111111111111111111", -1 },
        { "'A'", 65 },
        { "'AB'", 0x4142 },
        { "'ABCD'", 0x41424344 },
        { "'\\n'", 10 },
        { "'\\x41\\0'", 0x4100 },
        { "'\\''", 39 },
        { "'\xC3\xA9'", 0xC3A9 },           // bytes, unsigned
        { "true", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        gmToken t = First(c.m_text);
        // A keyword has a token type of its own, so this row ends here and does not reach the
        // integer checks.
        if (std::strcmp(c.m_text, "true") == 0)
        {
            EXPECT_EQ(GM_TOK_TRUE, t.m_type);
            continue;
        }
        ASSERT_EQ(GM_TOK_INT, t.m_type) << t.m_text;
        EXPECT_EQ(c.m_value, t.m_int);
    }
}

TEST(CompilerLexer, FloatLiteralsRoundToThirtyTwoBits)
{
    struct Case
    {
        const char* m_text;
        float m_value;
    };
    // 16777217 is 2^24 + 1, which a 32-bit float cannot hold, so it rounds to 16777216. 1e39 is
    // above the largest float and becomes infinity.
    const Case cases[] = {
        { "1.5", 1.5f },   { "1.", 1.0f },     { ".5", 0.5f },         { "1e3", 1000.0f },
        { "1.0f", 1.0f },  { "2.5e-5", 2.5e-5f }, { "1E+2", 100.0f },   { "16777217.0", 16777216.0f },
        { "0.1", 0.1f },   { "1e39", HUGE_VALF }, { "1.5F", 1.5f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        gmToken t = First(c.m_text);
        ASSERT_EQ(GM_TOK_FLOAT, t.m_type) << t.m_text;
        EXPECT_EQ(c.m_value, t.m_float);
    }
}

TEST(CompilerLexer, StringEscapesAndRawStrings)
{
    struct Case
    {
        const char* m_text;
        // A std::string, because one expected value contains a NUL and has to be compared over its
        // full length of 3.
        std::string m_value;
    };
    // A hex escape takes one or two digits, so \x4 alone is byte 4, and \x with no digit is just
    // "x". In a raw string a backslash is ordinary, and two backquotes stand for one.
    const Case cases[] = {
        { "\"a\\tb\"", "a\tb" },
        { "\"\\n\\r\\\\\\\"\\'\"", "\n\r\\\"'" },
        { "\"\\a\\b\\f\\v\"", "\a\b\f\v" },
        { "\"x\\0y\"", std::string("x\0y", 3) },
        { "\"\\x41\\x4a\\x4\"", "AJ\x04" },
        { "\"\\q\\x\"", "qx" },             // any other escaped character stands for itself
        { "`raw \\n \"text\"`", "raw \\n \"text\"" },
        { "`with ``quote```", "with `quote`" },
        { "`two\nlines`", "two\nlines" },
        { "\"\"", "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        gmToken t = First(c.m_text);
        ASSERT_EQ(GM_TOK_STRING, t.m_type) << t.m_text;
        EXPECT_EQ(c.m_value, t.m_text);
    }
}

TEST(CompilerLexer, TracksLinesThroughCommentsAndRawStrings)
{
    const std::string source =
        "a // comment\n"
        "/* one\n two */ b\n"
        "`x\ny\n` c\r\n"
        "\n"
        "d";
    gmLexer lexer(source.data(), source.size());
    std::vector<std::pair<gmTokenType, int>> got;
    for (;;)
    {
        gmToken t;
        lexer.Next(t);
        got.push_back({ t.m_type, t.m_line });
        // An error token ends the loop as well, so a lexer fault shows up as a mismatch and not as
        // an endless loop.
        if (t.m_type == GM_TOK_END || t.m_type == GM_TOK_ERROR)
            break;
    }
    // A token that spans several lines carries the line where it starts: the raw string is 4, not
    // 6.
    std::vector<std::pair<gmTokenType, int>> want = {
        { GM_TOK_NAME, 1 }, { GM_TOK_NAME, 3 }, { GM_TOK_STRING, 4 }, { GM_TOK_NAME, 6 },
        { GM_TOK_NAME, 8 }, { GM_TOK_END, 8 },
    };
    EXPECT_EQ(want, got);
}

TEST(CompilerLexer, OperatorsTakeTheLongestMatch)
{
    const std::string source = "<<= >>= << >> <= >= == != && || += & | ^ ~ ! = < >";
    // Same order as the operators in source. Taking the shortest match would split "<<=" into
    // several tokens and shift all that follow.
    const gmTokenType want[] = {
        GM_TOK_SHL_ASSIGN, GM_TOK_SHR_ASSIGN, GM_TOK_SHL, GM_TOK_SHR, GM_TOK_LE, GM_TOK_GE, GM_TOK_EQ,
        GM_TOK_NE, GM_TOK_ANDAND, GM_TOK_OROR, GM_TOK_ADD_ASSIGN, GM_TOK_AMP, GM_TOK_PIPE, GM_TOK_CARET,
        GM_TOK_TILDE, GM_TOK_BANG, GM_TOK_ASSIGN, GM_TOK_LT, GM_TOK_GT, GM_TOK_END,
    };
    gmLexer lexer(source.data(), source.size());
    for (gmTokenType w : want)
    {
        gmToken t;
        lexer.Next(t);
        EXPECT_EQ(w, t.m_type) << gmLexer::Describe(t);
    }
}

TEST(CompilerLexer, KeywordsAreCaseSensitive)
{
    EXPECT_EQ(GM_TOK_WHILE, First("while").m_type);
    EXPECT_EQ(GM_TOK_NAME, First("While").m_type);
    // A keyword must be the whole word: the leading underscore and the digit make this an ordinary
    // name.
    EXPECT_EQ(GM_TOK_NAME, First("_while2").m_type);
    EXPECT_EQ(GM_TOK_TABLE, First("table").m_type);
}

}  // namespace
