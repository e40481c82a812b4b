#pragma once
// Shared set-up of the network tests that need no project: a script host (for tables), a network
// service of its own with RFC 6229's test key, a log capture, and helpers that build messages as
// bytes, open plain client sockets on 127.0.0.1 and run socket-server passes once the bytes sent
// have arrived (waits are bounded; nothing sleeps for a fixed time).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <desktop/settings.h>

#include "core/qv_script.h"
#include "log_capture.h"
#include "network/qv_net_message.h"
#include "network/qv_network.h"
#include "process.h"

namespace net_test {

// The bytes of a completed message with that id and payload.
inline std::string Bytes(unsigned short id, std::string const& payload, bool encipher = false) {
    qv_net_message message;
    message.Id(id);
    message.Pack(payload.data(), int(payload.size()));
    if (!message.BuildHeader(qv_net_message::kVersion, encipher)) return std::string();
    return std::string(reinterpret_cast<char const*>(message.GetData()), message.GetSize());
}

// A connected client socket, or -1.
inline int Connect(unsigned short port) {
    int fd = qv_test::ConnectLocal(port);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

using qv_test::SendAll;

// True when the condition holds before the deadline; checks it after each step.
inline bool Until(std::function<bool()> const& condition, std::function<void()> const& step,
                  double seconds = 10) {
    auto const deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::ResetSettings();
        desktop::SetSetting("cipher_key", "0102030405");
        network.Create(nullptr);
    }
    void TearDown() override {
        network.Delete();
        for (int fd : m_clients) close(fd);
        desktop::ResetSettings();
    }

    qv_net_server& Server() { return network.Server(); }

    // A listener of that type on a free port; returns the port (0 when none could be opened).
    unsigned short Listen(transfer_type type = kTransferMessages) {
        unsigned short port = qv_test::FreePort();
        return Server().NewTcpSocket(port, type) ? port : 0;
    }

    // A client connected to the port and accepted by the server (one pass).
    int Client(unsigned short port) {
        int fd = Connect(port);
        if (fd < 0) return -1;
        m_clients.push_back(fd);
        Pass();
        return fd;
    }

    // Waits (bounded) until one of the server's sockets has something to read, then runs one
    // pass; the pass's result.
    int Pass() {
        std::vector<pollfd> polled;
        for (qv_net_socket* socket : Server().Sockets())
            if (socket->IsValid()) polled.push_back({socket->Descriptor(), POLLIN, 0});
        poll(polled.data(), polled.size(), 5000);
        return Server().Update();
    }

    // The queued messages, taken from the queue.
    std::vector<qv_net_message*> Taken() {
        std::vector<qv_net_message*> out;
        while (qv_net_message* message = network.GetMessage()) out.push_back(message);
        return out;
    }

    // The open sockets that are connections (state 1).
    std::vector<qv_net_socket*> Connections() {
        std::vector<qv_net_socket*> out;
        for (qv_net_socket* socket : Server().Sockets())
            if (socket->State() == 1) out.push_back(socket);
        return out;
    }

    qv_test::LogCapture log;
    qv_script host;
    qv_network network;
    std::vector<int> m_clients;
};

}  // namespace net_test
