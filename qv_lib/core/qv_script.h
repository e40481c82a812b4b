#pragma once
// qv_script: the one script host of the process. It owns the script machine (created by the
// constructor with every engine type registered and the global `Data` set, destroyed by Delete())
// and reaches it for every script operation of the engine through `_qv_script`. Each host gets a
// new generation number, by which engine objects tell their script references from stale ones.
// Created on the main thread at start-up, used afterwards only by the engine update thread.

#include <gmMachine.h>

#include "core/qv_pro_object.h"
#include "core/qv_string.h"

class qv_script : public qv_pro_object {
public:
    static const int typeID = 11;

    qv_script();
    ~qv_script();
    qv_script(qv_script const&) = delete;
    qv_script& operator=(qv_script const&) = delete;

    int TypeID() { return typeID; }
    int Create(qv_scr_object* owner);
    // Releases the host's own script side, then destroys the machine with every script object.
    void Delete();

    // One machine step of 1 ms: script time advances one millisecond per engine frame.
    void Update();
    // Copies every entry of the machine's log into the engine log, in order, and empties it.
    void HandleErrors();
    // Runs the function on a new thread with `this` bound to `self`, now or in the next step.
    int ExecuteFunction(gmFunctionObject* function, gmVariable* self, bool now);

    // Hooks that do nothing.
    int CompileFile(char const* path);
    int ExecuteByteCodeFile(char const* path);
    int ExecuteFile(char const* path, bool now);

    gmMachine* Machine() { return m_machine; }
    qv_string& Version() { return m_version; }

    // The generation of the living host (0 when none): references made under another one are stale.
    static unsigned long Generation();

    // Writes a text into a buffer of the given length as the table's text form ({key=value,...}).
    static void TableToText(gmMachine* machine, gmObject* table, char* buffer, int length);

private:
    gmDebugger m_debugger;
    gmMachine* m_machine;
    qv_string m_version;
    unsigned long m_generation;
};

// The host; null before the first host is built and after its Delete().
extern qv_script* _qv_script;

namespace qv {

// Asks the script machine to stop, from any thread (the player's watcher, when script that never
// yields holds the engine): the running script ends at its next safe point with a log line and
// later runs return at once. The request holds for the rest of the process, so a machine made
// afterwards is stopped from its start.
void RequestScriptStop();

}  // namespace qv
