#pragma once
// Callback slots: six global entries, each a C function and the engine object it is called
// with, through which the network code notifies an object without knowing its class. Written
// and raised on the update thread only, so they take no lock. An object that registered clears
// its slots with UnregisterCallbacks before it dies, so no reply reaches a deleted object.

class qv_scr_object;

namespace qv {

enum callback_type {
    kCallbackUnused0 = 0,
    kCallbackPeerDeleted = 1,     // data: the peer whose connection went away
    kCallbackUnused2 = 2,
    kCallbackUnused3 = 3,
    kCallbackOnlineCreated = 4,   // data: int* of the new account's "user_id"
    kCallbackOnlineConnected = 5, // data: int* of the connected account's "user_id"
    kCallbackCount = 6
};

typedef void (*callback_function)(void* data, qv_scr_object* object);

// Replaces what the slot held.
void RegisterCallback(callback_type slot, callback_function function, qv_scr_object* object);
// Calls the slot's function with (data, its object) on this thread; nothing when it is empty.
void ExecuteCallback(callback_type slot, void* data);
// Empties every slot that holds the object.
void UnregisterCallbacks(qv_scr_object* object);

// The slots themselves (defined with the other start-up globals); empty at load.
extern callback_function callbackFunctions[kCallbackCount];
extern qv_scr_object* callbackObjects[kCallbackCount];

}  // namespace qv
