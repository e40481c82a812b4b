// Exceptions: the log order (message, place, call stack), the machine callback, and the
// failing thread ending alone.
#include "gmTestHost.h"

namespace
{

// The native logs its own message before returning GM_EXCEPTION, so that text comes first in the
// log and the place and call stack added by the machine follow it.
int Boom(gmThread* thread)
{
  thread->GetMachine()->GetLog().LogEntry("boom: %d", thread->ParamInt(0));
  return GM_EXCEPTION;
}

} // namespace

TEST(ApiExceptions, NativeFailureLogsMessagePlaceAndStack)
{
  GmTestHost host;
  host.Register("boom", Boom);
  int id = 0;
  int state = host.Run("global inner = function() { boom(7); };\n"
                       "global outer = function() { x = 1;\n"
                       "  inner(); };\n"
                       "outer();\n",
                       "ex.gm", nullptr, nullptr, &id);
  EXPECT_EQ(gmThread::EXCEPTION, state);
  std::vector<std::string> log = host.TakeLog();
  // One message, one place line and three frames: inner, outer and the root.
  ASSERT_EQ(5u, log.size());
  EXPECT_EQ("boom: 7", log[0]);
  EXPECT_EQ("ex.gm(1) : exception in thread " + std::to_string(id), log[1]);
  EXPECT_EQ("  at inner ex.gm(1)", log[2]);
  EXPECT_EQ("  at outer ex.gm(3)", log[3]);
  EXPECT_EQ(0u, log[4].find("  at "));
  // The root's name is left open and only the ends of the line are checked. " ex.gm(4)" has 9
  // characters, so it must start at size - 9.
  EXPECT_EQ(log[4].size() - 9, log[4].rfind(" ex.gm(4)"));

  ASSERT_EQ(1u, host.exceptions.size());
  EXPECT_EQ(id, host.exceptions[0].id);
  EXPECT_EQ(gmThread::EXCEPTION, host.exceptions[0].state);
  EXPECT_EQ(5, host.exceptions[0].logCount); // the callback comes after the lines
}

TEST(ApiExceptions, MachineErrorsAndOtherThreadsGoOn)
{
  GmTestHost host;
  // The root only starts the two threads, so Run itself ends well. The root has id 1 and the first
  // thread id 2. In the second step the first thread divides by zero, before print is reached; the
  // second thread yields once more and prints "b" in the third step, after the failure.
  ASSERT_EQ(gmThread::KILLED, host.Run("thread(function() { yield(); print(\"a\", 1 / 0); });\n"
                                       "thread(function() { yield(); yield(); print(\"b\"); });\n",
                                       "two.gm"));
  host.Steps(10);
  EXPECT_EQ(std::vector<std::string>({"b"}), host.prints);
  std::vector<std::string> log = host.TakeLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ("divide by zero", log[0]);
  EXPECT_EQ("two.gm(1) : exception in thread 2", log[1]);
  EXPECT_EQ(1u, host.exceptions.size());
  EXPECT_EQ(0, host.M()->GetThreadCount());
}

TEST(ApiExceptions, WithoutDebugDataPlacesAreUnknown)
{
  GmTestHost host;
  host.M()->SetDebugMode(false);
  host.Register("boom", Boom);
  EXPECT_EQ(gmThread::EXCEPTION, host.Run("global f = function() { boom(1); };\nf();\n", "nodebug.gm"));
  std::vector<std::string> log = host.TakeLog();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ("boom: 1", log[0]);
  // The source name is still known, but the function's name in the stack becomes "?". The line
  // number is not pinned.
  EXPECT_EQ(0u, log[1].find("nodebug.gm("));
  EXPECT_EQ(0u, log[2].find("  at ? "));
}

TEST(ApiExceptions, CompileErrorsGiveLineAndWriteNothing)
{
  struct Case
  {
    const char* source;
    int line;
  } cases[] = {
    {"x = ;", 1},
    {"a = 1;\nb = 2;\nc = (3;\n", 3},
    {"x = 1;\nx++;\n", 2},
    {"s = \"open\n", 1},
    {"\n\nx = 4294967296;\n", 3},
  };
  for (const Case& c : cases)
  {
    GmTestHost host;
    gmStreamBufferDynamic lib;
    EXPECT_GT(host.M()->CompileStringToLib(c.source, lib), 0) << c.source;
    EXPECT_EQ(c.line, host.M()->GetCompileLine()) << c.source;
    EXPECT_EQ(0u, lib.GetSize()) << c.source;
    std::vector<std::string> log = host.TakeLog();
    ASSERT_FALSE(log.empty()) << c.source;
    EXPECT_EQ(0u, log[0].find("line " + std::to_string(c.line) + ": ")) << log[0];
    // The same machine and buffer must work again after a failure, and a good compile sets the
    // reported line back to 0.
    EXPECT_EQ(0, host.M()->CompileStringToLib("y = 1;", lib));
    EXPECT_EQ(0, host.M()->GetCompileLine());
  }
}

TEST(ApiExceptions, LogKeepsAtMostTenThousandEntriesUntilReset)
{
  GmTestHost host;
  gmLog& log = host.M()->GetLog();
  log.Reset();
  const int max = 10000;
  EXPECT_EQ(max, (int)gmLog::kMaxEntries);
  // Entries 10000 to 10004 find the log full. Since "entry 0" is still the first one afterwards, a
  // full log drops the new entries and not the oldest.
  for (int i = 0; i < max + 5; ++i) log.LogEntry("entry %d", i);
  EXPECT_EQ(max, log.GetCount());
  // True asks GetEntry to begin at the first entry. The call clears the flag, so the next call
  // moves on, which is why the last check below gets null without touching it.
  bool first = true;
  EXPECT_STREQ("entry 0\n", log.GetEntry(first));
  log.Reset();
  EXPECT_EQ(0, log.GetCount());
  log.LogEntry("after\n");
  first = true;
  EXPECT_STREQ("after\n", log.GetEntry(first));
  EXPECT_EQ(nullptr, log.GetEntry(first));
}
