// The script host: what scripts print and the text form of tables reach the engine log, script
// time advances 1 ms per step, errors of a thread reach the log at once, and the global Data
// exists before any script runs.
#include <gtest/gtest.h>

#include <string>

#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "data/qv_data.h"
#include "log_capture.h"
#include "script_code.h"

namespace {

// Runs small code blocks on a plain script object and checks what the host does with them. Output
// is read from the log capture, which Printed clears before each block, and other results are read
// from the object's variables. Work that is queued or asleep moves on only when a test calls
// host.Update.
struct Runner : qv_scr_object {
    int TypeID() override { return 13; }
};

class ScriptHostTest : public ::testing::Test {
protected:
    // Runs a code block with the runner as `this`.
    void Run(char const* source) { ASSERT_TRUE(qv_test::RunCode(runner, source)) << log.Text(); }
    std::string Printed(char const* source) {
        log.Clear();
        Run(source);
        return log.Text();
    }

    qv_test::LogCapture log;
    // Built after the capture and before the runner, and destroyed in the reverse order, so the
    // runner never outlives its host.
    qv_script host;
    Runner runner;
};

TEST_F(ScriptHostTest, PrintsBecomeLogLinesAndTablesShowTheirText) {
    struct Case {
        char const* source;
        char const* text;
    };
    Case const cases[] = {
        {"print(\"hello\");", "hello\n"},
        {"print(\"line\\n\");", "line\n"},
        {"print({});", "{}\n"},
        {"print({a = 1, b = \"x\"});", "{a=1,b=\"x\",}\n"},
        {"print({t = {x = 1}});", "{t={x=1,},}\n"},
        {"print({10, 20});", "{10,20,}\n"},
        {"print(\"t: \" + {k = 2.5});", "t: {k=2.5,}\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.text, Printed(c.source));
    }
}

TEST_F(ScriptHostTest, TableTextIsCutAfterTheLastEntryThatFits) {
    // Each entry takes about 46 characters, such as k0= with 40 digits in quotes and a comma, so
    // all 40 would need roughly 1,870. Only about 22 fit under the limit checked below.
    std::string text = Printed(
        "t = {}; for (i = 0; i < 40; i = i + 1) { t[\"k\" + i] = "
        "\"0123456789012345678901234567890123456789\"; } print(t);");
    ASSERT_GT(text.size(), 3u);
    EXPECT_LT(text.size(), 1025u);
    // This ending shows that the cut fell behind a whole entry and that the table was still
    // closed.
    EXPECT_EQ(",}\n", text.substr(text.size() - 3));
    size_t entries = 0;
    // The values contain no equals sign, so each one found stands for one entry.
    for (char c : text) entries += c == '=';
    EXPECT_GT(entries, 10u);
    EXPECT_LT(entries, 40u);
    // A table that holds itself ends instead of recursing without end.
    std::string self = Printed("t = {}; t.me = t; print(t);");
    EXPECT_NE(std::string::npos, self.find("{...}"));
}

TEST_F(ScriptHostTest, ScriptTimeAdvancesOneMillisecondPerStep) {
    Run("this.done = 0; this:thread(function() { sleep(1); this.done = 1; });");
    gmVariable key(host.Machine()->AllocStringObject("done"));
    // These 999 steps leave script time just short of the one second slept. The two steps after
    // the check carry it past.
    for (int step = 1; step < 1000; ++step) host.Update();
    EXPECT_EQ(0, runner.GetVariable(key).GetIntSafe());
    host.Update();
    host.Update();
    EXPECT_EQ(1, runner.GetVariable(key).GetIntSafe());
}

TEST_F(ScriptHostTest, ErrorsOfAThreadReachTheLogAtOnce) {
    Run("this.Fail = function() { local x = null; x.y = 1; };");
    log.Clear();
    gmVariable result;
    EXPECT_EQ(1, runner.CallFunction("Fail", &result, nullptr, true));
    // The queued call has not started, so there is no error to log until the next step runs it.
    EXPECT_EQ("", log.Text());
    host.Update();
    EXPECT_TRUE(log.Contains("setdot failed.")) << log.Text();
}

TEST_F(ScriptHostTest, DataExistsBeforeAnyScriptAndHooksDoNothing) {
    Run("this.kind = typeName(Data);");
    gmVariable key(host.Machine()->AllocStringObject("kind"));
    EXPECT_STREQ("qv_data", runner.GetVariable(key).GetCStringSafe(""));
    gmVariable data = host.Machine()->GetGlobals()->Get(host.Machine(), "Data");
    ASSERT_NE(nullptr, data.GetUserObjectSafe());
    // m_user holds the address of the qv_scr_object part, so the expected side is cast to that
    // type before comparing.
    EXPECT_EQ(static_cast<qv_scr_object*>(&qv::data), data.GetUserObjectSafe()->m_user);
    // These entry points do nothing and return 0, whatever they are given.
    EXPECT_EQ(0, host.CompileFile("x"));
    EXPECT_EQ(0, host.ExecuteByteCodeFile("x"));
    EXPECT_EQ(0, host.ExecuteFile("x", true));
    EXPECT_EQ(0, host.ExecuteFunction(nullptr, nullptr, true));
    EXPECT_EQ(11, host.TypeID());
    EXPECT_EQ(&host, _qv_script);
}

}  // namespace
