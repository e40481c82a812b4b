// The engine's objects built before main, in one translation unit so that they are constructed
// in this order and destroyed in the reverse: the shared empty string, the vector pool, the
// callback slots, then the data root (which may hold strings and vectors until it is gone), then
// the empty music file that the music stream hands out while it has no track.

#include "core/qv_callback.h"
#include "core/qv_string.h"
#include "core/qv_vector.h"
#include "data/qv_data.h"

qv_string qv::NULLstring;

qv_pool qv_vector::pool(qv_vector::kPoolBlocks, sizeof(qv_vector));

qv::callback_function qv::callbackFunctions[qv::kCallbackCount] = {};
qv_scr_object* qv::callbackObjects[qv::kCallbackCount] = {};

qv_data qv::data;

qv_dat_music qv_dat_music::nullmusic(nullptr);
