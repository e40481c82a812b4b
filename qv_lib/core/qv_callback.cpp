/*
 * Keeps the slots as two parallel arrays, one of functions and one of objects, which registering
 * overwrites as a pair and raising reads as a pair.
 */
#include "core/qv_callback.h"

namespace qv {

namespace {

bool Valid(callback_type slot) { return slot >= 0 && slot < kCallbackCount; }

}  // namespace

void RegisterCallback(callback_type slot, callback_function function, qv_scr_object* object) {
    if (!Valid(slot)) return;
    callbackFunctions[slot] = function;
    callbackObjects[slot] = object;
}

void ExecuteCallback(callback_type slot, void* data) {
    if (!Valid(slot) || !callbackFunctions[slot]) return;
    callbackFunctions[slot](data, callbackObjects[slot]);
}

void UnregisterCallbacks(qv_scr_object* object) {
    // A null object would match slots registered without one and wipe their functions.
    if (!object) return;
    for (int slot = 0; slot < kCallbackCount; ++slot) {
        if (callbackObjects[slot] != object) continue;
        callbackFunctions[slot] = nullptr;
        callbackObjects[slot] = nullptr;
    }
}

}  // namespace qv
