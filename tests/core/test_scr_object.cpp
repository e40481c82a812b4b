// Script objects: calls of script functions by name, at once and queued; the update function by
// name and directly across new code; table data; the per-frame update when it fails, with live
// code off (logged, the frame goes on) and on (the frame waits for new code through the network
// service, or gives up when the engine stops); and objects that outlive their script host.
#include <gtest/gtest.h>

#include <desktop/settings.h>

#include <functional>
#include <set>
#include <string>

#include "core/qv_buffer.h"
#include "core/qv_script.h"
#include "core/qv_time.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_project.h"
#include "data/qv_data.h"
#include "log_capture.h"
#include "script_code.h"
#include "network/qv_network.h"

namespace {

// Drives a script object from C++ against a real script machine: code blocks put functions and
// values into the object's table, the tests call or update the object, and Field reads the outcome
// back. The first fixture supplies a virtual clock, a log capture, a host and one object. The
// second adds a project description, a network service and the run flag, so that a failed update
// can wait inside Update while the sleep hook delivers new code or stops the engine. The life
// tests build host and object by hand, because the order in which the two end is what they check.
struct Thing : qv_scr_object {
    int TypeID() override { return 13; }
    // Runs the new code on this object, which lets a block sent over the network redefine
    // this.Tick while the object's own Update is still waiting.
    void LiveUpdate(qv_dat_code* code) override { LoadCodeData(code); }
};

class ScriptObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::UseVirtualClock();
        desktop::ResetSettings();
        // Scripts read this name as this.Name, and the failure lines in the log carry it, so tests
        // match "hero" literally.
        thing.Name(qv_string("hero"));
    }
    // The hook goes before the real clock returns. The object is deleted here while the host still
    // lives, since the fixture's members are destroyed only after TearDown.
    void TearDown() override {
        qv::SetVirtualSleepHook(nullptr);
        qv::UseRealClock();
        desktop::ResetSettings();
        thing.Delete();
    }

    gmVariable Key(char const* name) {
        return gmVariable(host.Machine()->AllocStringObject(name));
    }
    gmVariable Field(char const* name) { return qv_test::Field(thing, name); }
    // Runs a code block on the object, as a description's "code" block is run.
    void Run(char const* source) { ASSERT_TRUE(qv_test::RunCode(thing, source)) << log.Text(); }

    // Declaration order matters: members are destroyed in reverse, so the object goes before its
    // host, and the capture outlasts both.
    qv_test::LogCapture log;
    qv_script host;
    Thing thing;
};

TEST_F(ScriptObjectTest, CallsByNameRunAtOnceWithThisBoundAndReturnTheResult) {
    Run("this.Answer = function() { this.called = 1; return 42; }; this.Number = 3;");
    gmVariable result;
    // With the last argument false the call has finished on return, so result already holds 42.
    EXPECT_EQ(1, thing.CallFunction("Answer", &result, nullptr, false));
    EXPECT_EQ(42, result.GetIntSafe());
    EXPECT_EQ(1, Field("called").GetIntSafe());

    // "Nothing" was never defined and "Number" holds 3, not a function. Both give 0 and leave the
    // caller's result as it was.
    for (char const* missing : {"Nothing", "Number"}) {
        SCOPED_TRACE(missing);
        gmVariable untouched(gmint32(7));
        EXPECT_EQ(0, thing.CallFunction(missing, &untouched, nullptr, false));
        EXPECT_EQ(7, untouched.GetIntSafe());
    }
}

TEST_F(ScriptObjectTest, QueuedCallsRunInTheNextMachineStep) {
    Run("this.Mark = function(arg) { this.marks = this.marks + 1; this.arg = arg; }; "
        "this.marks = 0;");
    gmVariable result(gmint32(7));
    // A queued call returns 1 for being accepted. It has not run yet, so there is no return value
    // to store and result keeps its 7.
    EXPECT_EQ(1, thing.CallFunction("Mark", &result, nullptr, true));
    EXPECT_EQ(7, result.GetIntSafe());
    gmVariable five(gmint32(5));
    EXPECT_EQ(1, thing.CallFunction("Mark", result, five, true));
    // Neither queued call has run yet. One host step runs both, which makes marks 2, and arg ends
    // as 5 from the second call.
    EXPECT_EQ(0, Field("marks").GetIntSafe());
    host.Update();
    EXPECT_EQ(2, Field("marks").GetIntSafe());
    EXPECT_EQ(5, Field("arg").GetIntSafe());

    // The one-argument forms pass a table or a user object.
    gmTableObject* table = host.Machine()->AllocTableObject();
    EXPECT_EQ(1, thing.CallFunction("Mark", result, table, false));
    // The same pointer comes back, so the script received the table itself and not a copy.
    EXPECT_EQ(table, Field("arg").GetTableObjectSafe());
    EXPECT_EQ(1, thing.CallFunction("Mark", result, host.User(), false));
    EXPECT_EQ(host.User(), Field("arg").GetUserObjectSafe());
}

// Threads are reused under the hood, but every update and every call is a thread of its own:
// `this` is bound, threadId() differs from run to run, and no thread is left behind.
TEST_F(ScriptObjectTest, EveryUpdateAndCallRunsOnAThreadOfItsOwn) {
    Run("this.ids = {}; this.runs = 0;"
        "this.Record = function() { this.ids[this.runs] = threadId(); this.runs = this.runs + 1;"
        "  this.who = this.Name; };"
        "this.Update = \"Record\";");
    gmVariable result;
    for (int i = 0; i < 3; ++i) {
        // Each pass starts Record in three ways: as the update function, as an immediate call and
        // as a queued call. Three passes make 9 runs.
        thing.Update();
        EXPECT_EQ(1, thing.CallFunction("Record", &result, nullptr, false));
        EXPECT_EQ(1, thing.CallFunction("Record", &result, nullptr, true));
    }
    // Runs the three queued calls; before this step only 6 of the 9 runs have happened.
    host.Update();
    ASSERT_EQ(9, Field("runs").GetIntSafe());
    EXPECT_STREQ("hero", Field("who").GetCStringSafe(""));
    gmTableObject* ids = Field("ids").GetTableObjectSafe();
    ASSERT_NE(nullptr, ids);
    // The set drops duplicates, so 9 entries mean 9 different ids. An id that was never recorded
    // would read as 0 and fail in the loop.
    std::set<int> seen;
    for (int i = 0; i < 9; ++i) {
        int const id = ids->Get(gmVariable(gmint32(i))).GetIntSafe();
        EXPECT_NE(0, id);
        seen.insert(id);
    }
    EXPECT_EQ(9u, seen.size());
    EXPECT_EQ(0, host.Machine()->GetThreadCount());
}

TEST_F(ScriptObjectTest, ExecuteStringReturnsTheValueOrZeroForTextThatDoesNotCompile) {
    gmVariable result;
    qv_string good("return this.Name + \"!\";");
    // The text runs with the object as `this`, and the value it returns lands in result.
    EXPECT_EQ(1, thing.ExecuteString(good, result, false));
    EXPECT_STREQ("hero!", result.GetCStringSafe(""));
    for (char const* text : {"", "this is not a program"}) {
        SCOPED_TRACE(text);
        qv_string bad(text);
        gmVariable untouched(gmint32(3));
        EXPECT_EQ(0, thing.ExecuteString(bad, untouched, false));
    }
}

TEST_F(ScriptObjectTest, UpdateFunctionByNameFollowsNewCodeAndADirectOneStays) {
    Run("this.Tick = function() { this.ticks = 1; }; this.Update = \"Tick\";");
    EXPECT_FALSE(thing.UpdateFunctionName() != qv_string("Tick"));
    thing.Update();
    EXPECT_EQ(1, Field("ticks").GetIntSafe());
    // Update is not set again here: the stored name leads to the new Tick after the code has run.
    Run("this.Tick = function() { this.ticks = 2; };");
    thing.Update();
    EXPECT_EQ(2, Field("ticks").GetIntSafe());

    gmFunctionObject* direct = Field("Tick").GetFunctionObjectSafe();
    // Setting a function directly drops the name, so there is nothing left to look up. The
    // redefinition below has no effect on it, and ticks stays 2 instead of becoming 3.
    thing.UpdateFunc(direct);
    EXPECT_EQ(0u, thing.UpdateFunctionName().Size());
    Run("this.Tick = function() { this.ticks = 3; };");
    thing.Update();
    EXPECT_EQ(2, Field("ticks").GetIntSafe());

    // A name that new code no longer defines clears the update function.
    Run("this.Update = \"Tick\";");
    Run("this.Tick = null;");
    EXPECT_EQ(nullptr, thing.UpdateFunction());
    EXPECT_EQ(0u, thing.UpdateFunctionName().Size());
}

TEST_F(ScriptObjectTest, LoadTableDataCopiesFirstThenMerges) {
    // Null is accepted, and the load after it still behaves as the first one.
    thing.LoadTableData(nullptr);
    gmMachine* machine = host.Machine();
    gmTableObject* first = machine->AllocTableObject();
    first->Set(machine, "a", gmVariable(gmint32(1)));
    first->Set(machine, "b", gmVariable(gmint32(2)));
    thing.LoadTableData(first);
    // The object must not adopt the caller's table. Otherwise the merge below would write b = 20
    // into `first`, which has to keep its 2.
    EXPECT_NE(first, thing.Table());
    gmTableObject* second = machine->AllocTableObject();
    second->Set(machine, "b", gmVariable(gmint32(20)));
    second->Set(machine, "c", gmVariable(gmint32(30)));
    // The merge keeps a = 1, overwrites b from 2 to 20 and adds c = 30.
    thing.LoadTableData(second);
    EXPECT_EQ(1, Field("a").GetIntSafe());
    EXPECT_EQ(20, Field("b").GetIntSafe());
    EXPECT_EQ(30, Field("c").GetIntSafe());
    EXPECT_EQ(2, first->Get(machine, "b").GetIntSafe());
}

// The live-code wait: a description the object uses, the network service, the run flag.
class FixAndContinueTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        description = new qv_dat_project(&qv::data.Projects());
        // SendCode puts this same name into its payload to address the description.
        description->qv_scr_object::Name(qv_string("level"));
        qv::data.Projects().Add(description);
        // Makes the object a user of the description, so code sent for "level" also reaches the
        // object. TearDown must drop it before the description is deleted.
        description->Grab(&thing);
        // The wait for new code lasts only while this flag is set; without it a failed update
        // would give up at once.
        qv::data.UpdateThread().SetRunning(true);
        s_test = this;
    }
    void TearDown() override {
        // Cleared first, so that a late sleep finds no test to call into. The description then
        // loses its user and its place in the global list before it is deleted, and the object
        // itself goes last, in the base class.
        s_test = nullptr;
        qv::data.UpdateThread().SetRunning(false);
        description->Drop(&thing);
        qv::data.Projects().Rem(description);
        delete description;
        network.Delete();
        ScriptObjectTest::TearDown();
    }

    // The payload of a live code update for the description.
    void SendCode(char const* source) {
        // What travels is the stream that Load produces from the source, not the source text.
        qv_dat_code code(nullptr, "code");
        qv_string text(source);
        code.Load(text);
        qv_buffer payload;
        // The byte order has to be set before the first Pack, since it applies to the numbers as
        // they are written.
        payload.SetEndianOnWrite(GM_ENDIAN_BIG);
        // The layout is a zero byte, the description's name, the byte count and then that many
        // bytes of code.
        payload.Pack((unsigned char)0).Pack("level").Pack(code.Stream()->GetSize());
        payload.Pack(reinterpret_cast<char const*>(code.Stream()->GetData()),
                     int(code.Stream()->GetSize()));
        // Writing leaves the position at the end, and the receiver has to read from the first
        // byte.
        payload.Seek(0);
        network.LiveCode(payload, "127.0.0.1");
    }

    // The hook is a plain function without a context argument, so it finds the running test
    // through s_test. It passes on the number of sleeps so far, which lets a test act at an exact
    // one.
    static void OnSleep(double) {
        if (s_test && s_test->onSleep) s_test->onSleep(qv::VirtualSleepCount());
    }

    static FixAndContinueTest* s_test;
    std::function<void(unsigned long)> onSleep;
    qv_dat_project* description = nullptr;
    qv_network network;
};

FixAndContinueTest* FixAndContinueTest::s_test = nullptr;

// Tick counts itself before it assigns to a member of null, so runs tells how often it was started
// even though each run fails.
char const* const kFailingUpdate =
    "this.runs = 0; this.Tick = function() { this.runs = this.runs + 1; local x = null; x.y = 1; };"
    " this.Update = \"Tick\";";

TEST_F(FixAndContinueTest, WithLiveCodeOffAFailedUpdateIsLoggedAndTheFrameGoesOn) {
    network.Create(nullptr);
    Run(kFailingUpdate);
    thing.Update();
    EXPECT_TRUE(log.Contains("script update failed: hero (script error)\n")) << log.Text();
    // No sleep on the virtual clock means that Update returned without waiting.
    EXPECT_EQ(0ul, qv::VirtualSleepCount());
    thing.Update();
    // A failure does not remove the update function: the second Update starts Tick again and runs
    // goes from 1 to 2.
    EXPECT_EQ(2, Field("runs").GetIntSafe());
    EXPECT_NE(nullptr, thing.UpdateFunction());
}

// Runaway recursion in an update fails 10,000 frames deep; the engine log gets one short trace
// for it, not a line per frame.
TEST_F(FixAndContinueTest, RunawayRecursionLogsOneShortTrace) {
    network.Create(nullptr);
    // The addition after the inner call keeps every frame in use, so the stack really grows with
    // each level.
    Run("global deep = function(n) { return deep(n + 1) + 1; };"
        " this.Tick = function() { deep(0); }; this.Update = \"Tick\";");
    // Drops the lines logged so far, because the counts below must cover the update alone.
    log.Clear();
    thing.Update();
    int at = 0, cut = 0;
    for (std::string const& line : log.Messages()) {
        at += line.compare(0, 5, "  at ") == 0;
        cut += line.find(" more frames ...") != std::string::npos;
    }
    EXPECT_EQ(at, 15) << log.Text();
    EXPECT_EQ(cut, 1);
    EXPECT_TRUE(log.Contains("stack overflow\n"));
    // The 15 frame lines and the cut line make 16, which leaves room for at most 8 others.
    EXPECT_LT(log.Messages().size(), 25u);
}

// The line says why the update did not end: each wait of a thread is a failure of its own kind.
TEST_F(FixAndContinueTest, TheFailureLineSaysWhyTheUpdateDidNotEnd) {
    network.Create(nullptr);
    struct Case {
        char const* wait;
        char const* line;
    } const cases[] = {
        {"sleep(1);", "script update failed: hero (it slept)\n"},
        {"block(\"never\");", "script update failed: hero (it blocked)\n"},
        {"yield();", "script update failed: hero (it yielded)\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.wait);
        // Without this, a line left by an earlier case could satisfy the check of a later one.
        log.Clear();
        Run((std::string("this.Tick = function() { ") + c.wait + " }; this.Update = \"Tick\";").c_str());
        thing.Update();
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
}

TEST_F(FixAndContinueTest, WithLiveCodeOnTheFrameWaitsForNewCodeAndRunsIt) {
    desktop::SetSetting("live_code", "on");
    network.Create(nullptr);
    Run(kFailingUpdate);
    // This runs inside the wait of thing.Update. The third sleep delivers a Tick that works, the
    // wait ends without a fourth, and the same Update call runs the new function, so runs goes
    // from 1 to 100.
    onSleep = [this](unsigned long sleeps) {
        if (sleeps == 3) SendCode("this.Tick = function() { this.runs = 100; };");
    };
    qv::SetVirtualSleepHook(OnSleep);
    thing.Update();
    EXPECT_EQ(3ul, qv::VirtualSleepCount());
    EXPECT_EQ(100, Field("runs").GetIntSafe());
    EXPECT_TRUE(log.Contains("waiting for new code: hero"));
}

TEST_F(FixAndContinueTest, TheWaitEndsWhenTheEngineStopsOrWithoutANetwork) {
    desktop::SetSetting("live_code", "on");
    Run(kFailingUpdate);
    // With no network service new code could never arrive, so Update returns without a single
    // sleep.
    thing.Update();
    EXPECT_TRUE(log.Contains("no network service"));
    EXPECT_EQ(0ul, qv::VirtualSleepCount());

    network.Create(nullptr);
    onSleep = [](unsigned long sleeps) {
        // Nothing sends code here, so clearing the run flag is what ends the wait, at the fifth
        // sleep.
        if (sleeps == 5) qv::data.UpdateThread().SetRunning(false);
    };
    qv::SetVirtualSleepHook(OnSleep);
    thing.Update();
    EXPECT_EQ(5ul, qv::VirtualSleepCount());
    // One run for each of the two Update calls: waiting does not retry the code that failed.
    EXPECT_EQ(2, Field("runs").GetIntSafe());
}

TEST_F(FixAndContinueTest, LiveCodeFromAPeerNotAllowedIsRefused) {
    desktop::SetSetting("live_code", "on");
    // SendCode reports the loopback address as its sender, which this list leaves out.
    desktop::SetSetting("live_code_peers", "10.0.0.1");
    network.Create(nullptr);
    Run("this.value = 1;");
    SendCode("this.value = 2;");
    EXPECT_EQ(1, Field("value").GetIntSafe());
    EXPECT_TRUE(log.Contains("refused"));
}

TEST(ScriptObjectLifeTest, ObjectsThatOutliveTheirHostTouchNothingFreed) {
    qv_test::LogCapture log;
    Thing thing;
    gmUserObject* user = nullptr;
    {
        qv_script host;
        user = thing.User();
        // The user object is made once and then handed out again.
        EXPECT_EQ(user, thing.User());
        // m_user is an untyped pointer that holds the qv_scr_object part, so the cast has to name
        // that type and not Thing.
        EXPECT_EQ(&thing, static_cast<qv_scr_object*>(user->m_user));
        // Table, user object and function all belong to the host's machine, so the object now
        // holds three pointers that die with the host.
        thing.Table();
        gmFunctionObject* function = host.Machine()->AllocNativeFunction([](gmThread*) { return 0; });
        thing.UpdateFunc(function);
        host.Delete();
    }
    EXPECT_EQ(nullptr, _qv_script);
    // Deletes the object when no host exists, so nothing here may go through the machine.
    thing.Delete();
    // A later host makes new ones.
    qv_script next;
    // The function is not carried over to the new host, while the user object and the table are
    // made again on request.
    EXPECT_EQ(nullptr, thing.UpdateFunction());
    EXPECT_NE(nullptr, thing.User());
    EXPECT_NE(nullptr, thing.Table());
    thing.Delete();
}

TEST(ScriptObjectLifeTest, DeleteLetsScriptsHoldingTheObjectReachNothing) {
    qv_test::LogCapture log;
    qv_script host;
    {
        // This object never asked for its user object or table, so Delete has no script side to
        // detach.
        Thing never;
        never.Delete();
    }
    gmUserObject* user = nullptr;
    {
        Thing gone;
        user = gone.User();
        // Keeps the collector from freeing the user object, which must still be readable after its
        // Thing is gone.
        host.Machine()->AddCPPOwnedGMObject(user);
        gone.Delete();
        EXPECT_EQ(nullptr, user->m_user);
    }
    Thing* destroyed = new Thing();
    gmUserObject* other = destroyed->User();
    host.Machine()->AddCPPOwnedGMObject(other);
    // The destructor has to detach the user object just as an explicit Delete does.
    delete destroyed;
    EXPECT_EQ(nullptr, other->m_user);
    // Once C++ gives up both objects, the full collection may free them, with m_user already null.
    host.Machine()->RemoveCPPOwnedGMObject(other);
    host.Machine()->RemoveCPPOwnedGMObject(user);
    host.Machine()->CollectGarbage(true);
}

}  // namespace
