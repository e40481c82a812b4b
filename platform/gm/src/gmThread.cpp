/*
 * Keeps the value stack of a script thread and starts its first call. The caller pushes this, the
 * function and the arguments, then PushStackFrame marks where the call begins, and Sys_Execute
 * runs it at once or Sys_Queue leaves it to the scheduler. Both leave the thread alone unless it
 * is prepared, unstarted and still on the created list.
 */
#include "gmThread.h"

#include "gmMachineImpl.h"

#include <cstdlib>
#include <cstring>

const gmVariable gmThread::s_null;

gmThread::gmThread(gmMachine* machine)
    : m_machine(machine), m_stack(nullptr), m_stackSize(0), m_top(0), m_base(2), m_numParams(0), m_frames(nullptr),
      m_frameCount(0), m_frameCap(0), m_id(0), m_state(RUNNING), m_overflow(false), m_killPending(false),
      m_started(false), m_prepared(false), m_callBase(0), m_wakeTime(0), m_sleepSeq(0),
      m_heapIndex(-1), m_blocks(nullptr), m_numBlocks(0), m_blockCap(0), m_next(nullptr), m_prev(nullptr),
      m_list(GM_LIST_NONE), m_budget(0), m_resumeSlot(-1), m_yielded(false), m_order(0)
{
  m_stack = static_cast<gmVariable*>(malloc(sizeof(gmVariable) * kGmStackInitial));
  if (!m_stack) abort();
  m_stackSize = kGmStackInitial;
  for (int i = 0; i < m_stackSize; ++i) m_stack[i].Nullify();
}

gmThread::~gmThread()
{
  free(m_stack);
  free(m_frames);
  free(m_blocks);
}

bool gmThread::Grow(int needed)
{
  if (needed <= m_stackSize) return true;
  if (needed > kGmStackMax) return false;
  // Doubles until needed fits, then caps at kGmStackMax. The block may move, so pointers into the
  // stack are stale afterwards; new slots are nulled because realloc leaves them unset.
  gmint64 size = m_stackSize;
  while (size < needed) size *= 2;
  if (size > kGmStackMax) size = kGmStackMax;
  void* p = realloc(m_stack, sizeof(gmVariable) * (size_t)size);
  if (!p) return false;
  m_stack = static_cast<gmVariable*>(p);
  for (gmint64 i = m_stackSize; i < size; ++i) m_stack[i].Nullify();
  m_stackSize = (gmint32)size;
  return true;
}

void gmThread::PushGrowing(const gmVariable& value)
{
  gmVariable copy = value; // value may live in the stack that moves
  if (!Grow(m_top + 1))
  {
    // The value is dropped and the flag left for the interpreter, which raises the stack overflow
    // once the native or handler has returned.
    m_overflow = true;
    return;
  }
  m_stack[m_top++] = copy;
}

void gmThread::PushString(gmStringObject* s) { Push(gmVariable(s)); }

gmStringObject* gmThread::PushNewString(const char* text, int len)
{
  gmStringObject* s = m_machine->GetImpl()->Intern(text, len);
  Push(gmVariable(s));
  return s;
}

void gmThread::PushTable(gmTableObject* t) { Push(gmVariable(t)); }

gmTableObject* gmThread::PushNewTable()
{
  gmTableObject* t = m_machine->GetImpl()->NewTable();
  Push(gmVariable(t));
  return t;
}

void gmThread::PushFunction(gmFunctionObject* f) { Push(gmVariable(f)); }

void gmThread::PushUser(gmUserObject* u)
{
  if (u && u->GetType() >= GM_USER) Push(gmVariable(u->GetType(), u));
  else PushNull();
}

gmUserObject* gmThread::PushNewUser(void* user, int type)
{
  gmUserObject* u = m_machine->AllocUserObject(user, type);
  Push(gmVariable(u));
  return u;
}

bool gmThread::PushStackFrame(int numParams)
{
  if (m_started || m_prepared || numParams < 0 || m_top - numParams - 2 < 0) return false;
  // With this, a function and 3 arguments pushed on an empty stack, m_top is 5 and the call base
  // 0.
  m_callBase = m_top - numParams - 2;
  m_numParams = numParams;
  m_prepared = true;
  return true;
}

int gmThread::Sys_Execute(gmVariable* result)
{
  gmMachineImpl* impl = m_machine->GetImpl();
  if (result) result->Nullify();
  if (!m_prepared || m_started || m_list != GM_LIST_CREATED) return m_state;
  impl->ListRemove(this);
  return impl->RunNow(this, result);
}

void gmThread::Sys_Queue()
{
  gmMachineImpl* impl = m_machine->GetImpl();
  if (!m_prepared || m_started || m_list != GM_LIST_CREATED) return;
  impl->ListRemove(this);
  impl->Queue(this);
}
