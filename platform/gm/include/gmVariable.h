// gmVariable: one script value, 16 bytes, type number plus payload. Values are copied freely;
// a reference value keeps its object alive only while the collector can see the value
// (a thread stack, a table, a hold). Used on the machine's thread only.
#pragma once

#include "gmConfig.h"

#include <cstring>

class gmMachine;
class gmObject;
class gmStringObject;
class gmTableObject;
class gmFunctionObject;
class gmUserObject;
class gmThread;

// Type numbers. User types are numbered from GM_USER in order of creation.
enum gmType
{
  GM_NULL = 0,
  GM_INT = 1,
  GM_FLOAT = 2,
  GM_STRING = 3,
  GM_TABLE = 4,
  GM_FUNCTION = 5,
  GM_STATE = 6,
  GM_USER = 7,
};

// Results of native functions. Only the machine library's own natives return the GM_SYS_ ones.
enum gmNativeResult
{
  GM_OK = 0,
  GM_EXCEPTION = -1,
  GM_SYS_YIELD = -2,
  GM_SYS_SLEEP = -3,
  GM_SYS_BLOCK = -4,
  GM_SYS_KILL = -5,
};

struct gmVariable
{
  gmint32 m_type;
  // Written together with m_type, so that every setter stores a value as two whole 8-byte
  // words: a copy that reads the words back right away then takes them straight from the
  // stores instead of waiting for them to reach the cache.
  gmint32 m_pad;
  union
  {
    gmint32 m_int;
    gmfloat m_float;
    gmObject* m_ref;
    gmuint64 m_bits;
  } m_value;

  gmVariable() { Nullify(); }
  explicit gmVariable(gmint32 i) { SetInt(i); }
  explicit gmVariable(gmfloat f) { SetFloat(f); }
  explicit gmVariable(gmStringObject* s) { SetString(s); }
  explicit gmVariable(gmTableObject* t) { SetTable(t); }
  explicit gmVariable(gmFunctionObject* f) { SetFunction(f); }
  explicit gmVariable(gmUserObject* u) { SetUser(u); }
  gmVariable(gmint32 type, gmObject* ref) { SetRef(type, ref); }

  void Nullify() { Store(GM_NULL, 0); }
  void SetInt(gmint32 i) { Store(GM_INT, Bits(&i)); }
  void SetFloat(gmfloat f) { Store(GM_FLOAT, Bits(&f)); }
  // A reference value of the given type number.
  void SetRef(gmint32 type, gmObject* ref)
  {
    gmuint64 bits = 0;
    std::memcpy(&bits, &ref, sizeof ref);
    Store(type, bits);
  }
  // A null pointer gives a null value.
  void SetString(gmStringObject* s);
  void SetTable(gmTableObject* t);
  void SetFunction(gmFunctionObject* f);
  // The value takes the object's type number; an object of type 0 reads as null.
  void SetUser(gmUserObject* u);

  bool IsNull() const { return m_type == GM_NULL; }
  bool IsInt() const { return m_type == GM_INT; }
  bool IsFloat() const { return m_type == GM_FLOAT; }
  bool IsNumber() const { return m_type == GM_INT || m_type == GM_FLOAT; }
  bool IsString() const { return m_type == GM_STRING; }
  bool IsTable() const { return m_type == GM_TABLE; }
  bool IsFunction() const { return m_type == GM_FUNCTION; }
  bool IsUser() const { return m_type >= GM_USER; }
  bool IsReference() const { return m_type >= GM_STRING; }

  // Raw accessors: only for a value known to be of that kind.
  gmint32 GetInt() const { return m_value.m_int; }
  gmfloat GetFloat() const { return m_value.m_float; }

  // Safe accessors: 0 or null for a value of another kind; GetFloatSafe converts ints.
  gmint32 GetIntSafe() const { return m_type == GM_INT ? m_value.m_int : 0; }
  gmfloat GetFloatSafe() const
  {
    return m_type == GM_FLOAT ? m_value.m_float : (m_type == GM_INT ? (gmfloat)m_value.m_int : 0.0f);
  }
  gmStringObject* GetStringObjectSafe() const;
  gmTableObject* GetTableObjectSafe() const;
  gmFunctionObject* GetFunctionObjectSafe() const;
  gmUserObject* GetUserObjectSafe() const;
  // The user object only when the value is of exactly this user type.
  gmUserObject* GetUserObjectSafe(int type) const;
  // The native pointer of a user value of exactly this type, else null.
  void* GetUserSafe(int type) const;
  // The text of a string value, else def.
  const char* GetCStringSafe(const char* def = nullptr) const;

  // Truth: false for null, int 0 and float +-0.0.
  bool IsTrue() const
  {
    return !(m_type == GM_NULL || (m_type == GM_INT && m_value.m_int == 0) ||
             (m_type == GM_FLOAT && m_value.m_float == 0.0f));
  }

  // The value's text form, cut to fit size bytes (always NUL-terminated when size > 0).
  // Returns the text, which is either buf or a string object's own text.
  const char* AsString(gmMachine* machine, char* buf, int size) const;

private:
  // The whole value in two 8-byte stores: the type number with m_pad, then the payload.
  void Store(gmint32 type, gmuint64 bits)
  {
    const gmuint64 head = (gmuint32)type;
    std::memcpy(reinterpret_cast<char*>(this), &head, 8);
    m_value.m_bits = bits;
  }
  // A 4-byte payload as the union's whole word (the rest zero).
  static gmuint64 Bits(const void* four)
  {
    gmuint64 bits = 0;
    std::memcpy(&bits, four, 4);
    return bits;
  }
};

static_assert(sizeof(gmVariable) == 16, "a script value is 16 bytes");

// Native function and handler signatures the machine calls.
typedef int (*gmCFunction)(gmThread* thread);
typedef void (*gmOperatorFunction)(gmThread* thread, gmVariable* operands);

struct gmFunctionEntry
{
  const char* m_name;
  gmCFunction m_function;
  const void* m_userData;
};
