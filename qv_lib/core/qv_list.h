#pragma once
// qv_list<T>: a named, growable array of engine objects of one class, itself a script object
// (type 7). The list owns its elements: Update() and DeleteAllElements() destroy them, always
// through T itself, from the last slot to slot 0; its destructor frees only the array, so an owner
// empties its lists first. Removal moves the last element into the hole. Invariants: count <=
// capacity, slots 0 to count-1 hold elements. A long list keeps beside its slots an index of their
// names once it is searched by name, and one of their elements once it loses one (see
// qv_list_index). Used only on the thread that runs the engine frame.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_project;
class qv_scene;
class qv_entity;

// Only projects, scenes and entities take a description when a list creates them by name.
template <class T> struct qv_list_takes_data : std::false_type {};
template <> struct qv_list_takes_data<qv_project> : std::true_type {};
template <> struct qv_list_takes_data<qv_scene> : std::true_type {};
template <> struct qv_list_takes_data<qv_entity> : std::true_type {};

// The script type number of an element class: its `typeID` constant, 0 for classes without one.
template <class T, class = void> struct qv_list_element_type {
    static constexpr int value = 0;
};
template <class T>
struct qv_list_element_type<T, std::void_t<decltype(T::typeID)>> {
    static constexpr int value = int(T::typeID);
};

// The element types whose lists scripts may change by name (scenes, entities, components,
// clocks, timers, peers).
constexpr bool qv_list_script_creatable(int type) {
    switch (type) {
    case 21: case 22: case 24: case 27: case 28: case 31: case 32: case 33:
    case 34: case 35: case 36: case 37: case 39: case 40: case 45: case 49:
        return true;
    default:
        return false;
    }
}

// The hash under which a list index files a key: a name's own hash, or a mix of all the bits of
// an element's address (allocations share their low bits).
inline unsigned int qv_list_key_hash(unsigned int hash) { return hash; }
inline unsigned int qv_list_key_hash(void const* element) {
    return unsigned((static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(element)) *
                     0x9E3779B97F4A7C15ull) >> 32);
}

// The slots of a list by a key of their element, so that the first slot from 0 holding a key is
// found without a walk: the hash of the element's name for lookups by name, or the element itself
// for removals. It keeps the key of every slot and, per key, the lowest slot holding it and how
// many slots do (names need not be unique, and a list of users holds an object once per grab). It
// follows the list's additions and removals. A rename of an element that any index holds makes
// every name index stale (the rename epoch of qv_scr_object), and a stale one is rebuilt from the
// slots at its next lookup; an index of elements never goes stale.
template <class Key>
class qv_list_index {
public:
    static constexpr unsigned int kNone = ~0u;

    bool Built() const { return !m_table.empty(); }
    bool Current() const { return Built() && m_epoch == qv_scr_object::NameEpoch(); }
    // Empty, taken as current.
    void Reset();
    unsigned int First(Key key) const;
    // A new last slot.
    void Append(Key key);
    // The slot's element leaves and the last slot's element moves into it.
    void Remove(unsigned int slot);

private:
    struct entry {
        Key key;
        unsigned int first;
        unsigned int count;  // 0: an empty entry
    };
    unsigned int Bucket(Key key) const { return (qv_list_key_hash(key) * 0x9E3779B1u) & m_mask; }
    entry* Find(Key key);
    entry const* Find(Key key) const;
    void Grow();
    void Erase(entry* e);
    // The removed slot held an element of this key.
    void Drop(Key key, unsigned int slot);

    std::vector<entry> m_table;
    unsigned int m_mask = 0;
    unsigned int m_used = 0;
    std::vector<Key> m_slots;
    unsigned long m_epoch = 0;
};

typedef qv_list_index<unsigned int> qv_list_names;
typedef qv_list_index<void const*> qv_list_places;

// What the script bindings reach of any list without knowing its element class: the elements
// as script objects, and get-or-create and mark-for-deletion by name where the class allows it.
class qv_list_base : public qv_scr_object {
public:
    int TypeID() { return 7; }

    unsigned int Count() const { return m_count; }
    int ElementType() const { return m_elementType; }
    qv_scr_object* Element(unsigned int index) { return m_element(this, index); }
    qv_scr_object* Element(qv_string const& name) { return m_elementNamed(this, name); }
    // Null when the element class cannot be made by name.
    qv_scr_object* CreateElement(qv_string const& name, qv_string* data) {
        return m_create ? m_create(this, name, data) : nullptr;
    }
    void DeleteElement(qv_string const& name) { m_delete(this, name); }

protected:
    qv_list_base() : m_count(0), m_elementType(0) {}

    unsigned int m_count;
    int m_elementType;
    qv_scr_object* (*m_element)(qv_list_base* list, unsigned int index) = nullptr;
    qv_scr_object* (*m_elementNamed)(qv_list_base* list, qv_string const& name) = nullptr;
    qv_scr_object* (*m_create)(qv_list_base* list, qv_string const& name,
                               qv_string* data) = nullptr;
    void (*m_delete)(qv_list_base* list, qv_string const& name) = nullptr;
};

template <class T>
class qv_list : public qv_list_base {
public:
    qv_list() : m_capacity(1), m_cursor(0), m_items(new T*[1]()), m_owner(nullptr) {
        m_element = [](qv_list_base* list, unsigned int index) -> qv_scr_object* {
            return static_cast<qv_list*>(list)->Get(index);
        };
        m_elementNamed = [](qv_list_base* list, qv_string const& name) -> qv_scr_object* {
            return static_cast<qv_list*>(list)->Get(name);
        };
        m_delete = [](qv_list_base* list, qv_string const& name) {
            static_cast<qv_list*>(list)->Delete(name);
        };
        if constexpr (qv_list_script_creatable(qv_list_element_type<T>::value)) {
            m_create = [](qv_list_base* list, qv_string const& name,
                          qv_string* data) -> qv_scr_object* {
                return static_cast<qv_list*>(list)->Create(name, data);
            };
        }
    }
    ~qv_list() { delete[] m_items; }
    qv_list(qv_list const&) = delete;
    qv_list& operator=(qv_list const&) = delete;

    // The list's own script side is released like any object's.
    using qv_scr_object::Delete;

    int Create(qv_scr_object* owner) {
        m_elementType = qv_list_element_type<T>::value;
        m_owner = owner;
        Name(qv_string("qv_list"));
        return 1;
    }

    T* Get(unsigned int index) { return index < m_count ? m_items[index] : nullptr; }

    T* Get(qv_string const& name) {
        if (m_count < kIndexFrom && !m_index.Built()) {
            for (unsigned int i = 0; i < m_count; ++i)
                if (!(m_items[i]->Name() != name)) return m_items[i];
            return nullptr;
        }
        if (!m_index.Current()) Reindex();
        unsigned int const slot = m_index.First(name.Hash());
        return slot == qv_list_names::kNone ? nullptr : m_items[slot];
    }

    void Add(T* element) {
        if (m_count == m_capacity) {
            T** items = new T*[m_capacity * 2]();
            for (unsigned int i = 0; i < m_count; ++i) items[i] = m_items[i];
            delete[] m_items;
            m_items = items;
            m_capacity *= 2;
        }
        m_items[m_count++] = element;
        if (m_index.Built()) Indexed(element);
        if (m_places) m_places->Append(element);
    }

    // Takes out the element's first slot from slot 0, if it has one.
    void Rem(T* element) {
        unsigned int const i = Slot(element);
        if (i == qv_list_places::kNone) return;
        if (m_index.Built()) m_index.Remove(i);
        if (m_places) m_places->Remove(i);
        --m_count;
        m_items[i] = m_items[m_count];
        m_items[m_count] = nullptr;
        if (m_cursor == int(i)) --m_cursor;
    }

    // Only marks the element; the next Update() destroys it after its own update.
    void Delete(qv_string const& name) {
        if (T* element = Get(name)) element->m_deletePending = true;
    }

    // Updates from the last slot to slot 0. The element pointer is taken before its update and
    // used for the deletion, because an element's own Update() or Delete() may Rem it (moving the
    // last element into its slot); elements added during the pass are not visited. Elements
    // live far apart, so the one two slots on is fetched while this one runs.
    void Update() {
        for (unsigned int i = m_count; i-- > 0;) {
            if (i >= m_count) continue;
            T* element = m_items[i];
            if (i >= 2) qv_scr_object::PrefetchUpdate(m_items[i - 2]);
            element->Update();
            if (element->m_deletePending) Destroy(element);
        }
    }

    void DeleteAllElements() {
        for (unsigned int i = m_count; i-- > 0;) {
            if (i >= m_count) continue;
            Destroy(m_items[i]);
        }
    }

    // Get or create by name: an existing element is returned unchanged. The new element is named
    // before it joins the list, so that its name goes straight into the index.
    T* Create(qv_string const& name, qv_string* data) {
        if (T* found = Get(name)) return found;
        T* element = new T();
        element->Name(name);
        Add(element);
        if constexpr (qv_list_takes_data<T>::value) {
            if (data) element->Data((char const*)*data);
        }
        element->Create(m_owner);
        return element;
    }

    // One cursor per list: walks of the same list must not nest.
    T* Start() {
        m_cursor = -1;
        return Next();
    }
    T* Next() {
        if (m_cursor < int(m_count)) ++m_cursor;
        return m_cursor < int(m_count) ? m_items[m_cursor] : nullptr;
    }
    T* End() {
        m_cursor = int(m_count);
        return Prev();
    }
    T* Prev() {
        if (m_cursor <= 0) return nullptr;
        --m_cursor;
        return m_cursor < int(m_count) ? m_items[m_cursor] : nullptr;
    }

    unsigned int Capacity() const { return m_capacity; }
    int Cursor() const { return m_cursor; }
    qv_scr_object* Owner() { return m_owner; }

private:
    // Short lists are walked; longer ones searched by name or losing elements get their index.
    static constexpr unsigned int kIndexFrom = 8;

    // A list that loses elements keeps their slots from then on, so that deleting many in one
    // frame stays linear. Its index is made on the heap: most lists never need one.
    unsigned int Slot(T* element) {
        if (!m_places) {
            if (m_count < kIndexFrom) {
                for (unsigned int i = 0; i < m_count; ++i)
                    if (m_items[i] == element) return i;
                return qv_list_places::kNone;
            }
            m_places.reset(new qv_list_places());
            m_places->Reset();
            for (unsigned int i = 0; i < m_count; ++i) m_places->Append(m_items[i]);
        }
        return m_places->First(element);
    }

    void Indexed(T* element) {
        element->m_nameIndexed = true;
        m_index.Append(element->Name().Hash());
    }
    void Reindex() {
        m_index.Reset();
        for (unsigned int i = 0; i < m_count; ++i) Indexed(m_items[i]);
    }

    void Destroy(T* element) {
        element->Delete();
        Rem(element);
        delete element;
    }

    unsigned int m_capacity;
    int m_cursor;
    T** m_items;
    qv_scr_object* m_owner;
    qv_list_names m_index;
    std::unique_ptr<qv_list_places> m_places;
};
