// Files put onto the device through the web server: browser forms (multipart), reported to the
// community server and to the project's "FileTransferedCB", and PUT with a length or chunked,
// written as the bytes arrive.
#include <gmTableObject.h>

#include "network/qv_net_message.h"
#include "web_fixture.h"

namespace {

using web_test::Response;

// The four leading hyphens belong to the boundary itself; in the body two more are put in front of
// it.
std::string const kBoundary = "----qvFormBoundary7MA4YWxk";

// A form body with one file part (and a text field before it when asked).
std::string Form(std::string const& filename, std::string const& content, bool field = false) {
    // The file name goes in without escaping, so a test can pass backslashes, dots or nothing at
    // all. The "\r\n" after the content belongs to the closing boundary and must not be stored
    // with the file.
    std::string body;
    if (field)
        body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n";
    body += "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
            filename + "\"\r\nContent-Type: audio/wav\r\n\r\n" + content + "\r\n--" + kBoundary +
            "--\r\n";
    return body;
}

// The length is that of the whole form including its boundaries, not of the file. The Host names a
// port the server does not listen on, so a redirect that shows 8080 must have been built from this
// field.
std::string PostHeader(std::string const& path, size_t length) {
    return "POST " + path + " HTTP/1.1\r\nHost: box:8080\r\nContent-Type: multipart/form-data; "
           "boundary=" + kBoundary + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class WebUploadTest : public web_test::WebTest {
protected:
    // The socket exists only in tests that called SilentComServer, hence the check for -1.
    void TearDown() override {
        if (m_comServer >= 0) close(m_comServer);
        WebTest::TearDown();
    }

    // A community server that takes connections and never answers, so the query stays running
    // and its request can be read.
    void SilentComServer() {
        // The address starts out zeroed, so bind gets port 0 and the system picks a free one;
        // getsockname must read it back before the setting can be written. No accept is needed,
        // since the system completes connections into the listen queue by itself. Listening comes
        // before the setting, so a client that reads it is not refused.
        m_comServer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(0, bind(m_comServer, reinterpret_cast<sockaddr*>(&address), sizeof address));
        socklen_t length = sizeof address;
        getsockname(m_comServer, reinterpret_cast<sockaddr*>(&address), &length);
        ASSERT_EQ(0, listen(m_comServer, 4));
        desktop::SetSetting("cipher_key", "0102030405");
        desktop::SetSetting("com_server",
                            "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    }

    // The text of a string entry of a table (empty when absent).
    static std::string Entry(gmTableObject* table, char const* key) {
        // A missing table, a missing key and a value that is not a string all end as an empty
        // text, so a failed lookup shows up as a failed comparison and not as a crash.
        gmStringObject* text = table ? table->Get(_qv_script->Machine(), key).GetStringObjectSafe()
                                     : nullptr;
        return text ? text->GetString() : "";
    }

    // Each entry in fields must bring its own "\r\n", because the one added here is the blank line
    // that ends the header. This overload hides the fixture's two-argument Put, which writes a
    // file directly, so that one is brought back by the using line.
    Response Put(std::string const& path, std::string const& fields, std::string const& body) {
        return Ask("PUT " + path + " HTTP/1.1\r\nHost: box\r\n" + fields + "\r\n" + body);
    }
    using WebTest::Put;

    int m_comServer = -1;
};

TEST_F(WebUploadTest, AFormUploadIsStoredReportedAndRedirected) {
    SilentComServer();
    std::string song(5000, 's');
    // The name is a full Windows path, of which only "Song.wav" may remain, and the text field in
    // front must be skipped without being taken for the file.
    std::string body = Form("C:\\Music\\Song.wav", song, true);
    Response response = Ask(PostHeader("/My%20Music/deep/below/", body.size()) + body);
    EXPECT_EQ(301, response.status);
    EXPECT_EQ("http://box:8080/www", response.Field("Location"));
    EXPECT_EQ(song, qv_test::ReadFile(Music() + "Song.wav"));
    // The folders in the request path are ignored for a form: the file goes directly into the
    // music folder and "deep" is not created.
    EXPECT_FALSE(qv_test::Exists(Music() + "deep"));
    EXPECT_EQ(1, Transfers());
    // The report is sent as a query. It can be inspected here only because the community server
    // stays silent; an answer would end it and its request table would no longer be there to read.
    ASSERT_TRUE(Network().m_running.active);
    EXPECT_EQ(qv_net_message::kSubmitInfo, Network().m_running.id);
    gmTableObject* request = Network().m_running.request;
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(1, request->Get(_qv_script->Machine(), "gameVersionId").GetIntSafe());
    gmTableObject* infos = request->Get(_qv_script->Machine(), "infos").GetTableObjectSafe();
    EXPECT_EQ("file_transfered", Entry(infos, "type"));
    EXPECT_EQ("Song.wav", Entry(infos, "file"));
    EXPECT_EQ("device-7", Entry(infos, "UDID"));
}

TEST_F(WebUploadTest, AFormArrivingInPiecesIsWrittenOnceInOrder) {
    // Bytes that begin the terminator, and a terminator cut between two receives.
    std::string song;
    // The letters repeat every 26 bytes, so a piece that is lost, doubled or swapped changes the
    // stored file.
    for (int i = 0; i < 30000; ++i) song += char('a' + i % 26);
    song += "\r\n--" + kBoundary.substr(0, 10) + "not the end\r\n-";
    std::string body = Form("piece.wav", song);
    int fd = Connect();
    Send(fd, PostHeader("/My%20Music/", body.size()));
    // After the content come "\r\n--", the boundary and "--\r\n", which is the boundary's length
    // plus 8. The cut is therefore exactly at the end of the content.
    size_t cut = body.size() - kBoundary.size() - 8;
    for (size_t at = 0; at < cut; at += 7001) Send(fd, body.substr(at, std::min<size_t>(7001, cut - at)));
    // The content ends in "\r\n-", which could be the start of the closing boundary, so the server
    // has to hold those bytes back and cannot answer yet.
    EXPECT_EQ("", Received(fd));
    // Five bytes bring "\r\n--" and the first character of the boundary: still not enough to
    // decide.
    Send(fd, body.substr(cut, 5));
    EXPECT_EQ("", Received(fd));
    // The closing "--" of the form may come after the answer; it is dropped, not read as a request.
    size_t end = body.size() - 4;
    // This stops 4 bytes before the end, just after the boundary. The answer must come now,
    // without the final "--\r\n".
    Send(fd, body.substr(cut + 5, end - cut - 5));
    Response response = Next(fd);
    EXPECT_EQ(301, response.status);
    EXPECT_EQ(1, Transfers());
    EXPECT_EQ(song, qv_test::ReadFile(Music() + "piece.wav"));
    // The held back "--\r\n" arrives together with a new request. The 200 shows that the remainder
    // was skipped, and the unchanged count that the form was not processed twice.
    Send(fd, body.substr(end) + "OPTIONS /www/ HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(200, Next(fd).status);
    EXPECT_EQ(1, Transfers());
}

TEST_F(WebUploadTest, FormsThatCannotBeStoredAreRefused) {
    Put(Www() + "index.html", "home");
    // 400 stands for a form that cannot be read: no boundary in the type, a body that uses another
    // one, or a part without Content-Disposition. 403 stands for a place that is not allowed, such
    // as www or a name that ends up as "..". An empty name passes both checks and fails only when
    // the file is to be created, hence 500.
    struct Case {
        std::string path;
        std::string type;
        std::string body;
        int status;
    } const cases[] = {
        {"/www/", "boundary=" + kBoundary, Form("x.wav", "x"), 403},
        {"/My%20Music/", "multipart/form-data", Form("x.wav", "x"), 400},
        {"/My%20Music/", "boundary=" + kBoundary,
         "--other-----------------------------\r\nContent-Disposition: form-data; filename=\"x\""
         "\r\n\r\nx\r\n",
         400},
        {"/My%20Music/", "boundary=" + kBoundary,
         "--" + kBoundary + "\r\nContent-Type: text/plain; filename=\"x.wav\"\r\n\r\nx\r\n--" +
             kBoundary + "--\r\n",
         400},
        {"/My%20Music/", "boundary=" + kBoundary, Form("..", "x"), 403},
        {"/My%20Music/", "boundary=" + kBoundary, Form("a\\..\\..", "x"), 403},
        {"/My%20Music/", "boundary=" + kBoundary, Form("", "x"), 500},
    };
    for (Case const& c : cases) {
        Response response = Ask("POST " + c.path + " HTTP/1.1\r\nHost: h\r\nContent-Type: " +
                                c.type + "\r\nContent-Length: " + std::to_string(c.body.size()) +
                                "\r\n\r\n" + c.body);
        EXPECT_EQ(c.status, response.status) << c.path << " " << c.body;
    }
    EXPECT_EQ(0, Transfers());
    EXPECT_EQ("home", qv_test::ReadFile(Www() + "index.html"));
    EXPECT_FALSE(qv_test::Exists(Www() + "x.wav"));
    EXPECT_TRUE(m_log.Contains("webdav: refused path outside its folder: .."));
    EXPECT_TRUE(m_log.Contains("webdav: could not create file\n"));
    // A name with a directory keeps what follows its last separator.
    std::string body = Form("up/down\\name.wav", "n");
    // Both kinds of slash count as separators, so of "up/down\name.wav" only "name.wav" is left.
    EXPECT_EQ(301, Ask(PostHeader("/My%20Music/", body.size()) + body).status);
    EXPECT_EQ("n", qv_test::ReadFile(Music() + "name.wav"));
}

TEST_F(WebUploadTest, PutWritesTheBodyOfItsLength) {
    // With a length of 3 only "abc" of "abcdef" is stored. Without a length the body is empty, not
    // open until the connection closes.
    struct Case {
        std::string fields;
        std::string body;
        std::string stored;
    } const cases[] = {
        {"Content-Length: 0\r\n", "", ""},
        {"Content-Length: 5\r\n", "hello", "hello"},
        {"Content-Length: 3\r\n", "abcdef", "abc"},
        {"", "", ""},
    };
    for (Case const& c : cases) {
        // The file is filled with a longer text first, so leftovers would be noticed if the PUT
        // wrote over it without emptying it.
        Put(Music() + "p.txt", "old content");
        Response response = Put("/My%20Music/p.txt", c.fields, c.body);
        EXPECT_EQ(201, response.status) << c.fields;
        EXPECT_EQ("http://box/My%20Music/p.txt", response.Field("Location"));
        EXPECT_EQ(c.stored, qv_test::ReadFile(Music() + "p.txt")) << c.fields;
    }
    // Unlike a form upload, a PUT neither counts as a transfer nor starts a query to the community
    // server.
    EXPECT_EQ(0, Transfers());
    EXPECT_FALSE(Network().m_running.active);
    // The bytes past the length are the next request.
    int fd = Connect();
    Send(fd, "PUT /My%20Music/q.txt HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nok"
             "HEAD /My%20Music/q.txt HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(201, Next(fd).status);
    EXPECT_EQ("2", Next(fd, true).Field("Content-Length"));
}

TEST_F(WebUploadTest, AChunkedPutIsWrittenAsItsChunksArrive) {
    Response response = Put("/My%20Music/five.txt", "Transfer-Encoding: chunked\r\n",
                            "5\r\nabcde\r\n0\r\n\r\n");
    EXPECT_EQ(201, response.status);
    EXPECT_EQ("http://box/My%20Music/five.txt", response.Field("Location"));
    EXPECT_EQ("abcde", qv_test::ReadFile(Music() + "five.txt"));

    // A chunk larger than the receive buffer, sizes with extensions, a trailer field, and every
    // piece in a receive of its own.
    std::string big(200000, 'B');
    // Chunk sizes are hexadecimal: 30d40 is 3 * 65536 + 3392 = 200000, and A is 10. What follows
    // the semicolon is ignored, and the trailer field must not end up in the file.
    std::string chunked = "30d40;ext=1\r\n" + big + "\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n";
    int fd = Connect();
    Send(fd, "PUT /My%20Music/big.bin HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n");
    // The 200045 bytes go out in seven pieces, so the large chunk has to be continued over many
    // receives, and its remaining size must be remembered between them.
    for (size_t at = 0; at < chunked.size(); at += 30000) Send(fd, chunked.substr(at, 30000));
    EXPECT_EQ(201, Next(fd).status);
    EXPECT_EQ(big + "0123456789", qv_test::ReadFile(Music() + "big.bin"));
    // The trailer's end can come later; the connection then goes on.
    Send(fd, "PUT /My%20Music/t.txt HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
             "2\r\nok\r\n0\r\n");
    // The chunk of size 0 ends the data but not the request: the blank line after the trailer is
    // still missing, so no answer may come yet.
    EXPECT_EQ("", Received(fd));
    // The first two bytes finish the PUT and the rest is a new request, so two answers follow in
    // that order.
    Send(fd, "\r\nOPTIONS /www/ HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(201, Next(fd).status);
    EXPECT_EQ(200, Next(fd).status);
    EXPECT_EQ("ok", qv_test::ReadFile(Music() + "t.txt"));
}

TEST_F(WebUploadTest, PutRefusesWwwAndNamesItCannotCreate) {
    Put(Www() + "index.html", "home");
    EXPECT_EQ(403, Put("/www/index.html", "Content-Length: 3\r\n", "bad").status);
    EXPECT_EQ("home", qv_test::ReadFile(Www() + "index.html"));
    // The path names the folder itself, with no file name to create, so the PUT gets past the
    // folder check and fails with 500 when the file is opened.
    EXPECT_EQ(500, Put("/My%20Music/", "Content-Length: 1\r\n", "x").status);
    EXPECT_TRUE(m_log.Contains("webdav: could not create file\n"));
    // Missing directories are made.
    EXPECT_EQ(201, Put("/My%20Music/new/dir/a.txt", "Content-Length: 1\r\n", "a").status);
    EXPECT_EQ("a", qv_test::ReadFile(Music() + "new/dir/a.txt"));
}

}  // namespace
