// Player profiles: saved enciphered with their nick, dates and online id and read back through the
// profiles folder; nicks that would leave the folder; the community-server queries as the network
// service receives them, and the account reply that stores the online id.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmMachine.h>
#include <gmTableObject.h>

#include "core/qv_callback.h"
#include "core/qv_script.h"
#include "core/qv_string.h"
#include "data/qv_dat_crypto.h"
#include "data/qv_dat_profile.h"
#include "data/qv_data.h"
#include "desktop/settings.h"
#include "log_capture.h"
#include "network/qv_network.h"
#include "temp_folder.h"

namespace {

std::string ReadFile(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The parent directories are made here because a test may write a profile before anything else has
// created the profiles folder.
void WriteFile(std::string const& path, std::string const& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// RC4 is its own inverse: the same call enciphers a plain text and deciphers a file.
std::string Cipher(std::string bytes) {
    // No key is passed: it comes from the settings, so SetUp has to have run. A new object for
    // each call keeps cipher state from running over from one text into the next.
    qv_dat_crypto crypto;
    crypto.RC4(&bytes[0], unsigned(bytes.size()));
    return bytes;
}

std::string Str(qv_string const& s) {
    char const* text = s;
    return text ? std::string(text, s.Size()) : std::string();
}

// The value of the first attribute of that name in the text; "?" when there is none.
std::string Attribute(std::string const& text, std::string const& name) {
    // The leading space keeps a name from matching the end of a longer one: "id" is not found in
    // online_id="77".
    std::string const start = " " + name + "=\"";
    size_t const at = text.find(start);
    if (at == std::string::npos) return "?";
    size_t const end = text.find('"', at + start.size());
    return end == std::string::npos ? "?" : text.substr(at + start.size(), end - at - start.size());
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = qv_test::FreshFolder("profile-" + name);
        desktop::ResetSettings();
        desktop::SetSetting("bundle", m_root + "bundle");
        desktop::SetSetting("documents", m_root + "docs/");
        desktop::SetSetting("cipher_key", "0102030405");
        desktop::SetSetting("unique_id", "device-42");
        desktop::SetSetting("device_name", "Test Pad");
        // The settings go in first, because ApplyPlatform takes the documents folder over from
        // them.
        qv::data.ApplyPlatform();
        m_folder = m_root + "docs/profiles/";
        m_host = new qv_script();
        m_network.Create(nullptr);
    }

    // A test that stops at a failed check leaves its profiles held, and Purge deletes only unheld
    // files. Each profile therefore first loses all its users, and the loop runs until the global
    // folder is empty, or the next test would meet old profiles. The script host goes last because
    // profile variables can hold strings of its machine.
    void TearDown() override {
        while (qv::data.Profiles().Count() > 0) {
            qv_dat_profile* profile = qv::data.Profiles().Get(0u);
            while (profile->InUse()) profile->Drop(profile->Users().Get(0u));
            qv::data.Profiles().Purge();
        }
        m_network.Delete();
        m_host->Delete();
        delete m_host;
        desktop::ResetSettings();
    }

    // qv::data is the holder for every profile grabbed here, so Drop has to name the same one.
    qv_dat_profile* Grab(char const* nick) {
        return qv::data.Profiles().Grab(qv_string(nick), &qv::data);
    }
    void Drop(char const* nick) { qv::data.Profiles().Drop(qv_string(nick), &qv::data); }

    gmMachine* Machine() { return m_host->Machine(); }
    void Set(qv_dat_profile* profile, char const* key, gmVariable value) {
        gmVariable k(Machine()->AllocStringObject(key));
        profile->SetVariable(k, value);
    }
    gmVariable Get(qv_dat_profile* profile, char const* key) {
        gmVariable k(Machine()->AllocStringObject(key));
        return profile->GetVariable(k);
    }
    std::string Plain(char const* nick) { return Cipher(ReadFile(m_folder + nick)); }

    std::string m_root;
    std::string m_folder;
    qv_script* m_host = nullptr;
    qv_network m_network;
    qv_test::LogCapture m_log;
};

TEST_F(ProfileTest, SavedProfileIsReadBackThroughTheFolder) {
    qv_dat_profile* alice = Grab("alice");
    EXPECT_EQ(alice->TypeID(), 67);
    EXPECT_EQ(alice->OnlineId(), 0);
    Set(alice, "level", gmVariable(gmint32(12)));
    Set(alice, "name", gmVariable(Machine()->AllocStringObject("Alice L.")));
    alice->OnlineId(77);
    ASSERT_EQ(alice->Save(), 1);

    std::string const text = Plain("alice");
    EXPECT_EQ(ReadFile(m_folder + "alice").size(), text.size());
    EXPECT_EQ(text.find("<?xml"), 0u) << text;
    EXPECT_EQ(text.find("<?xml", 1), std::string::npos) << "one declaration: " << text;
    // The dates found in the text are put back into the expected line, so this checks the names
    // and order of the attributes whatever the time of the run.
    std::string const expected = "<profile nick=\"alice\" modification_date=\"" +
                                 Attribute(text, "modification_date") + "\" creation_date=\"" +
                                 Attribute(text, "creation_date") + "\" online_id=\"77\">";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // The form "2000-02-03 04:05:06" has 19 characters.
    EXPECT_EQ(Attribute(text, "modification_date").size(), 19u) << text;
    // The first save dates the creation with the same text as the modification.
    EXPECT_EQ(Attribute(text, "creation_date"), Attribute(text, "modification_date"));
    EXPECT_EQ(Str(alice->CreationDate()), Attribute(text, "creation_date"));

    Drop("alice");
    EXPECT_EQ(qv::data.Profiles().Get(qv_string("alice")), nullptr);
    // With the old machine gone, the values can no longer come from strings it allocated; level
    // and name have to come from the file.
    m_host->Delete();
    delete m_host;
    m_host = new qv_script();

    qv_dat_profile* again = Grab("alice");
    EXPECT_EQ(again->OnlineId(), 77);
    EXPECT_EQ(Str(again->Nick()), "alice");
    EXPECT_EQ(Str(again->CreationDate()), Attribute(text, "creation_date"));
    EXPECT_EQ(Get(again, "level").GetIntSafe(), 12);
    EXPECT_STREQ(Get(again, "name").GetCStringSafe(""), "Alice L.");
    EXPECT_TRUE(m_log.Messages().empty()) << m_log.Text();
}

TEST_F(ProfileTest, LaterSavesKeepTheCreationDate) {
    // A file written by hand with past dates and an id of 5, so that kept and renewed values can
    // be told apart after the save.
    WriteFile(m_folder + "bob",
              Cipher("<?xml version=\"1.0\" ?><profile nick=\"bob\" modification_date=\"2001-01-01 "
                     "00:00:00\" creation_date=\"2000-02-03 04:05:06\" online_id=\"5\" />"));
    qv_dat_profile* bob = Grab("bob");
    EXPECT_EQ(Str(bob->CreationDate()), "2000-02-03 04:05:06");
    EXPECT_EQ(bob->OnlineId(), 5);
    ASSERT_EQ(bob->Save(), 1);
    std::string const text = Plain("bob");
    EXPECT_EQ(Attribute(text, "creation_date"), "2000-02-03 04:05:06");
    EXPECT_NE(Attribute(text, "modification_date"), "2001-01-01 00:00:00");
}

TEST_F(ProfileTest, LoadResetsNickDateAndIdWhenTheFileIsNotAProfile) {
    struct Case {
        char const* nick;
        std::string bytes;
    };
    Case const cases[] = {
        {"other-root", Cipher("<player nick=\"x\" creation_date=\"2000-01-01 00:00:00\" online_id=\"9\" />")},
        {"no-id", Cipher("<profile nick=\"no-id\" creation_date=\"2000-01-01 00:00:00\" />")},
        {"garbage", "\x01\x02 not enciphered at all"},
    };
    for (Case const& c : cases) {
        WriteFile(m_folder + c.nick, c.bytes);
        qv_dat_profile* profile = Grab(c.nick);
        // Grab has already loaded the file. The id and the variable are set afterwards, so that
        // the second Load has something to reset or to keep.
        profile->OnlineId(3);
        Set(profile, "kept", gmVariable(gmint32(1)));
        profile->Load(qv_string((m_folder + c.nick).c_str()));
        // The 3 set above is gone in every case: a file without an online_id gives 0 just as one
        // that is no profile does.
        EXPECT_EQ(profile->OnlineId(), 0) << c.nick;
        bool const isProfile = std::string(c.nick) == "no-id";
        // Only a profile element supplies a nick; the other two files leave it empty instead of at
        // the name of the file.
        EXPECT_EQ(Str(profile->Nick()), isProfile ? "no-id" : "") << c.nick;
        // A variable that the file does not mention survives the Load.
        EXPECT_EQ(Get(profile, "kept").GetIntSafe(), 1) << c.nick;
    }
}

// A nick is the player's own text: it must name one file inside the profiles folder.
TEST_F(ProfileTest, NicksThatLeaveTheFolderGiveAnInertProfile) {
    std::string const outside = m_root + "docs/outside";
    // A valid profile with a telling id: if a nick led to it, the profile would show 99 instead of
    // 0.
    WriteFile(outside, Cipher("<profile nick=\"outside\" online_id=\"99\" />"));
    std::string const before = ReadFile(outside);
    // The first of these and the absolute path name the file above. "sub/name" would stay inside
    // but is refused because a nick is one file name, not a path.
    char const* const hostile[] = {"../outside", "sub/../../outside", "sub/name", "..", ""};
    std::string const absolute = outside;
    std::vector<std::string> nicks(std::begin(hostile), std::end(hostile));
    nicks.push_back(absolute);
    for (std::string const& nick : nicks) {
        m_log.Clear();
        qv_dat_profile* profile = Grab(nick.c_str());
        ASSERT_NE(profile, nullptr) << nick;
        EXPECT_EQ(profile->OnlineId(), 0) << nick;
        EXPECT_TRUE(m_log.Contains("profile name refused, not loaded: " + nick)) << m_log.Text();
        profile->OnlineId(1);
        EXPECT_EQ(profile->Save(), 0) << nick;
        EXPECT_TRUE(m_log.Contains("profile name refused, not saved: " + nick)) << m_log.Text();
        // An account reply ends in a save as well, so this way to the disk has to be closed for a
        // refused nick too.
        int reply = 5;
        qv_dat_profile::SetOnlineProfileID(&reply, profile);
        Drop(nick.c_str());
    }
    EXPECT_EQ(ReadFile(outside), before);
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
}

TEST_F(ProfileTest, WithoutAKeyAProfileIsNeitherReadNorWritten) {
    qv_dat_profile* carol = Grab("carol");
    ASSERT_EQ(carol->Save(), 1);
    std::string const saved = ReadFile(m_folder + "carol");
    desktop::SetSetting("cipher_key", "");
    m_log.Clear();
    // The id differs from the saved one, so a save that went through would change the file.
    carol->OnlineId(8);
    EXPECT_EQ(carol->Save(), 0);
    // The old file has to stay whole: the missing key must be noticed before the file is opened
    // for writing.
    EXPECT_EQ(ReadFile(m_folder + "carol"), saved);
    EXPECT_EQ(carol->Load(carol->Path()), 0);
    EXPECT_TRUE(m_log.Contains("profile carol not saved: no cipher_key setting\n")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("profile carol not read: no cipher_key setting\n")) << m_log.Text();
}

// What the network service receives for each query, read from its running and waiting slots.
TEST_F(ProfileTest, QueriesReachTheNetworkServiceWithTheirEntries) {
    qv_dat_profile* dana = Grab("dana");
    dana->OnlineId(321);
    gmTableObject* info = Machine()->AllocTableObject();
    info->Set(Machine(), "level", gmVariable(gmint32(4)));

    // One row per query. field gives the profile's own reply member by reference, absent lists
    // entries that the request must not have, and slot is the callback slot the query takes, or -1
    // if it takes none.
    struct Case {
        char const* what;
        std::function<void()> call;
        unsigned short id;
        char const* reply;
        std::function<qv_string&()> field;
        std::map<std::string, std::string> strings;
        std::map<std::string, int> ints;
        std::vector<std::string> absent;
        int slot;
    };
    Case const cases[] = {
        {"create", [&] { dana->CreateOnline("dana_u", "s3cret-pw", "OnCreated"); }, 0x2002,
         "OnCreated", [&]() -> qv_string& { return dana->CreateReply(); },
         {{"profile", "dana"}, {"username", "dana_u"}, {"password", "s3cret-pw"}, {"UDID", "device-42"}},
         {}, {"userId"}, qv::kCallbackOnlineCreated},
        {"connect", [&] { dana->ConnectOnline("dana_u", "s3cret-pw", "OnConnected"); }, 0x2004,
         "OnConnected", [&]() -> qv_string& { return dana->ConnectReply(); },
         {{"username", "dana_u"}, {"password", "s3cret-pw"}, {"UDID", "device-42"}}, {},
         {"profile"}, qv::kCallbackOnlineConnected},
        {"submit", [&] { dana->SubmitScore(3, qv_string(), 12.5f, info, "OnSubmitted"); }, 0x2006,
         "OnSubmitted", [&]() -> qv_string& { return dana->SubmitReply(); },
         {{"params", ""}, {"UDID", "device-42"}, {"deviceName", "Test Pad"}},
         {{"gameVersionId", 3}, {"userId", 321}}, {"password"}, -1},
        {"get", [&] { dana->GetScore(4, qv_string("week"), info, "OnScore"); }, 0x2008, "OnScore",
         [&]() -> qv_string& { return dana->ScoreReply(); }, {{"params", "week"}},
         {{"gameVersionId", 4}, {"userId", 321}}, {"score", "UDID", "deviceName"}, -1},
    };
    for (Case const& c : cases) {
        // A query left running would send the next one to the waiting place, and this loop reads
        // the running one.
        m_network.m_running.active = false;
        // The slots of the row before are emptied, or the check of all slots below would find them
        // still held.
        qv::UnregisterCallbacks(dana);
        // The clock is read on both sides of the call, so the request's time stamp needs to lie
        // only between the two, not match one second.
        long const before = long(std::time(nullptr));
        c.call();
        long const after = long(std::time(nullptr));
        qv_network::query const& q = m_network.m_running;
        ASSERT_TRUE(q.active) << c.what;
        EXPECT_EQ(q.id, c.id) << c.what;
        EXPECT_TRUE(q.flag) << c.what;
        EXPECT_EQ(Str(q.reply), c.reply) << c.what;
        EXPECT_EQ(Str(c.field()), c.reply) << c.what;
        gmTableObject* request = q.request.Get();
        ASSERT_NE(request, nullptr) << c.what;
        for (auto const& s : c.strings) {
            gmVariable v = request->Get(Machine(), s.first.c_str());
            EXPECT_TRUE(v.IsString()) << c.what << " " << s.first;
            EXPECT_STREQ(v.GetCStringSafe("?"), s.second.c_str()) << c.what << " " << s.first;
        }
        for (auto const& i : c.ints) {
            gmVariable v = request->Get(Machine(), i.first.c_str());
            EXPECT_TRUE(v.IsInt()) << c.what << " " << i.first;
            EXPECT_EQ(v.GetIntSafe(), i.second) << c.what << " " << i.first;
        }
        for (auto const& key : c.absent)
            EXPECT_TRUE(request->Get(Machine(), key.c_str()).IsNull()) << c.what << " " << key;
        bool const score = c.id == 0x2006 || c.id == 0x2008;
        if (score) {
            // The pointers are compared: the caller's table itself is passed on, not a copy.
            EXPECT_EQ(request->Get(Machine(), "scoreInfo").GetTableObjectSafe(), info) << c.what;
            long const stamp = request->Get(Machine(), "userTimestamp").GetIntSafe();
            EXPECT_GE(stamp, before);
            EXPECT_LE(stamp, after);
        }
        if (c.id == 0x2006) {
            EXPECT_TRUE(request->Get(Machine(), "score").IsFloat());
            EXPECT_FLOAT_EQ(request->Get(Machine(), "score").GetFloatSafe(), 12.5f);
        }
        // With c.slot at -1 held is false for every index, so the score queries have to leave all
        // slots empty.
        for (int slot = 0; slot < qv::kCallbackCount; ++slot) {
            bool const held = slot == c.slot;
            EXPECT_EQ(qv::callbackObjects[slot], held ? dana : nullptr) << c.what << " " << slot;
            EXPECT_EQ(qv::callbackFunctions[slot],
                      held ? &qv_dat_profile::SetOnlineProfileID : nullptr)
                << c.what << " " << slot;
        }
    }
    // Checked after all rows, so the password must not have reached the log from any of the
    // queries.
    EXPECT_FALSE(m_log.Contains("s3cret-pw")) << m_log.Text();
}

// The network service raises the slot with the reply's "user_id": the profile keeps it and saves.
TEST_F(ProfileTest, AccountReplyStoresTheOnlineIdAndSaves) {
    qv_dat_profile* erin = Grab("erin");
    erin->CreateOnline("erin", "pw", "OnCreated");
    int userId = 1234;
    // The slot's function gets the address of the id together with the profile registered there,
    // so userId has to be alive during the call.
    qv::ExecuteCallback(qv::kCallbackOnlineCreated, &userId);
    EXPECT_EQ(erin->OnlineId(), 1234);
    // No Save is called here; the new id is in the file because the callback saved it.
    EXPECT_EQ(Attribute(Plain("erin"), "online_id"), "1234");

    erin->ConnectOnline("erin", "pw", "OnConnected");
    userId = 55;
    qv::ExecuteCallback(qv::kCallbackOnlineConnected, &userId);
    EXPECT_EQ(erin->OnlineId(), 55);
    EXPECT_EQ(Attribute(Plain("erin"), "online_id"), "55");
}

// Once deleted, a profile is reached by no slot; the service's reply name is its own copy.
TEST_F(ProfileTest, ADeletedProfileLeavesNothingPointingAtIt) {
    qv_dat_profile* fred = Grab("fred");
    fred->CreateOnline("fred", "pw", "OnCreated");
    // Frees the running place so that the connect query becomes the running one, whose reply name
    // is read after the profile is gone.
    m_network.m_running.active = false;
    fred->ConnectOnline("fred", "pw", "OnConnected");
    ASSERT_EQ(qv::callbackObjects[qv::kCallbackOnlineCreated], fred);
    ASSERT_EQ(qv::callbackObjects[qv::kCallbackOnlineConnected], fred);
    Drop("fred");
    ASSERT_EQ(qv::data.Profiles().Get(qv_string("fred")), nullptr);
    for (int slot = 0; slot < qv::kCallbackCount; ++slot) {
        EXPECT_EQ(qv::callbackObjects[slot], nullptr) << slot;
        EXPECT_EQ(qv::callbackFunctions[slot], nullptr) << slot;
    }
    EXPECT_EQ(Str(m_network.m_running.reply), "OnConnected");
    int userId = 9;
    // If a slot still led to the deleted profile, the call would use freed memory or save a file
    // named fred. Empty slots make it do nothing.
    qv::ExecuteCallback(qv::kCallbackOnlineCreated, &userId);
    qv::ExecuteCallback(qv::kCallbackOnlineConnected, &userId);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "fred"));

    qv_dat_profile* gina = Grab("gina");
    gina->CreateOnline("gina", "pw", "OnCreated");
    // Delete alone is enough to release the slot, while gina is still held and the object itself
    // exists; TearDown drops it.
    gina->Delete();
    EXPECT_EQ(qv::callbackObjects[qv::kCallbackOnlineCreated], nullptr);
}

// While one profile's account reply is to come, another profile may not take its slot: the
// reply would give the first account's id to the second profile.
TEST_F(ProfileTest, AnotherProfilesAccountQueryWaitsForThePendingReply) {
    qv_dat_profile* hal = Grab("hal");
    qv_dat_profile* ivy = Grab("ivy");
    hal->CreateOnline("hal", "pw", "OnCreated");
    m_log.Clear();
    // The refusal has two parts: hal stays in the slot, and no query of ivy goes into the waiting
    // place.
    ivy->CreateOnline("ivy", "pw", "OnIvy");
    EXPECT_TRUE(m_log.Contains("profile ivy: account query refused")) << m_log.Text();
    EXPECT_EQ(qv::callbackObjects[qv::kCallbackOnlineCreated], hal);
    EXPECT_FALSE(m_network.m_waiting.active);

    // A connect uses the other slot and goes on meanwhile; hal may ask again itself.
    ivy->ConnectOnline("ivy", "pw", "OnIvyConnected");
    EXPECT_EQ(qv::callbackObjects[qv::kCallbackOnlineConnected], ivy);
    // The first create of hal still occupies the running place, so the repeated one is found in
    // the waiting place.
    hal->CreateOnline("hal", "pw", "OnCreatedAgain");
    EXPECT_EQ(Str(m_network.m_waiting.reply), "OnCreatedAgain");

    // Once the service has no create query any more, the slot is free for ivy.
    m_network.m_running.active = false;
    // Both places have to be free, since a create query in either of them still awaits its reply
    // and keeps the slot with hal.
    m_network.m_waiting.active = false;
    ivy->CreateOnline("ivy", "pw", "OnIvy");
    EXPECT_EQ(qv::callbackObjects[qv::kCallbackOnlineCreated], ivy);
    int userId = 3;
    qv::ExecuteCallback(qv::kCallbackOnlineCreated, &userId);
    EXPECT_EQ(ivy->OnlineId(), 3);
    EXPECT_EQ(hal->OnlineId(), 0);
}

TEST_F(ProfileTest, ProfilesAreNotCooked) {
    // Cook leaves an object for jo in the folder, as the Get below shows, but writes nothing to
    // the disk.
    qv::data.Profiles().Cook(qv_string("jo"));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "jo"));
    qv_string path("/nowhere/jo");
    qv_dat_profile* jo = qv::data.Profiles().Get(qv_string("jo"));
    ASSERT_NE(jo, nullptr);
    // This overload writes no file and returns its own argument; comparing addresses shows that it
    // is not a copy.
    EXPECT_EQ(&jo->Save(path), &path);
    EXPECT_FALSE(std::filesystem::exists("/nowhere/jo"));
}

}  // namespace
