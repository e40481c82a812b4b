/*
 * Implements the script machine: its types and native functions, library loading, threads, and the
 * holds and roots by which C++ keeps objects alive. A library or function becomes a thread that
 * runs at once or waits for Execute, which advances time, gathers the threads that are due, runs
 * them with the queued calls until none is left, and then does collector work. m_list records
 * where a thread waits, and GM_LIST_NONE marks one taken off to run. Threads and queued calls draw
 * from one order counter, so they can be run in the order they were made ready.
 */
#include "gmMachine.h"

#include "gmCompiler.h"
#include "gmLibImage.h"
#include "gmOpcodes.h"
#include "gmMachineImpl.h"
#include "gmMachineLib.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Indexed by type id: the constructor gives entry i to type i, so the order must follow the
// built-in ids.
const char* const kBuiltinNames[GM_USER] = {"null", "int", "float", "string", "table", "function", "gmState"};
// Finished threads kept for reuse. The engine's contact hook starts two threads per contact
// point each frame, so a busy frame ends a thousand or more at once; a smaller pool would hand
// most of them back to the heap only to allocate them again the next frame. The pool keeps
// only threads with a small stack (about 2 KB each).
const int kPoolMax = 2048;

void DefaultPrint(gmMachine*, const char* text)
{
  fputs(text ? text : "", stdout);
  fputc('\n', stdout);
}
} // namespace

#ifndef NDEBUG
// A check made at depth 0 records the calling OS thread as owner. One made deeper, as when
// ExecuteLib calls ExecuteFunction, must find that same thread.
gmOneThreadCheck::gmOneThreadCheck(gmMachineImpl* impl) : m_impl(impl)
{
  if (impl->m_ownerDepth++ == 0) impl->m_owner = std::this_thread::get_id();
  assert(impl->m_owner == std::this_thread::get_id() && "a script machine is used by two OS threads at once");
}
#endif

// ---------------------------------------------------------------------------------------------
// Life

gmMachine::gmMachine() : m_impl(new gmMachineImpl)
{
  m_impl->m_machine = this;
  m_impl->m_gc = new gmGarbageCollector(this);
  m_impl->m_gc->m_heap = &m_impl->m_heap;
  // A type id is an index into m_types. The built-in types take the slots below GM_USER first, so
  // CreateUserType hands out ids from GM_USER up.
  for (int i = 0; i < GM_USER; ++i)
  {
    m_impl->m_types.emplace_back();
    m_impl->m_types.back().m_name = kBuiltinNames[i];
  }
  // The globals table must exist before the two libraries are bound, because RegisterLibrary adds
  // its entries to it.
  m_impl->m_globals = m_impl->NewTable();
  gmBindThreadLib(this);
  gmBindMachineLib(this);
}

gmMachine::~gmMachine()
{
  gmMachineImpl* impl = m_impl;
  // Set before anything else is torn down: from here on AddCPPOwnedGMObject adds no hold and
  // gmGCRootBase::Assign links no root, even if a destruct callback tries.
  impl->m_destroying = true;

  // Threads end without running script.
  std::vector<gmThread*> all;
  // Live threads are in the id table, and finished ones only in the pool, since ReleaseThread
  // erases their ids. Both are gathered before the first delete.
  impl->m_threads.ForEach([&](gmThread* t) { all.push_back(t); });
  for (gmThread* t = impl->m_pool; t; t = t->m_next) all.push_back(t);
  impl->m_threads.Clear();
  impl->m_pool = nullptr;
  for (gmThread* t : all) delete t;

  // Roots the host keeps become null.
  for (gmGCRootBase* r = impl->m_roots; r;)
  {
    gmGCRootBase* next = r->m_next;
    r->m_object = nullptr;
    // With m_machine null, a later Release of this root returns at once and does not reach into
    // the deleted machine.
    r->m_machine = nullptr;
    r->m_prev = r->m_next = nullptr;
    r = next;
  }
  impl->m_roots = nullptr;

  // Each user object's destruct runs once, in allocation order, before anything is freed.
  for (gmObject* o = impl->m_heap.m_first; o; o = o->m_gcNext)
  {
    int type = o->GetType();
    // These three types are not gmUserObject, so the cast below must not see them.
    if (type == GM_STRING || type == GM_TABLE || type == GM_FUNCTION) continue;
    gmUserObject* u = static_cast<gmUserObject*>(o);
    gmTypeRecord* rec = impl->Type(type);
    if (rec && rec->m_destruct && u->m_user) rec->m_destruct(this, u);
  }
  for (gmObject* o = impl->m_heap.m_first; o;)
  {
    gmObject* next = o->m_gcNext;
    impl->FreeObject(o, false);
    o = next;
  }
  delete impl->m_gc;
  delete impl;
}

void gmMachine::SetDebugMode(bool on) { m_impl->m_debugMode = on; }
bool gmMachine::GetDebugMode() const { return m_impl->m_debugMode; }
void gmMachine::SetMachineCallback(gmMachineCallback callback) { m_impl->m_machineCallback = callback; }
gmMachineCallback gmMachine::GetMachineCallback() const { return m_impl->m_machineCallback; }
void gmMachine::SetPrintCallback(gmPrintCallback callback) { m_impl->m_printCallback = callback; }
void gmMachine::Print(const char* text)
{
  if (m_impl->m_printCallback) m_impl->m_printCallback(this, text ? text : "");
  else DefaultPrint(this, text);
}
void gmMachine::SetUserData(void* data) { m_impl->m_userData = data; }
void* gmMachine::GetUserData() const { return m_impl->m_userData; }
gmLog& gmMachine::GetLog() { return m_impl->m_log; }
void gmMachine::RequestStop()
{
  // The flag is stored before the debt, so a thread that reads the new debt with an acquiring load
  // also sees the flag.
  m_impl->m_stopRequested.store(true, std::memory_order_release);
  m_impl->m_heap.m_safePointDebt.store(kGmStopDebt, std::memory_order_release);
}
bool gmMachine::StopRequested() const { return m_impl->Stopping(); }
gmGarbageCollector* gmMachine::GetGC() { return m_impl->m_gc; }

// ---------------------------------------------------------------------------------------------
// Types

int gmMachine::CreateUserType(const char* name)
{
  m_impl->m_types.emplace_back();
  m_impl->m_types.back().m_name = name ? name : "";
  return (int)m_impl->m_types.size() - 1;
}

bool gmMachine::RegisterTypeOperator(int type, gmOperator op, gmFunctionObject* fn, gmOperatorFunction native)
{
  gmTypeRecord* t = m_impl->Type(type);
  // Only native operators on user types are taken: a script function in fn or a built-in type is
  // refused.
  if (!t || type < GM_USER || fn || (int)op < 0 || op >= O_MAXOPERATORS) return false;
  t->m_ops[op] = native;
  // The dot operators of the low type ids are kept a second time in m_getDot and m_setDot. Both
  // copies must change together, or the two would disagree about the operator.
  if (op == O_GETDOT && type < kGmFastGetDotTypes) m_impl->m_getDot[type] = native;
  if (op == O_SETDOT && type < kGmFastGetDotTypes) m_impl->m_setDot[type] = native;
  return true;
}

// The new function is not rooted here. AddEntries stores it in a table straight away and
// AllocNativeFunction gives it a temporary root; a new caller must do one or the other.
static gmFunctionObject* MakeNative(gmMachineImpl* impl, const gmFunctionEntry& e)
{
  gmFunctionObject* f = impl->NewScriptFunction();
  f->m_native = e.m_function;
  f->m_userData = e.m_userData;
  f->m_nativeName = e.m_name ? impl->Intern(e.m_name, -1) : nullptr;
  return f;
}

static bool AddEntries(gmMachineImpl* impl, gmTableObject* table, const gmFunctionEntry* entries, int count)
{
  if (!table || (!entries && count > 0) || count < 0) return false;
  for (int i = 0; i < count; ++i)
  {
    // An entry without a name or a function is passed over, and the call still returns true.
    if (!entries[i].m_name || !entries[i].m_function) continue;
    gmFunctionObject* f = MakeNative(impl, entries[i]);
    table->Set(impl->m_machine, gmVariable(f->m_nativeName), gmVariable(f));
  }
  return true;
}

bool gmMachine::RegisterTypeLibrary(int type, const gmFunctionEntry* entries, int count)
{
  gmTypeRecord* t = m_impl->Type(type);
  if (!t || type == GM_NULL) return false;
  // The method table is made on the first call for a type; later calls add to the same table.
  if (!t->m_methods) t->m_methods = m_impl->NewTable();
  return AddEntries(m_impl, t->m_methods, entries, count);
}

bool gmMachine::RegisterLibrary(const gmFunctionEntry* entries, int count, const char* table)
{
  gmTableObject* target = m_impl->m_globals;
  if (table)
  {
    gmStringObject* name = m_impl->Intern(table, -1);
    gmVariable existing = target->Get(gmVariable(name));
    gmTableObject* t = existing.GetTableObjectSafe();
    // An existing global table of this name is extended. Any other value under the name, null
    // included, is replaced by a new table.
    if (!t)
    {
      t = m_impl->NewTable();
      target->Set(this, gmVariable(name), gmVariable(t));
    }
    target = t;
  }
  return AddEntries(m_impl, target, entries, count);
}

bool gmMachine::RegisterUserCallbacks(int type, gmGCTraceCallback trace, gmGCDestructCallback destruct,
                                      gmAsStringCallback asString)
{
  gmTypeRecord* t = m_impl->Type(type);
  if (!t) return false;
  // Tables accept only an asString callback: trace and destruct are ignored, and a null asString
  // keeps the present one. For user types below, all three are overwritten, so passing null clears
  // a callback.
  if (type == GM_TABLE)
  {
    if (asString) t->m_asString = asString;
    return true;
  }
  if (type < GM_USER) return false;
  t->m_trace = trace;
  t->m_destruct = destruct;
  t->m_asString = asString;
  return true;
}

void gmMachine::SetUserTypeExternalSize(int type, int bytes)
{
  gmTypeRecord* t = m_impl->Type(type);
  if (t && type >= GM_USER && bytes >= 0) t->m_externalSize = bytes;
}

const char* gmMachine::GetTypeName(int type) const
{
  gmTypeRecord* t = m_impl->Type(type);
  return t ? t->m_name.c_str() : "?";
}

int gmMachine::GetNumTypes() const { return (int)m_impl->m_types.size(); }

gmAsStringCallback gmMachine::GetAsStringCallback(int type) const
{
  gmTypeRecord* t = m_impl->Type(type);
  return t ? t->m_asString : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Objects

gmTableObject* gmMachine::GetGlobals() { return m_impl->m_globals; }

gmTableObject* gmMachine::AllocTableObject()
{
  gmTableObject* t = m_impl->NewTable();
  // The temporary root keeps the table alive while C++ sets it up. Execute trims these roots at
  // the start of a pass, so an object wanted for longer needs a hold or a place that script can
  // reach.
  m_impl->TempRoot(t);
  return t;
}

gmUserObject* gmMachine::AllocUserObject(void* user, int type)
{
  // GM_NULL is allowed as a type here; otherwise the id must be one that CreateUserType returned.
  // Other built-in ids give null.
  if (type != GM_NULL && (type < GM_USER || type >= (int)m_impl->m_types.size())) return nullptr;
  gmUserObject* u = m_impl->NewUser(user, type);
  m_impl->TempRoot(u);
  return u;
}

gmFunctionObject* gmMachine::AllocNativeFunction(gmCFunction function, const char* name, const void* userData)
{
  if (!function) return nullptr;
  gmFunctionEntry e = {name, function, userData};
  gmFunctionObject* f = MakeNative(m_impl, e);
  m_impl->TempRoot(f);
  return f;
}

void gmMachine::AddCPPOwnedGMObject(gmObject* object)
{
  // Holds are counted: an object added twice stays held until RemoveCPPOwnedGMObject has been
  // called twice.
  if (object && !m_impl->m_destroying) m_impl->m_holds.Add(object);
}

void gmMachine::RemoveCPPOwnedGMObject(gmObject* object)
{
  if (object) m_impl->m_holds.Remove(object);
}

int gmMachine::GetHoldCount(gmObject* object) const { return object ? m_impl->m_holds.Count(object) : 0; }

void gmHoldTable::Remove(gmObject* object)
{
  size_t hole = Home(object, m_shift);
  while (m_slots[hole].m_object && m_slots[hole].m_object != object) hole = (hole + 1) & m_mask;
  // An object that is not in the table is ignored, and one with holds left keeps its slot with a
  // lower count.
  if (!m_slots[hole].m_object || --m_slots[hole].m_holds > 0) return;
  m_slots[hole].m_object = nullptr;
  --m_count;
  // Probing stops at the first empty slot, so a plain gap would hide the entries behind it. With
  // the hole at 2, an entry at 3 whose home is 3 stays; an entry at 4 whose home is 2 moves to 2,
  // and the hole becomes 4. The walk ends at the next empty slot.
  for (size_t i = (hole + 1) & m_mask; m_slots[i].m_object; i = (i + 1) & m_mask)
  {
    const size_t home = Home(m_slots[i].m_object, m_shift);
    // An entry moves back into the hole unless its home lies after the hole, up to itself.
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    m_slots[hole] = m_slots[i];
    m_slots[i].m_object = nullptr;
    hole = i;
  }
  // An eighth full at most: a quarter full after halving, far from the next growth.
  if (m_slots.size() > 64 && m_count * 8 < m_slots.size()) Resize(m_slots.size() / 2);
}

void gmHoldTable::Resize(size_t slots)
{
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.assign(slots, Slot{nullptr, 0});
  // The mask works only for a power of two. The loop below takes one off m_shift per index bit, so
  // 64 slots give a shift of 58.
  m_mask = slots - 1;
  m_shift = 64;
  for (size_t n = slots; n > 1; n >>= 1) --m_shift;
  for (const Slot& s : old)
  {
    if (!s.m_object) continue;
    size_t i = Home(s.m_object, m_shift);
    while (m_slots[i].m_object) i = (i + 1) & m_mask;
    m_slots[i] = s;
  }
}

void gmGCRootBase::Assign(gmObject* object, gmMachine* machine)
{
  if (object == m_object && machine == m_machine) return;
  if (object && machine && !machine->GetImpl()->m_destroying)
  {
    // The new object is held before Release drops the old one. The fields and list links are set
    // after it, because Release clears them. When object or machine is null, or the machine is
    // being destroyed, the root just ends up empty.
    machine->AddCPPOwnedGMObject(object);
    Release();
    m_object = object;
    m_machine = machine;
    gmMachineImpl* impl = machine->GetImpl();
    m_prev = nullptr;
    m_next = impl->m_roots;
    if (impl->m_roots) impl->m_roots->m_prev = this;
    impl->m_roots = this;
    return;
  }
  Release();
}

void gmGCRootBase::Release()
{
  // A root is in the machine's list exactly while m_machine is set, so a second Release does
  // nothing.
  if (!m_machine) return;
  gmMachineImpl* impl = m_machine->GetImpl();
  if (m_object) m_machine->RemoveCPPOwnedGMObject(m_object);
  // No previous root means this one is the head, and the list must then start at the next.
  if (m_prev) m_prev->m_next = m_next;
  else impl->m_roots = m_next;
  if (m_next) m_next->m_prev = m_prev;
  m_prev = m_next = nullptr;
  m_object = nullptr;
  m_machine = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Collector

bool gmMachine::CollectGarbage(bool full)
{
  // Stress mode turns every request into a full collection; otherwise one bounded step is taken
  // and its result returned.
  if (full || m_impl->m_heap.m_stress)
  {
    m_impl->FullCollect();
    return true;
  }
  return m_impl->Step(kGmExecuteStepWork);
}

int gmMachine::GetCurrentMemoryUsage() const
{
  gmint64 b = m_impl->m_heap.m_bytes;
  // Usage is counted in 64 bits and capped for the int result: 3 GB reports as 0x7FFFFFFF rather
  // than a negative number.
  return b > 0x7FFFFFFF ? 0x7FFFFFFF : (int)b;
}
void gmMachine::SetDesiredMemoryUsageHard(int bytes)
{
  // Zero or a negative size stores 0, which Execute reads as no hard limit.
  m_impl->m_heap.m_hard = bytes > 0 ? bytes : 0;
  m_impl->m_heap.UpdateSafePointDebt();
}
void gmMachine::SetDesiredMemoryUsageSoft(int bytes) { m_impl->m_heap.m_soft = bytes > 0 ? bytes : 0; }
int gmMachine::GetDesiredMemoryUsageHard() const { return (int)m_impl->m_heap.m_hard; }
int gmMachine::GetDesiredMemoryUsageSoft() const { return (int)m_impl->m_heap.m_soft; }
void gmMachine::SetAutoMemoryUsage(bool on) { m_impl->m_heap.m_auto = on; }
void gmMachine::SetCollectorStress(bool on)
{
  m_impl->m_heap.m_stress = on;
  m_impl->m_heap.UpdateSafePointDebt();
}

// ---------------------------------------------------------------------------------------------
// Libraries and compiling

gmFunctionObject* gmMachineImpl::LoadLibrary(gmStream& stream, const char* file)
{
  // Decodes the stream, makes one function object per library function, then fills them in and
  // returns the root function. Failure returns null with the reason in the log. The result is not
  // rooted here: BindLib gives it a temporary root, and ExecuteLib passes it on to be pushed on a
  // thread's stack.
  gmLibImage image;
  std::string reason;
#ifdef GM_FUZZ_BUDGET
  // Without the CRC check, altered input gets as far as the decoder's other checks.
  const bool checkCrc = false;
#else
  const bool checkCrc = true;
#endif
  if (!gmReadLibrary(stream.GetData(), stream.GetSize(), checkCrc, image, reason))
  {
    m_log.LogEntry("invalid script library: %s", reason.c_str());
    return nullptr;
  }
  if (image.m_functions.empty() || image.m_root >= image.m_functions.size())
  {
    m_log.LogEntry("invalid script library: %s", "bad root function");
    return nullptr;
  }
  // Strings are interned on first use and remembered by index, so a string that nothing refers to
  // is not created.
  std::vector<gmStringObject*> strings(image.m_strings.size(), nullptr);
  auto str = [&](uint32_t i) -> gmStringObject* {
    if (i >= strings.size()) return nullptr;
    if (!strings[i]) strings[i] = Intern(image.m_strings[i].data(), (int)image.m_strings[i].size());
    return strings[i];
  };
  gmStringObject* fileName = Intern(file ? file : "?", -1);
  std::vector<gmFunctionObject*> functions(image.m_functions.size());
  // All objects exist before any is filled, because a constant may name a later function or the
  // function itself: function 0 may hold function 2 as a constant.
  for (size_t i = 0; i < functions.size(); ++i) functions[i] = NewScriptFunction();
  for (size_t i = 0; i < functions.size(); ++i)
  {
    const gmLibFunction& src = image.m_functions[i];
    gmFunctionCode* code = new gmFunctionCode;
    code->m_code = src.m_code;
    code->m_sites.assign(src.m_code.size(), -1);
    code->m_params = src.m_params;
    code->m_registers = src.m_registers;
    code->m_file = fileName;
    if (src.m_name != kGmNoName) code->m_name = str(src.m_name);
    // Lines are kept only when there is one per instruction, since FrameWhere indexes them by pc.
    if (image.m_debug && src.m_lines.size() == src.m_code.size()) code->m_lines = src.m_lines;
    code->m_constants.resize(src.m_constants.size());
    for (size_t k = 0; k < src.m_constants.size(); ++k)
    {
      const gmLibConstant& c = src.m_constants[k];
      gmVariable& v = code->m_constants[k];
      switch (c.m_tag)
      {
      case GM_CONST_INT: v.SetInt((gmint32)c.m_value); break;
      case GM_CONST_FLOAT:
      {
        gmfloat f;
        // The payload is the float's bit pattern, so it is copied and not converted: 0x3F800000
        // becomes 1.0, where a cast would give 1065353216.
        memcpy(&f, &c.m_value, 4);
        v.SetFloat(f);
        break;
      }
      case GM_CONST_STRING: v.SetString(str(c.m_value)); break;
      case GM_CONST_FUNCTION:
        if (c.m_value < functions.size()) v.SetFunction(functions[c.m_value]);
        break;
      default: break;
      }
    }
    // The code and constants sit in vectors, so their size is added to the heap count here: 10
    // instructions add 40 bytes, besides the constants.
    m_heap.m_bytes += (gmint64)(code->m_code.size() * 4 + code->m_constants.size() * sizeof(gmVariable));
    functions[i]->m_code = code;
  }
  return functions[image.m_root];
}

gmFunctionObject* gmMachine::BindLib(gmStream& stream, const char* file)
{
  gmOneThreadCheck check(m_impl);
  gmFunctionObject* f = m_impl->LoadLibrary(stream, file);
  m_impl->TempRoot(f);
  return f;
}

int gmMachine::ExecuteLib(gmStream& stream, int* id, bool now, const char* file, const gmVariable* thisVar,
                          gmVariable* result)
{
  gmOneThreadCheck check(m_impl);
  // Cleared first, so a library that fails to load leaves id 0 along with the -1 result.
  if (id) *id = 0;
  gmFunctionObject* f = m_impl->LoadLibrary(stream, file);
  if (!f) return -1;
  return ExecuteFunction(f, id, now, thisVar, result);
}

int gmMachine::CompileStringToLib(const char* source, gmStream& out)
{
  gmOneThreadCheck check(m_impl);
  return gmCompileStringToLib(source, out, m_impl->m_debugMode, m_impl->m_log, m_impl->m_compileLine);
}

int gmMachine::GetCompileLine() const { return m_impl->m_compileLine; }

// ---------------------------------------------------------------------------------------------
// Running

gmThread* gmMachine::CreateThread(int* id)
{
  gmThread* t = m_impl->NewThread();
  // A created thread only waits here. Execute releases those still on this list at the start of a
  // pass, so it must be started before then.
  m_impl->ListAppend(GM_LIST_CREATED, t);
  if (id) *id = t->m_id;
  return t;
}

gmThread* gmMachine::GetThread(int id) const
{
  return m_impl->m_threads.Find(id);
}

bool gmMachine::KillThread(int id)
{
  gmThread* t = GetThread(id);
  if (!t) return false;
  if (t->m_list == GM_LIST_NONE)
  {
    t->m_killPending = true; // on the C stack: it ends when control returns to it
    return true;
  }
  // A thread on a list is not running and can end at once. It may be deleted by this call, so t
  // must not be used afterwards.
  m_impl->EndThread(t);
  return true;
}

gmint64 gmMachine::GetTime() const { return m_impl->m_time; }
// A queued call counts as a thread although its thread is made only when StartQueuedCall reaches
// it.
int gmMachine::GetThreadCount() const { return (int)(m_impl->m_threads.Size() + m_impl->PendingCalls()); }

int gmMachine::ExecuteFunction(gmFunctionObject* fn, int* id, bool now, const gmVariable* thisVar, gmVariable* result)
{
  gmOneThreadCheck check(m_impl);
  if (id) *id = 0;
  if (!fn)
  {
    m_impl->m_log.LogEntry("ExecuteFunction: no function to run");
    return -1;
  }
  gmThread* t = m_impl->NewThread();
  if (id) *id = t->m_id;
  // A call's stack starts with the this value in slot 0 and the function in slot 1, matching the
  // base of 2 that NewThread sets. Arguments would follow; here there are none, hence
  // PushStackFrame(0).
  t->Push(thisVar ? *thisVar : gmVariable());
  t->Push(gmVariable(fn));
  t->PushStackFrame(0);
  if (now)
  {
    // Cleared before the run, so the caller cannot mistake an old value for the result.
    if (result) result->Nullify();
    return m_impl->RunNow(t, result);
  }
  m_impl->Queue(t);
  return gmThread::RUNNING;
}

bool gmMachine::QueueCall(gmFunctionObject* fn, const gmVariable& thisVar, const gmVariable* args, int count)
{
  gmOneThreadCheck check(m_impl);
  gmMachineImpl* impl = m_impl;
  if (!fn || count < 0 || (count > 0 && !args)) return false;
  // The call is stored as an index and a count, not a pointer, because m_callValues may move as it
  // grows. Three arguments take five values: this, the function, then the arguments.
  const size_t first = impl->m_callValues.size();
  impl->m_callValues.resize(first + (size_t)count + 2);
  gmVariable* values = impl->m_callValues.data() + first;
  values[0] = thisVar;
  values[1] = gmVariable(fn);
  for (int i = 0; i < count; ++i) values[2 + i] = args[i];
  // The order number comes from the counter that ListAppend uses, which makes queued calls and
  // listed threads comparable.
  impl->m_calls.push_back({impl->m_order++, (gmint32)first, (gmint32)count + 2});
  return true;
}

int gmMachine::Execute(gmuint32 ms)
{
  gmOneThreadCheck check(m_impl);
  gmMachineImpl* impl = m_impl;
  // A call from inside a run or a pass, or after a stop request, changes nothing: time does not
  // advance and only the thread count is returned.
  if (impl->m_runDepth > 0 || impl->m_inPass || impl->Stopping()) return GetThreadCount();
  impl->m_tempRoots.Trim(0);

  // Prepared calls nobody started are dropped.
  while (gmThread* t = impl->m_createdHead)
  {
    impl->ListRemove(t);
    impl->ReleaseThread(t);
  }

  impl->m_time += ms;
  // The heap's first entry wakes earliest, so the loop can stop at the first one not yet due. With
  // the time at 100 and ms 16, threads due at 116 wake and those due at 117 sleep on.
  while (!impl->m_sleepers.empty() && impl->m_sleepers[0]->m_wakeTime <= impl->m_time)
  {
    gmThread* t = impl->m_sleepers[0];
    impl->HeapRemove(t);
    t->m_state = gmThread::RUNNING;
    impl->ListAppend(GM_LIST_RUN, t);
    // This must follow ListAppend, which has just stamped a newer order number.
    t->m_order = 0; // before the next-step list and the queued calls, which were there first
  }
  // The whole next-step list joins the end of the run list in its order.
  if (gmThread* first = impl->m_nextHead)
  {
    // Only the list mark changes; each thread keeps the order number from when it was queued, so
    // it still compares correctly with the queued calls.
    for (gmThread* t = first; t; t = t->m_next) t->m_list = GM_LIST_RUN;
    first->m_prev = impl->m_runTail;
    if (impl->m_runTail) impl->m_runTail->m_next = first;
    else impl->m_runHead = first;
    impl->m_runTail = impl->m_nextTail;
    impl->m_nextHead = impl->m_nextTail = nullptr;
  }

  // While this is set, Queue appends to the run list, so threads started or woken during the pass
  // run in the same pass. The loop ends when neither a queued call nor a listed thread remains.
  impl->m_inPass = true;
  for (;;)
  {
    gmThread* t;
    if (impl->CallFirst()) t = impl->StartQueuedCall();
    else if ((t = impl->m_runHead)) impl->ListRemove(t);
    else break;
    // The thread is on no list while it runs, which is how KillThread knows to leave a pending
    // kill instead of freeing it.
    impl->Run(t, nullptr);
  }
  impl->DropQueuedCalls(); // every one has run
  impl->m_inPass = false;

  if (impl->m_heap.m_stress) impl->FullCollect();
  else if (impl->m_heap.m_hard > 0 && impl->m_heap.m_bytes >= impl->m_heap.m_hard) impl->PayDebt();
  else
  {
    // One bounded step: the base amount plus what allocations owe, up to a cap per frame; what
    // is left of the debt is paid at the next safe points.
    gmint64 owed = gmWorkOwed(impl->m_heap.m_debt);
    gmint64 work = std::min<gmint64>(kGmExecuteStepWork + owed, kGmMaxStepWork);
    impl->Step(work);
    // The step's work above the base amount counts as payment. Were the base 10 and the cap 100,
    // then 130 owed would give a step of 100 that pays 90, and the remaining 40 would go back into
    // debt.
    impl->m_heap.m_debt = std::max<gmint64>(0, gmDebtPaid(owed - (work - kGmExecuteStepWork)));
    // What C++ made outside any script, such as the arguments of the calls it queued (contacts),
    // reaches no safe point when those calls are short, and the collector would fall behind for
    // good. It is paid here, in bounded steps as safe points pay, once the threads that held
    // those objects have ended: nothing of theirs is left to mark.
    while (impl->m_heap.m_debt >= kGmStepBytes) impl->PayDebt();
  }
  return GetThreadCount();
}

// ---------------------------------------------------------------------------------------------
// Threads and lists

gmThread* gmMachineImpl::NewThread()
{
  // A pooled thread still carries the fields of its last run, so each one is reset below whether
  // the thread is new or reused. Its stack is kept at the size it had.
  gmThread* t = m_pool;
  if (t)
  {
    m_pool = t->m_next;
    --m_poolSize;
  }
  else
  {
    t = new gmThread(m_machine);
  }
  t->m_next = t->m_prev = nullptr;
  t->m_list = GM_LIST_NONE;
  t->m_top = 0;
  t->m_base = 2;
  t->m_numParams = 0;
  t->m_frameCount = 0;
  t->m_state = gmThread::RUNNING;
  t->m_overflow = t->m_killPending = t->m_started = t->m_prepared = t->m_yielded = false;
  t->m_callBase = 0;
  t->m_heapIndex = -1;
  t->m_numBlocks = 0;
  t->m_resumeSlot = -1;
#ifdef GM_FUZZ_BUDGET
  t->m_budget = kGmThreadBudget;
  // A thread's stack, and its rescan in every atomic phase, is work the instruction budget does
  // not see: threads that each start more threads would outgrow any run.
  m_budget -= kGmThreadCost;
#endif
  // Ids start at 1 and skip live ids after a wrap.
  for (;;)
  {
    gmint32 id = m_nextId;
    // The counter goes from 0x7FFFFFFF back to 1, so 0 is not handed out; ExecuteFunction and
    // ExecuteLib use 0 for no thread.
    m_nextId = (m_nextId == 0x7FFFFFFF) ? 1 : m_nextId + 1;
    if (!m_threads.Find(id))
    {
      t->m_id = id;
      break;
    }
  }
  // The table finds threads by m_id, so the id must be set before this.
  m_threads.Insert(t);
  return t;
}

gmThread* gmMachineImpl::StartQueuedCall()
{
  // Makes the thread for the oldest call not yet started. The values already lie in stack order,
  // so they are copied in one block when they fit and pushed one by one when they do not. The
  // frame is told the argument count, without this and the function: five values mean three
  // arguments.
  const gmQueuedCall call = m_calls[m_callHead++];
  gmThread* t = NewThread();
  const gmVariable* values = m_callValues.data() + call.m_first;
  if (call.m_count <= t->m_stackSize)
  {
    std::memcpy(static_cast<void*>(t->m_stack), values, sizeof(gmVariable) * (size_t)call.m_count);
    t->m_top = call.m_count;
  }
  else
  {
    for (gmint32 i = 0; i < call.m_count; ++i) t->Push(values[i]);
  }
  t->PushStackFrame(call.m_count - 2);
  return t;
}

void gmThreadTable::Grow()
{
  std::vector<gmThread*> slots(m_slots.size() * 2, nullptr);
  const size_t mask = slots.size() - 1;
  // Twice the slots means one more index bit and so a shift one smaller. That can change any
  // entry's home, so all are placed again.
  const unsigned shift = m_shift - 1;
  for (gmThread* t : m_slots)
    if (t) Place(slots, mask, shift, t);
  m_slots.swap(slots);
  m_mask = mask;
  m_shift = shift;
}

// Removes by id and closes the gap as gmHoldTable::Remove does; an unknown id is ignored. The test
// also covers wrapping: with the hole in the last slot, 7, an entry at 0 whose home is 0 stays,
// while one at 0 whose home is 7 moves back to 7.
void gmThreadTable::Erase(gmint32 id)
{
  size_t hole = Home(id, m_shift);
  while (m_slots[hole] && m_slots[hole]->m_id != id) hole = (hole + 1) & m_mask;
  if (!m_slots[hole]) return;
  m_slots[hole] = nullptr;
  --m_count;
  for (size_t i = (hole + 1) & m_mask; m_slots[i]; i = (i + 1) & m_mask)
  {
    const size_t home = Home(m_slots[i]->m_id, m_shift);
    // An entry moves back into the hole unless its home lies after the hole, up to itself.
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    m_slots[hole] = m_slots[i];
    m_slots[i] = nullptr;
    hole = i;
  }
}

void gmMachineImpl::ReleaseThread(gmThread* t)
{
  // Unlisting comes first: it needs the links, the heap index and the blocked values that are
  // reset or reused below.
  Unlist(t);
  m_threads.Erase(t->m_id);
  // Clears the values so that an idle thread in the pool keeps no references to objects.
  for (int i = 0; i < t->m_top; ++i) t->m_stack[i].Nullify();
  t->m_top = 0;
  t->m_frameCount = 0;
  t->m_numBlocks = 0;
  // A full pool or a stack grown past 4096 means the thread is deleted. Callers must treat t as
  // gone in either case.
  if (m_poolSize >= kPoolMax || t->m_stackSize > 4096)
  {
    delete t;
    return;
  }
  t->m_list = GM_LIST_POOL;
  t->m_next = m_pool;
  t->m_prev = nullptr;
  m_pool = t;
  ++m_poolSize;
}

static gmThread** Head(gmMachineImpl* impl, int list, gmThread*** tail)
{
  switch (list)
  {
  case GM_LIST_RUN: *tail = &impl->m_runTail; return &impl->m_runHead;
  case GM_LIST_NEXT: *tail = &impl->m_nextTail; return &impl->m_nextHead;
  case GM_LIST_CREATED: *tail = &impl->m_createdTail; return &impl->m_createdHead;
  // Sleeping, blocked, pooled and unlisted threads have no linked list here, so ListAppend and
  // ListRemove return without touching them.
  default: *tail = nullptr; return nullptr;
  }
}

void gmMachineImpl::ListAppend(int list, gmThread* t)
{
  gmThread** tail;
  gmThread** head = Head(this, list, &tail);
  if (!head) return;
  // The thread must already be off any other list, because its old links are overwritten, not
  // undone.
  t->m_list = list;
  t->m_order = m_order++;
  t->m_next = nullptr;
  t->m_prev = *tail;
  if (*tail) (*tail)->m_next = t;
  else *head = t;
  *tail = t;
}

void gmMachineImpl::ListRemove(gmThread* t)
{
  gmThread** tail;
  gmThread** head = Head(this, t->m_list, &tail);
  if (!head) return;
  if (t->m_prev) t->m_prev->m_next = t->m_next;
  else *head = t->m_next;
  if (t->m_next) t->m_next->m_prev = t->m_prev;
  else *tail = t->m_prev;
  t->m_next = t->m_prev = nullptr;
  t->m_list = GM_LIST_NONE;
}

// Threads due at the same time are ordered by sleep number, so the one that went to sleep first
// wakes first.
static bool Earlier(const gmThread* a, const gmThread* b)
{
  return a->m_wakeTime < b->m_wakeTime || (a->m_wakeTime == b->m_wakeTime && a->m_sleepSeq < b->m_sleepSeq);
}

static void HeapSwap(std::vector<gmThread*>& h, size_t i, size_t j)
{
  std::swap(h[i], h[j]);
  h[i]->m_heapIndex = (gmint32)i;
  h[j]->m_heapIndex = (gmint32)j;
}

// Restores the heap order for one entry that may be too early or too late for its place. At most
// one of the two loops moves it: after a climb it is earlier than everything below.
static void HeapFix(std::vector<gmThread*>& h, size_t i)
{
  while (i > 0 && Earlier(h[i], h[(i - 1) / 2]))
  {
    HeapSwap(h, i, (i - 1) / 2);
    i = (i - 1) / 2;
  }
  for (;;)
  {
    size_t l = i * 2 + 1, r = l + 1, m = i;
    if (l < h.size() && Earlier(h[l], h[m])) m = l;
    if (r < h.size() && Earlier(h[r], h[m])) m = r;
    if (m == i) break;
    HeapSwap(h, i, m);
    i = m;
  }
}

void gmMachineImpl::HeapPush(gmThread* t)
{
  t->m_sleepSeq = m_sleepSeq++;
  t->m_list = GM_LIST_SLEEP;
  t->m_heapIndex = (gmint32)m_sleepers.size();
  m_sleepers.push_back(t);
  HeapFix(m_sleepers, m_sleepers.size() - 1);
}

void gmMachineImpl::HeapRemove(gmThread* t)
{
  if (t->m_heapIndex < 0) return;
  size_t i = (size_t)t->m_heapIndex;
  size_t last = m_sleepers.size() - 1;
  // The last entry takes the vacated place, and so may have to move up or down from there. When
  // the removed thread was itself last, i equals the new size and nothing needs fixing.
  if (i != last) HeapSwap(m_sleepers, i, last);
  m_sleepers.pop_back();
  if (i < m_sleepers.size()) HeapFix(m_sleepers, i);
  t->m_heapIndex = -1;
  t->m_list = GM_LIST_NONE;
}

// Builds the key by which blocked threads are found. The type is part of it, so int 1 and float
// 1.0 do not match; other values are compared by the address of their object.
gmBlockKey gmMakeBlockKey(const gmVariable& v)
{
  gmBlockKey k;
  k.m_type = v.m_type;
  k.m_bits = 0;
  if (v.m_type == GM_INT) k.m_bits = (gmuint32)v.m_value.m_int;
  else if (v.m_type == GM_FLOAT)
  {
    // Negative zero equals zero but has different bits (0x80000000), so both are keyed as 0.0.
    gmfloat f = v.m_value.m_float == 0.0f ? 0.0f : v.m_value.m_float;
    gmuint32 bits;
    memcpy(&bits, &f, 4);
    k.m_bits = bits;
  }
  else if (v.m_type != GM_NULL) k.m_bits = (gmuint64)(uintptr_t)v.m_value.m_ref;
  return k;
}

// A thread can wait on several values with one entry for each, and all must go, or a later Signal
// would reach a thread that no longer waits. Erasing ends the inner loop, because the iterator is
// then no longer valid.
void gmMachineImpl::BlockedRemove(gmThread* t)
{
  for (int i = 0; i < t->m_numBlocks; ++i)
  {
    auto range = m_blocked.equal_range(gmMakeBlockKey(t->m_blocks[i]));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == t)
      {
        m_blocked.erase(it);
        break;
      }
  }
  t->m_numBlocks = 0;
  t->m_list = GM_LIST_NONE;
}

void gmMachineImpl::Unlist(gmThread* t)
{
  switch (t->m_list)
  {
  case GM_LIST_RUN:
  case GM_LIST_NEXT:
  case GM_LIST_CREATED: ListRemove(t); break;
  case GM_LIST_SLEEP: HeapRemove(t); break;
  case GM_LIST_BLOCKED: BlockedRemove(t); break;
  default: break;
  }
  t->m_list = GM_LIST_NONE;
}

void gmMachineImpl::Queue(gmThread* t)
{
  // Outside a pass the thread waits for the next Execute; within one it joins the running pass.
  ListAppend(m_inPass ? GM_LIST_RUN : GM_LIST_NEXT, t);
}

void gmMachineImpl::EndThread(gmThread* t)
{
  t->m_state = gmThread::KILLED;
  ReleaseThread(t);
}

void gmMachineImpl::Wake(gmThread* t, const gmVariable* value)
{
  // Takes the thread off all the values it waits on, so one signal ends the whole wait.
  Unlist(t);
  // The waking value goes into the stack slot the thread resumes with, provided that slot still
  // lies within its stack.
  if (value && t->m_resumeSlot >= 0 && t->m_resumeSlot < t->m_top) t->m_stack[t->m_resumeSlot] = *value;
  t->m_state = gmThread::RUNNING;
  Queue(t);
}

int gmMachineImpl::Signal(const gmVariable& value)
{
  gmBlockKey key = gmMakeBlockKey(value);
  std::vector<gmThread*> woken;
  auto range = m_blocked.equal_range(key);
  // The threads are copied out first, because Wake erases their entries from m_blocked and would
  // invalidate the iterators of this loop.
  for (auto it = range.first; it != range.second; ++it) woken.push_back(it->second);
  // Wake in the order they blocked.
  std::sort(woken.begin(), woken.end(), [](gmThread* a, gmThread* b) { return a->m_sleepSeq < b->m_sleepSeq; });
  for (gmThread* t : woken) Wake(t, &value);
  return (int)woken.size();
}

// ---------------------------------------------------------------------------------------------
// Exceptions

void gmMachineImpl::Raise(gmThread* thread, const char* format, ...)
{
  (void)thread;
  // Only logs the message, cut to 1023 characters; the thread's state is changed in
  // ReportException.
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  // Passed through "%s", so a percent sign in the finished message is not read as a format.
  m_log.LogEntry("%s", text);
}

static void FrameWhere(const gmFrame& f, std::string& file, std::string& line)
{
  const gmFunctionCode* code = f.m_function->m_code;
  file = (code && code->m_file) ? code->m_file->GetString() : "?";
  // The instruction before the saved pc is looked up: a pc of 5 gives the line of instruction 4. A
  // pc of 0, or code without line data, gives "?".
  int pc = f.m_pc - 1;
  if (code && pc >= 0 && pc < (int)code->m_lines.size()) line = std::to_string(code->m_lines[(size_t)pc]);
  else line = "?";
}

void gmMachineImpl::ReportException(gmThread* thread)
{
  thread->m_state = gmThread::EXCEPTION;
  std::string file = "?", line = "?";
  if (thread->m_frameCount > 0) FrameWhere(thread->m_frames[thread->m_frameCount - 1], file, line);
  m_log.LogEntry("%s(%s) : exception in thread %d", file.c_str(), line.c_str(), thread->m_id);
  // Runaway recursion fails 10,000 frames deep: the innermost frames and the outermost ones say
  // where it ran away from, and one line counts the rest.
  const int frames = thread->m_frameCount;
  const bool cut = frames > kGmTraceInnermost + kGmTraceOutermost;
  for (int n = 0; n < frames; ++n)
  {
    // Frame 0 is the innermost. With limits of 10 and 5, a stack of 100 would log frames 0 to 9, a
    // line counting 85 more, and then frames 95 to 99; a stack of 15 would be logged whole.
    if (cut && n == kGmTraceInnermost)
    {
      const int left = frames - kGmTraceInnermost - kGmTraceOutermost;
      m_log.LogEntry("  ... %d more frame%s ...", left, left == 1 ? "" : "s");
      n = frames - kGmTraceOutermost;
    }
    const gmFrame& f = thread->m_frames[frames - 1 - n];
    FrameWhere(f, file, line);
    m_log.LogEntry("  at %s %s(%s)", f.m_function->GetName(), file.c_str(), line.c_str());
  }
  // Called after the trace is logged, so the host can read it from within the callback.
  if (m_machineCallback) m_machineCallback(m_machine, MC_THREAD_EXCEPTION, thread);
}

// Logs a stop as a single line without a trace and, unlike ReportException, leaves the thread's
// state as it is.
void gmMachineImpl::ReportStop(gmThread* thread)
{
  std::string file = "?", line = "?";
  if (thread->m_frameCount > 0) FrameWhere(thread->m_frames[thread->m_frameCount - 1], file, line);
  m_log.LogEntry("%s(%s) : thread %d stopped: the machine was asked to stop", file.c_str(), line.c_str(),
                 thread->m_id);
  if (m_machineCallback) m_machineCallback(m_machine, MC_THREAD_STOPPED, thread);
}

const char* gmFunctionObject::GetName() const
{
  // A native function is named at registration, a script function by its library; "?" stands in
  // when there is no name.
  if (m_native) return m_nativeName ? m_nativeName->GetString() : "?";
  return (m_code && m_code->m_name) ? m_code->m_name->GetString() : "?";
}

int gmFunctionObject::GetNumParams() const { return m_code ? m_code->m_params : 0; }
