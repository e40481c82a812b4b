// Fuzz target: bytes straight into the library loader. Validation must refuse anything that
// could make the machine touch memory outside a frame, its constants or its code; what it
// accepts is run for a few steps (fuzzing builds skip the checksum and bound the run).
#include "gmMachine.h"
#include "gmMathLib.h"

#include <cstddef>
#include <cstdint>

namespace
{

void DiscardPrint(gmMachine*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  gmMachine machine;
  machine.SetPrintCallback(DiscardPrint);
  gmBindMathLib(&machine);
  gmStreamBufferStatic stream(data, (gmuint32)size);
  int id = 0;
  machine.ExecuteLib(stream, &id, true, "fuzz");
  for (int step = 0; step < 20 && machine.GetThreadCount() > 0; ++step) machine.Execute(step < 10 ? 1 : 1000);
  machine.GetLog().Reset();
  return 0;
}
