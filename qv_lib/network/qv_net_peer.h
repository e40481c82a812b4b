#pragma once
// qv_net_peer: another engine instance on the local network, a named script object made by a
// list of peers. It opens TCP connections to the instance's message port (the `live_code_port`
// setting), sends enciphered protocol messages over them and sends files: a small one inside one
// message, a large one announced on a connection of its own that then streams the file's bytes,
// one piece per network step. The socket server owns the connections; the peer and each socket
// keep pointers to each other, cut by whichever goes first.
// qv_net_filetransfer: the record of one announced large-file transfer, owned by its peer.
// Used on the thread that runs the scripts and the network step (the update thread).

#include <vector>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_dat_file;
class qv_net_message;
class qv_net_socket;
class qv_net_socket_tcp;

class qv_net_filetransfer {
public:
    qv_net_filetransfer();
    // Closes and destroys the file.
    ~qv_net_filetransfer();
    qv_net_filetransfer(qv_net_filetransfer const&) = delete;
    qv_net_filetransfer& operator=(qv_net_filetransfer const&) = delete;

    // The connection went away: the record forgets it and closes its file.
    void Closed();

    unsigned int m_id;
    unsigned int m_size;
    qv_string m_path;
    qv_net_socket_tcp* m_connection;
    qv_dat_file* m_file;
    unsigned int m_count;
    // Set on the sending side: the file is read and its bytes go out over the connection.
    bool m_outgoing;
};

class qv_net_peer : public qv_scr_object {
public:
    static const int typeID = 49;

    qv_net_peer();
    ~qv_net_peer() override;
    qv_net_peer(qv_net_peer const&) = delete;
    qv_net_peer& operator=(qv_net_peer const&) = delete;

    int TypeID() override { return typeID; }
    // Remembers the owner; the peer's port is the `live_code_port` setting. Returns 1.
    int Create(qv_scr_object* owner);
    // Closes the peer's connections and lets its sockets forget it.
    void Delete();

    // "address:port" in one shared buffer that the next call overwrites.
    static char* MakeName(char const* address, int port);

    // The peer's IPv4 address in dotted form (at most 15 characters are kept). Nothing that
    // scripts reach sets it: the engine's own code does, before the first send.
    void Address(char const* address);
    char const* Address() const { return m_address; }
    int Port() const { return m_port; }
    bool Connected() const { return m_connected; }

    // A new message connection to the peer, added to the socket server; null on failure.
    qv_net_socket_tcp* NewConnection();
    void AddSocket(qv_net_socket_tcp* socket);
    // The socket server reaped (or destroyed) one of the peer's connections.
    void Forget(qv_net_socket* socket);
    // The first open message connection, or null.
    qv_net_socket_tcp* _getMessageSocket();
    // Completes (enciphered) and sends the message; 1 when every byte went. The caller keeps it.
    int SendMessage(qv_net_message* message, qv_net_socket_tcp* connection);
    // Sends the local file at path under the name; 1 when sent or announced.
    int SendFile(qv_string path, qv_string name);

    std::vector<qv_net_socket_tcp*> const& Connections() const { return m_connections; }
    std::vector<qv_net_filetransfer*> const& Transfers() const { return m_transfers; }

    // The id the next announced transfer gets (shared by every peer).
    static unsigned int NextTransferId() { return s_nextTransferId; }

private:
    static unsigned int s_nextTransferId;

    std::vector<qv_net_filetransfer*> m_transfers;
    bool m_connected;
    char m_address[16];
    int m_port;
    std::vector<qv_net_socket_tcp*> m_connections;
    qv_scr_object* m_owner;
};
