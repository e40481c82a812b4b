#include "core/qv_list.h"

#include <algorithm>

// Open addressing with linear probing over unique hashes, at most half full; removal shifts the
// following entries back, so there are no tombstones. A removal that takes the first slot of a
// repeated name looks for the next one among the slots' hashes: only repeated names pay a walk.

void qv_list_index::Reset() {
    m_table.assign(16, entry{0, 0, 0});
    m_mask = 15;
    m_used = 0;
    m_slots.clear();
    m_epoch = qv_scr_object::NameEpoch();
}

qv_list_index::entry* qv_list_index::Find(unsigned int hash) {
    for (unsigned int i = Bucket(hash);; i = (i + 1) & m_mask) {
        entry& e = m_table[i];
        if (e.count == 0) return nullptr;
        if (e.hash == hash) return &e;
    }
}

qv_list_index::entry const* qv_list_index::Find(unsigned int hash) const {
    return const_cast<qv_list_index*>(this)->Find(hash);
}

unsigned int qv_list_index::First(unsigned int hash) const {
    entry const* e = Find(hash);
    return e ? e->first : kNone;
}

void qv_list_index::Grow() {
    std::vector<entry> old;
    old.swap(m_table);
    m_table.assign(old.size() * 2, entry{0, 0, 0});
    m_mask = unsigned(m_table.size() - 1);
    for (entry const& e : old) {
        if (e.count == 0) continue;
        unsigned int i = Bucket(e.hash);
        while (m_table[i].count != 0) i = (i + 1) & m_mask;
        m_table[i] = e;
    }
}

void qv_list_index::Append(unsigned int hash) {
    unsigned int const slot = unsigned(m_slots.size());
    m_slots.push_back(hash);
    if (entry* e = Find(hash)) {
        ++e->count;
        return;
    }
    if ((m_used + 1) * 2 > m_table.size()) Grow();
    unsigned int i = Bucket(hash);
    while (m_table[i].count != 0) i = (i + 1) & m_mask;
    m_table[i] = entry{hash, slot, 1};
    ++m_used;
}

void qv_list_index::Erase(entry* e) {
    unsigned int hole = unsigned(e - m_table.data());
    m_table[hole].count = 0;
    --m_used;
    for (unsigned int i = (hole + 1) & m_mask; m_table[i].count != 0; i = (i + 1) & m_mask) {
        unsigned int const home = Bucket(m_table[i].hash);
        // An entry moves back into the hole unless its home lies after the hole, up to itself.
        bool const stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (stays) continue;
        m_table[hole] = m_table[i];
        m_table[i].count = 0;
        hole = i;
    }
}

void qv_list_index::Drop(unsigned int hash, unsigned int slot) {
    entry* e = Find(hash);
    if (--e->count == 0) {
        Erase(e);
        return;
    }
    if (e->first != slot) return;
    for (unsigned int i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i] == hash) {
            e->first = i;
            return;
        }
    }
}

void qv_list_index::Remove(unsigned int slot) {
    unsigned int const last = unsigned(m_slots.size() - 1);
    unsigned int const hash = m_slots[slot];
    unsigned int const moved = m_slots[last];
    m_slots[slot] = moved;
    m_slots.pop_back();
    Drop(hash, slot);
    if (slot == last) return;
    entry* e = Find(moved);
    e->first = std::min(e->first, slot);
}
