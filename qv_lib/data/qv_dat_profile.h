#pragma once
// qv_dat_profile: one player profile of the profiles folder, an XML data file named by the nick,
// whose values are the entries of its script table, saved enciphered with the nick, its dates and
// the online id the community server gave. It starts the account and score queries of the
// network service and remembers their reply names. The nick is the player's own text: a name
// that would leave the profiles folder leaves the profile inert (Load and Save refuse and log).
// A profile clears the callback slots that hold it when it is deleted. Used on the script thread.

#include <gmTableObject.h>

#include "core/qv_string.h"
#include "data/qv_dat_xml.h"

class qv_dat_profile : public qv_dat_xml {
public:
    static constexpr int typeID = 67;

    explicit qv_dat_profile(qv_scr_object* owner);
    ~qv_dat_profile() override;

    int TypeID() override { return typeID; }

    // Reads the profile at path (the folder's path and the nick); 1 when it had a "profile" root.
    int Load(qv_string const& path);
    // Writes the profile at its path; 0 (with a log line) when it was not written.
    int Save();
    // Profiles are not cooked: the cook step leaves everything as it is.
    qv_string& Save(qv_string& cookPath) { return cookPath; }
    // Releases the script side and every callback slot that holds this profile.
    void Delete();

    // Community-server queries; the reply reaches the project's function named by reply.
    void CreateOnline(char const* username, char const* password, char const* reply);
    void ConnectOnline(char const* username, char const* password, char const* reply);
    void SubmitScore(int gameVersionId, qv_string params, float score, gmTableObject* scoreInfo,
                     char const* reply);
    void GetScore(int gameVersionId, qv_string params, gmTableObject* scoreInfo,
                  char const* reply);

    // Registered in the account slots: the integer at data becomes the profile's online id and
    // the profile saves itself.
    static void SetOnlineProfileID(void* data, qv_scr_object* profile);

    int OnlineId() const { return m_onlineId; }
    void OnlineId(int id) { m_onlineId = id; }
    qv_string& Nick() { return m_nick; }
    qv_string& CreationDate() { return m_creationDate; }
    qv_string& CreateReply() { return m_createReply; }
    qv_string& ConnectReply() { return m_connectReply; }
    qv_string& SubmitReply() { return m_submitReply; }
    qv_string& ScoreReply() { return m_scoreReply; }
    // Whether the name keeps the profile inside its folder.
    int NameAccepted() { return AcceptName(Name(), nullptr); }
    // Whether a player's name names one file of the profiles folder; when it does not and an
    // action is given, the refusal of that action ("loaded", "renamed", ...) is logged.
    static int AcceptName(qv_string const& name, char const* action);

private:
    // Starts an account query (create, or connect) whose reply stores the online id through the
    // callback slot; `named` adds the profile's name to the request.
    void AccountQuery(unsigned short id, int slot, bool named, char const* username,
                      char const* password, char const* reply, qv_string& replyField);
    // Hands a score query to the network service.
    void ScoreQuery(unsigned short id, bool submit, int gameVersionId, qv_string const& params,
                    float score, gmTableObject* scoreInfo, char const* reply,
                    qv_string& replyField);

    int m_onlineId;
    qv_string m_nick;
    qv_string m_creationDate;
    qv_string m_createReply;
    qv_string m_connectReply;
    qv_string m_submitReply;
    qv_string m_scoreReply;
};
