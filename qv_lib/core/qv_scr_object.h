#pragma once
// qv_scr_object: the base of every engine object that scripts can see. It owns the object's
// name, and the script table and user object it creates on first use; while the engine-owned
// flag is set both are held for the collector, and every reference is checked against the script
// host that made it, so an object that outlives its host touches nothing freed and a later host
// makes new ones. Used only on the thread that runs the engine frame (start-up: main thread).

#include <list>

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
    gmTableObject* Table();
    // The table made under the living host, or null: collector hooks may not allocate one.
    gmTableObject* ExistingTable() const { return Current(m_tableGeneration) ? m_table : nullptr; }
    gmUserObject* User();
    gmVariable GetVariable(gmVariable& key);
    void SetVariable(gmVariable& key, gmVariable& value);
    void LoadTableData(gmTableObject* table);
    void LoadCodeData(qv_dat_code* code);
    void LoadScriptData(qv_dat_script* script);

    // The per-frame update function, chosen by name (re-resolved after new code) or directly.
    void UpdateFunc(gmStringObject* name);
    void UpdateFunc(gmFunctionObject* function);
    void RefreshUpdateFunc();
    gmFunctionObject* UpdateFunction();
    qv_string& UpdateFunctionName() { return m_updateName; }
    // Runs the update function once; see the source for the wait after a failed run.
    void Update();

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

protected:
    qv_string m_name;

private:
    bool Current(unsigned long generation) const;
    int RunCall(gmFunctionObject* function, gmVariable* result, gmVariable const* argument,
                bool queue);

    gmTableObject* m_table;
    gmUserObject* m_user;
    gmFunctionObject* m_updateFunction;
    qv_string m_updateName;
    // The host generation each reference was made under (0: none).
    unsigned long m_tableGeneration;
    unsigned long m_userGeneration;
    unsigned long m_updateGeneration;
    gmGCRoot<gmTableObject> m_tableHold;
    gmGCRoot<gmUserObject> m_userHold;
    gmGCRoot<gmFunctionObject> m_updateHold;
};
