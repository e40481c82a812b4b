#pragma once
// qv_network: the project's network service, published as `qv::network` from its Create until
// it is deleted or destroyed. This build holds what the core relies on: the handler of a live
// code update's payload (accepted only with the `live_code` setting on and from a peer listed in
// `live_code_peers`), the community-server query slots (one running, one waiting) and the script
// debugger. Used on the engine update thread (start-up: the main thread).

#include <gmGCRoot.h>
#include <gmMachine.h>

#include "core/qv_buffer.h"
#include "core/qv_pro_object.h"
#include "core/qv_string.h"
#include "network/qv_net_debugger.h"

class qv_network : public qv_pro_object {
public:
    static const int typeID = 46;

    // One community-server query: its message id, request table (held while the query lives),
    // the name of the project's reply function (the service's own copy) and the caller's flag.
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
    // Publishes this service as qv::network and remembers the project; returns 1.
    int Create(qv_scr_object* project);
    // One pass of the service.
    void Update();
    // Releases the script side and the queries, and stops publishing the service.
    void Delete();

    // The payload of a live code update from the peer at `peer` (a numeric address): kind byte,
    // NUL-terminated description name, u32 size and compiled library. Returns 1 when the code
    // reached the description, 0 when the update was refused or found no description.
    int LiveCode(qv_buffer& payload, char const* peer);

    // Starts a community-server query, or makes it the waiting one while another runs.
    void QueryComServer(unsigned short id, gmTableObject* request, qv_string* reply, bool flag);

    query m_running;
    query m_waiting;
    qv_net_debugger m_debugger;
};

namespace qv {

// The network service; null until a project creates it, and again once it is gone.
extern qv_network* network;

// Whether the settings let live code from this peer address run.
bool LiveCodeAllowed(char const* peer);

}  // namespace qv
