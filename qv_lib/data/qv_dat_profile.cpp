/*
 * Moves a profile between its enciphered XML file and memory, and builds the request tables for
 * account and score queries. Load deciphers and parses the file, then fills the fields and the
 * script table; Save rebuilds the whole document from them. An account query registers
 * SetOnlineProfileID in a callback slot, through which the reply's id reaches m_onlineId and is
 * saved. Score queries send that id as the user, so it has to be loaded or obtained before they
 * can identify the player.
 */
#include "data/qv_dat_profile.h"

#include <cstring>
#include <ctime>

#include <gmGCRoot.h>
#include <gmMachine.h>
#include <gmTableObject.h>

#include "core/qv_callback.h"
#include "core/qv_script.h"
#include "data/qv_dat_crypto.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_log.h"
#include "data/qv_data.h"
#include "network/qv_network.h"

namespace {

// Zero-padded with the largest unit first, so dates compare as text in time order.
char const* const kDateFormat = "%Y-%m-%d %H:%M:%S";

unsigned short const kCreateOnline = 0x2002;
unsigned short const kConnectOnline = 0x2004;
unsigned short const kSubmitScore = 0x2006;
unsigned short const kGetScore = 0x2008;

// Never returns null: a string without text gives "", so the result can be joined or passed on
// directly.
char const* Text(qv_string const& text) {
    char const* bytes = text;
    return bytes ? bytes : "";
}

// A string that never held text would leave the target as it was on assignment.
void Assign(qv_string& target, char const* text) { target.Set(text ? text : "", text ? std::strlen(text) : 0); }

gmMachine* HostMachine() { return _qv_script ? _qv_script->Machine() : nullptr; }

// A null text is stored as "", so the key is present in the request either way.
void SetString(gmMachine* machine, gmTableObject* table, char const* key, char const* text) {
    table->Set(machine, key, gmVariable(machine->AllocStringObject(text ? text : "")));
}

void SetInt(gmMachine* machine, gmTableObject* table, char const* key, int value) {
    table->Set(machine, key, gmVariable(gmint32(value)));
}

// Whether the network service still runs, or has waiting, a query of that id.
bool QueryPending(qv_network const& network, unsigned short id) {
    // An id counts only while its entry is active; the running and the waiting query are both
    // checked, since either can still bring a reply.
    return (network.m_running.active && network.m_running.id == id) ||
           (network.m_waiting.active && network.m_waiting.id == id);
}

}  // namespace

qv_dat_profile::qv_dat_profile(qv_scr_object* owner)
    : qv_dat_xml(owner), m_onlineId(0), m_nick(""), m_creationDate(""), m_createReply(""),
      m_connectReply(""), m_submitReply(""), m_scoreReply("") {}

// A slot refers to the profile by pointer, and a reply arriving after destruction would write
// through it.
qv_dat_profile::~qv_dat_profile() { qv::UnregisterCallbacks(this); }

void qv_dat_profile::Delete() {
    qv::UnregisterCallbacks(this);
    qv_scr_object::Delete();
}

// The nick is typed by the player: it must name one file of the profiles folder.
int qv_dat_profile::AcceptName(qv_string const& name, char const* action) {
    // An empty name is refused as well, since folder path plus name would then be the folder
    // itself. A null action makes this a silent test.
    if (name.Size() > 0 && qv_dat_folder_base::IsConfined(name, true)) return 1;
    if (action)
        qv::LogWrite(qv_string("profile name refused, not ") + action + ": " + Text(name) + "\n");
    return 0;
}

int qv_dat_profile::Load(qv_string const& path) {
    // The check looks at Name(), not at path, so the profile must be named before it is loaded.
    if (!AcceptName(Name(), "loaded")) return 0;
    qv_string text;
    int const read = qv::ReadEnciphered(*this, path, text, qv_string("profile ") + Name());
    // Reset before the outcome is examined: after a failed read, a parse error or a foreign root,
    // the nick and date are empty and the id is 0, not left over from an earlier load.
    Assign(m_nick, "");
    Assign(m_creationDate, "");
    m_onlineId = 0;
    if (!read || !Parse(text, TIXML_ENCODING_LEGACY)) return 0;
    TiXmlElement* root = Root();
    if (!root || root->ValueStr() != "profile") return 0;
    qv_xml_node node(root);
    Assign(m_nick, node.GetPropChar("nick"));
    Assign(m_creationDate, node.GetPropChar("creation_date"));
    m_onlineId = node.GetPropInt("online_id");
    LoadTable(node);
    return 1;
}

int qv_dat_profile::Save() {
    if (!AcceptName(Name(), "saved")) return 0;
    qv_string path(m_path);
    // Without a stored path the file goes to the folder's path plus the name: "profiles/" and
    // "ann" give "profiles/ann". The path is stored only after a successful write, so a failed
    // first save derives it again next time.
    if (path.Size() == 0) {
        qv_dat_folder_base* folder = Folder();
        if (!folder) return 0;
        path = folder->Path() + Name();
    }
    qv_string now("");
    now.AppendTime(long(std::time(nullptr)), kDateFormat);
    qv_string creation("");
    // Kept in a local until the write succeeds. On the first save both dates are equal; later
    // saves carry the old creation date on and change only the modification date.
    creation += m_creationDate.Size() > 0 ? m_creationDate : now;

    Clear();
    qv_xml_node root = AddRoot("profile");
    // Written from the current Name(); m_nick keeps what the last Load read.
    root.AddPropChar("nick", Text(Name()));
    root.AddPropChar("modification_date", Text(now));
    root.AddPropChar("creation_date", Text(creation));
    root.AddPropInt("online_id", m_onlineId);
    SaveTable(root);
    qv_string text;
    ToString(text);
    if (!qv::SaveEnciphered(path, text, qv_string("profile ") + Name())) return 0;
    // The creation date is the date of the first save that reached the disk.
    Assign(m_creationDate, Text(creation));
    Path(path);
    return 1;
}

// The type is checked before the cast because the slot hands back a plain qv_scr_object. The
// result of Save is not used: if the write fails, the id still holds in memory and goes out with
// the next save that succeeds.
void qv_dat_profile::SetOnlineProfileID(void* data, qv_scr_object* profile) {
    if (!data || !profile || profile->TypeID() != typeID) return;
    qv_dat_profile* self = static_cast<qv_dat_profile*>(profile);
    self->m_onlineId = *static_cast<int*>(data);
    self->Save();
}

void qv_dat_profile::CreateOnline(char const* username, char const* password, char const* reply) {
    AccountQuery(kCreateOnline, qv::kCallbackOnlineCreated, true, username, password, reply,
                 m_createReply);
}

void qv_dat_profile::ConnectOnline(char const* username, char const* password, char const* reply) {
    AccountQuery(kConnectOnline, qv::kCallbackOnlineConnected, false, username, password, reply,
                 m_connectReply);
}

void qv_dat_profile::SubmitScore(int gameVersionId, qv_string params, float score,
                                 gmTableObject* scoreInfo, char const* reply) {
    ScoreQuery(kSubmitScore, true, gameVersionId, params, score, scoreInfo, reply, m_submitReply);
}

void qv_dat_profile::GetScore(int gameVersionId, qv_string params, gmTableObject* scoreInfo,
                              char const* reply) {
    ScoreQuery(kGetScore, false, gameVersionId, params, 0.0f, scoreInfo, reply, m_scoreReply);
}

// A slot holds one profile: while another profile's account reply is still to come, a new
// registration would hand that reply's user id to this profile, so the query is refused.
void qv_dat_profile::AccountQuery(unsigned short id, int slot, bool named, char const* username,
                                  char const* password, char const* reply,
                                  qv_string& replyField) {
    gmMachine* machine = HostMachine();
    if (!machine || !qv::network) {
        qv::LogWrite(qv_string("profile ") + Text(Name()) + ": no network service for the query\n");
        return;
    }
    qv_scr_object* holder = qv::callbackObjects[slot];
    // Example: while profile A's create (0x2002) is pending, B's create is refused, but B's
    // connect passes this test if no other profile has a connect (0x2004) pending, as it uses
    // another slot. A profile may repeat its own query, and a slot whose query is finished can be
    // taken over.
    if (holder && holder != this && QueryPending(*qv::network, id)) {
        qv::LogWrite(qv_string("profile ") + Text(Name()) +
                     ": account query refused, another profile's reply is pending\n");
        return;
    }
    gmTableObject* request = machine->AllocTableObject();
    // Only this C++ variable refers to the new table, so the root keeps the collector from freeing
    // it while it is filled and handed over.
    gmGCRoot<gmTableObject> hold(request, machine);
    if (named) SetString(machine, request, "profile", Text(Name()));
    SetString(machine, request, "username", username);
    SetString(machine, request, "password", password);
    SetString(machine, request, "UDID", Text(*qv::data.UniqueID()));
    Assign(replyField, reply);
    // Registered before the query starts, so the reply finds its receiver however soon it comes.
    qv::RegisterCallback(qv::callback_type(slot), SetOnlineProfileID, this);
    qv::network->QueryComServer(id, request, &replyField, true);
}

void qv_dat_profile::ScoreQuery(unsigned short id, bool submit, int gameVersionId,
                                qv_string const& params, float score, gmTableObject* scoreInfo,
                                char const* reply, qv_string& replyField) {
    gmMachine* machine = HostMachine();
    if (!machine || !qv::network) {
        qv::LogWrite(qv_string("profile ") + Text(Name()) + ": no network service for the query\n");
        return;
    }
    gmTableObject* request = machine->AllocTableObject();
    gmGCRoot<gmTableObject> hold(request, machine);
    SetInt(machine, request, "gameVersionId", gameVersionId);
    SetString(machine, request, "params", Text(params));
    // Sent only on submit; GetScore's 0.0f is a filler that never enters the request.
    if (submit) request->Set(machine, "score", gmVariable(gmfloat(score)));
    // Without score info the key is left out, not set to null.
    if (scoreInfo) request->Set(machine, "scoreInfo", gmVariable(scoreInfo));
    // Stays 0 for a profile that has neither loaded nor been given an online id; the query is sent
    // all the same.
    SetInt(machine, request, "userId", m_onlineId);
    SetInt(machine, request, "userTimestamp", int(std::time(nullptr)));
    if (submit) {
        SetString(machine, request, "UDID", Text(*qv::data.UniqueID()));
        SetString(machine, request, "deviceName", Text(*qv::data.DeviceName()));
    }
    Assign(replyField, reply);
    // The service gets the address of the member, not of a local, so the reply name outlives this
    // call.
    qv::network->QueryComServer(id, request, &replyField, true);
}
