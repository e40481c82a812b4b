// Fuzz target: the texture readers. The first byte gives the length of the description (the
// cooked 4-byte form or an XML text); the rest is the pixel file of the current variant. Both
// are written to files and loaded as the texture folder loads them; with no render device the
// accepted pixels are kept for later, so every byte the reader takes is copied once. No read may
// leave either file, whatever its counts say.
#include "graphics/qv_dat_texture.h"
#include "file_text.h"
#include "temp_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static std::string const path = qv_test::TempPath("fuzz_texture");
    size_t const length = data[0] < size - 1 ? data[0] : size - 1;
    char const* bytes = reinterpret_cast<char const*>(data + 1);
    qv_test::WriteFile(path, std::string(bytes, length));
    qv_test::WriteFile(path + ".1", std::string(bytes + length, size - 1 - length));
    qv_dat_texture texture(nullptr);
    texture.Load(qv_string(path.c_str()));
    return 0;
}
