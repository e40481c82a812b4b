// Memory streams. gmStreamBufferDynamic owns growable bytes; gmStreamBufferStatic is a
// read-only view of bytes someone else owns (a cooked library run in place).
#pragma once

#include "gmStream.h"

class gmStreamBufferDynamic : public gmStream
{
public:
  gmStreamBufferDynamic();
  ~gmStreamBufferDynamic() override;
  gmStreamBufferDynamic(const gmStreamBufferDynamic&) = delete;
  gmStreamBufferDynamic& operator=(const gmStreamBufferDynamic&) = delete;

  gmuint32 Read(void* buffer, gmuint32 n) override;
  gmuint32 Write(const void* buffer, gmuint32 n) override;
  bool Seek(gmuint32 pos) override
  {
    if (pos > m_size) return false;
    m_cursor = pos;
    return true;
  }
  gmuint32 Tell() const override { return m_cursor; }
  gmuint32 GetSize() const override { return m_size; }
  const gmuint8* GetData() const override { return m_size ? m_data : nullptr; }
  gmuint8* GetData() { return m_size ? m_data : nullptr; }

  // New size; added bytes are zero, the cursor is clamped to the size.
  void Resize(gmuint32 size);
  // Adds n bytes at the end that the caller fills (they are not cleared); null, with nothing
  // added, when n is 0 or the bytes cannot be had.
  gmuint8* Extend(gmuint32 n);
  // Empties the buffer (size and cursor 0).
  void Reset();
  // Hands the memory of the content over (from malloc: the taker frees it, null when there is
  // none) and leaves the buffer empty, as new.
  gmuint8* TakeData();

private:
  bool Reserve(gmuint32 capacity);

  gmuint8* m_data;
  gmuint32 m_size;
  gmuint32 m_capacity;
  gmuint32 m_cursor;
};

class gmStreamBufferStatic : public gmStream
{
public:
  gmStreamBufferStatic() : m_data(nullptr), m_size(0), m_cursor(0) {}
  gmStreamBufferStatic(const void* data, gmuint32 size) { Open(data, size); }

  // Views size bytes at data (not copied; they must outlive the reads), cursor at 0.
  void Open(const void* data, gmuint32 size);

  gmuint32 Read(void* buffer, gmuint32 n) override;
  // A view is read-only: writes write nothing.
  gmuint32 Write(const void*, gmuint32) override { return 0; }
  bool Seek(gmuint32 pos) override;
  gmuint32 Tell() const override { return m_cursor; }
  gmuint32 GetSize() const override { return m_size; }
  const gmuint8* GetData() const override { return m_size ? m_data : nullptr; }

private:
  const gmuint8* m_data;
  gmuint32 m_size;
  gmuint32 m_cursor;
};
