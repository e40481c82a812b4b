#include "gmGarbageCollector.h"

#include "gmMachineImpl.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <new>

// The collector: incremental tri-colour mark and sweep with two whites. A cycle marks the roots,
// propagates from an explicit grey list in bounded steps (no C recursion), then in an atomic
// phase rescans the roots (thread stacks, holds, temp roots, types, globals) and finishes
// propagation, flips the white, and sweeps the heap list in bounded steps, running destruct
// hooks. After the flip the survivors' colour is the new white, so nothing is repainted.
// Invariant while marking: a black object never references a white one, except through
// thread stacks and roots (rescanned atomically). Tables keep it with a backward barrier
// (a black table that receives a white reference is greyed again); objects made while
// marking start grey, so whatever is stored in them before their trace is seen.
// Collector work happens only at safe points (VM instruction boundaries, Execute,
// CollectGarbage), never inside an allocation call.

void gmRemoveString(gmHeap& heap, gmStringObject* s);
void gmCompactStrings(gmHeap& heap);

namespace
{
enum gmGCPhase
{
  GC_PAUSE = 0,
  GC_MARK = 1,
  GC_SWEEP = 2,
};
const gmuint8 kFlagGrey = 1;
const gmint64 kUnbounded = (gmint64)1 << 62;
const gmint64 kMinCycleBytes = 256 * 1024;
// A freed object costs the sweep several times a survivor: its blocks go back to the allocator,
// each a likely cache miss on a large heap.
const gmint64 kFreeWork = 7;

// The benchmarks' step timer: the thread's CPU time where there is one, so that the figure is the
// collector's own work and not time the OS gave to other processes.
gmint64 StepClockNs()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (gmint64)ts.tv_sec * 1000000000 + ts.tv_nsec;
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}
} // namespace

gmHeap::~gmHeap()
{
  for (void* page : m_pages) free(page);
}

// A new page for the size class's empty free list, linked from the top down so that it is
// handed out from its start.
static void CarvePage(gmHeap& heap, size_t c)
{
  const size_t size = (c + 1) << 4;
  char* page = static_cast<char*>(malloc(gmHeap::kPageBytes));
  if (!page) abort(); // out of memory: nothing sensible is left to do
  heap.m_pages.push_back(page);
  void* next = nullptr;
  for (size_t n = gmHeap::kPageBytes / size; n-- > 0;)
  {
    void* block = page + n * size;
    std::memcpy(block, &next, sizeof next);
    next = block;
  }
  heap.m_freeBlocks[c] = next;
}

// A block of the size class's free list. Every object the machine makes comes through here, so
// it is kept inline.
static GM_ALWAYS_INLINE void* PoolBlock(gmHeap& heap, size_t bytes)
{
  const size_t c = (bytes - 1) >> 4;
  if (!heap.m_freeBlocks[c]) CarvePage(heap, c);
  void* p = heap.m_freeBlocks[c];
  void* next;
  std::memcpy(&next, p, sizeof next);
  heap.m_freeBlocks[c] = next;
  return p;
}

static GM_ALWAYS_INLINE void PoolGive(gmHeap& heap, void* p, size_t bytes)
{
  const size_t c = (bytes - 1) >> 4;
  std::memcpy(p, &heap.m_freeBlocks[c], sizeof(void*));
  heap.m_freeBlocks[c] = p;
}

// A block of the given size from its class or from malloc, and back to where it came from.
static GM_ALWAYS_INLINE void* TakeBlock(gmHeap& heap, size_t bytes)
{
  void* p = heap.Pooled(bytes) ? PoolBlock(heap, bytes) : malloc(bytes ? bytes : 1);
  if (!p) abort(); // out of memory: nothing sensible is left to do
  return p;
}

static GM_ALWAYS_INLINE void GiveBlock(gmHeap& heap, void* p, size_t bytes)
{
  if (heap.Pooled(bytes)) PoolGive(heap, p, bytes);
  else free(p);
}

static GM_ALWAYS_INLINE void* HeapAlloc(gmHeap& heap, size_t bytes)
{
  void* p = TakeBlock(heap, bytes);
  heap.m_bytes += (gmint64)bytes;
  heap.m_debt += (gmint64)bytes;
  return p;
}

void* gmHeap::Alloc(gmMachine*, size_t bytes) { return HeapAlloc(*this, bytes); }

static GM_ALWAYS_INLINE void HeapFree(gmHeap& heap, void* p, size_t bytes)
{
  heap.m_bytes -= (gmint64)bytes;
  GiveBlock(heap, p, bytes);
}

void gmHeap::Free(gmMachine*, void* p, size_t bytes) { HeapFree(*this, p, bytes); }

void* gmHeap::Realloc(gmMachine*, void* p, size_t oldBytes, size_t bytes)
{
  void* q;
  if (!p) q = TakeBlock(*this, bytes);
  else if (!Pooled(oldBytes) && !Pooled(bytes))
  {
    q = realloc(p, bytes ? bytes : 1);
    if (!q) abort(); // out of memory, as in Alloc
  }
  else if (Pooled(oldBytes) && Pooled(bytes) && (oldBytes - 1) >> 4 == (bytes - 1) >> 4) q = p;
  else
  {
    // Between a size class and another, or malloc: a new block, the contents, the old one back.
    q = TakeBlock(*this, bytes);
    std::memcpy(q, p, std::min(oldBytes, bytes));
    GiveBlock(*this, p, oldBytes);
  }
  m_bytes += (gmint64)bytes - (gmint64)oldBytes;
  if (bytes > oldBytes) m_debt += (gmint64)(bytes - oldBytes);
  return q;
}

static GM_ALWAYS_INLINE void HeapLink(gmHeap& heap, gmObject* object)
{
  if (heap.m_phase == GC_MARK)
  {
    object->m_colour = (gmuint8)(heap.m_white ^ 1);
    if (object->m_type != GM_STRING)
    {
      object->m_flags |= kFlagGrey;
      heap.m_grey.push_back(object);
    }
  }
  else
  {
    object->m_colour = heap.m_white;
  }
  object->m_gcNext = nullptr;
  if (heap.m_last) heap.m_last->m_gcNext = object;
  else heap.m_first = object;
  heap.m_last = object;
}

void gmHeap::Link(gmObject* object) { HeapLink(*this, object); }

void gmGarbageCollector::Mark(gmObject* object)
{
  if (object) m_machine->GetImpl()->MarkObject(object);
}

void gmGarbageCollector::WriteBarrier(gmObject* holder, gmObject* held)
{
  gmMachineImpl* impl = m_machine->GetImpl();
  if (holder && held && impl->m_heap.m_phase == GC_MARK && holder->m_colour != impl->m_heap.m_white)
    impl->MarkObject(held);
}

void gmMachineImpl::MarkObject(gmObject* object)
{
  if (!object || object->m_colour != m_heap.m_white) return;
  object->m_colour = (gmuint8)(m_heap.m_white ^ 1);
  if (object->m_type != GM_STRING)
  {
    object->m_flags |= kFlagGrey;
    m_heap.m_grey.push_back(object);
  }
}

void gmMachineImpl::Regrey(gmObject* holder)
{
  if (holder->m_flags & kFlagGrey) return;
  holder->m_flags |= kFlagGrey;
  m_heap.m_grey.push_back(holder);
}

static size_t ObjectSize(gmObject* o)
{
  switch (o->GetType())
  {
  case GM_STRING: return sizeof(gmStringObject) + (size_t) static_cast<gmStringObject*>(o)->GetLength();
  case GM_TABLE: return sizeof(gmTableObject);
  case GM_FUNCTION: return sizeof(gmFunctionObject);
  default: return sizeof(gmUserObject);
  }
}

void gmMachineImpl::FreeObject(gmObject* o, bool runHooks)
{
  switch (o->GetType())
  {
  case GM_STRING:
  {
    gmStringObject* s = static_cast<gmStringObject*>(o);
    gmRemoveString(m_heap, s);
    size_t size = ObjectSize(o);
    s->~gmStringObject();
    HeapFree(m_heap, s, size);
    return;
  }
  case GM_TABLE:
  {
    gmTableObject* t = static_cast<gmTableObject*>(o);
    t->FreeStorage(m_machine);
    t->~gmTableObject();
    HeapFree(m_heap, t, sizeof(gmTableObject));
    return;
  }
  case GM_FUNCTION:
  {
    gmFunctionObject* f = static_cast<gmFunctionObject*>(o);
    if (f->m_code)
    {
      m_heap.m_bytes -= (gmint64)(f->m_code->m_code.size() * 4 + f->m_code->m_constants.size() * sizeof(gmVariable));
      delete f->m_code;
    }
    f->~gmFunctionObject();
    HeapFree(m_heap, f, sizeof(gmFunctionObject));
    return;
  }
  default:
  {
    gmUserObject* u = static_cast<gmUserObject*>(o);
    size_t size = ObjectSize(o);
    gmTypeRecord* t = Type(u->GetType());
    if (runHooks && t && t->m_destruct && u->m_user) t->m_destruct(m_machine, u);
    m_heap.m_bytes -= u->m_externalSize;
    u->~gmUserObject();
    HeapFree(m_heap, u, size);
    return;
  }
  }
}

static void MarkThread(gmMachineImpl* impl, gmThread* t)
{
  for (int i = 0; i < t->m_top; ++i) impl->MarkValue(t->m_stack[i]);
  for (int i = 0; i < t->m_numBlocks; ++i) impl->MarkValue(t->m_blocks[i]);
  for (int i = 0; i < t->m_frameCount; ++i) impl->MarkObject(t->m_frames[i].m_function);
}

void gmMachineImpl::MarkRoots()
{
  MarkObject(m_globals);
  m_holds.ForEach([this](gmObject* held) { MarkObject(held); });
  for (size_t i = 0; i < m_tempRoots.Depth(); ++i) MarkObject(m_tempRoots.m_slots[i]);
  for (gmTypeRecord& t : m_types) MarkObject(t.m_methods);
  m_threads.ForEach([this](gmThread* t) { MarkThread(this, t); });
  for (size_t i = m_callHead; i < m_calls.size(); ++i)
    for (gmint32 k = 0; k < m_calls[i].m_count; ++k) MarkValue(m_callValues[(size_t)(m_calls[i].m_first + k)]);
}

gmint64 gmMachineImpl::Propagate(gmint64 work)
{
  gmHeap& heap = m_heap;
  gmint64 done = 0;
  while (done < work && !heap.m_grey.empty())
  {
    gmObject* o = heap.m_grey.back();
    heap.m_grey.pop_back();
    o->m_flags &= (gmuint8)~kFlagGrey;
    ++done;
    switch (o->GetType())
    {
    case GM_TABLE:
    {
      gmTableObject* t = static_cast<gmTableObject*>(o);
      for (int i = 0; i < t->m_arrayLen; ++i) MarkValue(t->m_array[i].m_value);
      for (int i = 0; i < t->m_denseLen; ++i)
      {
        MarkValue(t->m_dense[i].m_key);
        MarkValue(t->m_dense[i].m_value);
      }
      done += t->m_arrayLen + t->m_denseLen;
      break;
    }
    case GM_FUNCTION:
    {
      gmFunctionObject* f = static_cast<gmFunctionObject*>(o);
      MarkObject(f->m_nativeName);
      if (f->m_code)
      {
        for (const gmVariable& v : f->m_code->m_constants) MarkValue(v);
        MarkObject(f->m_code->m_name);
        MarkObject(f->m_code->m_file);
        done += (gmint64)f->m_code->m_constants.size();
      }
      break;
    }
    default:
    {
      gmTypeRecord* t = Type(o->GetType());
      if (t && t->m_trace)
      {
        gmUserObject* u = static_cast<gmUserObject*>(o);
        for (int round = 0; round < 1000; ++round)
        {
          int workDone = 0;
          bool traced = t->m_trace(m_machine, u, m_gc, 1 << 30, workDone);
          done += workDone > 0 ? workDone : 0;
          if (traced) break;
        }
      }
      break;
    }
    }
  }
  return done;
}

void gmMachineImpl::Atomic()
{
  MarkRoots();
  Propagate(kUnbounded);
  m_heap.m_white ^= 1;
  m_heap.m_phase = GC_SWEEP;
  m_heap.m_sweepPrev = nullptr;
  m_heap.m_sweepCur = m_heap.m_first;
}

gmint64 gmMachineImpl::Sweep(gmint64 work)
{
  gmHeap& heap = m_heap;
  gmint64 done = 0;
  while (heap.m_sweepCur && done < work)
  {
    gmObject* o = heap.m_sweepCur;
    gmObject* next = o->m_gcNext;
    ++done;
    if (o->m_colour != heap.m_white)
    {
      if (heap.m_sweepPrev) heap.m_sweepPrev->m_gcNext = next;
      else heap.m_first = next;
      if (heap.m_last == o) heap.m_last = heap.m_sweepPrev;
      FreeObject(o, true);
      done += kFreeWork;
    }
    else
    {
      heap.m_sweepPrev = o;
    }
    heap.m_sweepCur = next;
  }
  if (!heap.m_sweepCur)
  {
    heap.m_phase = GC_PAUSE;
    heap.m_sweepPrev = nullptr;
    heap.m_lastLive = heap.m_bytes;
    gmCompactStrings(heap);
  }
  return done;
}

void gmMachineImpl::BeginCycle()
{
  if (m_heap.m_phase != GC_PAUSE) return;
  m_heap.m_phase = GC_MARK;
  MarkRoots();
}

bool gmMachineImpl::Step(gmint64 work)
{
  gmHeap& heap = m_heap;
  if (heap.m_collecting || m_destroying) return false;
  if (heap.m_phase == GC_PAUSE)
  {
    gmint64 threshold = std::max<gmint64>(heap.m_lastLive * 2, kMinCycleBytes);
    if (!heap.m_auto && heap.m_soft > 0) threshold = heap.m_soft;
    if (heap.m_bytes < threshold) return false;
  }
  heap.m_collecting = true;
  gmint64 start = heap.m_timeSteps ? StepClockNs() : 0;
  bool ended = false;
  if (heap.m_phase == GC_PAUSE) BeginCycle();
  if (heap.m_phase == GC_MARK)
  {
    work -= Propagate(work);
    if (heap.m_grey.empty()) Atomic();
  }
  if (heap.m_phase == GC_SWEEP && work > 0)
  {
    Sweep(work);
    ended = heap.m_phase == GC_PAUSE;
  }
  if (heap.m_timeSteps)
  {
    gmint64 ns = StepClockNs() - start;
    heap.m_longestStepNs = std::max(heap.m_longestStepNs, ns);
  }
  heap.m_collecting = false;
  return ended;
}

void gmMachineImpl::PayDebt()
{
  gmHeap& heap = m_heap;
  if (heap.m_hard > 0 && heap.m_bytes >= heap.m_hard && heap.m_bytes >= heap.m_lastLive + 4 * kGmStepBytes)
  {
    FullCollect();
    return;
  }
  gmint64 work = std::min<gmint64>(gmWorkOwed(heap.m_debt), kGmMaxStepWork);
  heap.m_debt -= gmDebtPaid(work);
  Step(work);
  // Between cycles nothing is owed: the next cycle starts from the heap's size.
  if (heap.m_phase == GC_PAUSE) heap.m_debt = 0;
}

void gmMachineImpl::FullCollect()
{
  gmHeap& heap = m_heap;
  if (heap.m_collecting || m_destroying) return;
  heap.m_collecting = true;
  if (heap.m_phase == GC_MARK)
  {
    Propagate(kUnbounded);
    Atomic();
  }
  if (heap.m_phase == GC_SWEEP) Sweep(kUnbounded);
  BeginCycle();
  Propagate(kUnbounded);
  Atomic();
  Sweep(kUnbounded);
  heap.m_debt = 0;
  heap.m_collecting = false;
}

gmTableObject* gmMachineImpl::NewTable()
{
  void* mem = HeapAlloc(m_heap, sizeof(gmTableObject));
  gmTableObject* t = new (mem) gmTableObject();
  HeapLink(m_heap, t);
  return t;
}

gmUserObject* gmMachineImpl::NewUser(void* user, int type)
{
  gmTypeRecord* t = Type(type);
  const gmint32 external = t ? t->m_externalSize : 0;
  void* mem = HeapAlloc(m_heap, sizeof(gmUserObject));
  // The external size is counted, not allocated: it stands for memory the host holds.
  m_heap.m_bytes += external;
  m_heap.m_debt += external;
  gmUserObject* u = new (mem) gmUserObject(user, type, external);
  HeapLink(m_heap, u);
  return u;
}

gmFunctionObject* gmMachineImpl::NewScriptFunction()
{
  void* mem = HeapAlloc(m_heap, sizeof(gmFunctionObject));
  gmFunctionObject* f = new (mem) gmFunctionObject();
  HeapLink(m_heap, f);
  return f;
}
