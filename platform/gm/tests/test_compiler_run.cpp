// Compiled code run on the machine: the code generator's register use, jumps, operand
// order and call windows give the results the language defines.
#include "gmTestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs short scripts on a host and compares everything they print with text written out by hand.
// Cases() builds the table of sources and expected output, and the single test at the end walks
// through it, giving each case a host of its own. Join turns the host's list of prints into one
// string, with a newline after each entry, so one comparison covers both the values and the number
// of prints.
std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// Builds "p0, p1, p2" for n = 3 and prefix "p". With an empty prefix the same call gives "0, 1,
// 2", so one helper writes both the parameter names and the matching argument values.
std::string Params(int n, const char* prefix)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? ", " : "") + std::string(prefix) + std::to_string(i);
    return s;
}

struct RunCase
{
    const char* m_name;
    std::string m_source;
    // Must end in a newline whenever anything is printed, because Join adds one after the last
    // entry too.
    std::string m_prints;   // each print on its own line
};

std::vector<RunCase> Cases()
{
    // The logical operators give 0 or 1, not an operand: 2 && 3 prints 1, and 0 || f() prints 1
    // although f returns 7. The calls counter shows which operands ran: it stays 0 after the first
    // print and reaches 2 after the second. In the nested foreach case, v = 1 adds 10 + 1, v = 2
    // is skipped, v = 3 adds 10 + 3 and v = 4 breaks, which makes 24.
    std::vector<RunCase> cases = {
        { "short-circuit values and side effects",
          "global calls = 0; global f = function() { global calls = calls + 1; return 7; };\n"
          "print(0 && f(), 1 || f(), 2 && 3, 0 || 0.0, null || \"\", calls);\n"
          "print(f() && 0, 0 || f(), calls);",
          "0 1 1 0 1 0\n0 1 2\n" },
        { "conditions of mixed and/or",
          "r = \"\"; for (i = 0; i < 8; i += 1) { if ((i & 1 || i & 2) && !(i & 4)) { r += i; } } print(r);",
          "123\n" },
        { "compound assignment evaluates container and key once",
          "global n = 0; k = function() { global n = n + 1; return \"a\"; };\n"
          "global t = { a = 1 }; t[k()] += 5; print(t.a, n);\n"
          "g = function() { global n = n + 1; return t; }; g().a *= 2; print(t.a, n);",
          "6 1\n12 2\n" },
        { "compound on a member, a global and a fresh local",
          "obj = { v = 1 }; obj.f = function() { member v; v += 2; return v; }; print(obj.f(), obj.v);\n"
          "global x = 10; h = function() { x += 1; return x; }; print(h(), x);\n"
          "global y = 1; f = function() { global y; y += 1; }; f(); print(y);",
          "3 3\n11 10\n2\n" },
        { "a table constructor reads the old value of its target",
          "t = 1; t = { t, t + 1, k = t }; print(t[0], t[1], t.k);", "1 2 1\n" },
        { "foreach with continue and break, nested",
          "t = { 1, 2, 3, 4 }; s = 0;\n"
          "foreach (v in t) { if (v == 2) { continue; } if (v == 4) { break; } foreach (w in t) { if (w > 1) break; s += 10; } s += v; }\n"
          "print(s);",
          "24\n" },
        { "return from inside nested foreach loops",
          "f = function(t) { foreach (k and v in t) { foreach (w in t) { if (w == 2) { return k; } } } return -1; };\n"
          "print(f({ 5, 2 }), f({ 1 }));",
          "0 -1\n" },
        { "do-while with continue, while with a compound test",
          "i = 0; n = 0; do { i += 1; if (i == 2) { continue; } n += 1; } while (i < 5); print(i, n);\n"
          "j = 0; while (j < 10 && j != 5) { j += 1; } print(j);",
          "5 4\n5\n" },
        { "a long operator chain and deep parentheses",
          "x = 1" + [] {
              // Adds 300 terms to the leading 1, hence 301. The parenthesised expression goes 3,
              // 9, 5, 25, 4 and, after the shift, 8.
              std::string s;
              for (int i = 0; i < 300; ++i)
                  s += " + 1";
              return s;
          }() + "; print(x, ((((((1 + 2) * 3) - 4) * 5) % 7) << 1));",
          "301 8\n" },
        { "constant operands on either side",
          "a = 5; print(a - 1, 1 - a, a < 6, 6 < a, a == 5, 5 != a, \"s\" + a, a + \"s\", a * 2.5, -a);",
          "4 -4 1 0 1 0 s5 5s 12.5 -5\n" },
        { "200 parameters and arguments",
          "f = function(" + Params(200, "p") + ") { return p0 + p199; }; print(f(" + Params(200, "") + "));",
          "199\n" },
        { "locals keep their registers across calls",
          "f = function(a, b) { c = a * 10; d = g(a) + g(b); return c + d; }; global g = function(v) { w = v + 1; return w; };\n"
          "print(f(1, 2));",
          "15\n" },
        { "calls as arguments and chained calls",
          "mk = function(n) { return function(m) { return m * 2; }; }; print(mk(1)(mk(2)(3)));\n"
          "t = { f = function(x) { return this.k + x; }, k = 100 }; print(t.f(t.f(1)), t[\"f\"](2));",
          "12\n201 102\n" },
        { "if and else chains with constant conditions",
          "if (0) print(\"a\"); else if (null) print(\"b\"); else if (\"\") print(\"c\"); else print(\"d\");\n"
          "while (0) { print(\"never\"); } for (;;) { print(\"once\"); break; }",
          "c\nonce\n" },
        { "counted loops: body changes, float and string counters, continue, break, no pass",
          "s = 0; for (i = 0; i < 10; i += 1) { if (i == 3) { i += 4; continue; } s += i; } print(s, i);\n"
          "r = \"\"; for (f = 0.5; f < 2; f += 0.5) { r += f + \",\"; } print(r, f);\n"
          "n = 0; for (k = 0; k < 5; k += 2) { n += 1; if (k == 2) { break; } } print(n, k);\n"
          "for (j = 9; j < 3; j += 1) { print(\"never\"); } print(j);\n"
          "z = \"\"; for (c = \"a\"; c < \"aaaa\"; c += \"a\") { z += c; } print(z);",
          "20 10\n0.5,1,1.5, 2\n2 2\n9\naaaaaa\n" },
        { "a counted loop whose counter turns into a table stops there",
          "f = function() { for (i = 0; i < 3; i += 1) { print(i); i = {}; } print(\"after\"); };\n f();",
          "0\n" },
        { "unassigned locals read null",
          "f = function(p) { if (p) { z = 1; } return z; }; print(f(0), f(1));\n"
          "g = function() { local q; return q; }; print(g());",
          "null 1\nnull\n" },
    };
    // Three hundred different member names push the later ones past index 255, the largest that
    // fits in 8 bits. The summing loop builds its keys at run time with "m" + i, so it also checks
    // that each value was stored under the right name: 0 + 1 + ... + 299 = 44850.
    std::string far = "t = {};\n";
    for (int i = 0; i < 300; ++i)
        far += "t.m" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    far += "s = 0; for (i = 0; i < 300; i += 1) { s += t[\"m\" + i]; } print(s, t.m299, t.m0);\n"
           "t.m299 += 1; t.f299 = function() { return \"far\"; }; print(t.m299, t.f299());";
    cases.push_back({ "member names beyond 8-bit constant indices", far, "44850 299 0\n300 far\n" });
    return cases;
}

TEST(CompilerRun, GeneratedCodeComputesTheLanguagesResults)
{
    for (const RunCase& c : Cases())
    {
        SCOPED_TRACE(c.m_name);
        // Created inside the loop so that globals and prints of one script cannot reach the next.
        GmTestHost host;
        int state = host.Run(c.m_source);
        // The log is taken only when the comparison fails, since gtest evaluates the streamed
        // message only then. EXPECT lets the remaining cases run after a failure.
        EXPECT_EQ(c.m_prints, Join(host.prints)) << Join(host.TakeLog());
        // Only -2 is ruled out here; any other state passes, so the printed text carries the real
        // check.
        EXPECT_NE(-2, state);
    }
}

}  // namespace
