// gmCall: calls a script function from C++ on a new thread, run at once or queued. One call at a
// time per object; lives on the caller's stack. Used on the machine's thread only.
#pragma once

#include "gmVariable.h"

class gmMachine;
class gmThread;
class gmFunctionObject;

class gmCall
{
public:
  gmCall();

  // Starts a call of fn with this = thisVar; false (nothing started) when fn is null or no
  // thread could be made. With delayExecute the call is queued by End.
  bool BeginFunction(gmMachine* machine, gmFunctionObject* fn, const gmVariable& thisVar = gmVariable(),
                     bool delayExecute = false);
  // The same, for the function stored under a global name (false when it holds no function).
  bool BeginGlobalFunction(gmMachine* machine, const char* name, const gmVariable& thisVar = gmVariable(),
                           bool delayExecute = false);

  void AddParam(const gmVariable& value);
  void AddParamNull() { AddParam(gmVariable()); }
  void AddParamInt(gmint32 i) { AddParam(gmVariable(i)); }
  void AddParamFloat(gmfloat f) { AddParam(gmVariable(f)); }
  void AddParamString(const char* text, int len = -1);
  void AddParamUser(gmUserObject* user) { AddParam(gmVariable(user)); }
  void AddParamTable(gmTableObject* table) { AddParam(gmVariable(table)); }

  // Runs (or queues) the call; returns the thread's state (gmThread::KILLED when it ended),
  // or -1 when no call was begun.
  int End(int* threadId = nullptr);

  // The return value of a call that ended when run at once; null otherwise.
  const gmVariable& GetReturnedVariable() const { return m_result; }
  bool DidReturnVariable() const { return m_returned; }
  int GetThreadId() const { return m_threadId; }

private:
  gmMachine* m_machine;
  gmThread* m_thread;
  gmVariable m_result;
  bool m_delay;
  bool m_returned;
  int m_threadId;
};
