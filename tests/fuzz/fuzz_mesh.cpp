// Fuzz target: bytes read as a cooked mesh file (the magic, then the fields). No read may leave
// the content and no count or index may make the reader build outside what the file holds; a
// mesh that loads is posed, skinned and written again.
#include "core/qv_buffer.h"
#include "graphics/qv_dat_mesh.h"
#include "os.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'Q' || data[1] != 'V') return 0;
    qv_buffer in;
    in.Pack(reinterpret_cast<char const*>(data + 2), int(size - 2));
    in.Seek(0);
    qv_dat_mesh mesh(nullptr);
    if (!mesh.Read(in, in.GetSize())) return 0;
    mesh.Mesh()->getMesh(0);
    mesh.Mesh()->getMesh(qvirr::toS32(mesh.Mesh()->getAnimationLength()));
    qv_buffer out;
    qv_string refusal;
    mesh.Write(out, refusal);
    return 0;
}
