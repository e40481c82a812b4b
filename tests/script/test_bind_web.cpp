// The web part of the network's script type: StartWeb, StopWeb and AddWebDAVFolder with their
// parameter checks, and the servers they leave in the service.

#include "bind_fixture.h"

#include "core/qv_project.h"
#include "network/qv_net_webdav.h"
#include "process.h"

namespace {

using bind_test::BindTest;

// Starts and stops web servers from scripts and looks at what they leave in the project's network
// service, reached through Net(). The last argument of StartWeb chooses the server, 1 for WebDAV
// and 0 for the plain one, and StopWeb chooses in the same way, so one can stop while the other
// runs. A wrong parameter ends the script with an exception, whereas a port out of range is only
// logged.
class WebBind : public BindTest {
protected:
    qv_network& Net() { return m_project->Network(); }
};

TEST_F(WebBind, StartWebAndStopWebManageTheServers) {
    // Both servers listen at the same time, so each needs a port of its own.
    unsigned short dav = qv_test::FreePort();
    unsigned short plain = qv_test::FreePort();
    ASSERT_TRUE(Script("n = this.Project.Network; n.StartWeb(\"\", " + std::to_string(dav) +
                       ", 1); n.StartWeb(\"\", " + std::to_string(plain) + ", 0);"
                       "n.AddWebDAVFolder(\"Other\", \"/tmp/other/\");"))
        << Log();
    ASSERT_NE(nullptr, Net().WebDAVServer());
    ASSERT_NE(nullptr, Net().WebServer());
    EXPECT_TRUE(Net().WebDAVServer()->WebDAV());
    EXPECT_TRUE(Net().WebDAVServer()->Listening());
    // Looking the server up by port must give the very same object.
    EXPECT_EQ(Net().WebServer(), Net().GetWebServerFromPort(plain));
    // The script never names this folder: the WebDAV server has it, the plain server does not.
    EXPECT_NE(nullptr, Net().WebDAVServer()->ServDir("My Music"));
    EXPECT_EQ(nullptr, Net().WebDAVServer()->ServDir("Other"));
    EXPECT_EQ(nullptr, Net().WebServer()->ServDir("My Music"));
    ASSERT_TRUE(Script("this.Project.Network.StopWeb(0);")) << Log();
    EXPECT_EQ(nullptr, Net().WebServer());
    EXPECT_NE(nullptr, Net().WebDAVServer());
    ASSERT_TRUE(Script("this.Project.Network.StopWeb(1);")) << Log();
    EXPECT_EQ(nullptr, Net().WebDAVServer());
}

// Types are checked strictly, with positions counted from 0: the text "8080" is not turned into a
// number, nor is 1.5 cut to 1.
TEST_F(WebBind, MethodsCheckTheirParameters) {
    struct Case {
        char const* call;
        char const* message;
    } const cases[] = {
        {"StartWeb(\"\", \"8080\", 1)", "expecting param 1 as int\n"},
        {"StartWeb(1, 8080, 1)", "expecting param 0 as string\n"},
        {"StartWeb(\"\", 8080, 1.5)", "expecting param 2 as int\n"},
        {"StartWeb(\"\", 8080)", "expecting 3 param(s)\n"},
        {"StopWeb()", "expecting 1 param(s)\n"},
        {"StopWeb(\"both\")", "expecting param 0 as int\n"},
        {"AddWebDAVFolder(\"a\")", "expecting 2 param(s)\n"},
        {"AddWebDAVFolder(\"a\", 2)", "expecting param 1 as string\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(Script(std::string("this.Project.Network.") + c.call + ";"));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(c.message, m_log.Messages()[0]);
    }
    EXPECT_EQ(nullptr, Net().WebDAVServer());
    // Only ports 1 to 65535 can be listened on.
    ASSERT_TRUE(Script("this.Project.Network.StartWeb(\"\", 70000, 1);")) << Log();
    EXPECT_TRUE(Logged("network: web server port out of range: 70000\n")) << Log();
    EXPECT_EQ(nullptr, Net().WebDAVServer());
}

}  // namespace
