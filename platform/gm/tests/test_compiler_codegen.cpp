// What the code generator emits: names resolved in textual order (local, global, member),
// deterministic output, debug data only on request, and valid libraries for real scripts.
#include "gmCompiler.h"
#include "gmLibImage.h"
#include "gmOpcodes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compiles source and reads the resulting bytes back into image, so each test that uses it also
// checks that the library is valid. A failure is recorded here and returned as false, because
// gtest's ASSERT macros cannot be used in a function that returns a value. Callers wrap the call
// in ASSERT_TRUE to stop.
bool Compile(const std::string& source, bool debug, gmLibImage& image)
{
    std::vector<unsigned char> bytes;
    std::string error, reason;
    int line;
    if (gmCompileSource(source.data(), source.size(), debug, bytes, error, line) != 0)
    {
        // The error text already begins with its line number, so line is not added to the message.
        ADD_FAILURE() << error;
        return false;
    }
    bool ok = gmReadLibrary(bytes.data(), bytes.size(), true, image, reason);
    EXPECT_TRUE(ok) << reason;
    return ok;
}

// The names function fn reads and writes as globals and as members, e.g. "GETG a", "SETDOT m".
std::set<std::string> NameAccesses(const gmLibImage& image, size_t fn)
{
    // A set drops repeats and order: the tests ask which names are accessed and how, not how many
    // times.
    std::set<std::string> out;
    const gmLibFunction& f = image.m_functions[fn];
    for (uint32_t ins : f.m_code)
    {
        int op = gmInsOp(ins);
        // -1 marks an instruction that names nothing. A constant index is never negative, so 0
        // remains a valid index.
        int k = -1;
        // The constant index sits in a different field for each opcode: the wide Bx field for
        // globals, C for a member read and B for a member write. The register forms GETDOTR and
        // SETDOTR are not decoded, so this helper suits functions with few constants.
        if (op == GM_OP_GETG || op == GM_OP_SETG)
            k = gmInsBx(ins);
        else if (op == GM_OP_GETDOT)
            k = gmInsC(ins);
        else if (op == GM_OP_SETDOT)
            k = gmInsB(ins);
        // Two lookups lead to the name: the field picks a constant of this function, and that
        // constant's value is an index into the string table shared by the whole library.
        if (k >= 0)
            out.insert(std::string(gmOpTable[op].m_name) + " " + image.m_strings[f.m_constants[size_t(k)].m_value]);
    }
    return out;
}

TEST(CompilerCodeGen, NamesResolveInTextualOrder)
{
    struct Case
    {
        const char* m_name;
        const char* m_body;   // the body of function #1
        std::set<std::string> m_accesses;
    };
    // A name is bound by what stands before it in the text. In "b = a; local a = 5; return a;" the
    // first a is read while unbound and gives GETG a, whereas the returned a is the local and adds
    // nothing. The "for" row works the same way: the test reads i before the step assigns it.
    const Case cases[] = {
        { "assignment makes a local", "a = 2; return a;", {} },
        { "global declaration writes the global", "global a = 2; return a;", { "SETG a", "GETG a" } },
        { "unbound read reads the global", "return a;", { "GETG a" } },
        { "read before the local exists", "b = a; local a = 5; return a;", { "GETG a" } },
        { "right-hand side before its declaration", "local a = a + 10; return a;", { "GETG a" } },
        { "compound on an unbound name", "x += 1; return x;", { "GETG x" } },
        { "declared global, then plain assignment", "global y; y = 5;", { "SETG y" } },
        { "member declaration", "member m; m = 1; return m;", { "SETDOT m", "GETDOT m" } },
        { "member with value", "member m = 1;", { "SETDOT m" } },
        { "a declaration lasts to the end", "if (a) { local z = 4; } return z;", { "GETG a" } },
        { "parameters are locals", "p = 9; return p;", {} },
        { "for header in textual order", "for (; i < 3; i = i + 1) { } return i;", { "GETG i" } },
        { "foreach names bind after the container", "foreach (k and v in v) { } return k;", { "GETG v" } },
        { "global after local rebinds", "a = 1; global a = 2; a = 3; return a;", { "SETG a", "GETG a" } },
        { "this-dot is a member access", "this.x = 1; return this.x;", { "SETDOT x", "GETDOT x" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        gmLibImage image;
        // The wrapper makes the body function #1 and gives it one parameter, p. The top-level code
        // that stores f is function #0.
        ASSERT_TRUE(Compile(std::string("global f = function(p) { ") + c.m_body + " };", false, image));
        ASSERT_EQ(2u, image.m_functions.size());
        EXPECT_EQ(c.m_accesses, NameAccesses(image, 1));
    }
}

TEST(CompilerCodeGen, NestedFunctionsSeeNoOuterLocals)
{
    gmLibImage image;
    // The root's x and the x in outer are both locals of their own functions, so those functions
    // access no global. The innermost function sees neither of them and falls back to the global
    // x.
    ASSERT_TRUE(Compile("x = 1; outer = function() { local x = 2; inner = function() { return x; }; };", false, image));
    ASSERT_EQ(3u, image.m_functions.size());
    EXPECT_EQ(std::set<std::string>{}, NameAccesses(image, 0));
    EXPECT_EQ(std::set<std::string>{}, NameAccesses(image, 1));
    EXPECT_EQ(std::set<std::string>{ "GETG x" }, NameAccesses(image, 2));
    // The top-level code is function 0, and the nested functions are numbered after it in source
    // order.
    EXPECT_EQ(0u, image.m_root);
}

TEST(CompilerCodeGen, OutputIsDeterministicAndDebugDataOnlyOnRequest)
{
    const std::string source =
        "fail = function(what) {\n"
        "  local n = what;\n"
        "\n"
        "  return n + 1;\n"
        "};\n"
        "t = { f = function() { }, 3 };\n";
    std::vector<unsigned char> a, b, plain;
    std::string error;
    int line;
    ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), true, a, error, line));
    ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), true, b, error, line));
    ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), false, plain, error, line));
    // Equal bytes from two runs mean that nothing such as an address or an iteration order leaks
    // into the output.
    EXPECT_EQ(a, b);
    EXPECT_LT(plain.size(), a.size());

    gmLibImage debug, nodebug;
    std::string reason;
    ASSERT_TRUE(gmReadLibrary(a.data(), a.size(), true, debug, reason)) << reason;
    ASSERT_TRUE(gmReadLibrary(plain.data(), plain.size(), true, nodebug, reason)) << reason;
    EXPECT_TRUE(debug.m_debug);
    EXPECT_FALSE(nodebug.m_debug);
    ASSERT_EQ(3u, debug.m_functions.size());
    EXPECT_EQ(kGmNoName, debug.m_functions[0].m_name);
    // A function takes its debug name from what it is assigned to: the variable for "fail", the
    // table key for "f". The root has neither and keeps kGmNoName.
    EXPECT_EQ("fail", debug.m_strings[debug.m_functions[1].m_name]);
    EXPECT_EQ("f", debug.m_strings[debug.m_functions[2].m_name]);
    for (const gmLibFunction& f : nodebug.m_functions)
    {
        EXPECT_EQ(kGmNoName, f.m_name);
        EXPECT_TRUE(f.m_lines.empty());
        EXPECT_TRUE(f.m_locals.empty());
    }
    // The key "f" is not tested here, because it is also a member name that the code itself uses.
    for (const std::string& s : nodebug.m_strings)
        EXPECT_NE("fail", s);   // a local's name is debug data only

    // Every instruction of "fail" carries a line of its body; the return is on line 4.
    const gmLibFunction& fail = debug.m_functions[1];
    // There is one line entry per instruction. The check has to stop the test on a mismatch,
    // because the loop below uses the same index for both arrays.
    ASSERT_EQ(fail.m_code.size(), fail.m_lines.size());
    std::set<uint32_t> lines(fail.m_lines.begin(), fail.m_lines.end());
    EXPECT_TRUE(lines.count(4));
    EXPECT_FALSE(lines.count(3));
    for (size_t pc = 0; pc < fail.m_code.size(); ++pc)
    {
        if (gmInsOp(fail.m_code[pc]) == GM_OP_RET)
        {
            EXPECT_EQ(4u, fail.m_lines[pc]);
        }
    }
    std::set<std::string> locals;
    for (const gmLibLocal& l : fail.m_locals)
        locals.insert(debug.m_strings[l.m_name]);
    // A parameter is listed as a local too, so "what" appears beside "n".
    EXPECT_EQ((std::set<std::string>{ "what", "n" }), locals);
}

TEST(CompilerCodeGen, ConstantOperandsAndFarConstants)
{
    // More than 256 distinct member names in one function: the later ones cannot sit in an
    // 8-bit field and go through a register, and the library still validates.
    std::string source = "t = {};\n";
    // Each round adds two new strings, the member name and the text, so 8-bit indexes run out at
    // about i = 128. One function then holds both the short and the register forms.
    for (int i = 0; i < 300; ++i)
        source += "t.m" + std::to_string(i) + " = t.m" + std::to_string(i) + " + \"s" + std::to_string(i) + "\";\n";
    // A call through a dot is a member read followed by a plain CALL. THISCALL must not appear, as
    // this syntax passes no object.
    source += "t.m299(1);\n";
    gmLibImage image;
    ASSERT_TRUE(Compile(source, false, image));
    std::set<int> ops;
    for (uint32_t ins : image.m_functions[0].m_code)
        ops.insert(gmInsOp(ins));
    // The early rounds give these forms, with the constant's index inside the instruction. The
    // next check covers the late rounds, where the constant is first loaded into a register.
    EXPECT_TRUE(ops.count(GM_OP_GETDOT) && ops.count(GM_OP_SETDOT) && ops.count(GM_OP_ADDK));
    EXPECT_TRUE(ops.count(GM_OP_GETDOTR) && ops.count(GM_OP_SETDOTR) && ops.count(GM_OP_ADD));
    EXPECT_TRUE(ops.count(GM_OP_CALL));
    EXPECT_FALSE(ops.count(GM_OP_THISCALL));
}

TEST(CompilerCodeGen, CountedLoopsTakeTheOneInstructionBackEdge)
{
    // Only "counter < constant" with a numeric constant step folds; everything else keeps the
    // plain step, test and jump. An int step with an int limit takes the int-only form. Compile
    // reads the library back, so every form validates, with and without line tables.
    struct Case
    {
        const char* m_source;
        // Counts both folded opcodes, and m_ints counts the int-only one among them, so m_ints is
        // never larger.
        int m_folded;
        int m_ints;
    };
    // In the nested row the outer loop has an int step and limit, while the inner one has 3.5 and
    // 0.5, giving two folded loops and one int-only. A string limit still folds, but a string step
    // does not. Changing the counter in the body does not prevent folding.
    const Case cases[] = {
        { "for (i = 0; i < 10; i += 1) { }", 1, 1 },
        { "s = 0; for (i = 0; i < 10; i += 2) { for (j = 0; j < 3.5; j += 0.5) { s += j; } }", 2, 1 },
        { "for (i = 0; i < 10.5; i += 1) { }", 1, 0 },
        { "for (i = 0; i < \"z\"; i += 1) { }", 1, 0 },
        { "for (i = 0; i <= 10; i += 1) { }", 0, 0 },
        { "n = 10; for (i = 0; i < n; i += 1) { }", 0, 0 },
        { "for (i = \"\"; i < \"aaa\"; i += \"a\") { }", 0, 0 },
        { "for (i = 0; i < 10; i += 1) { i -= 1; if (i) { break; } }", 1, 1 },
        { "for (i = 0; i < 10; ) { i += 1; }", 0, 0 },
        { "i = 0; while (i < 10) { i += 1; }", 0, 0 },
    };
    for (const Case& c : cases)
        for (bool debug : { false, true })
        {
            SCOPED_TRACE(c.m_source);
            gmLibImage image;
            ASSERT_TRUE(Compile(c.m_source, debug, image));
            int folded = 0, ints = 0;
            for (uint32_t ins : image.m_functions[0].m_code)
            {
                // Each comparison adds 0 or 1, so the int-only opcode counts in both totals.
                folded += gmInsOp(ins) == GM_OP_FORLTK || gmInsOp(ins) == GM_OP_FORLTKI;
                ints += gmInsOp(ins) == GM_OP_FORLTKI;
            }
            EXPECT_EQ(c.m_folded, folded);
            EXPECT_EQ(c.m_ints, ints);
        }
}

TEST(CompilerCodeGen, GoldenScriptsCompileToValidLibrariesThatRoundTrip)
{
    const char* root = std::getenv("QV_SOURCE_DIR");
    // The scripts are found through the source tree, so without its path the test is reported as
    // skipped, not passed.
    if (!root)
        GTEST_SKIP() << "QV_SOURCE_DIR not set";
    const char* names[] = { "scope", "numbers", "statements", "tables", "foreach", "errors", "threads", "truth" };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        // Binary mode hands the script's line endings to the compiler unchanged.
        std::ifstream in(std::string(root) + "/platform/gm/tests/golden/" + name + ".gm", std::ios::binary);
        if (!in)
            continue;
        std::stringstream ss;
        ss << in.rdbuf();
        std::string source = ss.str();
        for (bool debug : { false, true })
        {
            // These are declared inside the loop so that they start empty: the compiler appends to
            // its output, and leftover bytes would spoil the comparison.
            std::vector<unsigned char> bytes, again;
            std::string error, reason;
            int line;
            ASSERT_EQ(0, gmCompileSource(source.data(), source.size(), debug, bytes, error, line)) << error;
            gmLibImage image;
            ASSERT_TRUE(gmReadLibrary(bytes.data(), bytes.size(), true, image, reason)) << reason;
            // Writing the image just read must give the same bytes, so the reader may lose nothing
            // that the writer needs, with or without debug data.
            ASSERT_TRUE(gmWriteLibrary(image, again));
            EXPECT_EQ(bytes, again);
        }
    }
}

}  // namespace
