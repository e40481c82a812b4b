/*
 * Serves the HTTP requests of one connection out of a receive buffer. HandleReceived counts in the
 * new bytes, Serve loops through parsing, the web server's processing and the response until it
 * can get no further, and Compact moves the unread rest to the front. A file body goes out in
 * pieces while later requests wait in the buffer for ServeWaiting. EndRequest resets the state of
 * a request, and the bytes left over count as the start of the next. The read position, the
 * buffered count and the received total depend on one another and must be changed together.
 */
#include "network/qv_net_http_request.h"

#include <climits>
#include <cstring>
#include <ctime>

#include "core/qv_project.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_log.h"
#include "data/qv_data.h"
#include "network/qv_net_socket.h"
#include "network/qv_net_webdav.h"
#include "network/qv_network.h"

// The index is the value stored in m_method, so the order matters. The trailing space is part of
// the match: "GETX /" is not taken for GET, and after a match the parser stands on the path.
char const* const qv_net_http_request::http_method_str[16] = {
    "",         "OPTIONS ",   "GET ",   "HEAD ", "POST ", "PUT ",  "DELETE ", "TRACE ",
    "CONNECT ", "PROPFIND ", "PROPPATCH ", "MKCOL ", "COPY ", "MOVE ", "LOCK ",   "UNLOCK "};

namespace {

char const* Find(char const* from, char const* to, char c) {
    return static_cast<char const*>(std::memchr(from, c, size_t(to - from)));
}

// Leading decimal digits; -1 when they do not fit a signed 32-bit number.
int64_t LeadingDecimal(char const* text) {
    int64_t value = 0;
    // The limit is tested after each digit, so the 64-bit value cannot overflow: "2147483647"
    // passes and "2147483648" gives -1. Text without a leading digit gives 0, and "12abc" gives
    // 12.
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT_MAX) return -1;
    }
    return value;
}

}  // namespace

qv_net_http_request::qv_net_http_request(int port)
    : m_receivedTotal(0), m_buffered(0), m_readPos(0), m_buffer(), m_readingHeader(true),
      m_responseReady(false), m_method(kNoMethod), m_status(200), m_keepAlive(1),
      m_minorVersion(1), m_headerLength(0), m_contentLength(0), m_chunked(false),
      m_headLength(0), m_uploadFile(nullptr), m_sendingFile(nullptr), m_connection(nullptr),
      m_server(nullptr), m_port(port), m_discard(0), m_bodyDone(0), m_chunkLeft(0),
      m_chunkStage(0), m_serving(false), m_closed(false) {
    qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
    if (project) m_server = project->Network().GetWebServerFromPort(port);
    // The object is still usable without a server; the first bytes received then close the
    // connection.
    if (!m_server) qv::LogWrite(qv_string("http server error: no server found\n"));
}

// Closes and deletes files still held, and takes a request that is sending a file off the server's
// pending list, so that no pointer to it stays there.
qv_net_http_request::~qv_net_http_request() { EndRequest(); }

// The pointer leads into the field map and is good until EndRequest clears it; null means the
// field was not sent.
char const* qv_net_http_request::Field(char const* name) const {
    fields::const_iterator found = m_requestFields.find(name);
    return found == m_requestFields.end() ? nullptr : found->second.c_str();
}

// True when the body has fully arrived and is still unread. With a header of 100 bytes and a
// length of 50, that takes 150 bytes received and 50 available.
bool qv_net_http_request::WholeBody() const {
    int64_t end = m_headerLength + m_contentLength;
    return int64_t(m_receivedTotal) >= end && Available() >= unsigned(m_contentLength);
}

// The request owns the file: setting another one, or null, closes and deletes the old, while
// setting the same one again leaves it open. SendingFile follows the same rule.
void qv_net_http_request::UploadFile(qv_dat_file* file) {
    if (m_uploadFile && m_uploadFile != file) {
        m_uploadFile->Close();
        delete m_uploadFile;
    }
    m_uploadFile = file;
}

void qv_net_http_request::SendingFile(qv_dat_file* file) {
    if (m_sendingFile && m_sendingFile != file) {
        m_sendingFile->Close();
        delete m_sendingFile;
    }
    m_sendingFile = file;
}

// The stream position of the read position counts from the request's first byte, so the body's
// end tells how much of it is buffered and how much is still to come.
void qv_net_http_request::ConsumeAll() {
    // The end of a chunked body or an unfinished header is not known here, so all buffered bytes
    // are dropped.
    if (m_chunked || m_readingHeader) {
        m_readPos = m_buffered;
        return;
    }
    int64_t bodyEnd = m_headerLength + m_contentLength;
    int64_t bufferEnd = m_receivedTotal;
    if (bodyEnd >= bufferEnd) {
        m_readPos = m_buffered;
        // With a body ending at 600 and 300 bytes received, the other 300 are noted here and
        // dropped as they arrive.
        m_discard = bodyEnd - bufferEnd;
        return;
    }
    int64_t keep = bufferEnd - bodyEnd;
    // With a body ending at 150 and 180 bytes received, the last 30 belong to the next request and
    // stay. The test keeps the read position from moving backwards when it is already past the
    // body's end.
    if (keep < int64_t(Available())) m_readPos = m_buffered - unsigned(keep);
}

void qv_net_http_request::DropDiscarded() {
    if (m_discard <= 0) return;
    unsigned int drop = int64_t(Available()) < m_discard ? Available() : unsigned(m_discard);
    m_readPos += drop;
    // These bytes belong to a request that has ended, so they must not count towards the next
    // one's stream position. If 300 are due and 200 arrive, all 200 go and 100 remain due.
    m_receivedTotal -= drop;
    m_discard -= drop;
}

int qv_net_http_request::HandleReceived(unsigned long count) {
    m_receivedTotal += unsigned(count);
    m_buffered += unsigned(count);
    // Compact leaves the unread bytes at the front, so parsing resumes at 0.
    m_readPos = 0;
    if (!m_server) {
        // Nothing may reach a server for this port: the connection goes.
        m_buffered = 0;
        if (!m_closed && m_connection) m_connection->Close();
        m_closed = true;
        return 1;
    }
    Serve();
    Compact();
    return 1;
}

void qv_net_http_request::ServeWaiting() {
    // m_serving turns away a call made from inside Serve, which would otherwise reset the read
    // position under the running loop.
    if (!m_server || m_serving || m_buffered == 0) return;
    m_readPos = 0;
    Serve();
    Compact();
}

// Several requests may wait in one receive (pipelining): each is parsed as soon as the one before
// it has ended, as long as it makes progress. Bytes that arrive while a file streams wait.
void qv_net_http_request::Serve() {
    m_serving = true;
    while (m_server) {
        DropDiscarded();
        // While a file streams, another response would land in the middle of its bytes, so later
        // requests wait.
        if (m_sendingFile || Available() == 0) break;
        // A pass that consumes nothing ends the loop, which would otherwise spin on the same
        // bytes.
        unsigned int start = m_readPos;
        if (m_readingHeader) {
            if (!ParseHeader()) {
                m_keepAlive = 0;
                SendResponse();
                if (m_readPos == start) break;
                continue;
            }
            // The header is still incomplete. The method and the fields read so far are kept, and
            // the next receive continues from there.
            if (m_readingHeader) break;
            if (!HeaderComplete()) {
                if (m_readPos == start) break;
                continue;
            }
        }
        // Once the header is read, later receives come straight here, so the server is asked again
        // until it marks the response ready, for instance while a body is still arriving.
        m_server->ProcessRequest(this);
        if (!m_responseReady) break;
        SendResponse();
        if (m_readPos == start) break;
    }
    m_serving = false;
}

void qv_net_http_request::Compact() {
    if (m_readPos < m_buffered) {
        // The two ranges may overlap, hence memmove. With 100 bytes buffered and 60 read, 40 move
        // to the front.
        std::memmove(m_buffer, m_buffer + m_readPos, m_buffered - m_readPos);
        m_buffered -= m_readPos;
    } else {
        m_buffered = 0;
    }
    m_readPos = 0;
}

// The end is the position of the line feed, which is not tested itself. A tab is allowed anywhere
// and a carriage return only as the last byte. The unsigned type lets bytes from 0x80 up pass
// instead of comparing as negative.
bool qv_net_http_request::HoldsControlBytes(unsigned int start, unsigned int end) const {
    for (unsigned int i = start; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(m_buffer[i]);
        if (c == '\t') continue;
        if (c == '\r' && i + 1 == end) continue;
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Needs a line feed in the unread bytes, which the caller has checked. The read position moves
// only on success.
int qv_net_http_request::ParseRequestLine() {
    char const* line = m_buffer + m_readPos;
    char const* end = m_buffer + m_buffered;
    char const* lf = Find(line, end, '\n');
    char const* p = line;
    m_method = kNoMethod;
    for (int i = 1; i < 16; ++i) {
        size_t length = std::strlen(http_method_str[i]);
        if (size_t(lf - p) >= length && std::memcmp(p, http_method_str[i], length) == 0) {
            m_method = i;
            p += length;
            break;
        }
    }
    // Set in advance, so the early returns below mean 400 unless the version check changes it to
    // 505.
    m_status = 400;
    // The target has to start with a slash, so "OPTIONS * HTTP/1.1" is refused.
    if (m_method == kNoMethod || p >= lf || *p != '/') return 0;
    char const* space = Find(p, lf, ' ');
    if (!space) return 0;
    m_rawPath.Set(p, unsigned(space - p));
    p = space + 1;
    if (lf - p < 5 || std::memcmp(p, "HTTP/", 5) != 0) return 0;
    p += 5;
    if (lf - p >= 3 && std::memcmp(p, "1.0", 3) == 0) {
        m_minorVersion = 0;
        // A 1.0 request starts with keep-alive off, and its response therefore says "Connection:
        // close".
        m_keepAlive = 0;
    } else if (lf - p >= 3 && std::memcmp(p, "1.1", 3) == 0) {
        m_minorVersion = 1;
    } else {
        m_status = 505;
        return 0;
    }
    p += 3;
    // The carriage return must follow the version directly: "HTTP/1.10" and a line ending in a
    // bare line feed both get 400.
    if (p + 1 != lf || *p != '\r') return 0;
    m_status = 200;
    m_readPos = unsigned(lf + 1 - m_buffer);
    return 1;
}

// Returns 1 both when the header is complete and when more bytes are needed; m_readingHeader tells
// the two apart. Complete lines are consumed one by one, so a later receive resumes at the partial
// line.
int qv_net_http_request::ParseHeader() {
    if (m_method == kNoMethod) {
        char const* lf = Find(m_buffer + m_readPos, m_buffer + m_buffered, '\n');
        if (!lf) return 1;
        unsigned int lineEnd = unsigned(lf - m_buffer);
        if (HoldsControlBytes(m_readPos, lineEnd) || !ParseRequestLine()) {
            // Control bytes leave the status at 200, so it becomes 400 here, while a 505 from the
            // request line is kept.
            if (m_status == 200) m_status = 400;
            m_readPos = m_buffered;
            return 0;
        }
    }
    while (m_readPos < m_buffered) {
        unsigned int lineStart = m_readPos;
        char const* begin = m_buffer + lineStart;
        char const* lf = Find(begin, m_buffer + m_buffered, '\n');
        if (!lf) return 1;
        unsigned int lineEnd = unsigned(lf - m_buffer);
        if (lineEnd - lineStart == 1 && *begin == '\r') {
            m_readingHeader = false;
            // The total minus the buffered count is the stream position of the buffer's start.
            // With 300 received, 100 buffered and the empty line at 40, the header is 200 + 40 + 2
            // = 242 bytes long. When an earlier request still lies in front, the difference is
            // negative and cancels its bytes out.
            m_headerLength = int64_t(m_receivedTotal) - m_buffered + lineStart + 2;
            m_readPos = lineEnd + 1;
            return 1;
        }
        char const* colon = Find(begin, lf, ':');
        if (!colon) {
            m_status = 400;
            return 0;
        }
        if (HoldsControlBytes(lineStart, lineEnd)) {
            m_status = 400;
            m_readPos = m_buffered;
            return 0;
        }
        char const* value = colon + 1;
        while (value < lf && (*value == ' ' || *value == '\t')) ++value;
        char const* valueEnd = lf;
        // Only the carriage return is cut off; spaces at the end of the value stay.
        if (valueEnd > value && valueEnd[-1] == '\r') --valueEnd;
        std::string name(begin, size_t(colon - begin));
        // The first of several fields with the same name wins.
        if (m_requestFields.find(name) == m_requestFields.end())
            m_requestFields[name] = std::string(value, size_t(valueEnd - value));
        m_readPos = lineEnd + 1;
    }
    return 1;
}

// Once per request, when the empty line has been read.
int qv_net_http_request::HeaderComplete() {
    char const* length = Field("Content-Length");
    int64_t value = length ? LeadingDecimal(length) : 0;
    char const* coding = Field("Transfer-Encoding");
    m_chunked = coding && (std::strcmp(coding, "chunked") == 0 || std::strcmp(coding, "Chunked") == 0);
    if (value < 0) {
        // The end of the body is unknowable: nothing after it can be read as a request.
        m_status = 400;
        m_keepAlive = 0;
        m_readPos = m_buffered;
        SendResponse();
        return 0;
    }
    m_contentLength = int(value);
    if (m_minorVersion == 1 && !Field("Host")) {
        m_status = 400;
        m_keepAlive = 0;
        // Has to come before SendResponse, whose EndRequest clears the lengths that locate the end
        // of the body.
        ConsumeAll();
        SendResponse();
        return 0;
    }

    qv_string decoded = m_rawPath.UrlDecode();
    char const* text = decoded;
    std::string path(text ? text : "", decoded.Size());
    // "/files/a/b.txt?x=1" gives the query "x=1", the folder "files" and the rest "a/b.txt"; "/"
    // leaves all three empty. Decoding came first, so "%2F" and "%3F" split the path like the
    // plain characters.
    size_t question = path.find('?');
    std::string query = question == std::string::npos ? std::string() : path.substr(question + 1);
    std::string rest = path.substr(0, question);
    if (!rest.empty()) rest.erase(0, 1);
    m_query.Set(query.data(), unsigned(query.size()));
    if (m_server && m_server->Network()) m_server->Network()->LastWebQuery() = m_query;
    size_t slash = rest.find('/');
    std::string folder = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    m_folder.Set(folder.data(), unsigned(folder.size()));
    m_rest.Set(rest.data(), unsigned(rest.size()));
    return 1;
}

char const* qv_net_http_request::PrintStatusLine() {
    switch (m_status) {
    case 200: return "200 OK";
    case 201: return "201 Created";
    case 204: return "204 No Content";
    case 207: return "207 Multi-Status";
    case 301: return "301 Moved Permanently";
    case 302: return "302 Found";
    case 400: return "400 Bad Request";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 409: return "409 Conflict";
    case 415: return "415 Unsupported Media Type";
    case 500: return "500 Internal server error";
    case 501: return "501 Not Implemented";
    case 505: return "505 HTTP Version Not Supported";
    default:
        // A code not listed is logged and goes out as 500, while m_status keeps its value.
        qv::LogWrite(qv_string("http server: error status code ") + m_status +
                     " not implemented\n");
        return "500 Internal Server Error";
    }
}

std::string qv_net_http_request::HttpDate(long time) {
    // Fixed English names, as the HTTP date format requires whatever the locale. Time 0 gives
    // "Thu, 01 Jan 1970 00:00:00 GMT", and a time that cannot be converted gives an empty string.
    static char const* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t seconds = time;
    struct tm parts;
    if (!gmtime_r(&seconds, &parts)) return std::string();
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[parts.tm_wday],
                  parts.tm_mday, kMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

void qv_net_http_request::Send(char const* data, unsigned long length) {
    // Data for a connection that is gone is dropped silently, so callers carry on and the request
    // still ends normally.
    if (m_connection && !m_closed && m_connection->IsValid()) m_connection->Send(data, length, 0);
}

void qv_net_http_request::SendResponse() {
    std::string text = "HTTP/1.1 ";
    text += PrintStatusLine();
    text += "\r\n";
    // The fields set from here on replace values of the same name that were put in while the
    // request was processed.
    m_responseFields["Server"] = "QV Webserver";
    m_responseFields["Accept-Ranges"] = "none";
    std::string now = HttpDate(long(std::time(nullptr)));
    m_responseFields["Date"] = now;
    m_responseFields["Last-Modified"] = now;
    // A file's size comes first. A HEAD answer otherwise announces m_headLength, the length noted
    // for it, instead of the size of its body.
    unsigned long long length = m_sendingFile ? m_sendingFile->Size()
                                : m_method == kHead ? unsigned(m_headLength)
                                                    : m_body.size();
    m_responseFields["Content-Length"] = std::to_string(length);
    if (m_keepAlive == 0) m_responseFields["Connection"] = "close";
    for (fields::value_type const& field : m_responseFields) {
        text += field.first;
        text += ": ";
        text += field.second;
        text += "\r\n";
    }
    text += "\r\n";
    text += m_body;
    Send(text.data(), text.size());
    if (!m_sendingFile) {
        // Without a file the request is over. With one, the first piece follows the header at
        // once, and the request joins the pending list only if more is left.
        EndRequest();
    } else if (!sendFile() && m_server) {
        m_server->AddPendingSend(this);
    }
}

// Returns 1 when the file is finished and the request has ended, 0 when another call is needed.
int qv_net_http_request::sendFile() {
    if (!m_sendingFile) return 1;
    long position = m_sendingFile->Pos();
    unsigned int size = m_sendingFile->Size();
    unsigned int left = position < long(size) ? size - unsigned(position) : 0;
    unsigned int piece = left < kFilePiece ? left : kFilePiece;
    // The block is shared by all requests and keeps nothing between calls, so two threads must not
    // run this at the same time.
    static char block[kFilePiece];
    unsigned int got = piece ? m_sendingFile->Read(block, piece) : 0;
    if (got) Send(block, got);
    // A file that shrank while it streams ends where its data ends.
    if (got < piece || unsigned(m_sendingFile->Pos()) >= size) {
        EndRequest();
        return 1;
    }
    return 0;
}

// m_discard is left alone on purpose of the count it keeps: body bytes of the ended request that
// have yet to arrive.
void qv_net_http_request::EndRequest() {
    m_readingHeader = true;
    m_headerLength = 0;
    m_contentLength = 0;
    // Unread bytes already belong to the next request, whose stream position starts with them.
    m_receivedTotal = Available();
    m_headLength = 0;
    m_chunked = false;
    m_status = 200;
    m_method = kNoMethod;
    m_keepAlive = 1;
    m_requestFields.clear();
    m_responseFields.clear();
    m_body.clear();
    m_boundary.clear();
    m_responseReady = false;
    m_bodyDone = 0;
    m_chunkLeft = 0;
    m_chunkStage = 0;
    UploadFile(nullptr);
    if (m_sendingFile) {
        SendingFile(nullptr);
        // This also runs for a file that went out in one piece and never joined the list.
        if (m_server) m_server->RemovePendingSend(this);
    }
}
