// Hostile requests: names that try to leave their folder in every encoding, control bytes,
// lengths that overflow, lines longer than the buffer, bodies cut short, slow clients and more
// connections than the cap. Each is answered or closed, nothing outside the served folders is
// touched, and the server keeps serving the others.
#include "web_fixture.h"

namespace {

using web_test::Response;

// A literal with the NUL bytes it holds.
template <size_t N> std::string Raw(char const (&text)[N]) { return std::string(text, N - 1); }

// Puts a secret.txt into Documents and into data, the folders around the served ones, so that a
// name that climbs out would find a real file to read, overwrite or delete.
class WebHostileTest : public web_test::WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        Put(m_root + "Documents/secret.txt", "secret");
        Put(m_root + "data/secret.txt", "secret");
        Put(Music() + "a.wav", "RIFF");
    }
    bool SecretsIntact() {
        return qv_test::ReadFile(m_root + "Documents/secret.txt") == "secret" &&
               qv_test::ReadFile(m_root + "data/secret.txt") == "secret";
    }
    // Every entry below the bundle and documents folders, outside the served folders.
    std::vector<std::string> Outside() {
        std::vector<std::string> found;
        // The paths found are cut to the part below m_root. What lies in the music or www folder
        // is left out, and so is the music folder itself, whose path has no closing slash here and
        // gets one for the comparison.
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            std::string path = entry.path().string();
            if (path.rfind(Music(), 0) == 0 || path + "/" == Music() || path.rfind(Www(), 0) == 0)
                continue;
            found.push_back(path.substr(m_root.size()));
        }
        // The iterator promises no order, and two lists can be compared only when both are sorted.
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(WebHostileTest, NamesThatLeaveTheirFolderAreRefusedInEveryEncoding) {
    // Taken before the first request and compared at the end, this shows any file or folder that
    // was created or removed outside.
    std::vector<std::string> before = Outside();
    char const* const paths[] = {
        "/My%20Music/../secret.txt",
        "/My%20Music/%2e%2e/secret.txt",
        "/My%20Music/%2E%2E%2Fsecret.txt",
        "/My%20Music/a/../../secret.txt",
        "/My%20Music/..",
        "/My%20Music/x/..",
        "/www/../../Documents/secret.txt",
        "/www/%2e%2e/secret.txt",
        "/My%20Music//tmp/x.txt",
        "/My%20Music/%2Ftmp%2Fx.txt",
    };
    for (char const* path : paths) {
        for (char const* method : {"GET", "HEAD", "PUT", "DELETE", "MKCOL", "PROPFIND", "POST"}) {
            // All seven methods share one request: the body of four bytes fits the Content-Length,
            // and the Destination is a permitted name, so the 403 must come from the path in the
            // request line.
            std::string request = std::string(method) + " " + path +
                                  " HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n"
                                  "Destination: http://h/My%20Music/copy.txt\r\n\r\nbad!";
            Response response = Ask(request, std::string(method) == "HEAD");
            EXPECT_EQ(403, response.status) << method << " " << path;
        }
        // Here the source is permitted and the path under test stands in the Destination, which
        // the server has to check as well.
        Response copy = Ask(std::string("COPY /My%20Music/a.wav HTTP/1.1\r\nHost: h\r\n") +
                            "Destination: http://h" + path + "\r\n\r\n");
        EXPECT_EQ(403, copy.status) << "COPY to " << path;
    }
    EXPECT_TRUE(m_log.Contains("webdav: refused path outside its folder: ../secret.txt"));
    EXPECT_TRUE(SecretsIntact());
    EXPECT_EQ(before, Outside());
    EXPECT_FALSE(qv_test::Exists("/tmp/x.txt"));
    EXPECT_EQ("RIFF", qv_test::ReadFile(Music() + "a.wav"));
}

TEST_F(WebHostileTest, ControlBytesAndOverflowingLengthsAreBadRequests) {
    // The cases with a NUL go through Raw, since a plain literal would end there and send just
    // "GET /www/". The length 2147483648 is one more than a signed 32-bit number holds, and the
    // chunk size 80000000 is the same value in hexadecimal. The line with that size continues the
    // literal above it, as no comma stands between them.
    std::string const cases[] = {
        Raw("GET /www/\0x HTTP/1.1\r\nHost: h\r\n\r\n"),
        "GET /www/\rx HTTP/1.1\r\nHost: h\r\n\r\n",
        "GET /www/ HTTP/1.1\r\nHost: h\rX-Injected: 1\r\n\r\n",
        "GET /www/ HTTP/1.1\r\nHost: h\x01\r\n\r\n",
        "GET /www/ HTTP/1.1\r\nHost: h\x7f\r\n\r\n",
        Raw("PUT /My%20Music/n.txt HTTP/1.1\r\nHost: h\r\nX: a\0b\r\n\r\n"),
        "PUT /My%20Music/n.txt HTTP/1.1\r\nHost: h\r\nContent-Length: 2147483648\r\n\r\n",
        "PUT /My%20Music/n.txt HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "PUT /My%20Music/n.txt HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
        "80000000\r\nxx",
        "PUT /My%20Music/n.txt HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
    };
    for (std::string const& request : cases) {
        Response response = Ask(request);
        EXPECT_EQ(400, response.status) << request;
        // After a malformed request the server cannot know where the next one would begin, so the
        // connection must end.
        EXPECT_EQ("close", response.Field("Connection")) << request;
    }
    // A tab is a field's own byte; the largest length that fits is a length.
    Response tab = Ask("GET /www/ HTTP/1.1\r\nHost:\th\tx\r\n\r\n");
    EXPECT_NE(400, tab.status);
    int fd = Connect();
    // This is 2147483648 less one, and it is accepted. Two bytes of the body arrive, so the server
    // goes on waiting and sends no reply yet.
    Send(fd, "PUT /My%20Music/n.txt HTTP/1.1\r\nHost: h\r\nContent-Length: 2147483647\r\n\r\nab");
    EXPECT_EQ("", Received(fd));
    Close(fd);
    // The server notices the close a little later. Reading the file before the connection is gone
    // could miss the last bytes.
    EXPECT_TRUE(Until([&] { return Connections() == 0; }));
    EXPECT_EQ("ab", qv_test::ReadFile(Music() + "n.txt"));
}

TEST_F(WebHostileTest, ALineLongerThanTheBufferEndsTheConnectionUnanswered) {
    int fd = Connect();
    // The long line has no line end, so the server can never complete it however much it reads.
    Send(fd, "GET /www/ HTTP/1.1\r\nHost: h\r\nX-Long: " + std::string(90000, 'l'));
    EXPECT_TRUE(ClosedByServer(fd));
    EXPECT_EQ("", Received(fd));
    EXPECT_EQ(301, Ask("GET / HTTP/1.1\r\nHost: h\r\n\r\n").status);
}

TEST_F(WebHostileTest, ABodyCutShortKeepsWhatArrivedAndAnswersNothing) {
    int fd = Connect();
    Send(fd, "PUT /My%20Music/cut.bin HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\n" +
                 std::string(50, 'c'));
    Close(fd);
    EXPECT_TRUE(Until([&] { return Connections() == 0; }));
    EXPECT_EQ(std::string(50, 'c'), qv_test::ReadFile(Music() + "cut.bin"));
    // The form breaks off inside the file's data with no closing boundary: 167 bytes are sent of
    // the 500 announced. The 100 bytes of the file must still all reach the disk.
    std::string form = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.wav\"\r\n"
                       "\r\n" + std::string(100, 'f');
    fd = Connect();
    Send(fd, "POST /My%20Music/ HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; "
             "boundary=b\r\nContent-Length: 500\r\n\r\n" + form);
    Close(fd);
    EXPECT_TRUE(Until([&] { return Connections() == 0; }));
    EXPECT_EQ(std::string(100, 'f'), qv_test::ReadFile(Music() + "f.wav"));
    // A broken upload must not stay counted as a running transfer.
    EXPECT_EQ(0, Transfers());
    EXPECT_EQ(301, Ask("GET / HTTP/1.1\r\nHost: h\r\n\r\n").status);
}

TEST_F(WebHostileTest, SlowClientsHoldNothingUp) {
    std::string request = "GET /My%20Music/a.wav HTTP/1.1\r\nHost: h\r\n\r\n";
    int slow = Connect();
    int stalled = Connect();
    Send(stalled, "GET /www/ HTTP/1.1\r\nHo");
    // One client sends its 43 bytes singly while another has stopped in the middle of a header. At
    // bytes 0, 10, 20, 30 and 40 a further connection has to get its answer at once.
    for (size_t i = 0; i < request.size(); ++i) {
        Send(slow, request.substr(i, 1));
        if (i % 10 == 0) {
            EXPECT_EQ(301, Ask("GET / HTTP/1.1\r\nHost: h\r\n\r\n").status);
        }
    }
    EXPECT_EQ("RIFF", Next(slow).body);
    EXPECT_EQ("", Received(stalled));
}

TEST_F(WebHostileTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    desktop::SetSetting("web_max_connections", "3");
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(Connect());
    // The system completes a connection before the server accepts it, so connecting succeeds even
    // beyond the cap, and the refusal shows as a close afterwards.
    int extra = qv_test::ConnectLocal(m_port);
    ASSERT_GE(extra, 0);
    // The flags already set are kept and O_NONBLOCK is added, so a read on this socket cannot hang
    // the test.
    fcntl(extra, F_SETFL, fcntl(extra, F_GETFL) | O_NONBLOCK);
    m_clients.push_back(extra);
    EXPECT_TRUE(ClosedByServer(extra));
    EXPECT_EQ(3u, Connections());
    EXPECT_TRUE(m_log.Contains("network: too many connections on port "));
    // The three within the cap were connected before the refusal and must still be served after
    // it.
    for (int fd : clients) {
        Send(fd, "GET / HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_EQ(301, Next(fd).status);
    }
}

}  // namespace
