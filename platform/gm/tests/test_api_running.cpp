// Running script from C++: at once and queued, inside and outside a pass, hand-built calls,
// gmCall, the states a run ends in, the 1 ms clock, the nesting cap and the one-thread check.
#include "gmTestHost.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

namespace
{

// queueG(): queues the global g; nowG(): runs it at once, nested in this native.
int QueueG(gmThread* thread)
{
  gmMachine* m = thread->GetMachine();
  int id = 0;
  int state = m->ExecuteFunction(GmTestHost::Of(m)->Global("g"), &id, false);
  thread->PushInt(state);
  return GM_OK;
}

int NowG(gmThread* thread)
{
  gmMachine* m = thread->GetMachine();
  gmVariable result;
  int id = 0;
  m->ExecuteFunction(GmTestHost::Of(m)->Global("g"), &id, true, nullptr, &result);
  thread->Push(result);
  return GM_OK;
}

// queueAdd(n): queues the global "add" with this = "pass", n and 1, as C++ queues a call.
int QueueAdd(gmThread* thread)
{
  gmMachine* m = thread->GetMachine();
  gmVariable args[2] = {gmVariable(thread->ParamInt(0)), gmVariable(1)};
  thread->PushInt(m->QueueCall(GmTestHost::Of(m)->Global("add"), gmVariable(m->AllocStringObject("pass")), args, 2));
  return GM_OK;
}

// nest(n): runs the global "down" at once with n, nested in this native.
int Nest(gmThread* thread)
{
  gmCall call;
  if (!call.BeginFunction(thread->GetMachine(), GmTestHost::Of(thread->GetMachine())->Global("down"))) return GM_EXCEPTION;
  call.AddParamInt(thread->ParamInt(0));
  thread->PushInt(call.End());
  return GM_OK;
}

// stepInside(): a step asked for from inside a run only reports the live count.
int StepInside(gmThread* thread)
{
  thread->PushInt(thread->GetMachine()->Execute(500));
  return GM_OK;
}

// started(): tells the test's other OS thread that script has reached its endless part.
std::atomic<int> g_started{0};
int Started(gmThread*)
{
  ++g_started;
  return GM_OK;
}

// nestDown(): runs the global "down" at once, nested in this native.
int NestDown(gmThread* thread)
{
  gmCall call;
  if (!call.BeginFunction(thread->GetMachine(), GmTestHost::Of(thread->GetMachine())->Global("down"))) return GM_EXCEPTION;
  thread->PushInt(call.End());
  return GM_OK;
}

std::atomic<int> g_stopCommands{0};
bool CountStops(gmMachine*, gmMachineCommand command, const void*)
{
  if (command == MC_THREAD_STOPPED) ++g_stopCommands;
  return false;
}

} // namespace

TEST(ApiRunning, QueuedCallsFromAPassJoinItsEnd)
{
  GmTestHost host;
  host.Register("queueG", QueueG);
  ASSERT_EQ(gmThread::KILLED, host.Run("global g = function() { print(\"g\", sysTime()); };\n"
                                       "thread(function() { print(\"a1\"); queueG(); print(\"a2\"); yield(); print(\"a3\"); });\n"
                                       "thread(function() { print(\"b\"); });\n"));
  EXPECT_TRUE(host.prints.empty());
  host.M()->Execute(1);
  EXPECT_EQ(std::vector<std::string>({"a1", "a2", "b", "g 0.001"}), host.prints);
  host.M()->Execute(1);
  EXPECT_EQ("a3", host.prints.back());
}

TEST(ApiRunning, NowAndQueuedOutsideAPass)
{
  GmTestHost host;
  gmMachine* m = host.M();
  ASSERT_EQ(gmThread::KILLED, host.Run("global f = function() { print(\"f\", this); return 42; };"));
  gmFunctionObject* f = host.Global("f");
  ASSERT_NE(nullptr, f);

  gmVariable result;
  gmVariable self(m->AllocStringObject("me"));
  int id = 0;
  EXPECT_EQ(gmThread::KILLED, m->ExecuteFunction(f, &id, true, &self, &result));
  EXPECT_EQ(42, result.GetIntSafe());
  EXPECT_EQ(std::vector<std::string>({"f me"}), host.prints);

  gmVariable untouched(7);
  host.prints.clear();
  m->ExecuteFunction(f, &id, false, nullptr, &untouched);
  EXPECT_EQ(7, untouched.GetIntSafe());
  EXPECT_TRUE(host.prints.empty());
  EXPECT_EQ(0, m->Execute(1));
  EXPECT_EQ(std::vector<std::string>({"f null"}), host.prints);

  EXPECT_EQ(-1, m->ExecuteFunction(nullptr, &id, true));
  EXPECT_FALSE(host.TakeLog().empty());
}

TEST(ApiRunning, NowInsideANativeNests)
{
  GmTestHost host;
  host.Register("nowG", NowG);
  ASSERT_EQ(gmThread::KILLED, host.Run("global g = function() { print(\"g\"); return \"r\"; };\n"
                                       "print(\"x1\"); print(nowG()); print(\"x2\");"));
  EXPECT_EQ(std::vector<std::string>({"x1", "g", "r", "x2"}), host.prints);
}

TEST(ApiRunning, StatesOfARun)
{
  struct Case
  {
    const char* body;
    int state;
    int returned; // -1: either
  } cases[] = {
    {"return 1;", gmThread::KILLED, 1},
    {"exit();", gmThread::KILLED, -1},
    {"yield(); return 1;", gmThread::RUNNING, 0},
    {"sleep(1); return 1;", gmThread::SLEEPING, 0},
    {"block(\"x\"); return 1;", gmThread::BLOCKED, 0},
    {"x = null; x.y = 1;", gmThread::EXCEPTION, 0},
  };
  for (const Case& c : cases)
  {
    GmTestHost host;
    std::string source = std::string("global f = function() { ") + c.body + " };";
    ASSERT_EQ(gmThread::KILLED, host.Run(source));
    gmCall call;
    ASSERT_TRUE(call.BeginFunction(host.M(), host.Global("f")));
    EXPECT_EQ(c.state, call.End()) << c.body;
    if (c.returned >= 0)
    {
      EXPECT_EQ(c.returned == 1, call.DidReturnVariable()) << c.body;
    }
    if (c.returned == 1)
    {
      EXPECT_EQ(1, call.GetReturnedVariable().GetIntSafe());
    }
    EXPECT_EQ(c.state == gmThread::KILLED || c.state == gmThread::EXCEPTION ? 0 : 1, host.M()->GetThreadCount()) << c.body;
  }
}

TEST(ApiRunning, HandBuiltCalls)
{
  GmTestHost host;
  gmMachine* m = host.M();
  ASSERT_EQ(gmThread::KILLED, host.Run("global add = function(a, b) { print(this, a + b); return a + b; };"));
  gmFunctionObject* add = host.Global("add");

  int id = 0;
  gmThread* t = m->CreateThread(&id);
  ASSERT_NE(nullptr, t);
  EXPECT_GT(id, 0);
  t->Push(gmVariable(m->AllocStringObject("self")));
  t->PushFunction(add);
  t->PushInt(2);
  t->PushInt(3);
  ASSERT_TRUE(t->PushStackFrame(2));
  gmVariable result;
  EXPECT_EQ(gmThread::KILLED, t->Sys_Execute(&result));
  EXPECT_EQ(5, result.GetIntSafe());

  t = m->CreateThread(&id);
  t->PushNull();
  t->PushFunction(add);
  t->PushInt(10);
  t->PushInt(20);
  ASSERT_TRUE(t->PushStackFrame(2));
  t->Sys_Queue();
  EXPECT_EQ(std::vector<std::string>({"self 5"}), host.prints);
  m->Execute(1);
  EXPECT_EQ(std::vector<std::string>({"self 5", "null 30"}), host.prints);

  // Prepared but never started: the next step discards it.
  t = m->CreateThread(&id);
  t->PushNull();
  t->PushFunction(add);
  t->PushInt(1);
  t->PushInt(1);
  ASSERT_TRUE(t->PushStackFrame(2));
  EXPECT_EQ(0, m->Execute(1));
  EXPECT_EQ(0, m->GetThreadCount());
  EXPECT_EQ(2u, host.prints.size());
}

// A call queued through QueueCall has no thread until its turn, yet it keeps the place a queued
// thread would have, runs on a thread of its own, counts as a live thread, keeps its values alive
// and goes with threadKillAll.
TEST(ApiRunning, QueuedCallsKeepTheirPlaceAmongThreads)
{
  GmTestHost host;
  gmMachine* m = host.M();
  host.Register("queueAdd", QueueAdd);
  ASSERT_EQ(gmThread::KILLED, host.Run("global ids = {};\n"
                                       "global add = function(a, b) { ids[threadId()] = 1; print(this, a + b); };\n"
                                       "global show = function(s, t) { ids[threadId()] = 1; print(s, t.n); };\n"
                                       "thread(function() { sleep(0.001); print(\"woke\"); });"));
  EXPECT_EQ(1, m->Execute(1)); // the sleeper wakes in the step that reaches 2 ms
  gmFunctionObject* add = host.Global("add");
  EXPECT_FALSE(m->QueueCall(nullptr, gmVariable(), nullptr, 0));

  gmVariable first[2] = {gmVariable(1), gmVariable(2)};
  ASSERT_TRUE(m->QueueCall(add, gmVariable(m->AllocStringObject("a")), first, 2));
  ASSERT_EQ(gmThread::KILLED, host.Run("thread(function() { print(\"thread\"); });"));
  gmTableObject* held = m->AllocTableObject();
  held->Set(m, "n", gmVariable(3));
  gmVariable second[2] = {gmVariable(m->AllocStringObject("b")), gmVariable(held)};
  ASSERT_TRUE(m->QueueCall(host.Global("show"), gmVariable(), second, 2));
  EXPECT_EQ(4, m->GetThreadCount());
  m->CollectGarbage(true); // the queued values are roots until their call runs
  EXPECT_TRUE(host.prints.empty());
  EXPECT_EQ(0, m->Execute(1));
  ASSERT_EQ(4u, host.prints.size());
  EXPECT_EQ("woke", host.prints[0]);
  EXPECT_EQ("a 3", host.prints[1]);
  EXPECT_EQ("thread", host.prints[2]);
  EXPECT_EQ("b 3", host.prints[3]);

  // From inside a pass a queued call joins the end of that pass, after the caller yields.
  host.prints.clear();
  ASSERT_EQ(gmThread::KILLED, host.Run("thread(function() { queueAdd(1); print(\"queued\"); yield(); print(\"resumed\"); });"));
  EXPECT_EQ(1, m->Execute(1));
  EXPECT_EQ(std::vector<std::string>({"queued", "pass 2"}), host.prints);
  EXPECT_EQ(0, m->Execute(1));
  EXPECT_EQ(std::vector<std::string>({"queued", "pass 2", "resumed"}), host.prints);

  // Every call had a thread of its own.
  gmVariable count;
  ASSERT_EQ(gmThread::KILLED, host.Run("return tableCount(ids);", "test.gm", &count));
  EXPECT_EQ(3, count.GetIntSafe());

  // Calls not yet started are threads too: threadKillAll ends them.
  host.prints.clear();
  ASSERT_TRUE(m->QueueCall(add, gmVariable(), first, 2));
  EXPECT_EQ(1, m->GetThreadCount());
  ASSERT_EQ(gmThread::KILLED, host.Run("threadKillAll();"));
  EXPECT_EQ(0, m->GetThreadCount());
  EXPECT_EQ(0, m->Execute(1));
  EXPECT_TRUE(host.prints.empty());
}

TEST(ApiRunning, OneStepIsOneMillisecond)
{
  GmTestHost host;
  gmMachine* m = host.M();
  EXPECT_EQ(0, m->GetTime());
  ASSERT_EQ(gmThread::SLEEPING, host.Run("sleep(1); print(\"woke\", sysTime());"));
  for (int i = 0; i < 999; ++i) EXPECT_EQ(1, m->Execute(1));
  EXPECT_TRUE(host.prints.empty());
  EXPECT_EQ(999, m->GetTime());
  EXPECT_EQ(0, m->Execute(1));
  EXPECT_EQ(std::vector<std::string>({"woke 1"}), host.prints);
}

TEST(ApiRunning, NestedRunsAreCapped)
{
  GmTestHost host;
  host.Register("nest", Nest);
  ASSERT_EQ(gmThread::KILLED, host.Run("global deepest = 0;\n"
                                       "global down = function(n) { global deepest = n; if (n < 1000) { nest(n + 1); } };\n"
                                       "nest(1);\nprint(deepest);"));
  ASSERT_EQ(1u, host.prints.size());
  int deepest = std::stoi(host.prints[0]);
  EXPECT_GE(deepest, 100);
  EXPECT_LE(deepest, 130);
  bool capped = false;
  for (const std::string& e : host.TakeLog()) capped = capped || e == "script call nested too deeply";
  EXPECT_TRUE(capped);
  // The machine is usable afterwards.
  host.prints.clear();
  EXPECT_EQ(gmThread::KILLED, host.Run("print(\"after\");"));
  EXPECT_EQ(std::vector<std::string>({"after"}), host.prints);
}

TEST(ApiRunning, DeepRecursionRaisesStackOverflow)
{
  if (GmStressMode()) GTEST_SKIP() << "10,000 frames, each call a full collection";
  GmTestHost host;
  EXPECT_EQ(gmThread::EXCEPTION, host.Run("global f = function(n) { return f(n + 1) + 1; };\nf(0);"));
  std::vector<std::string> log = host.TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ("stack overflow", log[0]);
}

TEST(ApiRunning, KillOfACallerSuspendedInANativeTakesEffectOnReturn)
{
  GmTestHost host;
  host.Register("nowG", NowG);
  int id = 0;
  int state = host.Run("global caller = threadId();\n"
                       "global g = function() { threadKill(caller); print(\"g goes on\"); return 1; };\n"
                       "nowG();\nprint(\"caller never\");",
                       "test.gm", nullptr, nullptr, &id);
  EXPECT_EQ(gmThread::KILLED, state);
  EXPECT_EQ(std::vector<std::string>({"g goes on"}), host.prints);
  EXPECT_EQ(0, host.M()->GetThreadCount());
  EXPECT_TRUE(host.TakeLog().empty());
}

TEST(ApiRunning, ExecuteInsideARunOnlyCounts)
{
  GmTestHost host;
  host.Register("stepInside", StepInside);
  ASSERT_EQ(gmThread::KILLED, host.Run("thread(function() { sleep(0.1); print(\"sleeper\"); });\n"
                                       "print(\"live\", stepInside(), sysTime());"));
  EXPECT_EQ(std::vector<std::string>({"live 2 0"}), host.prints); // the root and the new thread
  EXPECT_EQ(0, host.M()->GetTime());
}

TEST(ApiRunning, ARunAtOnceThatWaitsGivesANullResult)
{
  const char* bodies[] = {"yield(); return 1;", "sleep(0.5); return 1;", "block(\"v\"); return 1;"};
  for (const char* body : bodies)
  {
    GmTestHost host;
    ASSERT_EQ(gmThread::KILLED, host.Run(std::string("global f = function() { ") + body + " };"));
    gmVariable result(7);
    int id = 0;
    EXPECT_NE(gmThread::KILLED, host.M()->ExecuteFunction(host.Global("f"), &id, true, nullptr, &result)) << body;
    EXPECT_TRUE(result.IsNull()) << body;
    EXPECT_EQ(1, host.M()->GetThreadCount()) << body;
  }
}

TEST(ApiRunning, ASignalOutsideAPassWakesIntoTheNextStep)
{
  GmTestHost host;
  ASSERT_EQ(gmThread::KILLED, host.Run("thread(function() { r = block(\"go\"); print(\"woke\", r, sysTime()); });"));
  host.M()->Execute(1); // the thread starts and blocks
  EXPECT_TRUE(host.prints.empty());
  ASSERT_EQ(gmThread::KILLED, host.Run("print(\"signalled\", signal(\"go\"));"));
  EXPECT_EQ(std::vector<std::string>({"signalled 1"}), host.prints);
  EXPECT_EQ(0, host.M()->Execute(1));
  EXPECT_EQ(std::vector<std::string>({"signalled 1", "woke go 0.002"}), host.prints);
}

TEST(ApiRunning, CompileWritesAtTheCursorAndNothingOnErrors)
{
  GmTestHost host;
  gmStreamBufferDynamic alone;
  ASSERT_TRUE(host.Compile("print(1);", alone));
  gmStreamBufferDynamic out;
  out.Write("HEADER", 6);
  ASSERT_TRUE(out.Seek(4));
  ASSERT_EQ(0, host.M()->CompileStringToLib("print(1);", out));
  ASSERT_EQ(4 + alone.GetSize(), out.GetSize());
  EXPECT_EQ(0, std::memcmp(out.GetData(), "HEAD", 4));
  EXPECT_EQ(0, std::memcmp(out.GetData() + 4, alone.GetData(), alone.GetSize()));
  EXPECT_EQ(out.GetSize(), out.Tell());
  EXPECT_GT(host.M()->CompileStringToLib("x = ;", out), 0);
  EXPECT_EQ(4 + alone.GetSize(), out.GetSize());
}

#ifndef NDEBUG
namespace
{

// enterFromAnotherThread(): a second OS thread steps the machine while this one is inside it.
int EnterFromAnotherThread(gmThread* thread)
{
  gmMachine* m = thread->GetMachine();
  std::thread other([m] { m->Execute(1); });
  other.join();
  return GM_OK;
}

} // namespace
#endif

TEST(ApiRunningDeathTest, TwoOsThreadsInsideOneMachineAreCaught)
{
#ifdef NDEBUG
  GTEST_SKIP() << "the check is an assertion of debug builds";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        GmTestHost host;
        host.Register("enterFromAnotherThread", EnterFromAnotherThread);
        host.Run("enterFromAnotherThread();");
      },
      "two OS threads");
#endif
}

// The one call another OS thread makes: script that never yields ends at its next back-edge or
// call, and nothing runs after that.
TEST(ApiRunning, AStopRequestFromAnotherThreadEndsScriptThatNeverYields)
{
  struct Case
  {
    const char* name;
    const char* source;
    size_t stopped; // threads ended by the request, each with one log entry
  } const cases[] = {
      {"while", "started();\nwhile (true) { }\nprint(\"never\");", 1},
      {"for", "started();\nfor (i = 0; ; i = i + 1) { }", 1},
      {"calls", "global f = function() { return 1; };\nstarted();\nwhile (true) { f(); }", 1},
      // The outer thread waits in a native while the inner one spins; once the inner one ends,
      // the outer one ends at its next call.
      {"nested", "global down = function() { started(); while (true) { } };\nnestDown();\nprint(\"outer goes on\");", 2},
  };
  const std::regex stopLine("test\\.gm\\([0-9]+\\) : thread [0-9]+ stopped: the machine was asked to stop");
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    GmTestHost host;
    host.Register("started", Started);
    host.Register("nestDown", NestDown);
    host.M()->SetMachineCallback(CountStops);
    g_started = 0;
    g_stopCommands = 0;
    EXPECT_FALSE(host.M()->StopRequested());
    gmMachine* machine = host.M();
    std::thread stopper([machine] {
      auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (g_started.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      machine->RequestStop();
    });
    int const state = host.Run(c.source);
    stopper.join();
    ASSERT_EQ(1, g_started.load());
    EXPECT_EQ(gmThread::KILLED, state);
    EXPECT_TRUE(host.M()->StopRequested());
    std::vector<std::string> const log = host.TakeLog();
    ASSERT_EQ(c.stopped, log.size());
    for (const std::string& entry : log) EXPECT_TRUE(std::regex_match(entry, stopLine)) << entry;
    EXPECT_EQ(int(c.stopped), g_stopCommands.load());
    EXPECT_TRUE(host.prints.empty());

    // Every later run returns at once: a library, a function now and queued and stepped, a
    // hand-built call.
    EXPECT_EQ(gmThread::KILLED, host.Run("print(\"root\");"));
    gmStreamBufferDynamic lib;
    ASSERT_TRUE(host.Compile("print(\"bound\");", lib));
    gmFunctionObject* bound = host.M()->BindLib(lib, "bound.gm");
    ASSERT_NE(nullptr, bound);
    int id = 0;
    EXPECT_EQ(gmThread::KILLED, host.M()->ExecuteFunction(bound, &id, true));
    host.M()->ExecuteFunction(bound, &id, false);
    host.M()->Execute(1);
    gmCall call;
    ASSERT_TRUE(call.BeginFunction(host.M(), bound));
    EXPECT_EQ(gmThread::KILLED, call.End());
    EXPECT_TRUE(host.prints.empty());
    EXPECT_TRUE(host.TakeLog().empty());
    EXPECT_EQ(1, g_started.load());
  }
}
