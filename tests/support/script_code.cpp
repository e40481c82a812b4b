/*
 * Lets a test run source on an engine object and read back what it stored. Field allocates its key
 * on the current host's machine, so `_qv_script` must be set first.
 */
#include "script_code.h"

#include <gmMachine.h>

#include "core/qv_scr_object.h"
#include "core/qv_script.h"
#include "core/qv_string.h"
#include "data/qv_dat_code.h"

namespace qv_test {

bool RunCode(qv_scr_object& object, char const* source) {
    qv_dat_code code(nullptr, "code");
    qv_string text(source);
    code.Load(text);
    if (!code.HasCode()) return false;
    object.LoadCodeData(&code);
    return true;
}

gmVariable Field(qv_scr_object& object, char const* name) {
    gmVariable key(_qv_script->Machine()->AllocStringObject(name));
    return object.GetVariable(key);
}

}  // namespace qv_test
