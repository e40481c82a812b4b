// gmTableObject: the script table. Int keys 0..len-1 built up from 0 live in an array part,
// every other key in a hash part kept in insertion order; keys never move between parts, so
// the iteration order (array part by key, then the rest by insertion) follows from the
// operations alone. Every entry carries an insertion number, so an iterator started before an
// insertion never visits it. A null value removes a key; a null or NaN key is ignored.
#pragma once

#include "gmConfig.h"

#include "gmObject.h"
#include "gmVariable.h"

struct gmTableNode
{
  gmVariable m_key;
  gmVariable m_value;
};

// Cursor of GetFirst/GetNext. The node returned is the iterator's own copy of the entry:
// writing to it does not change the table (use Set).
struct gmTableIterator
{
  gmuint64 m_limit = 0;   // entries numbered at or above this were added after the start
  gmuint64 m_lastSeq = 0; // insertion number of the entry last returned from the hash part
  gmint32 m_pos = 0;      // next array index, then (from m_arrayDone) next hash position
  gmuint32 m_version = 0; // hash layout version m_pos belongs to
  bool m_arrayDone = false;
  gmTableNode m_node;
};

struct gmTableArrayEntry;
struct gmTableHashEntry;

class gmTableObject : public gmObject
{
public:
  // The value under key (null when absent).
  gmVariable Get(const gmVariable& key) const;
  // The value under a string key, without making a string.
  gmVariable Get(gmMachine* machine, const char* key) const;
  gmVariable Get(gmint32 key) const { return Get(gmVariable(key)); }

  // Stores value under key; a null value removes the key, a null or NaN key is ignored.
  void Set(gmMachine* machine, const gmVariable& key, const gmVariable& value);
  void Set(gmMachine* machine, const char* key, const gmVariable& value);
  void Set(gmMachine* machine, gmint32 key, const gmVariable& value) { Set(machine, gmVariable(key), value); }

  // Number of non-null entries.
  int Count() const { return m_count; }

  // A new table with the same entries in the same order (values are not copied deeply).
  gmTableObject* Duplicate(gmMachine* machine) const;

  // Iteration in table order; null at the end. Safe while the table changes: an entry present
  // at GetFirst is visited once unless removed first; entries added meanwhile are not visited.
  gmTableNode* GetFirst(gmTableIterator& it) const;
  gmTableNode* GetNext(gmTableIterator& it) const;

public: // the machine's own state and helpers: hosts use only what is above
  gmTableObject();
  ~gmTableObject() {}

  int FindHash(const gmVariable& key) const;
  void Remove(gmMachine* machine, const gmVariable& key);
  void RebuildIndex(gmMachine* machine, int capacity);
  void Compact(gmMachine* machine);
  void FreeStorage(gmMachine* machine);

  gmTableArrayEntry* m_array;
  gmTableHashEntry* m_dense;
  gmint32* m_index;
  gmint32 m_arrayLen;
  gmint32 m_arrayCap;
  gmint32 m_denseLen; // dense slots used, removed ones included
  gmint32 m_denseCap;
  gmint32 m_indexCap; // 0: look-ups scan the dense entries
  gmint32 m_count;
  gmint32 m_removed; // removed slots inside m_denseLen
  gmuint32 m_version;
  gmuint64 m_nextSeq;
};
