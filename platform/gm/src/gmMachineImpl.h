// The inside of a gmMachine: heap and collector state, the interned-string set, type records,
// thread tables and the scheduler's lists. Only the machine's own sources include this.
// Invariants: every live object is on the heap list (oldest first); every live thread is in
// the id map and on exactly one of: run list, next-step list, sleepers heap, blocked set,
// created list, or the C stack (running); pooled threads are in none of them.
#pragma once

#include "gmMachine.h"
#include "gmThread.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// For the few small functions on every allocation and call that must not stay calls.
#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

// Value kinds the VM keeps in foreach state registers; never seen by hosts.
const gmint32 kGmIterArray = -2;
const gmint32 kGmIterHash = -3;

// Lists a thread can be on.
enum gmThreadList
{
  GM_LIST_NONE = 0,
  GM_LIST_RUN,
  GM_LIST_NEXT,
  GM_LIST_SLEEP,
  GM_LIST_BLOCKED,
  GM_LIST_CREATED,
  GM_LIST_POOL,
};

// Limits of a thread.
const int kGmStackInitial = 128;
const int kGmStackMax = 1 << 20;
const int kGmFramesMax = 10000;
const int kGmMaxNestedRuns = 128;
// An exception's call trace keeps this many innermost and outermost frames.
const int kGmTraceInnermost = 10;
const int kGmTraceOutermost = 5;
// Collector pacing: debt is paid in steps of this many bytes, at half a work unit per byte
// allocated (a unit visits one object or table slot). Measured with 1M live objects and a script
// allocating 200 KB a frame: at 2 units per byte a cycle ran in a dozen frames of 15-20 ms of
// collector work each, at half a unit it spreads over some 40 frames of a few ms for a fifth
// more peak heap; gentler rates save little more per frame and let the heap run away.
const gmint64 kGmStepBytes = 16 * 1024;
// The safe-point debt of a machine asked to stop: every safe point calls in.
const gmint64 kGmStopDebt = INT64_MIN;
const gmint64 kGmBytesPerWorkUnit = 2;
inline gmint64 gmWorkOwed(gmint64 debtBytes) { return debtBytes / kGmBytesPerWorkUnit; }
inline gmint64 gmDebtPaid(gmint64 work) { return work * kGmBytesPerWorkUnit; }
const gmint64 kGmExecuteStepWork = 1024;
// The most work one step does, whatever is owed: a unit touches about one object, often a cache
// miss on a large heap, so this keeps a step well under a millisecond. The rest of the debt is
// paid by the following steps.
const gmint64 kGmMaxStepWork = 1024;
// Operator handlers get this much stack above their operands for their own pushes.
const int kGmOperatorHeadroom = 64;
const int kGmFastGetDotTypes = 256;
#ifdef GM_FUZZ_BUDGET
const int kGmMaxStringLength = 1 << 20;
const gmint64 kGmThreadBudget = 200000;
const gmint64 kGmMachineBudget = 2000000;
const gmint64 kGmThreadCost = 100; // budget units a new thread costs the machine
#else
const int kGmMaxStringLength = 1 << 26;
#endif

struct gmFrame
{
  gmFunctionObject* m_function; // the script function of the frame
  gmint32 m_base;               // absolute stack index of R[0]
  gmint32 m_pc;                 // resume point while a callee runs
};

struct gmFunctionCode
{
  std::vector<gmuint32> m_code;
  std::vector<gmVariable> m_constants;
  std::vector<gmuint32> m_lines; // line per pc; empty without debug data
  // Per-site hints: the dense position where GETG/SETG/GETDOT last found its key (-1: none).
  // A hint is only trusted when the entry there still holds that very key.
  mutable std::vector<gmint32> m_sites;
  gmint32 m_params = 0;
  gmint32 m_registers = 0;
  gmStringObject* m_name = nullptr; // debug name
  gmStringObject* m_file = nullptr; // the library's file label
};

struct gmTypeRecord
{
  std::string m_name;
  gmOperatorFunction m_ops[O_MAXOPERATORS] = {};
  gmTableObject* m_methods = nullptr;
  gmGCTraceCallback m_trace = nullptr;
  gmGCDestructCallback m_destruct = nullptr;
  gmAsStringCallback m_asString = nullptr;
  gmint32 m_externalSize = 0;
};

// A call queued from C++ (QueueCall) that has no thread yet. Its values (this, the function,
// then the arguments) sit at m_first in the machine's m_callValues; m_order places it among the
// threads of the run and next-step lists.
struct gmQueuedCall
{
  gmuint64 m_order;
  gmint32 m_first;
  gmint32 m_count;
};

struct gmBlockKey
{
  gmint32 m_type;
  gmuint64 m_bits;
  bool operator==(const gmBlockKey& o) const { return m_type == o.m_type && m_bits == o.m_bits; }
};
struct gmBlockKeyHash
{
  size_t operator()(const gmBlockKey& k) const { return (size_t)(k.m_bits * 0x9E3779B97F4A7C15ull) ^ (size_t)k.m_type; }
};

// Object allocation, the string set and the collector's state.
#if defined(__SANITIZE_ADDRESS__)
const bool kGmPooledHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kGmPooledHeap = false;
#else
const bool kGmPooledHeap = true;
#endif
#else
const bool kGmPooledHeap = true;
#endif

struct gmHeap
{
  gmObject* m_first = nullptr; // oldest
  gmObject* m_last = nullptr;
  gmint64 m_bytes = 0;         // objects, their storage and external sizes
  gmint64 m_debt = 0;          // bytes allocated since the last collector step
  gmint64 m_lastLive = 0;      // bytes alive after the last cycle
  gmint32 m_phase = 0;         // gmGCPhase
  gmObject* m_sweepPrev = nullptr; // last survivor before the sweep cursor
  gmObject* m_sweepCur = nullptr;
  gmint64 m_soft = 0;          // 0: automatic
  gmint64 m_hard = 0;          // 0: none
  bool m_auto = true;
  bool m_stress = false;
  // Debt at which a VM safe point calls in: kGmStepBytes, or 0 (every safe point) in stress mode
  // or under a hard limit, so the VM tests one number. Kept by UpdateSafePointDebt, and set to
  // kGmStopDebt for good by a stop request from another thread, so that the stop costs the VM
  // no test of its own; the machine's own updates never undo that.
  std::atomic<gmint64> m_safePointDebt{kGmStepBytes};
  void UpdateSafePointDebt()
  {
    const gmint64 wanted = (m_stress || m_hard > 0) ? 0 : kGmStepBytes;
    gmint64 old = m_safePointDebt.load(std::memory_order_relaxed);
    while (old != kGmStopDebt && !m_safePointDebt.compare_exchange_weak(old, wanted, std::memory_order_relaxed))
    {
    }
  }
  bool m_collecting = false;   // inside a collector step
  bool m_timeSteps = false;    // the benchmarks measure the longest bounded step
  gmint64 m_longestStepNs = 0;
  gmuint8 m_white = 0;         // colour of unmarked objects; survivors of a sweep have it
  std::vector<gmObject*> m_grey;
  bool IsMarking() const { return m_phase == 1; }

  // Interned strings: open addressing, null = empty, kGmTomb = removed.
  std::vector<gmStringObject*> m_strings;
  size_t m_stringCount = 0;
  size_t m_stringUsed = 0; // live + removed slots

  // Blocks of 1 to 512 bytes come from free lists by 16-byte size class, carved from 64 KB
  // pages that live as long as the machine; larger ones from malloc. A block goes back with the
  // size it was asked with, which picks its class again. Under AddressSanitizer every block is
  // malloc's, so the sanitizer sees each one.
  static const int kSizeClasses = 32;
  static const size_t kPageBytes = 64 * 1024;
  void* m_freeBlocks[kSizeClasses] = {};
  std::vector<void*> m_pages;
  bool m_pooled = kGmPooledHeap;
  gmHeap() = default;
  gmHeap(const gmHeap&) = delete;
  gmHeap& operator=(const gmHeap&) = delete;
  ~gmHeap();
  bool Pooled(size_t bytes) const { return m_pooled && bytes - 1 < kSizeClasses * 16; }

  void* Alloc(gmMachine* machine, size_t bytes);
  void Free(gmMachine* machine, void* p, size_t bytes);
  // Resizes a block from Alloc (p may be null with oldBytes 0); growth counts as allocation.
  void* Realloc(gmMachine* machine, void* p, size_t oldBytes, size_t bytes);
  void Link(gmObject* object);
};

// What C++ made and has not handed on yet, rooted until the C++ frame that made it returns.
// Every native call and handler saves the depth and trims back to it, so the depth is a plain
// count (one load) and the slots above it are left as they are.
struct gmTempRoots
{
  std::vector<gmObject*> m_slots;
  size_t m_count = 0;

  size_t Depth() const { return m_count; }
  void Push(gmObject* object)
  {
    if (m_count < m_slots.size()) m_slots[m_count] = object;
    else m_slots.push_back(object);
    ++m_count;
  }
  void Trim(size_t depth)
  {
    if (m_count > depth) m_count = depth;
  }
};

// The objects C++ holds, with the number of holds on each: open addressing, at most half full,
// removal by shifting the following entries back, like the thread table below. Every loaded
// description holds its table, so a hold allocates nothing but the table's occasional resizing.
// The collector walks every slot, so the table shrinks again once it is mostly empty.
class gmHoldTable
{
public:
  gmHoldTable() : m_slots(64, Slot{nullptr, 0}), m_mask(63), m_shift(58), m_count(0) {}

  gmint32 Count(gmObject* object) const
  {
    const Slot* s = Find(object);
    return s ? s->m_holds : 0;
  }
  void Add(gmObject* object)
  {
    if ((m_count + 1) * 2 > m_slots.size()) Resize(m_slots.size() * 2);
    size_t i = Home(object, m_shift);
    while (m_slots[i].m_object && m_slots[i].m_object != object) i = (i + 1) & m_mask;
    if (!m_slots[i].m_object)
    {
      m_slots[i].m_object = object;
      m_slots[i].m_holds = 0;
      ++m_count;
    }
    ++m_slots[i].m_holds;
  }
  // One hold less; the object leaves with its last.
  void Remove(gmObject* object);
  template <class F> void ForEach(F f) const
  {
    for (const Slot& s : m_slots)
      if (s.m_object) f(s.m_object);
  }

private:
  struct Slot
  {
    gmObject* m_object;
    gmint32 m_holds;
  };
  static size_t Home(gmObject* object, unsigned shift)
  {
    return (size_t)(((gmuint64)(uintptr_t)object * 0x9E3779B97F4A7C15ull) >> shift);
  }
  const Slot* Find(gmObject* object) const
  {
    for (size_t i = Home(object, m_shift);; i = (i + 1) & m_mask)
    {
      const Slot& s = m_slots[i];
      if (!s.m_object) return nullptr;
      if (s.m_object == object) return &s;
    }
  }
  void Resize(size_t slots);

  std::vector<Slot> m_slots;
  size_t m_mask;
  unsigned m_shift; // 64 less the bits of a slot index
  size_t m_count;
};

// Live threads by id: open addressing, at most half full, removal by shifting the following
// entries back. Ids come in sequence, so they are scattered (Fibonacci hashing) before they pick
// a slot: in their own order they would fill one long run that every removal walks. A thread is
// made and ended for every call, so this allocates nothing per thread.
class gmThreadTable
{
public:
  gmThreadTable() : m_slots(64, nullptr), m_mask(63), m_shift(26), m_count(0) {}

  size_t Size() const { return m_count; }
  gmThread* Find(gmint32 id) const
  {
    for (size_t i = Home(id, m_shift);; i = (i + 1) & m_mask)
    {
      gmThread* t = m_slots[i];
      if (!t || t->m_id == id) return t;
    }
  }
  // The thread's id is not in the table.
  void Insert(gmThread* thread)
  {
    if ((m_count + 1) * 2 > m_slots.size()) Grow();
    Place(m_slots, m_mask, m_shift, thread);
    ++m_count;
  }
  void Erase(gmint32 id);
  template <class F> void ForEach(F f) const
  {
    for (gmThread* t : m_slots)
      if (t) f(t);
  }
  void Clear()
  {
    m_slots.assign(m_slots.size(), nullptr);
    m_count = 0;
  }

private:
  static size_t Home(gmint32 id, unsigned shift) { return ((gmuint32)id * 2654435769u) >> shift; }
  static void Place(std::vector<gmThread*>& slots, size_t mask, unsigned shift, gmThread* thread)
  {
    size_t i = Home(thread->m_id, shift);
    while (slots[i]) i = (i + 1) & mask;
    slots[i] = thread;
  }
  void Grow();

  std::vector<gmThread*> m_slots;
  size_t m_mask;
  unsigned m_shift; // 32 less the bits of a slot index
  size_t m_count;
};

struct gmMachineImpl
{
  gmMachine* m_machine = nullptr;
  gmHeap m_heap;
  gmGarbageCollector* m_gc = nullptr;
  std::vector<gmTypeRecord> m_types;
  gmTableObject* m_globals = nullptr;
  gmHoldTable m_holds;
  gmTempRoots m_tempRoots;
  // The get-dot operators of the first types by type number (null for none), beside m_types so
  // the VM's member read finds one with a single bounds test; later types take the general path.
  gmOperatorFunction m_getDot[kGmFastGetDotTypes] = {};
  // Their set-dot operators likewise, for the member write.
  gmOperatorFunction m_setDot[kGmFastGetDotTypes] = {};
  gmGCRootBase* m_roots = nullptr; // gmGCRoot list

  gmLog m_log;
  gmMachineCallback m_machineCallback = nullptr;
  gmPrintCallback m_printCallback = nullptr;
  void* m_userData = nullptr;
  bool m_debugMode = true; // hosts that want lean libraries turn it off
  int m_compileLine = 0;
  bool m_destroying = false;
  // Set by RequestStop from any thread; read (relaxed) at the VM's safe points and by every run.
  std::atomic<bool> m_stopRequested{false};
#ifndef NDEBUG
  std::thread::id m_owner; // the OS thread inside the machine's entry points
  int m_ownerDepth = 0;
#endif

  // Threads and scheduler.
  gmThreadTable m_threads; // live threads by id
  gmint32 m_nextId = 1;
  gmint64 m_time = 0;
  gmuint64 m_sleepSeq = 0;
  gmThread* m_runHead = nullptr;
  gmThread* m_runTail = nullptr;
  gmThread* m_nextHead = nullptr;
  gmThread* m_nextTail = nullptr;
  gmThread* m_createdHead = nullptr;
  gmThread* m_createdTail = nullptr;
  gmThread* m_pool = nullptr;
  int m_poolSize = 0;
  std::vector<gmThread*> m_sleepers; // min-heap on (wake time, sequence)
  std::unordered_multimap<gmBlockKey, gmThread*, gmBlockKeyHash> m_blocked;
  // Calls queued from C++ wait here without a thread, in order from m_callHead, so that the
  // pass starts each on a pooled thread that the previous call has just given back (warm),
  // instead of every queued call holding a cold thread of its own until its turn.
  std::vector<gmQueuedCall> m_calls;
  std::vector<gmVariable> m_callValues;
  size_t m_callHead = 0;
  gmuint64 m_order = 1; // the next list position (0: before all, for woken sleepers)
  size_t PendingCalls() const { return m_calls.size() - m_callHead; }
  bool CallFirst() const
  {
    return m_callHead < m_calls.size() && (!m_runHead || m_calls[m_callHead].m_order < m_runHead->m_order);
  }
  gmThread* StartQueuedCall();
  void DropQueuedCalls()
  {
    m_calls.clear();
    m_callValues.clear();
    m_callHead = 0;
  }
  int m_runDepth = 0;    // nested runs on the C stack
  bool m_inPass = false; // Execute is running a pass
#ifdef GM_FUZZ_BUDGET
  gmint64 m_budget = kGmMachineBudget;
#endif

  // Internal operations shared by the sources.
  gmTypeRecord* Type(int type) { return (type >= 0 && type < (int)m_types.size()) ? &m_types[type] : nullptr; }
  void TempRoot(gmObject* object) { if (object) m_tempRoots.Push(object); }

  gmStringObject* Intern(const char* text, int len);
  const gmStringObject* FindString(const char* text, int len, gmuint32 hash) const;
  gmFunctionObject* NewScriptFunction();
  gmTableObject* NewTable();
  gmUserObject* NewUser(void* user, int type);

  // Collector.
  void MarkObject(gmObject* object);
  void MarkValue(const gmVariable& v) { if (v.m_type >= GM_STRING) MarkObject(v.m_value.m_ref); }
  // Finishes the cycle in progress, then runs a whole new one.
  void FullCollect();
  // One bounded piece of collector work (starting a cycle when the heap has grown enough).
  // Returns true when a cycle ended in it.
  bool Step(gmint64 work);
  // Safe point inside the VM: pays the allocation debt, or collects fully in stress mode. True
  // when the machine was asked to stop: the running thread ends there.
  bool SafePoint()
  {
    if (Stopping()) return true;
    if (m_heap.m_stress) FullCollect();
    else if (m_heap.m_debt >= kGmStepBytes || (m_heap.m_hard > 0 && m_heap.m_bytes >= m_heap.m_hard)) PayDebt();
    return false;
  }
  void PayDebt();
  // A reference was stored into holder (a table or C++ link): keeps the tri-colour invariant.
  void Barrier(gmObject* holder, const gmVariable& stored)
  {
    if (m_heap.m_phase == 1 && stored.m_type >= GM_STRING && holder->m_colour != m_heap.m_white &&
        stored.m_value.m_ref->m_colour == m_heap.m_white)
      Regrey(holder);
  }
  void Regrey(gmObject* holder);
  void MarkRoots();
  // Starts a cycle now (nothing when one runs).
  void BeginCycle();
  gmint64 Propagate(gmint64 work);
  void Atomic();
  gmint64 Sweep(gmint64 work);
  void FreeObject(gmObject* object, bool runHooks);

  // Threads.
  gmThread* NewThread();
  void ReleaseThread(gmThread* thread);
  void ListAppend(int list, gmThread* thread);
  void ListRemove(gmThread* thread);
  void HeapPush(gmThread* thread);
  void HeapRemove(gmThread* thread);
  void BlockedRemove(gmThread* thread);
  // Takes a thread off whatever list it is on.
  void Unlist(gmThread* thread);
  // Queues a started or prepared thread: the end of the current pass, else the next step.
  void Queue(gmThread* thread);
  // Runs a prepared or resumed thread on the C stack until it ends or waits, then files it
  // by its state (a finished thread goes back to the pool). result (when given) gets the
  // return value of a thread that ended, else null. Returns the state.
  int Run(gmThread* thread, gmVariable* result);
  // Run for a call made from C++ now: the result is temp-rooted for the caller.
  int RunNow(gmThread* thread, gmVariable* result);
  // Ends a thread that is not on the C stack.
  void EndThread(gmThread* thread);
  void Wake(gmThread* thread, const gmVariable* value);
  int Signal(const gmVariable& value);
  void Raise(gmThread* thread, const char* format, ...);
  void ReportException(gmThread* thread);
  // A thread that the stop request ended at a safe point: one log entry and the stop command.
  void ReportStop(gmThread* thread);
  bool Stopping() const { return m_stopRequested.load(std::memory_order_relaxed); }
  gmFunctionObject* LoadLibrary(gmStream& stream, const char* file);
};

// Debug builds check that one OS thread at a time is inside a machine's entry points.
class gmOneThreadCheck
{
public:
#ifndef NDEBUG
  explicit gmOneThreadCheck(gmMachineImpl* impl);
  ~gmOneThreadCheck() { --m_impl->m_ownerDepth; }

private:
  gmMachineImpl* m_impl;
#else
  explicit gmOneThreadCheck(gmMachineImpl*) {}
#endif
};

gmBlockKey gmMakeBlockKey(const gmVariable& v);
void gmBindThreadLib(gmMachine* machine);
// Equality of two values as == sees it without user operators.
bool gmValuesEqual(const gmVariable& a, const gmVariable& b);
// The text form of a value into buf (NUL-terminated, cut to fit); returns its length.
int gmValueText(gmMachine* machine, const gmVariable& v, char* buf, int size);

// Table storage (see gmTableObject.h for the rules).
struct gmTableArrayEntry
{
  gmVariable m_value; // null: a hole
  gmuint64 m_seq;
};
struct gmTableHashEntry
{
  gmVariable m_key; // null: removed (the slot keeps its m_seq, so numbers stay rising)
  gmVariable m_value;
  gmuint64 m_seq;
};
// Key normalisation: false for keys that are ignored (null, NaN); folds -0.0 to 0.0. Inline, as
// both run for every table access.
inline bool gmTableKeyNormal(const gmVariable& key, gmVariable& out)
{
  if (key.m_type == GM_NULL) return false;
  if (key.m_type == GM_FLOAT)
  {
    float f = key.m_value.m_float;
    if (std::isnan(f)) return false;
    out.SetFloat(f == 0.0f ? 0.0f : f);
    return true;
  }
  if (key.m_type == GM_INT)
  {
    out.SetInt(key.m_value.m_int);
    return true;
  }
  out = key;
  return true;
}

inline bool gmTableKeyEqual(const gmVariable& a, const gmVariable& b)
{
  if (a.m_type != b.m_type) return false;
  if (a.m_type == GM_INT) return a.m_value.m_int == b.m_value.m_int;
  if (a.m_type == GM_FLOAT) return a.m_value.m_float == b.m_value.m_float;
  return a.m_value.m_ref == b.m_value.m_ref;
}
