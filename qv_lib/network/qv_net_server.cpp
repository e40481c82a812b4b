/*
 * Runs the engine's network step: a pass gives the web servers their turn, pushes outgoing files
 * on, destroys what was closed, then polls and serves the readable sockets. Stream bytes are cut
 * into messages by the socket itself and come back through AddMessage, while a datagram becomes a
 * message here. Handlers may close a registered socket in mid-pass because Close() only queues it.
 * Create has to run first, or messages have no queue to go to and are deleted.
 */
#include "network/qv_net_server.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include <desktop/device.h>

#include "core/qv_scr_object.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_log.h"
#include "network/qv_net_peer.h"
#include "network/qv_net_webdav.h"
#include "network/qv_network.h"

namespace {

qv_string NameOf(qv_net_socket const* socket) {
    return qv_string(qv_net_peer::MakeName(socket->RemoteAddress(), socket->RemotePort()));
}

}  // namespace

qv_net_server::qv_net_server() : m_owner(nullptr) {}

// Sockets freed here skip the closing effects of qv_net_socket::Delete, such as the peer-deleted
// callback, so Delete() should have run before.
qv_net_server::~qv_net_server() {
    for (qv_net_socket* socket : m_open) delete socket;
}

int qv_net_server::Create(qv_scr_object* owner) {
    m_owner = dynamic_cast<qv_network*>(owner);
    signal(SIGPIPE, SIG_IGN);
    return 1;
}

void qv_net_server::AddSocket(qv_net_socket* socket) {
    // From here on Close() queues the socket for reaping; without a server it would only close the
    // descriptor.
    socket->Server(this);
    m_open.push_back(socket);
}

void qv_net_server::RemoveSocket(qv_net_socket* socket) { m_closed.push_back(socket); }

void qv_net_server::AddMessage(qv_net_message* message) {
    if (m_owner)
        m_owner->AddMessage(message);
    else
        delete message;
}

qv_net_socket_tcp* qv_net_server::NewTcpSocket(unsigned short port, transfer_type type) {
    qv_net_socket_tcp* socket = new qv_net_socket_tcp(type);
    // The socket is not registered yet, so a failing step that closes it puts it on no list and
    // the delete below is its one release. SO_REUSEADDR must come before Bind, so that a renewed
    // listener gets a port whose old connections are still winding down.
    if (!socket->Open() || !socket->SetSockOpt(SO_REUSEADDR, 1) || !socket->Bind(port) ||
        !socket->Listen(10)) {
        delete socket;
        return nullptr;
    }
    AddSocket(socket);
    return socket;
}

void qv_net_server::DeleteClosedSocket() {
    std::vector<qv_net_socket*> closed;
    // After the swap, a socket closed by a callback during this loop lands in the emptied m_closed
    // and is reaped next time, instead of growing the vector being walked.
    closed.swap(m_closed);
    for (qv_net_socket* socket : closed) {
        socket->Delete();
        m_open.erase(std::remove(m_open.begin(), m_open.end(), socket), m_open.end());
        delete socket;
    }
}

// State 1 leaves out the listener (2) and connections closed but not reaped yet (0). An accepted
// connection carries its listener's port, which makes the comparison work.
unsigned int qv_net_server::OpenConnections(unsigned short port) const {
    unsigned int count = 0;
    for (qv_net_socket* socket : m_open)
        if (socket->State() == 1 && socket->type() == 1 && socket->LocalPort() == port) ++count;
    return count;
}

// The cap keeps the process below its descriptor limit, where a failing accept would make the
// listener be renewed over and over.
int qv_net_server::HandleListener(qv_net_socket_tcp* listener) {
    qv_net_socket_tcp* connection = new qv_net_socket_tcp(listener->TransferType());
    sockaddr_in from;
    if (!listener->Accept(connection, from)) {
        delete connection;
        // Port, type and holder are read before the old listener is closed, and it is closed
        // before the new one binds, since both cannot listen on one port. The owner's pointer then
        // takes the renewed socket, or null when renewing failed.
        unsigned short const port = listener->LocalPort();
        transfer_type const type = listener->TransferType();
        qv_net_socket** holder = listener->Holder();
        listener->Holder(nullptr);
        listener->Close();
        qv_net_socket_tcp* renewed = NewTcpSocket(port, type);
        if (holder) *holder = renewed;
        if (renewed) renewed->Holder(holder);
        return 0;
    }
    qv_string const name = NameOf(connection);
    // The new connection is not in m_open yet, so the count covers the others: with a limit of 64,
    // the 64th finds 63 and is kept, the 65th finds 64 and is refused.
    if (OpenConnections(listener->LocalPort()) >= unsigned(desktop::WebMaxConnections())) {
        qv::LogLine(qv_string("network: too many connections on port ") +
                    int(listener->LocalPort()) + ", refused " + name);
        delete connection;
        return 1;
    }
    AddSocket(connection);
    qv::LogWrite(qv_string("network: new tcp connection from ") + name + "\n");
    return 1;
}

int qv_net_server::HandleDatagram(qv_net_socket_udp* socket) {
    sockaddr_in from;
    int count = 0;
    char* buffer = socket->ReceiveBuffer();
    if (!socket->RecvFrom(&from, &count, buffer, qv_net_socket::kRecvSize, 0)) {
        qv::LogLine(qv_string("network: recvfrom failed"));
        return 0;
    }
    if (count < int(qv_net_message::kHeaderSize)) return 1;
    char text[16] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    socket->Remote(text, ntohs(from.sin_port));
    qv::LogLine(qv_string("network: new udp message from ") + NameOf(socket));
    qv_net_message* message = new qv_net_message();
    message_header header;
    std::memcpy(header.bytes, buffer, qv_net_message::kHeaderSize);
    if (!message->SetHeader(&header)) {
        delete message;
        return 1;
    }
    // Unlike a stream, a datagram has to bring its whole message at once; one that is not Done()
    // after this is deleted, not kept for more bytes.
    message->Pack(buffer + qv_net_message::kHeaderSize, count - int(qv_net_message::kHeaderSize));
    message->SetFrom(socket);
    if (message->Done())
        AddMessage(message);
    else
        delete message;
    return 1;
}

// Each outgoing transfer sends one piece per pass and closes its connection after the last one,
// so a large file never holds a frame for long.
void qv_net_server::SendFilePieces() {
    char piece[kFilePiece];
    for (size_t i = 0; i < m_open.size(); ++i) {
        qv_net_socket* socket = m_open[i];
        qv_net_filetransfer* transfer = socket->FileTransfer();
        if (socket->State() != 1 || socket->TransferType() != kTransferFile || !transfer ||
            !transfer->m_outgoing || !transfer->m_file)
            continue;
        qv_net_socket_tcp* connection = static_cast<qv_net_socket_tcp*>(socket);
        // With 70000 bytes to go, three passes send 32768, 32768 and 4464. An empty file asks for
        // nothing, so got stays 0 and the connection is closed below.
        unsigned int want = std::min<unsigned int>(kFilePiece, transfer->m_size - transfer->m_count);
        unsigned int got = want ? transfer->m_file->Read(piece, want) : 0;
        if (got > 0 && !connection->Send(piece, got, 0)) {
            qv::LogLine(qv_string("network: send error"));
            continue;
        }
        transfer->m_count += got;
        if (got == 0 || transfer->m_count >= transfer->m_size) connection->Close();
    }
}

int qv_net_server::Update() {
    if (m_owner) {
        if (qv_net_webdav* webdav = m_owner->WebDAVServer()) webdav->Update();
        if (qv_net_webdav* web = m_owner->WebServer()) web->Update();
    }
    SendFilePieces();
    // m_ready still holds pointers from the last pass, and the reaping below may free some of
    // them, so it is emptied first.
    m_ready.clear();
    DeleteClosedSocket();
    if (m_open.empty()) return 0;
    if (!qv_net_socket::Select(m_open, m_ready)) {
        qv_network::HandleNetworkError("select");
        return 0;
    }
    if (m_ready.empty()) return 0;
    for (qv_net_socket* socket : m_ready) {
        // A socket closed earlier in this pass waits for the next one to be reaped.
        if (socket->State() == 0) continue;
        if (socket->type() == 0) {
            if (!HandleDatagram(static_cast<qv_net_socket_udp*>(socket))) return 0;
            continue;
        }
        qv_net_socket_tcp* tcp = static_cast<qv_net_socket_tcp*>(socket);
        // A listener ends the pass. Sockets behind it in m_ready lose nothing, as poll reports
        // them again while their data is unread.
        if (tcp->State() == 2) return HandleListener(tcp);
        if (!tcp->HandleIncommingData()) {
            qv::LogWrite(qv_string("network: connection closed from ") + NameOf(tcp) + "\n");
            tcp->Close();
        }
    }
    return 1;
}

void qv_net_server::Delete() {
    Update();
    for (qv_net_socket* socket : m_open)
        if (socket->IsValid()) socket->Close();
    DeleteClosedSocket();
}
