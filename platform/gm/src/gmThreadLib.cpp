// The machine library's thread functions: thread, sleep, yield, block, signal, threadKill,
// threadKillAll, exit, threadId and assert. They talk to the scheduler directly through the
// GM_SYS_ results that only the machine's own natives may return.

#include "gmMachineImpl.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
gmMachineImpl* Impl(gmThread* t) { return t->GetMachine()->GetImpl(); }

int Thread(gmThread* t)
{
  gmFunctionObject* fn = t->ParamFunction(0);
  if (!fn)
  {
    t->GetMachine()->GetLog().LogEntry("thread: expecting param 0 as function");
    return GM_EXCEPTION;
  }
  gmMachineImpl* impl = Impl(t);
  gmThread* nt = impl->NewThread();
  // The new stack is laid out as a call: this, the function, then the arguments. thread(f, 1, 2)
  // fills four slots, and PushStackFrame(2) puts the call base at 0. The thread is queued, not run
  // here, so the caller gets the id first.
  nt->Push(*t->GetThis());
  nt->Push(gmVariable(fn));
  for (int i = 1; i < t->GetNumParams(); ++i) nt->Push(t->Param(i));
  nt->PushStackFrame(t->GetNumParams() > 0 ? t->GetNumParams() - 1 : 0);
  impl->Queue(nt);
  t->PushInt(nt->GetId());
  return GM_OK;
}

int Sleep(gmThread* t)
{
  double seconds = t->ParamFloat(0, 0.0f);
  double ms = std::floor(seconds * 1000.0 + 0.5);
  // Written as a negation so that NaN yields as well. A time that rounds to less than a
  // millisecond also yields: 0.0004 gives floor(0.9), which is 0.
  if (!(ms >= 1.0)) return GM_SYS_YIELD;
  // Capped before the cast, as converting a double outside the range of gmint64 is undefined.
  if (ms > 4.0e12) ms = 4.0e12;
  gmMachineImpl* impl = Impl(t);
  t->m_wakeTime = impl->m_time + (gmint64)ms;
  return GM_SYS_SLEEP;
}

int Yield(gmThread*) { return GM_SYS_YIELD; }

int Block(gmThread* t)
{
  int n = t->GetNumParams();
  if (n < 1)
  {
    t->GetMachine()->GetLog().LogEntry("block: expecting at least one value");
    return GM_EXCEPTION;
  }
  if (n > t->m_blockCap)
  {
    // The block is kept for later waits and grows only when a call brings more values than it
    // holds.
    void* p = realloc(t->m_blocks, sizeof(gmVariable) * (size_t)n);
    if (!p) return GM_EXCEPTION;
    t->m_blocks = static_cast<gmVariable*>(p);
    t->m_blockCap = n;
  }
  // A value given twice is one wait: the thread must be woken (and counted by signal) once.
  int kept = 0;
  for (int i = 0; i < n; ++i)
  {
    // block(1, 1, 2) keeps two values, 1 and 2.
    gmBlockKey key = gmMakeBlockKey(t->Param(i));
    bool seen = false;
    for (int j = 0; j < kept && !seen; ++j) seen = gmMakeBlockKey(t->m_blocks[j]) == key;
    if (!seen) t->m_blocks[kept++] = t->Param(i);
  }
  t->m_numBlocks = kept;
  return GM_SYS_BLOCK;
}

int Signal(gmThread* t)
{
  if (t->GetNumParams() < 1)
  {
    t->GetMachine()->GetLog().LogEntry("signal: expecting param 0");
    return GM_EXCEPTION;
  }
  gmVariable v = t->Param(0);
  t->PushInt(Impl(t)->Signal(v));
  return GM_OK;
}

int ThreadId(gmThread* t)
{
  t->PushInt(t->GetId());
  return GM_OK;
}

int ThreadKill(gmThread* t)
{
  // No argument or null means the calling thread. It ends through the result code, as it is still
  // running inside this call.
  if (t->GetNumParams() == 0 || t->ParamType(0) == GM_NULL) return GM_SYS_KILL;
  if (t->ParamType(0) != GM_INT)
  {
    t->GetMachine()->GetLog().LogEntry("threadKill: expecting param 0 as int");
    return GM_EXCEPTION;
  }
  int id = t->ParamInt(0);
  if (id == t->GetId()) return GM_SYS_KILL;
  t->GetMachine()->KillThread(id);
  return GM_OK;
}

int ThreadKillAll(gmThread* t)
{
  bool self = t->Param(0).IsTrue();
  gmMachineImpl* impl = Impl(t);
  // Ids are gathered first, so that no thread is killed while ForEach walks the set.
  std::vector<gmint32> ids;
  impl->m_threads.ForEach([&](gmThread* other) {
    if (other->m_id != t->GetId()) ids.push_back(other->m_id);
  });
  for (gmint32 id : ids) t->GetMachine()->KillThread(id);
  impl->DropQueuedCalls(); // calls queued from C++ are threads not yet started
  // The calling thread was left out above; when asked to end as well, it does so by the result
  // code.
  return self ? GM_SYS_KILL : GM_OK;
}

int Exit(gmThread*) { return GM_SYS_KILL; }

int Assert(gmThread* t)
{
  if (!t->Param(0).IsTrue())
  {
    t->GetMachine()->GetLog().LogEntry("assert failed");
    return GM_EXCEPTION;
  }
  return GM_OK;
}

const gmFunctionEntry kThreadLib[] = {
    {"thread", Thread, nullptr},       {"sleep", Sleep, nullptr},         {"yield", Yield, nullptr},
    {"block", Block, nullptr},         {"signal", Signal, nullptr},       {"threadKill", ThreadKill, nullptr},
    {"threadKillAll", ThreadKillAll, nullptr}, {"exit", Exit, nullptr},   {"threadId", ThreadId, nullptr},
    {"assert", Assert, nullptr},
};
} // namespace

void gmBindThreadLib(gmMachine* machine)
{
  machine->RegisterLibrary(kThreadLib, (int)(sizeof(kThreadLib) / sizeof(kThreadLib[0])));
}
