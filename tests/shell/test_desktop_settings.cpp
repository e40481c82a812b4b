// The desktop stand-in's settings: the file format, the order of precedence of the player's
// sources, the defaults and the device facts the engine reads, and the traced vibration.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "desktop/device.h"
#include "desktop/settings.h"
#include "desktop/vibration.h"
#include "file_text.h"
#include "temp_folder.h"

namespace {

using qv_test::ReadFile;
using qv_test::WriteFile;

// Settings are state of the whole process, reached through free functions, so they are reset on
// both sides of each test: no test sees another's values, whatever the order.
class DesktopSettings : public ::testing::Test {
protected:
    void SetUp() override { desktop::ResetSettings(); }
    void TearDown() override { desktop::ResetSettings(); }
};

TEST_F(DesktopSettings, ParsesKeyValueLinesAndComments) {
    std::map<std::string, std::string> values;
    std::string error;
    // Blank lines and lines of comment alone give no entry, while "trace =" gives one with an
    // empty value. Only the first '=' splits a line, so the url keeps its "?a=b", and the carriage
    // return of a "\r\n" ending is dropped with the other blanks around a value.
    ASSERT_TRUE(desktop::ParseSettings("# the sample game\n"
                                       "\n"
                                       "bundle = /srv/game   # where the data lies\n"
                                       "  cipher_key=0102030405#note\n"
                                       "log = /var/log/q#1.log\n"
                                       "trace =\n"
                                       "url = http://host/?a=b\r\n"
                                       "com_server = http://host/#part\n"
                                       "live_code = on#until the release\n",
                                       values, error))
        << error;
    // '#' starts a comment wherever it stands, inside a value too.
    std::map<std::string, std::string> expected = {
        {"bundle", "/srv/game"}, {"cipher_key", "0102030405"}, {"log", "/var/log/q"},
        {"trace", ""},           {"url", "http://host/?a=b"},  {"com_server", "http://host/"},
        {"live_code", "on"},
    };
    EXPECT_EQ(values, expected);
}

TEST_F(DesktopSettings, RejectsLinesWithoutKeyOrEquals) {
    struct Case {
        char const* text;
        char const* line;
    } cases[] = {
        {"bundle = a\njust words\n", "line 2"},
        {"= value\n", "line 1"},
        {"# ok\n\nlog = x\n   =\n", "line 4"},
    };
    for (auto const& c : cases) {
        std::map<std::string, std::string> values;
        std::string error;
        EXPECT_FALSE(desktop::ParseSettings(c.text, values, error)) << c.text;
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
    }
}

TEST_F(DesktopSettings, CommandLineBeatsSettingsFileBeatsDefaults) {
    std::string folder = qv_test::FreshFolder("precedence");
    // Each value shows one step of the precedence: documents is in the file and on the command
    // line, live_code = off is overturned by --dev, and device_name stands in the file alone, so
    // it must come through unchanged.
    WriteFile(folder + "game.settings",
              "documents = " + folder + "from-file/\n"
              "live_code = off\n"
              "device_name = file-name\n");
    std::string settings = folder + "game.settings";
    std::string documents = folder + "from-command-line";
    char const* argv[] = {"quorvane", "--settings", settings.c_str(), "--dev",
                          "--documents", documents.c_str(), "--headless", "--frames", "5"};
    desktop::PlayerOptions options;
    std::string error;
    ASSERT_TRUE(desktop::LoadSettings(9, argv, options, error)) << error;

    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.frames, 5);
    // The command line gave the folder without its closing slash; DocumentsPath adds it, so
    // callers can append a file name directly.
    EXPECT_EQ(desktop::DocumentsPath(), documents + "/");
    EXPECT_TRUE(desktop::LiveCode());
    EXPECT_EQ(desktop::DeviceName(), "file-name");
}

TEST_F(DesktopSettings, BundleDefaultsToTheSettingsFilesFolder) {
    std::string folder = qv_test::FreshFolder("bundle-default");
    WriteFile(folder + "quorvane.settings", "log = stderr\n");
    std::string error;
    ASSERT_TRUE(desktop::LoadSettingsFile(folder + "quorvane.settings", error)) << error;
    // BundlePath ends without a slash and the fresh folder's name with one, hence the slash added
    // for the comparison.
    EXPECT_EQ(desktop::BundlePath() + "/", folder);
    // A bundle set later replaces the default taken from the file's folder, and its trailing slash
    // is cut.
    desktop::SetSetting("bundle", "/srv/elsewhere/");
    EXPECT_EQ(desktop::BundlePath(), "/srv/elsewhere");
}

// The file beside the player names the repository as its bundle; a user's --settings file
// without a bundle line must not run that game.
TEST_F(DesktopSettings, ASettingsFileWithoutABundleLineNamesItsOwnFolder) {
    std::string const folder = qv_test::FreshFolder("own-bundle");
    std::string const plain = folder + "plain.settings";
    std::string const named = folder + "named.settings";
    WriteFile(plain, "log = stderr\n");
    WriteFile(named, "bundle = /srv/named\n");
    struct Case {
        std::vector<char const*> argv;
        std::string bundle;
    } const cases[] = {
        {{"quorvane", "--settings", plain.c_str()}, folder.substr(0, folder.size() - 1)},
        {{"quorvane", "--settings", named.c_str()}, "/srv/named"},
        {{"quorvane", "--settings", plain.c_str(), "/srv/argument"}, "/srv/argument"},
    };
    std::filesystem::path const programs = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // Without a settings file beside the programs there would be no other bundle to pick up by
    // mistake, and the first case would pass without proving anything.
    ASSERT_TRUE(std::ifstream(programs / "quorvane.settings"))
        << "the build writes a settings file beside the programs";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.argv[2]);
        // The bundle set by one case would otherwise still be there for the next.
        desktop::ResetSettings();
        desktop::PlayerOptions options;
        std::string error;
        ASSERT_TRUE(desktop::LoadSettings(int(c.argv.size()), c.argv.data(), options, error)) << error;
        EXPECT_EQ(desktop::BundlePath(), c.bundle);
    }
}

TEST_F(DesktopSettings, HelpStopsTheReading) {
    for (char const* option : {"--help", "-h"}) {
        // The unknown option --colour is refused by itself, so success here shows that nothing
        // after the help option is read.
        char const* argv[] = {"quorvane", option, "--colour"};
        desktop::PlayerOptions options;
        std::string error;
        EXPECT_TRUE(desktop::LoadSettings(3, argv, options, error)) << error;
        EXPECT_TRUE(options.help) << option;
    }
}

TEST_F(DesktopSettings, BundleArgumentAndItsTrailingSlash) {
    std::string folder = qv_test::FreshFolder("bundle");
    // Two slashes at the end, to show that all of them are cut and not just one.
    std::string bundle = folder + "game//";
    char const* argv[] = {"quorvane", bundle.c_str()};
    desktop::PlayerOptions options;
    std::string error;
    ASSERT_TRUE(desktop::LoadSettings(2, argv, options, error)) << error;
    EXPECT_EQ(desktop::BundlePath(), folder + "game");
    EXPECT_FALSE(options.headless);
    // Zero stands for no --frames on the command line; it cannot be asked for, since "--frames 0"
    // is refused.
    EXPECT_EQ(options.frames, 0);
}

TEST_F(DesktopSettings, BadCommandLinesAreRefused) {
    std::string missing = qv_test::TempPath("no-such.settings");
    std::string folder = qv_test::FreshFolder("settings-folder");
    std::string unreadable = folder + "locked.settings";
    WriteFile(unreadable, "log = stderr\n");
    chmod(unreadable.c_str(), 0);
    // Mode 0 does not keep root from reading, so the locked file is a case only where access
    // confirms that it cannot be read.
    bool const root = access(unreadable.c_str(), R_OK) == 0;  // root reads it all the same
    std::vector<std::vector<char const*>> lines = {
        {"quorvane", "--frames", "0"},
        {"quorvane", "--frames", "12x"},
        {"quorvane", "--frames"},
        {"quorvane", "--colour"},
        {"quorvane", "one", "two"},
        {"quorvane", "--settings", missing.c_str()},
        {"quorvane", "--settings", folder.c_str()},
    };
    if (!root) lines.push_back({"quorvane", "--settings", unreadable.c_str()});
    for (auto& line : lines) {
        desktop::PlayerOptions options;
        // A new string for each line, so that a message left by an earlier line cannot satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(desktop::LoadSettings(int(line.size()), line.data(), options, error))
            << line.back();
        EXPECT_FALSE(error.empty());
    }
}

// The parser knows only the line number; a user also needs the path, so both must be in the
// message that LoadSettings gives.
TEST_F(DesktopSettings, MalformedSettingsFileNamesFileAndLine) {
    std::string path = qv_test::FreshFolder("malformed") + "bad.settings";
    WriteFile(path, "bundle = x\noops\n");
    char const* argv[] = {"quorvane", "--settings", path.c_str()};
    desktop::PlayerOptions options;
    std::string error;
    EXPECT_FALSE(desktop::LoadSettings(3, argv, options, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// Relies on the reset in SetUp: nothing is set here, so each getter must fall back on its own
// default. The device model and OS version are only required to be non-empty, as their text is not
// fixed by this test.
TEST_F(DesktopSettings, Defaults) {
    EXPECT_FALSE(desktop::LiveCode());
    EXPECT_EQ(desktop::LiveCodePeers(), (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(desktop::LogDestination(), "stderr");
    EXPECT_EQ(desktop::TracePath(), "");
    EXPECT_EQ(desktop::CipherKey(), "");
    EXPECT_EQ(desktop::ScreenScale(), 1.0f);
    EXPECT_FALSE(desktop::DeviceModel().empty());
    EXPECT_FALSE(desktop::OSVersion().empty());
}

TEST_F(DesktopSettings, DocumentsDefaultFollowsXdgDataHomeThenHome) {
    char const* savedXdg = std::getenv("XDG_DATA_HOME");
    char const* savedHome = std::getenv("HOME");
    // The values are copied before the first setenv, since changing the environment may invalidate
    // what getenv returned. Afterwards the two pointers serve only to tell whether the variable
    // was set.
    std::string xdg = savedXdg ? savedXdg : "";
    std::string home = savedHome ? savedHome : "";

    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(desktop::DocumentsPath(), "/data/home/quorvane/Documents/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/player", 1);
    // The path is worked out from the environment at each call, so the second result follows the
    // change. XDG_DATA_HOME replaces the whole "$HOME/.local/share" part, not just the home
    // folder.
    EXPECT_EQ(desktop::DocumentsPath(), "/home/player/.local/share/quorvane/Documents/");

    if (savedXdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    if (savedHome) setenv("HOME", home.c_str(), 1);
}

TEST_F(DesktopSettings, DeviceFactsFromSettings) {
    desktop::SetSetting("device_model", "iPad1,1");
    desktop::SetSetting("device_name", "Test Pad");
    desktop::SetSetting("os_version", "4.2");
    desktop::SetSetting("unique_id", "abc123");
    desktop::SetSetting("screen_scale", "2");
    // Blanks and tabs around a peer are trimmed and empty items dropped, so the four parts between
    // the commas leave two addresses.
    desktop::SetSetting("live_code_peers", "10.0.0.2,\t10.0.0.3 ,, ");
    EXPECT_EQ(desktop::DeviceModel(), "iPad1,1");
    EXPECT_EQ(desktop::DeviceName(), "Test Pad");
    EXPECT_EQ(desktop::OSVersion(), "4.2");
    EXPECT_EQ(desktop::UniqueID(), "abc123");
    EXPECT_EQ(desktop::ScreenScale(), 2.0f);
    EXPECT_EQ(desktop::LiveCodePeers(), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
}

// The layer the shell derives from the scale must have pixels and fit an int: other scales read
// as 1 (the last valid one included, the layer's 480 points times it still fit).
TEST_F(DesktopSettings, ScreenScalesOutsideTheLayersSizesReadAsOne) {
    struct Case {
        char const* text;
        float scale;
    } cases[] = {{"3", 3.0f},  {"0.5", 0.5f}, {"0", 1.0f},   {"-2", 1.0f}, {"0.001", 1.0f},
                 {"inf", 1.0f}, {"nan", 1.0f}, {"1e30", 1.0f}, {"4473924", 4473924.0f}};
    for (auto const& c : cases) {
        desktop::SetSetting("screen_scale", c.text);
        EXPECT_EQ(desktop::ScreenScale(), c.scale) << c.text;
        // The product is taken in double because a float cannot hold INT_MAX exactly and would
        // round it up to 2147483648.
        EXPECT_LE(double(desktop::ScreenScale()) * 480, double(INT_MAX)) << c.text;
    }
}

// The setting is in megahertz and may have a fraction: 2400.5 gives 2400500000 Hz. Zero is the
// answer for an unknown frequency, so text that is no number, infinities and values too large all
// read as 0.
TEST_F(DesktopSettings, CpuFrequencyInSixtyFourBits) {
    struct Case {
        char const* mhz;
        uint64_t hz;
    } cases[] = {
        {"412", 412000000ull},
        {"3000", 3000000000ull},  // above 2^31
        {"2400.5", 2400500000ull},
        {"0", 0},
        {"fast", 0},
        // No 64-bit count of hertz holds these: unknown, never a wrapped or undefined number.
        {"1e300", 0},
        {"inf", 0},
        {"nan", 0},
    };
    for (auto const& c : cases) {
        desktop::SetSetting("cpu_mhz", c.mhz);
        EXPECT_EQ(desktop::CpuFrequencyHz(), c.hz) << c.mhz;
    }
}

TEST_F(DesktopSettings, VibrationIsTracedOnlyWithATraceFile) {
    std::string trace = qv_test::FreshFolder("trace") + "fakes.trace";
    // No trace is set yet, so this call must leave nothing behind; the two lines expected at the
    // end also show that it was not kept and written later.
    desktop::Vibrate();
    EXPECT_EQ(ReadFile(trace), "");
    desktop::SetSetting("trace", trace);
    desktop::Vibrate();
    desktop::Vibrate();
    EXPECT_EQ(ReadFile(trace), "vibrate\nvibrate\n");
}

}  // namespace
