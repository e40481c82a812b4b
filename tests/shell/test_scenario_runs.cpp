// Scenario files: the reader and its refusals, and the real player run headless on a small
// bundle with a scenario: touches, readings and shakes reach the scripts at the frames the file
// names; resigning pauses the frames while the timer's ticks go on, and a quit while paused
// ends the run at once; picked songs are imported into the music folder as WAVE files (the
// same samples for a 44,100 Hz 16-bit stereo song, the same length for others) and then play;
// a cancelled pick, a damaged song and song metadata that names other folders end as they
// should, with no file left behind. OpenAL runs on its null backend.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/scenario.h"
#include "file_text.h"
#include "process.h"
#include "sample_bundle.h"
#include "temp_folder.h"

namespace {

using Strings = std::vector<std::string>;

TEST(ScenarioReader, ReadsEachEventWithItsTime) {
    std::vector<desktop::ScenarioEvent> events;
    std::string error;
    ASSERT_TRUE(desktop::ParseScenario("# a scenario\n"
                                       "0 touch began 1 2 3 4  # two fingers\n"
                                       "\n"
                                       "5 reading 0.5 -1 0\n"
                                       "5 picker pick Fox - Dusk.flac\n"
                                       "7 gamecenter signin G:1 Ann Lee\n"
                                       "9 text  hello there \n"
                                       "12 orientation 4\n"
                                       "12 quit\n",
                                       events, error))
        << error;
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, desktop::ScenarioEvent::kTouchBegan);
    EXPECT_EQ(events[0].numbers, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(events[1].at, 5);
    EXPECT_EQ(events[1].numbers, (std::vector<double>{0.5, -1, 0}));
    EXPECT_EQ(events[2].text, "Fox - Dusk.flac");
    EXPECT_EQ(events[3].text, "G:1");
    EXPECT_EQ(events[3].alias, "Ann Lee");
    EXPECT_EQ(events[4].text, "hello there");
    EXPECT_EQ(events[5].numbers, std::vector<double>{4});
    EXPECT_EQ(events[6].kind, desktop::ScenarioEvent::kQuit);
    EXPECT_EQ(events[6].line, 9);
}

TEST(ScenarioReader, RefusesAMalformedLineWithItsNumber) {
    struct Case {
        char const* text;
        char const* error;
    } const cases[] = {
        {"touch began 1 2\n", "line 1: expected a time"},
        {"1 quit\n\n-3 quit\n", "line 3: expected a time"},
        {"5 quit\n4 quit\n", "line 2: the time goes back from 5"},
        {"1 touch began 1\n", "line 1: a touch needs x y"},
        {"1 touch pressed 1 2\n", "line 1: a touch is began"},
        {"1 reading 1 2\n", "line 1: a reading needs x y z"},
        {"1 reading 1 2 z\n", "line 1: a reading needs x y z"},
        {"1 orientation 5\n", "line 1: an orientation is"},
        {"1 orientation nan\n", "line 1: an orientation is"},
        {"1 reading inf 0 0\n", "line 1: a reading needs x y z"},
        {"1 picker pick\n", "line 1: a picker event is"},
        {"1 picker cancel now\n", "line 1: a picker event is"},
        {"1 gamecenter signin G:1\n", "line 1: a sign-in needs"},
        {"1 promotion show\n", "line 1: a promotion event is dismiss"},
        {"1 quit now\n", "line 1: quit takes nothing more"},
        {"# fine\n2 jump\n", "line 2: unknown event jump"},
        {"2\n", "line 1: an event is missing"},
        {"1x quit\n", "line 1: expected a time"},
    };
    for (Case const& c : cases) {
        std::vector<desktop::ScenarioEvent> events;
        std::string error;
        EXPECT_FALSE(desktop::ParseScenario(c.text, events, error)) << c.text;
        EXPECT_EQ(error.compare(0, std::string(c.error).size(), c.error), 0) << c.text << " gave " << error;
        EXPECT_TRUE(events.empty());
    }
}

// A project that prints what reaches it: touches and shakes with the frames run before them, a
// typed phrase, the stick, the import's end, and the imported song's end. A touch asks for an
// import when the test's setting says so.
char const kProject[] = R"(<?xml version="1.0"?>
<project>
  <code><![CDATA[
global frames = 0;
this.Down = function() {
    p = this.Input.Mouse.Position;
    print("down " + p.X + " " + p.Y + " frame " + frames);
    if (this.imports) { Data.ImportIPodLibrary(""); }
    if (this.requests) { this.Requests(); }
};
this.Up = function() { print("up frame " + frames); };
this.ShakeDown = function() { print("shake down frame " + frames + " stick " + this.Input.Stick.Position.Y); };
this.ShakeUp = function() { print("shake up frame " + frames); };
this.Input.Mouse.Button(0).DownScript("Down");
this.Input.Mouse.Button(0).UpScript("Up");
this.Input.Mouse.Button(1).DownScript("ShakeDown");
this.Input.Mouse.Button(1).UpScript("ShakeUp");
this.MusicImportCompleted = function() {
    print("completed");
    song = this.Audio.Music;
    song.File = Data.OSMusicDir + this.song;
    song.Loop = 0;
    song.Play();
    print("playing " + song.File.Size);
};
this.MusicImportCanceled = function() { print("canceled"); };
this.StreamEnd = function() { print("song ended"); };
this.GameCenterChanged = function() { print("player " + Data.GameCenterAlias); };
this.Scenes.Create("field", "field");
]]></code>
</project>
)";

char const kScene[] = R"(<?xml version="1.0"?>
<scene><code><![CDATA[
this.Update = function() { global frames = frames + 1; };
]]></code></scene>
)";

// A 16-bit song of a tone per channel; returns its samples.
std::vector<short> WriteSong(std::string const& path, int format, int rate, int channels, int frames,
                             char const* title, char const* artist) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    std::vector<short> samples(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = short(10000 * std::sin(double(i / size_t(channels)) * (0.02 + 0.01 * double(i % size_t(channels)))));
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path;
    if (!file) return samples;
    sf_set_string(file, SF_STR_TITLE, title);
    sf_set_string(file, SF_STR_ARTIST, artist);
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    return samples;
}

// Secrets of the settings that neither the log nor the trace may show.
char const kAdKey[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
char const kToken[] = "QvPromotionToken123456";

class ScenarioRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = qv_test::FreshFolder("scenario_" + name);
        std::filesystem::create_directories(m_root + "data/projects");
        std::filesystem::create_directories(m_root + "data/scenes");
        std::filesystem::create_directories(m_root + "library");
        Project("");
        qv_test::WriteFile(m_root + "data/scenes/field", kScene);
    }

    // The project with lines of its own before the scene is made.
    void Project(std::string const& extra) {
        std::string text = kProject;
        text.insert(text.find("this.Scenes.Create"), extra + "\n");
        qv_test::WriteFile(m_root + "data/projects/brindle", text);
    }

    std::string Settings() {
        std::string const path = m_root + "run.settings";
        qv_test::WriteFile(path, "music_library = " + m_root + "library\n" + "documents = " + m_root +
                                     "Documents/\n" + "trace = " + m_root + "trace.txt\n" +
                                     "external_browser = trace\ncipher_key = 0102030405\nos_version = 5.0\n" +
                                     "ad_key = " + kAdKey + "\npromotion_token = " + kToken + "\n");
        return path;
    }

    // Starts the player headless on the bundle with the scenario.
    bool Start(std::string const& scenario, std::vector<std::string> more = {}) {
        qv_test::WriteFile(m_root + "run.scenario", scenario);
        std::vector<std::string> arguments = {"--headless", "--settings", Settings(), "--scenario",
                                              m_root + "run.scenario"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(m_root.substr(0, m_root.size() - 1));
        return m_player.Start(qv_test::ProgramFolder() + "/quorvane", arguments, {"ALSOFT_DRIVERS=null"});
    }

    // The player's printed lines that begin with one of the prefixes.
    Strings Lines(Strings const& prefixes) {
        std::string const& text = m_player.Output();
        Strings lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string const line = text.substr(start, end - start);
            for (std::string const& prefix : prefixes)
                if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        }
        return lines;
    }

    std::string MusicFolder() { return m_root + "Documents/My Music/"; }

    Strings MusicFiles() {
        Strings names;
        if (!qv_test::Exists(MusicFolder())) return names;
        for (auto const& entry : std::filesystem::directory_iterator(MusicFolder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_root;
    qv_test::Process m_player;
};

TEST_F(ScenarioRun, TouchesReadingsAndShakesReachTheScriptsAtTheirFrames) {
    std::string scenario =
        "10 touch began 0 0\n"
        "11 touch moved 480 320\n"
        "12 touch ended 480 320\n"
        "20 touch began 120 80 360 240\n"  // two fingers: two presses, the second finger's place
        "22 touch ended 360 240 120 80\n";
    for (int frame = 30; frame < 50; ++frame) scenario += std::to_string(frame) + " reading 0.5 -1 0\n";
    scenario += "50 reading 0.5 -1 0\n"
                "60 shake\n"
                "80 quit\n";
    ASSERT_TRUE(Start(scenario));
    EXPECT_EQ(m_player.Wait(60), 0) << m_player.Output();
    Strings const lines = Lines({"down ", "up ", "shake "});
    ASSERT_EQ(lines.size(), 9u) << m_player.Output();
    EXPECT_EQ(lines[0], "down 0 0 frame 10");
    EXPECT_EQ(lines[1], "up frame 12");
    // Each press runs at the place its finger began.
    EXPECT_EQ(lines[2], "down 0.25 0.25 frame 20");
    EXPECT_EQ(lines[3], "down 0.75 0.75 frame 20");
    EXPECT_EQ(lines[4], "up frame 22");
    // The first reading is measured against (0, 0, 0), so it counts as a shake.
    EXPECT_EQ(lines[5].compare(0, 25, "shake down frame 30 stick"), 0) << lines[5];
    EXPECT_EQ(lines[6], "shake up frame 31");
    // The readings moved the stick toward their x; the shake presses once and is released once.
    float stick = 0;
    ASSERT_EQ(std::sscanf(lines[7].c_str(), "shake down frame 60 stick %f", &stick), 1) << lines[7];
    EXPECT_GT(stick, 0.3f);
    EXPECT_EQ(lines[8], "shake up frame 61");
}

// The label timer of a failed import counts down while the application is resigned: the
// labels hide at their time, 60 ticks on, though the engine runs no frame.
TEST_F(ScenarioRun, ResigningPausesTheFramesWhileTheTicksGoOnAndQuitWhilePausedEndsAtOnce) {
    qv_test::WriteFile(m_root + "library/Mole - Noise.wav", "not a song");
    Project("this.imports = 1;");
    ASSERT_TRUE(Start("2 touch began 240 160\n"
                      "3 touch ended 240 160\n"
                      "4 picker pick 1\n"
                      "10 resign\n"
                      "100 become\n"  // 90 ticks later; frames go on from about 10
                      "104 gamecenter signout\n"
                      "106 gamecenter signin G:7 Ann Lee\n"
                      "110 touch began 240 160\n"
                      "111 resign\n"
                      "115 quit\n"));
    EXPECT_EQ(m_player.Wait(30), 0) << m_player.Output();
    Strings const downs = Lines({"down "});
    ASSERT_EQ(downs.size(), 2u) << m_player.Output();
    // The clock went on with the ticks of the two pauses, the frames did not.
    int frame = 0;
    ASSERT_EQ(std::sscanf(downs[1].c_str(), "down 0.5 0.5 frame %d", &frame), 1) << downs[1];
    EXPECT_LT(frame, 110 - 90);
    std::string const trace = qv_test::ReadFile(m_root + "trace.txt");
    size_t const resigned = trace.find("scenario line 4 at 10\n");
    size_t const hidden = trace.find("label2 hidden\n", trace.find("label2 shown\n"));
    size_t const become = trace.find("scenario line 5 at 100\n");
    ASSERT_NE(resigned, std::string::npos) << trace;
    ASSERT_NE(become, std::string::npos) << trace;
    EXPECT_LT(resigned, hidden) << trace;
    EXPECT_LT(hidden, become) << trace;
    EXPECT_NE(trace.find("scenario line 10 at 115\n"), std::string::npos) << trace;
    // The player who was signed in at the start, then nobody, then the one who signed in.
    Strings const players = Lines({"player "});
    ASSERT_EQ(players.size(), 3u) << m_player.Output();
    EXPECT_EQ(players[1], "player ");
    EXPECT_EQ(players[2], "player Ann Lee");
}

// The sample game: a name typed into its phrase, a score reported on a touch, and on a shake a
// song imported from the library that then plays to its end.
TEST_F(ScenarioRun, TheSampleGameTakesANameReportsAScoreAndPlaysAnImportedSong) {
    unsigned short port = 0;
    std::string const bundle = qv_test::SampleBundle(std::string(QV_FIXTURES) + "/../../data", "scenario_sample", port);
    WriteSong(m_root + "library/Fox - Dusk.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 / 4, "Dusk", "Fox");
    qv_test::WriteFile(m_root + "run.scenario", "5 text Ann\n20 touch began 240 160\n22 touch ended 240 160\n40 shake\n60 picker pick 1\n");
    ASSERT_TRUE(m_player.Start(qv_test::ProgramFolder() + "/quorvane",
                               {"--headless", "--settings", Settings(), "--scenario", m_root + "run.scenario", bundle},
                               {"ALSOFT_DRIVERS=null"}));
    ASSERT_TRUE(m_player.WaitFor("brindle: the music ended", 60)) << m_player.Output();
    m_player.Signal(SIGTERM);
    EXPECT_EQ(m_player.Wait(30), 0);
    std::string const& output = m_player.Output();
    for (char const* line : {"brindle: the name so far is Ann\n", "brindle: welcome, Ann\n", "brindle: score 1 reported\n",
                             "brindle: a song was imported\n", "brindle import.wav plays, 44144 bytes\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << output;
    EXPECT_NE(qv_test::ReadFile(m_root + "trace.txt").find("gamecenter score brindle.touches 1\n"), std::string::npos);
}

TEST_F(ScenarioRun, APickedSongIsImportedSampleForSampleAndThenPlays) {
    int const frames = 44100 / 4;
    std::vector<short> const source =
        WriteSong(m_root + "library/tune.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames, "Tune", "Fox");
    Project("this.imports = 1; this.song = \"Fox - Tune.wav\";");
    ASSERT_TRUE(Start("5 touch began 240 160\n6 touch ended 240 160\n10 picker pick tune.wav\n"));
    ASSERT_TRUE(m_player.WaitFor("song ended", 60)) << m_player.Output();
    m_player.Signal(SIGTERM);
    EXPECT_EQ(m_player.Wait(30), 0);
    EXPECT_EQ(Lines({"completed", "canceled", "playing"}), (Strings{"completed", "playing " + std::to_string(44 + frames * 4)}));
    ASSERT_EQ(MusicFiles(), Strings{"Fox - Tune.wav"});
    std::string const song = qv_test::ReadFile(MusicFolder() + "Fox - Tune.wav");
    ASSERT_EQ(song.size(), 44u + source.size() * 2);
    EXPECT_EQ(song.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(song.compare(36, 4, "data"), 0);
    EXPECT_EQ(std::memcmp(song.data() + 44, source.data(), source.size() * 2), 0);
}

TEST_F(ScenarioRun, AnImportOfAnotherKindKeepsTheDurationAndTheEndingsLeaveNoFile) {
    WriteSong(m_root + "library/a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, 22050 / 2, "../../Escape", "Owl/Bat");
    WriteSong(m_root + "library/b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4410, "..", "..");
    std::string const whole = qv_test::ReadFile(m_root + "library/a.flac");
    WriteSong(m_root + "library/c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4410, "Noise", "Mole");
    qv_test::WriteFile(m_root + "library/c.wav", "RIFF\x10\0\0\0WAVEfmt garbage");
    qv_test::WriteFile(m_root + "library/d.flac", whole.substr(0, whole.size() / 2));  // cut short
    Project("this.imports = 1; this.song = \"none\";");
    // Each touch imports; each import ends before the next touch (the engine is paused until
    // then, and the clock counts the ticks).
    ASSERT_TRUE(Start("5 touch began 1 1\n6 touch ended 1 1\n8 picker cancel\n"
                      "20 touch began 1 1\n21 touch ended 1 1\n22 picker pick c.wav\n"
                      "40 touch began 1 1\n41 touch ended 1 1\n42 picker pick d.flac\n"
                      "60 touch began 1 1\n61 touch ended 1 1\n62 picker pick a.flac\n"
                      "100 touch began 1 1\n101 touch ended 1 1\n102 picker pick b.wav\n"
                      "140 quit\n"));
    EXPECT_EQ(m_player.Wait(60), 0) << m_player.Output();
    EXPECT_EQ(Lines({"completed", "canceled"}), (Strings{"canceled", "canceled", "canceled", "completed", "completed"}))
        << m_player.Output();
    // The metadata's folders are flattened into one name inside the music folder.
    ASSERT_EQ(MusicFiles(), (Strings{".. - ...wav", "Owl_Bat - .._.._Escape.flac"}));
    std::string const song = qv_test::ReadFile(MusicFolder() + "Owl_Bat - .._.._Escape.flac");
    EXPECT_EQ(song.size(), 44u + 44100u / 2 * 4);  // half a second at 44,100 Hz
    EXPECT_FALSE(qv_test::Exists(m_root + "Documents/Escape.flac"));
}

// Every request a script leaves is served once, in the pump's order, and the platform's answers
// follow on the run loop; the promotion content pauses the engine until it is dismissed.
TEST_F(ScenarioRun, EveryRequestOfAScriptIsServedOnceInOrderAndTraced) {
    Project(R"(this.requests = 1;
this.Requests = function() {
    this.Network.OpenPlayHaven();
    this.Network.OpenWebBrowser("http://example.org/news?a=1 2", 1, "News");
    this.Graphics.HardwareVideo = "intro.m4v";
    Data.Ads = 1;
    Data.GameCenterReportScore(3, "board");
    Data.GameCenterReportScore(4, "board");
    Data.GameCenterReportAchievement(25.0, "first");
    Data.GameCenterReportAchievement(75.0, "second");
    this.Input.Keyboard.RecordPhrase = 1;
};
this.Typed = function() { print("typed " + this.Input.Keyboard.Phrase); };
this.Input.Keyboard.PhraseChangedScript("Typed");)");
    ASSERT_TRUE(Start("5 touch began 1 1\n6 touch ended 1 1\n7 text Ann\n30 promotion dismiss\n60 quit\n"));
    EXPECT_EQ(m_player.Wait(60), 0) << m_player.Output();
    std::string const trace = qv_test::ReadFile(m_root + "trace.txt");
    Strings lines;
    Strings const prefixes = {"promotion", "webView load", "webView started", "webView finished", "adView shown",
                              "adView request", "adView received", "gamecenter score", "gamecenter achievement"};
    size_t start = 0;
    for (size_t end; (end = trace.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string const line = trace.substr(start, end - start);
        for (std::string const& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    EXPECT_EQ(trace.find(kAdKey), std::string::npos);
    EXPECT_EQ(trace.find(kToken), std::string::npos);
    EXPECT_EQ(m_player.Output().find(kAdKey), std::string::npos);
    EXPECT_EQ(m_player.Output().find(kToken), std::string::npos);
    EXPECT_EQ(lines, (Strings{"promotion preload testing 0",
                              "promotion load",
                              "webView load http://example.org/news?a=1%202",
                              "adView shown",
                              "adView request",
                              "gamecenter score board 4",
                              "gamecenter achievement first 25",
                              "gamecenter achievement second 75",
                              "promotion loaded",
                              "promotion view shown",
                              "webView started",
                              "adView received 320x50",
                              "webView finished",
                              "promotion dismissed",
                              "promotion view removed"}))
        << trace;
    // The keyboard shows at a serving tick after the entry starts: whether the engine completed
    // one more pass before the promotion paused it decides which one.
    EXPECT_EQ(Lines({"typed "}), Strings{"typed Ann"});
}

TEST_F(ScenarioRun, AMalformedScenarioStopsThePlayerWithItsLine) {
    ASSERT_TRUE(Start("1 touch began 1 1\n2 touch ended 1 1\n3 explode\n"));
    EXPECT_EQ(m_player.Wait(30), 2);
    EXPECT_NE(m_player.Output().find("run.scenario: line 3: unknown event explode"), std::string::npos)
        << m_player.Output();
}

}  // namespace
