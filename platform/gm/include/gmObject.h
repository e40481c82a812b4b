// gmObject: the 16-byte header every collected object starts with (collector link, type number,
// colour, flags). Objects are made only by their gmMachine, never move, and are freed by its
// collector or its destructor. Used on the machine's thread only.
#pragma once

#include "gmConfig.h"

class gmObject
{
public:
  // The object's type number (GM_STRING, GM_TABLE, GM_FUNCTION or a user type).
  int GetType() const { return m_type; }

protected:
  gmObject(int type) : m_gcNext(nullptr), m_type(type), m_colour(0), m_flags(0), m_spare(0) {}
  ~gmObject() {}
  gmObject(const gmObject&) = delete;
  gmObject& operator=(const gmObject&) = delete;

public: // the machine's own state and helpers: hosts use only what is above
  gmObject* m_gcNext;
  gmint32 m_type;
  gmuint8 m_colour;
  gmuint8 m_flags; // collector bits (queued grey)
  gmuint16 m_spare;
};
