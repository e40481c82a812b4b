#pragma once
// Shared set-up of the web server tests: a fresh bundle and documents folder per test, a project
// (null render driver) whose script counts "FileTransferedCB" calls, its network service serving
// the WebDAV server on a free port, and a client of plain sockets on 127.0.0.1 whose waits run
// the network step and are bounded in time.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <desktop/settings.h>

#include "core/qv_project.h"
#include "core/qv_time.h"
#include "data/qv_data.h"
#include "file_text.h"
#include "log_capture.h"
#include "network/qv_net_socket.h"
#include "network/qv_net_webdav.h"
#include "network/qv_network.h"
#include "process.h"
#include "script_code.h"
#include "temp_folder.h"

namespace web_test {

// One parsed response of the stream.
struct Response {
    int status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> fields;  // in the order sent
    std::string body;

    std::string Field(std::string const& name) const {
        for (auto const& field : fields)
            if (field.first == name) return field.second;
        return std::string();
    }
    bool Has(std::string const& name) const {
        for (auto const& field : fields)
            if (field.first == name) return true;
        return false;
    }
};

// Cuts whole responses from the front of the stream; a response to HEAD has no body. Returns
// false when the stream does not hold a whole response yet.
inline bool TakeResponse(std::string& stream, bool head, Response& out) {
    size_t end = stream.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string header = stream.substr(0, end);
    Response response;
    size_t lineEnd = header.find("\r\n");
    response.statusLine = header.substr(0, lineEnd);
    response.status = std::atoi(response.statusLine.c_str() + 9);
    size_t length = 0;
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = header.find("\r\n", start);
        std::string line = header.substr(start, lineEnd == std::string::npos ? std::string::npos
                                                                             : lineEnd - start);
        size_t colon = line.find(": ");
        response.fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        if (line.substr(0, colon) == "Content-Length")
            length = size_t(std::strtoull(line.c_str() + colon + 2, nullptr, 10));
    }
    if (head) length = 0;
    if (stream.size() < end + 4 + length) return false;
    response.body = stream.substr(end + 4, length);
    stream.erase(0, end + 4 + length);
    out = response;
    return true;
}

class WebTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALSOFT_DRIVERS", "null", 1);
        desktop::ResetSettings();
        m_root = qv_test::FreshFolder(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (char const* kind : {"projects", "scenes", "entities", "scripts", "www"})
            std::filesystem::create_directories(m_root + "data/" + kind);
        desktop::SetSetting("bundle", m_root.substr(0, m_root.size() - 1));
        desktop::SetSetting("documents", m_root + "Documents/");
        desktop::SetSetting("unique_id", "device-7");
        qv::data.ApplyPlatform();
        qv::data.LandscapeSign(0);
        qv::data.PixelSize(320, 480);
        qv::data.VideoSize(256);
        qv::data.GLLayer(nullptr);
        qv_test::WriteFile(m_root + "data/projects/site",
                           "<?xml version=\"1.0\"?>\n<project><code><![CDATA["
                           "this.transfers = 0;"
                           "this.FileTransferedCB = function() { this.transfers = this.transfers + 1; };"
                           "]]></code></project>\n");
        qv_string description("site");
        m_project = qv::projects->Create(qv_string("quorvane"), &description);
        m_port = qv_test::FreePort();
        Network().StartWeb(qv_string(""), m_port, true);
    }

    void TearDown() override {
        for (int fd : m_clients) close(fd);
        qv::projects->DeleteAllElements();
        for (int round = 0; round < 8; ++round) qv::data.Projects().Purge();
        desktop::ResetSettings();
    }

    qv_network& Network() { return m_project->Network(); }
    std::string Www() { return m_root + "data/www/"; }
    std::string Music() { return m_root + "Documents/My Music/"; }
    // Writes the file, making the directories it lies in.
    void Put(std::string const& path, std::string const& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        qv_test::WriteFile(path, bytes);
    }
    int Transfers() { return qv_test::Field(*m_project, "transfers").GetIntSafe(); }

    // A client connected to the server and accepted by it.
    int Connect(unsigned short port = 0) {
        int fd = qv_test::ConnectLocal(port ? port : m_port);
        if (fd < 0) return -1;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_clients.push_back(fd);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        unsigned short local = ntohs(address.sin_port);
        Until([&] {
            for (qv_net_socket* socket : Network().Server().Sockets())
                if (socket->State() == 1 && socket->RemotePort() == local) return true;
            return false;
        });
        return fd;
    }

    void Send(int fd, std::string const& bytes) {
        size_t sent = 0;
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
            else Step();
        }
        Settle();
    }

    // Runs the network step until nothing that the clients sent waits unread on the server.
    void Settle() {
        for (int i = 0; i < 10000 && Unread(); ++i) Network().Update();
    }

    // One frame's network step after waiting (bounded) for something to read.
    void Step() {
        std::vector<pollfd> polled;
        for (qv_net_socket* socket : Network().Server().Sockets())
            if (socket->IsValid()) polled.push_back({socket->Descriptor(), POLLIN, 0});
        poll(polled.data(), polled.size(), 2);
        Network().Update();
    }

    bool Unread() {
        std::vector<pollfd> polled;
        for (qv_net_socket* socket : Network().Server().Sockets())
            if (socket->IsValid()) polled.push_back({socket->Descriptor(), POLLIN, 0});
        return poll(polled.data(), polled.size(), 0) > 0;
    }

    bool Until(std::function<bool()> const& condition, double seconds = 20) {
        auto const deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(long(seconds * 1000));
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Step();
        }
        return true;
    }

    // Everything the client received so far (the network step runs meanwhile).
    std::string& Received(int fd) {
        std::string& stream = m_streams[fd];
        char block[65536];
        for (;;) {
            ssize_t n = recv(fd, block, sizeof block, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) m_ended[fd] = true;
            if (n <= 0) break;
            stream.append(block, size_t(n));
        }
        return stream;
    }

    // The next whole response on the connection, within the time.
    Response Next(int fd, bool head = false, double seconds = 20) {
        Response response;
        bool whole = Until([&] { return TakeResponse(Received(fd), head, response); }, seconds);
        EXPECT_TRUE(whole) << "no whole response; received: " << Received(fd).substr(0, 400);
        return response;
    }

    // One request on a new connection and its response; the connection is closed after it.
    Response Ask(std::string const& request, bool head = false) {
        int fd = Connect();
        Send(fd, request);
        Response response = Next(fd, head);
        Close(fd);
        return response;
    }

    void Close(int fd) {
        close(fd);
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd), m_clients.end());
        m_streams.erase(fd);
        m_ended.erase(fd);
    }

    // Whether the server closed the connection (the client reads its end).
    bool ClosedByServer(int fd) {
        return Until([&] {
            Received(fd);
            return m_ended[fd];
        }, 5);
    }

    // The server's open connections (accepted sockets in state 1).
    unsigned Connections() {
        unsigned count = 0;
        for (qv_net_socket* socket : Network().Server().Sockets())
            if (socket->State() == 1) ++count;
        return count;
    }

    std::string m_root;
    qv_test::LogCapture m_log;
    qv_project* m_project = nullptr;
    unsigned short m_port = 0;
    std::vector<int> m_clients;
    std::map<int, std::string> m_streams;
    std::map<int, bool> m_ended;
};

}  // namespace web_test
