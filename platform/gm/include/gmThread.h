// gmThread: a cooperative script thread: its value stack, call frames, state and scheduling
// links. Natives see it as their calling context (parameters, this, result pushes); hosts use
// it to build a call by hand. Threads are pooled by their machine: after a run, use only the
// returned state, never the pointer. Used on the machine's thread only.
#pragma once

#include "gmConfig.h"
#include "gmVariable.h"

class gmMachine;
class gmFunctionObject;
class gmStringObject;
class gmTableObject;
class gmUserObject;
struct gmFrame;
struct gmMachineImpl;

class gmThread
{
public:
  enum State
  {
    RUNNING = 0, // runnable or yielded
    SLEEPING,
    BLOCKED,
    KILLED, // ended by return, exit() or a kill
    EXCEPTION,
  };

  gmMachine* GetMachine() const { return m_machine; }
  int GetId() const { return m_id; }
  State GetState() const { return m_state; }

  // The native's view. Valid inside a native or operator handler.
  const gmVariable* GetThis() const { return &m_stack[m_base - 2]; }
  // The function being run (the native itself inside a native).
  const gmVariable& GetFunction() const { return m_stack[m_base - 1]; }
  int GetNumParams() const { return m_numParams; }
  const gmVariable& Param(int i) const { return (i >= 0 && i < m_numParams) ? m_stack[m_base + i] : s_null; }
  int ParamType(int i) const { return Param(i).m_type; }
  gmint32 ParamInt(int i, gmint32 def = 0) const
  {
    const gmVariable& v = Param(i);
    return v.m_type == GM_INT ? v.m_value.m_int : def;
  }
  // Ints are converted.
  gmfloat ParamFloat(int i, gmfloat def = 0.0f) const
  {
    const gmVariable& v = Param(i);
    return v.m_type == GM_FLOAT ? v.m_value.m_float : (v.m_type == GM_INT ? (gmfloat)v.m_value.m_int : def);
  }
  const char* ParamString(int i, const char* def = nullptr) const { return Param(i).GetCStringSafe(def); }
  gmStringObject* ParamStringObject(int i) const { return Param(i).GetStringObjectSafe(); }
  gmTableObject* ParamTable(int i) const { return Param(i).GetTableObjectSafe(); }
  gmFunctionObject* ParamFunction(int i) const { return Param(i).GetFunctionObjectSafe(); }
  gmUserObject* ParamUserObject(int i) const { return Param(i).GetUserObjectSafe(); }
  // The native pointer of a parameter of exactly this user type, else null.
  void* ParamUserCheckType(int i, int type) const { return Param(i).GetUserSafe(type); }

  // Pushes; the last push of a native is its result. A push may move the stack: read
  // parameters by index, not through pointers kept across a push.
  void Push(const gmVariable& value)
  {
    if (m_top < m_stackSize) m_stack[m_top++] = value;
    else PushGrowing(value);
  }
  void PushNull() { Push(gmVariable()); }
  void PushInt(gmint32 i) { Push(gmVariable(i)); }
  void PushFloat(gmfloat f) { Push(gmVariable(f)); }
  void PushString(gmStringObject* s);
  gmStringObject* PushNewString(const char* text, int len = -1);
  void PushTable(gmTableObject* t);
  gmTableObject* PushNewTable();
  void PushFunction(gmFunctionObject* f);
  void PushUser(gmUserObject* u);
  gmUserObject* PushNewUser(void* user, int type);

  // Hand-built call on a new thread: Push(this), PushFunction(fn), the arguments, then
  // PushStackFrame(count) and Sys_Execute (run now) or Sys_Queue (run in turn).
  bool PushStackFrame(int numParams);
  // Runs the prepared call at once until it ends or first waits; result gets the return value
  // (null when it did not end). Returns the state.
  int Sys_Execute(gmVariable* result = nullptr);
  // Queues the prepared call: it joins the end of the current pass, or the next step.
  void Sys_Queue();

public: // the machine's own state and helpers: hosts use only what is above

  gmThread(gmMachine* machine);
  ~gmThread();
  gmThread(const gmThread&) = delete;
  gmThread& operator=(const gmThread&) = delete;

  bool Grow(int needed);
  // A push onto a full stack.
  void PushGrowing(const gmVariable& value);

  static const gmVariable s_null;

  gmMachine* m_machine;
  gmVariable* m_stack;
  gmint32 m_stackSize;
  gmint32 m_top;       // first free slot
  gmint32 m_base;      // first parameter / register of the running function
  gmint32 m_numParams; // parameters of the running native
  gmFrame* m_frames;
  gmint32 m_frameCount;
  gmint32 m_frameCap;
  gmint32 m_id;
  State m_state;
  bool m_overflow;      // a push was refused: raised when the native returns
  bool m_killPending;   // killed while suspended in a native below the current run
  bool m_started;       // its root call has begun running
  bool m_prepared;      // PushStackFrame opened a root call not yet run
  gmint32 m_callBase;   // where the prepared root call sits (this slot)
  gmint64 m_wakeTime;
  gmuint64 m_sleepSeq;
  gmint32 m_heapIndex;  // position in the sleepers' heap, -1 when not sleeping
  gmVariable* m_blocks; // values blocked on
  gmint32 m_numBlocks;
  gmint32 m_blockCap;
  gmThread* m_next;     // run list, next-step list, created list or pool
  gmThread* m_prev;
  gmint32 m_list;       // which list the thread is on
  gmint64 m_budget;     // instructions left under GM_FUZZ_BUDGET
  gmint32 m_resumeSlot; // where a blocked call's signalled value goes
  bool m_yielded;       // the last wait was a yield
  gmuint64 m_order;     // when it joined the run or next-step list, against queued calls
};
