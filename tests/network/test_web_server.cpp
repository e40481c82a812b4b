// The web server's routing by folder and method, its pages with their templates and the music
// list, files, deletes, and its life with StartWeb and StopWeb.
#include "web_fixture.h"

#include "data/qv_dat_languages.h"

namespace {

using web_test::Response;

// Get and Page speak to the server the fixture started on m_port; tests that need the plain server
// open their own connection to its port.
class WebServerTest : public web_test::WebTest {
protected:
    // For HEAD the flag keeps Ask from waiting for the bytes that Content-Length announces. The
    // path goes into the request line as given, so callers must encode spaces themselves.
    Response Get(std::string const& path, std::string const& method = "GET") {
        return Ask(method + " " + path + " HTTP/1.1\r\nHost: box\r\n\r\n", method == "HEAD");
    }
    // The page after its templates were expanded.
    Response Page(std::string const& text) {
        // The file is rewritten on each call and fetched at once. It has to be a text page below
        // www, because files elsewhere or of other types are sent without expanding their tags.
        qv_test::WriteFile(Www() + "page.html", text);
        return Get("/www/page.html");
    }
};

TEST_F(WebServerTest, RequestsAreRoutedByFolderAndMethod) {
    qv_test::WriteFile(Www() + "index.html", "english");
    qv_test::WriteFile(Www() + "index-fr.html", "french");
    qv_test::WriteFile(Music() + "a.wav", "RIFF");
    // An empty location means that no redirect is expected. Only a GET of exactly "/" or of the
    // music folder is redirected: HEAD and PUT of "/" give 404, and so does "/?a=1", since the
    // query makes it a different request. UNLOCK answers 204 although no lock was taken before.
    struct Case {
        char const* method;
        char const* path;
        int status;
        char const* location;
    } const cases[] = {
        {"GET", "/", 301, "/www"},
        {"GET", "/www", 200, ""},
        {"GET", "/www/", 200, ""},
        {"GET", "/My%20Music/", 301, "/www"},
        {"GET", "/My%20Music", 301, "/www"},
        {"GET", "/My%20Music/a.wav", 200, ""},
        {"GET", "/My%20Music/missing.wav", 404, ""},
        {"GET", "/nothing/a.html", 404, ""},
        {"GET", "/?a=1", 404, ""},
        {"GET", "/www/missing.html", 404, ""},
        {"HEAD", "/", 404, ""},
        {"PUT", "/", 404, ""},
        {"TRACE", "/www/", 501, ""},
        {"CONNECT", "/", 501, ""},
        {"UNLOCK", "/My%20Music/a.wav", 204, ""},
        {"UNLOCK", "/", 204, ""},
    };
    for (Case const& c : cases) {
        Response response = Get(c.path, c.method);
        EXPECT_EQ(c.status, response.status) << c.method << " " << c.path;
        EXPECT_EQ(c.location, response.Field("Location")) << c.method << " " << c.path;
    }
    // Before the language is set the plain index.html is served; with "fr" the same path yields
    // index-fr.html. The setting lives in the global qv::data and not in the server, so it is
    // emptied again at the end.
    EXPECT_EQ("english", Get("/www/").body);
    *qv::data.Languages().Current() = "fr";
    EXPECT_EQ("french", Get("/www").body);
    *qv::data.Languages().Current() = "";
}

TEST_F(WebServerTest, ThePlainServerServesOnlyWww) {
    qv_test::WriteFile(Music() + "a.wav", "RIFF");
    qv_test::WriteFile(Www() + "a.txt", "text");
    unsigned short plain = qv_test::FreePort();
    // The false asks for the plain server, which runs beside the fixture's WebDAV server on a port
    // of its own.
    Network().StartWeb(qv_string(""), plain, false);
    // Ask and Get would reach the WebDAV server, so this helper opens a connection to the plain
    // port for each request.
    auto ask = [&](std::string const& request) {
        int fd = Connect(plain);
        Send(fd, request);
        return Next(fd);
    };
    // The file exists and the WebDAV server would deliver it, so this 404 comes from the plain
    // server not serving the music folder.
    EXPECT_EQ(404, ask("GET /My%20Music/a.wav HTTP/1.1\r\nHost: h\r\n\r\n").status);
    EXPECT_EQ("text", ask("GET /www/a.txt HTTP/1.1\r\nHost: h\r\n\r\n").body);
    Response options = ask("OPTIONS /www/ HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ("OPTIONS, GET, HEAD, POST, TRACE", options.Field("Allow"));
    EXPECT_FALSE(options.Has("Dav"));
    EXPECT_EQ("text/plain", options.Field("Content-type"));
    // The same method on the other server shows the contrast: the Dav fields appear and the list
    // of methods grows by the writing ones.
    Response dav = Get("/My%20Music/", "OPTIONS");
    EXPECT_EQ(200, dav.status);
    EXPECT_EQ("1,2", dav.Field("Dav"));
    EXPECT_EQ("DAV", dav.Field("Ms-Author-Via"));
    EXPECT_EQ("OPTIONS, PROPFIND, GET, HEAD, PROPPATCH, PUT, DELETE, COPY, MOVE, MKCOL, LOCK, "
              "UNLOCK, POST, TRACE",
              dav.Field("Allow"));
}

TEST_F(WebServerTest, ScriptBlocksAreReplacedByTheStringTheyReturn) {
    // A block must return a string. The number 12, a syntax error and access to a member of null
    // are three different ways to fail, and they share one outcome: the error text in the body and
    // status 500. Tags that form no block, with the end missing or standing before the start, stay
    // in the page as plain text and the status remains 200.
    struct Case {
        char const* page;
        char const* expanded;
        int status;
    } const cases[] = {
        {"a<%QV_EXECUTE%>return \"abc\";<%QV_ENDEXECUTE%>z", "aabcz", 200},
        {"<%QV_EXECUTE%>return this.Name;<%QV_ENDEXECUTE%>", "quorvane", 200},
        {"[<%QV_EXECUTE%>return 12;<%QV_ENDEXECUTE%>]", "[HTTP Error 500 - Internal server error]", 500},
        {"[<%QV_EXECUTE%>return (;<%QV_ENDEXECUTE%>]", "[HTTP Error 500 - Internal server error]", 500},
        {"[<%QV_EXECUTE%>x = null; return x.y;<%QV_ENDEXECUTE%>]",
         "[HTTP Error 500 - Internal server error]", 500},
        // A block's own output is not run again; the next block is found after it.
        {"<%QV_EXECUTE%>return \"<%QV_EXECUTE%>\";<%QV_ENDEXECUTE%>-"
         "<%QV_EXECUTE%>return \"b\";<%QV_ENDEXECUTE%>",
         "<%QV_EXECUTE%>-b", 200},
        {"x<%QV_EXECUTE%>return \"never\";", "x<%QV_EXECUTE%>return \"never\";", 200},
        {"<%QV_ENDEXECUTE%><%QV_EXECUTE%>", "<%QV_ENDEXECUTE%><%QV_EXECUTE%>", 200},
    };
    for (Case const& c : cases) {
        Response response = Page(c.page);
        EXPECT_EQ(c.expanded, response.body) << c.page;
        EXPECT_EQ(c.status, response.status) << c.page;
    }
}

TEST_F(WebServerTest, TheFirstMusicTagBecomesTheListOfSongsWithEscapedNames) {
    // One name has a space, one has the five characters with a meaning in HTML, and one starts
    // with a dot and must not be listed.
    for (char const* name : {"My Song.wav", "<b>&\"'.wav", ".hidden.wav"})
        qv_test::WriteFile(Music() + name, "RIFF");
    std::filesystem::create_directories(Music() + "folder");
    std::string body = Page("<%QV_MUSIC_FILES%>|<%QV_MUSIC_FILES%>").body;
    // The bar separates the two tags. No file name contains one, so the first bar found is the
    // page's own and what stands before it is the expanded list.
    size_t bar = body.find('|');
    ASSERT_NE(std::string::npos, bar);
    EXPECT_EQ("|<%QV_MUSIC_FILES%>", body.substr(bar));
    std::string list = body.substr(0, bar);
    EXPECT_EQ(0u, list.find("<ul class=\"filelist\">\n"));
    // The entries are searched for one by one because their order is not part of the promise.
    EXPECT_NE(std::string::npos, list.find("\t<li class=\"file\">My&nbsp;Song.wav</li>\n"));
    EXPECT_NE(std::string::npos,
              list.find("\t<li class=\"file\">&lt;b&gt;&amp;&quot;&#39;.wav</li>\n"));
    EXPECT_EQ(std::string::npos, list.find("hidden"));
    EXPECT_EQ(std::string::npos, list.find("folder"));
    // "</ul>\n" has 6 characters, so finding it at size minus 6 means that nothing follows the
    // list.
    EXPECT_EQ(list.size() - 6, list.rfind("</ul>\n"));
}

TEST_F(WebServerTest, FilesOutsideWwwAndNonTextFilesAreStreamedUnchanged) {
    std::string tags = "<%QV_MUSIC_FILES%><%QV_EXECUTE%>return \"x\";<%QV_ENDEXECUTE%>";
    // Each file meets just one of the two conditions for expansion: notes.txt is text but lies
    // outside www, and data.bin lies in www but is not text. Both must therefore come back byte
    // for byte.
    qv_test::WriteFile(Music() + "notes.txt", tags);
    qv_test::WriteFile(Www() + "data.bin", tags);
    Response text = Get("/My%20Music/notes.txt");
    EXPECT_EQ(tags, text.body);
    EXPECT_EQ("text/plain", text.Field("Content-type"));
    Response binary = Get("/www/data.bin");
    EXPECT_EQ(tags, binary.body);
    EXPECT_EQ("octet/stream", binary.Field("Content-type"));
    // HEAD of a page announces the page as stored.
    qv_test::WriteFile(Www() + "page.html", "<%QV_MUSIC_FILES%>");
    // The tag itself is 18 characters long. A GET would send the expanded list instead, so the two
    // lengths differ for a page with templates.
    EXPECT_EQ("18", Get("/www/page.html", "HEAD").Field("Content-Length"));
}

TEST_F(WebServerTest, DeleteAnswersSuccessOnlyWhenSomethingWasDeleted) {
    qv_test::WriteFile(Music() + "a.wav", "RIFF");
    // The folder holds a visible and a hidden file; the delete has to remove both, or the folder
    // could not go.
    Put(Music() + "album/one.wav", "RIFF");
    Put(Music() + "album/.cover", "jpg");
    qv_test::WriteFile(Www() + "index.html", "home");
    EXPECT_EQ(200, Get("/My%20Music/a.wav", "DELETE").status);
    EXPECT_FALSE(qv_test::Exists(Music() + "a.wav"));
    // A successful delete is reported as a transfer. The failed repeat below leaves the count at
    // 1, and the album raises it by one only, whatever number of files it held.
    EXPECT_EQ(1, Transfers());
    EXPECT_EQ(404, Get("/My%20Music/a.wav", "DELETE").status);
    EXPECT_EQ(1, Transfers());
    EXPECT_EQ(200, Get("/My%20Music/album/", "DELETE").status);
    EXPECT_FALSE(qv_test::Exists(Music() + "album"));
    EXPECT_EQ(2, Transfers());
    // The music folder itself and files below www are protected: the answer is 403 and they must
    // still exist afterwards.
    EXPECT_EQ(403, Get("/My%20Music/", "DELETE").status);
    EXPECT_EQ(403, Get("/www/index.html", "DELETE").status);
    EXPECT_TRUE(qv_test::Exists(Music()));
    EXPECT_TRUE(qv_test::Exists(Www() + "index.html"));
}

TEST_F(WebServerTest, ALargeFileStreamsWhileOtherConnectionsAreServed) {
    qv_test::WriteFile(Www() + "big.png", std::string(1000000, 'p'));
    qv_test::WriteFile(Www() + "small.txt", "small");
    int big = Connect();
    // The large file is asked for first. In pieces of 65536 bytes it needs 16 passes, so the small
    // file can only arrive in between if the server does not finish one stream before it looks at
    // the next connection.
    Send(big, "GET /www/big.png HTTP/1.1\r\nHost: h\r\n\r\n");
    int small = Connect();
    Send(small, "GET /www/small.txt HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ("small", Next(small).body);
    // Still 1 after the small answer, which proves that the large stream had not simply ended
    // earlier.
    EXPECT_EQ(1, Network().WebDAVServer()->PendingSends());
    Response image = Next(big);
    EXPECT_EQ("image/png", image.Field("Content-type"));
    EXPECT_EQ(std::string(1000000, 'p'), image.body);
}

TEST_F(WebServerTest, StartWebKeepsAServerThatExistsAndAppendsThePage) {
    qv_net_webdav* first = Network().WebDAVServer();
    // A WebDAV server already exists, so the new port is not used and the old object keeps
    // answering on m_port.
    Network().StartWeb(qv_string(""), qv_test::FreePort(), true);
    EXPECT_EQ(first, Network().WebDAVServer());
    EXPECT_EQ(first, Network().GetWebServerFromPort(m_port));
    EXPECT_EQ(nullptr, Network().GetWebServerFromPort(m_port + 1));
    std::string web = (char const*)qv::data.Web().Path();
    // The folder is appended to the current web path even though the flag concerns the other
    // server. The path is shared: the page put below "sub/" is then delivered by the WebDAV server
    // on m_port.
    Network().StartWeb(qv_string("sub/"), qv_test::FreePort(), false);
    EXPECT_EQ(web + "sub/", (char const*)qv::data.Web().Path());
    Put(web + "sub/index.html", "below");
    EXPECT_EQ("below", Get("/www/").body);
    Network().StartWeb(qv_string(""), 0, false);
    // 70000 is above 65535, the highest port number. The range is checked although a WebDAV server
    // is already running and the port would not be needed.
    Network().StartWeb(qv_string(""), 70000, true);
    EXPECT_TRUE(m_log.Contains("network: web server port out of range: 70000\n"));
}

TEST_F(WebServerTest, StopWebClosesTheConnectionsOfTheServersItStops) {
    qv_test::WriteFile(Music() + "big.bin", std::string(1000000, 'b'));
    unsigned short plain = qv_test::FreePort();
    Network().StartWeb(qv_string(""), plain, false);
    // The two connections are stopped in different states: this one in the middle of a 1000000
    // byte stream, the plain one idle after an answered request.
    int dav = Connect();
    Send(dav, "GET /My%20Music/big.bin HTTP/1.1\r\nHost: h\r\n\r\n");
    int web = Connect(plain);
    Send(web, "GET /www/ HTTP/1.1\r\nHost: h\r\n\r\n");
    Next(web);
    // False stops the plain server only. The other keeps its connection and its unfinished stream,
    // which the pending count of 1 confirms.
    Network().StopWeb(false);
    EXPECT_EQ(nullptr, Network().WebServer());
    EXPECT_TRUE(ClosedByServer(web));
    EXPECT_NE(nullptr, Network().WebDAVServer());
    EXPECT_EQ(1, Network().WebDAVServer()->PendingSends());
    Network().StopWeb(true);
    EXPECT_EQ(nullptr, Network().WebDAVServer());
    EXPECT_TRUE(ClosedByServer(dav));
    EXPECT_TRUE(Until([&] { return Connections() == 0; }));
    // A failed connect shows that the listening socket is gone too, and not only the accepted
    // connections.
    EXPECT_LT(Connect(m_port), 0);
}

TEST_F(WebServerTest, AScriptThatStopsTheServerWhileItServesStopsItAfterThePoll) {
    // The callback runs while the server is still handling the DELETE that triggered it. Removing
    // the server at that moment would take it away from under its own running code, so the stop
    // has to wait until the poll is over.
    ASSERT_TRUE(qv_test::RunCode(
        *m_project, "this.FileTransferedCB = function() { this.Network.StopWeb(1); };"));
    qv_test::WriteFile(Music() + "a.wav", "RIFF");
    int fd = Connect();
    Send(fd, "DELETE /My%20Music/a.wav HTTP/1.1\r\nHost: h\r\n\r\n");
    // Send has already let the server work through the request, so the stop must be complete here
    // without a further pass.
    EXPECT_EQ(nullptr, Network().WebDAVServer());
    EXPECT_TRUE(ClosedByServer(fd));
    qv_test::WriteFile(Www() + "page.html",
                       "<%QV_EXECUTE%>this.Network.StopWeb(1); return \"bye\";<%QV_ENDEXECUTE%>");
    // Starting again on the same port works only if the stop released it. This time the stop comes
    // from a script block within a page, while its answer is still being built.
    Network().StartWeb(qv_string(""), m_port, true);
    fd = Connect();
    Send(fd, "GET /www/page.html HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(nullptr, Network().WebDAVServer());
}

}  // namespace
