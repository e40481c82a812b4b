// The network service inside a running project, against the loopback stub server: community
// server queries answered, failed and replaced, account replies, downloads with their progress,
// result, cancel and refusals, Delete while both workers run, when the sockets are polled, and
// live code arriving through the listener (also while a failed update waits for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../core/project_fixture.h"
#include "core/qv_callback.h"
#include "core/qv_scene.h"
#include "data/qv_dat_code.h"
#include "file_text.h"
#include "net_fixture.h"
#include "script_code.h"
#include "stub_server.h"

namespace {

using proj_test::CallsStarting;

class ServiceTest : public proj_test::ProjectTest {
protected:
    // The stub starts before there is a project, because its port has to be known to build the
    // addresses in the settings. The project itself is left to Start().
    void SetUp() override {
        ProjectTest::SetUp();
        desktop::SetSetting("cipher_key", "0102030405");
        ASSERT_TRUE(stub.Start());
    }
    // Callbacks and the update thread's flag live outside the project, so they are reset here and
    // do not leak into the next test.
    void TearDown() override {
        qv::UnregisterCallbacks(m_project);
        qv::data.UpdateThread().SetRunning(false);
        ProjectTest::TearDown();
    }

    // Called by each test once its settings are written, since some of them, such as those for the
    // live code listener, are needed when the project is made. The id set here is the one that
    // replies are expected to repeat.
    void Start() {
        ASSERT_NE(nullptr, MakeProject());
        m_project->Id(qv_string("brindle-test"));
    }
    qv_network& Net() { return m_project->Network(); }
    void Code(std::string const& source) { ASSERT_TRUE(Run(m_project, source.c_str())) << m_log.Text(); }
    // Runs frames until the condition holds (bounded in real time: the workers take real time).
    bool FramesUntil(std::function<bool()> const& condition) {
        return net_test::Until(condition, [this] { Frame(); });
    }
    // What the scripts reported through Note(), in the order of the calls.
    std::vector<std::string> Notes() { return CallsStarting("note "); }
    bool Noted(std::string const& text) {
        for (std::string const& note : Notes())
            if (note == "note " + text) return true;
        return false;
    }
    std::string Music(char const* name) { return m_root + "Documents/My Music/" + name; }

    net_test::StubServer stub;
};

// Turns a reply into one line that a test can compare: "failed" without an argument, otherwise the
// request id, project id, version id and the names of the keys.
char const kReplies[] =
    "this.OnReply = function(reply) {"
    "  if (reply == null) { Note(\"failed\"); }"
    "  else { Note(\"reply \" + reply.request + \" \" + reply.project + \" \" + reply.gameVersionId"
    "             + \" \" + reply.keys); }"
    "};";

TEST_F(ServiceTest, QueriesAreAnsweredThroughTheNamedFunctionInTheNextFrame) {
    desktop::SetSetting("com_server", stub.Url("/"));
    Start();
    Code(std::string(kReplies) + "this.Network.GetNews(7, {level = 3}, \"OnReply\");");
    // The slot is taken by the call itself, not by a later frame.
    EXPECT_TRUE(Net().m_running.active);
    ASSERT_TRUE(FramesUntil([&] { return !Net().m_running.active; }));
    EXPECT_TRUE(Notes().empty());  // dispatched in this frame's network step: called in the next
    Frame();
    ASSERT_EQ(1u, Notes().size());
    std::string const note = Notes()[0];
    // 8208 is 0x2010, the id of a news query, and 7 is the version id passed to GetNews.
    EXPECT_EQ(0u, note.find("note reply 8208 brindle-test 7 ")) << note;
    EXPECT_NE(std::string::npos, note.find("gameVersionId")) << note;
    EXPECT_NE(std::string::npos, note.find("moreInfo")) << note;
    EXPECT_FALSE(m_log.Contains("network:")) << m_log.Text();
}

// The callbacks are plain functions without access to the fixture, so they leave what they
// received in these two globals.
int g_userId = 0;
qv::callback_type g_slot = qv::kCallbackUnused0;

void OnCreated(void* data, qv_scr_object*) {
    // For both account callbacks, `data` points at the user id, which is copied while the call
    // lasts.
    g_userId = *static_cast<int*>(data);
    g_slot = qv::kCallbackOnlineCreated;
}

void OnConnected(void* data, qv_scr_object*) {
    g_userId = *static_cast<int*>(data);
    g_slot = qv::kCallbackOnlineConnected;
}

TEST_F(ServiceTest, AccountRepliesRaiseTheirCallbackInTheSameNetworkStep) {
    desktop::SetSetting("com_server", stub.Url("/"));
    Start();
    Code(kReplies);
    struct Case {
        unsigned short id;
        qv::callback_type slot;
    } const cases[] = {{0x2002, qv::kCallbackOnlineCreated},
                       {0x2004, qv::kCallbackOnlineConnected},
                       {0x2006, qv::kCallbackUnused0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.id);
        qv::RegisterCallback(qv::kCallbackOnlineCreated, OnCreated, m_project);
        qv::RegisterCallback(qv::kCallbackOnlineConnected, OnConnected, m_project);
        // Cleared for every case, so a value left by the previous one cannot pass for a new call.
        g_userId = 0;
        g_slot = qv::kCallbackUnused0;
        proj_test::Calls().clear();
        qv_string reply("OnReply");
        Net().QueryComServer(c.id, m_project->Script().Machine()->AllocTableObject(), &reply, true);
        ASSERT_TRUE(FramesUntil([&] { return !Net().m_running.active; }));
        // Checked without another frame: the callback has already run when the query's slot
        // becomes free, while the script's reply function is still to come in the next frame.
        EXPECT_EQ(c.slot, g_slot);
        // The unused slot has the value 0, so the test expects user id 17 for the two account
        // replies and an untouched 0 for the third.
        EXPECT_EQ(c.slot ? 17 : 0, g_userId);
        EXPECT_TRUE(Notes().empty());
        Frame();
        EXPECT_EQ(1u, Notes().size());
    }
}

TEST_F(ServiceTest, FailedQueriesCallTheReplyFunctionWithoutAnArgument) {
    Start();
    Code(kReplies);
    // A null `logged` requires that no network line appears at all, and a null `noted` that the
    // reply function is not called. The last row is a query that succeeds, to show that the others
    // fail because of their server's answer.
    struct Case {
        std::string server;
        char const* logged;
        char const* noted;
    } const cases[] = {
        {"", "network: no response from server\n", "failed"},
        {"http://127.0.0.1:" + std::to_string(qv_test::FreePort()) + "/",
         "network: no response from server\n", "failed"},
        {stub.Url("/error"), "network: wrong magic header bytes\n", "failed"},
        {stub.Url("/short"), "network: message received too small\n", "failed"},
        {stub.Url("/huge"), "network: no response from server\n", "failed"},
        {stub.Url("/loop"), "network: no response from server\n", "failed"},
        {stub.Url("/int"), "network: error: server result is not a table\n", nullptr},
        {stub.Url("/plain"), nullptr, "reply 8210 brindle-test 3 gameVersionId,infos"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.server);
        // Changed while the project runs, so each query has to read the address anew.
        desktop::SetSetting("com_server", c.server);
        proj_test::Calls().clear();
        m_log.Clear();
        Code("this.Network.SubmitInfo(3, {}, \"OnReply\");");
        ASSERT_TRUE(FramesUntil([&] { return !Net().m_running.active; }));
        // The reply function is called one frame after the query's slot is freed.
        Frame();
        if (c.logged) {
            EXPECT_TRUE(m_log.Contains(c.logged)) << m_log.Text();
        } else {
            EXPECT_FALSE(m_log.Contains("network:")) << m_log.Text();
        }
        if (c.noted) {
            EXPECT_EQ(std::vector<std::string>{std::string("note ") + c.noted}, Notes());
        } else {
            EXPECT_TRUE(Notes().empty());
        }
    }
}

TEST_F(ServiceTest, AThirdQueryReplacesTheWaitingOne) {
    desktop::SetSetting("com_server", stub.Url("/"));
    Start();
    // The first query runs and the second waits. Neither can finish before the third is made
    // below, because no frame runs in between.
    Code("this.A = function(r) { Note(\"A\"); }; this.B = function(r) { Note(\"B\"); };"
         "this.C = function(r) { Note(\"C \" + r.request); };"
         "this.Network.GetNews(1, {}, \"A\"); this.Network.SubmitInfo(2, {}, \"B\");");
    EXPECT_TRUE(Net().m_waiting.active);
    EXPECT_FALSE(m_log.Contains("could not query"));
    Code("this.Network.GetNews(3, {}, \"C\");");
    EXPECT_TRUE(m_log.Contains(
        "network: could not query com server, a thread is already running and one waiting\n"));
    ASSERT_TRUE(FramesUntil([&] { return Notes().size() == 2; }));
    // B was replaced before it was sent. C reports 8208, the id of a news query; B's SubmitInfo
    // would have been 8210.
    EXPECT_EQ((std::vector<std::string>{"note A", "note C 8208"}), Notes());
    // A few frames more, in which a late call of B would show up.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(2u, Notes().size());
    EXPECT_FALSE(Net().m_running.active);
    EXPECT_FALSE(Net().m_waiting.active);
}

// Progress and results arrive through the first function; the second is called when a download was
// cancelled.
char const kDownloads[] =
    "this.DownloadFileCB = function(p) { Note(\"progress \" + p); };"
    "this.FileTransferedCB = function() { Note(\"transferred\"); };";

TEST_F(ServiceTest, ADownloadReportsGrowingProgressThenExactlyOne) {
    Start();
    Code(std::string(kDownloads) + "this.Network.DownloadFile(\"" + stub.Url("/gated/200000") +
         "\", \"" + Music("song.wav") + "\");");
    EXPECT_TRUE(Net().DownloadPending());
    // The stub holds the transfer at its half, 100000 of 200000 bytes, until Release(). Waiting
    // for this value makes certain that at least one step is reported before the end.
    ASSERT_TRUE(FramesUntil([&] { return Noted("progress 0.5"); })) << m_log.Text();
    stub.Release();
    ASSERT_TRUE(FramesUntil([&] { return Noted("progress 1"); }));
    // Shows that the final 1 is not reported again in later frames.
    for (int i = 0; i < 3; ++i) Frame();
    std::vector<std::string> const notes = Notes();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ("note progress 1", notes.back());
    float previous = 0;
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
        // "note progress " has 14 characters, so "note progress 0.5" leaves "0.5". Each value must
        // be larger than the one before: a frame without new bytes reports nothing.
        float const value = std::stof(notes[i].substr(14));
        EXPECT_GT(value, previous) << notes[i];
        EXPECT_LT(value, 1.0f) << notes[i];
        previous = value;
    }
    EXPECT_EQ(200000u, qv_test::ReadFile(Music("song.wav")).size());
}

TEST_F(ServiceTest, ACancelledDownloadRemovesItsFileAndSaysSo) {
    Start();
    Code(std::string(kDownloads) + "this.Network.DownloadFile(\"" + stub.Url("/gated/200000") +
         "\", \"" + Music("sub/cancelled.wav") + "\");");
    ASSERT_TRUE(FramesUntil([&] { return Noted("progress 0.5"); }));
    EXPECT_TRUE(qv_test::Exists(Music("sub/cancelled.wav")));
    // The stub is never released here, so the worker is waiting for the second half and the cancel
    // has to interrupt it.
    Code("this.Network.CancelDownloadFile();");
    ASSERT_TRUE(FramesUntil([&] { return Noted("transferred"); }));
    EXPECT_FALSE(qv_test::Exists(Music("sub/cancelled.wav")));
    // Only the file is removed; its folder stays.
    EXPECT_TRUE(qv_test::Exists(Music("sub/")));
    std::vector<std::string> const notes = Notes();
    ASSERT_GE(notes.size(), 2u);
    // A cancelled download ends with the second function and not with a last progress value, not
    // even a negative one.
    EXPECT_EQ("note transferred", notes.back());
    EXPECT_EQ("note progress 0.5", notes[notes.size() - 2]);  // the last before the cancel
    EXPECT_FALSE(Noted("progress -2"));
    EXPECT_FALSE(Net().DownloadPending());
}

TEST_F(ServiceTest, DownloadsThatFailOrMayNotStart) {
    Start();
    Code(kDownloads);
    // An error status fails; the file made for it stays.
    Net().DownloadFile(qv_string(stub.Url("/status/404").c_str()), qv_string(Music("missing.wav").c_str()));
    ASSERT_TRUE(FramesUntil([&] { return !Net().DownloadPending(); }));
    // -1 reports the failure. Unlike a query's reply, it has reached the script in the same frame
    // in which the download stops being pending.
    EXPECT_EQ(std::vector<std::string>{"note progress -1"}, Notes());
    EXPECT_TRUE(qv_test::Exists(Music("missing.wav")));

    // A file that cannot be made: nothing starts, nothing is called.
    proj_test::Calls().clear();
    Net().DownloadFile(qv_string(stub.Url("/file/10").c_str()), qv_string("/proc/none/x.wav"));
    EXPECT_FALSE(Net().DownloadPending());

    // One download at a time, until its result has been dispatched.
    Net().DownloadFile(qv_string(stub.Url("/gated/1000").c_str()), qv_string(Music("one.wav").c_str()));
    m_log.Clear();
    Net().DownloadFile(qv_string(stub.Url("/file/10").c_str()), qv_string(Music("two.wav").c_str()));
    EXPECT_EQ(std::vector<std::string>{"network: a download thread is already running\n"},
              m_log.Messages());
    // The refusal comes before the target file is made, so it leaves nothing behind.
    EXPECT_FALSE(qv_test::Exists(Music("two.wav")));
    stub.Release();
    ASSERT_TRUE(FramesUntil([&] { return Noted("progress 1"); }));
    for (int i = 0; i < 3; ++i) Frame();
    std::vector<std::string> const notes = Notes();
    EXPECT_EQ("note progress 1", notes.back());
    EXPECT_EQ(1, std::count(notes.begin(), notes.end(), "note progress 1"));
    EXPECT_EQ(1000u, qv_test::ReadFile(Music("one.wav")).size());
}

TEST_F(ServiceTest, TheDownloadResultIsAFloatMessage) {
    Start();
    Code(kDownloads);
    Net().DownloadFile(qv_string(stub.Url("/file/10").c_str()), qv_string(Music("ten.wav").c_str()));
    qv_net_message* result = nullptr;
    // Takes the result straight from the queue. No frame runs meanwhile, so the service cannot
    // dispatch it first.
    ASSERT_TRUE(net_test::Until([&] { return result != nullptr; }, [&] { result = Net().GetMessage(); }));
    EXPECT_EQ(0x3000, result->Id());
    EXPECT_FALSE(result->Enciphered());
    // The payload starts behind the 9 header bytes: one byte 2, then 0x3F800000 with the high byte
    // first, which is the float 1.0.
    EXPECT_EQ(std::string("\x02\x3F\x80\x00\x00", 5),
              std::string(reinterpret_cast<char const*>(result->GetData()) + 9, result->PayloadSize()));
    // Put back into the queue, the message takes its usual way to the script in the next frame. It
    // is the only note, as no frame ran to report steps in between.
    Net().AddMessage(result);
    Frame();
    EXPECT_EQ(std::vector<std::string>{"note progress 1"}, Notes());
}

TEST_F(ServiceTest, DeleteEndsARunningQueryAndDownloadPromptly) {
    desktop::SetSetting("com_server", stub.Url("/stall"));
    Start();
    Code(std::string(kReplies) + kDownloads + "this.Network.GetNews(1, {}, \"OnReply\");");
    Net().DownloadFile(qv_string(stub.Url("/gated/200000").c_str()), qv_string(Music("slow.wav").c_str()));
    // Waits until the stub has seen both requests, so that both workers are in the middle of a
    // transfer when the project is deleted. No frames run in the meantime.
    ASSERT_TRUE(net_test::Until(
        [&] {
            std::string const& served = stub.Requests();
            return served.find("POST /stall") != std::string::npos &&
                   served.find("GET /gated/200000") != std::string::npos;
        },
        [] {}));
    auto const start = std::chrono::steady_clock::now();
    qv::projects->DeleteAllElements();
    // The project has just been deleted, and TearDown still uses this pointer.
    m_project = nullptr;
    // Without the cancel the workers would wait out the stall (30 s of libcurl's low-speed
    // limit); the bound leaves room for a loaded machine tearing the whole project down.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(nullptr, qv::network);
}

TEST_F(ServiceTest, SocketsArePolledOnlyWhenAsked) {
    Start();
    EXPECT_FALSE(Net().PollSockets());
    // Without the live code setting, no listener is opened.
    EXPECT_EQ(nullptr, Net().LiveCodeListener());
    unsigned short const port = qv_test::FreePort();
    qv_net_socket* listener = Net().Server().NewTcpSocket(port, kTransferMessages);
    ASSERT_NE(nullptr, listener);
    std::vector<int> clients;
    // The kernel completes these connections by itself and queues them, so they succeed although
    // nothing accepts yet.
    for (int i = 0; i < 4; ++i) clients.push_back(net_test::Connect(port));
    pollfd ready{listener->Descriptor(), POLLIN, 0};
    // Makes sure that a caller is waiting, so the missing accept below is due to the polling being
    // off and not to timing.
    poll(&ready, 1, 5000);
    qv_net_message* unknown = new qv_net_message();
    unknown->Id(0x1234);
    // Queued by hand to show that messages are still dispatched while the sockets are left alone.
    Net().AddMessage(unknown);
    Frame();
    EXPECT_FALSE(m_log.Contains("new tcp connection"));
    EXPECT_TRUE(m_log.Contains("network: unknown message id: 4660\n"));
    // Up to ServerIterNb passes a frame, one accept each.
    Net().PollSockets(true);
    Net().ServerIterNb(3);
    Frame();
    // The listener is in the same list, hence the minus one: three passes accept three callers,
    // and the fourth has to wait for the next frame.
    EXPECT_EQ(3u, Net().Server().Sockets().size() - 1);
    Frame();
    EXPECT_EQ(4u, Net().Server().Sockets().size() - 1);
    for (int fd : clients) close(fd);
}

TEST_F(ServiceTest, LiveCodeArrivesThroughTheListenerAndRevivesAFailedUpdate) {
    unsigned short const port = qv_test::FreePort();
    // Both settings have to be in place before Start(), which opens the listener.
    desktop::SetSetting("live_code", "on");
    desktop::SetSetting("live_code_port", std::to_string(port));
    // Each try adds one to the counter before the call of an undefined function makes the update
    // fail, so the field shows how often it ran.
    DescribeCode("entities", "crate",
                 "this.Update = function() { this.tries = this.tries + 1; Missing(); };");
    Start();
    ASSERT_NE(nullptr, Net().LiveCodeListener());
    EXPECT_TRUE(Net().PollSockets());
    EXPECT_TRUE(m_log.Contains("network: listening for live code on port " + std::to_string(port) + "\n"));
    qv_scene* scene = MakeScene("yard");
    qv_string data("crate");
    qv_entity* crate = scene->Entities().Create(qv_string("crate"), &data);
    ASSERT_TRUE(Run(crate, "this.tries = 0;"));

    // Messages another engine may send but not these: a reply, an unknown kind, an unknown id.
    qv_dat_code code(nullptr, "code");
    qv_string source("this.Update = function() { this.fixed = this.tries; };");
    code.Load(source);
    // Seven bytes: the kind (2), five letters and the terminator. The literal is split because a
    // hex escape takes every hex digit that follows, so "\x02crate" would begin with the escape
    // \x02c.
    std::string update("\x02" "crate", 7);
    unsigned int const size = code.Stream()->GetSize();
    // The size with its high byte first: a block of 300 bytes, 0x12C, is written as 0, 0, 1, 0x2C.
    update += char(size >> 24);
    update += char(size >> 16);
    update += char(size >> 8);
    update += char(size);
    update.append(reinterpret_cast<char const*>(code.Stream()->GetData()), size);
    int client = net_test::Connect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(net_test::SendAll(client, net_test::Bytes(0x2003, std::string("\x04\0\0\0\0", 5), true) +
                                              net_test::Bytes(0x1016, "\x03x", true) +
                                              net_test::Bytes(0x1012, "x", true)));
    // Waits for the line of the last of the three messages. The stream keeps their order, so the
    // first two have been handled by then.
    ASSERT_TRUE(FramesUntil([&] { return m_log.Contains("unknown message id: 4114"); }));
    EXPECT_TRUE(m_log.Contains("network: refused message id 8195 from 127.0.0.1:"));
    EXPECT_TRUE(m_log.Contains("network: error: unknonwn data type: 3\n"));

    // The crate's update now fails, and the frame waits for new code, which is already on its
    // way: the wait serves the network until it arrives, then the update runs again.
    ASSERT_TRUE(net_test::SendAll(client, net_test::Bytes(0x1016, update, true)));
    qv::data.UpdateThread().SetRunning(true);
    Frame();
    EXPECT_TRUE(m_log.Contains("script update failed, waiting for new code: crate")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("network: live code applied to crate\n"));
    // The new code keeps the field it does not assign.
    int const tries = qv_test::Field(*crate, "tries").GetIntSafe();
    // How many tries the old code got is not fixed, so only a minimum is checked.
    EXPECT_GE(tries, 1);
    // Equal values show two things at once: the new Update has run, and it still found the counter
    // left by the old code.
    EXPECT_EQ(tries, qv_test::Field(*crate, "fixed").GetIntSafe());
    // The fixture does not keep track of this descriptor, so the test closes it.
    close(client);
}

}  // namespace
