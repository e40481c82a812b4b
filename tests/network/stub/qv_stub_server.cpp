// A loopback community server and file server for the network tests, written apart from the
// engine so that it checks the engine's wire format instead of sharing it. It listens on a free
// port of 127.0.0.1, prints "port N" on standard output, serves each connection on a thread of its
// own and ends when its standard input closes (so it never outlives the test that started it).
// A line "release" on standard input lets the gated downloads finish.
//
//   POST /          a query: the request message deciphered and read, answered with an
//                   enciphered table { request, project, keys, user_id, gameVersionId }
//   POST /plain     the same answer, not enciphered;  POST /int  an answer holding an int
//   POST /error     500 with an HTML page;  POST /short  a 4-byte body;  POST /huge  200,000 bytes
//   */loop          302 to itself;  */stall  never answers;  */echo  the request's head and body
//   GET /file/N     N bytes;  /gated/N  half of them, the rest after "release";  /cut/N  half,
//                   then the connection closes;  /nolength/N  N bytes without Content-Length
//   GET /status/N   status N with a short page;  /redirect/N  302 to /file/N;  /empty  no body
//
// Usage: qv_stub_server [--key HEX10]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace {

using qv_test::SendAll;

uint8_t g_key[5] = {1, 2, 3, 4, 5};
std::mutex g_lock;
std::condition_variable g_released;
bool g_release = false;

void Rc4(std::string& data) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + g_key[i % 5]) & 255;
        std::swap(s[i], s[j]);
    }
    for (size_t n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 255;
        j = (j + s[i]) & 255;
        std::swap(s[i], s[j]);
        data[n] = char(uint8_t(data[n]) ^ s[(s[i] + s[j]) & 255]);
    }
}

std::string Pattern(size_t from, size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = char(((from + i) * 7 + 3) & 0xff);
    return bytes;
}

std::string Head(int status, char const* reason, std::string const& fields) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + fields +
           "Connection: close\r\n\r\n";
}

void Answer(int fd, int status, char const* reason, std::string const& body,
            std::string const& extra = std::string()) {
    SendAll(fd, Head(status, reason,
                     extra + "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                    body);
}

// Waits until the client goes away.
void Stall(int fd) {
    char buffer[1024];
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

// ---- the protocol, read and written by hand ----

struct Reader {
    std::string const& data;
    size_t at;
    bool ok = true;
    uint32_t U32() {
        if (at + 4 > data.size()) return ok = false, 0;
        uint32_t v = (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
                     (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
        at += 4;
        return v;
    }
    std::string Text() {
        size_t end = data.find('\0', at);
        if (end == std::string::npos) return ok = false, std::string();
        std::string text = data.substr(at, end - at);
        at = end + 1;
        return text;
    }
    // One script value; texts and ints are given back as text, tables as "{n}".
    std::string Value(int depth = 0) {
        if (at >= data.size() || depth > 32) return ok = false, std::string();
        int tag = uint8_t(data[at++]);
        switch (tag) {
        case 0: return "null";
        case 1: return std::to_string(int32_t(U32()));
        case 2: U32(); return "float";
        case 3: return Text();
        case 4: {
            uint32_t count = U32();
            for (uint32_t i = 0; i < count && ok; ++i) {
                Value(depth + 1);
                Value(depth + 1);
            }
            return "{" + std::to_string(count) + "}";
        }
        case 5: ++at; return "function";
        default: return ok = false, std::string();
        }
    }
};

void Put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xff);
}

void PutText(std::string& out, std::string const& text) {
    out += char(3);
    out += text;
    out += '\0';
}

void PutInt(std::string& out, int32_t v) {
    out += char(1);
    Put32(out, uint32_t(v));
}

std::string Message(unsigned id, std::string payload, bool encipher) {
    if (encipher) Rc4(payload);
    std::string out = "QV";
    out += char(0);
    out += char(5);
    out += char(id >> 8);
    out += char(id & 0xff);
    out += char(encipher ? 1 : 0);
    out += char(payload.size() >> 8);
    out += char(payload.size() & 0xff);
    return out + payload;
}

void Query(int fd, std::string const& path, std::string const& body) {
    if (body.size() < 9 || body[0] != 'Q' || body[1] != 'V' || body[2] != 0 || body[3] != 5) {
        Answer(fd, 400, "Bad Request", "not a message");
        return;
    }
    unsigned id = (unsigned(uint8_t(body[4])) << 8) | uint8_t(body[5]);
    std::string payload = body.substr(9);
    if (uint8_t(body[6]) & 1) Rc4(payload);
    Reader reader{payload, 0};
    std::string project;
    if (reader.at < payload.size() && payload[reader.at] == 3) {
        ++reader.at;
        project = reader.Text();
    }
    // The top-level keys of the request table, and its game version.
    std::string keys;
    int32_t version = -1;
    if (reader.at < payload.size() && payload[reader.at++] == 4) {
        uint32_t count = reader.U32();
        for (uint32_t i = 0; i < count && reader.ok; ++i) {
            std::string key = reader.Value();
            std::string value = reader.Value();
            keys += (keys.empty() ? "" : ",") + key;
            if (key == "gameVersionId") version = std::atoi(value.c_str());
        }
    }
    std::string reply;
    if (path == "/int") {
        PutInt(reply, 5);
    } else {
        reply += char(4);
        Put32(reply, 5);
        PutText(reply, "request");
        PutInt(reply, int32_t(id));
        PutText(reply, "project");
        PutText(reply, project);
        PutText(reply, "keys");
        PutText(reply, reader.ok ? keys : "unreadable");
        PutText(reply, "user_id");
        PutInt(reply, 17);
        PutText(reply, "gameVersionId");
        PutInt(reply, version);
    }
    Answer(fd, 200, "OK", Message(id + 1, reply, path != "/plain"));
}

// ---- HTTP ----

size_t NumberAfter(std::string const& path, char const* prefix) {
    return size_t(std::strtoull(path.c_str() + std::strlen(prefix), nullptr, 10));
}

bool Starts(std::string const& text, char const* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

void Serve(int fd) {
    std::string head;
    char buffer[65536];
    size_t end;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, size_t(n));
    }
    std::string body = head.substr(end + 4);
    head.resize(end + 4);
    size_t length = 0;
    for (char const* name : {"Content-Length:", "content-length:"}) {
        size_t at = head.find(name);
        if (at != std::string::npos) length = size_t(std::strtoull(head.c_str() + at + 15, nullptr, 10));
    }
    while (body.size() < length) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        body.append(buffer, size_t(n));
    }
    std::string const method = head.substr(0, head.find(' '));
    size_t const start = method.size() + 1;
    std::string const path = head.substr(start, head.find(' ', start) - start);
    std::cerr << "stub: " << method << " " << path << " " << body.size() << " bytes\n";

    if (path == "/stall" || path == "/stall/") return Stall(fd);
    if (path == "/echo") return Answer(fd, 200, "OK", head + body);
    if (path == "/loop") return Answer(fd, 302, "Found", "", "Location: /loop\r\n");
    if (method == "POST") {
        if (path == "/error")
            return Answer(fd, 500, "Internal Server Error",
                          "<html><body><h1>500 Internal Server Error</h1></body></html>",
                          "Content-Type: text/html\r\n");
        if (path == "/short") return Answer(fd, 200, "OK", std::string("QV\0\5", 4));
        if (path == "/huge") return Answer(fd, 200, "OK", "QV" + Pattern(0, 199998));
        return Query(fd, path, body);
    }
    if (Starts(path, "/file/")) return Answer(fd, 200, "OK", Pattern(0, NumberAfter(path, "/file/")));
    if (Starts(path, "/redirect/"))
        return Answer(fd, 302, "Found", "",
                      "Location: /file/" + std::to_string(NumberAfter(path, "/redirect/")) + "\r\n");
    if (Starts(path, "/status/")) {
        int status = int(NumberAfter(path, "/status/"));
        return Answer(fd, status, "Status", "<html>status " + std::to_string(status) + "</html>");
    }
    if (path == "/empty") return Answer(fd, 200, "OK", "");
    if (Starts(path, "/nolength/")) {
        SendAll(fd, Head(200, "OK", "") + Pattern(0, NumberAfter(path, "/nolength/")));
        return;
    }
    bool const gated = Starts(path, "/gated/");
    if (gated || Starts(path, "/cut/")) {
        size_t const size = NumberAfter(path, gated ? "/gated/" : "/cut/");
        size_t const half = size / 2;
        SendAll(fd, Head(200, "OK", "Content-Length: " + std::to_string(size) + "\r\n") +
                        Pattern(0, half));
        if (!gated) return;
        {
            std::unique_lock<std::mutex> hold(g_lock);
            g_released.wait(hold, [] { return g_release; });
        }
        SendAll(fd, Pattern(half, size - half));
        return;
    }
    Answer(fd, 404, "Not Found", "no such stub path");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--key") != 0) continue;
        for (int b = 0; b < 5; ++b) {
            char digits[3] = {argv[i + 1][2 * b], argv[i + 1][2 * b + 1], 0};
            g_key[b] = uint8_t(std::strtoul(digits, nullptr, 16));
        }
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("qv_stub_server");
        return 1;
    }
    std::cout << "port " << ntohs(address.sin_port) << std::endl;
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line != "release") continue;
            std::lock_guard<std::mutex> hold(g_lock);
            g_release = true;
            g_released.notify_all();
        }
        std::_Exit(0);
    }).detach();
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::thread([fd] {
            Serve(fd);
            close(fd);
        }).detach();
    }
}
