// Script types of the network: the project's network service (poll passes, the local address,
// community-server queries, downloads and the shell's browser and promotion requests), the
// social-feed object it holds, peers and the script debugger. Peers are made through lists of
// peers; the debugger has only the members all script objects share.
#include "script/qv_scr_types.h"

#include "network/qv_net_debugger.h"
#include "network/qv_net_facebook.h"
#include "network/qv_net_peer.h"
#include "network/qv_network.h"

// ---- qv_network ----

gmFunctionEntry const type_qv_network::_functions[9] = {
    {"DownloadFile", type_qv_network::DownloadFile, nullptr},
    {"CancelDownloadFile", type_qv_network::CancelDownloadFile, nullptr},
    {"StartWeb", type_qv_network::StartWeb, nullptr},
    {"StopWeb", type_qv_network::StopWeb, nullptr},
    {"AddWebDAVFolder", type_qv_network::AddWebDAVFolder, nullptr},
    {"OpenWebBrowser", type_qv_network::OpenWebBrowser, nullptr},
    {"OpenPlayHaven", type_qv_network::OpenPlayHaven, nullptr},
    {"GetNews", type_qv_network::GetNews, nullptr},
    {"SubmitInfo", type_qv_network::SubmitInfo, nullptr},
};

// The 9 is the length of _functions and must grow with the table.
int type_qv_network::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_network", typeNumber, OpGetDot, OpSetDot, _functions, 9);
}

// All four properties are answered from the service at the time of reading; nothing is cached in
// the script type.
void type_qv_network::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    qv_network* network = read.As<qv_network>();
    switch (read.Key()) {
    case qv::KeyHash("ServerIterNb"): return read.Int(network->ServerIterNb());
    case qv::KeyHash("IPAddress"): return read.String(network->IPAddress());
    // The object is returned by reference and its address passed on, so a Status assigned through
    // it changes the network's own object.
    case qv::KeyHash("Facebook"): return read.Object(&network->Facebook());
    case qv::KeyHash("LastWebQuery"): return read.String(network->LastWebQuery());
    default: return read.Standard();
    }
}

// ServerIterNb is the one property a script may assign. The others are refused by name, so that
// they do not reach the shared members.
void type_qv_network::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    int passes;
    switch (write.Key()) {
    case qv::KeyHash("ServerIterNb"):
        // The service is fetched and called only after the value has converted, since passes has
        // no value before that.
        if (write.Int("ServerIterNb", passes)) write.As<qv_network>()->ServerIterNb(passes);
        return;
    case qv::KeyHash("IPAddress"):
    case qv::KeyHash("Facebook"):
    case qv::KeyHash("LastWebQuery"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

// Address first, target path second. Both are strings, so swapped arguments pass these checks.
int type_qv_network::DownloadFile(gmThread* thread) {
    qv_network* network = qv::Self<qv_network>(thread);
    gmStringObject* url;
    gmStringObject* path;
    if (!network || !qv::NeedParams(thread, 2) || !qv::StringParam(thread, 0, url) ||
        !qv::StringParam(thread, 1, path))
        return GM_EXCEPTION;
    // No result is pushed: GM_OK says that the request was handed over, not that the file has
    // arrived.
    network->DownloadFile(qv::Text(url), qv::Text(path));
    return GM_OK;
}

// Takes no address, so a script cannot choose which download to cancel.
int type_qv_network::CancelDownloadFile(gmThread* thread) {
    qv_network* network = qv::Self<qv_network>(thread);
    if (!network) return GM_EXCEPTION;
    network->CancelDownloadFile();
    return GM_OK;
}

// The three parameters are all required, in the order address, mode, title.
int type_qv_network::OpenWebBrowser(gmThread* thread) {
    qv_network* network = qv::Self<qv_network>(thread);
    gmStringObject* url;
    int mode;
    gmStringObject* title;
    if (!network || !qv::NeedParams(thread, 3) || !qv::StringParam(thread, 0, url) ||
        !qv::IntParam(thread, 1, mode) || !qv::StringParam(thread, 2, title))
        return GM_EXCEPTION;
    // Named strings, unlike the temporaries in DownloadFile, so they live to the end of the method
    // and can also be bound to a non-const reference.
    qv_string urlText = qv::Text(url);
    qv_string titleText = qv::Text(title);
    // The mode goes on as a number, where StartWeb reduces its own to true or false.
    network->OpenWebBrowser(urlText, mode, titleText);
    return GM_OK;
}

int type_qv_network::OpenPlayHaven(gmThread* thread) {
    qv_network* network = qv::Self<qv_network>(thread);
    if (!network) return GM_EXCEPTION;
    network->OpenPlayHaven();
    return GM_OK;
}

namespace {

// GetNews and SubmitInfo take the same three parameters: the game version, a table, the name of
// the project function that hears the reply.
bool QueryParams(gmThread* thread, qv_network*& network, int& version, gmTableObject*& table,
                 gmStringObject*& reply) {
    // The chain stops at the first failure and leaves the later outputs unset, so callers may use
    // them only after true. If the second parameter is no table, version is already filled but
    // table and reply are not.
    network = qv::Self<qv_network>(thread);
    return network && qv::NeedParams(thread, 3) && qv::IntParam(thread, 0, version) &&
           qv::TableParam(thread, 1, table) && qv::StringParam(thread, 2, reply);
}

}  // namespace

int type_qv_network::GetNews(gmThread* thread) {
    qv_network* network;
    int version;
    gmTableObject* table;
    gmStringObject* reply;
    if (!QueryParams(thread, network, version, table, reply)) return GM_EXCEPTION;
    // The pointer belongs to the script's string object and is valid only while the machine keeps
    // that string. The table, too, is handed over as the machine's object, not as a copy.
    network->GetNews(version, table, reply->GetString());
    return GM_OK;
}

int type_qv_network::SubmitInfo(gmThread* thread) {
    qv_network* network;
    int version;
    gmTableObject* table;
    gmStringObject* reply;
    if (!QueryParams(thread, network, version, table, reply)) return GM_EXCEPTION;
    // The last argument is fixed here, so scripts have no say in it; otherwise the path is that of
    // GetNews.
    network->SubmitInfo(version, table, reply->GetString(), true);
    return GM_OK;
}

// The embedded web servers. The port is checked by the service itself (only 1 to 65535 can be
// listened on).
int type_qv_network::StartWeb(gmThread* thread) {
    // An exception here means a wrong parameter only. A port of 0 or 70000 is still an int and
    // gets past these checks to the service.
    qv_network* network = qv::Self<qv_network>(thread);
    gmStringObject* page;
    int port;
    int mode;
    if (!network || !qv::NeedParams(thread, 3) || !qv::StringParam(thread, 0, page) ||
        !qv::IntParam(thread, 1, port) || !qv::IntParam(thread, 2, mode))
        return GM_EXCEPTION;
    // Any mode but 0 counts as true: 1, 2 and -1 all give the same call.
    network->StartWeb(qv::Text(page), port, mode != 0);
    return GM_OK;
}

// The flag has no default and must be given, even as 0. StopWeb(0) passes false, StopWeb(3) true.
int type_qv_network::StopWeb(gmThread* thread) {
    qv_network* network = qv::Self<qv_network>(thread);
    int both;
    if (!network || !qv::NeedParams(thread, 1) || !qv::IntParam(thread, 0, both))
        return GM_EXCEPTION;
    network->StopWeb(both != 0);
    return GM_OK;
}

// Name first, then path, the opposite of a peer's SendFile. As both are strings, a swap is not
// noticed here.
int type_qv_network::AddWebDAVFolder(gmThread* thread) {
    qv_network* network = qv::Self<qv_network>(thread);
    gmStringObject* name;
    gmStringObject* path;
    if (!network || !qv::NeedParams(thread, 2) || !qv::StringParam(thread, 0, name) ||
        !qv::StringParam(thread, 1, path))
        return GM_EXCEPTION;
    network->AddWebDAVFolder(qv::Text(name), qv::Text(path));
    return GM_OK;
}

// ---- qv_net_debugger ----

int type_qv_net_debugger::Init(gmMachine* machine) {
    // No operators or function table are passed, as this type has no properties or methods of its
    // own.
    return qv::CreateEngineType(machine, "qv_net_debugger", typeNumber);
}

// ---- qv_net_facebook ----

gmFunctionEntry const type_qv_net_facebook::_functions[1] = {
    {"PublishFeed", type_qv_net_facebook::PublishFeed, nullptr},
};

int type_qv_net_facebook::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_net_facebook", typeNumber, OpGetDot, OpSetDot,
                            _functions, 1);
}

// With a single property, one comparison replaces the switch; other names go to the shared
// members.
void type_qv_net_facebook::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    if (read.Key() == qv::KeyHash("Status"))
        return read.String(read.As<qv_net_facebook>()->Status());
    read.Standard();
}

void type_qv_net_facebook::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    // Foreign names leave before any conversion, so an error about Status can only come from an
    // assignment to Status.
    if (write.Key() != qv::KeyHash("Status")) return write.Standard();
    qv_string status;
    if (write.String("Status", status)) write.As<qv_net_facebook>()->Status(status);
}

// Collects all the texts before it calls the feed, so nothing is published from an incomplete set.
int type_qv_net_facebook::PublishFeed(gmThread* thread) {
    qv_net_facebook* feed = qv::Self<qv_net_facebook>(thread);
    if (!feed || !qv::NeedParams(thread, qv_net_facebook::kFeedTexts)) return GM_EXCEPTION;
    qv_string texts[qv_net_facebook::kFeedTexts];
    // If the sixth parameter is not a string, the loop leaves at i = 5; the five texts already
    // read are dropped and PublishFeed is not called.
    for (int i = 0; i < qv_net_facebook::kFeedTexts; ++i) {
        gmStringObject* text;
        if (!qv::StringParam(thread, i, text)) return GM_EXCEPTION;
        texts[i] = qv::Text(text);
    }
    // The indices 0 to 7 are written out, so kFeedTexts must be 8. A change of that constant needs
    // a change of this call as well.
    feed->PublishFeed(texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6],
                      texts[7]);
    return GM_OK;
}

// ---- qv_net_peer ----

gmFunctionEntry const type_qv_net_peer::_functions[1] = {
    {"SendFile", type_qv_net_peer::SendFile, nullptr},
};

// The common member handlers are registered directly, since a peer adds a method but no
// properties.
int type_qv_net_peer::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_net_peer", typeNumber, qv::GetMember, qv::SetMember,
                            _functions, 1);
}

int type_qv_net_peer::SendFile(gmThread* thread) {
    qv_net_peer* peer = qv::Self<qv_net_peer>(thread);
    gmStringObject* path;
    gmStringObject* name;
    if (!peer || !qv::NeedParams(thread, 2) || !qv::StringParam(thread, 0, path) ||
        !qv::StringParam(thread, 1, name))
        return GM_EXCEPTION;
    // The one method here that gives the script a result: the int from the peer is pushed before
    // GM_OK, so the script can test it.
    thread->PushInt(peer->SendFile(qv::Text(path), qv::Text(name)));
    return GM_OK;
}
