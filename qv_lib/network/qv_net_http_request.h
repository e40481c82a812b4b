#pragma once
// qv_net_http_request: the request state of one connection of the embedded web server. The
// socket layer creates it on the connection's first data (with the port the connection was
// accepted on), tells it its socket before every receive, lets it receive into its own buffer and
// frees it when the socket is reaped. This build takes the bytes and counts them; parsing and
// answering come with the web server. Used on the thread that runs the network step.

class qv_net_socket_tcp;

class qv_net_http_request {
public:
    static constexpr unsigned int kBufferSize = 80000;

    explicit qv_net_http_request(int port);
    qv_net_http_request(qv_net_http_request const&) = delete;
    qv_net_http_request& operator=(qv_net_http_request const&) = delete;

    void SetSocket(qv_net_socket_tcp* socket) { m_connection = socket; }
    qv_net_socket_tcp* Socket() const { return m_connection; }
    int Port() const { return m_port; }

    // Where the next receive is stored, and the room left there.
    char* GetRecvBuf() { return m_buffer + m_buffered; }
    unsigned long GetRecvMaxLen() const { return kBufferSize - m_buffered; }
    // The socket stored that many new bytes at GetRecvBuf(); always 1.
    int HandleReceived(unsigned long count);
    // Ends the current request and readies the object for the next one.
    void EndRequest();

    unsigned int ReceivedTotal() const { return m_receivedTotal; }

private:
    unsigned int m_receivedTotal;
    unsigned int m_buffered;
    char m_buffer[kBufferSize];
    qv_net_socket_tcp* m_connection;
    int m_port;
};
