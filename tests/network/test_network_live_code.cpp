// The network service's handler of live code updates: only with live code on and from allowed
// peers, only for a known description kind and name, and only with a block the message holds;
// and the community-server query slots.
#include <gtest/gtest.h>

#include <desktop/settings.h>

#include <string>

#include "core/qv_buffer.h"
#include "core/qv_script.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_entity.h"
#include "data/qv_data.h"
#include "log_capture.h"
#include "network/qv_network.h"

namespace {

// Stands in for an object built from the description. It counts the updates that reach it and also
// runs the new code on itself, so a test can tell from a field that the code was executed and not
// merely delivered.
struct User : qv_scr_object {
    int TypeID() override { return 22; }
    void LiveUpdate(qv_dat_code* code) override {
        ++updates;
        LoadCodeData(code);
    }
    int updates = 0;
};

class LiveCodeTest : public ::testing::Test {
protected:
    // The description is put into the global entity list, where the handler looks names up, and
    // Grab makes the user one of those it passes updates to.
    void SetUp() override {
        desktop::ResetSettings();
        desktop::SetSetting("live_code", "on");
        network.Create(nullptr);
        description = new qv_dat_entity(&qv::data.Entities());
        description->qv_scr_object::Name(qv_string("crate"));
        qv::data.Entities().Add(description);
        description->Grab(&user);
    }
    // Undoes the setup in reverse: the user is dropped and the description leaves the global list
    // before it is deleted, so neither keeps a pointer to a dead object for the next test.
    void TearDown() override {
        description->Drop(&user);
        qv::data.Entities().Rem(description);
        delete description;
        user.Delete();
        network.Delete();
        desktop::ResetSettings();
    }

    // A payload for the entity description "crate" (or another kind or name) holding `source`.
    void Payload(qv_buffer& payload, unsigned char kind, char const* name, char const* source,
                 int cut = 0) {
        qv_dat_code code(nullptr, "code");
        qv_string text(source);
        code.Load(text);
        // Set before the first Pack, as the block's size has to be written high byte first, the
        // order used on the wire.
        payload.SetEndianOnWrite(GM_ENDIAN_BIG);
        payload.Pack(kind).Pack(name).Pack(code.Stream()->GetSize());
        // `cut` shortens the block but not the size announced before it. With a cut of 3 and a
        // block of N bytes, the payload promises N and holds N - 3.
        payload.Pack(reinterpret_cast<char const*>(code.Stream()->GetData()),
                     int(code.Stream()->GetSize()) - cut);
        // Back to the start, since the handler reads from the current position.
        payload.Seek(0);
    }
    int Send(unsigned char kind, char const* name, char const* peer, int cut = 0) {
        qv_buffer payload;
        // The code is always the same assignment, so Version() returns 2 exactly when it has run
        // on the user.
        Payload(payload, kind, name, "this.version = 2;", cut);
        return network.LiveCode(payload, peer);
    }
    int Version() {
        gmVariable key(host.Machine()->AllocStringObject("version"));
        return user.GetVariable(key).GetIntSafe();
    }

    qv_test::LogCapture log;
    // Declared before the network and the user, and therefore destroyed after them.
    qv_script host;
    qv_network network;
    qv_dat_entity* description = nullptr;
    User user;
};

TEST_F(LiveCodeTest, CodeForAKnownDescriptionReachesItsUsersAndLetsThemResume) {
    EXPECT_EQ(&network, qv::network);
    EXPECT_EQ(1, Send(2, "crate", "127.0.0.1"));
    EXPECT_EQ(1, user.updates);
    EXPECT_EQ(2, Version());
    EXPECT_TRUE(user.m_resume);
}

TEST_F(LiveCodeTest, UpdatesThatMayNotRunAreRefused) {
    struct Case {
        char const* what;
        char const* liveCode;
        char const* peers;
        unsigned char kind;
        char const* name;
        char const* peer;
        int cut;
        char const* logged;
    };
    // A null `liveCode` or `peers` selects the values that would allow the update, so each row
    // differs from an accepted call in one respect. A null `logged` means that no particular line
    // is required.
    Case const cases[] = {
        {"live code off", "off", nullptr, 2, "crate", "127.0.0.1", 0, "refused from 127.0.0.1"},
        {"peer not listed", nullptr, nullptr, 2, "crate", "192.168.1.9", 0, "refused"},
        {"no peer address", nullptr, nullptr, 2, "crate", nullptr, 0, "refused"},
        {"unknown kind", nullptr, nullptr, 7, "crate", "127.0.0.1", 0,
         "network: error: unknonwn data type: 7\n"},
        {"wrong kind", nullptr, nullptr, 1, "crate", "127.0.0.1", 0, nullptr},
        {"unknown name", nullptr, nullptr, 2, "barrel", "127.0.0.1", 0, nullptr},
        {"block cut short", nullptr, nullptr, 2, "crate", "127.0.0.1", 3, "larger than its data"},
        {"listed with blanks", nullptr, " 10.1.1.1 , 10.2.2.2", 2, "crate", "10.2.2.3", 0,
         "refused"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The network is not created again between the rows, so the handler has to read both
        // settings at the time of each call.
        desktop::SetSetting("live_code", c.liveCode ? c.liveCode : "on");
        desktop::SetSetting("live_code_peers", c.peers ? c.peers : "127.0.0.1,::1");
        log.Clear();
        EXPECT_EQ(0, Send(c.kind, c.name, c.peer, c.cut));
        EXPECT_EQ(0, user.updates);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
    }
    desktop::SetSetting("live_code_peers", " 10.1.1.1 , ::1");
    EXPECT_EQ(1, Send(2, "crate", "::1"));
}

TEST_F(LiveCodeTest, QueriesRunOneAtATimeWithOneWaiting) {
    gmTableObject* request = host.Machine()->AllocTableObject();
    qv_string reply("OnScores");
    // No frame runs in this test, so nothing finishes the query and its slot stays occupied.
    network.QueryComServer(0x2002, request, &reply, true);
    EXPECT_TRUE(network.m_running.active);
    EXPECT_EQ(0x2002, network.m_running.id);
    EXPECT_EQ(request, network.m_running.request.Get());
    EXPECT_FALSE(network.m_waiting.active);

    // A query may come without a request table and without a reply function.
    network.QueryComServer(0x2004, nullptr, nullptr, false);
    EXPECT_TRUE(network.m_waiting.active);
    EXPECT_EQ(0x2004, network.m_waiting.id);
    EXPECT_FALSE(log.Contains("could not query"));
    {
        // The name is destroyed before the slot is checked, so the slot must hold a copy of it and
        // not a pointer.
        qv_string gone("OnNews");
        network.QueryComServer(0x2006, nullptr, &gone, false);
    }
    EXPECT_TRUE(log.Contains(
        "network: could not query com server, a thread is already running and one waiting\n"));
    // The newest query wins the waiting slot, while the running one keeps its id and its reply
    // name.
    EXPECT_EQ(0x2006, network.m_waiting.id);
    EXPECT_FALSE(network.m_waiting.reply != qv_string("OnNews"));
    EXPECT_FALSE(network.m_running.reply != qv_string("OnScores"));
}

}  // namespace
