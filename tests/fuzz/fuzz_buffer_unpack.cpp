// Fuzz target: bytes read back as packed values, the reading of every cooked file and protocol
// message. The first byte picks the byte order; the rest is read as one script value after
// another, each a table or a single value by turns, until the data ends. No read may leave the
// content, and a hostile count or nesting must stop at the end or at the depth cap.
#include "core/qv_buffer.h"
#include "core/qv_script.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qv_script* host = new qv_script();
    if (size == 0) return 0;
    gmMachine* machine = host->Machine();
    qv_buffer buffer;
    if (data[0] & 1) buffer.SetEndianOnWrite(GM_ENDIAN_BIG);
    buffer.Pack(reinterpret_cast<char const*>(data + 1), int(size - 1));
    buffer.Seek(0);
    for (int turn = 0; buffer.Left() > 0 && !buffer.IsEndOfData(); ++turn) {
        if (turn & 1) {
            gmVariable value;
            buffer.Unpack(value);
        } else {
            buffer.Unpack(machine->AllocTableObject());
        }
    }
    // One machine serves every input (building one registers every engine type); its garbage
    // is collected in bounded steps, and in full when it grows large.
    machine->Execute(0);
    if (machine->GetCurrentMemoryUsage() > (64 << 20)) machine->CollectGarbage(true);
    return 0;
}
