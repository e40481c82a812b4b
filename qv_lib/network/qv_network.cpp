/*
 * Keeps slow network work out of the frame: two worker threads make the blocking HTTP requests,
 * while sockets and workers hand their results over as queued messages. Update polls the sockets,
 * empties the queue through Dispatch and passes results to the project's script functions by name.
 * A worker gets its input in a heap-allocated job and answers with AddMessage even when the
 * request fails, so a query or download always ends on the update thread. Slots and pending flags
 * stay set until that answer is dispatched, which is what keeps a second request from overtaking
 * the first.
 */
#include "network/qv_network.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <thread>

#include <desktop/device.h>

#include "core/qv_callback.h"
#include "core/qv_project.h"
#include "core/qv_recorder.h"
#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_log.h"
#include "data/qv_data.h"
#include "network/qv_net_http.h"
#include "network/qv_net_peer.h"
#include "network/qv_net_webdav.h"

qv_network* qv::network = nullptr;

namespace {

// The description of that name in the folder of its kind, without loading anything.
qv_dat_file* FindDescription(unsigned char kind, qv_string const& name) {
    // Kinds 0, 1 and 2 select projects, scenes and entities. LiveCode refuses larger values before
    // it gets here, so a new kind has to be added in both places.
    switch (kind) {
    case 0:
        return qv::data.Projects().Get(name);
    case 1:
        return qv::data.Scenes().Get(name);
    case 2:
        return qv::data.Entities().Get(name);
    default:
        return nullptr;
    }
}

// A query slot takes its own copies, so a reply name outlives whoever asked.
void Fill(qv_network::query& slot, unsigned short id, gmTableObject* request, qv_string* reply,
          bool flag) {
    slot.active = true;
    // The slot holds the table through a garbage collector root, so the script may drop its own
    // reference while the query is still under way. Without a script machine there is nothing to
    // root it in and the slot stays empty.
    slot.id = id;
    if (request && _qv_script)
        slot.request.Set(request, _qv_script->Machine());
    else
        slot.request.Reset();
    // Emptied first, so a null reply name leaves no name from an earlier query. An empty name
    // means that no script function is called.
    slot.reply.Set("", 0);
    if (reply) slot.reply = *reply;
    slot.flag = flag;
}

// Resetting the root lets the collector reclaim the table. The running slot must not be cleared
// while its worker lives, because the job points at the slot's reply name.
void Clear(qv_network::query& slot) {
    slot.active = false;
    slot.id = 0;
    slot.request.Reset();
    slot.reply.Set("", 0);
    slot.flag = false;
}

// A worker that is no longer needed is at most finishing its last steps; both are bounded by the
// HTTP client's timeouts and its cancel.
void Join(qv_thread& worker) {
    while (worker.isAlive()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Ids that count as answers from the community server. Dispatch refuses them when they arrive
// through a socket, and DispatchReply adds a callback for 0x2003 and 0x2005.
bool IsReplyId(unsigned short id) {
    switch (id) {
    case 0x2003: case 0x2005: case 0x2007: case 0x2009: case 0x2011: case 0x2013:
        return true;
    default:
        return false;
    }
}

// What a query worker needs, copied on the update thread before it starts.
struct query_job {
    // The worker deletes the job, its client and its request message; QueryComServer does so when
    // the thread cannot start. The reply name belongs to the service's running slot.
    qv_network* service;
    qv_net_message* request;  // null when it could not be built
    qv_net_http* client;
    std::string url;
    qv_string* reply;
    gmTableObject* table;
};

// The client stays the service's property. The URL is a copy because DownloadFile overwrites
// m_downloadUrl even when it turns a second download away.
struct download_job {
    qv_network* service;
    qv_net_http* client;
    std::string url;
};

// Carries the same reply name and table as a real answer, so Dispatch can end the running query in
// the same way for both outcomes.
qv_net_message* QueryFailure(qv_string* reply, gmTableObject* table) {
    qv_net_message* message = new qv_net_message();
    message->Id(qv_net_message::kQueryFailed);
    message->Query(reply, table);
    return message;
}

// The value is 1 for a finished download, -1 for a failed one and -2 for a cancelled one;
// DispatchDownloadResult tells them apart.
qv_net_message* DownloadResult(float value) {
    qv_net_message* message = new qv_net_message();
    message->Id(qv_net_message::kDownloadResult);
    gmVariable result;
    result.SetFloat(value);
    message->Pack(result);
    message->BuildHeader(qv_net_message::kVersion, false);
    message->Done();
    return message;
}

}  // namespace

// The comparison is on the exact text, so an entry that is merely the start of a peer's address
// does not match. With the setting off the list is not consulted, and a message without a socket
// has a null peer and is refused.
bool qv::LiveCodeAllowed(char const* peer) {
    if (!peer || !desktop::LiveCode()) return false;
    for (std::string const& allowed : desktop::LiveCodePeers())
        if (allowed == peer) return true;
    return false;
}

qv_network::qv_network()
    : m_browserUrl(""), m_browserMode(0), m_browserTitle(""), m_promotion(false),
      m_serverIterNb(1), m_pollSockets(false), m_lastWebQuery(""), m_downloadClient(nullptr),
      m_lastProgress(0), m_downloadUrl(""), m_downloadPending(false), m_created(false),
      m_ipAddress(""), m_newsReply(""), m_infoReply(""), m_liveCodeListener(nullptr),
      m_webdavServer(nullptr), m_webServer(nullptr), m_polling(false), m_stopWeb(-1),
      m_queryClient(nullptr) {
    // The lock lives as long as the object rather than from Create to Delete, so the queue can be
    // used before the service is created.
    m_queueLock.Init();
}

qv_network::~qv_network() {
    // Skipped when Delete has already run. It must come before the queue lock goes, because
    // emptying the queue takes that lock.
    if (m_created) Delete();
    if (qv::network == this) qv::network = nullptr;
    m_queueLock.Delete();
}

int qv_network::Create(qv_scr_object* project) {
    qv::Record("qv_network::Create");
    qv_pro_object::Create(project);
    qv::network = this;
    m_created = true;
    m_server.Create(this);
    // Received code runs in the game, so nothing listens for it unless the developer asked.
    if (desktop::LiveCode()) {
        unsigned short const port = desktop::LiveCodePort();
        qv_net_socket_tcp* listener = m_server.NewTcpSocket(port, kTransferMessages);
        m_liveCodeListener = listener;
        if (listener) {
            listener->Holder(&m_liveCodeListener);
            // Without this flag Update would poll the sockets only while a web server exists, and
            // the listener would never be served.
            m_pollSockets = true;
            qv::LogLine(qv_string("network: listening for live code on port ") + int(port));
        } else {
            qv::LogLine(qv_string("network: no live code listener on port ") + int(port));
        }
    }
    return 1;
}

// The queue is read until it is empty, so a message added while another is being dispatched is
// still handled in the same frame.
void qv_network::Update() {
    qv::Record("qv_network::Update");
    if (m_pollSockets || m_webdavServer || m_webServer) {
        // A script run from inside the poll may call StopWeb, which would destroy a web server
        // whose code is still on the call stack. The flag makes StopWeb note the request, the loop
        // ends early, and the stop is carried out below.
        m_polling = true;
        for (int pass = 0; pass < m_serverIterNb && m_stopWeb < 0; ++pass)
            if (!m_server.Update()) break;
        m_polling = false;
        if (m_stopWeb >= 0) StopWeb(m_stopWeb != 0);
    }
    while (qv_net_message* message = GetMessage()) Dispatch(message);
    StartWaitingQuery();
    ReportProgress();
}

void qv_network::Delete() {
    qv::Record("qv_network::Delete");
    // Both requests are cancelled before either worker is joined, so the two waits overlap instead
    // of adding up.
    if (m_downloadClient) m_downloadClient->CancelDownload();
    {
        // The query worker deletes its own client, so the pointer is used under the lock that the
        // worker takes to withdraw it. The download client needs no lock here because the service
        // itself owns it.
        std::lock_guard<std::mutex> hold(m_queryClientLock);
        if (m_queryClient) m_queryClient->CancelDownload();
    }
    Join(m_queryWorker);
    Join(m_downloadWorker);
    // Makes the following StopWeb act at once instead of leaving a request for a poll that will
    // not come.
    m_polling = false;
    StopWeb(true);
    m_server.Delete();
    m_pollSockets = false;
    while (qv_net_message* message = GetMessage()) delete message;
    // Cleared after the joins and after the queue is emptied, since jobs and query messages refer
    // to the running slot's reply name.
    Clear(m_running);
    Clear(m_waiting);
    delete m_downloadClient;
    m_downloadClient = nullptr;
    m_downloadPending = false;
    m_feed.Delete();
    m_debugger.Delete();
    qv_scr_object::Delete();
    m_created = false;
    if (qv::network == this) qv::network = nullptr;
}

void qv_network::AddMessage(qv_net_message* message) {
    m_queueLock.Enter();
    m_queue.push_back(message);
    m_queueLock.Leave();
}

qv_net_message* qv_network::GetMessage() {
    m_queueLock.Enter();
    // Null means an empty queue, and the loops in Update and Delete end on it.
    qv_net_message* message = nullptr;
    if (!m_queue.empty()) {
        message = m_queue.front();
        m_queue.pop_front();
    }
    m_queueLock.Leave();
    return message;
}

// ---- dispatch ----

// The ids that only the service's own workers produce are refused from the network: a peer
// could otherwise answer a query in the community server's place or end a download.
void qv_network::Dispatch(qv_net_message* message) {
    unsigned short const id = message->Id();
    qv_net_socket* from = message->From();
    // A message made by a worker or by a failed thread start has no socket behind it, so one of
    // these ids together with a socket marks a peer's message.
    bool const local = id == qv_net_message::kQueryFailed ||
                       id == qv_net_message::kDownloadResult || IsReplyId(id);
    if (local && from) {
        qv::LogLine(qv_string("network: refused message id ") + int(id) + " from " +
                    qv_net_peer::MakeName(from->RemoteAddress(), from->RemotePort()));
    } else if (id == qv_net_message::kLiveCode) {
        LiveCode(*message, from ? from->RemoteAddress() : nullptr);
    } else if (IsReplyId(id) && message->AnswersQuery()) {
        DispatchReply(message);
    } else if (id == qv_net_message::kQueryFailed && message->AnswersQuery()) {
        // A failed query still calls the reply function, but without an argument, which is how a
        // script can tell it from an answer.
        if (m_running.flag && m_running.reply.Size() > 0) Call(m_running.reply, nullptr, true);
    } else if (id == qv_net_message::kDownloadResult && m_downloadPending) {
        DispatchDownloadResult(message);
    } else {
        qv::LogLine(qv_string("network: unknown message id: ") + int(id));
    }
    // Comes after the handlers, which read the reply name from the running slot, and before
    // StartWaitingQuery, which does nothing while that slot is active. A query asked for by a
    // handler therefore becomes the waiting one and starts a moment later.
    if (message->AnswersQuery()) EndRunningQuery();
    delete message;
    StartWaitingQuery();
}

void qv_network::DispatchReply(qv_net_message* message) {
    // When no reply is wanted the payload is not even unpacked, so the online callbacks below are
    // skipped as well.
    if (!m_running.flag) return;
    gmVariable value;
    message->Unpack(value);
    gmTableObject* table = value.GetTableObjectSafe();
    if (!table || !_qv_script) {
        qv::LogLine(qv_string("network: error: server result is not a table"));
        return;
    }
    // The script function gets the whole table whether or not it holds a user_id; that field
    // matters only to the callbacks below.
    if (m_running.reply.Size() > 0) Call(m_running.reply, &value, true);
    gmVariable user = table->Get(_qv_script->Machine(), "user_id");
    if (!user.IsInt()) return;
    int userId = user.GetInt();
    if (message->Id() == 0x2003) qv::ExecuteCallback(qv::kCallbackOnlineCreated, &userId);
    if (message->Id() == 0x2005) qv::ExecuteCallback(qv::kCallbackOnlineConnected, &userId);
}

// The file leaves the client before any script runs: "DownloadFileCB" may start the next
// download, which replaces the client.
void qv_network::DispatchDownloadResult(qv_net_message* message) {
    gmVariable value;
    message->Unpack(value);
    float const result = value.GetFloatSafe();
    // Reset before any script runs, otherwise a download started from "DownloadFileCB" would be
    // turned away as already running.
    m_downloadPending = false;
    qv_dat_file* file = m_downloadClient ? m_downloadClient->LocalFile() : nullptr;
    if (m_downloadClient) m_downloadClient->SetLocalFile(nullptr);
    // Both sides use the same literal, which a float holds exactly, so the comparison is reliable.
    // A cancelled download loses its partial file and reports through "FileTransferedCB"; 1 and -1
    // go to "DownloadFileCB".
    if (result != -2.0f) {
        gmVariable argument;
        argument.SetFloat(result);
        Call("DownloadFileCB", &argument, false);
    } else {
        if (file) {
            qv_string const path = file->Path();
            file->Close();
            // Exactly the path that was created: the folder joins a relative name with its own.
            if (qv_dat_folder_base::IsAbsolute(path))
                qv::data.Musics().Delete(path);
            else
                std::remove((char const*)path);
        }
        Call("FileTransferedCB", nullptr, false);
    }
    delete file;
}

void qv_network::Call(char const* function, gmVariable const* argument, bool queue) {
    // Without a project or a script machine the call is dropped silently, so callers need not
    // check for either.
    if (!m_project || !_qv_script || !function) return;
    gmVariable result;
    if (argument) {
        gmVariable copy = *argument;
        m_project->CallFunction(function, result, copy, queue);
    } else {
        m_project->CallFunction(function, &result, nullptr, queue);
    }
}

void qv_network::ReportProgress() {
    if (!m_downloadPending || !m_downloadClient) return;
    float const progress = m_downloadClient->GetDownloadProgress();
    // Scripts hear about changes only. DownloadFile resets the last value to 0, so readings of 0,
    // 0.25, 0.25 and 0.5 lead to two calls, with 0.25 and 0.5.
    if (progress == m_lastProgress) return;
    m_lastProgress = progress;
    gmVariable argument;
    argument.SetFloat(progress);
    Call("DownloadFileCB", &argument, false);
}

// ---- live code ----

// Received code runs in the game, so it is taken only from the peers the settings allow, and
// only once the script machine has validated it.
int qv_network::LiveCode(qv_buffer& payload, char const* peer) {
    // Checked before a single byte of the payload is read.
    if (!qv::LiveCodeAllowed(peer)) {
        qv::LogLine(qv_string("network: live code update refused from ") + (peer ? peer : "?"));
        return 0;
    }
    unsigned char kind = 0;
    payload.Unpack(kind);
    if (kind > 2) {
        qv::LogLine(qv_string("network: error: unknonwn data type: ") + int(kind));
        return 0;
    }
    qv_string name;
    payload.Unpack(name);
    qv_dat_file* description = FindDescription(kind, name);
    if (!description) return 0;
    // The code is loaded into a local object first, so the description keeps what it has until
    // LiveUpdate, after all checks have passed.
    qv_dat_code code(description, "code");
    code.Load(&payload);
    // A block cut short is refused by the loader; nothing is applied then.
    if (payload.IsEndOfData() || !code.HasCode()) return 0;
    if (_qv_script) {
        // The binding made here is the one every user of the description runs.
        gmFunctionObject* checked = code.Bound(_qv_script->Machine());
        // Runs before the result is tested, so errors raised by the binding are handled on the
        // failing path too.
        _qv_script->HandleErrors();
        if (!checked) {
            qv::LogLine(qv_string("network: live code for ") + name + " not applied");
            return 0;
        }
    }
    description->LiveUpdate(&code);
    qv::LogLine(qv_string("network: live code applied to ") + name);
    return 1;
}

// ---- community-server queries ----

void qv_network::QueryComServer(unsigned short id, gmTableObject* request, qv_string* reply,
                                bool flag) {
    // One query runs and one waits. With A running and B waiting, a request C is logged and takes
    // B's place, so B is never sent and its reply function is not called.
    if (m_running.active) {
        if (m_waiting.active)
            qv::LogLine(qv_string(
                "network: could not query com server, a thread is already running and one "
                "waiting"));
        Fill(m_waiting, id, request, reply, true);
        return;
    }
    // A worker whose reply has been dispatched is at most returning.
    Join(m_queryWorker);
    Fill(m_running, id, request, reply, flag);

    qv_net_message* message = new qv_net_message();
    message->Id(id);
    // The cast gives null when the owner is not a qv_project; the query then goes out with an
    // empty project id.
    qv_project* project = dynamic_cast<qv_project*>(m_project);
    qv_string projectId = project ? project->Id() : qv_string("");
    message->Pack((unsigned char)3).Pack(projectId);
    gmVariable table;
    if (request) table.SetTable(request);
    message->Pack(table);
    // The header is built last, once everything is packed. If that fails, the worker still starts
    // with a null request and posts a failure, so the caller hears of it through the queue like
    // any other.
    if (!message->BuildHeader(qv_net_message::kVersion, true)) {
        delete message;
        message = nullptr;
    }
    query_job* job = new query_job{this, message, new qv_net_http(), desktop::ComServer(),
                                   &m_running.reply, request};
    {
        std::lock_guard<std::mutex> hold(m_queryClientLock);
        // Set before the thread starts. Set afterwards, it could overwrite the null of a worker
        // that had already finished and leave a pointer to a deleted client.
        m_queryClient = job->client;
    }
    m_queryWorker.Init(&qv_network::QueryComServer_thread);
    m_queryWorker.AddParam(job);
    if (m_queryWorker.Start() != 0) {
        {
            std::lock_guard<std::mutex> hold(m_queryClientLock);
            m_queryClient = nullptr;
        }
        // The failure is queued rather than handled here, so the reply function is not called from
        // within the caller's own request and the running slot is freed by Dispatch as usual.
        AddMessage(QueryFailure(job->reply, job->table));
        delete job->client;
        delete job->request;
        delete job;
    }
}

void qv_network::QueryComServer_thread(void* thread) {
    query_job* job = static_cast<query_job*>(static_cast<qv_thread*>(thread)->GetParam());
    qv_net_message* reply = nullptr;
    if (job->request) {
        job->client->SetBodyData(reinterpret_cast<char const*>(job->request->GetData()),
                                 job->request->GetSize());
        if (!job->client->Request(job->url.c_str(), qv_net_http::POST)) {
            qv::LogLine(qv_string("network: no response from server"));
        } else {
            char const* data = nullptr;
            unsigned int size = 0;
            job->client->GetResponse(&data, &size);
            // True for anything shorter than a full header. A response of exactly kHeaderSize
            // bytes passes with an empty body, and the subtraction below cannot go under zero.
            if (size <= qv_net_message::kHeaderSize - 1) {
                qv::LogLine(qv_string("network: message received too small"));
            } else {
                reply = new qv_net_message();
                message_header header;
                std::memcpy(header.bytes, data, qv_net_message::kHeaderSize);
                if (reply->SetHeader(&header)) {
                    reply->Pack(data + qv_net_message::kHeaderSize,
                                int(size - qv_net_message::kHeaderSize));
                    // A message that Done rejects is dropped. The null reply then becomes a
                    // failure message below, as it does for a bad header or no response.
                    if (!reply->Done()) {
                        delete reply;
                        reply = nullptr;
                    }
                } else {
                    delete reply;
                    reply = nullptr;
                }
            }
        }
    }
    if (reply)
        reply->Query(job->reply, job->table);
    else
        reply = QueryFailure(job->reply, job->table);
    {
        // The pointer is withdrawn under the lock before the client is deleted, so Delete either
        // cancels a live client or finds null.
        std::lock_guard<std::mutex> hold(job->service->m_queryClientLock);
        job->service->m_queryClient = nullptr;
    }
    delete job->client;
    delete job->request;
    // Posted after the client and request are gone. The update thread may dispatch the answer at
    // once and begin the next query, which first joins this thread.
    job->service->AddMessage(reply);
    delete job;
}

void qv_network::EndRunningQuery() { Clear(m_running); }

void qv_network::StartWaitingQuery() {
    if (!m_waiting.active || m_running.active) return;
    unsigned short const id = m_waiting.id;
    gmTableObject* table = m_waiting.request.Get();
    // A second root for the table, because clearing the waiting slot releases the first and the
    // running slot has not taken the table yet.
    gmGCRoot<gmTableObject> keep = m_waiting.request;
    // Copied before Clear empties the slot's name.
    qv_string const reply = m_waiting.reply;
    Clear(m_waiting);
    qv_string name = reply;
    QueryComServer(id, table, &name, true);
}

// For example, version 7 with a table t sends { "gameVersionId": 7, "moreInfo": t }. A null table
// leaves the second key out.
void qv_network::GetNews(int gameVersionId, gmTableObject* moreInfo, char const* reply) {
    Query(qv_net_message::kGetNews, gameVersionId, "moreInfo", moreInfo, m_newsReply, reply, true);
}

void qv_network::SubmitInfo(int gameVersionId, gmTableObject* infos, char const* reply,
                            bool wantReply) {
    Query(qv_net_message::kSubmitInfo, gameVersionId, "infos", infos, m_infoReply, reply,
          wantReply);
}

// A new request table { "gameVersionId": version, key: table }, held while the query lives; the
// reply name goes to the service's field of that query kind.
void qv_network::Query(unsigned short id, int gameVersionId, char const* key, gmTableObject* table,
                       qv_string& replyField, char const* reply, bool wantReply) {
    if (!_qv_script) return;
    gmMachine* machine = _qv_script->Machine();
    gmTableObject* request = machine->AllocTableObject();
    request->Set(machine, "gameVersionId", gmVariable(gameVersionId));
    if (table) request->Set(machine, key, gmVariable(table));
    // A null name becomes an empty one, so the query is still sent but no script function is
    // called with its result.
    replyField = reply ? reply : "";
    QueryComServer(id, request, &replyField, wantReply);
}

// ---- downloads ----

// The next download waits until the last one's result has been dispatched, because that result
// applies to the current client and its file.
int qv_network::DownloadFile(qv_string url, qv_string localName) {
    m_downloadUrl = url.UrlEncode();
    if (m_downloadPending) {
        qv::LogWrite(qv_string("network: a download thread is already running\n"));
        return 1;
    }
    // The last result has been dispatched by now, so the worker has at most its job left to
    // delete. The join ensures that it is gone before the thread object and client are replaced.
    Join(m_downloadWorker);
    qv_dat_file* file = new qv_dat_file(&qv::data.Musics());
    // Created before the old client is deleted, so a path that cannot be opened leaves the service
    // as it was. That case starts no worker and calls no script function.
    if (!file->Create(localName)) {
        delete file;
        return 1;
    }
    delete m_downloadClient;
    m_downloadClient = new qv_net_http();
    // The client only borrows the file; DispatchDownloadResult detaches it and deletes it.
    m_downloadClient->SetLocalFile(file);
    m_lastProgress = 0;
    char const* encoded = m_downloadUrl;
    download_job* job = new download_job{this, m_downloadClient, encoded ? encoded : ""};
    m_downloadPending = true;
    m_downloadWorker.Init(&qv_network::DownloadFile_thread);
    m_downloadWorker.AddParam(job);
    if (m_downloadWorker.Start() != 0) {
        delete job;
        // Takes the normal route through the queue, so the file is released and "DownloadFileCB"
        // hears -1.
        AddMessage(DownloadResult(-1.0f));
    }
    return 1;
}

void qv_network::DownloadFile_thread(void* thread) {
    download_job* job = static_cast<download_job*>(static_cast<qv_thread*>(thread)->GetParam());
    float result = -1.0f;
    // Success is tested first, so a cancel that comes too late to stop the request still counts as
    // a finished download.
    if (job->client->Request(job->url.c_str(), qv_net_http::GET))
        result = 1.0f;
    else if (job->client->Cancelled())
        result = -2.0f;
    job->service->AddMessage(DownloadResult(result));
    delete job;
}

void qv_network::CancelDownloadFile() {
    // Only asks the client to stop. The download stays pending until the worker's result is
    // dispatched, and a new one is refused until then.
    if (m_downloadClient) m_downloadClient->CancelDownload();
}

// ---- web servers ----

// A port outside 1..65535 would be cut to another one when bound; it is refused instead.
void qv_network::StartWeb(qv_string page, int port, bool webdav) {
    if (port < 1 || port > 65535) {
        qv::LogLine(qv_string("network: web server port out of range: ") + port);
        return;
    }
    if (webdav && !m_webdavServer) {
        m_webdavServer = new qv_net_webdav();
        m_webdavServer->Create(this, port, true);
        m_webdavServer->AddFolder("My Music", *qv::data.OSMusicDir());
    }
    if (!webdav && !m_webServer) {
        m_webServer = new qv_net_webdav();
        m_webServer->Create(this, port, false);
    }
    // Applies even when the server already existed. The page is added to the current path with no
    // separator, so "a/" and then "b/" on "web/" lead to "web/a/b/".
    if (page.Size() > 0) qv::data.Web().Path(qv::data.Web().Path() + page);
}

int qv_network::StopWeb(bool both) {
    if (m_polling) {
        // Requests made during one poll are merged towards the wider one: a plain stop followed by
        // one for both gives 1, and a later plain stop does not lower it.
        if (both || m_stopWeb < 0) m_stopWeb = both ? 1 : 0;
        return 0;
    }
    // Must go back to -1, or the loop in Update would not poll the sockets again.
    m_stopWeb = -1;
    if (both && m_webdavServer) {
        m_webdavServer->Delete();
        delete m_webdavServer;
        m_webdavServer = nullptr;
    }
    if (m_webServer) {
        m_webServer->Delete();
        delete m_webServer;
        m_webServer = nullptr;
    }
    return m_server.Update();
}

qv_net_webdav* qv_network::GetWebServerFromPort(int port) {
    // The WebDAV server is asked first, so it wins if both were given the same port.
    if (m_webdavServer && m_webdavServer->Port() == port) return m_webdavServer;
    if (m_webServer && m_webServer->Port() == port) return m_webServer;
    return nullptr;
}

void qv_network::AddWebDAVFolder(qv_string, qv_string) {}

// ---- requests for the shell ----

void qv_network::OpenWebBrowser(qv_string& url, int mode, qv_string& title) {
    pthread_mutex_lock(&qv::data.PauseMutex());
    // The three fields change under one lock, so the shell cannot take an address with another
    // request's title. A request not yet taken is replaced.
    m_browserUrl = url;
    m_browserMode = mode;
    m_browserTitle = title;
    pthread_mutex_unlock(&qv::data.PauseMutex());
}

int qv_network::TakeBrowserRequest(qv_string& url, int& mode, qv_string& title) {
    pthread_mutex_lock(&qv::data.PauseMutex());
    int const pending = m_browserUrl.Size() > 0 ? 1 : 0;
    if (pending) {
        url = m_browserUrl;
        mode = m_browserMode;
        title = m_browserTitle;
        // The address alone marks a request as pending, so emptying it is enough; an empty address
        // therefore never counts as a request.
        m_browserUrl = "";
    }
    pthread_mutex_unlock(&qv::data.PauseMutex());
    return pending;
}

void qv_network::OpenPlayHaven() { m_promotion = true; }

// Reads and clears the flag in one atomic step, so a request made at the same moment is not lost.
// Several requests made before the shell asks count as one.
int qv_network::TakePromotionRequest() { return m_promotion.exchange(false) ? 1 : 0; }

// ---- the device ----

// Reachability of the local network is an interface that is up, is not the loopback and has an
// IPv4 address; the name prefix picks the kind of interface (the last match wins).
qv_string& qv_network::IPAddress() {
    m_ipAddress = "";
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return m_ipAddress;
    std::string const prefix = desktop::NetInterfacePrefix();
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface may be listed without an address, so the pointer is checked before its
        // family is read.
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        if (entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        // Compares only the prefix's length: "en" accepts both "en0" and "en1", and an empty
        // prefix accepts every name.
        if (std::strncmp(entry->ifa_name, prefix.c_str(), prefix.size()) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        sockaddr_in const* address = reinterpret_cast<sockaddr_in const*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) m_ipAddress = text;
    }
    freeifaddrs(interfaces);
    return m_ipAddress;
}

int qv_network::HandleNetworkError(char const* operation) {
    // Copied at once, because later calls, logging included, may change errno. A value of 0 is not
    // logged and returns 0.
    int const error = errno;
    if (error == ECONNRESET) return 1;
    if (error != 0)
        qv::LogWrite(qv_string("network: ") + operation + " failed (error " + error + ")\n");
    return 0;
}
