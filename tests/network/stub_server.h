#pragma once
// The loopback stub server (qv_stub_server, built beside the test programs) run by a test: it
// picks a free port of 127.0.0.1 itself and ends when the test lets go of it.

#include <cstdlib>
#include <string>

#include "process.h"

namespace net_test {

class StubServer {
public:
    // Starts the stub with the test key; false when it did not come up.
    bool Start(char const* key = "0102030405") {
        if (!m_process.Start(qv_test::ProgramFolder() + "qv_stub_server", {"--key", key}))
            return false;
        if (!m_process.WaitFor("\n", 10)) return false;
        std::string const& out = m_process.Output();
        size_t at = out.find("port ");
        if (at == std::string::npos) return false;
        m_port = static_cast<unsigned short>(std::atoi(out.c_str() + at + 5));
        return m_port != 0;
    }
    ~StubServer() {
        m_process.CloseInput();
        m_process.Wait(5);
    }

    unsigned short Port() const { return m_port; }
    std::string Url(std::string const& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Lets the gated downloads send their second half.
    void Release() { m_process.Write("release\n"); }
    // What the stub reported of the requests it served.
    std::string const& Requests() { return m_process.Output(); }

private:
    qv_test::Process m_process;
    unsigned short m_port = 0;
};

}  // namespace net_test
