// GmTestHost: a machine for the API tests, with what scripts print and what the machine logs
// captured in order, and helpers to compile and run source. The machine runs in collector
// stress mode when GM_GC_STRESS is set (the sanitizer configuration), and tests shrink their
// sizes with GmStressMode(). Used on the test's thread only.
#pragma once

#include "gmMachine.h"
#include "gmMathLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

inline bool GmStressMode()
{
  const char* s = std::getenv("GM_GC_STRESS");
  return s && *s && *s != '0';
}

class GmTestHost
{
public:
  GmTestHost() : m_machine(new gmMachine) { Attach(); }

  gmMachine* M() { return m_machine.get(); }

  // Texts printed so far (one per print call).
  std::vector<std::string> prints;
  // Exceptions reported through the machine callback: thread id, its state, and how many
  // log entries had been made when the callback came.
  struct Exception
  {
    int id;
    int state;
    int logCount;
  };
  std::vector<Exception> exceptions;

  // Takes every log entry (without its line end) and empties the log.
  std::vector<std::string> TakeLog()
  {
    std::vector<std::string> entries;
    gmLog& log = m_machine->GetLog();
    bool first = true;
    while (const char* e = log.GetEntry(first))
    {
      std::string s(e);
      if (!s.empty() && s.back() == '\n') s.pop_back();
      entries.push_back(s);
    }
    log.Reset();
    return entries;
  }

  // Compiles source into lib; a failure is a test failure carrying the log.
  bool Compile(const std::string& source, gmStreamBufferDynamic& lib)
  {
    if (m_machine->CompileStringToLib(source.c_str(), lib) == 0) return true;
    std::string text;
    for (const std::string& e : TakeLog()) text += e + "\n";
    ADD_FAILURE() << "compile failed:\n" << text << "source:\n" << source;
    return false;
  }

  // Compiles and runs source at once; returns the root thread's state (-2: did not compile).
  int Run(const std::string& source, const char* file = "test.gm", gmVariable* result = nullptr,
          const gmVariable* thisVar = nullptr, int* id = nullptr)
  {
    gmStreamBufferDynamic lib;
    if (!Compile(source, lib)) return -2;
    int threadId = 0;
    int state = m_machine->ExecuteLib(lib, &threadId, true, file, thisVar, result);
    if (id) *id = threadId;
    return state;
  }

  // Runs source at once and gives what it printed, the texts joined by separator, or
  // "raised: " and the first log entry when it raised.
  std::string Outcome(const std::string& source, const char* separator)
  {
    prints.clear();
    TakeLog();
    int state = Run(source);
    std::vector<std::string> log = TakeLog();
    if (state == gmThread::EXCEPTION) return "raised: " + (log.empty() ? std::string("?") : log[0]);
    std::string out;
    for (size_t i = 0; i < prints.size(); ++i) out += (i ? separator : "") + prints[i];
    return out;
  }

  // Steps the machine by 1 ms up to n times, stopping when no thread is alive.
  int Steps(int n)
  {
    int live = m_machine->GetThreadCount();
    for (int i = 0; i < n && live > 0; ++i) live = m_machine->Execute(1);
    return live;
  }

  gmFunctionObject* Global(const char* name) { return m_machine->GetGlobals()->Get(m_machine.get(), name).GetFunctionObjectSafe(); }

  void Register(const char* name, gmCFunction fn, const void* userData = nullptr)
  {
    gmFunctionEntry entry = {name, fn, userData};
    m_machine->RegisterLibrary(&entry, 1);
  }

  // Destroys the machine (for tests of what destruction does).
  void Destroy() { m_machine.reset(); }

  static GmTestHost* Of(gmMachine* machine) { return static_cast<GmTestHost*>(machine->GetUserData()); }

private:
  void Attach()
  {
    m_machine->SetUserData(this);
    m_machine->SetCollectorStress(GmStressMode());
    m_machine->SetPrintCallback([](gmMachine* m, const char* text) { Of(m)->prints.push_back(text); });
    m_machine->SetMachineCallback([](gmMachine* m, gmMachineCommand command, const void* data) {
      if (command == MC_THREAD_EXCEPTION)
      {
        const gmThread* thread = static_cast<const gmThread*>(data);
        Of(m)->exceptions.push_back({thread->GetId(), (int)thread->GetState(), m->GetLog().GetCount()});
      }
      return false;
    });
    gmBindMathLib(m_machine.get());
  }

  std::unique_ptr<gmMachine> m_machine;
};
