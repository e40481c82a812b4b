// The request pump and the platform's answers: what one tick serves after a completed pass and
// in which order, each request once, traced by the platform fakes; the picker, the song export
// and their failures; the in-app and external browser; Game Center. The controller runs without
// its update thread or timer: the test raises `needupdate` as a pass would and turns the main
// run loop itself, so the fakes' later answers come when the test says.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/MyViewController.h"
#include "core/qv_project.h"
#include "data/qv_data.h"
#include "desktop/game_center.h"
#include "desktop/music_library.h"
#include "desktop/promotion.h"
#include "desktop/run_loop.h"
#include "desktop/settings.h"
#include "file_text.h"
#include "log_capture.h"
#include "temp_folder.h"

namespace {

using Strings = std::vector<std::string>;

// SetUp writes this text to data/projects/brindle before it creates a project whose data is named
// "brindle". The script registers Typed as the handler for phrase changes, and the handler prints
// the keyboard's phrase.
char const kProject[] = R"(<?xml version="1.0"?>
<project>
  <code><![CDATA[
this.Typed = function() { print("typed " + this.Input.Keyboard.Phrase); };
this.Input.Keyboard.PhraseChangedScript("Typed");
]]></code>
</project>
)";

// A 16-bit song of `frames` frames: a tone on each channel.
void WriteSong(std::string const& path, int format, int rate, int channels, int frames,
               char const* title = nullptr, char const* artist = nullptr) {
    // The zeroed struct leaves the fields that libsndfile fills in for itself empty; for a file
    // opened to write, the caller supplies the rate, the channel count and the format.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion returns from the function it stands in, which is why this helper must
    // return void. It does not stop the calling test.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The tags go in before the samples so that libsndfile can place them ahead of the audio data.
    // The export test relies on them: they give its file the name "Artist - Title.wav".
    if (title) sf_set_string(file, SF_STR_TITLE, title);
    if (artist) sf_set_string(file, SF_STR_ARTIST, artist);
    // Samples are interleaved, so sample i belongs to frame i / channels and channel i % channels.
    // The first channel advances 0.01 radians a frame and the second 0.03. With two channels,
    // sample 5 is frame 2 of the second channel: 9000 * sin(0.06), cut to 539.
    std::vector<short> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(9000 * std::sin(double(i / size_t(channels)) * (0.01 + 0.02 * double(i % size_t(channels)))));
    // This call counts frames, not samples. Passing samples.size() for a stereo song would make it
    // read twice as far as the vector reaches.
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
}

// The engine's request flags, the desktop settings and the Game Center, promotion and picker fakes
// are shared by the whole process. The fixture therefore puts them into a known state before a
// test and back again after it, and gives the test its own folder and trace file.
class RequestPump : public ::testing::Test {
protected:
    void SetUp() override {
        // This makes OpenAL Soft use its null output, so the tests need no sound device. It has to
        // be set before the library first looks for its drivers.
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = qv_test::FreshFolder("pump_" + name);
        std::filesystem::create_directories(m_root + "data/projects");
        std::filesystem::create_directories(m_root + "library");
        qv_test::WriteFile(m_root + "data/projects/brindle", kProject);
        m_trace = m_root + "trace.txt";
        // The folder's path ends in a separator, which the other paths here rely on when they
        // append a name. The bundle setting takes the path without it.
        desktop::SetSetting("bundle", m_root.substr(0, m_root.size() - 1));
        desktop::SetSetting("documents", m_root + "Documents/");
        desktop::SetSetting("trace", m_trace);
        desktop::SetSetting("external_browser", "trace");
        desktop::SetSetting("os_version", "4.3");
        desktop::SetSetting("music_library", m_root + "library");
        // The settings are written first and ApplyPlatform follows. The tests keep the same order
        // when they change os_version, so that the engine works with the new value.
        qv::data.ApplyPlatform();
        qv::data.GLLayer(nullptr);
        desktop::SharedGameCenter().Reset();
        desktop::ClearPickerAnswers();
        desktop::SetPickerAnswers(desktop::PickerAnswers::kWait);
        Reset();
        m_controller.reset(new MyViewController());
        m_controller->ApplyDeviceFacts();
        m_controller->SetUpViews();
        qv_string data("brindle");
        m_project = qv::projects->Create(qv_string("quorvane"), &data);
        m_controller->CreateAdBanner();
        // Whatever creating the views and the banner has put on the run loop is answered now, and
        // the trace is then deleted. A test's first call of Traced thus sees nothing of the
        // set-up.
        Turn();
        std::remove(m_trace.c_str());
    }

    // Answers still waiting on the run loop are delivered while the controller exists to receive
    // them. The controller then goes before the projects it serves, and the settings go last.
    void TearDown() override {
        Turn();
        m_controller.reset();
        desktop::SharedPromotion().Reset();
        qv::projects->DeleteAllElements();
        for (int round = 0; round < 4; ++round) qv::data.Projects().Purge();
        Reset();
        desktop::ClearPickerAnswers();
        desktop::ResetSettings();
    }

    // The idle state: the engine plays at priority 1, the maximum (0 is the minimum), no pass has
    // completed and no request or label countdown is pending. It touches globals alone, so it can
    // run before the controller exists and after it is gone.
    static void Reset() {
        playthread = 1;
        needupdate = false;
        threadpriority = 1;
        threadprioritychanged = false;
        restartaudio = filetransfered = filetransferedcanceled = qv_gamecenterchanged = false;
        spawnipodlibrary = spawnkeyboard = false;
        recordphrasestarted = 0;
        labeltimer = 0;
    }

    // The run loop's turns until the fakes have nothing more to answer.
    void Turn() {
        // An answer may post a further callback, which has to wait for a later turn, hence several
        // turns. The count is fixed: a chain of more than eight steps would need another call. The
        // turns do not sleep, so a timer that is not yet due stays silent.
        for (int turn = 0; turn < 8; ++turn) desktop::MainLoop().RunDue(desktop::RunLoop::Now());
    }

    // One tick after a completed pass, then the platform's answers.
    void Serve() {
        needupdate = true;
        m_controller->qvUpdate();
        Turn();
    }

    // The trace's lines since the last call that begin with one of the prefixes.
    Strings Traced(Strings const& prefixes) {
        // Reading consumes the trace: the file is deleted whole, including lines that match none
        // of the prefixes. A test that needs two kinds of line from the same tick must ask for
        // both in one call.
        std::string const text = qv_test::ReadFile(m_trace);
        std::remove(m_trace.c_str());
        Strings lines;
        size_t start = 0;
        // Only lines closed by a newline count. For "a\nbc\n" the first round takes positions 0 to
        // 1, the second 2 to 4, and the search from 5 finds nothing and ends the loop.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string const line = text.substr(start, end - start);
            for (std::string const& prefix : prefixes)
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    // Leaving the prefix loop here keeps a line that fits two prefixes from being
                    // listed twice.
                    lines.push_back(line);
                    break;
                }
        }
        return lines;
    }

    std::string MusicFolder() { return std::string(*qv::data.OSMusicDir()); }

    std::string m_root;
    std::string m_trace;
    qv_test::LogCapture m_log;
    // TearDown resets this by hand, since the fixture's own destructor would run only after the
    // projects and settings had been taken away.
    std::unique_ptr<MyViewController> m_controller;
    // A plain pointer with no ownership: the project is created through qv::projects, and TearDown
    // has it deleted there.
    qv_project* m_project = nullptr;
};

TEST_F(RequestPump, ServesEachRequestOnceInOrderAfterAPass) {
    qv_inp_keyboard& keyboard = m_project->Input().Keyboard();
    keyboard.Phrase("Ann");
    keyboard.RecordPhrase(1);
    m_project->Network().OpenPlayHaven();
    // The URL holds a space and the two UTF-8 bytes of an accented letter. The web view must
    // receive them as %20 and %C3%A9. The 1 passed below asks for the in-app browser; 0 asks for
    // the external one.
    qv_string url("http://example.org/a b/\xC3\xA9"), title("News");
    m_project->Network().OpenWebBrowser(url, 1, title);
    m_project->Graphics().HardwareVideo(qv_string("intro.m4v"));
    qv::data.Ads(1);
    qv::data.ReportScore(5, qv_string("board"));
    qv::data.ReportScore(7, qv_string("board"));  // only the last score counts
    qv_string first("first"), second("second");
    qv::data.GameCenterReportAchievement(50, first);
    qv::data.GameCenterReportAchievement(100, second);

    // Without a completed pass the tick serves nothing.
    m_controller->qvUpdate();
    Turn();
    Strings const prefixes = {"promotion", "textField", "navigationBar title", "webView load",
                              "webView started", "webView finished", "adView", "gamecenter"};
    EXPECT_TRUE(Traced(prefixes).empty());

    Serve();
    // The requests' own lines come first, in serving order, because the fakes answer only when the
    // run loop turns. The answers of the promotion, the web view and the banner then interleave,
    // so a change in how many turns an answer takes also changes this list.
    EXPECT_EQ(Traced(prefixes), (Strings{
                                    "promotion load",
                                    "textField text Ann",
                                    "navigationBar title News",
                                    "webView load http://example.org/a%20b/%C3%A9",
                                    "adView shown",
                                    "adView ignore 0",
                                    "adView request",
                                    "gamecenter score board 7",
                                    "gamecenter achievement first 50",
                                    "gamecenter achievement second 100",
                                    // the answers, later on the run loop
                                    "promotion loaded",
                                    "promotion view shown",
                                    "webView started",
                                    "adView received 320x50",
                                    "adView frame 80 -4 320 50 animated AdResize 0.7",
                                    "webView finished",
                                }));
    EXPECT_EQ(playthread.load(), 0);  // paused while the promotion shows
    EXPECT_EQ(threadpriority.load(), 0);
    EXPECT_TRUE(threadprioritychanged.load());
    // The video leaves no line under the prefixes above; its emptied name is the sign that the
    // request was taken.
    EXPECT_EQ(m_project->Graphics().HardwareVideo().Size(), 0u);

    // The next serving tick shows the keyboard and copies the field into the phrase; nothing
    // else is served again.
    m_controller->textField.Type(" Lee");
    Serve();
    EXPECT_EQ(Traced(prefixes), (Strings{"textField keyboard 0", "textField responder 1", "textField text Ann Lee"}));
    Serve();
    EXPECT_EQ(std::string(keyboard.Phrase()), "Ann Lee");
    EXPECT_TRUE(Traced({"promotion", "gamecenter", "adView", "webView load"}).empty());

    // Dismissing the content resumes the engine; ending the entry hides the keyboard.
    desktop::SharedPromotion().Dismiss();
    Turn();
    EXPECT_EQ(playthread.load(), 1);
    keyboard.RecordPhrase(0);
    Serve();
    EXPECT_EQ(Traced({"promotion", "textField"}), (Strings{"promotion dismissed", "promotion view removed", "textField responder 0"}));
    EXPECT_EQ(threadpriority.load(), 1);
}

TEST_F(RequestPump, KeyboardAdsAndLabelsAtTheEdges) {
    qv_inp_keyboard& keyboard = m_project->Input().Keyboard();
    // A type outside 0 to 2 keeps the field's keyboard.
    for (int type : {1, 3, 2, 7, 0}) {
        SCOPED_TRACE(type);
        keyboard.PhraseType(type);
        keyboard.RecordPhrase(1);
        // Two ticks are needed: the first copies the phrase into the field and the second shows
        // the keyboard, which is when its type is traced.
        Serve();
        Serve();
        keyboard.RecordPhrase(0);
        Serve();
    }
    // Types 1, 2 and 0 trace keyboards 4, 7 and 0. Types 3 and 7 come between them and add no
    // line, so five entries leave three lines.
    EXPECT_EQ(Traced({"textField keyboard"}),
              (Strings{"textField keyboard 4", "textField keyboard 7", "textField keyboard 0"}));

    // An entry asked for and withdrawn between two serving ticks never starts.
    keyboard.RecordPhrase(1);
    keyboard.RecordPhrase(0);
    Serve();
    EXPECT_EQ(recordphrasestarted.load(), 0);
    EXPECT_TRUE(Traced({"textField", "activityIndicator"}).empty());

    // Ads set and reset between two ticks count as one change to the last value.
    qv::data.Ads(1);
    qv::data.Ads(0);
    Serve();
    EXPECT_EQ(Traced({"adView"}), (Strings{"adView ignore 1"}));

    // The label timer counts down on every tick, served or not, then hides the status views.
    labeltimer = 3;
    // Both views are shown first, so that finding them hidden at the end proves the timer did it.
    m_controller->elapsedLabel.setHidden(false);
    m_controller->webView.setHidden(false);
    // These ticks are called directly, without raising `needupdate`. The timer goes from 3 to 2 to
    // 1 with the label still visible, and the third tick reaches 0 and hides it.
    m_controller->qvUpdate();
    m_controller->qvUpdate();
    EXPECT_EQ(labeltimer.load(), 1);
    EXPECT_FALSE(m_controller->elapsedLabel.hidden());
    m_controller->qvUpdate();
    EXPECT_EQ(labeltimer.load(), 0);
    EXPECT_TRUE(m_controller->elapsedLabel.hidden());
    EXPECT_TRUE(m_controller->webView.hidden());
}

TEST_F(RequestPump, TheExternalBrowserOpensOnlyWebAndMailURLs) {
    struct Case {
        char const* url;
        // The one line expected for the URL. Asking for "webView" lines as well shows that the
        // in-app browser stays out of it. Spaces are escaped in opened and refused URLs alike, and
        // a scheme in capitals still opens.
        char const* traced;
    } const cases[] = {
        {"http://example.org/?q=a b", "browser open http://example.org/?q=a%20b"},
        {"HTTPS://example.org/", "browser open HTTPS://example.org/"},
        {"mailto:ann@example.org", "browser open mailto:ann@example.org"},
        {"file:///etc/passwd", "browser refused file:///etc/passwd"},
        {"javascript:alert(1)", "browser refused javascript:alert(1)"},
        {"--help", "browser refused --help"},
        {"x-open:$(touch /tmp/qv)", "browser refused x-open:$(touch%20/tmp/qv)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.url);
        qv_string url(c.url), title("");
        m_project->Network().OpenWebBrowser(url, 0, title);
        // The case before leaves the priority at 0, so it is raised again to make the check below
        // tell something about this case.
        threadpriority = 1;
        Serve();
        EXPECT_EQ(Traced({"browser", "webView"}), Strings{c.traced});
        // No close of the in-app browser follows: the engine stays at the minimum.
        EXPECT_EQ(threadpriority.load(), 0);
        // A refused URL is used up just like an opened one: nothing is left for a later tick to
        // serve.
        qv_string left, leftTitle;
        int mode = 0;
        EXPECT_EQ(m_project->Network().TakeBrowserRequest(left, mode, leftTitle), 0);
    }
}

TEST_F(RequestPump, TheInAppBrowserShowsAnEscapedErrorPageButNotForACancelledLoad) {
    desktop::WebView& web = m_controller->webView;
    // The loads go straight to the web view here, not through a request and a tick, so the test
    // connects the controller itself.
    web.setDelegate(m_controller.get());
    // The first load is cancelled by the second: no error page for it.
    web.loadRequest("http://example.org/");
    web.loadRequest("qv:<b>\"Tom\" & 'Jerry'</b>");
    Turn();
    // Both loads are traced before either is answered. Code -999 belongs to the cancelled first
    // load and brings no page; -1002 belongs to the second and brings the error page, whose own
    // load makes the last two lines. The URL's markup characters appear in the page as entities,
    // so its <b> is shown as text.
    EXPECT_EQ(Traced({"webView"}),
              (Strings{"webView load http://example.org/", "webView load qv:<b>\"Tom\" & 'Jerry'</b>",
                       "webView failed -999", "webView started",
                       "webView failed -1002 unsupported URL: qv:<b>\"Tom\" & 'Jerry'</b>",
                       "webView html <html><center><font size=+14 color='red'>An error occurred:<br>unsupported "
                       "URL: qv:&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;</font></center></html>",
                       "webView started", "webView finished"}));
    EXPECT_FALSE(m_controller->activityIndicator.isAnimating());

    // Closing restores the maximum priority, with or without a page.
    for (int round = 0; round < 2; ++round) {
        // The flags are set back in both rounds, so the second one proves that closing works again
        // when the view is already hidden and has no delegate.
        threadpriority = 0;
        threadprioritychanged = false;
        m_controller->qvCloseBrowser();
        EXPECT_EQ(threadpriority.load(), 1);
        EXPECT_TRUE(threadprioritychanged.load());
        EXPECT_TRUE(web.hidden());
        EXPECT_EQ(web.delegate(), nullptr);
    }
}

TEST_F(RequestPump, ImportsThatEndBeforeAnExport) {
    struct Case {
        char const* name;
        char const* os;
        char const* library;  // "" the test's folder, else the setting
        char const* file;     // a file in the library
        char const* answer;   // the picker's answer ("" cancel)
        Strings labels;
    } const cases[] = {
        {"old system", "4.0.2", "", "", "", {"elapsedLabel text Sorry, can't import iPod songs on iOS4.0.2", "label2 text Please upgrade to iOS4.1"}},
        {"no picker", "4.1", "/nonexistent/library", "", "", {"elapsedLabel text Opening iPod Library, please wait...", "elapsedLabel text Sorry, can't open iPod Library", "label2 text Please restart application"}},
        {"cancel", "5.0", "", "a.wav", "", {"elapsedLabel text Opening iPod Library, please wait...", "elapsedLabel text Preparing the song to import..."}},
        {"protected", "5.0", "", "Ann - Locked.protected", "1", {"elapsedLabel text Opening iPod Library, please wait...", "elapsedLabel text Preparing the song to import...", "elapsedLabel text Sorry, can't import this song.", "label2 text Possibly DRM protected..."}},
        {"damaged", "5.0", "", "Ann - Noise.wav", "1", {"elapsedLabel text Opening iPod Library, please wait...", "elapsedLabel text Preparing the song to import...", "elapsedLabel text Importing Ann - Noise...", "elapsedLabel text Sorry, can't import this song.", "label2 text Possibly DRM protected..."}},
        {"unknown item", "5.0", "", "a.wav", "7", {"elapsedLabel text Opening iPod Library, please wait...", "elapsedLabel text Preparing the song to import..."}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        desktop::SetSetting("os_version", c.os);
        qv::data.ApplyPlatform();
        desktop::SetSetting("music_library", *c.library ? std::string(c.library) : m_root + "library");
        // The library's files hold plain text, whatever their suffix. The damaged song gets as far
        // as the "Importing" label before it fails, while the protected one is turned down before
        // that.
        if (*c.file) qv_test::WriteFile(m_root + "library/" + c.file, "not a song at all");
        // With a single file in the library, 1 picks it and 7 matches nothing, which ends like a
        // cancelled picker. The first two cases end before a picker can use the answer, so it is
        // cleared at the end of the round.
        desktop::QueuePickerAnswer(c.answer);
        qv_string target("");
        qv::data.ImportIPodLibrary(target);
        Serve();  // the request: the engine pauses
        // An import refused within its first tick may already have resumed the engine; the raised
        // `restartaudio` is then accepted in place of a paused engine.
        EXPECT_TRUE(restartaudio.load() || playthread.load() == 0);
        for (int tick = 0; tick < 4; ++tick) Serve();  // the picker, its answer, the export
        EXPECT_EQ(Traced({"elapsedLabel text", "label2 text"}), c.labels);
        EXPECT_EQ(playthread.load(), 1);
        // Reading with exchange also lowers the flag, so the next case cannot pass on what this
        // one left behind.
        EXPECT_TRUE(restartaudio.exchange(false));
        EXPECT_TRUE(filetransferedcanceled.exchange(false));
        EXPECT_FALSE(filetransfered.load());
        EXPECT_FALSE(m_controller->exporting());
        // A failed import must leave no partial song: the music folder is either empty or was not
        // created.
        EXPECT_TRUE(!qv_test::Exists(MusicFolder()) || std::filesystem::is_empty(MusicFolder()));
        if (*c.file) std::remove((m_root + "library/" + c.file).c_str());
        labeltimer = 0;
        desktop::ClearPickerAnswers();
    }
}

TEST_F(RequestPump, ExportsThePickedSongOverManyTicksWithItsProgress) {
    int const frames = 44100 * 3;
    WriteSong(m_root + "library/song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames, "Title", "Artist");
    // A file of the name that was there before is replaced.
    std::filesystem::create_directories(MusicFolder());
    qv_test::WriteFile(MusicFolder() + "Artist - Title.wav", "old");
    desktop::QueuePickerAnswer("song.wav");
    // The empty target makes the export name the file after the song's artist and title.
    qv_string target("");
    qv::data.ImportIPodLibrary(target);
    Serve();
    Serve();  // the picker shows and picks
    EXPECT_EQ(m_controller->assetURL, "ipod-library://item/item.wav?id=1");
    std::vector<float> progress;
    // The limit of 200 ticks turns an export that does not finish into a failed assertion below,
    // not an endless loop.
    for (int tick = 0; tick < 200 && !filetransfered.load(); ++tick) {
        Serve();
        progress.push_back(m_controller->progressView.progress());
    }
    ASSERT_TRUE(filetransfered.load());
    EXPECT_TRUE(restartaudio.load());
    EXPECT_FALSE(filetransferedcanceled.load());
    EXPECT_EQ(playthread.load(), 1);
    // A ration per tick: three seconds take several ticks, each further along.
    EXPECT_GT(progress.size(), 3u);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_NEAR(progress.back(), 1.0f, 0.01f);
    std::string const song = qv_test::ReadFile(MusicFolder() + "Artist - Title.wav");
    // The file is a 44-byte header and 132300 frames of two 16-bit channels, 4 bytes each: 529244
    // bytes. This also shows that the three bytes of the old file are gone.
    EXPECT_EQ(song.size(), 44u + size_t(frames) * 4u);
}

// A given target is taken as the whole name, without the extension added; an empty one gives
// "artist - title.extension". Slashes become underscores, so "../up.wav" turns into the plain name
// ".._up.wav". The names "." and ".." hold no slash to replace and are refused.
TEST(ImportFileName, IsOnePathComponentOfTheTargetOrTheSongsMetadata) {
    struct Case {
        char const* target;
        char const* artist;
        char const* title;
        char const* extension;
        bool ok;
        char const* name;
    } const cases[] = {
        {"", "Artist", "Title", "m4a", true, "Artist - Title.m4a"},
        {"mine.wav", "Artist", "Title", "m4a", true, "mine.wav"},
        {"", "AC/DC", "Back/../../etc", "mp3", true, "AC_DC - Back_.._.._etc.mp3"},
        {"../up.wav", "a", "b", "wav", true, ".._up.wav"},
        {"..", "a", "b", "wav", false, ".."},
        {".", "a", "b", "wav", false, "."},
        {"/", "a", "b", "wav", true, "_"},
    };
    for (Case const& c : cases) {
        std::string name;
        EXPECT_EQ(ImportFileName(c.target, c.artist, c.title, c.extension, name), c.ok) << c.name;
        // The name is checked after a refusal too: it is filled in even when the function returns
        // false.
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(RequestPump, GameCenterAnswersAuthenticationAndItsChanges) {
    struct Case {
        char const* setting;
        char const* os;
        bool changed;
        char const* id;
    } const cases[] = {
        {"on", "4.1", true, "G:"},
        {"signed_out", "5.0", false, ""},
        {"off", "5.0", false, ""},
        {"on", "4.0", false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.os);
        desktop::SetSetting("game_center", c.setting);
        desktop::SetSetting("os_version", c.os);
        qv::data.ApplyPlatform();
        desktop::SharedGameCenter().Reset();
        // A made-up player is stored first, so that an empty id after a failed authentication is a
        // real change and not the starting state.
        qv::data.PlayerChanged(qv_string("stale"), qv_string("stale"));
        m_controller->authenticateLocalPlayer();
        EXPECT_FALSE(qv_gamecenterchanged.load());  // never inside the call
        Turn();
        qv_string id, alias;
        qv::data.Player(id, alias);
        EXPECT_EQ(qv_gamecenterchanged.exchange(false), c.changed);
        // The size is tested first, so the check does not depend on what pointer an empty
        // qv_string gives; std::string must not be built from a null one.
        std::string const text(id.Size() ? (char const*)id : "");
        if (c.changed) {
            EXPECT_EQ(text.compare(0, 2, c.id), 0) << text;
        } else if (std::string(c.setting) == "signed_out") {
            EXPECT_EQ(text, "");  // a failed authentication empties them
        }
    }
    // Signing out and in again: each change reaches the engine.
    desktop::SetSetting("game_center", "on");
    desktop::SetSetting("os_version", "5.0");
    qv::data.ApplyPlatform();
    desktop::SharedGameCenter().Reset();
    m_controller->authenticateLocalPlayer();
    Turn();
    // The authentication has raised the flag already. Lowering it here means that the next check
    // can pass only through the sign-out.
    qv_gamecenterchanged = false;
    desktop::SharedGameCenter().SignOut();
    Turn();
    qv_string id, alias;
    qv::data.Player(id, alias);
    EXPECT_TRUE(qv_gamecenterchanged.exchange(false));
    EXPECT_EQ(id.Size(), 0u);
    desktop::SharedGameCenter().SignIn("G:42", "Ann");
    Turn();
    qv::data.Player(id, alias);
    EXPECT_TRUE(qv_gamecenterchanged.exchange(false));
    EXPECT_EQ(std::string(alias), "Ann");
}

}  // namespace
