#include "network/qv_network.h"

#include <desktop/device.h>

#include <string>

#include "core/qv_recorder.h"
#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_log.h"
#include "data/qv_data.h"

qv_network* qv::network = nullptr;

namespace {

void LogWrite(qv_string const& text) { qv::data.Log().Write(text); }

// The description of that name in the folder of its kind, without loading anything.
qv_dat_file* FindDescription(unsigned char kind, qv_string const& name) {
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
    slot.id = id;
    if (request && _qv_script)
        slot.request.Set(request, _qv_script->Machine());
    else
        slot.request.Reset();
    slot.reply.Set("", 0);
    if (reply) slot.reply = *reply;
    slot.flag = flag;
}

void Clear(qv_network::query& slot) {
    slot.active = false;
    slot.id = 0;
    slot.request.Reset();
    slot.reply.Set("", 0);
    slot.flag = false;
}

}  // namespace

bool qv::LiveCodeAllowed(char const* peer) {
    if (!peer || !desktop::LiveCode()) return false;
    for (std::string const& allowed : desktop::LiveCodePeers())
        if (allowed == peer) return true;
    return false;
}

qv_network::qv_network() {}

qv_network::~qv_network() {
    if (qv::network == this) qv::network = nullptr;
}

int qv_network::Create(qv_scr_object* project) {
    qv::Record("qv_network::Create");
    qv_pro_object::Create(project);
    qv::network = this;
    return 1;
}

void qv_network::Update() { qv::Record("qv_network::Update"); }

void qv_network::Delete() {
    qv::Record("qv_network::Delete");
    Clear(m_running);
    Clear(m_waiting);
    m_debugger.Delete();
    qv_scr_object::Delete();
    if (qv::network == this) qv::network = nullptr;
}

// Received code runs in the game, so it is taken only from the peers the settings allow.
int qv_network::LiveCode(qv_buffer& payload, char const* peer) {
    if (!qv::LiveCodeAllowed(peer)) {
        LogWrite(qv_string("network: live code update refused from ") + (peer ? peer : "?") +
                 "\n");
        return 0;
    }
    unsigned char kind = 0;
    payload.Unpack(kind);
    if (kind > 2) {
        LogWrite(qv_string("network: error: unknonwn data type: ") + int(kind) + "\n");
        return 0;
    }
    qv_string name;
    payload.Unpack(name);
    qv_dat_file* description = FindDescription(kind, name);
    if (!description) return 0;
    qv_dat_code code(description, "code");
    code.Load(&payload);
    // A block cut short is refused by the loader; nothing is applied then.
    if (payload.IsEndOfData()) return 0;
    description->LiveUpdate(&code);
    return 1;
}

void qv_network::QueryComServer(unsigned short id, gmTableObject* request, qv_string* reply,
                                bool flag) {
    if (!m_running.active) {
        Fill(m_running, id, request, reply, flag);
        return;
    }
    if (m_waiting.active)
        LogWrite(qv_string(
            "network: could not query com server, a thread is already running and one waiting\n"));
    Fill(m_waiting, id, request, reply, flag);
}
