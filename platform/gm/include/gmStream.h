// gmStream: a byte stream with one cursor shared by reading and writing, an end-of-data flag
// set by a short read, and the byte-order switch its users consult when they write numbers.
// A stream is used by one thread at a time.
#pragma once

#include "gmConfig.h"

class gmStream
{
public:
  gmStream() : m_swapEndianOnWrite(false), m_endOfData(false) {}
  virtual ~gmStream() {}

  // Reads up to n bytes at the cursor; a short read takes what is left, moves the cursor to
  // the end and sets the end-of-data flag. Returns the bytes read.
  virtual gmuint32 Read(void* buffer, gmuint32 n) = 0;
  // Writes n bytes at the cursor (overwriting, then extending). Returns the bytes written.
  virtual gmuint32 Write(const void* buffer, gmuint32 n) = 0;
  // Moves the cursor; false (cursor unchanged) when pos is past the end.
  virtual bool Seek(gmuint32 pos) = 0;
  virtual gmuint32 Tell() const = 0;
  virtual gmuint32 GetSize() const = 0;
  // The whole content, or null when empty.
  virtual const gmuint8* GetData() const = 0;

  bool IsEndOfData() const { return m_endOfData; }
  void ClearEndOfData() { m_endOfData = false; }

  // Big-endian on a little-endian processor turns swapping on; little-endian or native off.
  void SetEndianOnWrite(gmEndian endian);
  bool GetSwapEndianOnWrite() const { return m_swapEndianOnWrite; }

protected:
  void SetEndOfData() { m_endOfData = true; }

private:
  bool m_swapEndianOnWrite;
  bool m_endOfData;
};
