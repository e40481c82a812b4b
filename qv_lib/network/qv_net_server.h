#pragma once
// qv_net_server: the registry and poll loop of the engine's sockets, held by value in the network
// service. It owns every socket in its open list; a closed socket waits in the closed list until
// the start of the next pass, when its closing effects run and it is destroyed, so no socket dies
// in the middle of a pass. A pass polls without waiting, accepts at most one connection, receives
// at most once per ready socket and sends the next piece of each outgoing file transfer.
// Used on the thread that runs the network step (the update thread; the main thread at start-up).

#include <vector>

#include "network/qv_net_socket.h"

class qv_network;
class qv_scr_object;

class qv_net_server {
public:
    // Bytes of an outgoing file transfer sent in one pass.
    static constexpr unsigned int kFilePiece = 32768;

    qv_net_server();
    // Destroys every socket still held.
    ~qv_net_server();
    qv_net_server(qv_net_server const&) = delete;
    qv_net_server& operator=(qv_net_server const&) = delete;

    // Remembers the network service and makes writes to closed connections harmless (SIGPIPE
    // ignored). Returns 1.
    int Create(qv_scr_object* owner);
    void AddSocket(qv_net_socket* socket);
    void RemoveSocket(qv_net_socket* socket);
    // A listener with that transfer type on the port, added to the open list; null when a step
    // failed (it has been reported).
    qv_net_socket_tcp* NewTcpSocket(unsigned short port, transfer_type type);
    void DeleteClosedSocket();
    // One pass; 1 when it went through, 0 when there was nothing to do or it stopped at a
    // failure.
    int Update();
    // One last pass, then every socket closed and reaped.
    void Delete();

    // Hands a received message to the network service's queue (dropped without a service).
    void AddMessage(qv_net_message* message);

    std::vector<qv_net_socket*> const& Sockets() const { return m_open; }
    qv_network* Network() const { return m_owner; }

private:
    int HandleDatagram(qv_net_socket_udp* socket);
    int HandleListener(qv_net_socket_tcp* listener);
    // Accepted connections on that port that are still open.
    unsigned int OpenConnections(unsigned short port) const;
    void SendFilePieces();

    qv_network* m_owner;
    std::vector<qv_net_socket*> m_open;
    std::vector<qv_net_socket*> m_closed;
    std::vector<qv_net_socket*> m_ready;
};
