#include "gmStringObject.h"

#include "gmMachineImpl.h"

#include <cstring>
#include <new>

namespace
{
gmStringObject* const kTomb = reinterpret_cast<gmStringObject*>(1);

// The set's size is 0 or a power of two of at least 64.
GM_ALWAYS_INLINE size_t Bucket(gmuint32 hash, size_t capacity)
{
  // The x33 hash is weak in its low bits; spread it before taking the bucket's top bits.
  return (size_t)((hash * 0x9E3779B1u) >> (32 - __builtin_ctzll((unsigned long long)capacity)));
}

GM_ALWAYS_INLINE gmuint32 HashText(const char* text, int len)
{
  // h = h * 33 + c, four bytes a step: the step's multiplications do not wait on each other.
  gmuint32 h = 0;
  int i = 0;
  for (; i + 4 <= len; i += 4)
    h = h * 1185921u + (gmuint32)(gmint32)(signed char)text[i] * 35937u + (gmuint32)(gmint32)(signed char)text[i + 1] * 1089u +
        (gmuint32)(gmint32)(signed char)text[i + 2] * 33u + (gmuint32)(gmint32)(signed char)text[i + 3];
  for (; i < len; ++i) h = h * 33u + (gmuint32)(gmint32)(signed char)text[i];
  return h;
}

// Most interned texts are keys of a few bytes, for which a call to memcmp costs more than the
// compare: up to 8 bytes take two overlapping words, up to 3 their first, middle and last byte.
GM_ALWAYS_INLINE bool SameText(const char* a, const char* b, int len)
{
  if (len > 8) return memcmp(a, b, (size_t)len) == 0;
  if (len >= 4)
  {
    gmuint32 a0, b0, a1, b1;
    memcpy(&a0, a, 4);
    memcpy(&b0, b, 4);
    memcpy(&a1, a + len - 4, 4);
    memcpy(&b1, b + len - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (len == 0) return true;
  return a[0] == b[0] && a[len >> 1] == b[len >> 1] && a[len - 1] == b[len - 1];
}

GM_ALWAYS_INLINE gmStringObject* Find(const std::vector<gmStringObject*>& set, const char* text, int len, gmuint32 hash)
{
  if (set.empty()) return nullptr;
  size_t mask = set.size() - 1;
  for (size_t i = Bucket(hash, set.size());; i = (i + 1) & mask)
  {
    gmStringObject* s = set[i];
    if (!s) return nullptr;
    if (s != kTomb && s->m_hash == hash && s->m_length == len && SameText(s->m_text, text, len)) return s;
  }
}
} // namespace

gmuint32 gmStringObject::Hash(const char* text, int len) { return HashText(text, len); }

gmStringObject::gmStringObject(const char* text, int len, gmuint32 hash) : gmObject(GM_STRING), m_length(len), m_hash(hash)
{
  if (len) memcpy(m_text, text, (size_t)len);
  m_text[len] = 0;
}

const gmStringObject* gmMachineImpl::FindString(const char* text, int len, gmuint32 hash) const
{
  return Find(m_heap.m_strings, text, len, hash);
}

// The slot a string of that hash goes in: the first empty or removed one from its bucket.
static gmStringObject*& FreeSlot(std::vector<gmStringObject*>& set, gmuint32 hash)
{
  size_t mask = set.size() - 1;
  size_t i = Bucket(hash, set.size());
  while (set[i] && set[i] != kTomb) i = (i + 1) & mask;
  return set[i];
}

static void InsertString(std::vector<gmStringObject*>& set, gmStringObject* s) { FreeSlot(set, s->GetHash()) = s; }

// A set twice the room for `room` strings, without the removed slots.
static void RebuildStrings(gmHeap& heap, size_t room)
{
  size_t cap = 64;
  while (cap < room * 2) cap <<= 1;
  std::vector<gmStringObject*> rebuilt(cap, nullptr);
  for (gmStringObject* s : heap.m_strings)
    if (s && s != kTomb) InsertString(rebuilt, s);
  heap.m_strings.swap(rebuilt);
  heap.m_stringUsed = heap.m_stringCount;
}

// Called when a sweep ends. Removed slots stay until the set next grows, so a burst of strings
// that died would leave a large set of them that every look-up probes through and misses the
// cache on. Once they fill a quarter of it, the set is rebuilt for the strings that live; the
// sweep that made them freed at least that many strings, which pays for the rebuild.
void gmCompactStrings(gmHeap& heap)
{
  size_t const removed = heap.m_stringUsed - heap.m_stringCount;
  if (heap.m_strings.size() > 64 && removed * 4 >= heap.m_strings.size())
    RebuildStrings(heap, heap.m_stringCount);
}

// A text not in the set yet, kept out of Intern so that the look-up, which nearly every call ends
// in, does not pay for this path's registers.
static __attribute__((noinline)) gmStringObject* AddString(gmMachineImpl& impl, const char* text, int len, gmuint32 hash)
{
  gmHeap& heap = impl.m_heap;
  std::vector<gmStringObject*>& set = heap.m_strings;
  if ((heap.m_stringUsed + 1) * 10 >= set.size() * 7) RebuildStrings(heap, heap.m_stringCount + 1);
  void* mem = heap.Alloc(impl.m_machine, sizeof(gmStringObject) + (size_t)len);
  gmStringObject* s = new (mem) gmStringObject(text ? text : "", len, hash);
  heap.Link(s);
  gmStringObject*& slot = FreeSlot(set, hash);
  if (!slot) ++heap.m_stringUsed;
  slot = s;
  ++heap.m_stringCount;
  return s;
}

static GM_ALWAYS_INLINE gmStringObject* InternText(gmMachineImpl& impl, const char* text, int len)
{
  if (!text) len = 0;
  else if (len < 0) len = (int)strlen(text);
#ifdef GM_FUZZ_BUDGET
  // Hashing and copying a long text is work that the instruction budget does not see.
  impl.m_budget -= len / 64;
#endif
  gmuint32 hash = HashText(text, len);
  if (gmStringObject* s = Find(impl.m_heap.m_strings, text, len, hash))
  {
    // Dead but not yet swept: it lives again.
    if (impl.m_heap.m_phase == 2 && s->m_colour != impl.m_heap.m_white) s->m_colour = impl.m_heap.m_white;
    return s;
  }
  return AddString(impl, text, len, hash);
}

gmStringObject* gmMachineImpl::Intern(const char* text, int len) { return InternText(*this, text, len); }

// Here, not with the other allocations, so that the look-up is inline in the call hosts make for
// every string they read in.
gmStringObject* gmMachine::AllocStringObject(const char* text, int len)
{
  gmStringObject* s = InternText(*m_impl, text, len);
  m_impl->m_tempRoots.Push(s);
  return s;
}

// Called by the sweep for a dead string.
void gmRemoveString(gmHeap& heap, gmStringObject* s)
{
  std::vector<gmStringObject*>& set = heap.m_strings;
  size_t mask = set.size() - 1;
  for (size_t i = Bucket(s->GetHash(), set.size());; i = (i + 1) & mask)
  {
    if (set[i] == s)
    {
      set[i] = kTomb;
      --heap.m_stringCount;
      return;
    }
    if (!set[i]) return;
  }
}
