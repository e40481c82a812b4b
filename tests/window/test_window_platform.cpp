// The platform services in the player's desktop window under the fixture's Xvfb: keys typed
// into the window reach the keyboard's phrase through the text field while scripts record one,
// Escape closes the in-app browser, and a scenario drives the windowed player through the same
// shell as a headless one: a picked song is imported and plays.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_text.h"
#include "gl_layer.h"
#include "process.h"
#include "temp_folder.h"

namespace {

// Phrase recording and the browser both start as the project loads, so a test needs no click to
// reach them. A touch asks for the import instead, and its completion plays the song once; with
// looping off, the stream can end and print the line a test waits for.
char const kProject[] = R"(<project><code><![CDATA[
this.Graphics.Window.Caption = "CAPTION";
this.Typed = function() { print("typed " + this.Input.Keyboard.Phrase); };
this.Input.Keyboard.PhraseChangedScript("Typed");
this.Input.Keyboard.RecordPhrase = 1;
this.Network.OpenWebBrowser("http://example.org/", 1, "Example");
this.Touched = function() { Data.ImportIPodLibrary("picked.wav"); };
this.Input.Mouse.Button(0).DownScript("Touched");
this.MusicImportCompleted = function() {
    song = this.Audio.Music;
    song.File = Data.OSMusicDir + "picked.wav";
    song.Loop = 0;
    song.Play();
    print("imported " + song.File.Size);
};
this.StreamEnd = function() { print("song ended"); };
this.Scenes.Create("field", "field");
]]></code></project>)";

// The third update prints the line that Start waits for, so tests act only on a player that is
// already running frames.
char const kScene[] = R"(<scene><code><![CDATA[
global frames = 0;
this.Update = function() {
    global frames = frames + 1;
    if (frames == 3) { print("ready"); }
};
]]></code></scene>)";

// Gives each test its own bundle, settings, music library and trace file. SetUp writes the files
// but leaves the player stopped, so that a test can add a song or a scenario before it calls
// Start. Tests then drive the window through xdotool and judge the result by the player's output
// and its trace.
class WindowPlatform : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qv_test::TestDisplay()) << "no display: the xvfb fixture did not run";
        std::string const name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The process id keeps the caption unique among test programs sharing the display, since
        // the window is found by this name.
        m_caption = "window_platform_" + name + "_" + std::to_string(getpid());
        m_root = qv_test::FreshFolder("window_platform_" + name);
        std::filesystem::create_directories(m_root + "data/projects");
        std::filesystem::create_directories(m_root + "data/scenes");
        std::filesystem::create_directories(m_root + "library");
        std::string project = kProject;
        project.replace(project.find("CAPTION"), 7, m_caption);
        qv_test::WriteFile(m_root + "data/projects/brindle", project);
        qv_test::WriteFile(m_root + "data/scenes/field", kScene);
        qv_test::WriteFile(m_root + "run.settings", "documents = " + m_root + "Documents/\nmusic_library = " + m_root +
                                                        "library\ntrace = " + m_root +
                                                        "trace.txt\nexternal_browser = trace\nos_version = 5.0\n");
    }

    // A player left running by a failed assertion gets 20 seconds to end before Wait kills it.
    void TearDown() override { m_player.Wait(20); }

    bool Start(std::vector<std::string> arguments) {
        // OpenAL Soft's null backend lets songs play without a sound device.
        std::vector<std::string> environment = {"ALSOFT_DRIVERS=null"};
#ifdef QV_LSAN_SUPPRESSIONS
        environment.push_back("LSAN_OPTIONS=suppressions=" QV_LSAN_SUPPRESSIONS ":print_suppressions=0");
#endif
        // Options go in front and the bundle folder last: {"--scenario", S} becomes --settings F
        // --scenario S BUNDLE.
        arguments.insert(arguments.begin(), {"--settings", m_root + "run.settings"});
        arguments.push_back(m_root.substr(0, m_root.size() - 1));
        return m_player.Start(qv_test::ProgramFolder() + "quorvane", arguments, environment) &&
               m_player.WaitFor("ready\n", 30);
    }

    std::string Xdotool(std::vector<std::string> const& arguments) {
        qv_test::Process tool;
        if (!tool.Start(qv_test::FindProgram("xdotool"), arguments) || tool.Wait(20) != 0) return "";
        return tool.Output();
    }

    std::string Window() {
        // The search blocks until a window with the caption exists. A failed search gives empty
        // text, which strtoul turns into 0, so callers can test for "0".
        return std::to_string(std::strtoul(Xdotool({"search", "--sync", "--name", m_caption}).c_str(), nullptr, 10));
    }

    // A tenth of a second of a tone, "Fox - Tune", in the library.
    void WriteTune() {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open((m_root + "library/Fox - Tune.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        // Two interleaved channels of 4410 frames, a tenth of a second at 44100 Hz, make 8820
        // samples.
        std::vector<short> samples(2 * 4410);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = short(8000 * std::sin(double(i) * 0.03));
        // This call counts frames, not single samples, so it takes 4410 and reads all 8820 values.
        sf_writef_short(file, samples.data(), 4410);
        // Closing completes the file, so it has to happen before the player imports it.
        sf_close(file);
    }

    std::string m_root;
    std::string m_caption;
    qv_test::Process m_player;
};

TEST_F(WindowPlatform, TypedKeysReachThePhraseAndEscapeClosesTheBrowser) {
    ASSERT_TRUE(Start({})) << m_player.Output();
    std::string const window = Window();
    ASSERT_NE(window, "0") << m_player.Output();
    // Keys sent without a window argument go to whichever window has the focus.
    Xdotool({"windowfocus", "--sync", window});
    // The keyboard shows at the second serving tick of the entry.
    for (int wait = 0; wait < 40 && qv_test::ReadFile(m_root + "trace.txt").find("textField responder 1") == std::string::npos; ++wait)
        m_player.ReadFor(0.05);
    // Five characters are typed, then two BackSpaces remove the "s" and the space, which leaves
    // "Ann" as the phrase.
    Xdotool({"type", "--delay", "30", "Ann s"});
    Xdotool({"key", "BackSpace", "BackSpace", "Escape"});
    ASSERT_TRUE(m_player.WaitFor("typed Ann\n", 10)) << m_player.Output();
    // Leaves the player time to act on Escape before the trace is read.
    m_player.ReadFor(0.5);
    std::string const trace = qv_test::ReadFile(m_root + "trace.txt");
    // Typing went into the field, not to the window's keys: no shake among them.
    EXPECT_NE(trace.find("textField text Ann s\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("textField text Ann\n"), std::string::npos) << trace;
    size_t const shown = trace.find("webView shown\n");
    ASSERT_NE(shown, std::string::npos) << trace;
    // Searching from the position of "shown" ignores any hiding traced before the browser
    // appeared.
    EXPECT_NE(trace.find("webView hidden\n", shown), std::string::npos) << trace;
    EXPECT_NE(trace.find("navigationBar hidden\n", shown), std::string::npos) << trace;
    m_player.Signal(SIGTERM);
    // Wait gives -1 for a program ended by a signal, so 0 means the player caught SIGTERM and
    // exited by itself.
    EXPECT_EQ(m_player.Wait(20), 0) << m_player.Output();
}

TEST_F(WindowPlatform, AScenarioDrivesTheWindowedPlayerThroughAnImport) {
    WriteTune();
    // The touch runs the Touched script, which asks for the import; the later pick answers that
    // request with the library's one song.
    qv_test::WriteFile(m_root + "run.scenario", "5 touch began 240 160\n6 touch ended 240 160\n8 picker pick 1\n");
    ASSERT_TRUE(Start({"--scenario", m_root + "run.scenario"})) << m_player.Output();
    // This line comes last in the chain of import, play and stream end, so the import's report is
    // already in the output when it arrives.
    ASSERT_TRUE(m_player.WaitFor("song ended\n", 30)) << m_player.Output();
    // The expected size is a 44-byte WAV header plus 4410 frames of 4 bytes (two 16-bit channels):
    // 17684.
    EXPECT_NE(m_player.Output().find("imported " + std::to_string(44 + 4410 * 4) + "\n"), std::string::npos)
        << m_player.Output();
    m_player.Signal(SIGTERM);
    EXPECT_EQ(m_player.Wait(20), 0) << m_player.Output();
}

// By hand: a click asks for an import, the log lists the songs, and a number key picks one.
TEST_F(WindowPlatform, ThePickerInTheWindowTakesASongsNumberKey) {
    WriteTune();
    ASSERT_TRUE(Start({})) << m_player.Output();
    std::string const window = Window();
    Xdotool({"windowfocus", "--sync", window});
    // Holding the button for a tenth of a second keeps press and release from falling into one
    // frame.
    Xdotool({"mousemove", "--window", window, "240", "160", "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
    // The number key is sent only after the list is printed, when the picker is ready to take it.
    ASSERT_TRUE(m_player.WaitFor("choose a song with its number key (Escape cancels): 1 Fox - Tune;\n", 10))
        << m_player.Output();
    Xdotool({"key", "1"});
    ASSERT_TRUE(m_player.WaitFor("imported " + std::to_string(44 + 4410 * 4) + "\n", 10)) << m_player.Output();
    m_player.Signal(SIGTERM);
    EXPECT_EQ(m_player.Wait(20), 0) << m_player.Output();
}

}  // namespace
