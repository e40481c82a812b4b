// gmStringObject: an immutable, interned string. One object per distinct byte sequence in a
// machine, so strings compare by pointer; the hash (h = h * 33 + signed byte, from 0) is
// computed once at interning. Text is stored inline, NUL-terminated.
#pragma once

#include "gmConfig.h"

#include "gmObject.h"

class gmStringObject : public gmObject
{
public:
  const char* GetString() const { return m_text; }
  int GetLength() const { return m_length; }
  gmuint32 GetHash() const { return m_hash; }

  // The hash of the first len bytes of text, as interning computes it.
  static gmuint32 Hash(const char* text, int len);

public: // the machine's own state and helpers: hosts use only what is above
  gmStringObject(const char* text, int len, gmuint32 hash);
  ~gmStringObject() {}

  gmint32 m_length;
  gmuint32 m_hash;
  char m_text[1]; // m_length bytes and a NUL, allocated with the object
};
