// gmFunctionObject: a script function (code, constants and debug data taken from a validated
// library) or a native function. Immutable once made; its constants keep the strings and
// functions they name alive.
#pragma once

#include "gmConfig.h"

#include "gmObject.h"
#include "gmVariable.h"

struct gmFunctionCode;

class gmFunctionObject : public gmObject
{
public:
  bool IsNative() const { return m_native != nullptr; }
  // The debug name of a script function, a native's registered name, or "?" when unknown.
  const char* GetName() const;
  gmCFunction GetNativeFunction() const { return m_native; }
  const void* GetUserData() const { return m_userData; }
  // The number of declared parameters of a script function (0 for a native).
  int GetNumParams() const;

public: // the machine's own state and helpers: hosts use only what is above
  gmFunctionObject() : gmObject(5 /* GM_FUNCTION */), m_native(nullptr), m_userData(nullptr),
                       m_nativeName(nullptr), m_code(nullptr) {}
  ~gmFunctionObject() {}

  gmCFunction m_native;
  const void* m_userData;
  gmStringObject* m_nativeName;
  gmFunctionCode* m_code; // script functions only; owned
};
