// The WebDAV methods on the music folder: PROPFIND listings and properties, PROPPATCH, MKCOL,
// COPY and MOVE within one folder (never onto or into themselves), and LOCK's unstored lock.
#include <tinyxml.h>

#include <regex>

#include "web_fixture.h"

namespace {

using web_test::Response;

// One D:response of a multistatus body: its href, and per property name its status and the
// element itself.
struct Entry {
    // Kept percent-encoded as the server sent it, so the tests compare against "/My%20Music/" and
    // not against the decoded name.
    std::string href;
    // The key is the tag as written, prefix included, such as "D:displayname". A name that occurs
    // twice in one response keeps its later status and element. The element pointers are borrowed
    // from the fixture's document.
    std::map<std::string, std::pair<std::string, TiXmlElement const*>> properties;

    // An empty result has two causes: the property is absent, or its element holds no text.
    // Status() tells them apart, since it is empty just for an absent name.
    std::string Text(std::string const& name) const {
        auto found = properties.find(name);
        if (found == properties.end() || !found->second.second->GetText()) return std::string();
        return found->second.second->GetText();
    }
    std::string Status(std::string const& name) const {
        auto found = properties.find(name);
        return found == properties.end() ? std::string() : found->second.first;
    }
    // A file may carry an empty D:resourcetype, so the test is for the D:collection child and not
    // for the property alone.
    bool Collection() const {
        auto found = properties.find("D:resourcetype");
        return found != properties.end() &&
               found->second.second->FirstChildElement("D:collection") != nullptr;
    }
};

// Puts a request builder and a multistatus parser on top of the socket client. One parsed document
// is held at a time and shared by every call of Entries().
class WebDavTest : public web_test::WebTest {
protected:
    // The blank line that ends the header is added straight after the fields, so each line passed
    // in fields must bring its own "\r\n". Content-Length is sent only with a body, and each call
    // uses a connection of its own.
    Response Dav(std::string const& method, std::string const& path, std::string const& body = "",
                 std::string const& fields = "") {
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: box\r\n" + fields;
        if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return Ask(request + "\r\n" + body);
    }

    // The entries of a multistatus body, in order (the document stays alive in the test).
    std::vector<Entry> Entries(Response const& response) {
        // Replacing the document frees the elements that the entries of an earlier call point to,
        // so a test must finish reading one listing before it parses the next.
        m_document.reset(new TiXmlDocument());
        m_document->Parse(response.body.c_str());
        std::vector<Entry> entries;
        TiXmlElement* root = m_document->RootElement();
        // An ASSERT cannot be used in a function that returns a value, so a wrong root is recorded
        // as a failure and a missing one also leaves by the explicit return below.
        EXPECT_TRUE(root && std::string(root->Value()) == "D:multistatus") << response.body;
        if (!root) return entries;
        EXPECT_STREQ("DAV:", root->Attribute("xmlns:D"));
        for (TiXmlElement* r = root->FirstChildElement("D:response"); r;
             r = r->NextSiblingElement("D:response")) {
            Entry entry;
            // The loop relies on the shape of a multistatus: an href with text in every response,
            // and a status and a prop in every propstat.
            entry.href = r->FirstChildElement("D:href")->GetText();
            for (TiXmlElement* stat = r->FirstChildElement("D:propstat"); stat;
                 stat = stat->NextSiblingElement("D:propstat")) {
                // One propstat groups all properties that share a status. Its status is copied to
                // each of them, so 200 and 404 groups end up in one map that is looked up by name.
                std::string status = stat->FirstChildElement("D:status")->GetText();
                for (TiXmlElement* p = stat->FirstChildElement("D:prop")->FirstChildElement(); p;
                     p = p->NextSiblingElement())
                    entry.properties[p->Value()] = {status, p};
            }
            entries.push_back(entry);
        }
        return entries;
    }

    std::unique_ptr<TiXmlDocument> m_document;
};

// Order is kept, so comparing the result with a literal list checks the order of the listing as
// well as its contents.
std::vector<std::string> Hrefs(std::vector<Entry> const& entries) {
    std::vector<std::string> hrefs;
    for (Entry const& entry : entries) hrefs.push_back(entry.href);
    return hrefs;
}

TEST_F(WebDavTest, PropfindOfTheRootListsTheServedFoldersButWww) {
    Response response = Dav("PROPFIND", "/", "", "Depth: 1\r\n");
    EXPECT_EQ(207, response.status);
    EXPECT_EQ("application/xml; charset=\"utf-8\"", response.Field("Content-type"));
    EXPECT_EQ(0u, response.body.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus"));
    std::vector<Entry> entries = Entries(response);
    // SetUp creates the www folder and the server knows it, yet it must not show up here.
    EXPECT_EQ((std::vector<std::string>{"/", "/My%20Music/"}), Hrefs(entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_TRUE(entries[1].Collection());
    EXPECT_EQ("My Music", entries[1].Text("D:displayname"));

    // A second start, with the last argument false, must leave the music folder out of the root.
    // It listens on another port, which Dav() cannot reach because it uses m_port, so the request
    // is sent by hand.
    unsigned short plain = qv_test::FreePort();
    Network().StartWeb(qv_string(""), plain, false);
    int fd = Connect(plain);
    Send(fd, "PROPFIND / HTTP/1.1\r\nHost: h\r\nDepth: 1\r\n\r\n");
    EXPECT_EQ((std::vector<std::string>{"/"}), Hrefs(Entries(Next(fd))));
}

TEST_F(WebDavTest, PropfindOfTheMusicFolderListsItsEntriesWithTheNineProperties) {
    // The space in the name exercises the encoding of the href, and the 1000 bytes are the length
    // expected back below.
    Put(Music() + "a b.wav", std::string(1000, 'a'));
    Put(Music() + ".hidden", "h");
    Put(Music() + "album/one.wav", "1");
    // A dot name hides a directory as well as a file: five paths lie under the folder, but only
    // the folder itself, album and "a b.wav" are listed.
    std::filesystem::create_directories(Music() + ".secret");
    std::vector<Entry> entries = Entries(Dav("PROPFIND", "/My%20Music/", "", "Depth: 1\r\n"));
    std::vector<std::string> hrefs = Hrefs(entries);
    ASSERT_EQ(3u, hrefs.size());
    EXPECT_EQ("/My%20Music/", hrefs[0]);
    // By plain byte order "a b.wav" would precede "album", as a space sorts before 'l'. The
    // directory is expected ahead of the file all the same.
    EXPECT_EQ("/My%20Music/album/", hrefs[1]);
    EXPECT_EQ("/My%20Music/a%20b.wav", hrefs[2]);
    Entry const& song = entries[2];
    // The request had no body, so no property was named and the whole set comes back.
    EXPECT_EQ(9u, song.properties.size());
    for (auto const& property : song.properties)
        EXPECT_EQ("HTTP/1.1 200 OK", property.second.first) << property.first;
    EXPECT_EQ("1000", song.Text("D:getcontentlength"));
    EXPECT_EQ("application/octet-stream", song.Text("D:getcontenttype"));
    EXPECT_EQ("a b.wav", song.Text("D:displayname"));
    EXPECT_FALSE(song.Collection());
    EXPECT_EQ("\"2e30a-286-4b311493\"", song.Text("D:getetag"));
    // Times differ from run to run, so only their form is checked. regex_match has to match the
    // entire text, which rules out extra characters at either end.
    EXPECT_TRUE(std::regex_match(song.Text("D:creationdate"),
                                 std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-9:]{8}Z")));
    EXPECT_TRUE(std::regex_match(song.Text("D:getlastmodified"),
                                 std::regex("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} 20[0-9]{2} "
                                            "[0-9:]{8} GMT")));
    TiXmlElement const* locks = song.properties.at("D:supportedlock").second;
    TiXmlElement const* entry = locks->FirstChildElement("D:lockentry");
    ASSERT_NE(nullptr, entry);
    EXPECT_NE(nullptr, entry->FirstChildElement("D:lockscope")->FirstChildElement("D:exclusive"));
    entry = entry->NextSiblingElement("D:lockentry");
    ASSERT_NE(nullptr, entry);
    EXPECT_NE(nullptr, entry->FirstChildElement("D:lockscope")->FirstChildElement("D:shared"));
    Entry const& album = entries[1];
    EXPECT_TRUE(album.Collection());
    EXPECT_EQ("0", album.Text("D:getcontentlength"));
    EXPECT_EQ("httpd/unix-directory", album.Text("D:getcontenttype"));
    // The file and the directory carry the same ETag, so it cannot be used to tell resources or
    // their contents apart.
    EXPECT_EQ(song.Text("D:getetag"), album.Text("D:getetag"));
    EXPECT_EQ("My Music", entries[0].Text("D:displayname"));

    // Depth 0 describes the resource alone; a missing one is not found.
    std::vector<Entry> file = Entries(Dav("PROPFIND", "/My%20Music/a%20b.wav", "", "Depth: 0\r\n"));
    ASSERT_EQ(1u, file.size());
    EXPECT_EQ("/My%20Music/a%20b.wav", file[0].href);
    EXPECT_EQ("1000", file[0].Text("D:getcontentlength"));
    // Neither this request nor the next sends a Depth field; the answer to the next one shows that
    // the children are then listed too.
    EXPECT_EQ(404, Dav("PROPFIND", "/My%20Music/none.wav").status);
    // Below the folder, the listing is of the subdirectory.
    EXPECT_EQ((std::vector<std::string>{"/My%20Music/album/", "/My%20Music/album/one.wav"}),
              Hrefs(Entries(Dav("PROPFIND", "/My%20Music/album/"))));
}

TEST_F(WebDavTest, PropfindAnswersUnknownPropertiesNotFoundAndRefusesAllprop) {
    Put(Music() + "a.wav", "RIFF");
    std::string body = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                       "<D:displayname/><x:colour xmlns:x=\"urn:x\"/></D:prop></D:propfind>";
    std::vector<Entry> entries = Entries(Dav("PROPFIND", "/My%20Music/a.wav", body, "Depth: 0\r\n"));
    ASSERT_EQ(1u, entries.size());
    // A body that names properties limits the answer to those names: two here, not the nine of a
    // request without a body.
    EXPECT_EQ(2u, entries[0].properties.size());
    EXPECT_EQ("HTTP/1.1 200 OK", entries[0].Status("D:displayname"));
    // The requested resource is named after its folder.
    EXPECT_EQ("My Music", entries[0].Text("D:displayname"));
    // The request asked for x:colour in its own namespace. The answer carries the local name under
    // the D prefix, so that is the name to look up.
    EXPECT_EQ("HTTP/1.1 404 Not Found", entries[0].Status("D:colour"));
    struct Case {
        char const* body;
        int status;
    } const refused[] = {
        {"<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>", 400},
        {"<D:propfind xmlns:D=\"DAV:\"><D:propname/></D:propfind>", 400},
        {"<D:other xmlns:D=\"DAV:\"><D:prop/></D:other>", 400},
        {"<D:propfind", 400},
        {"not xml", 400},
    };
    // The cases cover well-formed XML of an unsupported kind, a wrong root, a tag cut short and
    // plain text. All must give the same status and no body.
    for (Case const& c : refused) {
        Response response = Dav("PROPFIND", "/My%20Music/", c.body);
        EXPECT_EQ(c.status, response.status) << c.body;
        EXPECT_EQ("", response.body) << c.body;
    }
}

TEST_F(WebDavTest, AnXmlBodyIsReadOnceItHasAllArrived) {
    std::string body = "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/></D:prop>"
                       "</D:propfind>";
    int fd = Connect();
    // Content-Length announces the whole body but only its first 20 bytes follow, so the server
    // has a complete header and an incomplete body.
    Send(fd, "PROPFIND /My%20Music/ HTTP/1.1\r\nHost: h\r\nDepth: 0\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 20));
    // Send() returns after the server has read what was sent, so silence here means that it waits
    // for the rest, not that it has yet to see the request.
    EXPECT_EQ("", Received(fd));
    // The rest of the body and a second request travel in one write. The server must end the body
    // exactly at Content-Length and keep the remaining bytes as the next request.
    Send(fd, body.substr(20) + "OPTIONS /My%20Music/ HTTP/1.1\r\nHost: h\r\n\r\n");
    Response response = Next(fd);
    EXPECT_EQ(207, response.status);
    EXPECT_EQ(1u, Entries(response).size());
    EXPECT_EQ(200, Next(fd).status);
}

TEST_F(WebDavTest, ProppatchAcknowledgesEveryNameWithoutStoringIt) {
    Put(Music() + "a.wav", "RIFF");
    std::string body = "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x:colour xmlns:x=\"u\">"
                       "red</x:colour><D:getcontentlength/></D:prop></D:set></D:propertyupdate>";
    Response response = Dav("PROPPATCH", "/My%20Music/a.wav", body);
    EXPECT_EQ(207, response.status);
    std::vector<Entry> entries = Entries(response);
    ASSERT_EQ(1u, entries.size());
    // PROPFIND answers 404 for this same name, while PROPPATCH reports success for it.
    EXPECT_EQ("HTTP/1.1 200 OK", entries[0].Status("D:colour"));
    // The value "red" is not echoed, and the 200 status above shows that the property is present
    // but empty.
    EXPECT_EQ("", entries[0].Text("D:colour"));
    // A property the server does know comes back with its real value: 4 is the size of "RIFF".
    EXPECT_EQ("4", entries[0].Text("D:getcontentlength"));
    EXPECT_EQ(400, Dav("PROPPATCH", "/My%20Music/a.wav").status);
    // A body with D:remove and no D:set is refused just like a missing body.
    EXPECT_EQ(400, Dav("PROPPATCH", "/My%20Music/a.wav",
                       "<D:propertyupdate xmlns:D=\"DAV:\"><D:remove><D:prop><D:x/></D:prop>"
                       "</D:remove></D:propertyupdate>")
                       .status);
}

TEST_F(WebDavTest, MkcolMakesOneDirectoryWhoseParentExists) {
    EXPECT_EQ(201, Dav("MKCOL", "/My%20Music/new/").status);
    EXPECT_TRUE(std::filesystem::is_directory(Music() + "new"));
    // The directory made by the first request is still there, so repeating the request conflicts.
    EXPECT_EQ(409, Dav("MKCOL", "/My%20Music/new/").status);
    EXPECT_EQ(409, Dav("MKCOL", "/My%20Music/a/b/").status);
    // The refused request for a/b must not leave the missing parent behind.
    EXPECT_FALSE(qv_test::Exists(Music() + "a"));
    EXPECT_EQ(415, Dav("MKCOL", "/My%20Music/body/", "<x/>").status);
    EXPECT_EQ(403, Dav("MKCOL", "/www/new/").status);
    EXPECT_FALSE(qv_test::Exists(Www() + "new"));
}

TEST_F(WebDavTest, CopyAndMoveStayInsideTheirFolderAndNeverOntoThemselves) {
    Put(Music() + "a.wav", "song a");
    Put(Music() + "album/one.wav", "one");
    // Builds a complete header line with its line end, as Dav() needs. A case with an empty string
    // instead sends no Destination at all and expects 400.
    auto to = [](std::string const& destination) { return "Destination: " + destination + "\r\n"; };
    // The cases run in order on one folder and depend on each other: the first MOVE takes a.wav
    // away, so the second finds no source, and the later ones start from b.wav.
    struct Case {
        char const* method;
        char const* path;
        std::string destination;
        int status;
    } const cases[] = {
        {"COPY", "/My%20Music/a.wav", to("http://any.host/My%20Music/c.wav"), 201},
        {"COPY", "/My%20Music/album/", to("http://h/My%20Music/copy/"), 201},
        {"COPY", "/My%20Music/a.wav", to("http://h/My%20Music/a.wav"), 403},
        {"COPY", "/My%20Music/album/", to("http://h/My%20Music/album/inner/"), 403},
        {"COPY", "/My%20Music/album", to("http://h/My%20Music/album/"), 403},
        {"COPY", "/My%20Music/", to("http://h/My%20Music/again/"), 403},
        {"COPY", "/My%20Music/a.wav", to("http://h/www/a.wav"), 403},
        {"COPY", "/My%20Music/a.wav", to("https://h/My%20Music/d.wav"), 400},
        {"COPY", "/My%20Music/a.wav", "", 400},
        {"COPY", "/My%20Music/none.wav", to("http://h/My%20Music/e.wav"), 403},
        {"MOVE", "/My%20Music/a.wav", to("http://h/My%20Music/b.wav"), 201},
        {"MOVE", "/My%20Music/a.wav", to("http://h/My%20Music/b.wav"), 403},
        {"MOVE", "/My%20Music/b.wav", to("http://h/My%20Music/../b.wav"), 403},
        {"MOVE", "/My%20Music/b.wav", to("http://h/My%20Music/%2E%2E/b.wav"), 403},
        {"MOVE", "/My%20Music/b.wav", to("http://h/My%20Music//tmp/b.wav"), 403},
        {"MOVE", "/My%20Music/", to("http://h/My%20Music/moved/"), 403},
        {"MOVE", "/www/index.html", to("http://h/www/other.html"), 403},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.status, Dav(c.method, c.path, "", c.destination).status)
            << c.method << " " << c.path << " " << c.destination;
    // c.wav was copied from a.wav before the move, so both it and b.wav hold the bytes of a file
    // that no longer exists under its first name.
    EXPECT_EQ("song a", qv_test::ReadFile(Music() + "c.wav"));
    EXPECT_EQ("song a", qv_test::ReadFile(Music() + "b.wav"));
    EXPECT_EQ("one", qv_test::ReadFile(Music() + "copy/one.wav"));
    EXPECT_EQ("one", qv_test::ReadFile(Music() + "album/one.wav"));
    EXPECT_FALSE(qv_test::Exists(Music() + "a.wav"));
    // A directory copied into itself must be refused before anything is created, or this folder
    // would remain.
    EXPECT_FALSE(qv_test::Exists(Music() + "album/inner"));
    // Both "../b.wav" and its "%2E%2E" spelling would land here, one level above the music folder.
    EXPECT_FALSE(qv_test::Exists(m_root + "Documents/b.wav"));
    // The log names the path relative to the folder, not the full Destination address.
    EXPECT_TRUE(m_log.Contains("webdav: refused path outside its folder: ../b.wav"));
}

TEST_F(WebDavTest, LockAnswersALockItDoesNotKeep) {
    std::string body = "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope>"
                       "<D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>"
                       "<D:owner><D:href>mailto:me</D:href></D:owner></D:lockinfo>";
    // The second round asks for the same exclusive lock again and must succeed as the first did,
    // which shows that nothing was kept. No test step creates a.wav, so the lock is also granted
    // for a file that does not exist.
    for (int round = 0; round < 2; ++round) {
        Response response = Dav("LOCK", "/My%20Music/a.wav", body);
        EXPECT_EQ(200, response.status);
        EXPECT_FALSE(response.Has("Content-type"));
        EXPECT_FALSE(response.Has("Lock-Token"));
        // The root of this answer is D:prop and not D:multistatus, so Entries() does not fit and
        // the body is parsed here.
        TiXmlDocument document;
        document.Parse(response.body.c_str());
        TiXmlElement* root = document.RootElement();
        ASSERT_NE(nullptr, root);
        EXPECT_STREQ("D:prop", root->Value());
        TiXmlElement* lock =
            root->FirstChildElement("D:lockdiscovery")->FirstChildElement("D:activelock");
        ASSERT_NE(nullptr, lock);
        std::vector<std::string> order;
        for (TiXmlElement* e = lock->FirstChildElement(); e; e = e->NextSiblingElement())
            order.push_back(e->Value());
        // The comparison fixes the sequence of the elements too, so reordering them in the answer
        // fails the test.
        EXPECT_EQ((std::vector<std::string>{"D:locktype", "D:lockscope", "D:depth", "D:owner",
                                            "D:timeout", "D:locktoken", "D:lockroot"}),
                  order);
        EXPECT_NE(nullptr, lock->FirstChildElement("D:lockscope")->FirstChildElement("D:exclusive"));
        EXPECT_STREQ("Second-604800", lock->FirstChildElement("D:timeout")->GetText());
        EXPECT_STREQ("mailto:me",
                     lock->FirstChildElement("D:owner")->FirstChildElement("D:href")->GetText());
        std::string token =
            lock->FirstChildElement("D:locktoken")->FirstChildElement("D:href")->GetText();
        // Only the form of the token is checked, "urn:" and 36 letters from a to y, so the two
        // rounds may give different ones.
        EXPECT_TRUE(std::regex_match(token, std::regex("urn:[a-y]{36}"))) << token;
        // The address is put together from the Host field that Dav() sends, "box", and the path of
        // the request.
        EXPECT_STREQ("http://box/My%20Music/a.wav",
                     lock->FirstChildElement("D:lockroot")->FirstChildElement("D:href")->GetText());
    }
    // A LOCK without a body is how a client refreshes a lock. It is accepted with an empty answer
    // although there is no lock to refresh.
    Response refresh = Dav("LOCK", "/My%20Music/a.wav");
    EXPECT_EQ(200, refresh.status);
    EXPECT_EQ("", refresh.body);
    // The owner is plain text here instead of a D:href, and that is what gets refused: the missing
    // scope alone is accepted below.
    EXPECT_EQ(400, Dav("LOCK", "/My%20Music/a.wav",
                       "<D:lockinfo xmlns:D=\"DAV:\"><D:owner>me</D:owner></D:lockinfo>")
                       .status);
    EXPECT_EQ(400, Dav("LOCK", "/My%20Music/a.wav", "<D:other xmlns:D=\"DAV:\"/>").status);
    Response scopeless = Dav("LOCK", "/My%20Music/a.wav", "<D:lockinfo xmlns:D=\"DAV:\"/>");
    EXPECT_EQ(200, scopeless.status);
    // This searches the raw text, so it depends on how an empty element is printed, with a space
    // before the slash.
    EXPECT_NE(std::string::npos, scopeless.body.find("<D:lockscope />"));
}

}  // namespace
