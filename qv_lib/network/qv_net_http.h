#pragma once
// qv_net_http: the engine's blocking HTTP/1.1 client on libcurl, for the network workers. A query
// POSTs one protocol message and keeps the answer in memory (at most a whole message's bytes); a
// download GETs a URL straight into its local file, which the client owns. Made on the update
// thread and run by one worker at a time; the update thread reads the progress and may cancel
// meanwhile, so the counts and the cancel flag are atomic, and a cancel also shuts the running
// connection down so that a stalled server cannot hold the worker.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class qv_dat_file;

class qv_net_http {
public:
    enum RequestMethod { GET = 1, POST = 2 };

    // The largest in-memory response: a header and the largest payload.
    static constexpr unsigned int kMaxResponse = 131080;

    // Formats the user agent ("Quorvane <version> <platform>").
    qv_net_http();
    // Destroys the local file.
    ~qv_net_http();
    qv_net_http(qv_net_http const&) = delete;
    qv_net_http& operator=(qv_net_http const&) = delete;

    // The body of the next POST; not copied, it must outlive the request.
    void SetBodyData(char const* data, unsigned int length);
    // The file that receives the next body, owned from now on (the previous one is not touched);
    // null keeps the body in memory.
    void SetLocalFile(qv_dat_file* file) { m_file = file; }
    qv_dat_file* LocalFile() const { return m_file; }

    // Makes the request and receives the whole body; 1 on success. It fails, logging nothing,
    // when the URL is not http or https, the server cannot be reached or goes quiet for too long,
    // redirects go round, the body is empty, shorter than announced or (in memory) larger than
    // kMaxResponse, a download's final status is not 2xx, or the client is cancelled.
    int Request(char const* url, RequestMethod method, bool wantResponse = true);
    // The in-memory response and its length.
    void GetResponse(char const** data, unsigned int* size);

    // Makes the running request fail at once (and every later one: the flag is never cleared).
    void CancelDownload();
    bool Cancelled() const { return m_cancel.load(); }
    // 0 while the length is unknown, 0.99999 once every byte arrived, else received / expected.
    float GetDownloadProgress() const;

    std::string const& UserAgent() const { return m_userAgent; }

private:
    static size_t Receive(char* data, size_t size, size_t count, void* client);
    static int Progress(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t OpenSocket(void* client, curlsocktype purpose, curl_sockaddr* address);
    static int CloseSocket(void* client, curl_socket_t socket);
    size_t Store(char const* data, size_t length);

    std::string m_userAgent;
    char const* m_body;
    unsigned int m_bodyLength;
    std::vector<char> m_response;
    std::atomic<uint64_t> m_received;
    std::atomic<uint64_t> m_expected;
    qv_dat_file* m_file;
    std::atomic<bool> m_cancel;
    CURL* m_curl;
    bool m_firstBytes;
    std::mutex m_socketLock;
    int m_socket;
};
