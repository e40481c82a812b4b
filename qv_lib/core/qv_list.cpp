#include "core/qv_list.h"

#include <algorithm>

// Open addressing with linear probing over unique keys, at most half full; removal shifts the
// following entries back, so there are no tombstones. A removal that takes the first slot of a
// repeated key looks for the next one among the slots' keys above it: only repeated keys pay a
// walk.

template <class Key>
void qv_list_index<Key>::Reset() {
    m_table.assign(16, entry{Key(), 0, 0});
    m_mask = 15;
    m_used = 0;
    m_slots.clear();
    m_epoch = qv_scr_object::NameEpoch();
}

template <class Key>
typename qv_list_index<Key>::entry* qv_list_index<Key>::Find(Key key) {
    for (unsigned int i = Bucket(key);; i = (i + 1) & m_mask) {
        entry& e = m_table[i];
        if (e.count == 0) return nullptr;
        if (e.key == key) return &e;
    }
}

template <class Key>
typename qv_list_index<Key>::entry const* qv_list_index<Key>::Find(Key key) const {
    return const_cast<qv_list_index*>(this)->Find(key);
}

template <class Key>
unsigned int qv_list_index<Key>::First(Key key) const {
    entry const* e = Find(key);
    return e ? e->first : kNone;
}

template <class Key>
void qv_list_index<Key>::Grow() {
    std::vector<entry> old;
    old.swap(m_table);
    m_table.assign(old.size() * 2, entry{Key(), 0, 0});
    m_mask = unsigned(m_table.size() - 1);
    for (entry const& e : old) {
        if (e.count == 0) continue;
        unsigned int i = Bucket(e.key);
        while (m_table[i].count != 0) i = (i + 1) & m_mask;
        m_table[i] = e;
    }
}

template <class Key>
void qv_list_index<Key>::Append(Key key) {
    unsigned int const slot = unsigned(m_slots.size());
    m_slots.push_back(key);
    if (entry* e = Find(key)) {
        ++e->count;
        return;
    }
    if ((m_used + 1) * 2 > m_table.size()) Grow();
    unsigned int i = Bucket(key);
    while (m_table[i].count != 0) i = (i + 1) & m_mask;
    m_table[i] = entry{key, slot, 1};
    ++m_used;
}

template <class Key>
void qv_list_index<Key>::Erase(entry* e) {
    unsigned int hole = unsigned(e - m_table.data());
    m_table[hole].count = 0;
    --m_used;
    for (unsigned int i = (hole + 1) & m_mask; m_table[i].count != 0; i = (i + 1) & m_mask) {
        unsigned int const home = Bucket(m_table[i].key);
        // An entry moves back into the hole unless its home lies after the hole, up to itself.
        bool const stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        m_table[hole] = m_table[i];
        m_table[i].count = 0;
        hole = i;
    }
}

template <class Key>
void qv_list_index<Key>::Drop(Key key, unsigned int slot) {
    entry* e = Find(key);
    if (--e->count == 0) {
        Erase(e);
        return;
    }
    if (e->first != slot) return;
    // No slot below the first holds the key; the slot itself now holds the moved element's.
    for (unsigned int i = slot; i < m_slots.size(); ++i) {
        if (m_slots[i] == key) {
            e->first = i;
            return;
        }
    }
}

template <class Key>
void qv_list_index<Key>::Remove(unsigned int slot) {
    unsigned int const last = unsigned(m_slots.size() - 1);
    Key const key = m_slots[slot];
    Key const moved = m_slots[last];
    m_slots[slot] = moved;
    m_slots.pop_back();
    Drop(key, slot);
    if (slot == last) return;
    entry* e = Find(moved);
    e->first = std::min(e->first, slot);
}

template class qv_list_index<unsigned int>;
template class qv_list_index<void const*>;
