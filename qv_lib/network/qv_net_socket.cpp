/*
 * Wraps stream and datagram descriptors and keeps what a connection needs between receives: its
 * state, a half-built message, a file transfer or an HTTP request. When the server finds a TCP
 * connection readable it calls HandleIncommingData, which branches on the transfer type and
 * receives at most once; a result of 0 makes the server close the connection. State is 1 for an
 * open socket, 2 for a listener and 0 once closed. Closing takes two steps: Close() drops the
 * descriptor and queues the socket, and Delete() later lets go of the peer, request and transfer.
 */
#include "network/qv_net_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <desktop/device.h>

#include "core/qv_callback.h"
#include "data/qv_dat_file.h"
#include "network/qv_net_http_request.h"
#include "network/qv_net_peer.h"
#include "network/qv_net_server.h"
#include "network/qv_network.h"

qv_net_socket::qv_net_socket()
    : m_state(0), m_descriptor(-1), m_remoteAddress(), m_remotePort(0), m_localPort(0),
      m_peer(nullptr), m_httpRequest(nullptr), m_transferType(kTransferMessages),
      m_message(nullptr), m_header(), m_received(0), m_fileTransfer(nullptr), m_server(nullptr),
      m_holder(nullptr), m_closing(false) {}

// Releases what Delete() has not: pointers it let go are null by now, so one can follow the other.
// The holder is cleared just when it still names this socket, because a renewed listener may have
// taken its place.
qv_net_socket::~qv_net_socket() {
    if (m_descriptor != -1) close(m_descriptor);
    if (m_holder && *m_holder == this) *m_holder = nullptr;
    if (m_peer) m_peer->Forget(this);
    if (m_fileTransfer) m_fileTransfer->Closed();
    delete m_httpRequest;
    delete m_message;
}

void qv_net_socket::Remote(char const* address, unsigned short port) {
    // Copies at most 15 characters, the length of the longest dotted IPv4 address. The last byte
    // is set by hand because strncpy adds no terminator to a text that fills the space.
    std::strncpy(m_remoteAddress, address ? address : "", sizeof m_remoteAddress - 1);
    m_remoteAddress[sizeof m_remoteAddress - 1] = '\0';
    m_remotePort = port;
}

int qv_net_socket::Fail(char const* operation, bool closeSocket) {
    // Reported before closing, as the close could overwrite errno.
    qv_network::HandleNetworkError(operation);
    if (closeSocket) Close();
    return 0;
}

int qv_net_socket::Bind(unsigned short port) {
    m_localPort = port;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fail("bind", true);
    return 1;
}

// A socket is handed to its server once, however often it is closed.
int qv_net_socket::Close() {
    if (m_descriptor != -1) {
        if (close(m_descriptor) != 0) qv_network::HandleNetworkError("close (socket)");
        m_descriptor = -1;
    }
    m_state = 0;
    if (m_server && !m_closing) {
        // Two entries in the closed list would make the server delete the socket twice.
        m_closing = true;
        m_server->RemoveSocket(this);
    }
    return 1;
}

int qv_net_socket::SetSockOpt(int option, int value) {
    if (setsockopt(m_descriptor, SOL_SOCKET, option, &value, sizeof value) != 0)
        return Fail("setsockopt", false);
    return 1;
}

void qv_net_socket::Delete() {
    if (m_peer) {
        qv_net_peer* peer = m_peer;
        // The callback comes before Forget, so it runs while the peer is still tied to this
        // socket. File and HTTP sockets report no deleted peer.
        if (m_transferType == kTransferMessages) qv::ExecuteCallback(qv::kCallbackPeerDeleted, peer);
        peer->Forget(this);
        m_peer = nullptr;
    }
    if (m_httpRequest) {
        delete m_httpRequest;
        m_httpRequest = nullptr;
    }
    if (m_fileTransfer) {
        m_fileTransfer->Closed();
        m_fileTransfer = nullptr;
    }
}

void qv_net_socket::FillSockAddr(sockaddr_in& address, char const* host, int port) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(host ? host : "");
    address.sin_port = htons(static_cast<unsigned short>(port));
}

// poll() has no limit on descriptor numbers, unlike a select() read set.
int qv_net_socket::Select(std::vector<qv_net_socket*> const& sockets,
                          std::vector<qv_net_socket*>& ready) {
    std::vector<pollfd> polled(sockets.size());
    for (size_t i = 0; i < sockets.size(); ++i) {
        polled[i].fd = sockets[i]->m_descriptor;
        polled[i].events = POLLIN;
        polled[i].revents = 0;
    }
    int found = poll(polled.data(), polled.size(), 0);
    if (found < 0) return 0;
    for (size_t i = 0; i < sockets.size() && found > 0; ++i) {
        if (polled[i].revents == 0) continue;
        --found;
        // A hang-up or an error counts as readable: the receive that follows runs into it, and the
        // server then closes the connection. poll skips a descriptor of -1 and leaves its revents
        // 0.
        if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) ready.push_back(sockets[i]);
    }
    return 1;
}

// ---- TCP ----

qv_net_socket_tcp::qv_net_socket_tcp(transfer_type type) { m_transferType = type; }

int qv_net_socket_tcp::Open() {
    m_descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    m_state = 1;
    if (!IsValid()) qv_network::HandleNetworkError("socket");
    return IsValid();
}

int qv_net_socket_tcp::Listen(int backlog) {
    if (listen(m_descriptor, backlog) != 0) return Fail("listen", true);
    m_state = 2;
    return 1;
}

void qv_net_socket_tcp::SendTimeout() {
    // Splits the milliseconds for timeval: 2500 becomes 2 seconds and 500000 microseconds. The
    // kernel takes 0 as no limit at all. A failure is reported but does not fail the connection.
    int const ms = desktop::SendTimeoutMs();
    timeval timeout;
    timeout.tv_sec = ms / 1000;
    timeout.tv_usec = (ms % 1000) * 1000;
    if (setsockopt(m_descriptor, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
        qv_network::HandleNetworkError("setsockopt");
}

// A blocking connect to a host that never answers waits for minutes; this one waits for the
// socket to become writable for at most the setting's time, then reads the connect's outcome.
int qv_net_socket_tcp::Connect(sockaddr_in& address) {
    // The flags read here are put back after a successful connect, so that sends block again. No
    // failure in this method closes the socket; that is left to the caller.
    int const flags = fcntl(m_descriptor, F_GETFL);
    if (flags == -1 || fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK) == -1)
        return Fail("connect", false);
    int result = connect(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (result != 0 && errno != EINPROGRESS) return Fail("connect", false);
    if (result != 0) {
        auto const deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(desktop::ConnectTimeoutMs());
        pollfd writable = {m_descriptor, POLLOUT, 0};
        for (;;) {
            // The remaining time is worked out anew on each round, so signals that interrupt poll
            // cannot stretch the wait: with a limit of 3000 ms and an interruption after 1200, the
            // next poll waits about 1800. A deadline already past gives 0, because poll takes a
            // negative value as waiting forever.
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            int const ready = poll(&writable, 1, int(std::max<long>(0, long(left.count()))));
            if (ready > 0) break;
            if (ready == 0) {
                // poll sets no errno on a timeout, so one is supplied for the report.
                errno = ETIMEDOUT;
                return Fail("connect", false);
            }
            if (errno != EINTR) return Fail("connect", false);
        }
        // Writable only means that the attempt has ended; SO_ERROR tells how, and its value is
        // moved to errno for the report.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return Fail("connect", false);
        if (error != 0) {
            errno = error;
            return Fail("connect", false);
        }
    }
    if (fcntl(m_descriptor, F_SETFL, flags) == -1) return Fail("connect", false);
    SendTimeout();
    return 1;
}

// Linux has no per-socket SO_NOSIGPIPE: every send passes MSG_NOSIGNAL instead, and the server
// ignores SIGPIPE.
int qv_net_socket_tcp::Accept(qv_net_socket_tcp* into, sockaddr_in& from) {
    socklen_t length = sizeof from;
    int descriptor = accept4(m_descriptor, reinterpret_cast<sockaddr*>(&from), &length,
                             SOCK_CLOEXEC);
    if (descriptor < 0) return Fail("accept", false);
    into->m_descriptor = descriptor;
    into->m_state = 1;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    into->Remote(text, ntohs(from.sin_port));
    // The connection takes over the listener's port, by which the server counts connections and
    // which HandleHttp passes to the request.
    into->m_localPort = m_localPort;
    into->SendTimeout();
    return 1;
}

// A send that times out leaves part of a message on the wire; the stream is out of step from
// then on, so the connection is closed.
int qv_net_socket_tcp::Send(char const* data, unsigned long length, int flags) {
    unsigned long sent = 0;
    while (sent < length) {
        // The kernel may take just part of the bytes, and the loop goes on from there. A signal
        // leads to a retry, while a timeout (EAGAIN) goes to Fail like other errors.
        ssize_t count = send(m_descriptor, data + sent, length - sent, flags | MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return Fail("send", true);
        sent += static_cast<unsigned long>(count);
    }
    return 1;
}

int qv_net_socket_tcp::Recv(int* count, char* buffer, unsigned long size, int flags) {
    ssize_t got;
    do {
        got = recv(m_descriptor, buffer, size, flags);
    } while (got < 0 && errno == EINTR);
    // Neither an error nor the peer's orderly end closes the socket here; the 0 travels up to the
    // server, which does. The count is stored on success alone.
    if (got < 0) return Fail("recv", false);
    if (got == 0) return 0;
    *count = int(got);
    return 1;
}

int qv_net_socket_tcp::HandleIncommingData() {
    switch (m_transferType) {
    case kTransferFile: return HandleFile();
    case kTransferHttp: return HandleHttp();
    default: return HandleMessages();
    }
}

// The stream is cut by the header's length: a message may span receives, and one receive may
// hold several messages and the start of the next. A message with an empty payload is whole as
// soon as its header is.
int qv_net_socket_tcp::HandleMessages() {
    int count = 0;
    if (!Recv(&count, m_recvBuffer, kRecvSize, 0)) return 0;
    return Consume(m_recvBuffer, unsigned(count));
}

// m_received counts header and payload bytes of the message under way: below kHeaderSize it is
// filling m_header, and from there on m_message exists. With a payload of 10, a receive ending 4
// payload bytes in leaves it at kHeaderSize + 4; the next call takes the missing 6 and starts a
// new header with whatever follows.
int qv_net_socket_tcp::Consume(char const* bytes, unsigned int size) {
    unsigned int at = 0;
    while (at < size) {
        if (m_received < qv_net_message::kHeaderSize) {
            unsigned int take = std::min(qv_net_message::kHeaderSize - m_received, size - at);
            std::memcpy(m_header.bytes + m_received, bytes + at, take);
            m_received += take;
            at += take;
            if (m_received < qv_net_message::kHeaderSize) break;
            m_message = new qv_net_message();
            m_message->SetFrom(this);
            // After a refused header the start of the next message is unknown, so the state is
            // reset and the 0 ends the connection.
            if (!m_message->SetHeader(&m_header)) {
                delete m_message;
                m_message = nullptr;
                m_received = 0;
                return 0;
            }
        }
        // Also reached when the header used up the last byte. take is then 0, and a message
        // without payload is delivered now instead of waiting for bytes that may not come.
        unsigned int const whole = m_message->Length() + qv_net_message::kHeaderSize;
        unsigned int const take = std::min(whole - m_received, size - at);
        m_message->Pack(bytes + at, int(take));
        m_received += take;
        at += take;
        if (m_received == whole) {
            qv_net_message* done = m_message;
            m_message = nullptr;
            m_received = 0;
            if (done->Done() && m_server)
                m_server->AddMessage(done);
            else
                delete done;
        }
    }
    return 1;
}

// Never more than the announced size is taken into the file; on the sending side whatever the
// receiver says is read and dropped.
int qv_net_socket_tcp::HandleFile() {
    qv_net_filetransfer* transfer = m_fileTransfer;
    unsigned long room = kRecvSize;
    // With a size of 100000 and 80000 already taken, room is 20000. At 0, as with an empty file,
    // the socket is closed without a receive, because recv with a size of 0 returns 0 and Recv
    // would take that for the peer's end.
    if (transfer && !transfer->m_outgoing)
        room = std::min<unsigned long>(room, transfer->m_size - transfer->m_count);
    if (room == 0) {
        Close();
        return 1;
    }
    int count = 0;
    if (!Recv(&count, m_recvBuffer, room, 0)) return 0;
    if (!transfer || transfer->m_outgoing) return 1;
    if (transfer->m_file) transfer->m_file->Write(m_recvBuffer, unsigned(count));
    transfer->m_count += unsigned(count);
    if (transfer->m_count >= transfer->m_size) Close();
    return 1;
}

int qv_net_socket_tcp::HandleHttp() {
    if (!m_httpRequest) m_httpRequest = new qv_net_http_request(m_localPort);
    m_httpRequest->SetSocket(this);
    int count = 0;
    if (!Recv(&count, m_httpRequest->GetRecvBuf(), m_httpRequest->GetRecvMaxLen(), 0)) {
        // State 0 is set before EndRequest, so whatever that runs finds a closed connection; the
        // server closes the descriptor itself after the 0 returned here.
        m_state = 0;
        m_httpRequest->EndRequest();
        return 0;
    }
    m_httpRequest->HandleReceived(unsigned(count));
    return 1;
}

// ---- datagram ----

int qv_net_socket_udp::Open() {
    m_descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_state = 1;
    if (!IsValid()) qv_network::HandleNetworkError("socket");
    return IsValid();
}

// A datagram longer than size is cut by the kernel and its rest is lost. One of zero bytes is a
// success with a count of 0, unlike a stream, where 0 marks the end.
int qv_net_socket_udp::RecvFrom(sockaddr_in* from, int* count, char* buffer, unsigned long size,
                                int flags) {
    socklen_t length = sizeof *from;
    ssize_t got;
    do {
        got = recvfrom(m_descriptor, buffer, size, flags, reinterpret_cast<sockaddr*>(from), &length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail("recvfrom", false);
    *count = int(got);
    return 1;
}
