/*
 * Stores object references in a variable under a matching type tag, reads them back only when the
 * tag fits, and turns values into text or compares them. The setters pair a null pointer with
 * GM_NULL, and the getters rely on that pairing: they check the tag, then cast without testing the
 * pointer. AsString passes its work to gmValueText, which cuts text to the caller's buffer and
 * returns the length written.
 */
#include "gmVariable.h"

#include "gmMachineImpl.h"

#include <cstdio>
#include <cstring>

void gmVariable::SetString(gmStringObject* s)
{
  SetRef(s ? GM_STRING : GM_NULL, s);
}

void gmVariable::SetTable(gmTableObject* t)
{
  SetRef(t ? GM_TABLE : GM_NULL, t);
}

void gmVariable::SetFunction(gmFunctionObject* f)
{
  SetRef(f ? GM_FUNCTION : GM_NULL, f);
}

void gmVariable::SetUser(gmUserObject* u)
{
  // An object tagged below GM_USER would be read back as a built-in type, so it is stored as null.
  if (!u || u->GetType() < GM_USER)
  {
    Nullify();
    return;
  }
  SetRef(u->GetType(), u);
}

gmStringObject* gmVariable::GetStringObjectSafe() const
{
  return m_type == GM_STRING ? static_cast<gmStringObject*>(m_value.m_ref) : nullptr;
}

gmTableObject* gmVariable::GetTableObjectSafe() const
{
  return m_type == GM_TABLE ? static_cast<gmTableObject*>(m_value.m_ref) : nullptr;
}

gmFunctionObject* gmVariable::GetFunctionObjectSafe() const
{
  return m_type == GM_FUNCTION ? static_cast<gmFunctionObject*>(m_value.m_ref) : nullptr;
}

gmUserObject* gmVariable::GetUserObjectSafe() const
{
  return m_type >= GM_USER ? static_cast<gmUserObject*>(m_value.m_ref) : nullptr;
}

gmUserObject* gmVariable::GetUserObjectSafe(int type) const
{
  // The GM_USER bound stops a request for, say, GM_STRING from casting a string to gmUserObject.
  return (type >= GM_USER && m_type == type) ? static_cast<gmUserObject*>(m_value.m_ref) : nullptr;
}

void* gmVariable::GetUserSafe(int type) const
{
  gmUserObject* u = GetUserObjectSafe(type);
  return u ? u->m_user : nullptr;
}

const char* gmVariable::GetCStringSafe(const char* def) const
{
  return m_type == GM_STRING ? static_cast<gmStringObject*>(m_value.m_ref)->GetString() : def;
}

const char* gmVariable::AsString(gmMachine* machine, char* buf, int size) const
{
  // Here buf is left untouched, so callers must use the returned pointer.
  if (!buf || size <= 0) return "";
  gmValueText(machine, *this, buf, size);
  return buf;
}

static int CopyText(const char* text, char* buf, int size)
{
  int len = (int)strlen(text);
  // Needs size of at least 1, which gmValueText ensures; "function" with size 5 becomes "func".
  if (len > size - 1) len = size - 1;
  memcpy(buf, text, (size_t)len);
  buf[len] = 0;
  return len;
}

int gmValueText(gmMachine* machine, const gmVariable& v, char* buf, int size)
{
  if (size <= 0) return 0;
  buf[0] = 0;
  switch (v.m_type)
  {
  case GM_NULL: return CopyText("null", buf, size);
  case GM_INT:
  {
    int n = snprintf(buf, (size_t)size, "%d", v.m_value.m_int);
    // snprintf returns the untruncated length: 12345 with size 4 writes "123" and gives 5, so 3 is
    // returned.
    return n < size ? n : size - 1;
  }
  case GM_FLOAT:
  {
    int n = snprintf(buf, (size_t)size, "%g", (double)v.m_value.m_float);
    return n < size ? n : size - 1;
  }
  case GM_STRING:
  {
    const gmStringObject* s = static_cast<const gmStringObject*>(v.m_value.m_ref);
    int len = s->GetLength() < size - 1 ? s->GetLength() : size - 1;
    memcpy(buf, s->GetString(), (size_t)len);
    buf[len] = 0;
    return len;
  }
  case GM_FUNCTION: return CopyText("function", buf, size);
  default: break;
  }
  gmAsStringCallback cb = machine ? machine->GetAsStringCallback(v.m_type) : nullptr;
  // Runs before the "table" fallback, so a callback can replace that text; functions have already
  // returned.
  if (cb && v.m_type >= GM_TABLE)
  {
    buf[0] = 0;
    cb(machine, v.m_value.m_ref, buf, size);
    // Keeps strlen inside the buffer even if the callback left no terminator.
    buf[size - 1] = 0;
    return (int)strlen(buf);
  }
  if (v.m_type == GM_TABLE) return CopyText("table", buf, size);
  return CopyText(machine ? machine->GetTypeName(v.m_type) : "?", buf, size);
}

bool gmValuesEqual(const gmVariable& a, const gmVariable& b)
{
  // Mixed numbers must come before the type test, or 2 and 2.0 would be unequal.
  if (a.m_type == GM_INT && b.m_type == GM_FLOAT) return (gmfloat)a.m_value.m_int == b.m_value.m_float;
  if (a.m_type == GM_FLOAT && b.m_type == GM_INT) return a.m_value.m_float == (gmfloat)b.m_value.m_int;
  if (a.m_type != b.m_type) return false;
  switch (a.m_type)
  {
  case GM_NULL: return true;
  case GM_INT: return a.m_value.m_int == b.m_value.m_int;
  case GM_FLOAT: return a.m_value.m_float == b.m_value.m_float;
  // Compares identity: two tables with the same contents are unequal.
  default: return a.m_value.m_ref == b.m_value.m_ref;
  }
}
