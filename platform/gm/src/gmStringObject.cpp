#include "gmStringObject.h"

#include "gmMachineImpl.h"

#include <cstring>
#include <new>

namespace
{
gmStringObject* const kTomb = reinterpret_cast<gmStringObject*>(1);

size_t Bucket(gmuint32 hash, size_t capacity)
{
  // The x33 hash is weak in its low bits; spread it before taking the bucket.
  // The smallest shift with (1 << shift) >= capacity, without a loop per look-up.
  int shift = capacity <= 1 ? 0 : 64 - __builtin_clzll((unsigned long long)(capacity - 1));
  return shift == 0 ? 0 : (size_t)((hash * 0x9E3779B1u) >> (32 - shift));
}
} // namespace

gmuint32 gmStringObject::Hash(const char* text, int len)
{
  gmuint32 h = 0;
  for (int i = 0; i < len; ++i) h = h * 33u + (gmuint32)(gmint32)(signed char)text[i];
  return h;
}

gmStringObject::gmStringObject(const char* text, int len, gmuint32 hash) : gmObject(GM_STRING), m_length(len), m_hash(hash)
{
  if (len) memcpy(m_text, text, (size_t)len);
  m_text[len] = 0;
}

const gmStringObject* gmMachineImpl::FindString(const char* text, int len, gmuint32 hash) const
{
  const std::vector<gmStringObject*>& set = m_heap.m_strings;
  if (set.empty()) return nullptr;
  size_t mask = set.size() - 1;
  for (size_t i = Bucket(hash, set.size());; i = (i + 1) & mask)
  {
    gmStringObject* s = set[i];
    if (!s) return nullptr;
    if (s != kTomb && s->m_hash == hash && s->m_length == len && memcmp(s->m_text, text, (size_t)len) == 0) return s;
  }
}

static void InsertString(std::vector<gmStringObject*>& set, gmStringObject* s)
{
  size_t mask = set.size() - 1;
  size_t i = Bucket(s->GetHash(), set.size());
  while (set[i] && set[i] != kTomb) i = (i + 1) & mask;
  set[i] = s;
}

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

gmStringObject* gmMachineImpl::Intern(const char* text, int len)
{
  if (!text) len = 0;
  else if (len < 0) len = (int)strlen(text);
#ifdef GM_FUZZ_BUDGET
  // Hashing and copying a long text is work that the instruction budget does not see.
  m_budget -= len / 64;
#endif
  gmuint32 hash = gmStringObject::Hash(text, len);
  if (const gmStringObject* found = FindString(text, len, hash))
  {
    gmStringObject* s = const_cast<gmStringObject*>(found);
    // Dead but not yet swept: it lives again.
    if (m_heap.m_phase == 2 && s->m_colour != m_heap.m_white) s->m_colour = m_heap.m_white;
    return s;
  }

  std::vector<gmStringObject*>& set = m_heap.m_strings;
  if ((m_heap.m_stringUsed + 1) * 10 >= set.size() * 7) RebuildStrings(m_heap, m_heap.m_stringCount + 1);
  void* mem = m_heap.Alloc(m_machine, sizeof(gmStringObject) + (size_t)len);
  gmStringObject* s = new (mem) gmStringObject(text ? text : "", len, hash);
  m_heap.Link(s);
  size_t mask = set.size() - 1;
  size_t i = Bucket(hash, set.size());
  while (set[i] && set[i] != kTomb) i = (i + 1) & mask;
  if (!set[i]) ++m_heap.m_stringUsed;
  set[i] = s;
  ++m_heap.m_stringCount;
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
