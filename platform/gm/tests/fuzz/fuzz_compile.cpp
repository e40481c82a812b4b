// Fuzz target: source text into the compiler; what compiles is run on a fresh machine for a
// few steps (fuzzing builds stop endless scripts with an instruction budget).
#include "gmMachine.h"
#include "gmMathLib.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

void DiscardPrint(gmMachine*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string source(reinterpret_cast<const char*>(data), size);
  gmMachine machine;
  machine.SetPrintCallback(DiscardPrint);
  machine.SetDebugMode(size % 2 == 0);
  gmBindMathLib(&machine);
  gmStreamBufferDynamic library;
  if (machine.CompileStringToLib(source.c_str(), library) == 0)
  {
    int id = 0;
    machine.ExecuteLib(library, &id, true, "fuzz");
    for (int step = 0; step < 20 && machine.GetThreadCount() > 0; ++step) machine.Execute(step < 10 ? 1 : 1000);
  }
  machine.GetLog().Reset();
  return 0;
}
