/*
 * Lets a host run one script function: a Begin call makes a thread and pushes this and the
 * function, AddParam and AddParamString push the arguments in order, and End opens the frame, then
 * queues the thread or runs it at once. While no thread is held, the adds do nothing and End
 * returns -1.
 */
#include "gmCall.h"

#include "gmMachineImpl.h"

gmCall::gmCall() : m_machine(nullptr), m_thread(nullptr), m_delay(false), m_returned(false), m_threadId(0) {}

bool gmCall::BeginFunction(gmMachine* machine, gmFunctionObject* fn, const gmVariable& thisVar, bool delayExecute)
{
  m_result.Nullify();
  m_returned = false;
  m_threadId = 0;
  m_thread = nullptr;
  m_machine = machine;
  if (!machine || !fn) return false;
  m_delay = delayExecute;
  m_thread = machine->CreateThread(&m_threadId);
  m_thread->Push(thisVar);
  m_thread->PushFunction(fn);
  return true;
}

bool gmCall::BeginGlobalFunction(gmMachine* machine, const char* name, const gmVariable& thisVar, bool delayExecute)
{
  if (!machine || !name) return false;
  gmFunctionObject* fn = machine->GetGlobals()->Get(machine, name).GetFunctionObjectSafe();
  return BeginFunction(machine, fn, thisVar, delayExecute);
}

void gmCall::AddParam(const gmVariable& value)
{
  if (m_thread) m_thread->Push(value);
}

void gmCall::AddParamString(const char* text, int len)
{
  if (m_thread) m_thread->PushNewString(text, len);
}

int gmCall::End(int* threadId)
{
  if (threadId) *threadId = m_threadId;
  if (!m_thread) return -1;
  gmThread* t = m_thread;
  m_thread = nullptr;
  gmMachineImpl* impl = m_machine->GetImpl();
  // Slots 0 and 1 hold this and the function, so a top of 5 means three arguments.
  t->PushStackFrame(t->m_top - 2);
  impl->ListRemove(t);
  if (m_delay)
  {
    impl->Queue(t);
    return gmThread::RUNNING;
  }
  int state = impl->RunNow(t, &m_result);
  m_returned = state == gmThread::KILLED;
  return state;
}
