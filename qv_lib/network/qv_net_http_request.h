#pragma once
// qv_net_http_request: the request state of one connection of the embedded web server. It keeps
// what the connection received in a fixed buffer (consumed bytes are moved out after each
// receive), parses the request line and the header fields in place, hands the request to its web
// server at every receive until a handler has made the response ready, sends it, streams a file
// body one piece per poll pass, and starts again for the next request on the same connection.
// The connection's socket owns it; it owns the files it writes and streams. Used on the thread
// that runs the network step.

#include <cstdint>
#include <map>
#include <string>

#include "core/qv_string.h"

class qv_dat_file;
class qv_net_socket_tcp;
class qv_net_webdav;

class qv_net_http_request {
public:
    static constexpr unsigned int kBufferSize = 80000;
    // Bytes of a streamed file sent in one poll pass.
    static constexpr unsigned int kFilePiece = 65536;

    // Index into the method table; 0 while no request line has been read.
    enum method {
        kNoMethod, kOptions, kGet, kHead, kPost, kPut, kDelete, kTrace, kConnect,
        kPropfind, kProppatch, kMkcol, kCopy, kMove, kLock, kUnlock
    };
    static char const* const http_method_str[16];

    typedef std::map<std::string, std::string> fields;

    // Finds the web server of the first project that listens on the port (logged when none).
    explicit qv_net_http_request(int port);
    // Ends the current request: its files are closed and it leaves its server's pending sends.
    ~qv_net_http_request();
    qv_net_http_request(qv_net_http_request const&) = delete;
    qv_net_http_request& operator=(qv_net_http_request const&) = delete;

    // The socket layer's side.
    void SetSocket(qv_net_socket_tcp* socket) { m_connection = socket; }
    qv_net_socket_tcp* Socket() const { return m_connection; }
    int Port() const { return m_port; }
    char* GetRecvBuf() { return m_buffer + m_buffered; }
    unsigned long GetRecvMaxLen() const { return kBufferSize - m_buffered; }
    // The socket stored that many new bytes at GetRecvBuf(); always 1.
    int HandleReceived(unsigned long count);
    // Resets the request for the next one on the connection; buffered bytes stay.
    void EndRequest();

    // Parsing and answering.
    int ParseHeader();
    int ParseRequestLine();
    char const* PrintStatusLine();
    void SendResponse();
    // Sends the next piece of the streamed file; 1 once it has all gone (the request has ended).
    int sendFile();
    // After a stream ended outside a receive: parses the bytes that waited behind it.
    void ServeWaiting();

    // The server that answers; a server that goes away clears it.
    qv_net_webdav* Server() const { return m_server; }
    void Server(qv_net_webdav* server) { m_server = server; }

    // What the handlers read.
    int Method() const { return m_method; }
    int MinorVersion() const { return m_minorVersion; }
    // The value of a request field (names are case-sensitive), or null.
    char const* Field(char const* name) const;
    fields const& RequestFields() const { return m_requestFields; }
    qv_string const& RawPath() const { return m_rawPath; }
    qv_string const& Folder() const { return m_folder; }
    qv_string const& Query() const { return m_query; }
    qv_string& Rest() { return m_rest; }
    int ContentLength() const { return m_contentLength; }
    int64_t HeaderLength() const { return m_headerLength; }
    bool Chunked() const { return m_chunked; }
    unsigned int ReceivedTotal() const { return m_receivedTotal; }
    // The unconsumed bytes, from the read position on.
    char* Data() { return m_buffer + m_readPos; }
    unsigned int Available() const { return m_buffered - m_readPos; }
    // Whether every byte of a Content-Length body has arrived and is still buffered.
    bool WholeBody() const;

    // What the handlers write.
    int Status() const { return m_status; }
    void Status(int status) { m_status = status; }
    void KeepAlive(int keepAlive) { m_keepAlive = keepAlive; }
    void ResponseField(char const* name, std::string const& value) { m_responseFields[name] = value; }
    fields const& ResponseFields() const { return m_responseFields; }
    std::string& Body() { return m_body; }
    void HeadLength(int length) { m_headLength = length; }
    qv_dat_file* UploadFile() const { return m_uploadFile; }
    // Takes the file (closing and releasing the one held before).
    void UploadFile(qv_dat_file* file);
    qv_dat_file* SendingFile() const { return m_sendingFile; }
    void SendingFile(qv_dat_file* file);
    std::string& Boundary() { return m_boundary; }
    void Consume(unsigned int count) { m_readPos += count < Available() ? count : Available(); }
    // Consumes what is left of the request: its Content-Length body as far as it is buffered,
    // with the part still to come dropped as it arrives; bytes past the body stay for the next
    // request. A chunked body is consumed as far as it is buffered.
    void ConsumeAll();
    void ResponseReady() { m_responseReady = true; }
    bool IsResponseReady() const { return m_responseReady; }

    // State of a body that a handler writes over several receives.
    int64_t& BodyDone() { return m_bodyDone; }
    int64_t& ChunkLeft() { return m_chunkLeft; }
    int& ChunkStage() { return m_chunkStage; }

    // "%a, %d %b %Y %H:%M:%S GMT" of a time in UTC, with English day and month names.
    static std::string HttpDate(long time);

private:
    // The fields that follow from a complete header; 0 when the request has been answered.
    int HeaderComplete();
    // Parses and answers the requests in the buffer until one waits for more.
    void Serve();
    void Compact();
    void DropDiscarded();
    // The request line or a field line [start, end) (end at its line feed) holds a control
    // byte other than a tab, or a carriage return that is not its line end.
    bool HoldsControlBytes(unsigned int start, unsigned int end) const;
    void Send(char const* data, unsigned long length);

    unsigned int m_receivedTotal;
    unsigned int m_buffered;
    unsigned int m_readPos;
    char m_buffer[kBufferSize];
    bool m_readingHeader;
    bool m_responseReady;
    int m_method;
    int m_status;
    int m_keepAlive;
    int m_minorVersion;
    int64_t m_headerLength;
    int m_contentLength;
    bool m_chunked;
    int m_headLength;
    fields m_requestFields;
    fields m_responseFields;
    qv_string m_rawPath;
    qv_string m_folder;
    qv_string m_query;
    qv_string m_rest;
    std::string m_body;
    std::string m_boundary;
    qv_dat_file* m_uploadFile;
    qv_dat_file* m_sendingFile;
    qv_net_socket_tcp* m_connection;
    qv_net_webdav* m_server;
    int m_port;
    // Bytes of a body answered early that are still to arrive and are dropped when they do.
    int64_t m_discard;
    int64_t m_bodyDone;
    int64_t m_chunkLeft;
    int m_chunkStage;
    bool m_serving;
    bool m_closed;
};
