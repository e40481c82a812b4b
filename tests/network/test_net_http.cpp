// The HTTP client against the loopback stub: downloads into files with their progress and
// cancel, in-memory answers within their cap, the request it sends (its user agent, no other
// fields, no proxy from the environment) and every way a request fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <desktop/settings.h>

#include "data/qv_dat_file.h"
#include "file_text.h"
#include "network/qv_net_http.h"
#include "stub_server.h"
#include "temp_folder.h"

namespace {

// Byte i is (i * 7 + 3) mod 256, so the bytes run 3, 10, 17 and on, and i = 37 wraps to 262 - 256
// = 6. The run repeats only after 256 bytes, so a lost, doubled or shifted piece of a download
// shows up in a comparison. The stub's bodies must follow the same formula.
std::string Pattern(size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

// Each test gets its own stub process, because the test framework builds a new fixture for every
// test. A request log or a half-sent gated download therefore cannot leak into the next test.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        desktop::ResetSettings();
        ASSERT_TRUE(stub.Start());
    }
    void TearDown() override { desktop::ResetSettings(); }

    // A client that downloads into a new file of that name.
    qv_net_http* ToFile(qv_net_http& client, char const* name) {
        // Later the tests reach this file through client.LocalFile(), while `path` names the file
        // of the latest ToFile call only.
        qv_dat_file* file = new qv_dat_file(nullptr);
        path = qv_test::TempPath(name);
        EXPECT_TRUE(file->Create(qv_string(path.c_str())));
        client.SetLocalFile(file);
        return &client;
    }

    // Waits (bounded) until the client's progress reaches at least `least`.
    bool ProgressReaches(qv_net_http& client, float least) {
        // Polls from the test's thread while Request runs on another. The deadline turns a stalled
        // download into a failed check instead of a hang.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (client.GetDownloadProgress() < least) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    net_test::StubServer stub;
    std::string path;
};

TEST_F(HttpTest, ADownloadFillsItsFileAndEndsClosed) {
    qv_net_http client;
    EXPECT_EQ(0.0f, client.GetDownloadProgress());
    ToFile(client, "million.bin");
    ASSERT_EQ(1, client.Request(stub.Url("/file/1000000").c_str(), qv_net_http::GET));
    // A finished download reports 0.99999, not 1, so a caller must take completion from Request's
    // result and not wait for progress to reach 1.
    EXPECT_EQ(0.99999f, client.GetDownloadProgress());
    // The null handle shows that Request closed the file itself on success, so it can be read back
    // at once.
    EXPECT_EQ(nullptr, client.LocalFile()->Handle());
    EXPECT_EQ(Pattern(1000000), qv_test::ReadFile(path));
}

TEST_F(HttpTest, ProgressGrowsWhileTheBodyArrivesAndNeverReachesOne) {
    qv_net_http client;
    ToFile(client, "gated.bin");
    int result = -1;
    // Request returns only when the download is over, so it needs a thread of its own. `result` is
    // shared by reference and is read only after the join.
    std::thread worker([&] { result = client.Request(stub.Url("/gated/200000").c_str(), qv_net_http::GET); });
    ASSERT_TRUE(ProgressReaches(client, 0.5f));
    EXPECT_EQ(0.5f, client.GetDownloadProgress());  // half, and the stub waits
    // Must come before the join: the worker is still waiting for the other 100000 bytes.
    stub.Release();
    worker.join();
    EXPECT_EQ(1, result);
    EXPECT_EQ(0.99999f, client.GetDownloadProgress());
    EXPECT_EQ(Pattern(200000), qv_test::ReadFile(path));
}

TEST_F(HttpTest, ACancelStopsARunningDownloadAtOnceAndKeepsWhatCame) {
    qv_net_http client;
    ToFile(client, "cancelled.bin");
    int result = -1;
    std::thread worker([&] { result = client.Request(stub.Url("/gated/200000").c_str(), qv_net_http::GET); });
    ASSERT_TRUE(ProgressReaches(client, 0.5f));
    // This stub is never released, so the cancel has to end the request, and the clock measures
    // just that.
    auto const start = std::chrono::steady_clock::now();
    client.CancelDownload();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(0, result);
    EXPECT_TRUE(client.Cancelled());
    // After a cancel the test closes the file itself before reading it. The 100000 bytes expected
    // are the half the stub sent before it paused.
    client.LocalFile()->Close();
    EXPECT_EQ(Pattern(100000), qv_test::ReadFile(path));
    // A cancelled client stays cancelled.
    EXPECT_EQ(0, client.Request(stub.Url("/file/10").c_str(), qv_net_http::GET));
}

TEST_F(HttpTest, RequestsFailOrSucceedAsTheAnswerDeserves) {
    // The largest size_t value, which no real byte count in the table can equal.
    size_t const kAny = size_t(-1);
    // The limit in memory is 131080 bytes: the largest protocol payload, 131071, plus the 9-byte
    // header. One byte more is refused when the length is announced. Without an announced length
    // the excess shows only while reading, so what is left in memory then is not checked.
    struct Case {
        char const* path;
        qv_net_http::RequestMethod method;
        bool toFile;
        int result;
        size_t kept;  // bytes in memory or in the file afterwards (kAny: not looked at)
    } const cases[] = {
        {"/file/5000", qv_net_http::GET, false, 1, 5000},
        {"/file/131080", qv_net_http::GET, false, 1, 131080},  // a whole largest message
        {"/file/131081", qv_net_http::GET, false, 0, 0},       // larger: refused before storing
        {"/huge", qv_net_http::POST, false, 0, 0},
        {"/nolength/5000", qv_net_http::GET, true, 1, 5000},   // read to the end of the stream
        {"/nolength/140000", qv_net_http::GET, false, 0, kAny},
        {"/redirect/3000", qv_net_http::GET, true, 1, 3000},
        {"/loop", qv_net_http::POST, false, 0, 0},
        {"/empty", qv_net_http::GET, true, 0, 0},
        {"/cut/1000", qv_net_http::GET, true, 0, 500},         // shorter than announced
        {"/status/404", qv_net_http::GET, true, 0, 0},         // a download takes only 2xx
        {"/status/301", qv_net_http::GET, true, 0, 0},
        {"/status/500", qv_net_http::GET, false, 1, 23},       // a query keeps an error page
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        // A new client per row, so no answer or state carries over. Rows that expect 0 bytes also
        // rely on Create starting from an empty file.
        qv_net_http client;
        if (c.toFile) ToFile(client, "case.bin");
        EXPECT_EQ(c.result, client.Request(stub.Url(c.path).c_str(), c.method));
        char const* data = nullptr;
        unsigned int size = 0;
        client.GetResponse(&data, &size);
        if (c.toFile) {
            client.LocalFile()->Close();
            EXPECT_EQ(c.kept, qv_test::ReadFile(path).size());
            // A download to a file leaves nothing in memory, even when it fails.
            EXPECT_EQ(0u, size);
        } else if (c.kept != kAny) {
            EXPECT_EQ(c.kept, size);
        }
    }
    // Requests that never get an answer also return 0: a scheme other than HTTP, an empty address
    // and a port where nothing should be listening.
    qv_net_http client;
    EXPECT_EQ(0, client.Request("file:///etc/hostname", qv_net_http::GET));
    EXPECT_EQ(0, client.Request("", qv_net_http::GET));
    EXPECT_EQ(0, client.Request(("http://127.0.0.1:" + std::to_string(qv_test::FreePort()) + "/").c_str(),
                                qv_net_http::GET));
}

TEST_F(HttpTest, ARequestCarriesOnlyItsUserAgentAndBody) {
    // A proxy in the environment is not used.
    setenv("http_proxy", "http://127.0.0.1:1/", 1);
    // Both spellings are set because HTTP libraries differ in which they read. A client that
    // obeyed either would go to port 1 instead of the stub, and the request below would not get
    // its echo.
    setenv("HTTP_PROXY", "http://127.0.0.1:1/", 1);
    qv_net_http client;
    EXPECT_EQ("Quorvane KQ1.4 iphone", client.UserAgent());
    std::string const body(70000, 'b');
    client.SetBodyData(body.data(), unsigned(body.size()));
    ASSERT_EQ(1, client.Request(stub.Url("/echo").c_str(), qv_net_http::POST));
    char const* data = nullptr;
    unsigned int size = 0;
    client.GetResponse(&data, &size);
    std::string const echoed(data, size);
    // The stub echoes the raw request. The 4 keeps the blank line in `head`, so what follows it is
    // exactly the body.
    std::string const head = echoed.substr(0, echoed.find("\r\n\r\n") + 4);
    EXPECT_EQ(0u, head.find("POST /echo HTTP/1.1\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nUser-Agent: Quorvane KQ1.4 iphone\r\n")) << head;
    EXPECT_NE(std::string::npos, head.find("\r\nContent-Length: 70000\r\n")) << head;
    // These are prefixes: "Accept" also catches Accept-Encoding, and "Proxy" catches
    // Proxy-Connection. The leading line break ties each match to the start of a field.
    for (char const* absent : {"Accept", "Content-Type", "Expect", "Proxy"})
        EXPECT_EQ(std::string::npos, head.find(std::string("\r\n") + absent)) << head;
    EXPECT_EQ(body, echoed.substr(head.size()));

    // A POST without SetBodyData must still announce a length of 0, and its echo must end right at
    // the blank line.
    qv_net_http empty;
    ASSERT_EQ(1, empty.Request(stub.Url("/echo").c_str(), qv_net_http::POST));
    empty.GetResponse(&data, &size);
    std::string const bare(data, size);
    EXPECT_NE(std::string::npos, bare.find("\r\nContent-Length: 0\r\n")) << bare;
    EXPECT_EQ(bare.size(), bare.find("\r\n\r\n") + 4);
    // The environment belongs to the whole process, so the settings would otherwise reach later
    // tests.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
}

}  // namespace
