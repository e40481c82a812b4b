#pragma once
// qv_network: the project's network service, published as `qv::network` from its Create until it
// is deleted or destroyed. It owns the socket server (with the live code listener while the
// `live_code` setting is on), the message queue through which sockets and workers reach the
// update thread, the community-server query worker (one query running, one waiting), the download
// worker with its HTTP client, the embedded web servers, the browser and promotion requests the
// shell serves, the feed and the debugger. Its Update is the last step of every frame, on the engine update thread (the main
// thread while the project starts). The two workers touch only their own request, client and the
// locked queue; Delete cancels and joins them before anything they use goes away.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

#include <gmGCRoot.h>
#include <gmMachine.h>

#include "core/qv_buffer.h"
#include "core/qv_pro_object.h"
#include "core/qv_string.h"
#include "core/qv_thread.h"
#include "network/qv_net_debugger.h"
#include "network/qv_net_facebook.h"
#include "network/qv_net_message.h"
#include "network/qv_net_server.h"

class qv_net_http;
class qv_net_webdav;

class qv_network : public qv_pro_object {
public:
    static const int typeID = 46;

    // One community-server query: its message id, request table (held while the query lives),
    // the name of the project's reply function (the service's own copy) and whether the reply
    // is wanted. The running one stays active until its reply has been dispatched.
    struct query {
        bool active = false;
        unsigned short id = 0;
        gmGCRoot<gmTableObject> request;
        qv_string reply;
        bool flag = false;
    };

    qv_network();
    ~qv_network();
    qv_network(qv_network const&) = delete;
    qv_network& operator=(qv_network const&) = delete;

    int TypeID() { return typeID; }
    // Publishes this service as qv::network, remembers the project, creates the socket server
    // and, while `live_code` is on, the live code listener at `live_code_port`. Returns 1.
    int Create(qv_scr_object* project);
    // One pass: polls the sockets, dispatches the queued messages, starts a waiting query and
    // reports the download's progress.
    void Update();
    // Cancels and joins both workers, releases the queries, the queue, the sockets and the
    // download client, and stops publishing the service.
    void Delete();

    // The queue: append at the back and take from the front, under the queue lock. The queue
    // owns a message from AddMessage until GetMessage hands it out.
    void AddMessage(qv_net_message* message);
    qv_net_message* GetMessage();

    // The payload of a live code update from the peer at `peer` (a numeric address): kind byte,
    // NUL-terminated description name, u32 size and compiled library. Returns 1 when the code
    // reached the description, 0 when the update was refused or found no description.
    int LiveCode(qv_buffer& payload, char const* peer);

    // Starts a community-server query, or makes it the waiting one while another runs.
    void QueryComServer(unsigned short id, gmTableObject* request, qv_string* reply, bool flag);
    void GetNews(int gameVersionId, gmTableObject* moreInfo, char const* reply);
    void SubmitInfo(int gameVersionId, gmTableObject* infos, char const* reply, bool wantReply);

    // Downloads the URL into the file at the local path on the download worker; the project's
    // "DownloadFileCB" hears the progress and the result. Returns 1.
    int DownloadFile(qv_string url, qv_string localName);
    void CancelDownloadFile();

    // Requests for the shell. The browser request is written and taken under the data root's
    // mutex; Take* clears the request it hands over and returns 0 when there was none.
    void OpenWebBrowser(qv_string& url, int mode, qv_string& title);
    int TakeBrowserRequest(qv_string& url, int& mode, qv_string& title);
    void OpenPlayHaven();
    int TakePromotionRequest();

    // The embedded web servers: at most one in WebDAV mode (which also serves "My Music") and one
    // plain. A server that exists already is kept as it is; a non-empty page moves the web folder
    // to its path followed by the page. StopWeb stops the plain server and, with `both`, the
    // WebDAV one; asked while the sockets are being served (a page's script, a callback of an
    // upload), it takes effect when that poll ends.
    void StartWeb(qv_string page, int port, bool webdav);
    int StopWeb(bool both);
    qv_net_webdav* GetWebServerFromPort(int port);
    void AddWebDAVFolder(qv_string name, qv_string path);
    qv_net_webdav* WebDAVServer() const { return m_webdavServer; }
    qv_net_webdav* WebServer() const { return m_webServer; }

    // The device's IPv4 address on the local network in dotted form, or an empty text.
    qv_string& IPAddress();

    // Reports a failed socket call (errno): "network: <operation> failed (error <n>)", except a
    // reset connection. 1 for a reset connection, else 0.
    static int HandleNetworkError(char const* operation);

    qv_net_server& Server() { return m_server; }
    int ServerIterNb() const { return m_serverIterNb; }
    void ServerIterNb(int passes) { m_serverIterNb = passes; }
    bool PollSockets() const { return m_pollSockets; }
    void PollSockets(bool poll) { m_pollSockets = poll; }
    qv_string& LastWebQuery() { return m_lastWebQuery; }
    qv_net_facebook& Facebook() { return m_feed; }
    qv_net_debugger& Debugger() { return m_debugger; }
    qv_net_socket* LiveCodeListener() const { return m_liveCodeListener; }
    qv_net_http* DownloadClient() const { return m_downloadClient; }
    bool DownloadPending() const { return m_downloadPending; }

    query m_running;
    query m_waiting;

private:
    void Query(unsigned short id, int gameVersionId, char const* key, gmTableObject* table,
               qv_string& replyField, char const* reply, bool wantReply);
    void Dispatch(qv_net_message* message);
    void DispatchReply(qv_net_message* message);
    void DispatchDownloadResult(qv_net_message* message);
    // The running query is over: its table is released and the waiting one may start.
    void EndRunningQuery();
    void StartWaitingQuery();
    void ReportProgress();
    // Calls the project's function now or in the next script step; nothing without a project.
    void Call(char const* function, gmVariable const* argument, bool queue);
    static void QueryComServer_thread(void* thread);
    static void DownloadFile_thread(void* thread);

    qv_net_server m_server;
    qv_string m_browserUrl;
    int m_browserMode;
    qv_string m_browserTitle;
    std::atomic<bool> m_promotion;
    int m_serverIterNb;
    bool m_pollSockets;
    qv_string m_lastWebQuery;
    std::deque<qv_net_message*> m_queue;
    qv_thread m_queryWorker;
    qv_thread m_downloadWorker;
    qv_net_http* m_downloadClient;
    float m_lastProgress;
    qv_string m_downloadUrl;
    bool m_downloadPending;
    qv_critical_section m_queueLock;
    bool m_created;
    qv_string m_ipAddress;
    qv_string m_newsReply;
    qv_string m_infoReply;
    qv_net_facebook m_feed;
    qv_net_debugger m_debugger;
    qv_net_socket* m_liveCodeListener;
    qv_net_webdav* m_webdavServer;
    qv_net_webdav* m_webServer;
    // Set while the sockets are polled; a StopWeb then waits in m_stopWeb (-1 none, else `both`).
    bool m_polling;
    int m_stopWeb;
    // The running query's client, so that Delete can cancel it.
    std::mutex m_queryClientLock;
    qv_net_http* m_queryClient;
};

namespace qv {

// The network service; null until a project creates it, and again once it is gone.
extern qv_network* network;

// Whether the settings let live code from this peer address run.
bool LiveCodeAllowed(char const* peer);

}  // namespace qv
