// Scheduler internals: kill-pending for a thread suspended in a native, a killed waiter leaving
// every list, sleeper order, thread ids skipping live ones after a wrap, and
// the table of live threads by id.
#include "gmMachineImpl.h"
#include "gmTestHost.h"

#include <algorithm>

namespace
{

// Runs the global "inner" at once on a new thread, from inside the calling thread's native.
int RunInner(gmThread* thread)
{
  gmMachine* m = thread->GetMachine();
  gmVariable self = gmVariable((gmint32)thread->GetId());
  gmCall call;
  if (call.BeginGlobalFunction(m, "inner"))
  {
    call.AddParam(self);
    call.End();
  }
  return GM_OK;
}

} // namespace

TEST(RtScheduler, ThreadKilledWhileInANativeEndsWhenControlReturns)
{
  GmTestHost host;
  host.Register("runInner", RunInner);
  int state = host.Run("global inner = function(id) { threadKill(id); print(\"inner done\"); };\n"
                       "print(\"before\");\n"
                       "runInner();\n"
                       "print(\"after\");\n");
  EXPECT_EQ(gmThread::KILLED, state);
  EXPECT_EQ(std::vector<std::string>({"before", "inner done"}), host.prints);
  EXPECT_EQ(0, host.M()->GetThreadCount());
  EXPECT_TRUE(host.TakeLog().empty());
}

TEST(RtScheduler, KilledWaitersLeaveEveryList)
{
  GmTestHost host;
  ASSERT_EQ(gmThread::KILLED, host.Run("global b = thread(function() { block(\"v\"); print(\"woke\"); });\n"
                                       "global s = thread(function() { sleep(1); print(\"slept\"); });\n"
                                       "global y = thread(function() { while (true) { yield(); } });\n"));
  host.Steps(2);
  gmMachineImpl* impl = host.M()->GetImpl();
  EXPECT_EQ(1u, impl->m_blocked.size());
  EXPECT_EQ(1u, impl->m_sleepers.size());
  EXPECT_EQ(3, host.M()->GetThreadCount());
  for (const char* name : {"b", "s", "y"})
    EXPECT_TRUE(host.M()->KillThread(host.M()->GetGlobals()->Get(host.M(), name).GetIntSafe()));
  EXPECT_TRUE(impl->m_blocked.empty());
  EXPECT_TRUE(impl->m_sleepers.empty());
  EXPECT_EQ(nullptr, impl->m_nextHead);
  EXPECT_EQ(0, host.M()->GetThreadCount());
  ASSERT_EQ(gmThread::KILLED, host.Run("print(signal(\"v\"));"));
  host.Steps(2000);
  EXPECT_EQ(std::vector<std::string>({"0"}), host.prints);
}

// Sleepers wake by time, and those due in the same step in the order they went to sleep.
TEST(RtScheduler, SleepersWakeByTimeThenBySleepOrder)
{
  GmTestHost host;
  ASSERT_EQ(gmThread::KILLED, host.Run("thread(function() { sleep(0.003); print(\"c\"); });\n"
                                       "thread(function() { sleep(0.002); print(\"a\"); });\n"
                                       "thread(function() { sleep(0.002); print(\"b\"); });\n"
                                       "thread(function() { sleep(0.001); yield(); print(\"d\"); });\n"));
  std::vector<std::vector<std::string>> perStep;
  for (int i = 0; i < 6; ++i)
  {
    host.prints.clear();
    host.M()->Execute(1);
    perStep.push_back(host.prints);
  }
  // Step 1 (clock 1) starts the threads, queued outside a pass. At 3 the two sleepers due
  // run before the thread that yielded at 2: due sleepers join the pass ahead of the
  // next-step list.
  std::vector<std::vector<std::string>> expect = {{}, {}, {"a", "b", "d"}, {"c"}, {}, {}};
  EXPECT_EQ(expect, perStep);
}

TEST(RtScheduler, IdsSkipLiveIdsAfterWrap)
{
  gmMachine m;
  int first = 0;
  gmThread* keep = m.CreateThread(&first);
  ASSERT_NE(nullptr, keep);
  EXPECT_EQ(1, first);
  m.GetImpl()->m_nextId = 0x7FFFFFFF;
  int a = 0, b = 0;
  m.CreateThread(&a);
  m.CreateThread(&b);
  EXPECT_EQ(0x7FFFFFFF, a);
  EXPECT_EQ(2, b);
  m.Execute(1); // prepared calls nobody started are dropped
  EXPECT_EQ(0, m.GetThreadCount());
}

// The live-thread table keeps finding every live thread by its id while thousands come and go
// in any order, the table grows, and ids wrap.
TEST(RtScheduler, LiveThreadsAreFoundByIdThroughGrowthRemovalAndWrap)
{
  gmMachine m;
  std::vector<int> live;
  std::vector<int> gone;
  unsigned random = 12345;
  auto next = [&random](unsigned n) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % n;
  };
  for (int step = 0; step < 6000; ++step)
  {
    if (step == 3000) m.GetImpl()->m_nextId = 0x7FFFFFFF - 50;
    if (live.empty() || next(5) < 3)
    {
      int id = 0;
      ASSERT_NE(nullptr, m.CreateThread(&id));
      live.push_back(id);
    }
    else
    {
      size_t const k = next((unsigned)live.size());
      ASSERT_TRUE(m.KillThread(live[k]));
      gone.push_back(live[k]);
      live[k] = live.back();
      live.pop_back();
    }
    if (step % 97 == 0)
    {
      for (int id : live)
      {
        gmThread* t = m.GetThread(id);
        ASSERT_NE(nullptr, t) << "step " << step;
        EXPECT_EQ(id, t->GetId());
      }
      for (size_t i = gone.size() > 50 ? gone.size() - 50 : 0; i < gone.size(); ++i)
      {
        if (std::find(live.begin(), live.end(), gone[i]) == live.end())
        {
          EXPECT_EQ(nullptr, m.GetThread(gone[i])) << "step " << step;
        }
      }
    }
  }
  EXPECT_EQ((int)live.size(), m.GetThreadCount());
  EXPECT_GT(live.size(), 500u);
}
