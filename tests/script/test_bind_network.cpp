// The network's script types: the service's properties with their refusals, its methods' checks
// and the requests they leave for the shell, the social feed, and peers made through a list of
// peers.

#include "bind_fixture.h"

#include "core/qv_project.h"
#include "network/qv_net_facebook.h"
#include "network/qv_net_peer.h"

namespace {

using bind_test::BindTest;

// The network is driven from script and then examined through Net(), without waiting for a reply
// from outside. Requests meant for the shell are held until C++ takes them, a query stays in
// m_running with its table and the name of its reply function, and the feed keeps its texts in the
// order they were given. The peer test needs a list that scripts can reach, so it registers a
// native function that hands over a list made in the test.
class NetworkBind : public BindTest {
protected:
    qv_network& Net() { return m_project->Network(); }
};

TEST_F(NetworkBind, ServiceProperties) {
    // No interface has this prefix, so the address reads as empty whatever network the machine is
    // on. It has to be set before the script reads IPAddress.
    desktop::SetSetting("net_interface_prefix", "no-such-interface");
    ASSERT_TRUE(Script("n = this.Project.Network; global passes = n.ServerIterNb;"
                       "global ip = n.IPAddress; global query = n.LastWebQuery;"
                       "global feed = typeName(n.Facebook); global same = n.Facebook == n.Facebook;"))
        << Log();
    EXPECT_EQ(1, Global("passes").GetIntSafe());
    // The fallback "null" tells an empty string from a value that is no string at all.
    EXPECT_STREQ("", Global("ip").GetCStringSafe("null"));
    EXPECT_STREQ("", Global("query").GetCStringSafe("null"));
    EXPECT_STREQ("qv_net_facebook", Global("feed").GetCStringSafe(""));
    EXPECT_EQ(1, Global("same").GetIntSafe());

    // The rows share one service, so `passes` is the value expected after each write and carries
    // over: the refused rows keep the 3, null counts as 0, and the read-only rows leave that 0
    // alone.
    struct Case {
        char const* write;
        int passes;
        char const* logged;
    } const cases[] = {
        {"ServerIterNb = 3", 3, nullptr},
        {"ServerIterNb = 2.5", 3, "Bad parameter for ServerIterNb on qv_network \n"},
        {"ServerIterNb = \"4\"", 3, "Bad parameter for ServerIterNb on qv_network \n"},
        {"ServerIterNb = null", 0, nullptr},
        {"IPAddress = \"10.0.0.1\"", 0, "Property not settable\n"},
        {"Facebook = null", 0, "Property not settable\n"},
        {"LastWebQuery = \"a=b\"", 0, "Property not settable\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.write);
        ASSERT_TRUE(Script(std::string("this.Project.Network.") + c.write + ";")) << Log();
        EXPECT_EQ(c.passes, Net().ServerIterNb());
        EXPECT_EQ(c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{},
                  m_log.Messages());
    }
}

TEST_F(NetworkBind, MethodsCheckTheirParameters) {
    // Parameters are numbered from 0, so the 4 given as the fourth text of PublishFeed is reported
    // as param 3. Each row breaks a single rule, so its message cannot come from another check.
    struct Case {
        char const* call;
        char const* message;
    } const cases[] = {
        {"DownloadFile(\"http://x/\")", "expecting 2 param(s)\n"},
        {"DownloadFile(1, \"/tmp/x\")", "expecting param 0 as string\n"},
        {"OpenWebBrowser(\"http://x/\", \"0\", \"t\")", "expecting param 1 as int\n"},
        {"GetNews(1, 2, \"OnNews\")", "expecting param 1 as table\n"},
        {"GetNews(1, {})", "expecting 3 param(s)\n"},
        {"SubmitInfo({}, {}, \"OnInfo\")", "expecting param 0 as int\n"},
        {"SubmitInfo(1, {}, 3)", "expecting param 2 as string\n"},
        {"Facebook.PublishFeed(\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\")",
         "expecting 8 param(s)\n"},
        {"Facebook.PublishFeed(\"a\", \"b\", \"c\", 4, \"e\", \"f\", \"g\", \"h\")",
         "expecting param 3 as string\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(Script(std::string("this.Project.Network.") + c.call + ";"));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(c.message, m_log.Messages()[0]);
    }
    // None of the refused calls may leave a query running.
    EXPECT_FALSE(Net().m_running.active);
}

TEST_F(NetworkBind, RequestsForTheShellAndQueriesAreLeftInTheService) {
    // CancelDownloadFile is called with no download started, and this must not raise.
    ASSERT_TRUE(Script("n = this.Project.Network; n.OpenWebBrowser(\"http://example.org/a?b=c\", 1, \"News\");"
                       "n.OpenPlayHaven(); n.CancelDownloadFile(); n.GetNews(12, {lang = \"en\"}, \"OnNews\");"))
        << Log();
    qv_string url, title;
    int mode = 0;
    ASSERT_EQ(1, Net().TakeBrowserRequest(url, mode, title));
    // The address is handed over unchanged, while the feed below escapes part of its texts.
    EXPECT_FALSE(url != qv_string("http://example.org/a?b=c"));
    EXPECT_EQ(1, mode);
    EXPECT_FALSE(title != qv_string("News"));
    // Taking a request also clears it, so the second call returns 0 and the shell would not open
    // the same page twice. The promotion request behaves the same way.
    EXPECT_EQ(0, Net().TakeBrowserRequest(url, mode, title));
    EXPECT_EQ(1, Net().TakePromotionRequest());
    EXPECT_EQ(0, Net().TakePromotionRequest());
    ASSERT_TRUE(Net().m_running.active);
    EXPECT_EQ(0x2010, Net().m_running.id);
    EXPECT_FALSE(Net().m_running.reply != qv_string("OnNews"));
    gmTableObject* request = Net().m_running.request.Get();
    ASSERT_NE(nullptr, request);
    // The script's arguments are wrapped in a new table: the 12 goes under gameVersionId and the
    // table under moreInfo.
    EXPECT_EQ(12, request->Get(Machine(), "gameVersionId").GetIntSafe());
    EXPECT_TRUE(request->Get(Machine(), "moreInfo").IsTable());
}

TEST_F(NetworkBind, TheFeedKeepsItsStatusAndEntry) {
    // The status is set to a number after it has been read back, so the check on Status() below
    // also shows that the refused write left "Running" in place.
    ASSERT_TRUE(Script("f = this.Project.Network.Facebook; global before = f.Status; f.Status = \"Running\";"
                       "global after = f.Status; f.Status = 5;"
                       "f.PublishFeed(\"http://x.org/?a=b\", \"two words\", \"c?d=e\", \"4\", \"5\", \"6\", \"7\", \"8\");"))
        << Log();
    EXPECT_STREQ("", Global("before").GetCStringSafe("null"));
    EXPECT_STREQ("Running", Global("after").GetCStringSafe(""));
    EXPECT_TRUE(Logged("Bad parameter for Status on qv_net_facebook \n")) << Log();
    qv_net_facebook& feed = Net().Facebook();
    EXPECT_TRUE(feed.StatusChanged());
    EXPECT_FALSE(feed.Status() != qv_string("Running"));
    EXPECT_TRUE(feed.FeedPending());
    // In the first text "?" becomes %3F and "=" becomes %3D, while the colon and slashes stay. The
    // space in the second text becomes %20, but the third keeps its "?" and "=" as they are.
    EXPECT_FALSE(feed.FeedText(0) != qv_string("http://x.org/%3Fa%3Db"));
    EXPECT_FALSE(feed.FeedText(1) != qv_string("two%20words"));
    EXPECT_FALSE(feed.FeedText(2) != qv_string("c?d=e"));
    EXPECT_FALSE(feed.FeedText(7) != qv_string("8"));
}

// A native function is a plain function pointer and cannot capture the test's local list, so the
// list is passed through this pointer.
qv_list<qv_net_peer>* g_peers = nullptr;

int PeersNative(gmThread* thread) {
    // The pointer has to be set before a script calls Peers(), as it is used here without a check.
    thread->PushUser(g_peers->User());
    return GM_OK;
}

TEST_F(NetworkBind, PeersComeFromAListOfPeersAndSendFiles) {
    qv_list<qv_net_peer> peers;
    // This prepares the list itself and adds no peer: the count further down is 1 after only "fox"
    // has been made.
    peers.Create(m_project);
    g_peers = &peers;
    static gmFunctionEntry const natives[] = {{"Peers", PeersNative, nullptr}};
    Machine()->RegisterLibrary(natives, 1);
    // A file that cannot be opened makes SendFile return 0 and log a line; it does not raise, so
    // the script can go on.
    ASSERT_TRUE(Script("p = Peers().Create(\"fox\"); global kind = typeName(p); global name = p.Name;"
                       "global same = Peers().Create(\"fox\") == p; global sent = p.SendFile(\"/no/such/file\", \"x\");"))
        << Log();
    EXPECT_STREQ("qv_net_peer", Global("kind").GetCStringSafe(""));
    EXPECT_STREQ("fox", Global("name").GetCStringSafe(""));
    EXPECT_EQ(1, Global("same").GetIntSafe());
    EXPECT_EQ(0, Global("sent").GetIntSafe());
    EXPECT_TRUE(Logged("network: can't open file /no/such/file")) << Log();
    ASSERT_EQ(1u, peers.Count());

    EXPECT_FALSE(Script("Peers().fox.SendFile(\"/no/such/file\");"));
    EXPECT_TRUE(Logged("expecting 2 param(s)")) << Log();
    // The global keeps hold of the peer's user object after the peer itself is gone.
    ASSERT_TRUE(Script("global held = Peers().fox;"));
    // This empties the list at once, with no frame needed, so the very next call on `held` raises.
    peers.DeleteAllElements();
    EXPECT_FALSE(Script("held.SendFile(\"a\", \"b\");"));
    EXPECT_TRUE(Logged("Pointer is NULL")) << Log();
    peers.Delete();
    // The list is a local of this test, so the pointer must not outlive it.
    g_peers = nullptr;
}

}  // namespace
