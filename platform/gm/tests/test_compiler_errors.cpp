// Compile errors: the first error stops the compile with "line N: <message>", the line is
// where the fault is, and nothing is written. Hostile input (deep nesting, huge counts)
// ends in an error, never a crash.
#include "gmCompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One source that must fail, with the line and message to expect. The source is a std::string
// because many are generated, some of them hundreds of thousands of bytes long.
struct ErrorCase
{
    const char* m_name;
    std::string m_source;
    int m_line;
    // Only a fragment is stored, because the full text also has the "line N: " prefix and may
    // quote what was found.
    const char* m_message;   // expected to appear in the error text
};

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Builds the table at run time. Short faults are written out, while those that test a limit are
// generated, since they need thousands of repeats.
std::vector<ErrorCase> Cases()
{
    std::vector<ErrorCase> cases = {
        { "missing operand", "x = 1;\ny = 2 +;\n", 2, "expected an expression, found ';'" },
        { "missing semicolon at end", "x = 1;\nx = 2", 2, "expected ';', found end of file" },
        { "increment", "i = 0;\n\ni++;", 3, "'++' is not supported" },
        { "decrement", "i = 0; i--;", 1, "'--' is not supported" },
        { "switch", "x = 1;\nswitch (x) { }", 2, "'switch' is not supported" },
        { "decimal too large", "x = 4294967296;", 1, "integer constant too large" },
        { "hex too large", "\nx = 0x100000000;", 2, "integer constant too large" },
        { "binary without digits", "x = 0b;", 1, "bad number" },
        { "digits run into a name", "x = 12ab;", 1, "bad number" },
        { "string across a line", "x = \"abc\ndef\";", 1, "unterminated string" },
        { "string at end of file", "x = 1;\nx = \"abc", 2, "unterminated string" },
        { "raw string at end of file", "x = `abc\n\n", 1, "unterminated string" },
        { "comment at end of file", "x = 1;\n/* open\n\n", 2, "unterminated comment" },
        { "five character constant", "x = 'ABCDE';", 1, "longer than four" },
        { "empty character constant", "x = '';", 1, "empty character constant" },
        { "stray character", "x = 1 @ 2;", 1, "unexpected character '@'" },
        { "break outside a loop", "x = 1;\nbreak;", 2, "'break' outside a loop" },
        { "continue in a function in a loop", "while (1) { f = function() { continue; }; }", 1,
          "'continue' outside a loop" },
        { "duplicate parameter", "f = function(a, b, a) { };", 1, "duplicate parameter" },
        { "assign to a literal", "1 = 2;", 1, "cannot assign to this expression" },
        { "assign to a call", "f() = 2;", 1, "cannot assign to this expression" },
        { "assign to this", "this = 2;", 1, "cannot assign to 'this'" },
        { "declaration without name", "local 5;", 1, "expected a name" },
        { "unclosed block", "if (1) {\n x = 1;\n", 3, "expected '}', found end of file" },
        { "unclosed call", "f(1, 2;", 1, "expected ')'" },
        { "method without call", "x = a:b;", 1, "expected '('" },
        { "lines after a raw string", "x = `one\ntwo\nthree`;\ny = ;", 4, "expected an expression" },
        { "lines after a comment", "/* a\nb */ x = ;", 2, "expected an expression" },
        { "foreach without in", "foreach (k and v of t) {}", 1, "expected 'in'" },
        { "do without while", "do { } until (1);", 1, "expected 'while'" },
        // Hostile shapes: capped with an error rather than exhausting the C stack.
        { "100k open parens", "x = " + Repeat("(", 100000) + "1" + Repeat(")", 100000) + ";", 1, "nesting too deep" },
        { "100k unary minus", "x = " + Repeat("- ", 100000) + "1;", 1, "nesting too deep" },
        { "100k nested tables", "x = " + Repeat("{", 100000), 1, "nesting too deep" },
        { "100k nested ifs", Repeat("if (1) ", 100000) + ";", 1, "nesting too deep" },
        { "100k chained operators", "x = 1" + Repeat(" + 1", 100000) + ";", 1, "expression too complex" },
        { "100k chained calls", "x = f" + Repeat("()", 100000) + ";", 1, "expression too complex" },
        { "too many parameters", "f = function(p0" + [] {
              std::string s;
              // p0 is already in the text around this, so counting from 1 to 200 makes 201
              // parameters.
              for (int i = 1; i < 201; ++i)
                  s += ", p" + std::to_string(i);
              return s;
          }() + ") { };", 1, "too many parameters" },
        { "too many call arguments", "f(" + Repeat("1, ", 260) + "1);", 1, "out of registers" },
    };
    std::string locals;
    for (int i = 0; i < 251; ++i)
        locals += "v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    cases.push_back({ "too many locals", locals, 251, "too many local variables" });
    std::string constants;
    for (int i = 0; i < 65536; ++i)
        constants += "x = " + std::to_string(100000 + i) + ";\n";
    cases.push_back({ "too many constants", constants, 65536, "too many constants" });
    std::string functions = "t = {};\n";
    for (int i = 0; i < 65535; ++i)
        functions += "t.f = function() { };\n";
    cases.push_back({ "too many functions", functions, 65536, "too many functions" });
    return cases;
}

TEST(CompilerErrors, FirstErrorStopsWithItsLineAndWritesNothing)
{
    for (const ErrorCase& c : Cases())
    {
        SCOPED_TRACE(c.m_name);
        // The bytes already in the buffer are a marker: a failed compile must leave them exactly
        // as they were, with nothing added or cleared.
        std::vector<unsigned char> library = { 1, 2, 3 };
        std::string error;
        // No real line is -1, so a compile that failed to set the line would be noticed.
        int line = -1;
        EXPECT_EQ(1, gmCompileSource(c.m_source.data(), c.m_source.size(), true, library, error, line));
        EXPECT_EQ(c.m_line, line);
        // Position 0 means that the text starts with the prefix, not merely contains it.
        EXPECT_EQ(0u, error.find("line " + std::to_string(c.m_line) + ": ")) << error;
        EXPECT_NE(std::string::npos, error.find(c.m_message)) << error;
        EXPECT_EQ((std::vector<unsigned char>{ 1, 2, 3 }), library);
    }
}

TEST(CompilerErrors, SuccessClearsTheErrorAndAppends)
{
    struct Ok
    {
        const char* m_source;
    };
    // Sources at the edge of the grammar that must still compile: no statements at all, a trailing
    // comma in a table, a float ending in its point, an unknown escape. The nested parentheses
    // show that moderate depth is accepted, unlike the 100000 levels in the error cases.
    const Ok cases[] = {
        { "" },
        { "// only a comment" },
        { ";;;" },
        { "x = 1.;" },
        { "t = { 1, 2, a = 3, };" },
        { "t = table(1, a = 2);" },
        { "if (1) x = 1; else if (2) x = 2; else x = 3;" },
        { "x = " "(((((((((((((((((((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))))))))))))))))));" },
        { "x = '\\n\\x41';" },
        { "x = \"a\\qb\";" },
        { "obj:thread(f);" },
    };
    for (const Ok& c : cases)
    {
        SCOPED_TRACE(c.m_source);
        // One byte stands for output that is already there. The library has to be added after it,
        // so several can be collected in one buffer.
        std::vector<unsigned char> library = { 9 };
        // Text and line start with old values, so the checks below show that success resets them
        // to empty and 0.
        std::string error = "stale";
        int line = 7;
        std::string source = c.m_source;
        ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), false, library, error, line)) << error;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(0, line);
        // Stops the test before the indexing below if too little was written.
        ASSERT_GT(library.size(), 5u);
        EXPECT_EQ(9, library[0]);
        // Index 1 is the first byte of the new library, because index 0 still holds the 9.
        EXPECT_EQ('Q', library[1]);
    }
}

TEST(CompilerErrors, NulBytesAndNonAsciiDoNotCrash)
{
    // The first two sources pass their lengths, 13 and 10, because a string built from the literal
    // alone would end at the NUL.
    const std::string sources[] = {
        std::string("x = 1;\0y = 2;", 13),
        std::string("x = \"a\0b\";", 10),
        "x = \"\xC3\xA9\";",
        "\xFF\xFE",
        "`",
        "'",
        "\"\\",
        "x = 1e;",
        "x = 1e+;",
        "x = 0x;",
    };
    for (const std::string& s : sources)
    {
        std::vector<unsigned char> library;
        std::string error;
        int line;
        int n = gmCompileSource(s.data(), s.size(), true, library, error, line);
        // Whether each source compiles is left open. What must hold is that the call returns 0 or
        // 1 and that the error text is empty exactly when it returns 0.
        EXPECT_TRUE(n == 0 || n == 1);
        EXPECT_EQ(n == 0, error.empty());
    }
}

}  // namespace
