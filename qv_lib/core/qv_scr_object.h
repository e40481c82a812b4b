#pragma once
// qv_scr_object: the base of every engine object that scripts can see. It owns the object's
// name, and the script table and user object it creates on first use; while the engine-owned
// flag is set both are held for the collector, and every reference is checked against the script
// host that made it, so an object that outlives its host touches nothing freed and a later host
// makes new ones. Used only on the thread that runs the engine frame (start-up: main thread).

#include <list>
#include <memory>

#include <gmMachine.h>

#include "core/qv_string.h"

class qv_dat_code;
class qv_dat_script;

class qv_scr_object {
public:
    qv_scr_object();
    // Clears the user object's native pointer and gives back every hold, as Delete() does.
    virtual ~qv_scr_object();

    virtual int TypeID() = 0;
    // New code for this object; the base ignores it.
    virtual void LiveUpdate(qv_dat_code* code);

    // Life cycle; a derived class calls the base first.
    int Create(qv_scr_object* owner);
    void Name(qv_string const& name);
    qv_string& Name() { return m_name; }
    // Releases the script side: the user object forgets this object and both holds are given back.
    void Delete();

    // Script side (the host must exist).
    gmTableObject* Table() { return Current(m_tableGeneration) ? m_table : MakeTable(); }
    // The table made under the living host, or null: collector hooks may not allocate one.
    gmTableObject* ExistingTable() const { return Current(m_tableGeneration) ? m_table : nullptr; }
    gmUserObject* User() { return Current(m_userGeneration) ? m_user : MakeUser(); }
    gmVariable GetVariable(gmVariable& key) { return Table()->Get(key); }
    void SetVariable(gmVariable& key, gmVariable& value);
    void LoadTableData(gmTableObject* table);
    void LoadCodeData(qv_dat_code* code);
    void LoadScriptData(qv_dat_script* script);

    // The per-frame update function, chosen by name (re-resolved after new code) or directly.
    void UpdateFunc(gmStringObject* name);
    void UpdateFunc(gmFunctionObject* function);
    void RefreshUpdateFunc();
    gmFunctionObject* UpdateFunction() {
        return Current(m_updateGeneration) ? m_updateFunction : nullptr;
    }
    // The name the update function was chosen by (empty when chosen directly or unresolved).
    qv_string const& UpdateFunctionName() const;
    // Runs the update function once; see the source for the wait after a failed run.
    void Update();
    // Asks the cache for what Update() reads of the object (a hint: it never faults).
    static void PrefetchUpdate(qv_scr_object const* object) {
        __builtin_prefetch(&object->m_updateFunction);
        __builtin_prefetch(&object->m_tableGeneration);
    }

    // Calls of script functions with `this` bound to User(), at once or queued into the next step.
    int ExecuteFunction(gmFunctionObject* function, gmVariable* result, int count,
                        gmUserObject** arguments, bool queue);
    int ExecuteFunction(gmStringObject* name, gmVariable* result, int count,
                        gmUserObject** arguments, bool queue);
    int ExecuteString(qv_string& text, gmVariable& result, bool queue);
    int CallFunction(char const* name, gmVariable* result, std::list<gmVariable>* arguments,
                     bool queue);
    int CallFunction(char const* name, gmVariable& result, gmUserObject* argument, bool queue);
    int CallFunction(char const* name, gmVariable& result, gmTableObject* argument, bool queue);
    int CallFunction(char const* name, gmVariable& result, gmVariable& argument, bool queue);

    // Set when the owning list is to delete this object right after its own update.
    bool m_deletePending;
    // While set, the table and user object are held by the host program (false for vectors).
    bool m_engineOwned;
    // Cleared by a failed update, set by a live code update for this object.
    bool m_resume;
    // Set once a list's name index holds this object: its renames then make the indexes stale.
    bool m_nameIndexed;

    // Moves on with every rename of an object that a name index holds (any thread may rename).
    static unsigned long NameEpoch();
    // The generation of the living script host (0 when none), kept by the host.
    static unsigned long LiveGeneration() { return s_liveGeneration; }
    static void LiveGeneration(unsigned long generation) { s_liveGeneration = generation; }

private:
    // What only some objects need, made on first use: the holds of an engine-owned object's
    // table and user object, and the update function's hold and name. Vectors, which scripts
    // make by the thousand and the collector frees, never need it.
    struct holds {
        qv_string updateName;
        gmGCRoot<gmTableObject> table;
        gmGCRoot<gmUserObject> user;
        gmGCRoot<gmFunctionObject> update;
    };

    bool Current(unsigned long generation) const {
        return generation != 0 && generation == s_liveGeneration;
    }
    holds& Holds() {
        if (!m_holds) m_holds.reset(new holds);
        return *m_holds;
    }
    gmTableObject* MakeTable();
    gmUserObject* MakeUser();
    int RunCall(gmFunctionObject* function, gmVariable* result, gmVariable const* argument,
                bool queue);

    static unsigned long s_liveGeneration;
    // The most arguments a queued call hands over without a thread of its own.
    static constexpr int kQueuedArguments = 8;

    // What every frame's update reads comes first, to share the object's first cache line.
    gmFunctionObject* m_updateFunction;
    gmUserObject* m_user;
    gmTableObject* m_table;
    // The host generation each reference was made under (0: none).
    unsigned long m_updateGeneration;
    unsigned long m_userGeneration;
    unsigned long m_tableGeneration;
    std::unique_ptr<holds> m_holds;

protected:
    qv_string m_name;
};
