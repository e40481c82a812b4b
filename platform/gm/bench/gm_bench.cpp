// gm_bench: the benchmark host of the script machine.
//   gm_bench FILE      compile FILE, run it at once, then step Execute(1) until no thread is
//                      alive; printed texts go to stdout, log entries to stderr.
//   gm_bench --calls   a frame of 10,000 user objects each called by name from C++, against
//                      the same number of calls of an empty native function.
//   gm_bench --pause   the longest bounded collector step (thread CPU time) with 1M live objects
//                      while a script allocates, beside one full collection of the same heap.
// It hosts the bench user type "BenchObject" (get-dot answers x, y and z by one switch on the
// key's hash). Exit status 0 on success, 1 on a compile or run error, 2 on a usage error, 3 when
// a collector step took 1 ms or more.

#include "gmMachine.h"
#include "gmMachineImpl.h"
#include "gmMathLib.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool g_failed = false;

void DrainLog(gmMachine* machine)
{
  gmLog& log = machine->GetLog();
  bool first = true;
  while (const char* entry = log.GetEntry(first)) std::fputs(entry, stderr);
  log.Reset();
}

void PrintLine(gmMachine*, const char* text)
{
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

bool OnMachineCommand(gmMachine* machine, gmMachineCommand command, const void*)
{
  if (command == MC_THREAD_EXCEPTION)
  {
    g_failed = true;
    DrainLog(machine);
  }
  return false;
}

// The key hash as the machine computes it at interning (h = h * 33 + signed byte, from 0), at
// compile time, so a binding's get-dot is one switch with constant case labels.
constexpr gmuint32 KeyHash(const char* text, gmuint32 h = 0)
{
  return *text ? KeyHash(text + 1, h * 33u + (gmuint32)(signed char)*text) : h;
}

int g_benchType = 0;

void BenchGetDot(gmThread*, gmVariable* operands)
{
  const gmVariable& key = operands[1];
  const gmuint32 hash = key.m_type == GM_STRING ? static_cast<gmStringObject*>(key.m_value.m_ref)->GetHash() : 0;
  switch (hash)
  {
  case KeyHash("x"): operands[0].SetInt(1); break;
  case KeyHash("y"): operands[0].SetInt(2); break;
  case KeyHash("z"): operands[0].SetInt(3); break;
  default: operands[0].Nullify(); break;
  }
}

int BenchNew(gmThread* thread)
{
  thread->PushNewUser(nullptr, g_benchType);
  return GM_OK;
}

int EmptyNative(gmThread*) { return GM_OK; }

void SetUpMachine(gmMachine& machine)
{
  machine.SetDebugMode(false);
  machine.SetPrintCallback(PrintLine);
  machine.SetMachineCallback(OnMachineCommand);
  gmBindMathLib(&machine);
  g_benchType = machine.CreateUserType("BenchObject");
  machine.RegisterTypeOperator(g_benchType, O_GETDOT, nullptr, BenchGetDot);
  static const gmFunctionEntry entries[] = {{"BenchObject", BenchNew, nullptr}};
  machine.RegisterLibrary(entries, 1);
  if (KeyHash("Update") != gmStringObject::Hash("Update", 6)) std::fprintf(stderr, "gm_bench: key hash mismatch\n");
}

bool RunSource(gmMachine& machine, const std::string& source, const char* file)
{
  gmStreamBufferDynamic library;
  if (machine.CompileStringToLib(source.c_str(), library) != 0)
  {
    DrainLog(&machine);
    return false;
  }
  int id = 0;
  machine.ExecuteLib(library, &id, true, file);
  DrainLog(&machine);
  while (machine.Execute(1) > 0) DrainLog(&machine);
  DrainLog(&machine);
  return !g_failed;
}

int RunFile(const char* file)
{
  std::ifstream in(file, std::ios::binary);
  if (!in)
  {
    std::fprintf(stderr, "gm_bench: cannot read %s\n", file);
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  gmMachine machine;
  SetUpMachine(machine);
  bool ok = RunSource(machine, text.str(), file);
  std::fflush(stdout);
  return ok ? 0 : 1;
}

// The engine's per-frame pattern: each object's own script table is searched for the name at
// the moment of the call, and a new thread runs the function at once with this = the object.
int RunCalls()
{
  const int kObjects = 10000;
  const int kFrames = 50;
  gmMachine machine;
  SetUpMachine(machine);
  const char* setup =
      "global tables = {};\n"
      "for (i = 0; i < 10000; i += 1) { o = {}; o.Update = function() { return 1; }; tables[i] = o; }\n";
  if (!RunSource(machine, setup, "calls")) return 1;
  gmTableObject* tables = machine.GetGlobals()->Get(&machine, "tables").GetTableObjectSafe();
  std::vector<gmUserObject*> users;
  for (int i = 0; i < kObjects; ++i)
  {
    gmUserObject* u = machine.AllocUserObject(nullptr, g_benchType);
    machine.AddCPPOwnedGMObject(u);
    users.push_back(u);
  }
  gmFunctionObject* empty = machine.AllocNativeFunction(EmptyNative, "empty");
  machine.AddCPPOwnedGMObject(empty);

  double bestScript = 1e9, bestNative = 1e9;
  long finished = 0;
  for (int frame = 0; frame < kFrames; ++frame)
  {
    Clock::time_point a = Clock::now();
    for (int i = 0; i < kObjects; ++i)
    {
      gmTableObject* t = tables->Get(i).GetTableObjectSafe();
      gmFunctionObject* fn = t ? t->Get(&machine, "Update").GetFunctionObjectSafe() : nullptr;
      if (!fn) continue;
      gmVariable self;
      self.SetUser(users[(size_t)i]);
      gmVariable result;
      int id = 0;
      if (machine.ExecuteFunction(fn, &id, true, &self, &result) == gmThread::KILLED) ++finished;
    }
    Clock::time_point b = Clock::now();
    for (int i = 0; i < kObjects; ++i)
    {
      gmVariable self;
      self.SetUser(users[(size_t)i]);
      int id = 0;
      machine.ExecuteFunction(empty, &id, true, &self, nullptr);
    }
    Clock::time_point c = Clock::now();
    machine.Execute(1);
    bestScript = std::min(bestScript, Seconds(a, b));
    bestNative = std::min(bestNative, Seconds(b, c));
  }
  DrainLog(&machine);
  if (finished != (long)kObjects * kFrames)
  {
    std::fprintf(stderr, "gm_bench: %ld of %ld calls finished\n", finished, (long)kObjects * kFrames);
    return 1;
  }
  std::printf("calls by name: %d objects %.3f ms (%.1f ns/call); empty native %.3f ms (%.1f ns/call); "
              "ratio %.2f\n",
              kObjects, bestScript * 1e3, bestScript * 1e9 / kObjects, bestNative * 1e3,
              bestNative * 1e9 / kObjects, bestScript / bestNative);
  return 0;
}

// 1M live objects in tables of 1,000 entries; a thread allocates 2,000 small tables per frame
// while the machine paces its collector, and every bounded step is timed.
int RunPause()
{
  gmMachine machine;
  SetUpMachine(machine);
  const char* setup =
      "global live = {};\n"
      "for (i = 0; i < 1000; i += 1) { t = {}; for (j = 0; j < 1000; j += 1) { t[j] = {}; } live[i] = t; }\n"
      "global churn = function(frames) {\n"
      "  for (f = 0; f < frames; f += 1) { for (k = 0; k < 2000; k += 1) { g = { k }; } yield(); }\n"
      "};\n";
  if (!RunSource(machine, setup, "pause")) return 1;
  machine.CollectGarbage(true);
  gmMachineImpl* impl = machine.GetImpl();
  impl->m_heap.m_timeSteps = true;
  impl->m_heap.m_longestStepNs = 0;
  gmFunctionObject* churn = machine.GetGlobals()->Get(&machine, "churn").GetFunctionObjectSafe();
  gmCall call;
  if (!churn || !call.BeginFunction(&machine, churn, gmVariable(), true)) return 1;
  call.AddParamInt(3000);
  call.End();
  Clock::time_point a = Clock::now();
  int frames = 0;
  gmint64 worstFrameNs = 0;
  while (true)
  {
    Clock::time_point f = Clock::now();
    int live = machine.Execute(1);
    worstFrameNs = std::max<gmint64>(worstFrameNs, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - f).count());
    ++frames;
    if (live == 0) break;
  }
  Clock::time_point b = Clock::now();
  gmint64 longest = impl->m_heap.m_longestStepNs;
  impl->m_heap.m_timeSteps = false;
  DrainLog(&machine);
  Clock::time_point c = Clock::now();
  machine.CollectGarbage(true);
  Clock::time_point d = Clock::now();
  std::printf("collector: longest step %.3f ms; full collection %.1f ms; heap %.1f MB; %d frames in %.2f s "
              "(worst frame %.2f ms)\n",
              longest / 1e6, Seconds(c, d) * 1e3, machine.GetCurrentMemoryUsage() / 1048576.0, frames,
              Seconds(a, b), worstFrameNs / 1e6);
  return longest < 1000000 ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc == 2 && !std::strcmp(argv[1], "--calls")) return RunCalls();
  if (argc == 2 && !std::strcmp(argv[1], "--pause")) return RunPause();
  if (argc == 2 && argv[1][0] != '-') return RunFile(argv[1]);
  std::fprintf(stderr, "usage: gm_bench FILE | --calls | --pause\n");
  return 2;
}
