#pragma once
// qv_net_socket: one BSD socket of the engine, with its TCP form (listeners and connections, the
// receive state that cuts a stream into protocol messages, appends a raw file transfer to its file
// or hands an HTTP connection's bytes to its request object) and its receive-only datagram form.
// The socket server that a socket was added to owns it; Close() hands it back to that server to
// be reaped at the start of its next pass. Every failed system call is reported through
// qv_network::HandleNetworkError. Used on the thread that runs the network step.

#include <netinet/in.h>

#include <vector>

#include "network/qv_net_message.h"

class qv_net_filetransfer;
class qv_net_http_request;
class qv_net_peer;
class qv_net_server;

// What a TCP socket carries; a listener passes its type to every connection it accepts.
enum transfer_type {
    kTransferMessages = 0,  // protocol messages
    kTransferFile = 1,      // the raw bytes of one announced file
    kTransferHttp = 2       // a connection of the embedded web server
};

class qv_net_socket {
public:
    static constexpr unsigned int kRecvSize = 80000;

    qv_net_socket();
    // Closes a descriptor that is still open.
    virtual ~qv_net_socket();
    qv_net_socket(qv_net_socket const&) = delete;
    qv_net_socket& operator=(qv_net_socket const&) = delete;

    // 1 stream, 0 datagram.
    virtual int type() = 0;
    // Creates the descriptor; 1 when valid.
    virtual int Open() = 0;
    // Binds to every IPv4 address at the port; a failure closes the socket.
    virtual int Bind(unsigned short port);
    // Closes the descriptor (state 0) and hands the socket to its server's closed list.
    virtual int Close();

    int SetSockOpt(int option, int value);
    bool IsValid() const { return m_descriptor != -1; }
    // The closing effects, run when the server reaps the socket.
    void Delete();

    // IPv4 address from dotted text and a port in network order, the rest zero.
    static void FillSockAddr(sockaddr_in& address, char const* host, int port);
    // One poll of every socket for reading, without waiting: appends the readable ones to
    // ready in list order; 0 when the poll failed.
    static int Select(std::vector<qv_net_socket*> const& sockets,
                      std::vector<qv_net_socket*>& ready);

    int State() const { return m_state; }
    int Descriptor() const { return m_descriptor; }
    char const* RemoteAddress() const { return m_remoteAddress; }
    unsigned short RemotePort() const { return m_remotePort; }
    unsigned short LocalPort() const { return m_localPort; }
    void Remote(char const* address, unsigned short port);
    transfer_type TransferType() const { return m_transferType; }
    void TransferType(transfer_type type) { m_transferType = type; }
    qv_net_peer* Peer() const { return m_peer; }
    void Peer(qv_net_peer* peer) { m_peer = peer; }
    qv_net_filetransfer* FileTransfer() const { return m_fileTransfer; }
    void FileTransfer(qv_net_filetransfer* transfer) { m_fileTransfer = transfer; }
    qv_net_http_request* HttpRequest() const { return m_httpRequest; }
    // The socket's own buffer of one receive (kRecvSize bytes).
    char* ReceiveBuffer() { return m_recvBuffer; }

    // The server that owns the socket (set when it is added); null for a socket of its own.
    qv_net_server* Server() const { return m_server; }
    void Server(qv_net_server* server) { m_server = server; }
    // Where an owner keeps its pointer to this listener: the server writes the replacement into
    // it when it renews a failed listener, and clears it when the listener is reaped.
    void Holder(qv_net_socket** holder) { m_holder = holder; }
    qv_net_socket** Holder() const { return m_holder; }

protected:
    // Reports the failed call and closes the socket when asked; returns 0.
    int Fail(char const* operation, bool close);

    int m_state;
    int m_descriptor;
    char m_remoteAddress[16];
    unsigned short m_remotePort;
    unsigned short m_localPort;
    qv_net_peer* m_peer;
    qv_net_http_request* m_httpRequest;
    transfer_type m_transferType;
    qv_net_message* m_message;
    message_header m_header;
    unsigned int m_received;
    char m_recvBuffer[kRecvSize];
    qv_net_filetransfer* m_fileTransfer;
    qv_net_server* m_server;
    qv_net_socket** m_holder;
    bool m_closing;
};

class qv_net_socket_tcp : public qv_net_socket {
public:
    explicit qv_net_socket_tcp(transfer_type type = kTransferMessages);

    int type() override { return 1; }
    int Open() override;

    int Listen(int backlog);
    // Connects without blocking for longer than the `connect_timeout_ms` setting; the socket then
    // blocks on sends for at most `send_timeout_ms`.
    int Connect(sockaddr_in& address);
    // Accepts one caller into `into` (state 1, its address and port, this listener's port).
    int Accept(qv_net_socket_tcp* into, sockaddr_in& from);
    // Sends every byte, or fails (a send that times out fails too).
    int Send(char const* data, unsigned long length, int flags);
    // One receive; fails on an error and, without a report, when the peer closed.
    int Recv(int* count, char* buffer, unsigned long size, int flags);
    // Handles one readable connection by its transfer type; 0 when the connection is finished.
    int HandleIncommingData();
    // Cuts bytes received on a message stream into messages for the server's queue, keeping a
    // message that is not whole yet for the next bytes; 0 when a header is refused.
    int Consume(char const* bytes, unsigned int count);

private:
    int HandleMessages();
    int HandleFile();
    int HandleHttp();
    void SendTimeout();
};

class qv_net_socket_udp : public qv_net_socket {
public:
    int type() override { return 0; }
    int Open() override;
    int RecvFrom(sockaddr_in* from, int* count, char* buffer, unsigned long size, int flags);
};
