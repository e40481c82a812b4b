// Fuzz target: the bytes a web client sends on one connection, parsed and answered by the
// WebDAV server (request line, fields, lengths, chunked bodies, pipelining, every method on
// "www" and "My Music"). The first byte sets the size of the receives the rest arrives in. No
// read may leave the request's buffer, and no name may leave its folder.
#include "web_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    web_fuzz::Feed(reinterpret_cast<char const*>(data + 1), size - 1, data[0]);
    return 0;
}
