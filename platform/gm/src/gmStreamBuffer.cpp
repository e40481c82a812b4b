/*
 * Keeps bytes in memory behind a read and write cursor: the dynamic buffer owns a block that grows
 * on demand, the static one reads memory that belongs to the caller. Both keep the cursor at or
 * below the size, which ReadSpan relies on when it subtracts them.
 */
#include "gmStreamBuffer.h"

#include <cstdlib>
#include <cstring>

void gmStream::SetEndianOnWrite(gmEndian endian)
{
  const gmuint16 probe = 1;
  bool littleHost = *reinterpret_cast<const gmuint8*>(&probe) == 1;
  // Swapping is needed when the wanted order differs from the host's: big on a little-endian host
  // gives true == true, little on the same host gives false == true.
  if (endian == GM_ENDIAN_NATIVE) m_swapEndianOnWrite = false;
  else m_swapEndianOnWrite = (endian == GM_ENDIAN_BIG) == littleHost;
}

gmStreamBufferDynamic::gmStreamBufferDynamic() : m_data(nullptr), m_size(0), m_capacity(0), m_cursor(0) {}

gmStreamBufferDynamic::~gmStreamBufferDynamic() { free(m_data); }

bool gmStreamBufferDynamic::Reserve(gmuint32 capacity)
{
  if (capacity <= m_capacity) return true;
  // Doubles from 64, so a request for 100 gives 128. The 64-bit type keeps the doubling from
  // wrapping before the clamp.
  gmuint64 cap = m_capacity ? m_capacity : 64;
  while (cap < capacity) cap *= 2;
  if (cap > 0xFFFFFFFFull) cap = 0xFFFFFFFFull;
  void* p = realloc(m_data, (size_t)cap);
  // A failed realloc leaves the old block valid, so the contents survive.
  if (!p) return false;
  m_data = static_cast<gmuint8*>(p);
  m_capacity = (gmuint32)cap;
  return true;
}

// Both buffers read alike: a short read takes what is left, moves to the end and reports it.
static gmuint32 ReadSpan(const gmuint8* data, gmuint32 size, gmuint32& cursor, void* buffer, gmuint32 n,
                         bool& shortRead)
{
  gmuint32 left = size - cursor;
  // Comparing with what is left avoids an overflow in cursor + n. With size 10 and cursor 8, a
  // read of 4 takes 2.
  shortRead = n > left;
  gmuint32 take = shortRead ? left : n;
  if (take && buffer) memcpy(buffer, data + cursor, take);
  cursor += take;
  return take;
}

gmuint32 gmStreamBufferDynamic::Read(void* buffer, gmuint32 n)
{
  bool shortRead;
  gmuint32 take = ReadSpan(m_data, m_size, m_cursor, buffer, n, shortRead);
  if (shortRead) SetEndOfData();
  return take;
}

// Writes all n bytes at the cursor or none, overwriting what is there and growing the size only
// past the old end.
gmuint32 gmStreamBufferDynamic::Write(const void* buffer, gmuint32 n)
{
  if (n == 0 || !buffer) return 0;
  if ((gmuint64)m_cursor + n > 0xFFFFFFFFull) return 0;
  gmuint32 end = m_cursor + n;
  if (!Reserve(end)) return 0;
  memcpy(m_data + m_cursor, buffer, n);
  m_cursor = end;
  if (end > m_size) m_size = end;
  return n;
}

void gmStreamBufferDynamic::Resize(gmuint32 size)
{
  if (size > m_size)
  {
    if (!Reserve(size)) return;
    memset(m_data + m_size, 0, size - m_size);
  }
  m_size = size;
  if (m_cursor > m_size) m_cursor = m_size;
}

// Adds n uninitialized bytes at the end without moving the cursor. The pointer holds only until
// the block is next reallocated.
gmuint8* gmStreamBufferDynamic::Extend(gmuint32 n)
{
  if (n == 0 || (gmuint64)m_size + n > 0xFFFFFFFFull || !Reserve(m_size + n)) return nullptr;
  gmuint8* added = m_data + m_size;
  m_size += n;
  return added;
}

// Keeps the allocated block for reuse.
void gmStreamBufferDynamic::Reset()
{
  m_size = 0;
  m_cursor = 0;
  ClearEndOfData();
}

// Hands the block to the caller, who must release it with free(), as it came from realloc.
gmuint8* gmStreamBufferDynamic::TakeData()
{
  gmuint8* data = m_data;
  m_data = nullptr;
  m_size = 0;
  m_capacity = 0;
  m_cursor = 0;
  ClearEndOfData();
  return data;
}

void gmStreamBufferStatic::Open(const void* data, gmuint32 size)
{
  m_data = static_cast<const gmuint8*>(data);
  m_size = data ? size : 0;
  m_cursor = 0;
  ClearEndOfData();
}

gmuint32 gmStreamBufferStatic::Read(void* buffer, gmuint32 n)
{
  bool shortRead;
  gmuint32 take = ReadSpan(m_data, m_size, m_cursor, buffer, n, shortRead);
  if (shortRead) SetEndOfData();
  return take;
}

bool gmStreamBufferStatic::Seek(gmuint32 pos)
{
  if (pos > m_size) return false;
  m_cursor = pos;
  return true;
}
