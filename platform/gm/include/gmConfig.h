// Fixed-width types and small constants shared by every part of the script machine.
// Nothing here owns state; any thread may include it.
#pragma once

#include <cstdint>

typedef int32_t gmint32;
typedef uint32_t gmuint32;
typedef int64_t gmint64;
typedef uint64_t gmuint64;
typedef int16_t gmint16;
typedef uint16_t gmuint16;
typedef int8_t gmint8;
typedef uint8_t gmuint8;
typedef float gmfloat;

// Byte orders a stream can be told to write in.
enum gmEndian
{
  GM_ENDIAN_LITTLE = 0,
  GM_ENDIAN_BIG = 1,
  GM_ENDIAN_NATIVE = 2,
};

// Commands the machine sends to its host's callback.
enum gmMachineCommand
{
  MC_NONE = 0,
  MC_THREAD_EXCEPTION = 1, // data: the failing gmThread*
  MC_THREAD_STOPPED = 2,   // data: the gmThread* that a stop request ended
};

