/*
 * Connects to another engine instance and sends it messages and files. SendMessage opens the first
 * connection on demand, completes the message and picks an open message connection for it.
 * SendFile packs a small file into one message; for a large one it announces the file on a new
 * connection, then turns that connection into a file stream with a transfer record. Peer, socket
 * and record point at each other, so Delete, Forget and the record's destructor each clear the
 * pointers that would otherwise dangle.
 */
#include "network/qv_net_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <desktop/device.h>

#include "data/qv_dat_file.h"
#include "data/qv_dat_log.h"
#include "network/qv_net_message.h"
#include "network/qv_net_socket.h"
#include "network/qv_network.h"

unsigned int qv_net_peer::s_nextTransferId = 0;

// ---- qv_net_filetransfer ----

qv_net_filetransfer::qv_net_filetransfer()
    : m_id(0), m_size(0), m_connection(nullptr), m_file(nullptr), m_count(0), m_outgoing(false) {}

// The socket's pointer is cleared only if it still names this record, so a different transfer set
// on it since is left alone.
qv_net_filetransfer::~qv_net_filetransfer() {
    if (m_connection && m_connection->FileTransfer() == this) m_connection->FileTransfer(nullptr);
    delete m_file;
}

void qv_net_filetransfer::Closed() {
    m_connection = nullptr;
    if (m_file) m_file->Close();
}

// ---- qv_net_peer ----

qv_net_peer::qv_net_peer() : m_connected(false), m_address(), m_port(0), m_owner(nullptr) {}

qv_net_peer::~qv_net_peer() { Delete(); }

int qv_net_peer::Create(qv_scr_object* owner) {
    qv_scr_object::Create(owner);
    m_owner = owner;
    m_port = desktop::LiveCodePort();
    return 1;
}

// The connections stay with the socket server until it reaps them, so they must not point back
// at a peer that is gone.
void qv_net_peer::Delete() {
    std::vector<qv_net_socket_tcp*> connections;
    // The list is emptied before the loop, so a Forget call arriving while a socket closes cannot
    // change the vector being walked.
    connections.swap(m_connections);
    for (qv_net_socket_tcp* connection : connections) {
        connection->Peer(nullptr);
        connection->FileTransfer(nullptr);
        connection->Close();
    }
    for (qv_net_filetransfer* transfer : m_transfers) {
        // Keeps the destructor from reaching for the socket, whose own pointer was already cleared
        // above.
        transfer->m_connection = nullptr;
        delete transfer;
    }
    m_transfers.clear();
    qv_scr_object::Delete();
}

char* qv_net_peer::MakeName(char const* address, int port) {
    // 28 bytes fit the longest case: 15 address characters, the colon, 11 for any int and the
    // terminator. A longer address is cut by snprintf.
    static char name[28];
    std::snprintf(name, sizeof name, "%s:%d", address ? address : "", port);
    return name;
}

void qv_net_peer::Address(char const* address) {
    std::strncpy(m_address, address ? address : "", sizeof m_address - 1);
    m_address[sizeof m_address - 1] = '\0';
}

qv_net_socket_tcp* qv_net_peer::NewConnection() {
    qv_network* network = qv::network;
    if (!network) return nullptr;
    qv_net_socket_tcp* socket = new qv_net_socket_tcp(kTransferMessages);
    sockaddr_in address;
    qv_net_socket::FillSockAddr(address, m_address, m_port);
    socket->Remote(m_address, static_cast<unsigned short>(m_port));
    if (!socket->Open() || !socket->Connect(address)) {
        // Nothing else points at the socket yet, so it can simply be deleted; from AddSocket on
        // the server owns it.
        delete socket;
        return nullptr;
    }
    m_connected = true;
    socket->Peer(this);
    AddSocket(socket);
    network->Server().AddSocket(socket);
    network->PollSockets(true);
    qv::LogWrite(qv_string("network: new tcp connection to ") + MakeName(m_address, m_port) + "\n");
    return socket;
}

void qv_net_peer::AddSocket(qv_net_socket_tcp* socket) { m_connections.push_back(socket); }

void qv_net_peer::Forget(qv_net_socket* socket) {
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), socket),
                        m_connections.end());
    // The record stays in m_transfers after Closed, without connection or open file, until Delete
    // frees it.
    for (qv_net_filetransfer* transfer : m_transfers)
        if (transfer->m_connection == socket) transfer->Closed();
}

// Skips connections that SendFile has switched to file transfer, where a message would land in the
// middle of the file's bytes.
qv_net_socket_tcp* qv_net_peer::_getMessageSocket() {
    for (qv_net_socket_tcp* connection : m_connections)
        if (connection->TransferType() == kTransferMessages && connection->State() == 1)
            return connection;
    return nullptr;
}

int qv_net_peer::SendMessage(qv_net_message* message, qv_net_socket_tcp* connection) {
    // Connecting comes before BuildHeader, which enciphers the caller's message in place; a failed
    // connection attempt leaves the payload as packed.
    if (!m_connected && !NewConnection()) {
        qv::LogLine(qv_string("network: could not connect to peer"));
        return 0;
    }
    if (!message->BuildHeader(qv_net_message::kVersion, true)) return 0;
    // A null, closed or file-streaming connection is replaced by the first open message
    // connection.
    if (!connection || connection->TransferType() != kTransferMessages || connection->State() != 1)
        connection = _getMessageSocket();
    if (!connection) {
        qv::LogLine(qv_string("network: not connected"));
        return 0;
    }
    if (!connection->Send(reinterpret_cast<char const*>(message->GetData()), message->GetSize(),
                          0)) {
        qv::LogLine(qv_string("network: send error"));
        return 0;
    }
    return 1;
}

int qv_net_peer::SendFile(qv_string path, qv_string name) {
    qv_dat_file* file = new qv_dat_file(nullptr);
    if (!file->Open(path)) {
        delete file;
        qv::LogLine(qv_string("network: can't open file ") + path);
        return 0;
    }
    unsigned int const size = file->Size();
    // The file and its name must stay below 65536 bytes together: 65000 bytes with a 20-character
    // name go in one message, 65530 with 10 are announced.
    if (static_cast<unsigned long>(size) + name.Size() < 65536) {
        qv_net_message message;
        message.Id(qv_net_message::kFile);
        message.Pack(name);
        char block[4096];
        unsigned int read = 0;
        while (read < size) {
            unsigned int got = file->Read(block, std::min<unsigned int>(sizeof block, size - read));
            // A read that yields nothing ends the loop, which would otherwise never finish if the
            // file gave fewer bytes than its size.
            if (got == 0) break;
            message.Pack(block, int(got));
            read += got;
        }
        delete file;
        return SendMessage(&message, nullptr);
    }
    qv_net_socket_tcp* connection = NewConnection();
    if (!connection) {
        delete file;
        qv::LogLine(qv_string("network: could not open a new connection to peer"));
        return 0;
    }
    qv_net_message announce;
    announce.Id(qv_net_message::kFileAnnounce);
    // The id is only read here and advanced once the announcement has gone, so a failed one does
    // not use it up.
    announce.Pack(s_nextTransferId).Pack(name).Pack(size);
    if (!SendMessage(&announce, connection)) {
        delete file;
        return 0;
    }
    qv_net_filetransfer* transfer = new qv_net_filetransfer();
    transfer->m_id = s_nextTransferId++;
    transfer->m_size = size;
    transfer->m_path = path;
    transfer->m_connection = connection;
    // From here the record owns the file and deletes it; the earlier failure paths had to do so
    // themselves.
    transfer->m_file = file;
    transfer->m_outgoing = true;
    // Must follow the announcement, because SendMessage accepts only connections of the message
    // type.
    connection->TransferType(kTransferFile);
    connection->FileTransfer(transfer);
    m_transfers.push_back(transfer);
    return 1;
}
