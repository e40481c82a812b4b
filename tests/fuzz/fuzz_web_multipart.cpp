// Fuzz target: the body of a browser's upload form, read by the multipart reader of a POST to
// "My Music" with a fixed boundary and the body's length. The first byte sets the size of the
// receives the body arrives in. The part header, the file name (cut at its separators) and the
// terminator, also when split between receives, must never lead a read outside the buffer or a
// write outside the folder.
#include "web_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string body(reinterpret_cast<char const*>(data + 1), size - 1);
    std::string request = "POST /My%20Music/ HTTP/1.1\r\nHost: h\r\n"
                          "Content-Type: multipart/form-data; boundary=qvb0undary\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    web_fuzz::Feed(request.data(), request.size(), data[0]);
    return 0;
}
