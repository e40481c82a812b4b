#pragma once
// The engine-wide names of namespace qv that the foundation gives every subsystem: the shared
// empty string, the UTF-8 conversions and the callback slots. The data root (qv::data), the
// project list and the network service are declared with their classes.

#include "core/qv_callback.h"
#include "core/qv_string.h"
#include "core/utf8.h"
