#include "gmMathLib.h"

#include "gmMachine.h"

#include <algorithm>
#include <cmath>

// Arguments are ints or floats. Results are floats, except that abs, min, max, clamp, floor,
// ceil and round keep ints as ints.

namespace
{

const gmfloat kPi = 3.14159265358979323846f;

int Fail(gmThread* thread, const char* name, const char* what)
{
  thread->GetMachine()->GetLog().LogEntry("%s: %s", name, what);
  return GM_EXCEPTION;
}

// Checks that the first count parameters are numbers.
bool Numbers(gmThread* thread, int count)
{
  if (thread->GetNumParams() < count) return false;
  for (int i = 0; i < count; ++i)
    if (!thread->Param(i).IsNumber()) return false;
  return true;
}

bool AllInts(gmThread* thread, int count)
{
  for (int i = 0; i < count; ++i)
    if (!thread->Param(i).IsInt()) return false;
  return true;
}

int FailNumbers(gmThread* thread, const char* name, int count)
{
  static const char* const kExpect[] = {"", "expecting a number", "expecting 2 numbers", "expecting 3 numbers"};
  return Fail(thread, name, kExpect[count]);
}

template <gmfloat (*F)(gmfloat)>
int Unary(gmThread* thread, const char* name)
{
  if (!Numbers(thread, 1)) return FailNumbers(thread, name, 1);
  thread->PushFloat(F(thread->ParamFloat(0)));
  return GM_OK;
}

gmfloat DegToRad(gmfloat d) { return d * (kPi / 180.0f); }
gmfloat RadToDeg(gmfloat r) { return r * (180.0f / kPi); }

int NativeSqrt(gmThread* t) { return Unary<std::sqrt>(t, "sqrt"); }
int NativeSin(gmThread* t) { return Unary<std::sin>(t, "sin"); }
int NativeCos(gmThread* t) { return Unary<std::cos>(t, "cos"); }
int NativeTan(gmThread* t) { return Unary<std::tan>(t, "tan"); }
int NativeAsin(gmThread* t) { return Unary<std::asin>(t, "asin"); }
int NativeAcos(gmThread* t) { return Unary<std::acos>(t, "acos"); }
int NativeAtan(gmThread* t) { return Unary<std::atan>(t, "atan"); }
int NativeLog(gmThread* t) { return Unary<std::log>(t, "log"); }
int NativeDegToRad(gmThread* t) { return Unary<DegToRad>(t, "degtorad"); }
int NativeRadToDeg(gmThread* t) { return Unary<RadToDeg>(t, "radtodeg"); }

int NativeAtan2(gmThread* thread)
{
  if (!Numbers(thread, 2)) return FailNumbers(thread, "atan2", 2);
  thread->PushFloat(std::atan2(thread->ParamFloat(0), thread->ParamFloat(1)));
  return GM_OK;
}

int NativePower(gmThread* thread)
{
  if (!Numbers(thread, 2)) return FailNumbers(thread, "power", 2);
  thread->PushFloat(std::pow(thread->ParamFloat(0), thread->ParamFloat(1)));
  return GM_OK;
}

int NativeAbs(gmThread* thread)
{
  if (!Numbers(thread, 1)) return FailNumbers(thread, "abs", 1);
  if (thread->Param(0).IsInt())
  {
    // Through unsigned, so abs of the smallest int wraps to itself instead of overflowing.
    gmuint32 u = (gmuint32)thread->ParamInt(0);
    thread->PushInt((gmint32)(thread->ParamInt(0) < 0 ? 0u - u : u));
  }
  else
    thread->PushFloat(std::fabs(thread->ParamFloat(0)));
  return GM_OK;
}

template <gmfloat (*F)(gmfloat)>
int Rounding(gmThread* thread, const char* name)
{
  if (!Numbers(thread, 1)) return FailNumbers(thread, name, 1);
  if (thread->Param(0).IsInt())
    thread->PushInt(thread->ParamInt(0));
  else
    thread->PushFloat(F(thread->ParamFloat(0)));
  return GM_OK;
}

int NativeFloor(gmThread* t) { return Rounding<std::floor>(t, "floor"); }
int NativeCeil(gmThread* t) { return Rounding<std::ceil>(t, "ceil"); }
int NativeRound(gmThread* t) { return Rounding<std::round>(t, "round"); }

int NativeMin(gmThread* thread)
{
  if (!Numbers(thread, 2)) return FailNumbers(thread, "min", 2);
  if (AllInts(thread, 2))
    thread->PushInt(std::min(thread->ParamInt(0), thread->ParamInt(1)));
  else
    thread->PushFloat(std::fmin(thread->ParamFloat(0), thread->ParamFloat(1)));
  return GM_OK;
}

int NativeMax(gmThread* thread)
{
  if (!Numbers(thread, 2)) return FailNumbers(thread, "max", 2);
  if (AllInts(thread, 2))
    thread->PushInt(std::max(thread->ParamInt(0), thread->ParamInt(1)));
  else
    thread->PushFloat(std::fmax(thread->ParamFloat(0), thread->ParamFloat(1)));
  return GM_OK;
}

// clamp(value, low, high)
int NativeClamp(gmThread* thread)
{
  if (!Numbers(thread, 3)) return FailNumbers(thread, "clamp", 3);
  if (AllInts(thread, 3))
  {
    gmint32 v = thread->ParamInt(0), lo = thread->ParamInt(1), hi = thread->ParamInt(2);
    thread->PushInt(v < lo ? lo : (v > hi ? hi : v));
  }
  else
  {
    gmfloat v = thread->ParamFloat(0), lo = thread->ParamFloat(1), hi = thread->ParamFloat(2);
    thread->PushFloat(v < lo ? lo : (v > hi ? hi : v));
  }
  return GM_OK;
}

// The generator's 64-bit state lives in a small table of the machine (keys 0 and 1 hold its
// halves), held by the library and handed to the random natives as their user data. So each
// machine draws its own sequence, nothing is shared between machines, and the machine frees
// the state with everything else.
gmTableObject* StateOf(gmThread* thread)
{
  gmFunctionObject* self = thread->GetFunction().GetFunctionObjectSafe();
  return self ? static_cast<gmTableObject*>(const_cast<void*>(self->GetUserData())) : nullptr;
}

gmuint64 LoadState(gmTableObject* state)
{
  return (gmuint64)(gmuint32)state->Get(0).GetIntSafe() | ((gmuint64)(gmuint32)state->Get(1).GetIntSafe() << 32);
}

void StoreState(gmMachine* machine, gmTableObject* state, gmuint64 value)
{
  state->Set(machine, 0, gmVariable((gmint32)(gmuint32)value));
  state->Set(machine, 1, gmVariable((gmint32)(gmuint32)(value >> 32)));
}

// The generator: splitmix64 over the machine's own 64-bit state, so every machine draws its
// own sequence and seed 0 is as good as any.
gmuint64 NextRandom(gmThread* thread)
{
  gmTableObject* state = StateOf(thread);
  gmuint64 z = (state ? LoadState(state) : 0) + 0x9E3779B97F4A7C15ull;
  if (state) StoreState(thread->GetMachine(), state, z);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [0, 1), from the top 24 bits so every value is exact in a float.
gmfloat RandomUnit(gmThread* thread) { return (gmfloat)(NextRandom(thread) >> 40) * (1.0f / 16777216.0f); }

// randInt(lo, hi): an int in [lo, hi); lo when the range is empty.
int NativeRandInt(gmThread* thread)
{
  if (thread->GetNumParams() < 2 || !AllInts(thread, 2)) return Fail(thread, "randInt", "expecting 2 ints");
  gmint64 lo = thread->ParamInt(0), hi = thread->ParamInt(1);
  if (hi <= lo)
  {
    thread->PushInt((gmint32)lo);
    return GM_OK;
  }
  gmuint64 range = (gmuint64)(hi - lo);
  thread->PushInt((gmint32)(lo + (gmint64)(NextRandom(thread) % range)));
  return GM_OK;
}

// randFloat(lo, hi): a float in [lo, hi); lo when the range is empty.
int NativeRandFloat(gmThread* thread)
{
  if (!Numbers(thread, 2)) return FailNumbers(thread, "randFloat", 2);
  gmfloat lo = thread->ParamFloat(0), hi = thread->ParamFloat(1);
  gmfloat r = lo;
  if (hi > lo)
  {
    r = lo + RandomUnit(thread) * (hi - lo);
    if (r >= hi) r = std::nextafter(hi, lo); // rounding may land on hi itself
  }
  thread->PushFloat(r);
  return GM_OK;
}

// randSelect(a, ...): one of its arguments; null when it has none.
int NativeRandSelect(gmThread* thread)
{
  int n = thread->GetNumParams();
  if (n == 0)
  {
    thread->PushNull();
    return GM_OK;
  }
  int pick = (int)(NextRandom(thread) % (gmuint64)n);
  thread->Push(thread->Param(pick));
  return GM_OK;
}

int NativeRandSeed(gmThread* thread)
{
  if (!thread->Param(0).IsInt()) return Fail(thread, "randSeed", "expecting an int");
  if (gmTableObject* state = StateOf(thread)) StoreState(thread->GetMachine(), state, (gmuint64)(gmuint32)thread->ParamInt(0));
  return GM_OK;
}

// Marks the entries that get the generator's state as their user data when bound.
const char kRandom = 0;

const gmFunctionEntry kMathLib[] = {
  {"abs", NativeAbs, nullptr},
  {"sqrt", NativeSqrt, nullptr},
  {"power", NativePower, nullptr},
  {"floor", NativeFloor, nullptr},
  {"ceil", NativeCeil, nullptr},
  {"round", NativeRound, nullptr},
  {"degtorad", NativeDegToRad, nullptr},
  {"radtodeg", NativeRadToDeg, nullptr},
  {"sin", NativeSin, nullptr},
  {"cos", NativeCos, nullptr},
  {"tan", NativeTan, nullptr},
  {"asin", NativeAsin, nullptr},
  {"acos", NativeAcos, nullptr},
  {"atan", NativeAtan, nullptr},
  {"atan2", NativeAtan2, nullptr},
  {"log", NativeLog, nullptr},
  {"min", NativeMin, nullptr},
  {"max", NativeMax, nullptr},
  {"clamp", NativeClamp, nullptr},
  {"randInt", NativeRandInt, &kRandom},
  {"randFloat", NativeRandFloat, &kRandom},
  {"randSelect", NativeRandSelect, &kRandom},
  {"randSeed", NativeRandSeed, &kRandom},
};

} // namespace

void gmBindMathLib(gmMachine* machine)
{
  const int count = (int)(sizeof(kMathLib) / sizeof(kMathLib[0]));
  gmTableObject* state = machine->AllocTableObject();
  machine->AddCPPOwnedGMObject(state);
  StoreState(machine, state, 0);
  gmFunctionEntry entries[count];
  for (int i = 0; i < count; ++i)
  {
    entries[i] = kMathLib[i];
    if (kMathLib[i].m_userData == &kRandom) entries[i].m_userData = state;
  }
  machine->RegisterLibrary(entries, count);
}
