// The player end to end: the real `quorvane` built beside this test program runs a copy of the
// repository's sample game headless for a few seconds, refuses a bundle without its project
// description, and stops cleanly on SIGINT and SIGTERM.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player_run.h"
#include "sample_bundle.h"
#include "temp_folder.h"

namespace {

using qv_test::Count;
using qv_test::PlayerRun;
using qv_test::RunPlayer;

// A copy of the repository's sample game whose kiosk serves on a free port.
std::string Sample(std::string const& name) {
    unsigned short port = 0;
    return qv_test::SampleBundle(std::string(QV_FIXTURES) + "/../../data", name, port);
}

// A bundle of its own: the project description with the given code and, when sceneCode is not
// empty, a scene "field" that the project creates.
std::string MakeBundle(std::string const& name, std::string const& projectCode,
                       std::string const& sceneCode = std::string()) {
    std::string const root = qv_test::FreshFolder(name);
    std::filesystem::create_directories(root + "data/projects");
    std::filesystem::create_directories(root + "data/scenes");
    std::string code = projectCode;
    if (!sceneCode.empty()) {
        code += "\nthis.Scenes.Create(\"field\", \"field\");\n";
        std::ofstream(root + "data/scenes/field")
            << "<scene><code><![CDATA[\n" << sceneCode << "\n]]></code></scene>\n";
    }
    std::ofstream(root + "data/projects/brindle")
        << "<project><code><![CDATA[\n" << code << "\n]]></code></project>\n";
    return root.substr(0, root.size() - 1);
}

TEST(Player, RunsTheSampleGameHeadlessForTheGivenFrames) {
    std::string const documents = qv_test::FreshFolder("player_documents");
    PlayerRun const run = RunPlayer({"--headless", "--frames", "300", "--documents", documents, Sample("player_sample")});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string const& out = run.output;
    EXPECT_NE(out.find("quorvane: running headless on the null video driver\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(documents + "configs"));
    // The project's code, then the scene's and each entity's "Create", nested, at start-up.
    for (char const* line : {"brindle: project quorvane starts: Brindle\n",
                             "brindle: platform iphone, documents in ",
                             "brindle: scene meadow created\n", "brindle: entity fox created\n",
                             "brindle: entity hare created\n",
                             "brindle: music brindle.wav plays, 352844 bytes\n",
                             "brindle: drum ready with its click\n",
                             "brindle: walker walks with chest and head\n"})
        EXPECT_EQ(Count(out, line), 1u) << line << out;
    EXPECT_EQ(Count(out, "Sound Device Not Found"), 0u) << out;
    EXPECT_EQ(Count(out, "..."), 0u) << out;  // no message of the music stream
    EXPECT_LT(out.find("brindle: project quorvane"), out.find("brindle: scene meadow created"));
    EXPECT_LT(out.find("brindle: scene meadow created"), out.find("brindle: entity hare created"));
    // The update functions ran in each of the 300 frames and in no further one; the runners
    // moved by vector arithmetic, and the scene's timer called its event once.
    for (char const* line : {"brindle: fox ran 1 steps, 1.25 m\n", "brindle: hare ran 1 steps, 2.5 m\n",
                             "brindle: fox ran 300 steps, 375 m\n", "brindle: hare ran 300 steps, 750 m\n",
                             "brindle: scene meadow frame 100\n", "brindle: scene meadow frame 300\n",
                             "brindle: dusk falls on the meadow\n"})
        EXPECT_EQ(Count(out, line), 1u) << line << out;
    // The ground drops its bodies onto itself; each tells what it first landed on.
    for (char const* line : {"brindle: the ground is ready\n", "brindle: crate1 landed on ground\n",
                             "brindle: crate2 landed on crate1\n", "brindle: ball landed on ground\n",
                             "brindle: log landed on ground\n", "brindle: pup heads for -5, 16\n"})
        EXPECT_EQ(Count(out, line), 1u) << line << out;
    EXPECT_EQ(Count(out, "brindle: the ground has felt "), 3u) << out;
    // Subtraction, division and Dot, at steps 150 and 300.
    for (char const* line : {"brindle: fox keeps 1.5625 along its stride\n",
                             "brindle: hare keeps 3.125 along its stride\n"})
        EXPECT_EQ(Count(out, line), 2u) << line << out;
    // The configuration of a fresh documents folder counts its first run and is saved.
    EXPECT_EQ(Count(out, "brindle: run 1 on this device\n"), 1u) << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(documents + "configs/brindle"));
    EXPECT_EQ(Count(out, "frame 400"), 0u) << out;
    EXPECT_EQ(Count(out, "exception"), 0u) << out;
}

// A driver that does not exist is a machine without sound: the frames run on, the music's calls
// leave their messages in the log once, and the sound sources, which no context receives, none.
TEST(Player, RunsTheSampleGameWithoutASoundDevice) {
    std::string const documents = qv_test::FreshFolder("player_no_sound");
    PlayerRun const run = RunPlayer({"--headless", "--frames", "120", "--documents", documents,
                                     Sample("player_sample_silent")},
                                    {}, std::string(), "no-such-driver");
    ASSERT_EQ(run.status, 0) << run.output;
    std::string const& out = run.output;
    for (char const* line : {"Sound Device Not Found\n", "Error starting playback...\n",
                             "brindle: music brindle.wav plays, 352844 bytes\n",
                             "brindle: drum ready with its click\n",
                             "brindle: scene meadow frame 100\n", "brindle: fox ran 1 steps, 1.25 m\n"})
        EXPECT_EQ(Count(out, line), 1u) << line << out;
    EXPECT_EQ(Count(out, "Error audio source"), 0u) << out;
    EXPECT_EQ(Count(out, "exception"), 0u) << out;
}

TEST(Player, RefusesABundleWithoutItsProjectDescription) {
    std::string const empty = qv_test::FreshFolder("player_empty_bundle");
    std::string const folder = qv_test::FreshFolder("player_folder_bundle");
    std::filesystem::create_directories(folder + "data/projects/brindle");  // a folder, not a file
    std::string const missing = qv_test::TempPath("player_no_such_bundle");
    for (std::string const& bundle : {missing, empty.substr(0, empty.size() - 1),
                                      folder.substr(0, folder.size() - 1)}) {
        SCOPED_TRACE(bundle);
        PlayerRun const run = RunPlayer({"--headless", "--frames", "3", bundle});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("quorvane: no readable project description " + bundle +
                                  "/data/projects/brindle\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("brindle: project"), std::string::npos);
    }
}

TEST(Player, WritesItsLogToTheFileOfTheLogSetting) {
    std::string const folder = qv_test::FreshFolder("player_log_setting");
    std::string const log = folder + "player.log";
    std::ofstream(folder + "player.settings") << "log = " << log << "\n";
    std::string const bundle = folder + "nothing";
    PlayerRun const run = RunPlayer({"--settings", folder + "player.settings", "--frames", "1", bundle});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "quorvane: no readable project description " + bundle + "/data/projects/brindle");
}

TEST(Player, RefusesABadCommandLine) {
    std::string const folder = qv_test::FreshFolder("player_settings_folder");
    for (std::vector<std::string> const& arguments :
         {std::vector<std::string>{"--frames", "0"}, {"--frames"}, {"--fast"}, {"--settings", folder}}) {
        PlayerRun const run = RunPlayer(arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("usage: quorvane"), std::string::npos) << run.output;
    }
}

TEST(Player, HelpPrintsTheUsageAndExitsZero) {
    for (char const* option : {"--help", "-h"}) {
        PlayerRun const run = RunPlayer({option});
        EXPECT_EQ(run.status, 0) << option << run.output;
        EXPECT_EQ(run.output.compare(0, 15, "usage: quorvane"), 0) << run.output;
    }
}

// A user's settings file that names no bundle runs the game of its own folder, not the one the
// file beside the player names.
TEST(Player, ASettingsFileWithoutABundleRunsItsOwnFolder) {
    std::string const bundle = MakeBundle("player_own_bundle", "print(\"the bundle of the settings file\");");
    std::ofstream(bundle + "/mine.settings") << "live_code = off # mine\n";
    std::string const documents = qv_test::FreshFolder("player_own_documents");
    PlayerRun const run = RunPlayer(
        {"--headless", "--frames", "2", "--documents", documents, "--settings", bundle + "/mine.settings"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Count(run.output, "the bundle of the settings file\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "brindle:"), 0u) << run.output;
}

TEST(Player, StopsCleanlyOnSigintAndSigterm) {
    std::string const documents = qv_test::FreshFolder("player_signal_documents");
    struct Case {
        int signal;
        char const* message;
    } const cases[] = {{SIGINT, "quorvane: stopping on SIGINT\n"},
                       {SIGTERM, "quorvane: stopping on SIGTERM\n"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        PlayerRun const run = RunPlayer({"--headless", "--documents", documents, Sample("player_sample_stop")}, c.signal,
                                  "brindle: project quorvane starts");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// Script that never yields, in a frame or in the project's own code at start-up, cannot hold
// the stop: after about two seconds the script machine is asked to stop, the script ends with
// a log line, and the player exits as after any stop.
TEST(Player, StopsScriptThatNeverYields) {
    std::string const documents = qv_test::FreshFolder("player_spin_documents");
    struct Case {
        char const* name;
        int signal;
        char const* project;
        char const* scene;
    } const cases[] = {
        {"in an update", SIGTERM, "print(\"project starts\");",
         "this.frames = 0;\nthis.Update = function() {\n  this.frames = this.frames + 1;\n"
         "  if (this.frames == 3) { print(\"spinning\"); while (true) { } }\n"
         "  if (this.frames > 3) { print(\"ran again\"); }\n};"},
        {"at start-up", SIGINT, "print(\"spinning\");\nwhile (true) { }\nprint(\"ran on\");", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const bundle = MakeBundle(std::string("player_spin_") + (c.scene[0] ? "update" : "start"),
                                              c.project, c.scene);
        PlayerRun const run = RunPlayer({"--headless", "--documents", documents, bundle}, c.signal,
                                        "spinning\n");
        EXPECT_EQ(run.status, 0) << run.output;
        std::string const& out = run.output;
        EXPECT_EQ(Count(out, c.signal == SIGINT ? "quorvane: stopping on SIGINT\n"
                                                : "quorvane: stopping on SIGTERM\n"),
                  1u)
            << out;
        EXPECT_EQ(Count(out, "quorvane: the engine has not stopped after 2 s; stopping its scripts\n"), 1u)
            << out;
        EXPECT_EQ(Count(out, " stopped: the machine was asked to stop\n"), 1u) << out;
        EXPECT_EQ(Count(out, "ran again"), 0u) << out;
        EXPECT_EQ(Count(out, "ran on"), 0u) << out;
        EXPECT_GT(run.stopSeconds, 1.5) << out;
        EXPECT_LT(run.stopSeconds, 20.0) << out;
    }
}

// A second signal does not wait for anything: the process ends at once, with the status of a
// process ended by that signal.
TEST(Player, EndsAtOnceOnASecondSignal) {
    std::string const documents = qv_test::FreshFolder("player_twice_documents");
    std::string const bundle = MakeBundle("player_twice", "print(\"spinning\");\nwhile (true) { }");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        PlayerRun const run =
            RunPlayer({"--headless", "--documents", documents, bundle}, {signal, signal}, "spinning\n");
        EXPECT_EQ(run.status, 128 + signal) << run.output;
        EXPECT_EQ(Count(run.output, "quorvane: stopping at once on a second "), 1u) << run.output;
        EXPECT_LT(run.stopSeconds, 5.0) << run.output;
    }
}

}  // namespace
