#pragma once
// qv_net_webdav: the embedded web server. It listens on the port a script chose, maps folder
// names to folders on the device ("www", the data root's web folder, which it does not own; in
// WebDAV mode also "My Music", which it owns), routes each complete request of its connections by
// folder and method, answers pages (with their templates run on the script machine), files,
// uploads and the WebDAV methods, and streams pending file bodies one piece per poll pass. Every
// name taken from a request stays inside the folder it names. Used on the thread that runs the
// network step (Create and Delete: the thread of the script that starts or stops it).

#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/qv_string.h"

class qv_dat_folder_base;
class qv_dat_file;
template <class T> class qv_dat_folder;
class qv_net_http_request;
class qv_net_socket;
class qv_scr_object;
class qv_network;
class qv_xml_node;

class qv_net_webdav {
public:
    // The properties a PROPFIND without a body asks for, in table order.
    static char const* const all_properties_str[9];

    qv_net_webdav();
    ~qv_net_webdav();
    qv_net_webdav(qv_net_webdav const&) = delete;
    qv_net_webdav& operator=(qv_net_webdav const&) = delete;

    // Listens on the port (transfer type HTTP) and serves "www"; 0 when no listener could open.
    int Create(qv_network* network, int port, bool webdav);
    // Serves the directory at the path (made when missing) under the name.
    void AddFolder(char const* name, qv_string& path);
    // The folder served under exactly that name, or null.
    qv_dat_folder_base* ServDir(char const* name);
    // Sends the next piece of every pending file body.
    void Update();
    // Stops listening, ends every connection of this server (their requests forget it) and
    // releases the owned folders.
    void Delete();

    // Routes a request whose header is complete; called at every receive until it is answered.
    void ProcessRequest(qv_net_http_request* request);

    void AddPendingSend(qv_net_http_request* request);
    void RemovePendingSend(qv_net_http_request* request);
    int PendingSends() const { return int(m_pendingSends.size()); }

    qv_network* Network() const { return m_network; }
    int Port() const { return m_port; }
    bool WebDAV() const { return m_webdav; }
    bool Listening() const { return m_listener != nullptr; }

private:
    struct served {
        qv_dat_folder_base* folder;
        // Null for "www", which only the data root owns and which requests never write.
        qv_dat_folder<qv_dat_file>* owned;
    };

    // Sets the status, makes the response ready and consumes what is left of the request.
    static void Answer(qv_net_http_request* request, int status);
    qv_dat_folder<qv_dat_file>* Writable(qv_net_http_request* request);
    qv_scr_object* Project();
    void CallFileTransfered();

    void _processOptions(qv_net_http_request* request);
    void _processGet(qv_net_http_request* request);
    void _processDelete(qv_net_http_request* request);
    bool _fileExist(qv_net_http_request* request);
    void _listMyMusicFiles(qv_string** names, int& count);
    // Script blocks and the music list of a page of "www".
    void ExpandTemplates(qv_net_http_request* request);

    void _processPropfind(qv_net_http_request* request);
    void _processProppatch(qv_net_http_request* request);
    void _processMkcol(qv_net_http_request* request);
    void _processCopy(qv_net_http_request* request);
    void _processMove(qv_net_http_request* request);
    void _processLock(qv_net_http_request* request);
    void _addResponseNode(qv_net_http_request* request, qv_xml_node& parent,
                          qv_string const& name, std::list<qv_string>& properties,
                          bool reportAll);
    void _addProperty(qv_xml_node& parent, char const* name, char const* value);
    std::string _makeRandomToken();
    // COPY and MOVE share the reading of "Destination"; 0 when the request has been answered.
    int Destination(qv_net_http_request* request, std::string& rest);

    void _processPost(qv_net_http_request* request);
    void _processPut(qv_net_http_request* request);
    int _newWriteFile(qv_net_http_request* request, qv_string& name);
    // Creates the upload file at the served folder's path followed by the name.
    int CreateUpload(qv_net_http_request* request, qv_string const& name);
    void WriteUpload(qv_net_http_request* request, char const* data, unsigned int count);
    void FinishForm(qv_net_http_request* request);

    std::list<qv_net_http_request*> m_pendingSends;
    qv_network* m_network;
    qv_net_socket* m_listener;
    std::map<std::string, served> m_folders;
    // The pending sends of the pass under way: a request may end, or stream again, in its turn.
    std::vector<qv_net_http_request*> m_finishedSends;
    bool m_webdav;
    int m_port;
};
