// The embedded web server's requests on the wire: the request line and fields, the Host check,
// lengths and codings, the status line and the fields of a response, pipelined requests and the
// streaming of a file body one piece per poll pass.
#include <regex>

#include "network/qv_net_http_request.h"
#include "web_fixture.h"

namespace {

using web_test::Response;

class WebRequestTest : public web_test::WebTest {};

// The request carries no Host field and is still answered normally, because the demand for Host
// applies to HTTP/1.1 only; the same omission there gets 400 in the malformed cases below. The
// reply says HTTP/1.1 all the same, and the older version shows only in "Connection: close".
TEST_F(WebRequestTest, AnHttp10RequestIsAnsweredInHttp11WithSortedFieldsAndConnectionClose) {
    Response response = Ask("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ("HTTP/1.1 301 Moved Permanently", response.statusLine);
    // The names are compared as one list, so a field too many fails the test just as a missing or
    // misplaced one does.
    std::vector<std::string> names;
    for (auto const& field : response.fields) names.push_back(field.first);
    EXPECT_EQ((std::vector<std::string>{"Accept-Ranges", "Connection", "Content-Length", "Date",
                                        "Last-Modified", "Location", "Server"}),
              names);
    EXPECT_EQ("close", response.Field("Connection"));
    EXPECT_EQ("none", response.Field("Accept-Ranges"));
    EXPECT_EQ("QV Webserver", response.Field("Server"));
    EXPECT_EQ("/www", response.Field("Location"));
    EXPECT_EQ("0", response.Field("Content-Length"));
    // The clock supplies this value, so only its form can be checked: a two-digit day, a year from
    // 2000 to 2099, and seconds whose first digit may be 6, which leaves room for a leap second.
    std::regex date("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) 20[0-9][0-9] "
                    "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT");
    EXPECT_TRUE(std::regex_match(response.Field("Date"), date)) << response.Field("Date");
    // A redirect has no file behind it whose time could be given, so both fields carry the same
    // moment.
    EXPECT_EQ(response.Field("Date"), response.Field("Last-Modified"));
}

TEST_F(WebRequestTest, DatesAreInUtcWithEnglishNames) {
    EXPECT_EQ("Thu, 01 Jan 1970 00:00:00 GMT", qv_net_http_request::HttpDate(0));
    // 1000000000 seconds are 11574 whole days and 6400 seconds, and 6400 seconds are 1 h 46 min 40
    // s. A conversion in local time would shift the hour on a device outside UTC.
    EXPECT_EQ("Sun, 09 Sep 2001 01:46:40 GMT", qv_net_http_request::HttpDate(1000000000));
}

TEST_F(WebRequestTest, AnHttp11ConnectionStaysOpenForTheNextRequest) {
    qv_test::WriteFile(Www() + "index.html", "<p>home</p>");
    int fd = Connect();
    // The index page is asked for with the slash here and without it further down, both on one
    // descriptor, so the second answer also proves that the connection survived the first.
    Send(fd, "GET /www/ HTTP/1.1\r\nHost: box\r\n\r\n");
    Response first = Next(fd);
    EXPECT_EQ(200, first.status);
    // In HTTP/1.1 an open connection is the default, so staying open is expressed by leaving the
    // field out.
    EXPECT_FALSE(first.Has("Connection"));
    EXPECT_EQ("<p>home</p>", first.body);
    EXPECT_EQ("text/html", first.Field("Content-type"));
    Send(fd, "GET /www HTTP/1.1\r\nHost: box\r\n\r\n");
    EXPECT_EQ("<p>home</p>", Next(fd).body);
}

TEST_F(WebRequestTest, RequestLinesAndFieldsSplitOverReceivesAreParsedWhole) {
    int fd = Connect();
    // The cuts fall inside the method, the version, a field name and a value, between the "\r" and
    // "\n" of the blank line, and inside the body. The piece "\nhel" ends the header and already
    // holds three of the five body bytes, which must be kept for the body.
    for (char const* piece : {"PU", "T /My%20Music/split.txt HT", "TP/1.1\r\nHo", "st: bo",
                              "x\r\nContent-Len", "gth: 5\r\n", "\r", "\nhel", "lo"})
        Send(fd, piece);
    Response response = Next(fd);
    EXPECT_EQ(201, response.status);
    // Location repeats the path still encoded, while the file lands in the decoded folder.
    EXPECT_EQ("http://box/My%20Music/split.txt", response.Field("Location"));
    EXPECT_EQ("hello", qv_test::ReadFile(Music() + "split.txt"));
}

TEST_F(WebRequestTest, FieldNamesAreCaseSensitiveAndTheFirstValueWins) {
    int fd = Connect();
    // "Content-length" is another field: the PUT has no body, and "hello" is a request of its own.
    Send(fd, "PUT /My%20Music/a.txt HTTP/1.1\r\nHost: first\r\nHost: second\r\n"
             "Content-length: 5\r\n\r\nhello");
    Response put = Next(fd);
    EXPECT_EQ(201, put.status);
    EXPECT_EQ("http://first/My%20Music/a.txt", put.Field("Location"));
    EXPECT_EQ("", qv_test::ReadFile(Music() + "a.txt"));
    // Until now "hello" has no line end and the server can only wait. These two bytes complete it
    // as a request line without path or version, which gives 400.
    Send(fd, "\r\n");
    EXPECT_EQ(400, Next(fd).status);
}

TEST_F(WebRequestTest, OnlyChunkedAndCapitalChunkedSelectTheChunkedCoding) {
    // With "CHUNKED" no coding is recognised and no length is given, so the body counts as empty
    // and the PUT still succeeds with 201. The three cases write the same file, so the last one
    // also shows that the "abcde" stored before it is gone.
    struct Case {
        char const* coding;
        char const* stored;
    } const cases[] = {{"chunked", "abcde"}, {"Chunked", "abcde"}, {"CHUNKED", ""}};
    for (Case const& c : cases) {
        // A fresh connection per case is needed: after "CHUNKED" the chunk bytes are left over as
        // input for further requests and would disturb the next case.
        int fd = Connect();
        Send(fd, std::string("PUT /My%20Music/c.txt HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: ") +
                     c.coding + "\r\n\r\n5\r\nabcde\r\n0\r\n\r\n");
        EXPECT_EQ(201, Next(fd).status) << c.coding;
        EXPECT_EQ(c.stored, qv_test::ReadFile(Music() + "c.txt")) << c.coding;
    }
}

TEST_F(WebRequestTest, MalformedRequestsGetTheirStatusAndConnectionClose) {
    // Apart from the version 2.0 case these expect 400. The path must begin with a slash, nothing
    // may follow the version, header lines must end in "\r\n", and HTTP/1.1 needs a Host. The last
    // request ends in a bare "\n", so no full line end ever comes; it must be refused at once, as
    // waiting for more would leave the client without an answer.
    struct Case {
        char const* request;
        int status;
    } const cases[] = {
        {"BREW /pot HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET www HTTP/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET /www\r\n\r\n", 400},
        {"GET /www HTTP/1.1 \r\nHost: h\r\n\r\n", 400},
        {"GET /www HTTX/1.1\r\nHost: h\r\n\r\n", 400},
        {"GET /www HTTP/2.0\r\nHost: h\r\n\r\n", 505},
        {"GET /www HTTP/1.1\r\nHost: h\r\n\n", 400},
        {"GET /www HTTP/1.1\r\nno colon here\r\n\r\n", 400},
        {"GET /www HTTP/1.1\r\n\r\n", 400},
        {"GET /www HTTP/1.1\n", 400},
    };
    for (Case const& c : cases) {
        Response response = Ask(c.request);
        EXPECT_EQ(c.status, response.status) << c.request;
        EXPECT_EQ("close", response.Field("Connection")) << c.request;
    }
}

TEST_F(WebRequestTest, AnEmptyFieldValueIsAValue) {
    Response response = Ask("PUT /My%20Music/e.txt HTTP/1.1\r\nHost:\r\nContent-Length:0\r\n\r\n");
    EXPECT_EQ(201, response.status);
    EXPECT_EQ("http:///My%20Music/e.txt", response.Field("Location"));
}

TEST_F(WebRequestTest, ThePathIsDecodedAndSplitIntoFolderRestAndQuery) {
    // "%20" becomes a space in the file name and "%41" becomes "A" in the query. The query is kept
    // apart from the name, so it does not end up in the stored file's name.
    Response response =
        Ask("PUT /My%20Music/a%20b.txt?x=1&y=%41 HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(201, response.status);
    EXPECT_EQ("ok", qv_test::ReadFile(Music() + "a b.txt"));
    EXPECT_STREQ("x=1&y=A", (char const*)Network().LastWebQuery());
    // A request without a query must empty the value, otherwise a reader would see the query of an
    // earlier request.
    Ask("GET /www/ HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_STREQ("", (char const*)Network().LastWebQuery());
}

TEST_F(WebRequestTest, HeadAnnouncesTheLengthWithoutABody) {
    qv_test::WriteFile(Music() + "song.wav", std::string(1234, 'w'));
    int fd = Connect();
    Send(fd, "HEAD /My%20Music/song.wav HTTP/1.1\r\nHost: h\r\n\r\n"
             "HEAD /My%20Music/missing.wav HTTP/1.1\r\nHost: h\r\n\r\n");
    // The flag tells Next not to wait for a body. Without it the announced 1234 bytes would be
    // awaited, or the second response would be taken for them.
    Response found = Next(fd, true);
    EXPECT_EQ(200, found.status);
    EXPECT_EQ("1234", found.Field("Content-Length"));
    Response missing = Next(fd, true);
    EXPECT_EQ(404, missing.status);
    EXPECT_EQ("0", missing.Field("Content-Length"));
    // Both responses have been taken out of the stream by now, so body bytes sent by mistake would
    // be left here.
    EXPECT_EQ("", Received(fd));
}

TEST_F(WebRequestTest, PipelinedRequestsAreAnsweredInOrder) {
    qv_test::WriteFile(Www() + "a.txt", "first");
    qv_test::WriteFile(Www() + "b.txt", "second");
    // At 65536 bytes a piece, 150000 bytes need three pieces: two full ones and 18928 bytes. The
    // DELETE and the last GET are already waiting behind them, and an answer given early would
    // land in the middle of the file.
    qv_test::WriteFile(Music() + "big.bin", std::string(150000, 'b'));
    int fd = Connect();
    // The file body streams over several passes; the requests behind it wait for its end.
    Send(fd, "GET /www/a.txt HTTP/1.1\r\nHost: h\r\n\r\n"
             "HEAD /www/b.txt HTTP/1.1\r\nHost: h\r\n\r\n"
             "GET /My%20Music/big.bin HTTP/1.1\r\nHost: h\r\n\r\n"
             "DELETE /My%20Music/none HTTP/1.1\r\nHost: h\r\n\r\n"
             "GET /www/b.txt HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ("first", Next(fd).body);
    // HEAD sits between two GETs on purpose: its length of 6 belongs to "second" but no such bytes
    // follow, so the next response must start right after its header.
    EXPECT_EQ("6", Next(fd, true).Field("Content-Length"));
    EXPECT_EQ(150000u, Next(fd).body.size());
    EXPECT_EQ(404, Next(fd).status);
    EXPECT_EQ("second", Next(fd).body);
}

TEST_F(WebRequestTest, AFileBodyGoesOutOnePiecePerPollPass) {
    qv_test::WriteFile(Music() + "big.bin", std::string(200000, 'x'));
    int fd = Connect();
    Send(fd, "GET /My%20Music/big.bin HTTP/1.1\r\nHost: h\r\n\r\n");
    // Counts what follows the blank line, whose four characters are subtracted, and gives 0 while
    // the header is incomplete. The stream is held by reference, so a later call sees bytes that
    // arrived since.
    auto bodyBytes = [&] {
        std::string& stream = Received(fd);
        size_t end = stream.find("\r\n\r\n");
        return end == std::string::npos ? size_t(0) : stream.size() - end - 4;
    };
    // Returns the real count and not just success, so a pass that delivers more than one piece
    // fails the comparison too.
    auto arrived = [&](size_t expected) {
        Until([&] { return bodyBytes() >= expected; }, 5);
        return bodyBytes();
    };
    // Until() runs passes only while bytes are missing, so each count is one pass further.
    EXPECT_EQ(65536u, arrived(65536));
    // Only the first piece is here, so the rest of the body is faked to let TakeResponse see a
    // complete response. This is done on a copy, because the real stream must stay as it is for
    // the byte counts below. The surplus padding does no harm, as only Content-Length is read.
    EXPECT_EQ("200000", [&] {
        Response response;
        std::string copy = Received(fd);
        copy += std::string(200000, 'x');
        web_test::TakeResponse(copy, false, response);
        return response.Field("Content-Length");
    }());
    ASSERT_NE(nullptr, Network().WebDAVServer());
    EXPECT_EQ(1, Network().WebDAVServer()->PendingSends());
    // One pass is run by hand for one more piece: 65536, 131072, 196608, and then the remaining
    // 3392 bytes to reach 200000. Only after that last piece does the pending count fall to 0.
    Network().Update();
    EXPECT_EQ(131072u, arrived(131072));
    Network().Update();
    EXPECT_EQ(196608u, arrived(196608));
    Network().Update();
    EXPECT_EQ(200000u, arrived(200000));
    EXPECT_EQ(0, Network().WebDAVServer()->PendingSends());
}

TEST_F(WebRequestTest, AConnectionClosedMidStreamEndsTheStream) {
    qv_test::WriteFile(Music() + "big.bin", std::string(400000, 'x'));
    int fd = Connect();
    Send(fd, "GET /My%20Music/big.bin HTTP/1.1\r\nHost: h\r\n\r\n");
    // 400000 bytes are more than one piece, so the stream is certain to be unfinished when the
    // client goes away.
    ASSERT_EQ(1, Network().WebDAVServer()->PendingSends());
    Close(fd);
    // The stream and its connection are waited for separately, since a stream left behind would
    // hold its file although nobody can receive it.
    EXPECT_TRUE(Until([&] { return Network().WebDAVServer()->PendingSends() == 0; }));
    EXPECT_TRUE(Until([&] { return Connections() == 0; }));
}

TEST_F(WebRequestTest, AStatusOutsideTheTableIsLoggedAndSentAs500) {
    qv_net_http_request request(m_port);
    // The two texts differ only in the capital S of "Server". That tells the fallback for an
    // unknown code, 418 here, from the table's own entry for 500, which is asked for afterwards on
    // the same object.
    request.Status(418);
    EXPECT_STREQ("500 Internal Server Error", request.PrintStatusLine());
    EXPECT_TRUE(m_log.Contains("http server: error status code 418 not implemented\n"));
    request.Status(500);
    EXPECT_STREQ("500 Internal server error", request.PrintStatusLine());
}

TEST_F(WebRequestTest, AConnectionOnAPortWithoutServerIsClosed) {
    unsigned short port = qv_test::FreePort();
    // The port listens for HTTP, but StartWeb was not called for it. The connection is therefore
    // accepted and then dropped without a single response byte once no server is found for its
    // port.
    ASSERT_NE(nullptr, Network().Server().NewTcpSocket(port, kTransferHttp));
    int fd = Connect(port);
    Send(fd, "GET /www/ HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_TRUE(ClosedByServer(fd));
    EXPECT_EQ("", Received(fd));
    EXPECT_TRUE(m_log.Contains("http server error: no server found\n"));
}

}  // namespace
