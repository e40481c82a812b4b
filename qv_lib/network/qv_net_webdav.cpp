/*
 * Answers the requests of the embedded web server: pages and files by GET, uploads by PUT and form
 * POST, and the WebDAV methods with their XML. ProcessRequest checks folder and path, then picks a
 * handler by method. A handler that needs more of the body returns without calling ResponseReady
 * and counts on being called again, with its progress kept in the request. Folder names map to
 * served folders, looked up anew on each call, and those added by AddFolder can be written. Files
 * that a request is streaming are moved on in Update.
 */
#include "network/qv_net_webdav.h"

#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include <gmStringObject.h>
#include <gmTableObject.h>

#include "core/qv_script.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_log.h"
#include "data/qv_dat_web.h"
#include "data/qv_dat_xml.h"
#include "data/qv_data.h"
#include "network/qv_net_http_request.h"
#include "network/qv_net_server.h"
#include "network/qv_net_socket.h"
#include "network/qv_network.h"

// Each of these names has its own branch in _addResponseNode; one added here without a branch
// would be reported as not found to a client that asks for everything.
char const* const qv_net_webdav::all_properties_str[9] = {
    "creationdate", "displayname",   "getcontentlength", "getcontenttype", "getetag",
    "getlastmodified", "lockdiscovery", "resourcetype",  "supportedlock"};

namespace {

// Filled by the first WebDAV server; a PROPFIND without a body asks for these names.
std::list<qv_string> allProp;

char const* const kWww = "www";
char const* const kMusic = "My Music";
char const* const kXmlType = "application/xml; charset=\"utf-8\"";
char const* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
char const* const kExecute = "<%QV_EXECUTE%>";
char const* const kEndExecute = "<%QV_ENDEXECUTE%>";
char const* const kMusicFiles = "<%QV_MUSIC_FILES%>";
char const* const kScriptError = "HTTP Error 500 - Internal server error";

// A qv_string may convert to a null pointer, which std::string must not be given. The size is
// passed along, so bytes behind an embedded zero are kept.
std::string Text(qv_string const& text) {
    char const* bytes = text;
    return bytes ? std::string(bytes, text.Size()) : std::string();
}

qv_string Str(std::string const& text) {
    qv_string out("");
    out.Set(text.data(), unsigned(text.size()));
    return out;
}

bool Is(qv_string const& text, char const* expected) { return Text(text) == expected; }

bool EndsWithSlash(std::string const& text) { return !text.empty() && text.back() == '/'; }

std::string WithoutTrailingSlashes(std::string text) {
    while (EndsWithSlash(text)) text.pop_back();
    return text;
}

std::string UtcTime(long time, char const* format) {
    time_t seconds = time;
    struct tm parts;
    char text[64];
    if (!gmtime_r(&seconds, &parts) || !std::strftime(text, sizeof text, format, &parts))
        return std::string();
    return text;
}

std::string HtmlEscaped(std::string const& name) {
    std::string out;
    for (char c : name) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case ' ': out += "&nbsp;"; break;
        default: out += c;
        }
    }
    return out;
}

// A refused name from a request is logged; the caller answers with its error status.
void Refuse(qv_net_http_request* request, std::string const& name) {
    qv::LogLine(qv_string("webdav: refused path outside its folder: ") + Str(name) + " (" +
                request->RawPath() + ")");
}

// The length of the longest end of [data, data + count) that begins the terminator: those bytes
// may be the start of a terminator that the next receive completes.
unsigned int PartialTerminator(char const* data, unsigned int count, std::string const& term) {
    // At most one byte short of the terminator, since Search would have found a whole one before.
    // With a terminator of CR LF, two dashes and X, and data ending in CR LF, the lengths 4 and 3
    // fail and 2 matches, so 2 bytes are held back.
    unsigned int longest = unsigned(term.size()) - 1;
    if (longest > count) longest = count;
    for (unsigned int n = longest; n > 0; --n)
        if (std::memcmp(data + count - n, term.data(), n) == 0) return n;
    return 0;
}

char const* Search(char const* from, char const* to, char const* needle, size_t length) {
    if (size_t(to - from) < length) return nullptr;
    for (char const* p = from; p + length <= to; ++p) {
        // The span given to memchr is the number of positions where the needle still fits, so
        // memcmp stays inside the data: with 10 bytes left and a needle of 4, the first 7 are
        // looked at. Lengths are used throughout, so uploads containing zero bytes are searched
        // whole.
        p = static_cast<char const*>(std::memchr(p, needle[0], size_t(to - p) - length + 1));
        if (!p) return nullptr;
        if (std::memcmp(p, needle, length) == 0) return p;
    }
    return nullptr;
}

}  // namespace

qv_net_webdav::qv_net_webdav() : m_network(nullptr), m_listener(nullptr), m_webdav(false), m_port(0) {}

// Frees no folder and closes no socket; Delete() does that and has to run first.
qv_net_webdav::~qv_net_webdav() {
    m_pendingSends.clear();
    m_finishedSends.clear();
    m_folders.clear();
}

int qv_net_webdav::Create(qv_network* network, int port, bool webdav) {
    m_network = network;
    m_port = port;
    m_webdav = webdav;
    qv_net_socket_tcp* listener =
        network && port > 0 && port < 65536
            ? network->Server().NewTcpSocket(static_cast<unsigned short>(port), kTransferHttp)
            : nullptr;
    if (!listener) {
        qv::LogLine(qv_string("network: error starting web server"));
        return 0;
    }
    m_listener = listener;
    // Lets the socket server put a renewed listener into m_listener, or null when renewing failed,
    // without knowing this class.
    listener->Holder(&m_listener);
    // A pass takes at most one request buffer's worth from a connection. Connections take their
    // kernel buffer from the listener when they are accepted; one that holds two passes' worth
    // keeps a body sent as fast as it is taken from waiting on a smaller window.
    listener->SetSockOpt(SO_RCVBUF, int(2 * qv_net_http_request::kBufferSize));
    // The null second member marks the web folder as not owned: Writable() then refuses changes in
    // it, and Delete() leaves it in the map.
    m_folders[kWww] = served{&qv::data.Web(), nullptr};
    if (webdav && allProp.empty())
        for (char const* name : all_properties_str) allProp.push_back(qv_string(name));
    return 1;
}

void qv_net_webdav::AddFolder(char const* name, qv_string& path) {
    qv_dat_folder<qv_dat_file>* folder = new qv_dat_folder<qv_dat_file>();
    folder->Path(path);
    // Replacing a name destroys the folder added under it before, so a pointer from ServDir must
    // not be kept across this call.
    std::map<std::string, served>::iterator found = m_folders.find(name);
    if (found != m_folders.end()) {
        delete found->second.owned;
        found->second = served{folder, folder};
    } else {
        m_folders[name] = served{folder, folder};
    }
}

qv_dat_folder_base* qv_net_webdav::ServDir(char const* name) {
    std::map<std::string, served>::iterator found = m_folders.find(name ? name : "");
    return found == m_folders.end() ? nullptr : found->second.folder;
}

// An unknown name and a folder that is served but not owned both give null, which the handlers
// answer with 403.
qv_dat_folder<qv_dat_file>* qv_net_webdav::Writable(qv_net_http_request* request) {
    std::map<std::string, served>::iterator found = m_folders.find(Text(request->Folder()));
    return found == m_folders.end() ? nullptr : found->second.owned;
}

void qv_net_webdav::AddPendingSend(qv_net_http_request* request) { m_pendingSends.push_back(request); }

void qv_net_webdav::RemovePendingSend(qv_net_http_request* request) { m_pendingSends.remove(request); }

// A request that finishes its file in its turn may parse what waited behind it and stream again,
// so the pass walks a copy and skips requests no longer pending.
void qv_net_webdav::Update() {
    if (m_pendingSends.empty()) return;
    m_finishedSends.assign(m_pendingSends.begin(), m_pendingSends.end());
    for (qv_net_http_request* request : m_finishedSends) {
        bool pending = false;
        // Compares pointers without following them, so a request that an earlier one in this loop
        // removed from the list, and that may be freed, is passed over.
        for (qv_net_http_request* waiting : m_pendingSends) pending = pending || waiting == request;
        if (pending && request->sendFile()) request->ServeWaiting();
    }
    m_finishedSends.clear();
}

void qv_net_webdav::Delete() {
    if (m_listener) {
        // m_listener and the holder are cleared before Close(), which leaves the later reaping
        // without a pointer into this object, as it may be gone by then.
        qv_net_socket* listener = m_listener;
        m_listener = nullptr;
        listener->Holder(nullptr);
        listener->Close();
    }
    if (m_network) {
        std::vector<qv_net_socket*> sockets = m_network->Server().Sockets();
        for (qv_net_socket* socket : sockets) {
            // Several web servers can share one socket server, so just the connections whose
            // request belongs to this one are ended. The request's server pointer is cut because
            // the request lives on until its socket is reaped.
            qv_net_http_request* request = socket->HttpRequest();
            if (!request || request->Server() != this) continue;
            request->EndRequest();
            request->Server(nullptr);
            if (socket->IsValid()) socket->Close();
        }
    }
    for (qv_net_http_request* request : m_pendingSends) request->Server(nullptr);
    m_pendingSends.clear();
    for (std::map<std::string, served>::iterator it = m_folders.begin(); it != m_folders.end();) {
        if (it->second.owned) {
            delete it->second.owned;
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
}

qv_scr_object* qv_net_webdav::Project() { return m_network ? m_network->Project() : nullptr; }

void qv_net_webdav::CallFileTransfered() {
    qv_scr_object* project = Project();
    if (!project || !_qv_script) return;
    project->CallFunction("FileTransferedCB", nullptr, nullptr, false);
}

// Ends a request that gets no body from its handler. Callers return right after it, since the
// response is then marked ready.
void qv_net_webdav::Answer(qv_net_http_request* request, int status) {
    request->Status(status);
    request->ResponseReady();
    request->ConsumeAll();
}

void qv_net_webdav::ProcessRequest(qv_net_http_request* request) {
    std::string folder = Text(request->Folder());
    // The order of the checks decides the status: an unknown folder gives 404 before its path is
    // looked at, and a path that leaves the folder gives 403 whatever the method, so no handler
    // sees one.
    if (!folder.empty() && !ServDir(folder.c_str())) return Answer(request, 404);
    if (!qv_dat_folder_base::IsConfined(request->Rest(), false)) {
        Refuse(request, Text(request->Rest()));
        return Answer(request, 403);
    }
    int method = request->Method();
    // Without a folder, GET, PROPFIND and PROPPATCH are accepted for the path / alone. The methods
    // that touch no file go through with any path, and the others, PUT or DELETE for example, get
    // 404 here.
    if (folder.empty()) {
        bool root = Is(request->RawPath(), "/");
        switch (method) {
        case qv_net_http_request::kGet:
        case qv_net_http_request::kPropfind:
        case qv_net_http_request::kProppatch:
            if (!root) return Answer(request, 404);
            break;
        case qv_net_http_request::kOptions:
        case qv_net_http_request::kLock:
        case qv_net_http_request::kUnlock:
        case qv_net_http_request::kTrace:
        case qv_net_http_request::kConnect:
            break;
        default:
            return Answer(request, 404);
        }
    }
    switch (method) {
    case qv_net_http_request::kOptions: return _processOptions(request);
    case qv_net_http_request::kGet: return _processGet(request);
    case qv_net_http_request::kHead: return Answer(request, _fileExist(request) ? 200 : 404);
    case qv_net_http_request::kPost: return _processPost(request);
    case qv_net_http_request::kPut: return _processPut(request);
    case qv_net_http_request::kDelete: return _processDelete(request);
    case qv_net_http_request::kTrace:
    case qv_net_http_request::kConnect: return Answer(request, 501);
    case qv_net_http_request::kPropfind:
        // Asked first so that a missing resource gets 404 instead of a 207 listing with zero
        // sizes.
        if (!folder.empty() && !_fileExist(request)) return Answer(request, 404);
        return _processPropfind(request);
    case qv_net_http_request::kProppatch: return _processProppatch(request);
    case qv_net_http_request::kMkcol: return _processMkcol(request);
    case qv_net_http_request::kCopy: return _processCopy(request);
    case qv_net_http_request::kMove: return _processMove(request);
    case qv_net_http_request::kLock: return _processLock(request);
    // _processLock stores no lock, so there is nothing to release.
    case qv_net_http_request::kUnlock: return Answer(request, 204);
    default: return Answer(request, 501);
    }
}

void qv_net_webdav::_processOptions(qv_net_http_request* request) {
    request->ResponseField("Content-type", "text/plain");
    if (m_webdav) {
        request->ResponseField("Dav", "1,2");
        request->ResponseField("Ms-Author-Via", "DAV");
        request->ResponseField("Allow",
                               "OPTIONS, PROPFIND, GET, HEAD, PROPPATCH, PUT, DELETE, COPY, MOVE, "
                               "MKCOL, LOCK, UNLOCK, POST, TRACE");
    } else {
        request->ResponseField("Allow", "OPTIONS, GET, HEAD, POST, TRACE");
    }
    request->ResponseReady();
}

bool qv_net_webdav::_fileExist(qv_net_http_request* request) {
    qv_dat_folder_base* folder = ServDir(Text(request->Folder()).c_str());
    if (!folder) {
        request->HeadLength(0);
        return false;
    }
    qv_string path = folder->Path() + request->Rest();
    // A directory may be asked for with a trailing slash, which is stripped for the look-up.
    // HeadLength is set on each way out, because a HEAD is answered from the size found here.
    path.Rstrip('/');
    qv_dat_file probe(nullptr);
    if (probe.Path(path)) {
        request->HeadLength(int(probe.Size()));
        return true;
    }
    request->HeadLength(0);
    return false;
}

void qv_net_webdav::_processGet(qv_net_http_request* request) {
    // Marked ready up front because each way out of this method is a full answer: a GET has no
    // body to wait for. Status, fields and content are still filled in afterwards.
    request->ResponseReady();
    if (Is(request->RawPath(), "/")) {
        request->Status(301);
        request->ResponseField("Location", "/www");
        return;
    }
    std::string folder = Text(request->Folder());
    std::string rest = Text(request->Rest());
    if (folder == kWww && (rest.empty() || rest == "/")) {
        // The chosen page is written back to Rest(), from which the path below is built. The local
        // copy changes too, so a missing index page gives 404 and not a redirect to itself.
        rest = Is(*qv::data.Languages().Current(), "fr") ? "index-fr.html" : "index.html";
        request->Rest() = Str(rest);
    }
    qv_dat_folder_base* served = ServDir(folder.c_str());
    qv_dat_web* file = new qv_dat_web(nullptr);
    if (!served || !file->Open(served->Path() + request->Rest())) {
        delete file;
        if (rest.empty()) {
            request->Status(301);
            request->ResponseField("Location", "/www");
        } else {
            request->Status(404);
        }
        return;
    }
    std::string type = file->GetContentType();
    request->ResponseField("Content-type", type);
    // Text from the web folder is read whole into the body, since expanding templates changes its
    // length. Other types, and text from other folders, go to the request as an open file, which
    // is therefore not deleted here.
    if (folder == kWww && type.compare(0, 4, "text") == 0) {
        std::string& body = request->Body();
        body.assign(file->Size(), '\0');
        body.resize(file->Read(&body[0], file->Size()));
        file->Close();
        delete file;
        ExpandTemplates(request);
        return;
    }
    request->SendingFile(file);
}

// Each script block runs at once with the project as `this`; the search goes on after the text
// that replaced it, so a block's own output is never run.
void qv_net_webdav::ExpandTemplates(qv_net_http_request* request) {
    std::string& page = request->Body();
    size_t const executeLength = std::strlen(kExecute);
    size_t const endLength = std::strlen(kEndExecute);
    for (size_t from = 0;;) {
        // Take a page of the letter a, a start tag, the code x, an end tag and the letter b. The
        // start tag (14 characters) is at 1 and the end tag (17) at 16, so the code is the one
        // character at 15. The replace covers 32 characters; with a result of 42 the page becomes
        // a42b and the search goes on at 3.
        size_t start = page.find(kExecute, from);
        if (start == std::string::npos) break;
        size_t end = page.find(kEndExecute, start + executeLength);
        // A start tag without an end tag stops the search and stays in the page.
        if (end == std::string::npos) break;
        qv_string code = Str(page.substr(start + executeLength, end - start - executeLength));
        // The error text is the default, overwritten just when the block ran and returned a
        // string. A failing block sets status 500, yet the blocks after it still run.
        std::string replacement = kScriptError;
        gmVariable result;
        result.Nullify();
        qv_scr_object* project = Project();
        if (project && _qv_script && project->ExecuteString(code, result, false) &&
            result.IsString()) {
            gmStringObject* text = result.GetStringObjectSafe();
            replacement.assign(text->GetString(), size_t(text->GetLength()));
        } else {
            request->Status(500);
        }
        page.replace(start, end + endLength - start, replacement);
        from = start + replacement.size();
    }
    // Looked for after the scripts have run, so a block may print this tag as well. The first one
    // found is replaced.
    size_t tag = page.find(kMusicFiles);
    if (tag == std::string::npos) return;
    qv_string* names = nullptr;
    int count = 0;
    _listMyMusicFiles(&names, count);
    std::string list = "<ul class=\"filelist\">\n";
    for (int i = 0; i < count; ++i)
        list += "\t<li class=\"file\">" + HtmlEscaped(Text(names[i])) + "</li>\n";
    list += "</ul>\n";
    delete[] names;
    page.replace(tag, std::strlen(kMusicFiles), list);
}

// Both results are set before the look-up, so a server without that folder yields null and 0,
// which makes an empty list. The caller frees the array with delete[].
void qv_net_webdav::_listMyMusicFiles(qv_string** names, int& count) {
    *names = nullptr;
    count = 0;
    if (qv_dat_folder_base* music = ServDir(kMusic)) music->FileList(names, count);
}

void qv_net_webdav::_processDelete(qv_net_http_request* request) {
    qv_dat_folder<qv_dat_file>* folder = Writable(request);
    // An empty rest would mean the served folder itself, so it is refused like a folder without
    // write access.
    if (!folder || request->Rest().Size() == 0) return Answer(request, 403);
    if (!folder->DeleteTree(request->Rest())) return Answer(request, 404);
    CallFileTransfered();
    Answer(request, 200);
}

// ---------------------------------------------------------------------------------------------
// WebDAV methods

namespace {

// The body of a PROPFIND, PROPPATCH or LOCK, parsed once all of it is buffered; 0 when it does
// not parse (the status is then 400).
int ReadXmlBody(qv_net_http_request* request, qv_dat_xml& document) {
    // The text is copied before Consume gives up the buffered bytes. They are consumed even when
    // parsing fails, so that a bad document is not taken for the start of the next request.
    // WholeBody() must have succeeded before, or the copy would run past what has arrived.
    std::string text(request->Data(), size_t(request->ContentLength()));
    request->Consume(unsigned(request->ContentLength()));
    if (document.Parse(Str(text)) && document.Root()) return 1;
    request->Status(400);
    return 0;
}

// The local names of the children of a "prop" element, in order.
void PropertyNames(qv_xml_node& prop, std::list<qv_string>& names) {
    // FirstChild and NextChild are both asked of the parent, not of the child. Namespace prefixes
    // are dropped, so names are later compared without them.
    for (qv_xml_node child = prop.FirstChild(); child.Exist(); child = prop.NextChild())
        names.push_back(child.LocalName());
}

// Status 207 with the type of its body, and the document's root.
qv_xml_node Multistatus(qv_net_http_request* request, qv_dat_xml& document) {
    request->Status(207);
    request->ResponseField("Content-type", kXmlType);
    qv_xml_node root = document.AddRoot("D:multistatus");
    root.AddPropChar("xmlns:D", "DAV:");
    return root;
}

void PrintBody(qv_net_http_request* request, qv_dat_xml& document) {
    qv_string printed;
    document.ToString(printed);
    std::string& body = request->Body();
    body = kXmlDeclaration;
    body += Text(printed);
    body += "\n";
}

}  // namespace

void qv_net_webdav::_processPropfind(qv_net_http_request* request) {
    // A partly received body ends the call without an answer; nothing has been consumed, so the
    // next call starts over.
    if (request->ContentLength() > 0 && !request->WholeBody()) return;
    request->ResponseReady();
    std::list<qv_string> names;
    if (request->ContentLength() == 0) {
        names = allProp;
    } else {
        qv_dat_xml query(nullptr);
        if (!ReadXmlBody(request, query)) return;
        qv_xml_node root(query.Root());
        qv_xml_node prop = root.FirstChild();
        // The first child has to be prop; other forms of the query get 400. The response was
        // marked ready before parsing, which makes these early returns answers too.
        if (!root.NameIs("propfind") || !prop.Exist() || !prop.NameIs("prop"))
            return request->Status(400);
        PropertyNames(prop, names);
    }
    qv_dat_xml document(nullptr);
    qv_xml_node root = Multistatus(request, document);
    _addResponseNode(request, root, qv_string(""), names, false);
    char const* depth = request->Field("Depth");
    // Depth 0 stops at the resource itself, added above under an empty name. A missing field or
    // another value lists one level of children and goes no deeper.
    if (!depth || std::strcmp(depth, "0") != 0) {
        if (Is(request->RawPath(), "/")) {
            for (std::map<std::string, served>::value_type const& entry : m_folders)
                if (entry.first != kWww) _addResponseNode(request, root, Str(entry.first), names, false);
        } else if (qv_dat_folder_base* folder = ServDir(Text(request->Folder()).c_str())) {
            // The current directory has to be set before the lists are read, and _addResponseNode
            // reads it back to build each child's path.
            folder->CurrentDir(request->Rest());
            qv_string* dirs = nullptr;
            qv_string* files = nullptr;
            int dirCount = 0, fileCount = 0;
            folder->DirList(&dirs, dirCount);
            folder->FileList(&files, fileCount);
            for (int i = 0; i < dirCount; ++i) {
                std::string name = Text(dirs[i]);
                // Skips hidden directories along with the . and .. entries. Trailing slashes are
                // removed because _addResponseNode adds its own.
                if (name.empty() || name[0] == '.') continue;
                _addResponseNode(request, root, Str(WithoutTrailingSlashes(name)), names, false);
            }
            for (int i = 0; i < fileCount; ++i) _addResponseNode(request, root, files[i], names, false);
            delete[] dirs;
            delete[] files;
        }
    }
    PrintBody(request, document);
}

// Adds one response element with its address and the known properties under status 200. Unknown
// names go into a second group under 404 or, with reportAll, as empty elements into the first,
// which is how PROPPATCH has the names it was sent accepted.
void qv_net_webdav::_addResponseNode(qv_net_http_request* request, qv_xml_node& parent,
                                     qv_string const& name, std::list<qv_string>& properties,
                                     bool reportAll) {
    std::string entry = Text(name);
    bool atRoot = Is(request->RawPath(), "/");
    // At the root the path is the data folder or the served folder of that name. Elsewhere an
    // empty name stands for the requested path, and a child is found in the folder's current
    // directory.
    qv_string path;
    if (atRoot) {
        qv_dat_folder_base* folder = entry.empty() ? nullptr : ServDir(entry.c_str());
        path = entry.empty() ? qv::data.DataPath() : folder ? folder->Path() : qv_string("");
    } else if (qv_dat_folder_base* folder = ServDir(Text(request->Folder()).c_str())) {
        path = entry.empty() ? folder->Path() + request->Rest()
                             : folder->Path() + folder->CurrentDir() + "/" + name;
    }
    qv_dat_file facts(nullptr);
    char const* pathText = path;
    // A path that is empty or not found leaves the size and both times at 0 and counts as no
    // directory; the response is added all the same.
    bool exists = pathText && *pathText && facts.Path(path);
    bool directory = exists && facts.IsDirectory();
    unsigned int size = exists ? facts.Size() : 0;
    long modified = exists ? long(facts.ModificationTime()) : 0;
    long changed = exists ? long(facts.CreationTime()) : 0;

    qv_xml_node response = parent.AddChild("D:response");
    // For a request of /docs and a child directory sub, href grows from /docs to /docs/, then
    // /docs/sub and /docs/sub/. Just the child's name is encoded here; the raw path is used as it
    // came.
    std::string href = Text(request->RawPath());
    if (!entry.empty()) {
        if (!EndsWithSlash(href)) href += "/";
        href += Text(name.UrlEncode());
    }
    if (directory && !EndsWithSlash(href)) href += "/";
    response.AddChild("D:href").AddText(href.c_str());
    qv_xml_node found = response.AddChild("D:propstat");
    qv_xml_node prop = found.AddChild("D:prop");
    found.AddChild("D:status").AddText("HTTP/1.1 200 OK");
    qv_xml_node missing;

    for (qv_string const& property : properties) {
        std::string key = Text(property);
        if (key == "displayname") {
            std::string shown = entry.empty() ? Text(request->Folder()) : entry;
            _addProperty(prop, "displayname", shown.c_str());
        } else if (key == "resourcetype") {
            _addProperty(prop, "resourcetype", directory ? "collection" : nullptr);
        } else if (key == "getcontentlength") {
            _addProperty(prop, "getcontentlength", std::to_string(size).c_str());
        } else if (key == "creationdate") {
            _addProperty(prop, "creationdate", UtcTime(changed, "%Y-%m-%dT%H:%M:%SZ").c_str());
        } else if (key == "getlastmodified") {
            _addProperty(prop, "getlastmodified", qv_net_http_request::HttpDate(modified).c_str());
        } else if (key == "getcontenttype") {
            _addProperty(prop, "getcontenttype",
                         directory ? "httpd/unix-directory" : "application/octet-stream");
        } else if (key == "getetag") {
            _addProperty(prop, "getetag", "\"2e30a-286-4b311493\"");
        } else if (key == "lockdiscovery") {
            _addProperty(prop, "lockdiscovery", nullptr);
        } else if (key == "supportedlock") {
            _addProperty(prop, "supportedlock", "lockentry");
        } else if (reportAll) {
            _addProperty(prop, key.c_str(), nullptr);
        } else {
            // The 404 group is made at the first unknown name and reused for the others, so a
            // response without unknown names has a single group.
            if (!missing.Exist()) {
                qv_xml_node group = response.AddChild("D:propstat");
                missing = group.AddChild("D:prop");
                group.AddChild("D:status").AddText("HTTP/1.1 404 Not Found");
            }
            _addProperty(missing, key.c_str(), nullptr);
        }
    }
}

// A null value gives an empty element. Two names need structure instead of text: a directory's
// resourcetype gets a collection element, and supportedlock gets an exclusive and a shared write
// entry, whatever its value says.
void qv_net_webdav::_addProperty(qv_xml_node& parent, char const* name, char const* value) {
    qv_xml_node element = parent.AddChild((std::string("D:") + name).c_str());
    if (!value) return;
    if (std::strcmp(name, "resourcetype") == 0 && std::strcmp(value, "collection") == 0) {
        element.AddChild("D:collection");
    } else if (std::strcmp(name, "supportedlock") == 0) {
        for (char const* scope : {"D:exclusive", "D:shared"}) {
            qv_xml_node entry = element.AddChild("D:lockentry");
            entry.AddChild("D:lockscope").AddChild(scope);
            entry.AddChild("D:locktype").AddChild("D:write");
        }
    } else {
        element.AddText(value);
    }
}

void qv_net_webdav::_processProppatch(qv_net_http_request* request) {
    if (request->ContentLength() == 0) return Answer(request, 400);
    if (!request->WholeBody()) return;
    request->ResponseReady();
    qv_dat_xml query(nullptr);
    if (!ReadXmlBody(request, query)) return;
    qv_xml_node root(query.Root());
    qv_xml_node set = root.FirstChild();
    qv_xml_node prop = set.Exist() ? set.FirstChild() : qv_xml_node();
    if (!root.NameIs("propertyupdate") || !set.NameIs("set") || !prop.Exist() || !prop.NameIs("prop"))
        return request->Status(400);
    std::list<qv_string> names;
    PropertyNames(prop, names);
    qv_dat_xml document(nullptr);
    qv_xml_node multistatus = Multistatus(request, document);
    // The empty name stands for the requested resource. The names from the request are answered;
    // the values sent with them are not read.
    _addResponseNode(request, multistatus, qv_string(""), names, true);
    PrintBody(request, document);
}

void qv_net_webdav::_processMkcol(qv_net_http_request* request) {
    qv_dat_folder<qv_dat_file>* folder = Writable(request);
    if (!folder) return Answer(request, 403);
    // 415 is the status WebDAV gives a MKCOL whose body is not understood; a directory that cannot
    // be made is answered with 409.
    if (request->ContentLength() != 0) return Answer(request, 415);
    bool made = qv_dat_folder_base::CreateDir(folder->Path() + request->Rest(), false);
    Answer(request, made ? 201 : 409);
}

// Splits the Destination field into folder and rest, and answers the request itself on a refusal,
// so callers just return on 0. With the scheme cut off, host:80/docs/a%20b has become
// host:80/docs/a b; behind the host is docs/a b, so folder is docs and rest is a b.
int qv_net_webdav::Destination(qv_net_http_request* request, std::string& rest) {
    char const* destination = request->Field("Destination");
    if (!destination || std::strncmp(destination, "http://", 7) != 0) {
        Answer(request, 400);
        return 0;
    }
    // Decoding comes before the cuts, so an encoded slash counts as a separator and the
    // confinement check sees the decoded names. The 7 characters of the scheme hold no escapes and
    // are still there to be cut.
    std::string decoded = Text(qv_string(destination).UrlDecode()).substr(7);
    size_t host = decoded.find('/');
    decoded = host == std::string::npos ? std::string() : decoded.substr(host + 1);
    size_t slash = decoded.find('/');
    std::string folder = decoded.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : decoded.substr(slash + 1);
    if (!qv_dat_folder_base::IsConfined(Str(rest), false)) {
        Refuse(request, rest);
        Answer(request, 403);
        return 0;
    }
    // A copy onto itself would truncate the source, and one into itself would never end.
    std::string source = WithoutTrailingSlashes(Text(request->Rest()));
    std::string target = WithoutTrailingSlashes(rest);
    // The added slash tells a child from a neighbour: with source a, the target a/b starts with a/
    // and is refused, while ab is not. Both ends must lie in the same writable folder, and an
    // empty source, the folder itself, is refused.
    if (folder != Text(request->Folder()) || !Writable(request) || source.empty() ||
        target == source || target.compare(0, source.size() + 1, source + "/") == 0) {
        Answer(request, 403);
        return 0;
    }
    return 1;
}

void qv_net_webdav::_processCopy(qv_net_http_request* request) {
    std::string rest;
    if (!Destination(request, rest)) return;
    // Writable() cannot be null here, because Destination() has just checked it.
    Answer(request, Writable(request)->CopyTree(request->Rest(), Str(rest)) ? 201 : 403);
}

void qv_net_webdav::_processMove(qv_net_http_request* request) {
    std::string rest;
    if (!Destination(request, rest)) return;
    Answer(request, Writable(request)->Rename(request->Rest(), Str(rest)) ? 201 : 403);
}

void qv_net_webdav::_processLock(qv_net_http_request* request) {
    if (request->ContentLength() == 0) return Answer(request, 200);
    if (!request->WholeBody()) return;
    request->ResponseReady();
    qv_dat_xml query(nullptr);
    if (!ReadXmlBody(request, query)) return;
    qv_xml_node root(query.Root());
    if (!root.NameIs("lockinfo")) return request->Status(400);
    std::string scope;
    std::string owner;
    // The scope's local name is kept for the answer. An owner has to hold an href as its first
    // child, or the request gets 400; elements of other names are passed over.
    for (qv_xml_node child = root.FirstChild(); child.Exist(); child = root.NextChild()) {
        if (child.NameIs("lockscope")) {
            qv_xml_node kind = child.FirstChild();
            if (kind.Exist()) scope = Text(kind.LocalName());
        } else if (child.NameIs("owner")) {
            qv_xml_node href = child.FirstChild();
            if (!href.Exist() || !href.NameIs("href")) return request->Status(400);
            owner = href.Text() ? href.Text() : "";
        }
    }
    qv_dat_xml document(nullptr);
    qv_xml_node prop = document.AddRoot("D:prop");
    prop.AddPropChar("xmlns:D", "DAV:");
    qv_xml_node lock = prop.AddChild("D:lockdiscovery").AddChild("D:activelock");
    lock.AddChild("D:locktype").AddChild("D:write");
    qv_xml_node lockScope = lock.AddChild("D:lockscope");
    if (!scope.empty()) lockScope.AddChild(("D:" + scope).c_str());
    lock.AddChild("D:depth").AddText("infinity");
    lock.AddChild("D:owner").AddChild("D:href").AddText(owner.c_str());
    // 604800 seconds are seven days. The time is told to the client and not counted down here.
    lock.AddChild("D:timeout").AddText("Second-604800");
    lock.AddChild("D:locktoken").AddChild("D:href").AddText(("urn:" + _makeRandomToken()).c_str());
    char const* host = request->Field("Host");
    std::string lockRoot = "http://" + std::string(host ? host : "") + Text(request->RawPath());
    lock.AddChild("D:lockroot").AddChild("D:href").AddText(lockRoot.c_str());
    request->Status(200);
    PrintBody(request, document);
}

std::string qv_net_webdav::_makeRandomToken() {
    std::string token;
    // The quotient is below 1, so the offset runs from 0 to 24, that is a to y: a rand() of
    // 1073741824 gives 12.5, cut to 12, the letter m, and 2147483647 stays just below 25.
    for (int i = 0; i < 36; ++i)
        token += char('a' + int(25.0 * (double(std::rand()) / 2147483648.0)));
    return token;
}

// ---------------------------------------------------------------------------------------------
// Uploads

int qv_net_webdav::CreateUpload(qv_net_http_request* request, qv_string const& name) {
    qv_dat_folder_base* folder = ServDir(Text(request->Folder()).c_str());
    qv_dat_file* file = new qv_dat_file(nullptr);
    if (!folder || !file->Create(folder->Path() + name)) {
        delete file;
        qv::LogWrite(qv_string("webdav: could not create file\n"));
        Answer(request, 500);
        return 0;
    }
    file->Clear();
    request->UploadFile(file);
    return 1;
}

int qv_net_webdav::_newWriteFile(qv_net_http_request* request, qv_string& name) {
    return CreateUpload(request, name);
}

void qv_net_webdav::WriteUpload(qv_net_http_request* request, char const* data, unsigned int count) {
    if (count == 0) return;
    if (request->UploadFile()->Write(data, count) != int(count))
        qv::LogWrite(qv_string("webdav: write error\n"));
}

// Called again as data arrives. Until the part header is whole, UploadFile() is null and each call
// parses from the start; after that, calls move file bytes and look for the closing boundary,
// which the request keeps.
void qv_net_webdav::_processPost(qv_net_http_request* request) {
    if (!Writable(request)) return Answer(request, 403);
    std::string& boundary = request->Boundary();
    if (!request->UploadFile()) {
        char const* type = request->Field("Content-Type");
        char const* marker = type ? std::strstr(type, "boundary=") : nullptr;
        if (!marker) return Answer(request, 400);
        boundary = marker + 9;
        // The comparisons below reach the boundary's length plus 35 bytes: two dashes, the
        // boundary, a line end and 31 characters of disposition. The 50 covers that: a boundary of
        // 20 waits for 70 bytes, and the last one compared is the 55th.
        if (request->Available() < boundary.size() + 50) return;
        char const* begin = request->Data();
        char const* end = begin + request->Available();
        if (std::memcmp(begin + 2, boundary.data(), boundary.size()) != 0) return Answer(request, 400);
        char const* p = begin + boundary.size() + 4;
        static char const kDisposition[] = "Content-Disposition: form-data;";
        if (std::memcmp(p, kDisposition, 31) != 0) return Answer(request, 400);
        p += 31;
        // The part header may not be complete yet: nothing is consumed until it is.
        char const* filename = Search(p, end, "filename=\"", 10);
        char const* nameEnd = filename ? static_cast<char const*>(std::memchr(
                                             filename + 10, '"', size_t(end - filename - 10)))
                                       : nullptr;
        char const* data = nameEnd ? Search(nameEnd, end, "\r\n\r\n", 4) : nullptr;
        if (!data) return;
        // Copied out of the buffer before it is consumed. A client may send a whole path, so what
        // follows the last backslash, then the last slash, is kept: C:\music\a.mp3 becomes a.mp3.
        // The rest holds no separator but could still name the parent directory, which is refused.
        std::string name(filename + 10, size_t(nameEnd - filename - 10));
        size_t cut = name.find_last_of('\\');
        if (cut != std::string::npos) name.erase(0, cut + 1);
        cut = name.find_last_of('/');
        if (cut != std::string::npos) name.erase(0, cut + 1);
        if (name == "..") {
            Refuse(request, name);
            return Answer(request, 403);
        }
        request->Consume(unsigned(data + 4 - begin));
        qv_string fileName = Str(name);
        if (!_newWriteFile(request, fileName)) return;
    }
    // The line end before the boundary belongs to the terminator, not to the file.
    std::string terminator = "\r\n--" + boundary;
    char const* begin = request->Data();
    char const* end = begin + request->Available();
    char const* found = Search(begin, end, terminator.data(), terminator.size());
    // Without a terminator, the end of the data that could be its beginning stays in the buffer.
    // Writing it would put boundary bytes into the file, and the next search would miss the
    // terminator.
    unsigned int count = found ? unsigned(found - begin)
                               : request->Available() -
                                     PartialTerminator(begin, request->Available(), terminator);
    WriteUpload(request, begin, count);
    request->Consume(count);
    if (found) FinishForm(request);
}

void qv_net_webdav::FinishForm(qv_net_http_request* request) {
    // The path is read while the file is still attached. When it has no slash, npos + 1 is 0 and
    // the whole path is the name.
    std::string path = Text(request->UploadFile()->Path());
    std::string name = path.substr(path.find_last_of('/') + 1);
    // The report needs the script machine to build its table; without one the upload still
    // completes.
    if (m_network && _qv_script && _qv_script->Machine()) {
        gmMachine* machine = _qv_script->Machine();
        gmTableObject* infos = machine->AllocTableObject();
        infos->Set(machine, "type", gmVariable(machine->AllocStringObject("file_transfered")));
        infos->Set(machine, "file", gmVariable(machine->AllocStringObject(name.c_str())));
        char const* id = *qv::data.UniqueID();
        infos->Set(machine, "UDID", gmVariable(machine->AllocStringObject(id ? id : "")));
        m_network->SubmitInfo(1, infos, nullptr, true);
    }
    request->UploadFile(nullptr);
    CallFileTransfered();
    request->Status(301);
    char const* host = request->Field("Host");
    request->ResponseField("Location", "http://" + std::string(host ? host : "") + "/www");
    request->ConsumeAll();
    request->ResponseReady();
}

void qv_net_webdav::_processPut(qv_net_http_request* request) {
    if (!Writable(request)) return Answer(request, 403);
    // The file is created on the first call; later calls find it set and go on with the body. An
    // announced length of 0 runs straight through and leaves an empty file.
    if (!request->UploadFile() && !CreateUpload(request, request->Rest())) return;
    if (request->Chunked()) {
        // Stages: 0 a size line, 1 chunk bytes (ChunkLeft still due), 2 the chunk's line end.
        for (;;) {
            // The stage and the bytes still due live in the request, so the loop can return
            // wherever the buffer runs out and go on at the same place in the next call.
            int& stage = request->ChunkStage();
            if (stage == 1) {
                int64_t& left = request->ChunkLeft();
                // With 100 bytes due and 60 buffered, 60 are written, 40 stay due and the call
                // returns. When 70 more arrive, 40 are taken and 30 stay for the line end and what
                // follows it.
                unsigned int count = int64_t(request->Available()) < left ? request->Available() : unsigned(left);
                WriteUpload(request, request->Data(), count);
                request->Consume(count);
                left -= count;
                if (left > 0) return;
                stage = 2;
            }
            if (stage == 2) {
                if (request->Available() < 2) return;
                if (std::memcmp(request->Data(), "\r\n", 2) != 0) return Answer(request, 400);
                request->Consume(2);
                stage = 0;
            }
            char const* line = request->Data();
            char const* end = line + request->Available();
            char const* lf = static_cast<char const*>(std::memchr(line, '\n', size_t(end - line)));
            if (!lf) return;
            int64_t size = 0;
            bool digits = false;
            // 1A gives 1 * 16 + 10 = 26. Reading stops at the first character that is no digit,
            // such as the CR or the semicolon of an extension. Testing the limit after each digit
            // keeps size so small that the next step cannot overflow.
            for (char const* p = line; p < lf; ++p) {
                int digit = *p >= '0' && *p <= '9' ? *p - '0'
                            : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                            : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
                if (digit < 0) break;
                digits = true;
                size = size * 16 + digit;
                if (size > 0x7FFFFFFF) break;
            }
            if (!digits || size > 0x7FFFFFFF) {
                // Without a valid size, the end of this body and the start of the next request are
                // unknown, so the connection is not kept.
                request->KeepAlive(0);
                return Answer(request, 400);
            }
            if (size == 0) {
                // The last chunk: the trailer ends at its empty line, which may come later; what
                // follows it is the next request.
                char const* trailer = lf + 1;
                char const* close = trailer + 2 <= end && std::memcmp(trailer, "\r\n", 2) == 0
                                        ? trailer
                                        : Search(trailer, end, "\r\n\r\n", 4);
                // Nothing is consumed yet, not even the size line, so the next call reads the 0
                // again and looks for the end once more.
                if (!close) return;
                // For a 0 and two line ends, close equals trailer at 3, and 3 + 2 = 5 bytes go.
                // With the field A: b in the trailer, close is at 7 and two line ends have to go:
                // 7 + 2 + 2 = 11.
                request->Consume(unsigned(close + 2 - line) + (close == trailer ? 0 : 2));
                break;
            }
            request->Consume(unsigned(lf + 1 - line));
            request->ChunkLeft() = size;
            stage = 1;
        }
    } else {
        int64_t& done = request->BodyDone();
        int64_t left = request->ContentLength() - done;
        // Takes no more than the announced length; bytes behind it stay buffered for the next
        // request.
        unsigned int count = int64_t(request->Available()) < left ? request->Available() : unsigned(left);
        WriteUpload(request, request->Data(), count);
        request->Consume(count);
        done += count;
        if (done < request->ContentLength()) return;
    }
    request->UploadFile(nullptr);
    request->Status(201);
    char const* host = request->Field("Host");
    request->ResponseField("Location", "http://" + std::string(host ? host : "") +
                                           Text(request->RawPath()));
    request->ResponseReady();
}
