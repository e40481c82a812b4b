#pragma once
// qv_net_debugger: the script debugger the network service holds. Break reports a script compile
// error to the engine log; it needs no state, so it is static and safe to call at any time.
// Used on the thread that loads data and runs the network step.

#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_net_debugger : public qv_scr_object {
public:
    static const int typeID = 47;

    int TypeID() { return typeID; }

    // Writes "file ", file, " : line ", the line, "\n" and the message as six log writes.
    static void Break(qv_string& file, int line, qv_string& message);
};
