// The interpreter: runs a thread's frames until the thread ends, waits or fails.
// Register window of a frame: R = stack + base; this at base-2, the function at base-1. A frame's
// top is base + registers, and the stack top never drops below a live caller's top while a
// callee runs, so every slot below the top is either live or written before it is exposed
// (the collector marks exactly the slots below the top). Collections happen only at safe
// points (calls, table allocation, concatenation, backward jumps), never inside a handler's
// allocation call.

#include "gmMachineImpl.h"
#include "gmOpcodes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Results of Run and Loop besides GM_EXCEPTION and the GM_SYS_ codes. gmMachineImpl::Run switches
// over them together, so they must differ from those codes.
const int kDone = 1;
const int kStopped = 2; // a stop request ended the thread at a safe point

// A foreach keeps its state in registers: a 64-bit number fills the payload, and the type tells
// which part of the table it belongs to. IterBits reads it back.
inline void SetIter(gmVariable& v, gmint32 type, gmuint64 bits)
{
  static_assert(sizeof(v.m_value) == sizeof(gmuint64), "iterator state fills the payload");
  v.m_type = type;
  memcpy(&v.m_value, &bits, sizeof(bits));
}

inline gmuint64 IterBits(const gmVariable& v)
{
  gmuint64 bits;
  memcpy(&bits, &v.m_value, sizeof(bits));
  return bits;
}

// Signed overflow is undefined in C++, so these wrap through unsigned: 2147483647 + 1 gives
// -2147483648.
inline gmint32 WrapAdd(gmint32 a, gmint32 b) { return (gmint32)((gmuint32)a + (gmuint32)b); }
inline gmint32 WrapSub(gmint32 a, gmint32 b) { return (gmint32)((gmuint32)a - (gmuint32)b); }
inline gmint32 WrapMul(gmint32 a, gmint32 b) { return (gmint32)((gmuint32)a * (gmuint32)b); }

// The int-with-int result of an operator that cannot fail (every one but div and rem); op is a
// constant at each use, so this folds to one operation.
inline gmint32 IntOp(int op, gmint32 x, gmint32 y)
{
  // The default stands for O_NEQ, so a div or rem that came here would be answered as a
  // comparison.
  switch (op)
  {
  case O_ADD: return WrapAdd(x, y);
  case O_SUB: return WrapSub(x, y);
  case O_MUL: return WrapMul(x, y);
  case O_BIT_OR: return x | y;
  case O_BIT_XOR: return x ^ y;
  case O_BIT_AND: return x & y;
  // The count is taken modulo 32, as a shift by 32 or more is undefined: 33 shifts by 1. The left
  // shift goes through unsigned because x may be negative.
  case O_BIT_SHIFTLEFT: return (gmint32)((gmuint32)x << (y & 31));
  case O_BIT_SHIFTRIGHT: return x >> (y & 31);
  case O_LT: return x < y;
  case O_GT: return x > y;
  case O_LTE: return x <= y;
  case O_GTE: return x >= y;
  case O_EQ: return x == y;
  default: return x != y;
  }
}
} // namespace

// The interpreter's static helpers. Apart from EnterScript and ForeachNext, the bool ones return
// false once an exception has been raised on the thread, and their callers just unwind;
// EnterScript returns false without raising, so its callers raise the stack overflow themselves.
// Helpers that call an operator handler may move the stack, so their results go to a local of the
// caller, who reloads its register pointer before storing them.
struct gmVM
{
  static int Run(gmMachineImpl* impl, gmThread* t);
  static int Loop(gmMachineImpl* impl, gmThread* t);
  static bool EnterScript(gmThread* t, int calleeBase, int nargs, gmFunctionObject* fn);
  static int CallNative(gmMachineImpl* impl, gmThread* t, int calleeBase, int nargs, gmFunctionObject* fn);
  static gmVariable CallOperator(gmMachineImpl* impl, gmThread* t, gmOperatorFunction fn, const gmVariable* ops, int n,
                                 bool& ok);
  static gmVariable CallOperatorInline(gmMachineImpl* impl, gmThread* t, gmOperatorFunction fn, const gmVariable* ops,
                                       int n, bool& ok);
  static bool UserGetDot(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                         gmVariable& out);
  static bool GetDot(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key, gmVariable& out);
  static bool SetDot(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                     const gmVariable& value);
  static bool GetInd(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key, gmVariable& out);
  static bool SetInd(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                     const gmVariable& value);
  static bool Binary(gmMachineImpl* impl, gmThread* t, int op, const gmVariable& a, const gmVariable& b,
                     gmVariable& out);
  static bool Unary(gmMachineImpl* impl, gmThread* t, int op, const gmVariable& a, gmVariable& out);
  static bool Concat(gmMachineImpl* impl, gmThread* t, const gmVariable& a, const gmVariable& b, gmVariable& out);
  static bool ForeachNext(gmTableObject* table, gmuint64 limit, gmVariable& cursor, gmVariable& key,
                          gmVariable& value);
};

// ---------------------------------------------------------------------------------------------
// Scheduling glue

int gmMachineImpl::Run(gmThread* t, gmVariable* result)
{
  // Runs the thread until it ends, waits or fails, then files it where its new state belongs: the
  // next list, the sleep heap or the blocked map. The result is filled in only when the thread
  // ends normally; otherwise it stays null.
  if (result) result->Nullify();
  t->m_list = GM_LIST_NONE;
  t->m_yielded = false;
  if (Stopping())
  {
    EndThread(t);
    return gmThread::KILLED;
  }
  // A native may run script in turn, and such a run nests another Loop on the C++ stack. The limit
  // turns endless nesting into a script exception.
  if (m_runDepth >= kGmMaxNestedRuns)
  {
    Raise(t, "script call nested too deeply");
    ReportException(t);
    ReleaseThread(t);
    return gmThread::EXCEPTION;
  }
  ++m_runDepth;
  int code = gmVM::Run(this, t);
  --m_runDepth;
  switch (code)
  {
  case kDone:
    // The result lies at m_callBase, in the slot that held this. It has to be read before
    // EndThread gives up the thread.
    if (result && t->m_callBase < t->m_top) *result = t->m_stack[t->m_callBase];
    EndThread(t);
    return gmThread::KILLED;
  case GM_EXCEPTION:
    ReportException(t);
    ReleaseThread(t);
    return gmThread::EXCEPTION;
  case kStopped:
    ReportStop(t);
    EndThread(t);
    return gmThread::KILLED;
  case GM_SYS_YIELD:
    t->m_state = gmThread::RUNNING;
    t->m_yielded = true;
    ListAppend(GM_LIST_NEXT, t);
    return gmThread::RUNNING;
  case GM_SYS_SLEEP:
    // The sleep function has set m_wakeTime before returning this code.
    t->m_state = gmThread::SLEEPING;
    HeapPush(t);
    return gmThread::SLEEPING;
  case GM_SYS_BLOCK:
    t->m_state = gmThread::BLOCKED;
    t->m_list = GM_LIST_BLOCKED;
    t->m_sleepSeq = m_sleepSeq++;
    // One entry per value, each leading to the same thread. block has already dropped repeated
    // values, so no key leads to the thread twice.
    for (int i = 0; i < t->m_numBlocks; ++i) m_blocked.emplace(gmMakeBlockKey(t->m_blocks[i]), t);
    return gmThread::BLOCKED;
  // GM_SYS_KILL lands here: the thread ends without a report.
  default:
    EndThread(t);
    return gmThread::KILLED;
  }
}

int gmMachineImpl::RunNow(gmThread* t, gmVariable* result)
{
  int state = Run(t, result);
  // The stack of an ended thread no longer keeps the object alive, so a temporary root does.
  if (result && result->IsReference()) TempRoot(result->m_value.m_ref);
  return state;
}

// ---------------------------------------------------------------------------------------------
// Calls

// Every script call comes through here: the common case (room on the stack and for the frame)
// makes no call.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool gmVM::EnterScript(gmThread* t, int calleeBase, int nargs, gmFunctionObject* fn)
{
  // Sets up a frame whose registers overlap the caller's: the arguments are already in place as
  // the callee's first registers. It works with stack indexes, since Grow may move the stack. On
  // failure it returns false with no frame added.
  const gmFunctionCode* code = fn->m_code;
  const int registers = code->m_registers;
  if (t->m_frameCount >= kGmFramesMax) return false;
  // The headroom beyond the registers lets an operator handler get its operands and push a little
  // without the stack growing.
  const int needed = calleeBase + registers + kGmOperatorHeadroom;
  if (needed > t->m_stackSize && !t->Grow(needed)) return false;
  if (t->m_frameCount == t->m_frameCap)
  {
    int cap = t->m_frameCap ? t->m_frameCap * 2 : 8;
    void* p = realloc(t->m_frames, sizeof(gmFrame) * (size_t)cap);
    if (!p) return false;
    t->m_frames = static_cast<gmFrame*>(p);
    t->m_frameCap = cap;
  }
  // Surplus arguments are overwritten and missing ones read as null. With 2 parameters and 5
  // registers, 3 arguments leave registers 0 and 1 and clear 2 to 4; 1 argument clears 1 to 4.
  const int first = nargs < code->m_params ? nargs : code->m_params;
  for (gmVariable *r = t->m_stack + calleeBase + first, *end = t->m_stack + calleeBase + registers; r < end; ++r)
    r->Nullify();
  gmFrame& f = t->m_frames[t->m_frameCount++];
  f.m_function = fn;
  f.m_base = calleeBase;
  f.m_pc = 0;
  // Raised but not lowered: the caller's registers may reach above the callee's window and must
  // stay below the top to be marked.
  if (t->m_top < calleeBase + registers) t->m_top = calleeBase + registers;
  return true;
}

int gmVM::CallNative(gmMachineImpl* impl, gmThread* t, int calleeBase, int nargs, gmFunctionObject* fn)
{
  // Gives the native its own base and parameter count, takes its last push as the result and puts
  // the thread back as it was. The result goes to calleeBase - 2, the slot that held this, where
  // the calling script expects it.
  int savedBase = t->m_base, savedParams = t->m_numParams, savedTop = t->m_top;
  size_t tempDepth = impl->m_tempRoots.Depth();
  t->m_base = calleeBase;
  t->m_numParams = nargs;
  // Pushes must land above the caller's registers, not just above the arguments. With a top of 20,
  // calleeBase 12 and 2 arguments, they start at 20 and not at 14.
  t->m_top = std::max(savedTop, calleeBase + nargs);
  int pushStart = t->m_top;
  int r = fn->m_native(t);
  gmVariable result;
  // Earlier pushes are dropped, and a native that pushed nothing returns null.
  if (t->m_top > pushStart) result = t->m_stack[t->m_top - 1];
  for (int i = pushStart; i < t->m_top; ++i) t->m_stack[i].Nullify();
  t->m_stack[calleeBase - 2] = result;
  t->m_base = savedBase;
  t->m_numParams = savedParams;
  t->m_top = savedTop;
  // The native's temporary roots may go only now that the result is in a slot below the top.
  impl->m_tempRoots.Trim(tempDepth);
  if (t->m_overflow)
  {
    // A failed push has only set the flag; it becomes an exception here, whatever the native
    // returned.
    t->m_overflow = false;
    impl->Raise(t, "stack overflow");
    return GM_EXCEPTION;
  }
  return r;
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline gmVariable gmVM::CallOperatorInline(gmMachineImpl* impl, gmThread* t, gmOperatorFunction fn,
                                           const gmVariable* ops, int n, bool& ok)
{
  // Calls a handler with its operands at the stack top. The handler answers by overwriting the
  // first operand, so one that leaves it alone returns that operand. Afterwards everything from
  // the old top up is cleared, and the base, parameter count, top and temporary roots are put
  // back.
  ok = true;
  int top = t->m_top;
  // Operands are copied one by one (n is 1 to 3): this runs for every user member read.
  gmVariable copy[3];
  // The loop's fast member paths make the same room test and fall back to this function, which can
  // grow the stack.
  if (top + n + kGmOperatorHeadroom > t->m_stackSize)
  {
    copy[0] = ops[0]; // ops may point into the stack that grows
    if (n > 1) copy[1] = ops[1];
    if (n > 2) copy[2] = ops[2];
    ops = copy;
    if (!t->Grow(top + n + kGmOperatorHeadroom))
    {
      impl->Raise(t, "stack overflow");
      ok = false;
      return gmVariable();
    }
  }
  gmVariable* o = t->m_stack + top;
  o[0] = ops[0];
  if (n > 1) o[1] = ops[1];
  if (n > 2) o[2] = ops[2];
  t->m_top = top + n;
  size_t tempDepth = impl->m_tempRoots.Depth();
  int savedParams = t->m_numParams, savedBase = t->m_base;
  // A handler sees the running function's this and no parameters.
  if (t->m_frameCount > 0) t->m_base = t->m_frames[t->m_frameCount - 1].m_base;
  t->m_numParams = 0;
  fn(t, o);
  t->m_base = savedBase;
  o = t->m_stack + top; // the handler's pushes may have moved the stack
  gmVariable result = o[0];
  for (gmVariable* p = o, *end = t->m_stack + t->m_top; p < end; ++p) p->Nullify();
  t->m_top = top;
  t->m_numParams = savedParams;
  impl->m_tempRoots.Trim(tempDepth);
  if (t->m_overflow)
  {
    t->m_overflow = false;
    impl->Raise(t, "stack overflow");
    ok = false;
  }
  return result;
}

gmVariable gmVM::CallOperator(gmMachineImpl* impl, gmThread* t, gmOperatorFunction fn, const gmVariable* ops, int n,
                              bool& ok)
{
  return CallOperatorInline(impl, t, fn, ops, n, ok);
}

// Copies a value that was stored a moment ago (a handler's result) word by word: a 16-byte
// load of two 8-byte stores cannot be served from the stores and waits for the cache.
static inline void CopyFresh(gmVariable& to, const gmVariable& from)
{
  // The two words must cover the whole gmVariable, so this depends on its being 16 bytes long.
  gmuint64 head, bits;
  std::memcpy(&head, &from, 8);
  std::memcpy(&bits, reinterpret_cast<const char*>(&from) + 8, 8);
#if defined(__GNUC__)
  __asm__("" : "+r"(head), "+r"(bits)); // keeps the words in registers, not one vector move
#endif
  std::memcpy(reinterpret_cast<char*>(&to), &head, 8);
  std::memcpy(reinterpret_cast<char*>(&to) + 8, &bits, 8);
}

// A member read on a user type: the get-dot operator, then the type's method library.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool gmVM::UserGetDot(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                             gmVariable& out)
{
  gmTypeRecord* rec = impl->Type(obj.m_type);
  out.Nullify();
  if (rec && rec->m_ops[O_GETDOT])
  {
    gmVariable ops[2] = {obj, key};
    bool ok;
    out = CallOperatorInline(impl, t, rec->m_ops[O_GETDOT], ops, 2, ok);
    if (!ok) return false;
  }
  // The method library answers for a key on which the handler left null. A member whose value
  // really is null is therefore hidden by a method of the same name.
  if (out.IsNull() && rec && rec->m_methods) out = rec->m_methods->Get(key);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Members and indexes

bool gmVM::GetDot(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key, gmVariable& out)
{
  // A read on null is an error, but a key that is not found on another value gives null without
  // one.
  if (obj.m_type == GM_NULL)
  {
    impl->Raise(t, "getdot failed.");
    return false;
  }
  gmTypeRecord* rec = impl->Type(obj.m_type);
  out.Nullify();
  if (obj.m_type == GM_TABLE)
  {
    // A table's own entry comes before a method of the table type with the same key.
    out = static_cast<gmTableObject*>(obj.m_value.m_ref)->Get(key);
  }
  else if (rec && rec->m_ops[O_GETDOT])
  {
    gmVariable ops[2] = {obj, key};
    bool ok;
    out = CallOperator(impl, t, rec->m_ops[O_GETDOT], ops, 2, ok);
    if (!ok) return false;
  }
  if (out.IsNull() && rec && rec->m_methods) out = rec->m_methods->Get(key);
  return true;
}

// The container operator op (setdot, getind or setind) of obj's user type, or null after raising
// the machine's message when the type has none. Tables never get here: the callers serve them.
static gmOperatorFunction ContainerOperator(gmMachineImpl* impl, gmThread* t, const gmVariable& obj,
                                            const gmVariable& key, int op)
{
  // Built-in types other than tables get the error even if such an operator was registered for
  // them.
  gmTypeRecord* rec = obj.m_type >= GM_USER ? impl->Type(obj.m_type) : nullptr;
  if (rec && rec->m_ops[op]) return rec->m_ops[op];
  if (op == O_SETDOT)
    impl->Raise(t, "setdot failed.");
  else
    impl->Raise(t, "operator %s undefined for type %s and %s", gmGetOperatorName(op),
                impl->m_machine->GetTypeName(obj.m_type), impl->m_machine->GetTypeName(key.m_type));
  return nullptr;
}

// A write of obj.key or obj[key]: a table stores it, a user type's setdot or setind takes it.
static bool Store(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                  const gmVariable& value, int op)
{
  if (obj.m_type == GM_TABLE)
  {
    static_cast<gmTableObject*>(obj.m_value.m_ref)->Set(impl->m_machine, key, value);
    return true;
  }
  gmOperatorFunction fn = ContainerOperator(impl, t, obj, key, op);
  if (!fn) return false;
  // The key comes last here, after the value, while reads pass object and key. The loop's own
  // SETDOT path lays out its operands in the same order.
  gmVariable ops[3] = {obj, value, key};
  bool ok;
  gmVM::CallOperator(impl, t, fn, ops, 3, ok);
  return ok;
}

bool gmVM::SetDot(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                  const gmVariable& value)
{
  return Store(impl, t, obj, key, value, O_SETDOT);
}

bool gmVM::GetInd(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key, gmVariable& out)
{
  // Unlike GetDot this does not go on to the type's methods, so obj[key] on a table gives null
  // where obj.key might find a method.
  if (obj.m_type == GM_TABLE)
  {
    out = static_cast<gmTableObject*>(obj.m_value.m_ref)->Get(key);
    return true;
  }
  gmOperatorFunction fn = ContainerOperator(impl, t, obj, key, O_GETIND);
  if (!fn) return false;
  gmVariable ops[2] = {obj, key};
  bool ok;
  out = CallOperator(impl, t, fn, ops, 2, ok);
  return ok;
}

bool gmVM::SetInd(gmMachineImpl* impl, gmThread* t, const gmVariable& obj, const gmVariable& key,
                  const gmVariable& value)
{
  return Store(impl, t, obj, key, value, O_SETIND);
}

// ---------------------------------------------------------------------------------------------
// Operators

static void AppendText(gmMachine* machine, const gmVariable& v, std::string& out)
{
  if (v.m_type == GM_STRING)
  {
    // Appended by length, so zero bytes inside the string are kept.
    const gmStringObject* s = static_cast<const gmStringObject*>(v.m_value.m_ref);
    out.append(s->GetString(), (size_t)s->GetLength());
    return;
  }
  char buf[1024];
  int n = gmValueText(machine, v, buf, sizeof(buf));
  out.append(buf, (size_t)n);
}

bool gmVM::Concat(gmMachineImpl* impl, gmThread* t, const gmVariable& a, const gmVariable& b, gmVariable& out)
{
  // The text is built outside the script heap and interned at the end. The length is tested before
  // the cast to int, and a text of exactly kGmMaxStringLength passes.
  std::string text;
  AppendText(impl->m_machine, a, text);
  AppendText(impl->m_machine, b, text);
  if (text.size() > (size_t)kGmMaxStringLength)
  {
    impl->Raise(t, "string too long");
    return false;
  }
  out.SetString(impl->Intern(text.data(), (int)text.size()));
  return true;
}

static int CompareStrings(const gmStringObject* a, const gmStringObject* b)
{
  // Bytes compare as unsigned. On a tie the shorter string comes first: "ab" and "abc" agree over
  // 2 bytes, and 2 - 3 gives -1.
  int n = std::min(a->GetLength(), b->GetLength());
  int c = memcmp(a->GetString(), b->GetString(), (size_t)n);
  if (c) return c;
  return a->GetLength() - b->GetLength();
}

static bool Ordered(int op, int c)
{
  switch (op)
  {
  case O_LT: return c < 0;
  case O_GT: return c > 0;
  case O_LTE: return c <= 0;
  default: return c >= 0;
  }
}

bool gmVM::Binary(gmMachineImpl* impl, gmThread* t, int op, const gmVariable& a, const gmVariable& b, gmVariable& out)
{
  // Tries the rules in a fixed order: two ints, two numbers, strings, the operator of a user type,
  // then plain equality. What no rule takes ends in an exception. The int rules repeat those of
  // IntOp and GM_BINARY and must agree with them.
  int ta = a.m_type, tb = b.m_type;
  if (ta == GM_INT && tb == GM_INT)
  {
    gmint32 x = a.m_value.m_int, y = b.m_value.m_int;
    switch (op)
    {
    case O_ADD: out.SetInt(WrapAdd(x, y)); return true;
    case O_SUB: out.SetInt(WrapSub(x, y)); return true;
    case O_MUL: out.SetInt(WrapMul(x, y)); return true;
    case O_DIV:
      if (y == 0) break;
      // INT_MIN / -1 does not fit in an int and traps on common processors, so the wrapped answer
      // INT_MIN is given. A remainder by -1 is answered as 0 for the same reason.
      out.SetInt((x == INT_MIN && y == -1) ? INT_MIN : x / y);
      return true;
    case O_REM:
      if (y == 0) break;
      out.SetInt(y == -1 ? 0 : x % y);
      return true;
    case O_BIT_OR: out.SetInt(x | y); return true;
    case O_BIT_XOR: out.SetInt(x ^ y); return true;
    case O_BIT_AND: out.SetInt(x & y); return true;
    case O_BIT_SHIFTLEFT: out.SetInt((gmint32)((gmuint32)x << (y & 31))); return true;
    case O_BIT_SHIFTRIGHT: out.SetInt(x >> (y & 31)); return true;
    case O_LT: out.SetInt(x < y); return true;
    case O_GT: out.SetInt(x > y); return true;
    case O_LTE: out.SetInt(x <= y); return true;
    case O_GTE: out.SetInt(x >= y); return true;
    case O_EQ: out.SetInt(x == y); return true;
    case O_NEQ: out.SetInt(x != y); return true;
    default: break;
    }
    if (op == O_DIV || op == O_REM)
    {
      impl->Raise(t, "divide by zero");
      return false;
    }
  }
  else if ((ta == GM_INT || ta == GM_FLOAT) && (tb == GM_INT || tb == GM_FLOAT))
  {
    // One float makes both operands floats: 1 + 2.5 is 3.5. Division by zero is no error here and
    // gives infinity or NaN. The bit operators leave the switch for the rules below.
    gmfloat x = a.GetFloatSafe(), y = b.GetFloatSafe();
    switch (op)
    {
    case O_ADD: out.SetFloat(x + y); return true;
    case O_SUB: out.SetFloat(x - y); return true;
    case O_MUL: out.SetFloat(x * y); return true;
    case O_DIV: out.SetFloat(x / y); return true;
    case O_REM: out.SetFloat(fmodf(x, y)); return true;
    case O_LT: out.SetInt(x < y); return true;
    case O_GT: out.SetInt(x > y); return true;
    case O_LTE: out.SetInt(x <= y); return true;
    case O_GTE: out.SetInt(x >= y); return true;
    case O_EQ: out.SetInt(x == y); return true;
    case O_NEQ: out.SetInt(x != y); return true;
    default: break;
    }
  }
  // The higher type number picks the operator table, so int + user and user + int both reach the
  // user type's handler, with the operands in written order. Of two user types the one with the
  // higher number decides.
  int top = std::max(ta, tb);
  if (top < GM_USER)
  {
    // A string on either side joins the texts. The tests against GM_NULL keep out values with
    // lower type numbers.
    if (op == O_ADD && (ta == GM_STRING || tb == GM_STRING) && ta >= GM_NULL && tb >= GM_NULL)
      return Concat(impl, t, a, b, out);
    if (ta == GM_STRING && tb == GM_STRING && (op == O_LT || op == O_GT || op == O_LTE || op == O_GTE))
    {
      out.SetInt(Ordered(op, CompareStrings(static_cast<gmStringObject*>(a.m_value.m_ref),
                                            static_cast<gmStringObject*>(b.m_value.m_ref))));
      return true;
    }
  }
  gmTypeRecord* rec = top >= GM_USER ? impl->Type(top) : nullptr;
  if (rec && rec->m_ops[op])
  {
    gmVariable ops[2] = {a, b};
    bool ok;
    out = CallOperator(impl, t, rec->m_ops[op], ops, 2, ok);
    return ok;
  }
  // Equality falls back on a plain comparison of the values, so it needs no operator. A user
  // type's own operator has been tried first.
  if (op == O_EQ || op == O_NEQ)
  {
    bool eq = gmValuesEqual(a, b);
    out.SetInt(op == O_EQ ? eq : !eq);
    return true;
  }
  impl->Raise(t, "operator %s undefined for type %s and %s", gmGetOperatorName(op),
              impl->m_machine->GetTypeName(ta), impl->m_machine->GetTypeName(tb));
  return false;
}

bool gmVM::Unary(gmMachineImpl* impl, gmThread* t, int op, const gmVariable& a, gmVariable& out)
{
  if (a.m_type == GM_INT)
  {
    switch (op)
    {
    // Through WrapSub, since negating INT_MIN overflows; it stays INT_MIN.
    case O_NEG: out.SetInt(WrapSub(0, a.m_value.m_int)); return true;
    case O_POS: out = a; return true;
    case O_BIT_INV: out.SetInt(~a.m_value.m_int); return true;
    default: break;
    }
  }
  else if (a.m_type == GM_FLOAT)
  {
    switch (op)
    {
    case O_NEG: out.SetFloat(-a.m_value.m_float); return true;
    case O_POS: out = a; return true;
    default: break;
    }
  }
  gmTypeRecord* rec = a.m_type >= GM_USER ? impl->Type(a.m_type) : nullptr;
  if (rec && rec->m_ops[op])
  {
    bool ok;
    out = CallOperator(impl, t, rec->m_ops[op], &a, 1, ok);
    return ok;
  }
  // Ints and floats get here too, as the switches above have no case for O_NOT. A user type's own
  // operator comes first.
  if (op == O_NOT)
  {
    out.SetInt(!a.IsTrue());
    return true;
  }
  impl->Raise(t, "operator %s undefined for type %s", gmGetOperatorName(op), impl->m_machine->GetTypeName(a.m_type));
  return false;
}

bool gmVM::ForeachNext(gmTableObject* tbl, gmuint64 limit, gmVariable& cursor, gmVariable& key, gmVariable& value)
{
  // The walk of gmTableObject::GetNext with its state in registers. For the array part the cursor
  // is the next index. For the hash part it is the sequence number of the last entry returned,
  // searched for again at each step, so a Compact or a growth caused by the loop body does not
  // lose the place.
  if (cursor.m_type == kGmIterArray)
  {
    gmuint64 idx = IterBits(cursor);
    while (idx < (gmuint64)tbl->m_arrayLen)
    {
      const gmTableArrayEntry& e = tbl->m_array[idx++];
      // A null is a removed entry, and a number at or past the limit was added after the loop
      // began. With 3 slots of which slot 1 is null, the steps give keys 0 and 2 and leave the
      // cursor at 3.
      if (!e.m_value.IsNull() && e.m_seq < limit)
      {
        SetIter(cursor, kGmIterArray, idx);
        key.SetInt((gmint32)(idx - 1));
        value = e.m_value;
        return true;
      }
    }
    // Sequence numbers start at 1, so 0 stands before the first hash entry.
    SetIter(cursor, kGmIterHash, 0);
  }
  if (cursor.m_type != kGmIterHash) return false;
  gmuint64 last = IterBits(cursor);
  const gmTableHashEntry* end = tbl->m_dense + tbl->m_denseLen;
  // m_dense is sorted by m_seq, holes included, since removal clears the key and value but leaves
  // the number.
  const gmTableHashEntry* p =
      std::upper_bound(static_cast<const gmTableHashEntry*>(tbl->m_dense), end, last, [](gmuint64 s, const gmTableHashEntry& e) { return s < e.m_seq; });
  for (; p < end; ++p)
  {
    if (!p->m_key.IsNull() && p->m_seq < limit)
    {
      SetIter(cursor, kGmIterHash, p->m_seq);
      key = p->m_key;
      value = p->m_value;
      return true;
    }
  }
  // The highest number makes another call find nothing, even if entries have been added since.
  SetIter(cursor, kGmIterHash, ~(gmuint64)0);
  return false;
}

// ---------------------------------------------------------------------------------------------
// The loop

int gmVM::Run(gmMachineImpl* impl, gmThread* t)
{
  // On the first run the stack holds this, the function and the arguments from m_callBase up. With
  // a base of 0 and a top of 4 there are 2 arguments. A later run goes on from the saved frame.
  if (!t->m_started)
  {
    t->m_started = true;
    t->m_prepared = false;
    int c = t->m_callBase;
    int nargs = t->m_top - c - 2;
    gmVariable fnv = t->m_stack[c + 1];
    if (fnv.m_type != GM_FUNCTION)
    {
      impl->Raise(t, "cannot call a value of type %s", impl->m_machine->GetTypeName(fnv.m_type));
      return GM_EXCEPTION;
    }
    gmFunctionObject* fn = static_cast<gmFunctionObject*>(fnv.m_value.m_ref);
    if (fn->m_native)
    {
      // If the native waits, this slot is where the result of the wait belongs. The thread has no
      // frame then, so its next run ends at the frame count test below.
      t->m_resumeSlot = c;
      int r = CallNative(impl, t, c + 2, nargs, fn);
      // A kill asked for during the call comes before the native's own answer, even before an
      // exception.
      if (t->m_killPending) return GM_SYS_KILL;
      return r == GM_OK ? kDone : r;
    }
    if (!EnterScript(t, c + 2, nargs, fn))
    {
      impl->Raise(t, "stack overflow");
      return GM_EXCEPTION;
    }
  }
  if (t->m_killPending) return GM_SYS_KILL;
  if (t->m_frameCount == 0) return kDone;
  return Loop(impl, t);
}

#ifdef GM_FUZZ_BUDGET
// Counts down the thread's budget and the machine's; the first to run out ends the thread as a
// kill.
#define GM_BUDGET()                                                                                                    \
  do                                                                                                                   \
  {                                                                                                                    \
    if (--t->m_budget <= 0 || --impl->m_budget <= 0) return GM_SYS_KILL;                                               \
  } while (0)
#else
#define GM_BUDGET() ((void)0)
#endif

#if defined(__GNUC__) && !defined(__clang__)
// Keep each handler's own dispatch jump: merging them back into one defeats threaded dispatch.
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
int gmVM::Loop(gmMachineImpl* impl, gmThread* t)
{
  // The frame's addresses are kept in locals: ins and K point into the function's code, R into the
  // stack. A call that may move the stack must be followed by GM_RELOAD, and a change of frame by
  // GM_LOAD_FRAME. ip is written back to m_pc before an exception, a collection or a call
  // instruction.
  gmMachine* machine = impl->m_machine;
  gmFrame* frame;
  const gmFunctionCode* code;
  const gmuint32* ins;
  const gmVariable* K;
  gmVariable* R;
  const gmuint32* ip;
// ip has already moved on when a handler runs, so this is the index of the next instruction. The
// running instruction's own index, used for m_sites, is one less.
#define GM_PC ((int)(ip - ins))

// A new frame may have reallocated m_frames, so the frame pointer is taken afresh from the count.
#define GM_LOAD_FRAME()                                                                                                \
  do                                                                                                                   \
  {                                                                                                                    \
    frame = &t->m_frames[t->m_frameCount - 1];                                                                         \
    code = frame->m_function->m_code;                                                                                  \
    ins = code->m_code.data();                                                                                         \
    K = code->m_constants.data();                                                                                      \
    R = t->m_stack + frame->m_base;                                                                                    \
    ip = ins + frame->m_pc;                                                                                            \
  } while (0)
#define GM_RELOAD() (R = t->m_stack + frame->m_base)
// For errors that a helper has already raised; GM_RAISE raises its own.
#define GM_FAIL()                                                                                                      \
  do                                                                                                                   \
  {                                                                                                                    \
    frame->m_pc = GM_PC;                                                                                               \
    return GM_EXCEPTION;                                                                                               \
  } while (0)
// The position is stored first, so that the frame is up to date when Raise runs.
#define GM_RAISE(...)                                                                                                  \
  do                                                                                                                   \
  {                                                                                                                    \
    frame->m_pc = GM_PC;                                                                                               \
    impl->Raise(t, __VA_ARGS__);                                                                                       \
    return GM_EXCEPTION;                                                                                               \
  } while (0)
// A stop request ends the thread at a safe point: script that never yields must loop or call.
#define GM_SAFEPOINT()                                                                                                 \
  do                                                                                                                   \
  {                                                                                                                    \
    if (impl->m_heap.m_debt >= impl->m_heap.m_safePointDebt.load(std::memory_order_relaxed))                           \
    {                                                                                                                  \
      frame->m_pc = GM_PC;                                                                                             \
      if (impl->SafePoint()) return kStopped;                                                                          \
    }                                                                                                                  \
  } while (0)
// Every taken jump goes through here, so a backward one (a loop, or whatever a crafted library
// makes of a jump) always pays the fuzz budget and reaches a safe point.
#define GM_JUMP(OFFSET)                                                                                                \
  do                                                                                                                   \
  {                                                                                                                    \
    const int jumpOffset = (OFFSET);                                                                                   \
    ip += jumpOffset;                                                                                                  \
    if (jumpOffset < 0)                                                                                                \
    {                                                                                                                  \
      GM_BUDGET();                                                                                                     \
      GM_SAFEPOINT();                                                                                                  \
    }                                                                                                                  \
  } while (0)
// An operator handler or a native may kill the thread that called it. That only sets a flag, and
// the thread leaves the loop at the next of these tests.
#define GM_CHECK_KILL()                                                                                                \
  do                                                                                                                   \
  {                                                                                                                    \
    if (t->m_killPending) return GM_SYS_KILL;                                                                          \
  } while (0)

  gmuint32 i;
  // The A operand is decoded where it is used: kept in a variable it costs a spill per dispatch.
#define GM_A gmInsA(i)
#if defined(__GNUC__) && !defined(GM_NO_COMPUTED_GOTO)
  // Threaded dispatch: each handler ends with its own indirect jump to the next one.
#define GM_INVALID_1 &&L_invalid
#define GM_INVALID_4 GM_INVALID_1, GM_INVALID_1, GM_INVALID_1, GM_INVALID_1
#define GM_INVALID_16 GM_INVALID_4, GM_INVALID_4, GM_INVALID_4, GM_INVALID_4
#define GM_INVALID_64 GM_INVALID_16, GM_INVALID_16, GM_INVALID_16, GM_INVALID_16
  // Indexed by the opcode byte, so all 256 values need a label: 61 opcodes, then 3 * 64 and 3 more
  // invalid ones. An unknown opcode thus ends in an exception and not in a wild jump.
  static const void* const kLabels[256] = {
      &&L_GM_OP_MOVE,
      &&L_GM_OP_LOADNULL,
      &&L_GM_OP_LOADINT,
      &&L_GM_OP_LOADK,
      &&L_GM_OP_GETTHIS,
      &&L_GM_OP_GETG,
      &&L_GM_OP_SETG,
      &&L_GM_OP_GETDOT,
      &&L_GM_OP_SETDOT,
      &&L_GM_OP_GETDOTR,
      &&L_GM_OP_SETDOTR,
      &&L_GM_OP_GETIND,
      &&L_GM_OP_SETIND,
      &&L_GM_OP_NEWTABLE,
      &&L_GM_OP_ADD,
      &&L_GM_OP_SUB,
      &&L_GM_OP_MUL,
      &&L_GM_OP_DIV,
      &&L_GM_OP_REM,
      &&L_GM_OP_BITOR,
      &&L_GM_OP_BITXOR,
      &&L_GM_OP_BITAND,
      &&L_GM_OP_SHL,
      &&L_GM_OP_SHR,
      &&L_GM_OP_LT,
      &&L_GM_OP_LE,
      &&L_GM_OP_GT,
      &&L_GM_OP_GE,
      &&L_GM_OP_EQ,
      &&L_GM_OP_NE,
      &&L_GM_OP_ADDK,
      &&L_GM_OP_SUBK,
      &&L_GM_OP_MULK,
      &&L_GM_OP_DIVK,
      &&L_GM_OP_REMK,
      &&L_GM_OP_BITORK,
      &&L_GM_OP_BITXORK,
      &&L_GM_OP_BITANDK,
      &&L_GM_OP_SHLK,
      &&L_GM_OP_SHRK,
      &&L_GM_OP_LTK,
      &&L_GM_OP_LEK,
      &&L_GM_OP_GTK,
      &&L_GM_OP_GEK,
      &&L_GM_OP_EQK,
      &&L_GM_OP_NEK,
      &&L_GM_OP_NEG,
      &&L_GM_OP_POS,
      &&L_GM_OP_BITINV,
      &&L_GM_OP_NOT,
      &&L_GM_OP_JMP,
      &&L_GM_OP_JMPT,
      &&L_GM_OP_JMPF,
      &&L_GM_OP_FOREACH_PREP,
      &&L_GM_OP_FOREACH_NEXT,
      &&L_GM_OP_CALL,
      &&L_GM_OP_THISCALL,
      &&L_GM_OP_RET,
      &&L_GM_OP_RETNULL,
      &&L_GM_OP_FORLTK,
      &&L_GM_OP_FORLTKI,
      GM_INVALID_64, GM_INVALID_64, GM_INVALID_64, GM_INVALID_1, GM_INVALID_1, GM_INVALID_1, // the rest of the byte
  };
  static_assert(GM_OP_COUNT == 61, "one label per opcode, in opcode order");
// Both a case and a label: the first instruction is dispatched by the switch, later ones by the
// jump in GM_NEXT.
#define GM_CASE(OP) case OP: L_##OP:
#define GM_NEXT()                                                                                                      \
  do                                                                                                                   \
  {                                                                                                                    \
    i = *ip++;                                                                                                         \
    goto* kLabels[gmInsOp(i)];                                                                                         \
  } while (0)
#else
#define GM_CASE(OP) case OP:
// Leaves the switch for the next turn of the for loop. A handler must therefore not use GM_NEXT
// inside a loop or switch of its own.
#define GM_NEXT() break
#endif

  GM_LOAD_FRAME();
  for (;;)
  {
    i = *ip++;
    switch (gmInsOp(i))
    {
    GM_CASE(GM_OP_MOVE) R[GM_A] = R[gmInsB(i)]; GM_NEXT();
    GM_CASE(GM_OP_LOADNULL) R[GM_A].Nullify(); GM_NEXT();
    GM_CASE(GM_OP_LOADINT) R[GM_A].SetInt(gmInsSBx(i)); GM_NEXT();
    GM_CASE(GM_OP_LOADK) R[GM_A] = K[gmInsBx(i)]; GM_NEXT();
    GM_CASE(GM_OP_GETTHIS) R[GM_A] = t->m_stack[frame->m_base - 2]; GM_NEXT();
    GM_CASE(GM_OP_GETG)
    {
      // The instruction remembers in m_sites where it last found its key. The hint is checked
      // against the key stored there, by address, which is enough because equal strings are one
      // interned object. A hint that Compact made stale fails the test, and the key is looked up
      // again.
      const gmVariable& key = K[gmInsBx(i)];
      const gmTableObject* g = impl->m_globals;
      gmint32& hint = code->m_sites[(size_t)(ip - ins - 1)];
      if (hint >= 0 && hint < g->m_denseLen && g->m_dense[hint].m_key.m_type == GM_STRING &&
          g->m_dense[hint].m_key.m_value.m_ref == key.m_value.m_ref)
      {
        R[GM_A] = g->m_dense[hint].m_value;
        GM_NEXT();
      }
      // A miss stores -1, which sends the next run back to the look-up, as the global may exist by
      // then.
      hint = g->FindHash(key);
      R[GM_A] = hint >= 0 ? g->m_dense[hint].m_value : gmVariable();
      GM_NEXT();
    }
    GM_CASE(GM_OP_SETG)
    {
      const gmVariable& key = K[gmInsBx(i)];
      gmTableObject* g = impl->m_globals;
      gmint32 hint = code->m_sites[(size_t)(ip - ins - 1)];
      // A null must not take the short way: storing it would leave an entry with a null value
      // where Set removes the key.
      if (!R[GM_A].IsNull() && hint >= 0 && hint < g->m_denseLen && g->m_dense[hint].m_key.m_type == GM_STRING &&
          g->m_dense[hint].m_key.m_value.m_ref == key.m_value.m_ref)
      {
        impl->Barrier(g, R[GM_A]);
        g->m_dense[hint].m_value = R[GM_A];
        GM_NEXT();
      }
      g->Set(machine, key, R[GM_A]);
      // Looked up after Set, which may have added, moved or removed the entry.
      code->m_sites[(size_t)(ip - ins - 1)] = g->FindHash(key);
      GM_NEXT();
    }

    GM_CASE(GM_OP_GETDOT)
    {
      // A user type's member read, the engine's most common access: the operands go straight
      // to the stack top and the type's get-dot (one switch on the key's hash) answers.
      const gmVariable& objr = R[gmInsB(i)];
      // As unsigned, a negative type becomes a large number and fails the range test.
      const size_t type = (size_t)(gmuint32)objr.m_type; // tables have no entry: they take the path below
      const gmOperatorFunction getDot = type < (size_t)kGmFastGetDotTypes ? impl->m_getDot[type] : nullptr;
      const int top = t->m_top;
      // Without room the general path below takes over, as it can grow the stack.
      if (getDot && top + 2 + kGmOperatorHeadroom <= t->m_stackSize)
      {
        gmVariable* o = t->m_stack + top;
        o[0] = objr;
        o[1] = K[gmInsC(i)]; // a string: the validator checks GETDOT's constant
        t->m_top = top + 2;
        const size_t tempDepth = impl->m_tempRoots.Depth();
        // Between instructions nothing reads the thread's base or parameter count (every native
        // and handler is given its own), so they are set for the handler and not put back.
        t->m_base = frame->m_base; // a handler sees the running function's this
        t->m_numParams = 0;
        getDot(t, o);
        // Everything but top and the temp-root depth is read again rather than kept across the
        // call: the handler may have moved the stack, and handlers leave registers alone.
        i = ip[-1];
        GM_RELOAD();
        o = t->m_stack + top;
        // The handler answers in the first operand's slot, as in CallOperatorInline; null sends
        // the key on to the type's methods.
        if (o[0].IsNull())
        {
          // The type record is looked up after the call: the handler may have added types.
          const gmTypeRecord* rec = impl->Type(R[gmInsB(i)].m_type);
          if (rec && rec->m_methods) o[0] = rec->m_methods->Get(K[gmInsC(i)]);
        }
        // The result is put in its register before the temporary roots are trimmed below, so that
        // it stays reachable.
        CopyFresh(R[GM_A], o[0]);
        // The two operand slots are cleared separately; this loop is for what the handler pushed
        // on top of them.
        if (t->m_top != top + 2)
          for (gmVariable *p = o + 2, *end = t->m_stack + t->m_top; p < end; ++p) p->Nullify();
        o[0].Nullify();
        o[1].Nullify();
        t->m_top = top;
        impl->m_tempRoots.Trim(tempDepth);
        if (t->m_overflow | t->m_killPending) // one test on the common path
        {
          if (t->m_overflow)
          {
            t->m_overflow = false;
            GM_RAISE("stack overflow");
          }
          GM_CHECK_KILL();
        }
        GM_NEXT();
      }
    }
      [[fallthrough]];
    GM_CASE(GM_OP_GETDOTR)
    {
      // A copy, since the calls below may move the stack that a register key lives in. The key of
      // GETDOTR comes from a register, so its type has to be tested here.
      const gmVariable key = gmInsOp(i) == GM_OP_GETDOT ? K[gmInsC(i)] : R[gmInsC(i)];
      if (key.m_type != GM_STRING) GM_RAISE("getdot failed.");
      gmVariable obj = R[gmInsB(i)], out;
      if (obj.m_type == GM_TABLE && gmInsOp(i) == GM_OP_GETDOT)
      {
        // Member hint: where this site last found its key in a table.
        const gmTableObject* tbl = static_cast<const gmTableObject*>(obj.m_value.m_ref);
        gmint32& hint = code->m_sites[(size_t)(ip - ins - 1)];
        // One hint can serve many tables: those built with the same keys in the same order have
        // this key at the same position. If the test fails, the key is looked up and the hint
        // follows it.
        if (hint >= 0 && hint < tbl->m_denseLen && tbl->m_dense[hint].m_key.m_type == GM_STRING &&
            tbl->m_dense[hint].m_key.m_value.m_ref == key.m_value.m_ref)
        {
          R[GM_A] = tbl->m_dense[hint].m_value;
          GM_NEXT();
        }
        // A key missing from the table goes on to GetDot, which tries the methods of the table
        // type.
        gmint32 pos = tbl->FindHash(key);
        if (pos >= 0)
        {
          hint = pos;
          R[GM_A] = tbl->m_dense[pos].m_value;
          GM_NEXT();
        }
      }
      frame->m_pc = GM_PC;
      if (obj.m_type >= GM_USER)
      {
        if (!UserGetDot(impl, t, obj, key, out)) GM_FAIL();
      }
      else if (!GetDot(impl, t, obj, key, out))
        GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      // Written after the reload, as the old R may point into a stack that has moved.
      R[GM_A] = out;
      GM_NEXT();
    }
    GM_CASE(GM_OP_SETDOT)
    GM_CASE(GM_OP_SETDOTR)
    {
      const gmVariable& key = gmInsOp(i) == GM_OP_SETDOT ? K[gmInsB(i)] : R[gmInsB(i)];
      if (key.m_type != GM_STRING) GM_RAISE("setdot failed.");
      // Null is left to the general path, where Set removes the key.
      if (R[GM_A].m_type == GM_TABLE && gmInsOp(i) == GM_OP_SETDOT && !R[gmInsC(i)].IsNull())
      {
        gmTableObject* tbl = static_cast<gmTableObject*>(R[GM_A].m_value.m_ref);
        gmint32 hint = code->m_sites[(size_t)(ip - ins - 1)];
        if (hint >= 0 && hint < tbl->m_denseLen && tbl->m_dense[hint].m_key.m_type == GM_STRING &&
            tbl->m_dense[hint].m_key.m_value.m_ref == key.m_value.m_ref)
        {
          impl->Barrier(tbl, R[gmInsC(i)]);
          // Replacing a value leaves the table's count and the entry's sequence number as they
          // are.
          tbl->m_dense[hint].m_value = R[gmInsC(i)];
          GM_NEXT();
        }
        tbl->Set(machine, key, R[gmInsC(i)]);
        code->m_sites[(size_t)(ip - ins - 1)] = tbl->FindHash(key);
        GM_NEXT();
      }
      frame->m_pc = GM_PC;
      const size_t type = (size_t)(gmuint32)R[GM_A].m_type;
      const gmOperatorFunction setDot = type < (size_t)kGmFastGetDotTypes ? impl->m_setDot[type] : nullptr;
      const int top = t->m_top;
      if (setDot && top + 3 + kGmOperatorHeadroom <= t->m_stackSize)
      {
        // A user type's member write, as the member read above: operands straight to the stack
        // top (object, value, key), base and parameter count set for the handler only.
        gmVariable* o = t->m_stack + top;
        o[0] = R[GM_A];
        o[1] = R[gmInsC(i)];
        o[2] = key;
        t->m_top = top + 3;
        const size_t tempDepth = impl->m_tempRoots.Depth();
        t->m_base = frame->m_base;
        t->m_numParams = 0;
        setDot(t, o);
        GM_RELOAD();
        // A write has no result, so the operands are cleared along with whatever the handler
        // pushed.
        for (gmVariable *p = t->m_stack + top, *end = t->m_stack + t->m_top; p < end; ++p) p->Nullify();
        t->m_top = top;
        impl->m_tempRoots.Trim(tempDepth);
        if (t->m_overflow | t->m_killPending)
        {
          if (t->m_overflow)
          {
            t->m_overflow = false;
            GM_RAISE("stack overflow");
          }
          GM_CHECK_KILL();
        }
        GM_NEXT();
      }
      // The key may be a reference into the registers, which SetDot can move.
      gmVariable k = key;
      if (!SetDot(impl, t, R[GM_A], k, R[gmInsC(i)])) GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      GM_NEXT();
    }
    GM_CASE(GM_OP_GETIND)
    {
      const gmVariable& obj = R[gmInsB(i)];
      const gmVariable& key = R[gmInsC(i)];
      if (obj.m_type == GM_TABLE)
      {
        const gmTableObject* tbl = static_cast<const gmTableObject*>(obj.m_value.m_ref);
        // The array part is read in place; other keys, among them ints out of range, go through
        // Get.
        if (key.m_type == GM_INT && key.m_value.m_int >= 0 && key.m_value.m_int < tbl->m_arrayLen)
          R[GM_A] = tbl->m_array[key.m_value.m_int].m_value;
        else R[GM_A] = tbl->Get(key);
        GM_NEXT();
      }
      // Copied because the handler's call may move the stack that obj and key refer to.
      gmVariable o = obj, k = key, out;
      frame->m_pc = GM_PC;
      if (!GetInd(impl, t, o, k, out)) GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      R[GM_A] = out;
      GM_NEXT();
    }
    GM_CASE(GM_OP_SETIND)
    {
      // A null value goes to SetInd instead, since it removes the key.
      if (R[GM_A].m_type == GM_TABLE && R[gmInsB(i)].m_type == GM_INT && !R[gmInsC(i)].IsNull())
      {
        // An int key inside the array part: the slot is the entry.
        gmTableObject* tbl = static_cast<gmTableObject*>(R[GM_A].m_value.m_ref);
        const gmint32 k = R[gmInsB(i)].m_value.m_int;
        if (k >= 0 && k < tbl->m_arrayLen)
        {
          const gmVariable& v = R[gmInsC(i)];
          impl->Barrier(tbl, v);
          gmTableArrayEntry& e = tbl->m_array[k];
          // As in Set, a refilled slot is a new entry for the count and for running loops.
          if (e.m_value.IsNull())
          {
            e.m_seq = tbl->m_nextSeq++;
            ++tbl->m_count;
          }
          e.m_value = v;
          GM_NEXT();
        }
        // With 3 entries and a capacity of 4, t[3] = v is stored here; t[4] then finds the array
        // full and goes through Set, which doubles it to 8.
        if (k == tbl->m_arrayLen && k < tbl->m_arrayCap && tbl->m_denseLen == 0)
        {
          // An append with room and no hash part (so the key cannot be there already).
          const gmVariable& v = R[gmInsC(i)];
          impl->Barrier(tbl, v);
          gmTableArrayEntry& e = tbl->m_array[k];
          e.m_value = v;
          e.m_seq = tbl->m_nextSeq++;
          ++tbl->m_arrayLen;
          ++tbl->m_count;
          GM_NEXT();
        }
      }
      gmVariable o = R[GM_A], k = R[gmInsB(i)];
      frame->m_pc = GM_PC;
      if (!SetInd(impl, t, o, k, R[gmInsC(i)])) GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      GM_NEXT();
    }
    // The safe point comes before the allocation: a collection between creating the table and
    // storing it in a register would not find it there.
    GM_CASE(GM_OP_NEWTABLE)
      GM_SAFEPOINT();
      R[GM_A].SetTable(impl->NewTable());
      GM_NEXT();

// A comparison whose result only feeds the next JMPT/JMPF on the same register takes the jump
// itself (the register is still written, so nothing else changes). A comparison is never a
// function's last instruction, so *ip exists.
#define GM_FUSED_JUMP(V) GM_FUSED_JUMP_ON(GM_A, V)
// ip steps past the jump first, because its offset counts from the instruction after it. With a
// result of 1, JMPT jumps and JMPF goes on behind the jump; with 0 it is the other way round. A
// following jump that tests another register is left to run by itself.
#define GM_FUSED_JUMP_ON(REG, V)                                                                                       \
  do                                                                                                                   \
  {                                                                                                                    \
    const gmuint32 next = *ip;                                                                                         \
    const int nop = gmInsOp(next);                                                                                     \
    if ((nop == GM_OP_JMPT || nop == GM_OP_JMPF) && gmInsA(next) == (REG))                                             \
    {                                                                                                                  \
      ++ip;                                                                                                            \
      if (((V) != 0) == (nop == GM_OP_JMPT))                                                                           \
      {                                                                                                                \
        GM_JUMP(gmInsSBx(next));                                                                                       \
      }                                                                                                                \
    }                                                                                                                  \
  } while (0)

// A handler for one operator and operand source: OP is a constant, so the tests on it fold away,
// and RHS names a register or a constant. Two ints are done in place; the rest goes to Binary,
// whose result waits in a local until R is reloaded. x and y must not be used after that call. The
// comparison test relies on the comparisons filling the range from O_LT to O_NEQ.
#define GM_BINARY(OPCODE, OP, RHS)                                                                                     \
  GM_CASE(OPCODE)                                                                                                      \
  {                                                                                                                    \
    const gmVariable& x = R[gmInsB(i)];                                                                                \
    const gmVariable& y = RHS;                                                                                         \
    if (x.m_type == GM_INT && y.m_type == GM_INT)                                                                      \
    {                                                                                                                  \
      const gmint32 xi = x.m_value.m_int, yi = y.m_value.m_int;                                                        \
      gmint32 v;                                                                                                       \
      if (OP == O_DIV || OP == O_REM)                                                                                  \
      {                                                                                                                \
        if (yi == 0) GM_RAISE("divide by zero");                                                                       \
        if (OP == O_DIV) v = (xi == INT_MIN && yi == -1) ? INT_MIN : xi / yi;                                          \
        else v = yi == -1 ? 0 : xi % yi;                                                                               \
      }                                                                                                                \
      else                                                                                                             \
        v = IntOp(OP, xi, yi);                                                                                         \
      R[GM_A].SetInt(v);                                                                                                  \
      if (OP >= O_LT && OP <= O_NEQ) GM_FUSED_JUMP(v);                                                                 \
      GM_NEXT();                                                                                                       \
    }                                                                                                                  \
    gmVariable out;                                                                                                    \
    frame->m_pc = GM_PC;                                                                                               \
    if (!Binary(impl, t, OP, x, y, out)) GM_FAIL();                                                                    \
    GM_RELOAD();                                                                                                       \
    GM_CHECK_KILL();                                                                                                   \
    R[GM_A] = out;                                                                                                        \
    GM_NEXT();                                                                                                         \
  }

    // Written apart from the other operators because a string operand makes it allocate.
    GM_CASE(GM_OP_ADD)
    {
      const gmVariable& x = R[gmInsB(i)];
      const gmVariable& y = R[gmInsC(i)];
      if (x.m_type == GM_INT && y.m_type == GM_INT)
      {
        R[GM_A].SetInt(WrapAdd(x.m_value.m_int, y.m_value.m_int));
        GM_NEXT();
      }
      // The chance to collect comes before Binary, while both operands are in registers and
      // reachable, and not while the joined string is held only by a local.
      if (x.m_type == GM_STRING || y.m_type == GM_STRING) GM_SAFEPOINT();
      gmVariable out;
      frame->m_pc = GM_PC;
      if (!Binary(impl, t, O_ADD, R[gmInsB(i)], R[gmInsC(i)], out)) GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      R[GM_A] = out;
      GM_NEXT();
    }
    GM_CASE(GM_OP_ADDK)
    {
      const gmVariable& x = R[gmInsB(i)];
      const gmVariable& y = K[gmInsC(i)];
      if (x.m_type == GM_INT && y.m_type == GM_INT)
      {
        const gmint32 v = WrapAdd(x.m_value.m_int, y.m_value.m_int);
        R[GM_A].SetInt(v);
        // A for loop's step, test and back jump (ADDK r r k; LTK c r k; JMPT c back) in one go;
        // every register is written as the three instructions would.
        const gmuint32 test = ip[0];
        // The comparison must read the register just written. If the pattern does not match in
        // full, only the addition is done here and the comparison runs as its own instruction.
        if (gmInsOp(test) == GM_OP_LTK && gmInsB(test) == GM_A)
        {
          const gmVariable& lim = K[gmInsC(test)];
          const gmuint32 jump = ip[1]; // LTK is never last, so ip[1] exists
          const int reg = gmInsA(test);
          if (lim.m_type == GM_INT && gmInsOp(jump) == GM_OP_JMPT && gmInsA(jump) == reg)
          {
            // With a step of 1 and a limit of 5, a counter of 3 becomes 4 and jumps back; 4
            // becomes 5, c is 0 and the loop is left. ip passes both instructions first, as the
            // offset counts from behind the jump.
            const gmint32 c = v < lim.m_value.m_int;
            R[reg].SetInt(c);
            ip += 2;
            if (c)
            {
              GM_JUMP(gmInsSBx(jump));
            }
            GM_NEXT();
          }
        }
        GM_NEXT();
      }
      if (x.m_type == GM_STRING || y.m_type == GM_STRING) GM_SAFEPOINT();
      gmVariable out;
      frame->m_pc = GM_PC;
      if (!Binary(impl, t, O_ADD, R[gmInsB(i)], K[gmInsC(i)], out)) GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      R[GM_A] = out;
      GM_NEXT();
    }
      // The plain forms take the right operand from a register, the K forms from the constants.
      // The left one is a register in both.
      GM_BINARY(GM_OP_SUB, O_SUB, R[gmInsC(i)])
      GM_BINARY(GM_OP_MUL, O_MUL, R[gmInsC(i)])
      GM_BINARY(GM_OP_DIV, O_DIV, R[gmInsC(i)])
      GM_BINARY(GM_OP_REM, O_REM, R[gmInsC(i)])
      GM_BINARY(GM_OP_BITOR, O_BIT_OR, R[gmInsC(i)])
      GM_BINARY(GM_OP_BITXOR, O_BIT_XOR, R[gmInsC(i)])
      GM_BINARY(GM_OP_BITAND, O_BIT_AND, R[gmInsC(i)])
      GM_BINARY(GM_OP_SHL, O_BIT_SHIFTLEFT, R[gmInsC(i)])
      GM_BINARY(GM_OP_SHR, O_BIT_SHIFTRIGHT, R[gmInsC(i)])
      GM_BINARY(GM_OP_LT, O_LT, R[gmInsC(i)])
      GM_BINARY(GM_OP_LE, O_LTE, R[gmInsC(i)])
      GM_BINARY(GM_OP_GT, O_GT, R[gmInsC(i)])
      GM_BINARY(GM_OP_GE, O_GTE, R[gmInsC(i)])
      GM_BINARY(GM_OP_EQ, O_EQ, R[gmInsC(i)])
      GM_BINARY(GM_OP_NE, O_NEQ, R[gmInsC(i)])
      GM_BINARY(GM_OP_SUBK, O_SUB, K[gmInsC(i)])
      GM_BINARY(GM_OP_MULK, O_MUL, K[gmInsC(i)])
      GM_BINARY(GM_OP_DIVK, O_DIV, K[gmInsC(i)])
      GM_BINARY(GM_OP_REMK, O_REM, K[gmInsC(i)])
      GM_BINARY(GM_OP_BITORK, O_BIT_OR, K[gmInsC(i)])
      GM_BINARY(GM_OP_BITXORK, O_BIT_XOR, K[gmInsC(i)])
      GM_BINARY(GM_OP_BITANDK, O_BIT_AND, K[gmInsC(i)])
      GM_BINARY(GM_OP_SHLK, O_BIT_SHIFTLEFT, K[gmInsC(i)])
      GM_BINARY(GM_OP_SHRK, O_BIT_SHIFTRIGHT, K[gmInsC(i)])
      GM_BINARY(GM_OP_LTK, O_LT, K[gmInsC(i)])
      GM_BINARY(GM_OP_LEK, O_LTE, K[gmInsC(i)])
      GM_BINARY(GM_OP_GTK, O_GT, K[gmInsC(i)])
      GM_BINARY(GM_OP_GEK, O_GTE, K[gmInsC(i)])
      GM_BINARY(GM_OP_EQK, O_EQ, K[gmInsC(i)])
      GM_BINARY(GM_OP_NEK, O_NEQ, K[gmInsC(i)])

#define GM_UNARY(OPCODE, OP)                                                                                           \
  GM_CASE(OPCODE)                                                                                                      \
  {                                                                                                                    \
    gmVariable x = R[gmInsB(i)], out;                                                                                  \
    frame->m_pc = GM_PC;                                                                                               \
    if (!Unary(impl, t, OP, x, out)) GM_FAIL();                                                                        \
    GM_RELOAD();                                                                                                       \
    GM_CHECK_KILL();                                                                                                   \
    R[GM_A] = out;                                                                                                        \
    GM_NEXT();                                                                                                         \
  }
      GM_UNARY(GM_OP_NEG, O_NEG)
      GM_UNARY(GM_OP_POS, O_POS)
      GM_UNARY(GM_OP_BITINV, O_BIT_INV)
      GM_UNARY(GM_OP_NOT, O_NOT)

    GM_CASE(GM_OP_JMP)
    {
      // JMP names no register, so its offset is decoded with gmInsSAx, where the conditional jumps
      // use gmInsSBx.
      GM_JUMP(gmInsSAx(i));
      GM_NEXT();
    }
    GM_CASE(GM_OP_JMPT)
    GM_CASE(GM_OP_JMPF)
    {
      // One test serves both opcodes: JMPT jumps on true, JMPF on false.
      bool truth = R[GM_A].IsTrue();
      if (truth == (gmInsOp(i) == GM_OP_JMPT))
      {
        GM_JUMP(gmInsSBx(i));
      }
      GM_NEXT();
    }

    GM_CASE(GM_OP_FORLTKI)
    {
      // The validator let only int constants through, so an int counter is all there is to test.
      gmVariable& x = R[GM_A];
      if (x.m_type == GM_INT)
      {
        // The counter keeps the value that ended the loop: from 8 with step 1 and limit 10 it goes
        // to 9 and jumps, then to 10 and stops.
        const gmint32 v = WrapAdd(x.m_value.m_int, K[gmInsB(i)].m_value.m_int);
        x.SetInt(v);
        // The JMP is taken in even when the loop ends, so that execution goes on behind it.
        const gmuint32 jump = *ip++;
        if (v < K[gmInsC(i)].m_value.m_int)
        {
          GM_JUMP(gmInsSAx(jump));
        }
        GM_NEXT();
      }
    }
      [[fallthrough]]; // any other counter goes by the operator rules, as in FORLTK
    // FORLTKI arrives here with i and ip unchanged, so the operands decode the same way for both.
    GM_CASE(GM_OP_FORLTK)
    {
      // A counted loop's step, test and back edge in one dispatch; the JMP after it holds the
      // back offset (the validator makes it follow).
      const gmVariable& step = K[gmInsB(i)];
      const gmVariable& lim = K[gmInsC(i)];
      gmVariable& x = R[GM_A];
      bool more;
      if (x.m_type == GM_INT && step.m_type == GM_INT && lim.m_type == GM_INT)
      {
        const gmint32 v = WrapAdd(x.m_value.m_int, step.m_value.m_int);
        x.SetInt(v);
        more = v < lim.m_value.m_int;
      }
      else
      {
        // Everything else goes as ADDK then LTK would: the operator rules, user operators.
        if (x.m_type == GM_STRING) GM_SAFEPOINT();
        // x refers to a register, so after Binary it may point into a stack that has moved; from
        // there on the counter is reached through R[GM_A]. It is stored before the comparison, as
        // ADDK would do, so a failing comparison leaves the new value behind.
        gmVariable out;
        frame->m_pc = GM_PC;
        if (!Binary(impl, t, O_ADD, x, step, out)) GM_FAIL();
        GM_RELOAD();
        GM_CHECK_KILL();
        R[GM_A] = out;
        if (!Binary(impl, t, O_LT, R[GM_A], K[gmInsC(i)], out)) GM_FAIL();
        GM_RELOAD();
        GM_CHECK_KILL();
        more = out.IsTrue();
      }
      const gmuint32 jump = *ip++;
      if (more)
      {
        GM_JUMP(gmInsSAx(jump));
      }
      GM_NEXT();
    }

    GM_CASE(GM_OP_FOREACH_PREP)
    {
      if (R[GM_A].m_type != GM_TABLE) GM_RAISE("foreach over a value of type %s", machine->GetTypeName(R[GM_A].m_type));
      const gmTableObject* tbl = static_cast<const gmTableObject*>(R[GM_A].m_value.m_ref);
      // The table stays in A, the limit goes to A + 1 and the cursor to A + 2. A fresh table given
      // 3 entries has m_nextSeq 4, so an entry added by the loop body gets number 4 and is not
      // visited.
      SetIter(R[GM_A + 1], kGmIterArray, tbl->m_nextSeq);
      SetIter(R[GM_A + 2], kGmIterArray, 0);
      GM_JUMP(gmInsSBx(i));
      GM_NEXT();
    }
    GM_CASE(GM_OP_FOREACH_NEXT)
    {
      // Registers that do not hold a prepared loop end it here, before their payloads are read as
      // a table and iterator state.
      if (R[GM_A].m_type != GM_TABLE || R[GM_A + 1].m_type != kGmIterArray ||
          (R[GM_A + 2].m_type != kGmIterArray && R[GM_A + 2].m_type != kGmIterHash))
        GM_NEXT();
      gmTableObject* tbl = static_cast<gmTableObject*>(R[GM_A].m_value.m_ref);
      gmVariable key, value;
      if (ForeachNext(tbl, IterBits(R[GM_A + 1]), R[GM_A + 2], key, value))
      {
        // The key and value go to A + 3 and A + 4 and the jump is taken; when the walk is over,
        // execution goes on with the next instruction.
        R[GM_A + 3] = key;
        R[GM_A + 4] = value;
        GM_JUMP(gmInsSBx(i));
      }
      GM_NEXT();
    }

    // Finds the function as a member of the object, puts it in A + 1 and falls into CALL. The
    // object is already in A, where the callee finds its this.
    GM_CASE(GM_OP_THISCALL)
    {
      gmVariable obj = R[GM_A], out;
      frame->m_pc = GM_PC;
      if (!GetDot(impl, t, obj, K[gmInsC(i)], out)) GM_FAIL();
      GM_RELOAD();
      GM_CHECK_KILL();
      R[GM_A + 1] = out;
    }
      [[fallthrough]];
    GM_CASE(GM_OP_CALL)
    {
      const int nargs = gmInsB(i);
      const gmVariable fnv = R[GM_A + 1];
      if (fnv.m_type != GM_FUNCTION) GM_RAISE("cannot call a value of type %s", machine->GetTypeName(fnv.m_type));
      gmFunctionObject* fn = static_cast<gmFunctionObject*>(fnv.m_value.m_ref);
      // The arguments start right behind this and the function and become the callee's first
      // registers without copying. With a base of 10 and A of 4, this is at 14, the function at
      // 15, and the callee's base is 16.
      const int calleeBase = frame->m_base + GM_A + 2;
      frame->m_pc = GM_PC; // the return point
      GM_BUDGET();
      GM_SAFEPOINT();
      if (fn->m_native)
      {
        int r = CallNative(impl, t, calleeBase, nargs, fn);
        // The stack or the frame array may have been reallocated while the native ran, so both
        // pointers are read again.
        frame = &t->m_frames[t->m_frameCount - 1];
        GM_RELOAD();
        if (t->m_killPending) return GM_SYS_KILL;
        if (r == GM_OK) GM_NEXT();
        if (r == GM_EXCEPTION) return GM_EXCEPTION;
        if (r == GM_SYS_YIELD || r == GM_SYS_SLEEP || r == GM_SYS_BLOCK || r == GM_SYS_KILL)
        {
          // R[A] of this call is where the result of the wait belongs. m_pc already names the
          // instruction after the call, so the thread goes on there.
          t->m_resumeSlot = calleeBase - 2;
          return r;
        }
        GM_NEXT(); // any other answer counts as done
      }
      // This may move both the stack and the frame array, which the full load after it allows for.
      if (!EnterScript(t, calleeBase, nargs, fn)) GM_RAISE("stack overflow");
      GM_LOAD_FRAME();
      GM_NEXT();
    }

    // The result replaces this, at m_base - 2, which is R[A] of the calling instruction. It is
    // stored before the frame pointer moves on to the caller.
    GM_CASE(GM_OP_RET)
    GM_CASE(GM_OP_RETNULL)
    {
      gmVariable result;
      if (gmInsOp(i) == GM_OP_RET) result = R[GM_A];
      t->m_stack[frame->m_base - 2] = result;
      if (--t->m_frameCount == 0)
      {
        // Leaves the result's slot at the call base as the last one in use, where
        // gmMachineImpl::Run picks it up.
        t->m_top = t->m_callBase + 1;
        return kDone;
      }
      GM_LOAD_FRAME();
      // Sets the top back to the end of the caller's registers, as the callee may have raised it.
      t->m_top = frame->m_base + code->m_registers;
      GM_NEXT();
    }

    default:
#if defined(__GNUC__) && !defined(GM_NO_COMPUTED_GOTO)
    L_invalid:
#endif
      GM_RAISE("invalid instruction");
    }
  }
}
