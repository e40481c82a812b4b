/*
 * Implements the general-purpose native functions that scripts call by name, and registers them on
 * a machine in one table. Each native reads its arguments from the calling gmThread, pushes at
 * most one result and returns GM_OK, or returns through Fail when an argument has the wrong type.
 * Text for print and for format's %s goes through the same AppendText helper, so a value looks the
 * same in both. The natives keep no state of their own between calls: everything lasting is
 * reached through the thread's machine.
 */
#include "gmMachineLib.h"

#include "gmMachine.h"
#include "gmMachineImpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Natives here report a bad call with one log line and an exception; the machine adds the
// place and the call stack after it.

namespace
{

const int kTextBuffer = 1024; // non-string values take their text form through this much
const int kFormatLimit = 255; // widths and precisions above this are cut to it

// Returns GM_EXCEPTION so that a native can log and leave in one statement, return Fail(...). The
// message is passed as an argument to "%s", so a percent sign in it would not be read as a
// directive.
int Fail(gmThread* thread, const char* message)
{
  thread->GetMachine()->GetLog().LogEntry("%s", message);
  return GM_EXCEPTION;
}

// The value's text form, appended to out.
void AppendText(gmMachine* machine, const gmVariable& value, std::string& out)
{
  // Strings are copied by their stored length and skip the buffer, so kTextBuffer does not limit
  // them.
  if (const gmStringObject* s = value.GetStringObjectSafe())
  {
    out.append(s->GetString(), (size_t)s->GetLength());
    return;
  }
  char buffer[kTextBuffer];
  out += value.AsString(machine, buffer, sizeof(buffer));
}

// Joins the arguments with single spaces and prints them in one call; with no arguments it prints
// an empty text.
int NativePrint(gmThread* thread)
{
  gmMachine* machine = thread->GetMachine();
  std::string text;
  for (int i = 0; i < thread->GetNumParams(); ++i)
  {
    if (i) text += ' ';
    AppendText(machine, thread->Param(i), text);
  }
  machine->Print(text.c_str());
  return GM_OK;
}

// Float to int without the undefined conversions: truncation toward zero, saturated, NaN 0.
gmint32 FloatToInt(double f)
{
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0) return 2147483647;
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int before the
  // minus is applied. For example, -3e9 gives -2147483648, while -2.7 reaches the plain cast and
  // gives -2.
  if (f <= -2147483648.0) return (gmint32)-2147483647 - 1;
  return (gmint32)f;
}

// Appends the snprintf form of one conversion; spec is a complete printf directive.
template <class T>
void AppendFormatted(std::string& out, const std::string& spec, T value)
{
  // T must match the directive in spec: double for f, g and e, unsigned int for x and X, int for
  // d. snprintf returns the full length without the terminator, so a result of 512 characters no
  // longer fits here and is formatted again into a 513-byte string.
  char small[512];
  int n = std::snprintf(small, sizeof(small), spec.c_str(), value);
  if (n < 0) return;
  if (n < (int)sizeof(small))
  {
    out.append(small, (size_t)n);
    return;
  }
  std::string big((size_t)n + 1, '\0');
  std::snprintf(&big[0], big.size(), spec.c_str(), value);
  out.append(big.data(), (size_t)n);
}

// Pads with spaces only and never shortens the text: length 3 in width 5 gets 2 spaces, after the
// text when left is set.
void AppendPadded(std::string& out, const char* text, size_t len, int width, bool left)
{
  // The sign is tested before the cast, since a width of -1 (none given) would turn into a huge
  // size_t.
  size_t pad = width > 0 && (size_t)width > len ? (size_t)width - len : 0;
  if (!left) out.append(pad, ' ');
  out.append(text, len);
  if (left) out.append(pad, ' ');
}

// Walks the format once, copying plain text and rebuilding each directive from its parsed parts,
// so snprintf only sees flags, widths and conversions checked here. For "%05.1f" with 3.14159 the
// flags are "0", width 5 and precision 1, and the output is "003.1". Arguments left over at the
// end are ignored.
int NativeFormat(gmThread* thread)
{
  gmMachine* machine = thread->GetMachine();
  const gmStringObject* fmtObject = thread->ParamStringObject(0);
  if (!fmtObject) return Fail(thread, "format: expecting a format string");
  const char* fmt = fmtObject->GetString();
  const char* end = fmt + fmtObject->GetLength();
  // Parameter 0 is the format itself, so the values start at 1. Only a recognised conversion
  // advances this; "%%" and directives kept as text use up no argument.
  int next = 1;
  std::string out;

  for (const char* p = fmt; p < end; ++p)
  {
    // Widths, precisions and %s can each add much; the result obeys the machine's string cap.
    if (out.size() > (size_t)kGmMaxStringLength) return Fail(thread, "string too long");
    if (*p != '%')
    {
      out += *p;
      continue;
    }
    const char* start = p++;
    std::string flags;
    while (p < end && std::strchr("-+ #0", *p)) flags += *p++;
    // -1 means not given, which differs from an explicit 0: "%.0f" rounds to a whole number, "%f"
    // prints six decimals.
    int width = -1;
    int precision = -1;
    if (p < end && *p >= '0' && *p <= '9')
    {
      width = 0;
      while (p < end && *p >= '0' && *p <= '9') width = std::min(width * 10 + (*p++ - '0'), kFormatLimit);
    }
    if (p < end && *p == '.')
    {
      ++p;
      precision = 0;
      while (p < end && *p >= '0' && *p <= '9') precision = std::min(precision * 10 + (*p++ - '0'), kFormatLimit);
    }
    if (p >= end)
    {
      out.append(start, (size_t)(end - start)); // a directive cut off by the end stays as text
      break;
    }
    char conv = *p;
    if (conv == '%')
    {
      out += '%';
      continue;
    }
    if (!std::strchr("dixXcfges", conv))
    {
      out.append(start, (size_t)(p + 1 - start)); // not a conversion of ours: kept as written
      continue;
    }
    if (next >= thread->GetNumParams()) return Fail(thread, "format: not enough arguments");
    const gmVariable& arg = thread->Param(next++);

    std::string spec = "%";
    // printf leaves '#' undefined for d, so it is passed on only to the conversions that define
    // it.
    for (char f : flags)
      if (f != '#' || std::strchr("xXfge", conv)) spec += f;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0 && conv != 'c') spec += "." + std::to_string(precision);

    if (conv == 's')
    {
      std::string text;
      AppendText(machine, arg, text);
      size_t len = text.size();
      // Precision cuts a string by bytes before padding: "%5.3s" with "hello" gives two spaces and
      // "hel".
      if (precision >= 0 && (size_t)precision < len) len = (size_t)precision;
      AppendPadded(out, text.data(), len, width, flags.find('-') != std::string::npos);
      continue;
    }
    if (!arg.IsNumber()) return Fail(thread, "format: expecting a number");
    if (conv == 'c')
    {
      // Only the low byte survives the cast, so 321 prints as 65, 'A'.
      char c = (char)(arg.IsInt() ? arg.GetInt() : FloatToInt(arg.GetFloat()));
      AppendPadded(out, &c, 1, width, flags.find('-') != std::string::npos);
      continue;
    }
    if (conv == 'f' || conv == 'g' || conv == 'e')
    {
      spec += conv;
      AppendFormatted(out, spec, (double)arg.GetFloatSafe());
      continue;
    }
    gmint32 i = arg.IsInt() ? arg.GetInt() : FloatToInt(arg.GetFloat());
    if (conv == 'x' || conv == 'X')
    {
      spec += conv;
      // Goes through unsigned, so negative ints show their two's complement bits: -1 with %x gives
      // ffffffff.
      AppendFormatted(out, spec, (unsigned int)(gmuint32)i);
    }
    else
    {
      // Both d and i end up here and are printed as d.
      spec += 'd';
      AppendFormatted(out, spec, (int)i);
    }
  }
  // The check in the loop runs before each step, so what the last directive added is measured only
  // here.
  if (out.size() > (size_t)kGmMaxStringLength) return Fail(thread, "string too long");
  thread->PushNewString(out.data(), (int)out.size());
  return GM_OK;
}

int NativeTypeId(gmThread* thread)
{
  thread->PushInt(thread->ParamType(0));
  return GM_OK;
}

int NativeTypeName(gmThread* thread)
{
  thread->PushNewString(thread->GetMachine()->GetTypeName(thread->ParamType(0)));
  return GM_OK;
}

int NativeTableCount(gmThread* thread)
{
  gmTableObject* table = thread->ParamTable(0);
  if (!table) return Fail(thread, "tableCount: expecting a table");
  thread->PushInt(table->Count());
  return GM_OK;
}

int NativeTableDuplicate(gmThread* thread)
{
  gmTableObject* table = thread->ParamTable(0);
  if (!table) return Fail(thread, "tableDuplicate: expecting a table");
  thread->PushTable(table->Duplicate(thread->GetMachine()));
  return GM_OK;
}

int NativeSysTime(gmThread* thread)
{
  // Divides as a double and narrows afterwards, keeping the fraction: a time of 1500 gives 1.5.
  thread->PushFloat((gmfloat)((double)thread->GetMachine()->GetTime() / 1000.0));
  return GM_OK;
}

int NativeSysCollectGarbage(gmThread* thread)
{
  // A true argument asks for a full collection; the call's outcome is handed to the script as int
  // 1 or 0.
  bool full = thread->Param(0).IsTrue();
  thread->PushInt(thread->GetMachine()->CollectGarbage(full) ? 1 : 0);
  return GM_OK;
}

int NativeSysGetMemoryUsage(gmThread* thread)
{
  thread->PushInt(thread->GetMachine()->GetCurrentMemoryUsage());
  return GM_OK;
}

int NativeSysSetDesiredMemoryUsageHard(gmThread* thread)
{
  if (!thread->Param(0).IsInt()) return Fail(thread, "sysSetDesiredMemoryUsageHard: expecting an int");
  thread->GetMachine()->SetDesiredMemoryUsageHard(thread->ParamInt(0));
  return GM_OK;
}

int NativeSysSetDesiredMemoryUsageSoft(gmThread* thread)
{
  if (!thread->Param(0).IsInt()) return Fail(thread, "sysSetDesiredMemoryUsageSoft: expecting an int");
  thread->GetMachine()->SetDesiredMemoryUsageSoft(thread->ParamInt(0));
  return GM_OK;
}

int NativeSysSetDesiredMemoryUsageAuto(gmThread* thread)
{
  thread->GetMachine()->SetAutoMemoryUsage(thread->Param(0).IsTrue());
  return GM_OK;
}

// Compiles the text and runs it at once on a new thread with the caller's this. The result
// is the new thread's id, or null when the text does not compile (the errors are logged).
int NativeDoString(gmThread* thread)
{
  const gmStringObject* source = thread->ParamStringObject(0);
  if (!source) return Fail(thread, "doString: expecting a string");
  gmMachine* machine = thread->GetMachine();
  gmStreamBufferDynamic library;
  if (machine->CompileStringToLib(source->GetString(), library) != 0)
  {
    thread->PushNull();
    return GM_OK;
  }
  // A local copy of the caller's this, so the pointer given to ExecuteLib does not refer to the
  // calling thread's own slot.
  gmVariable self = *thread->GetThis();
  int id = 0;
  // A negative result also yields null, so a script cannot tell a failed start from a compile
  // error by the return value.
  if (machine->ExecuteLib(library, &id, true, nullptr, &self) < 0)
  {
    thread->PushNull();
    return GM_OK;
  }
  thread->PushInt(id);
  return GM_OK;
}

// Maps script names to natives. The third field is the user data for a function; none of these
// natives needs any.
const gmFunctionEntry kMachineLib[] = {
  {"print", NativePrint, nullptr},
  {"format", NativeFormat, nullptr},
  {"typeId", NativeTypeId, nullptr},
  {"typeName", NativeTypeName, nullptr},
  {"tableCount", NativeTableCount, nullptr},
  {"tableDuplicate", NativeTableDuplicate, nullptr},
  {"sysTime", NativeSysTime, nullptr},
  {"sysCollectGarbage", NativeSysCollectGarbage, nullptr},
  {"sysGetMemoryUsage", NativeSysGetMemoryUsage, nullptr},
  {"sysSetDesiredMemoryUsageHard", NativeSysSetDesiredMemoryUsageHard, nullptr},
  {"sysSetDesiredMemoryUsageSoft", NativeSysSetDesiredMemoryUsageSoft, nullptr},
  {"sysSetDesiredMemoryUsageAuto", NativeSysSetDesiredMemoryUsageAuto, nullptr},
  {"doString", NativeDoString, nullptr},
};

} // namespace

// The entry count is derived from the array, so a new native only needs its row in kMachineLib.
void gmBindMachineLib(gmMachine* machine)
{
  machine->RegisterLibrary(kMachineLib, (int)(sizeof(kMachineLib) / sizeof(kMachineLib[0])));
}
