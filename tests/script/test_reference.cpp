// The script-type reference: docs/reference.md is what tools/qvref writes from the declarations
// of tools/qvref/types.decl, and the declarations agree with the bindings' dispatch. The tool
// also fails on a declaration that drifts from the dispatch, and on a stale reference.

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "file_text.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Runs the Python tool behind the script reference as a child process and judges it by exit status
// and output: 0 and silence when everything agrees, 1 and a complaint when it does not. The drift
// tests edit a copy in the temporary folder and pass its path to the tool, so the files in the
// source tree are never written. The tree is found through QV_SOURCE_DIR, or two levels above the
// fixtures when that is unset.
std::string Source() {
    char const* root = std::getenv("QV_SOURCE_DIR");
    return root ? std::string(root) : std::string(QV_FIXTURES) + "/../..";
}

struct ToolRun {
    int status;
    std::string output;
};

ToolRun Qvref(std::vector<std::string> const& arguments) {
    qv_test::Process tool;
    std::vector<std::string> all = {Source() + "/tools/qvref/qvref"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is recorded
    // and the run goes on.
    EXPECT_TRUE(tool.Start(qv_test::FindProgram("python3"), all));
    // Waiting comes first, so that the output is read after the tool has ended.
    int const status = tool.Wait(60);
    return {status, tool.Output()};
}

std::string Declarations() { return qv_test::ReadFile(Source() + "/tools/qvref/types.decl"); }

TEST(Reference, TheCommittedReferenceIsTheToolsOutput) {
    ToolRun const run = Qvref({"--check"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

TEST(Reference, DeclaresEveryOneOfTheSixtyTwoTypes) {
    std::string const reference = qv_test::ReadFile(Source() + "/docs/reference.md");
    // The line break before the two hashes keeps deeper headings out of the count. A match also
    // consumes the break after the name, so headings on adjacent lines would be missed.
    std::regex const heading("\n## (qv_\\w+)\n");
    auto const count = std::distance(
        std::sregex_iterator(reference.begin(), reference.end(), heading), std::sregex_iterator());
    EXPECT_EQ(count, 62);
}

// Each edit of a copy of the declarations, and the complaint the tool must make of it.
TEST(Reference, ADeclarationThatDriftsFromTheDispatchFails) {
    struct Case {
        char const* from;
        char const* to;
        char const* complaint;
    };
    // The drift goes both ways: members handled but not declared, members declared but not
    // handled, and declarations with the wrong access, type or number.
    Case const cases[] = {
        {"  prop Caption string rw\n  prop Width int r\n", "  prop Caption string rw\n",
         "qv_gra_window.Width: handled but not declared"},
        {"  prop Width int r\n", "  prop Width int rw\n",
         "qv_gra_window.Width: declared rw, the handlers make it r"},
        {"  method Vibrate()\n", "  method Vibrate()\n  method Shake()\n",
         "qv_input.Shake(): declared but not registered"},
        {"  prop Width int r\n", "  prop Width float r\n",
         "qv_gra_window.Width: declared float, the handler reads int"},
        {"type qv_input 13\n", "type qv_input 14\n",
         "qv_input: declared as number 14, registered as 13"},
        {"  prop Keyboard qv_inp_keyboard r\n", "  prop Keyboard qv_inp_keyboard r\n  prop Keys int r\n",
         "qv_input.Keys: declared, but no handler matches it"},
    };
    std::string const original = Declarations();
    std::string const path = qv_test::TempPath("drifted.decl");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.complaint);
        // A fresh copy for each case keeps one edit from adding to the next.
        std::string edited = original;
        // Only the first occurrence is edited, so the text must appear first under the type that
        // the complaint names. An earlier type with the same Width line would be changed instead.
        size_t const at = edited.find(c.from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, std::string(c.from).size(), c.to);
        qv_test::WriteFile(path, edited);
        ToolRun const run = Qvref({"--check", "--declarations", path});
        EXPECT_EQ(run.status, 1);
        // The complaint must be a whole line, but others may stand beside it.
        EXPECT_NE(run.output.find("qvref: " + std::string(c.complaint) + "\n"), std::string::npos)
            << run.output;
    }
}

TEST(Reference, AStaleReferenceFails) {
    std::string const path = qv_test::TempPath("stale_reference.md");
    std::string reference = qv_test::ReadFile(Source() + "/docs/reference.md");
    // Replaces the three characters before the name, so the row begins "| `ShakeVibrate()`". If
    // the row is gone, find returns npos and replace throws, which fails the test.
    reference.replace(reference.find("| `Vibrate()` |"), 3, "| `Shake");
    qv_test::WriteFile(path, reference);
    ToolRun const run = Qvref({"--check", "--reference", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("differs from the declarations"), std::string::npos) << run.output;
}

}  // namespace
