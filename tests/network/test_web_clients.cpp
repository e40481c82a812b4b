// The sample game's web server against real clients: the player runs a copy of the sample with
// its kiosk on a free port of 127.0.0.1, and curl, cadaver, litmus and headless Chromium talk to
// it as they would on a phone's network. Every client run is bounded in time.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_text.h"
#include "process.h"
#include "sample_bundle.h"
#include "temp_folder.h"

namespace {

// The status stays -1 and the output empty when the shell could not be started, which a caller can
// tell apart from a client that ran and exited with 0.
struct ClientRun {
    int status = -1;
    std::string output;
};

// Google Test builds a new fixture object for each test, so each one has its own player process,
// bundle folder and count of client runs. SetUp must have seen the server's log line before a test
// body may call Client, and TearDown ends the player again.
class WebClients : public ::testing::Test {
protected:
    void SetUp() override {
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The port goes in as 0 and is read after this call, by the log check below and by Url.
        // The slash added at the end lets the other paths be made by plain appending.
        m_bundle = qv_test::SampleBundle(std::string(QV_FIXTURES) + "/../../data", name, m_port) + "/";
        // The copy merges into whatever www folder the bundle already has. Without
        // overwrite_existing, a page present in both places would raise an error here.
        std::filesystem::copy(std::string(QV_FIXTURES) + "/www", m_bundle + "data/www",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
        m_log = m_bundle + "player.log";
        std::string const settings = m_bundle + "quorvane.settings";
        // The bundle setting is written without its closing slash, which substr cuts off again,
        // while the documents folder keeps its own. The log path is the one that Log reads back.
        qv_test::WriteFile(settings, "bundle = " + m_bundle.substr(0, m_bundle.size() - 1) +
                                         "\ndocuments = " + m_bundle + "Documents/\nlog = " +
                                         m_log + "\nunique_id = test-device\n");
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs. The null driver
        // lets OpenAL Soft play into nothing, so no sound device is needed.
        ASSERT_TRUE(m_player.Start(qv_test::ProgramFolder() + "quorvane",
                                   {"--headless", "--settings", settings}, {"ALSOFT_DRIVERS=null"}));
        // The player starts in the background, so this line in its log is the sign that the port
        // answers. A client started sooner could find its connection refused.
        ASSERT_TRUE(LogHas("brindle: pages and music served on port " + std::to_string(m_port)))
            << Log() << m_player.Output();
    }

    void TearDown() override {
        // Stopping is part of each test: the player has 30 seconds after SIGTERM to end with
        // status 0, or the test fails even if the client's own checks held.
        m_player.Signal(SIGTERM);
        EXPECT_EQ(0, m_player.Wait(30)) << m_player.Output();
    }

    std::string Log() { return qv_test::ReadFile(m_log); }

    // Whether the player's log holds the text (at most `count` times less) within the time.
    bool LogHas(std::string const& text, double seconds = 20) {
        // The seconds become whole milliseconds, so 0.5 gives 500. The steady clock keeps the wait
        // right when the system time is changed.
        auto const deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(long(seconds * 1000));
        // Each round reads the whole log from its start, so text written before the call counts at
        // once. The deadline is looked at after a failed search, which means that even a time of 0
        // searches once.
        while (Log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The path must begin with a slash and be percent-encoded already, as in "/My%20Music/",
    // because nothing is encoded here.
    std::string Url(std::string const& path) {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // This is the folder on disk behind the address /My%20Music/. Its closing slash lets a file
    // name follow directly.
    std::string Music() { return m_bundle + "Documents/My Music/"; }

    // A client program run to its end (at most `seconds`), with the text on its standard input,
    // in its own working folder and home.
    // Its error output is dropped when `quiet` (a browser's is all about the missing desktop).
    ClientRun Client(std::string const& program, std::vector<std::string> const& arguments,
                     std::string const& input = "", double seconds = 60, bool quiet = false,
                     std::vector<std::string> environment = {}) {
        // The counter is raised before use, so the runs of one test get home_1, home_2 and so on,
        // and no client sees files or settings that an earlier one left in its home.
        std::string const home = qv_test::FreshFolder("home_" + std::to_string(++m_runs));
        // With exec the client takes the shell's place, so the status waited for is the client's
        // own.
        std::string command = "cd '" + home + "' && exec " + program;
        // Single quotes bring spaces, asterisks and backslashes to the client unchanged. An
        // argument must not hold a single quote itself, since that would end the quoting.
        for (std::string const& argument : arguments) command += " '" + argument + "'";
        if (quiet) command += " 2>/dev/null";
        environment.insert(environment.end(), {"HOME=" + home, "http_proxy=", "https_proxy=",
                                               "HTTP_PROXY=", "no_proxy=*"});
        qv_test::Process process;
        ClientRun run;
        if (!process.Start("/bin/sh", {"-c", command}, environment)) return run;
        // The input is closed even when it is empty, so a client that reads its standard input
        // meets the end of it instead of waiting for more.
        process.Write(input);
        process.CloseInput();
        run.status = process.Wait(seconds);
        run.output = process.Output();
        return run;
    }

    // The common options go in front of the caller's. The empty "Expect:" header stops curl from
    // asking for a 100 Continue before larger uploads, and --show-error brings back the error
    // messages that --silent would hide. Curl's own limit of 30 seconds lies below the 60 of
    // Client, so curl gives up first and can say why.
    ClientRun Curl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--silent", "--show-error", "--noproxy", "*",
                                             "--max-time", "30", "-H", "Expect:"});
        return Client("/usr/bin/curl", arguments);
    }

    // The status of a curl request.
    int Status(std::vector<std::string> arguments) {
        // The body is thrown away and curl writes just the status code, which atoi turns into a
        // number. When no answer came curl writes 000, which reads as 0 and matches none of the
        // expected codes. Redirects are not followed, so a 301 is reported as such.
        arguments.insert(arguments.begin(), {"--output", "/dev/null", "--write-out", "%{http_code}"});
        return std::atoi(Curl(arguments).output.c_str());
    }

    // Ends in a slash, which Music and the paths in SetUp count on.
    std::string m_bundle;
    unsigned short m_port = 0;
    std::string m_log;
    qv_test::Process m_player;
    int m_runs = 0;
};

// Makes test data that shows lost, doubled or shifted bytes. With step 13 the bytes run 11, 24, 37
// and so on, and at index 19 the value 258 wraps to 2. An odd step goes through all 256 values
// before it repeats, so NUL and line ends are among them and a transfer that treats the data as
// text would alter it.
std::string Pattern(size_t size, int step) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * step + 11) & 255);
    return bytes;
}

TEST_F(WebClients, CurlGetsPutsUploadsAndDeletes) {
    std::string const dir = qv_test::FreshFolder("curl_files");
    std::string const song = Pattern(300000, 13);  // larger than the receive buffer
    qv_test::WriteFile(dir + "song.wav", song);

    // With -T curl sends a PUT, here with a Content-Length. The next request sends the same file
    // in chunks without a length, so both ways of finding the end of a body are used.
    EXPECT_EQ(201, Status({"-T", dir + "song.wav", Url("/My%20Music/plain.wav")}));
    EXPECT_EQ(201, Status({"-T", dir + "song.wav", "-H", "Transfer-Encoding: chunked",
                           Url("/My%20Music/chunked.wav")}));
    // The form names the file by a full Windows path. The loop below looks for it as "Form
    // Song.wav", so the folders in front must have been dropped.
    EXPECT_EQ(301, Status({"-F", "song=@" + dir + "song.wav;filename=C:\\Music\\Form Song.wav",
                           Url("/My%20Music/")}));
    // The game logs the change apart from the replies to curl, hence a wait and not a single look.
    // One such line is enough for all three uploads.
    EXPECT_TRUE(LogHas("brindle: the music folder changed"));
    for (char const* name : {"plain.wav", "chunked.wav", "Form Song.wav"})
        EXPECT_EQ(song, qv_test::ReadFile(Music() + name)) << name;

    // What went up comes down byte for byte, streamed in pieces.
    ClientRun get = Curl({"--output", dir + "back.wav", Url("/My%20Music/chunked.wav")});
    EXPECT_EQ(0, get.status) << get.output;
    EXPECT_EQ(song, qv_test::ReadFile(dir + "back.wav"));
    // The line end belongs to the searched text, so a longer number such as 3000000 would not
    // match.
    ClientRun head = Curl({"--head", Url("/My%20Music/plain.wav")});
    EXPECT_NE(std::string::npos, head.output.find("Content-Length: 300000\r\n")) << head.output;
    EXPECT_NE(std::string::npos, head.output.find("Server: QV Webserver\r\n"));
    // The root address answers with a redirect, which --location follows to the page itself. The
    // page writes the space in a file name as &nbsp;.
    ClientRun page = Curl({"--location", Url("/")});
    EXPECT_NE(std::string::npos, page.output.find("<li class=\"file\">Form&nbsp;Song.wav</li>"))
        << page.output;
    EXPECT_NE(std::string::npos, page.output.find("<h1>Brindle music</h1>"));

    // The same request is sent twice: the first removes the file, so the second has to report it
    // as not found.
    EXPECT_EQ(200, Status({"-X", "DELETE", Url("/My%20Music/plain.wav")}));
    EXPECT_EQ(404, Status({"-X", "DELETE", Url("/My%20Music/plain.wav")}));
    EXPECT_FALSE(qv_test::Exists(Music() + "plain.wav"));
    // Curl would fold the ".." away before sending. With --path-as-is it reaches the server, and
    // the 403 is the server's own answer.
    EXPECT_EQ(403, Status({"--path-as-is", Url("/My%20Music/../player.log")}));
    // The www folder is served for reading, so an upload into it is refused.
    EXPECT_EQ(403, Status({"-T", dir + "song.wav", Url("/www/song.wav")}));
}

TEST_F(WebClients, CurlSpeaksTheWebDavMethods) {
    // These six bytes are the length that the PROPFIND further down expects, and the text by which
    // the copied and moved files are known again.
    qv_test::WriteFile(Music() + "a.wav", "RIFF a");
    // The Dav field is a response header, which --include adds to the output.
    ClientRun options = Curl({"-X", "OPTIONS", "--include", Url("/My%20Music/")});
    EXPECT_NE(std::string::npos, options.output.find("Dav: 1,2\r\n")) << options.output;
    // Depth 1 asks for the folder together with its direct members, so a.wav must be listed. The
    // next request uses Depth 0 and asks for one property of the file alone.
    ClientRun list = Curl({"-X", "PROPFIND", "-H", "Depth: 1", Url("/My%20Music/")});
    EXPECT_NE(std::string::npos, list.output.find("<D:href>/My%20Music/a.wav</D:href>")) << list.output;
    ClientRun one = Curl({"-X", "PROPFIND", "-H", "Depth: 0", "--data-binary",
                    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/></D:prop></D:propfind>",
                    Url("/My%20Music/a.wav")});
    EXPECT_NE(std::string::npos, one.output.find("<D:getcontentlength>6</D:getcontentlength>"))
        << one.output;
    ClientRun patch = Curl({"-X", "PROPPATCH", "--data-binary",
                      "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x:y xmlns:x=\"u\">1</x:y>"
                      "</D:prop></D:set></D:propertyupdate>",
                      Url("/My%20Music/a.wav")});
    EXPECT_NE(std::string::npos, patch.output.find("HTTP/1.1 200 OK")) << patch.output;
    // The order matters from here on: the album folder must exist before the copy into it, and the
    // copy must come before the move, which takes a.wav away.
    EXPECT_EQ(201, Status({"-X", "MKCOL", Url("/My%20Music/album/")}));
    EXPECT_EQ(201, Status({"-X", "COPY", "-H", "Destination: " + Url("/My%20Music/album/b.wav"),
                           Url("/My%20Music/a.wav")}));
    EXPECT_EQ(201, Status({"-X", "MOVE", "-H", "Destination: " + Url("/My%20Music/c.wav"),
                           Url("/My%20Music/a.wav")}));
    EXPECT_EQ("RIFF a", qv_test::ReadFile(Music() + "album/b.wav"));
    EXPECT_EQ("RIFF a", qv_test::ReadFile(Music() + "c.wav"));
    ClientRun lock = Curl({"-X", "LOCK", "--data-binary",
                     "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
                     "<D:locktype><D:write/></D:locktype><D:owner><D:href>me</D:href></D:owner>"
                     "</D:lockinfo>",
                     Url("/My%20Music/c.wav")});
    // The token differs from run to run, so just its form is checked: "urn:" and then 36 letters
    // from a to y.
    EXPECT_TRUE(std::regex_search(lock.output, std::regex("<D:href>urn:[a-y]{36}</D:href>")))
        << lock.output;
    EXPECT_EQ(204, Status({"-X", "UNLOCK", Url("/My%20Music/c.wav")}));
    // The folder still holds b.wav, so this also checks that a folder is deleted along with its
    // contents.
    EXPECT_EQ(200, Status({"-X", "DELETE", Url("/My%20Music/album/")}));
    EXPECT_FALSE(qv_test::Exists(Music() + "album"));
}

TEST_F(WebClients, CadaverManagesTheMusicFolder) {
    std::string const dir = qv_test::FreshFolder("cadaver_files");
    std::string const song = Pattern(200000, 7);
    qv_test::WriteFile(dir + "tune.wav", song);
    // Cadaver takes these commands from its standard input, one a line. The download comes before
    // the move, which removes tune.wav from the top folder, and mkcol comes before the two
    // commands that put files into the set folder.
    ClientRun run = Client("/usr/bin/cadaver", {Url("/My%20Music/")},
                     "put " + dir + "tune.wav\n"
                     "ls\n"
                     "get tune.wav " + dir + "back.wav\n"
                     "mkcol set\n"
                     "copy tune.wav set/copy.wav\n"
                     "move tune.wav set/moved.wav\n"
                     "ls set\n"
                     "delete set/copy.wav\n"
                     "lock set/moved.wav\n"
                     "quit\n");
    std::string const& out = run.output;
    EXPECT_EQ(0, run.status) << out;
    // Each message is searched for in the whole output, so their order is not checked. The files
    // compared at the end show what the commands really did.
    for (char const* line : {"to `/My%20Music/tune.wav': [", "Listing collection `/My Music/': succeeded.",
                             "Downloading `/My Music/tune.wav' to ", "Creating `set': succeeded.",
                             "Copying `/My Music/tune.wav' to `/My Music/set/copy.wav':  succeeded.",
                             "Moving `/My Music/tune.wav' to `/My Music/set/moved.wav':  succeeded.",
                             "Listing collection `/My Music/set/': succeeded.",
                             "Deleting `set/copy.wav': succeeded."})
        EXPECT_NE(std::string::npos, out.find(line)) << line << "\n" << out;
    EXPECT_NE(std::string::npos, out.find("tune.wav")) << out;
    // The lock answer carries no lock that the client can take.
    EXPECT_NE(std::string::npos, out.find("Locking `set/moved.wav': failed:")) << out;
    EXPECT_NE(std::string::npos, out.find("Response missing activelock")) << out;
    EXPECT_EQ(song, qv_test::ReadFile(dir + "back.wav"));
    EXPECT_EQ(song, qv_test::ReadFile(Music() + "set/moved.wav"));
    EXPECT_FALSE(qv_test::Exists(Music() + "set/copy.wav"));
    EXPECT_FALSE(qv_test::Exists(Music() + "tune.wav"));
}

// litmus's results: "suite number name" of each test, with its outcome.
std::map<std::string, std::string> LitmusResults(std::string const& output) {
    std::map<std::string, std::string> results;
    // A line such as "-> running `basic':" opens a suite, and its name goes in front of the tests
    // that follow, since numbers and names like "0 init" occur in several suites.
    std::regex const suite("-> running `([a-z]+)'");
    // A match is either a test's number and name, in groups 1 and 2, or an outcome, in group 3. A
    // line such as "0. init........ pass" gives one of each, and "basic 0 init" is stored as
    // "pass".
    std::regex const token("([0-9]+)\\. ([A-Za-z0-9_]+)\\.*|\\b(pass|FAIL|SKIPPED)\\b");
    // Both names outlive a line, so an outcome printed on a later line, after a warning for
    // instance, still goes to the test named last.
    std::string current, test;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, suite)) current = match[1];
        for (std::sregex_iterator it(line.begin(), line.end(), token), end; it != end; ++it) {
            // The first outcome after a name counts and later ones are passed over. An outcome
            // word before the first test name is ignored.
            if ((*it)[2].matched)
                test = current + " " + (*it)[1].str() + " " + (*it)[2].str();
            else if (!test.empty() && !results.count(test))
                results[test] = (*it)[3];
        }
    }
    return results;
}

TEST_F(WebClients, LitmusRunsToItsEndWithTheServerAlive) {
    // With -k litmus goes on to the next suite after one has failed, and TESTS names the suites to
    // run. Four suites need more time than the usual 60 seconds.
    ClientRun run = Client("/usr/bin/litmus", {"-k", Url("/My%20Music/")}, "", 240, false,
                           {"TESTS=basic copymove props locks"});
    // Other exit statuses are let through, because litmus reports failed tests in its status and
    // the expected set below has gaps, such as copymove 4 and 5.
    ASSERT_NE(-1, run.status) << run.output;
    std::map<std::string, std::string> results = LitmusResults(run.output);
    // Litmus prints a summary when a suite is through, so these lines show that none broke off
    // half way.
    for (char const* suite : {"basic", "copymove", "props", "locks"})
        EXPECT_NE(std::string::npos, run.output.find(std::string("<- summary for `") + suite + "'"))
            << suite << "\n" << run.output;
    std::set<std::string> passed;
    for (auto const& result : results)
        if (result.second == "pass") passed.insert(result.first);
    // The two sets must be equal, so the test fails when a listed test no longer passes and also
    // when an unlisted one begins to. Either change calls for a new list here.
    std::set<std::string> const expected = {
        "basic 0 init", "basic 1 begin", "basic 2 options", "basic 3 put_get",
        "basic 4 put_get_utf8_segment", "basic 5 put_no_parent", "basic 6 mkcol_over_plain",
        "basic 7 delete", "basic 8 delete_null", "basic 9 delete_fragment", "basic 10 mkcol",
        "basic 11 mkcol_again", "basic 12 delete_coll", "basic 13 mkcol_no_parent",
        "basic 14 mkcol_with_body", "basic 15 finish",
        "copymove 0 init", "copymove 1 begin", "copymove 2 copy_init", "copymove 3 copy_simple",
        "copymove 6 copy_cleanup", "copymove 11 move_cleanup", "copymove 12 finish",
        "props 0 init", "props 1 begin", "props 2 propfind_invalid", "props 4 propfind_d0",
        "props 5 propinit", "props 6 propset", "props 8 propextended", "props 9 propmove",
        "props 15 propnullns", "props 17 prophighunicode", "props 21 propsetremove",
        "props 22 propget", "props 23 propvalnspace", "props 24 propwformed", "props 25 propinit",
        "props 26 propmanyns", "props 28 propcleanup", "props 29 finish",
        "locks 0 init", "locks 1 begin", "locks 2 options", "locks 3 precond",
        "locks 4 init_locks", "locks 5 put", "locks 31 prep_collection", "locks 40 finish",
    };
    EXPECT_EQ(expected, passed) << run.output;
    // The server is still there and answers.
    EXPECT_EQ(301, Status({Url("/")}));
}

// Headless Chromium with a fresh profile that reaches nothing but this server.
std::vector<std::string> Chromium(std::string const& profile) {
    // The resolver rules let all host names fail except 127.0.0.1. Their spaces survive the shell
    // because Client quotes each argument. Chromium's sandbox and /dev/shm are often unusable
    // inside containers, so both are left out.
    return {"--headless", "--no-sandbox", "--disable-background-networking",
            "--disable-component-update", "--no-first-run", "--disable-gpu",
            "--disable-dev-shm-usage", "--no-proxy-server",
            "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
            "--user-data-dir=" + profile};
}

TEST_F(WebClients, ABrowserListsTheSongsAndUploadsOne) {
    qv_test::WriteFile(Music() + "Evening Song.wav", "RIFF");
    std::vector<std::string> list = Chromium(qv_test::FreshFolder("chromium_list"));
    // Chromium prints the page as it stands after loading and then ends, so the checks below
    // search the parsed document and not the bytes sent.
    list.insert(list.end(), {"--dump-dom", Url("/")});
    ClientRun page = Client("/usr/bin/chromium", list, "", 90, true);
    EXPECT_EQ(0, page.status) << page.output;
    EXPECT_NE(std::string::npos, page.output.find("<li class=\"file\">Evening&nbsp;Song.wav</li>"))
        << page.output;
    EXPECT_NE(std::string::npos, page.output.find("<title>Brindle music</title>"));

    std::vector<std::string> upload = Chromium(qv_test::FreshFolder("chromium_upload"));
    // The virtual time budget lets the page's timers and requests run for up to 15000 milliseconds
    // of the page's own clock before the document is printed. Without it the state could be
    // printed before the upload is done.
    upload.insert(upload.end(), {"--virtual-time-budget=15000", "--dump-dom", Url("/www/upload.html")});
    ClientRun sent = Client("/usr/bin/chromium", upload, "", 90, true);
    EXPECT_NE(std::string::npos, sent.output.find("<p id=\"state\">sent 200 " + Url("/www") + "</p>"))
        << sent.output;
    std::string const song = qv_test::ReadFile(Music() + "browser song.wav");
    // The size has to be settled first: the loop below runs over the bytes that are there, so an
    // empty or shortened file would pass it.
    ASSERT_EQ(300000u, song.size());
    bool whole = true;
    // The expected bytes are 3, 10, 17 and so on, and at index 37 the value 262 wraps to 6. The
    // cast is needed where char is signed, since bytes above 127 would be negative and never
    // equal. The loop stops at the first wrong byte.
    for (size_t i = 0; i < song.size() && whole; ++i) whole = (unsigned char)song[i] == ((7 * i + 3) & 255);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(LogHas("brindle: the music folder changed"));
}

}  // namespace
