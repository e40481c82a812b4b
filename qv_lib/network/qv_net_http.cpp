/*
 * Runs one blocking libcurl transfer and reduces its outcome to 1 or 0. Request prepares a handle
 * whose static callbacks find the object again through the client pointer; during the transfer
 * Receive hands the bytes to Store, which fills either the local file or the memory buffer. A
 * cancel from another thread works through the atomic flag and through the socket kept under the
 * lock. The body or the local file has to be set before Request, and the response is read after
 * it.
 */
#include "network/qv_net_http.h"

#include <sys/socket.h>
#include <unistd.h>

#include <desktop/device.h>

#include "core/qv_project.h"
#include "data/qv_dat_file.h"
#include "data/qv_data.h"

namespace {

// libcurl's global set-up is done once, before any request; the clients are made on the update
// thread (the main thread while the project starts), never on a worker.
void GlobalInit() {
    static std::once_flag done;
    std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

qv_net_http::qv_net_http()
    : m_body(nullptr), m_bodyLength(0), m_received(0), m_expected(0), m_file(nullptr),
      m_cancel(false), m_curl(nullptr), m_firstBytes(true), m_socket(-1) {
    GlobalInit();
    char const* platform = *qv::data.Platform();
    m_userAgent = std::string("Quorvane ") + qv_project::Version() + " " + (platform ? platform : "");
}

qv_net_http::~qv_net_http() { delete m_file; }

void qv_net_http::SetBodyData(char const* data, unsigned int length) {
    m_body = data;
    m_bodyLength = length;
}

// An empty response gives a null pointer and size 0. The pointer leads into the object's own
// buffer, so it is good only until the next Request clears that buffer or the object is destroyed.
void qv_net_http::GetResponse(char const** data, unsigned int* size) {
    *data = m_response.empty() ? nullptr : m_response.data();
    *size = static_cast<unsigned int>(m_response.size());
}

void qv_net_http::CancelDownload() {
    // The flag is set before the lock is taken, and OpenSocket tests it under the same lock. So
    // either OpenSocket sees the flag and opens nothing, or its descriptor is already stored and
    // gets shut down here.
    m_cancel = true;
    std::lock_guard<std::mutex> hold(m_socketLock);
    // Shutting down wakes a blocked transfer but leaves the descriptor open; libcurl still closes
    // it through CloseSocket.
    if (m_socket != -1) shutdown(m_socket, SHUT_RDWR);
}

float qv_net_http::GetDownloadProgress() const {
    uint64_t const expected = m_expected.load();
    uint64_t const received = m_received.load();
    if (expected == 0) return 0.0f;
    // With 1000 bytes expected, 500 give 0.5 and 1000 give 0.99999 rather than 1, since the
    // request may still fail after its last byte.
    if (received >= expected) return 0.99999f;
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(expected));
}

// The length is that of the final response (redirect bodies never reach this callback); a
// download takes only a 2xx answer, which CURLOPT_FAILONERROR would not check for 3xx.
size_t qv_net_http::Store(char const* data, size_t length) {
    // Taking fewer bytes than were offered makes libcurl abort, so a 0 returned for a block ends
    // the whole transfer.
    if (m_cancel) return 0;
    // The status and the length are known once body bytes arrive, so they are looked at once per
    // request, on the first block.
    if (m_firstBytes) {
        m_firstBytes = false;
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        if (m_file && (status < 200 || status > 299)) return 0;
        // Stays -1 when the server announces no length. Then m_expected remains 0, the progress
        // reads 0 and Request skips its length comparison.
        curl_off_t announced = -1;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) m_expected = static_cast<uint64_t>(announced);
        if (!m_file) {
            if (announced > curl_off_t(kMaxResponse)) return 0;
            if (announced > 0) m_response.reserve(static_cast<size_t>(announced));
        }
    }
    if (m_file) {
        if (m_file->Write(data, length) != int(length)) return 0;
    } else {
        // Needed for each block because the length may be unannounced: with 131000 bytes held, a
        // block of 100 would make 131100 and is refused.
        if (m_response.size() + length > kMaxResponse) return 0;
        m_response.insert(m_response.end(), data, data + length);
    }
    m_received += length;
    return length;
}

size_t qv_net_http::Receive(char* data, size_t size, size_t count, void* client) {
    return static_cast<qv_net_http*>(client)->Store(data, size * count);
}

int qv_net_http::Progress(void* client, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result aborts the transfer. libcurl also calls this while no data moves, so a
    // cancel is noticed then too.
    return static_cast<qv_net_http*>(client)->m_cancel ? 1 : 0;
}

// The connection's descriptor is kept so that a cancel can shut it down from another thread;
// the lock makes sure it is never a descriptor that has been closed and reused since.
curl_socket_t qv_net_http::OpenSocket(void* client, curlsocktype, curl_sockaddr* address) {
    qv_net_http* self = static_cast<qv_net_http*>(client);
    std::lock_guard<std::mutex> hold(self->m_socketLock);
    if (self->m_cancel) return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started by exec.
    int descriptor = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (descriptor < 0) return CURL_SOCKET_BAD;
    self->m_socket = descriptor;
    return descriptor;
}

int qv_net_http::CloseSocket(void* client, curl_socket_t descriptor) {
    qv_net_http* self = static_cast<qv_net_http*>(client);
    std::lock_guard<std::mutex> hold(self->m_socketLock);
    // A redirect may have opened a newer connection before the old one closes, so only the
    // descriptor that is kept clears the field.
    if (self->m_socket == descriptor) self->m_socket = -1;
    return close(descriptor);
}

int qv_net_http::Request(char const* url, RequestMethod method, bool) {
    // Reset before the checks, so a request that is refused leaves no older response behind.
    m_received = 0;
    m_expected = 0;
    m_response.clear();
    m_firstBytes = true;
    if (!url || !*url || m_cancel) return 0;
    CURL* curl = curl_easy_init();
    if (!curl) return 0;
    m_curl = curl;
    // Only the fields the engine chooses: no Accept, no form content type, no 100-continue.
    curl_slist* fields = nullptr;
    // A name with nothing after its colon tells libcurl to leave that field out.
    fields = curl_slist_append(fields, "Accept:");
    fields = curl_slist_append(fields, "Content-Type:");
    fields = curl_slist_append(fields, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops libcurl from using signals for its time-outs, which would not suit transfers on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
    // An empty proxy keeps libcurl from taking one from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, desktop::HttpConnectTimeout());
    // Less than one byte per second over the whole low-speed time counts as stalled and fails.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, desktop::HttpLowSpeedTime());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &qv_net_http::Receive);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    // libcurl leaves the progress callback uncalled unless this is switched to 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &qv_net_http::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &qv_net_http::OpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &qv_net_http::CloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
    if (method == POST) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_body ? m_body : "");
        // The explicit size lets the body contain zero bytes, where libcurl would otherwise
        // measure it as a string.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(m_body ? m_bodyLength : 0));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    CURLcode const result = curl_easy_perform(curl);
    // The handle refers to the header list, so it is cleaned up before the list is freed. This
    // also closes a connection still open, which resets m_socket through CloseSocket.
    curl_easy_cleanup(curl);
    curl_slist_free_all(fields);
    m_curl = nullptr;
    if (result != CURLE_OK || m_received == 0 || m_cancel) return 0;
    // An answer announced as 1000 bytes that ended at 900 is a failure, even if libcurl reported
    // none.
    if (m_expected > 0 && m_received != m_expected) return 0;
    // Closed only after the other checks have passed, and a failing close fails the download too.
    if (m_file && m_file->Close() != 0) return 0;
    return 1;
}
