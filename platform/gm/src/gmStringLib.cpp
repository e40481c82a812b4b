#include "gmStringLib.h"

#include "gmMachine.h"

#include <cctype>
#include <cstring>
#include <string>

// Every method reads its string from `this`; strings are immutable, so the case methods
// return new ones.

namespace
{

const gmStringObject* Self(gmThread* thread) { return thread->GetThis()->GetStringObjectSafe(); }

int FailNotString(gmThread* thread, const char* name)
{
  thread->GetMachine()->GetLog().LogEntry("%s: expecting a string", name);
  return GM_EXCEPTION;
}

int NativeLength(gmThread* thread)
{
  const gmStringObject* s = Self(thread);
  if (!s) return FailNotString(thread, "Length");
  thread->PushInt(s->GetLength());
  return GM_OK;
}

template <int (*F)(int)>
int ChangeCase(gmThread* thread, const char* name)
{
  const gmStringObject* s = Self(thread);
  if (!s) return FailNotString(thread, name);
  std::string text(s->GetString(), (size_t)s->GetLength());
  for (char& c : text) c = (char)F((unsigned char)c);
  thread->PushNewString(text.data(), (int)text.size());
  return GM_OK;
}

int NativeUpper(gmThread* t) { return ChangeCase<std::toupper>(t, "Upper"); }
int NativeLower(gmThread* t) { return ChangeCase<std::tolower>(t, "Lower"); }

// Find(text): the byte index of the first occurrence, or -1.
int NativeFind(gmThread* thread)
{
  const gmStringObject* s = Self(thread);
  const gmStringObject* what = thread->ParamStringObject(0);
  if (!s || !what) return FailNotString(thread, "Find");
  std::string hay(s->GetString(), (size_t)s->GetLength());
  size_t at = hay.find(std::string(what->GetString(), (size_t)what->GetLength()));
  thread->PushInt(at == std::string::npos ? -1 : (gmint32)at);
  return GM_OK;
}

// Mid(start, count): the bytes from start, at most count of them (all when count is
// missing or negative); the range is cut to the string.
int NativeMid(gmThread* thread)
{
  const gmStringObject* s = Self(thread);
  if (!s || !thread->Param(0).IsInt()) return FailNotString(thread, "Mid");
  gmint32 len = s->GetLength();
  gmint32 start = thread->ParamInt(0);
  gmint32 count = thread->ParamInt(1, -1);
  if (start < 0) start = 0;
  if (start > len) start = len;
  if (count < 0 || count > len - start) count = len - start;
  thread->PushNewString(s->GetString() + start, count);
  return GM_OK;
}

const gmFunctionEntry kStringLib[] = {
  {"Length", NativeLength, nullptr},
  {"Upper", NativeUpper, nullptr},
  {"Lower", NativeLower, nullptr},
  {"Find", NativeFind, nullptr},
  {"Mid", NativeMid, nullptr},
};

} // namespace

void gmBindStringLib(gmMachine* machine)
{
  machine->RegisterTypeLibrary(GM_STRING, kStringLib, (int)(sizeof(kStringLib) / sizeof(kStringLib[0])));
}
