/*
 * Stores a table in two parts: an array for int keys 0 to m_arrayLen - 1, and a dense list of hash
 * entries in the order they were added, with an open-addressed index of positions once it passes a
 * few entries. Set picks the part for a key, and Get and Remove make the same choice, so a key
 * lives in one part at a time. Removal leaves holes that Compact squeezes out. New entries take
 * rising sequence numbers, by which GetFirst and GetNext skip entries added after a walk began and
 * find their place again after a Compact.
 */
#include "gmTableObject.h"

#include "gmMachineImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
const int kScanLimit = 8; // at most this many hash entries: look-ups scan, no index
const gmint32 kSlotEmpty = -1;
// Look-ups must probe on past a removed slot, since a key that once collided with it may sit
// further along; kSlotEmpty alone ends a probe.
const gmint32 kSlotRemoved = -2;

gmuint32 Mix(gmuint64 x)
{
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return (gmuint32)x;
}

gmuint32 KeyHash(const gmVariable& k)
{
  switch (k.m_type)
  {
  case GM_INT: return Mix((gmuint32)k.m_value.m_int);
  case GM_FLOAT:
  {
    gmuint32 bits;
    memcpy(&bits, &k.m_value.m_float, 4);
    return Mix(bits ^ 0x5bd1e995u);
  }
  case GM_STRING: return static_cast<gmStringObject*>(k.m_value.m_ref)->GetHash() * 0x9E3779B1u;
  default: return Mix((gmuint64)(uintptr_t)k.m_value.m_ref ^ (gmuint64)(gmuint32)k.m_type);
  }
}
} // namespace

gmTableObject::gmTableObject()
    : gmObject(GM_TABLE), m_array(nullptr), m_dense(nullptr), m_index(nullptr), m_arrayLen(0), m_arrayCap(0),
      m_denseLen(0), m_denseCap(0), m_indexCap(0), m_count(0), m_removed(0), m_version(0), m_nextSeq(1)
{
}

// Inline in Set, which runs for every entry a table is built with.
static GM_ALWAYS_INLINE int DensePosition(const gmTableObject& t, const gmVariable& key)
{
  if (t.m_indexCap == 0)
  {
    for (int i = 0; i < t.m_denseLen; ++i)
      if (gmTableKeyEqual(t.m_dense[i].m_key, key)) return i;
    return -1;
  }
  gmuint32 mask = (gmuint32)t.m_indexCap - 1;
  // The probe ends because at least half of the index stays empty: it has at least twice
  // m_denseCap slots, and between two rebuilds a dense position takes at most one.
  for (gmuint32 slot = KeyHash(key) & mask;; slot = (slot + 1) & mask)
  {
    gmint32 pos = t.m_index[slot];
    if (pos == kSlotEmpty) return -1;
    if (pos >= 0 && gmTableKeyEqual(t.m_dense[pos].m_key, key)) return pos;
  }
}

int gmTableObject::FindHash(const gmVariable& key) const { return DensePosition(*this, key); }

gmVariable gmTableObject::Get(const gmVariable& rawKey) const
{
  gmVariable key;
  if (!gmTableKeyNormal(rawKey, key)) return gmVariable();
  if (key.m_type == GM_INT && key.m_value.m_int >= 0 && key.m_value.m_int < m_arrayLen)
    return m_array[key.m_value.m_int].m_value;
  int pos = FindHash(key);
  return pos < 0 ? gmVariable() : m_dense[pos].m_value;
}

gmVariable gmTableObject::Get(gmMachine* machine, const char* text) const
{
  if (!machine || !text) return gmVariable();
  int len = (int)strlen(text);
  // The text is looked up, not interned: a text without a string object cannot be a key, and a
  // read should not add one.
  const gmStringObject* s = machine->GetImpl()->FindString(text, len, gmStringObject::Hash(text, len));
  if (!s) return gmVariable();
  return Get(gmVariable(GM_STRING, const_cast<gmStringObject*>(s)));
}

void gmTableObject::Set(gmMachine* machine, const char* text, const gmVariable& value)
{
  if (!machine || !text) return;
  if (value.IsNull())
  {
    int len = (int)strlen(text);
    const gmStringObject* s = machine->GetImpl()->FindString(text, len, gmStringObject::Hash(text, len));
    if (s) Remove(machine, gmVariable(GM_STRING, const_cast<gmStringObject*>(s)));
    return;
  }
  Set(machine, gmVariable(machine->AllocStringObject(text)), value);
}

void gmTableObject::RebuildIndex(gmMachine* machine, int capacity)
{
  gmHeap& heap = machine->GetImpl()->m_heap;
  if (m_index) heap.Free(machine, m_index, sizeof(gmint32) * (size_t)m_indexCap);
  m_index = nullptr;
  m_indexCap = 0;
  if (capacity == 0) return;
  m_index = static_cast<gmint32*>(heap.Alloc(machine, sizeof(gmint32) * (size_t)capacity));
  m_indexCap = capacity;
  for (int i = 0; i < capacity; ++i) m_index[i] = kSlotEmpty;
  gmuint32 mask = (gmuint32)capacity - 1;
  for (int i = 0; i < m_denseLen; ++i)
  {
    if (m_dense[i].m_key.IsNull()) continue;
    gmuint32 slot = KeyHash(m_dense[i].m_key) & mask;
    while (m_index[slot] != kSlotEmpty) slot = (slot + 1) & mask;
    m_index[slot] = i;
  }
}

static int IndexCapacityFor(int denseCap)
{
  // A power of two, so that hash & (cap - 1) picks a slot, of at least twice denseCap: 8 gives 16,
  // 16 gives 32.
  int cap = 16;
  while (cap < denseCap * 2) cap <<= 1;
  return cap;
}

void gmTableObject::Compact(gmMachine* machine)
{
  // Moving entries down in order keeps m_seq ascending, which the iterators' binary search relies
  // on. The new version tells a running walk that its position no longer holds, and the index is
  // rebuilt because it stores positions.
  int j = 0;
  for (int i = 0; i < m_denseLen; ++i)
    if (!m_dense[i].m_key.IsNull()) m_dense[j++] = m_dense[i];
  m_denseLen = j;
  m_removed = 0;
  ++m_version;
  RebuildIndex(machine, m_denseLen > kScanLimit ? IndexCapacityFor(m_denseCap) : 0);
}

void gmTableObject::Set(gmMachine* machine, const gmVariable& rawKey, const gmVariable& value)
{
  gmVariable key;
  if (!machine || !gmTableKeyNormal(rawKey, key)) return;
  if (value.IsNull())
  {
    Remove(machine, key);
    return;
  }
  gmMachineImpl* impl = machine->GetImpl();
  impl->Barrier(this, key);
  impl->Barrier(this, value);
  gmHeap& heap = impl->m_heap;
  if (key.m_type == GM_INT && key.m_value.m_int >= 0 && key.m_value.m_int <= m_arrayLen)
  {
    gmint32 k = key.m_value.m_int;
    if (k < m_arrayLen)
    {
      gmTableArrayEntry& e = m_array[k];
      if (e.m_value.IsNull())
      {
        // A refilled slot counts as a new entry, so a walk that began earlier skips it.
        e.m_seq = m_nextSeq++;
        ++m_count;
      }
      e.m_value = value;
      return;
    }
    // The key may already be in the hash part: setting 1, then 0, puts 1 in the hash and 0 in the
    // array, so a later Set of 1 finds k == m_arrayLen but must update the hash entry. Appending
    // would store the key twice.
    if (FindHash(key) < 0)
    {
      if (m_arrayLen == m_arrayCap)
      {
        int cap = m_arrayCap ? m_arrayCap * 2 : 4;
        // Grown in place where the allocator can (large blocks move by remapping, not copying).
        void* p = heap.Realloc(machine, m_array, sizeof(gmTableArrayEntry) * (size_t)m_arrayCap,
                               sizeof(gmTableArrayEntry) * (size_t)cap);
        m_array = static_cast<gmTableArrayEntry*>(p);
        m_arrayCap = cap;
      }
      m_array[k].m_value = value;
      m_array[k].m_seq = m_nextSeq++;
      ++m_arrayLen;
      ++m_count;
      return;
    }
  }
  int pos = DensePosition(*this, key);
  if (pos >= 0)
  {
    // The sequence number stays, so a running walk still visits the entry, with its new value.
    m_dense[pos].m_value = value;
    return;
  }
  if (m_denseLen == m_denseCap)
  {
    // With a quarter or more holes the list is squeezed instead of grown: 16 used with 4 removed
    // gives 12 and room for four.
    if (m_removed > 0 && m_removed * 4 >= m_denseLen) Compact(machine);
    if (m_denseLen == m_denseCap)
    {
      int cap = m_denseCap ? m_denseCap * 2 : 4;
      void* p = heap.Realloc(machine, m_dense, sizeof(gmTableHashEntry) * (size_t)m_denseCap,
                             sizeof(gmTableHashEntry) * (size_t)cap);
      m_dense = static_cast<gmTableHashEntry*>(p);
      m_denseCap = cap;
      if (m_indexCap) RebuildIndex(machine, IndexCapacityFor(m_denseCap));
    }
  }
  pos = m_denseLen++;
  m_dense[pos].m_key = key;
  m_dense[pos].m_value = value;
  m_dense[pos].m_seq = m_nextSeq++;
  ++m_count;
  if (m_indexCap)
  {
    // A removed slot may be taken too, as the look-up above has shown that the key is not in the
    // index.
    gmuint32 mask = (gmuint32)m_indexCap - 1;
    gmuint32 slot = KeyHash(key) & mask;
    while (m_index[slot] >= 0) slot = (slot + 1) & mask;
    m_index[slot] = pos;
  }
  else if (m_denseLen - m_removed > kScanLimit)
  {
    RebuildIndex(machine, IndexCapacityFor(m_denseCap));
  }
}

void gmTableObject::Remove(gmMachine* machine, const gmVariable& key)
{
  (void)machine;
  if (key.m_type == GM_INT && key.m_value.m_int >= 0 && key.m_value.m_int < m_arrayLen)
  {
    gmTableArrayEntry& e = m_array[key.m_value.m_int];
    if (!e.m_value.IsNull())
    {
      // The slot stays as a null so that later keys keep their places; m_arrayLen does not shrink.
      e.m_value.Nullify();
      --m_count;
    }
    return;
  }
  int pos = FindHash(key);
  if (pos < 0) return;
  if (m_indexCap)
  {
    // The slot is found by its stored position, and before the key is cleared, as the key's hash
    // is the start of the probe.
    gmuint32 mask = (gmuint32)m_indexCap - 1;
    gmuint32 slot = KeyHash(key) & mask;
    while (m_index[slot] != pos) slot = (slot + 1) & mask;
    m_index[slot] = kSlotRemoved;
  }
  m_dense[pos].m_key.Nullify();
  m_dense[pos].m_value.Nullify();
  ++m_removed;
  --m_count;
}

void gmTableObject::FreeStorage(gmMachine* machine)
{
  gmHeap& heap = machine->GetImpl()->m_heap;
  if (m_array) heap.Free(machine, m_array, sizeof(gmTableArrayEntry) * (size_t)m_arrayCap);
  if (m_dense) heap.Free(machine, m_dense, sizeof(gmTableHashEntry) * (size_t)m_denseCap);
  if (m_index) heap.Free(machine, m_index, sizeof(gmint32) * (size_t)m_indexCap);
  m_array = nullptr;
  m_dense = nullptr;
  m_index = nullptr;
  m_arrayLen = m_arrayCap = m_denseLen = m_denseCap = m_indexCap = m_count = m_removed = 0;
}

// Copies the entries but not the objects they refer to. The blocks fit exactly and the holes of
// the hash part are dropped, while sequence numbers stay, so the copy is walked in the same order.
gmTableObject* gmTableObject::Duplicate(gmMachine* machine) const
{
  if (!machine) return nullptr;
  gmTableObject* t = machine->AllocTableObject();
  gmHeap& heap = machine->GetImpl()->m_heap;
  if (m_arrayLen)
  {
    t->m_array = static_cast<gmTableArrayEntry*>(heap.Alloc(machine, sizeof(gmTableArrayEntry) * (size_t)m_arrayLen));
    memcpy(t->m_array, m_array, sizeof(gmTableArrayEntry) * (size_t)m_arrayLen);
    t->m_arrayLen = t->m_arrayCap = m_arrayLen;
  }
  int live = m_denseLen - m_removed;
  if (live)
  {
    t->m_dense = static_cast<gmTableHashEntry*>(heap.Alloc(machine, sizeof(gmTableHashEntry) * (size_t)live));
    int j = 0;
    for (int i = 0; i < m_denseLen; ++i)
      if (!m_dense[i].m_key.IsNull()) t->m_dense[j++] = m_dense[i];
    t->m_denseLen = t->m_denseCap = live;
    if (live > kScanLimit) t->RebuildIndex(machine, IndexCapacityFor(live));
  }
  t->m_count = m_count;
  t->m_nextSeq = m_nextSeq;
  return t;
}

gmTableNode* gmTableObject::GetFirst(gmTableIterator& it) const
{
  // Entries added during the walk get numbers from m_nextSeq up and so fall outside the limit.
  // Numbers start at 1, which leaves 0 to mean that no hash entry has been visited yet.
  it.m_limit = m_nextSeq;
  it.m_lastSeq = 0;
  it.m_pos = 0;
  it.m_version = m_version;
  it.m_arrayDone = false;
  return GetNext(it);
}

gmTableNode* gmTableObject::GetNext(gmTableIterator& it) const
{
  if (!it.m_arrayDone)
  {
    while (it.m_pos < m_arrayLen)
    {
      const gmTableArrayEntry& e = m_array[it.m_pos++];
      if (!e.m_value.IsNull() && e.m_seq < it.m_limit)
      {
        it.m_node.m_key.SetInt(it.m_pos - 1);
        it.m_node.m_value = e.m_value;
        return &it.m_node;
      }
    }
    it.m_arrayDone = true;
    it.m_pos = 0;
    it.m_version = m_version;
  }
  if (it.m_version != m_version)
  {
    // A Compact moved the entries. Going on after the last number returned finds the place: with
    // numbers 1 to 4, 3 returned and 1 and 2 squeezed out, the position goes from 3 to 1.
    const gmTableHashEntry* end = m_dense + m_denseLen;
    gmuint64 last = it.m_lastSeq;
    const gmTableHashEntry* p =
        std::upper_bound(static_cast<const gmTableHashEntry*>(m_dense), end, last, [](gmuint64 s, const gmTableHashEntry& e) { return s < e.m_seq; });
    it.m_pos = (gmint32)(p - m_dense);
    it.m_version = m_version;
  }
  while (it.m_pos < m_denseLen)
  {
    const gmTableHashEntry& e = m_dense[it.m_pos++];
    if (!e.m_key.IsNull() && e.m_seq < it.m_limit)
    {
      it.m_lastSeq = e.m_seq;
      it.m_node.m_key = e.m_key;
      it.m_node.m_value = e.m_value;
      return &it.m_node;
    }
  }
  return nullptr;
}
