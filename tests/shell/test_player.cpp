// The player end to end: the real `quorvane` built beside this test program runs the sample
// game of the repository headless for a few seconds, refuses a bundle without its project
// description, and stops cleanly on SIGINT and SIGTERM.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

std::string Folder(std::string const& path) { return path.substr(0, path.rfind('/')); }

std::string PlayerPath() { return Folder(std::filesystem::read_symlink("/proc/self/exe")) + "/quorvane"; }

std::string Repository() {
    return std::filesystem::canonical(std::string(QV_FIXTURES) + "/../..").string();
}

struct PlayerRun {
    int status = -1;  // the exit status, or -1 when the player did not exit by itself
    std::string output;
};

// Runs the player with the arguments; with stopSignal, sends it once the output holds trigger.
PlayerRun RunPlayer(std::vector<std::string> const& arguments, int stopSignal = 0,
              std::string const& trigger = std::string()) {
    PlayerRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    std::string const player = PlayerPath();
    std::vector<char*> argv{const_cast<char*>(player.c_str())};
    for (std::string const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        setenv("ALSOFT_DRIVERS", "null", 1);
        execv(player.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    bool signalled = false;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd reader{pipeEnds[0], POLLIN, 0};
        if (poll(&reader, 1, 200) > 0) {
            char buffer[4096];
            ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
            if (count <= 0) break;
            run.output.append(buffer, static_cast<size_t>(count));
        }
        if (stopSignal && !signalled && run.output.find(trigger) != std::string::npos) {
            kill(child, stopSignal);
            signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

size_t Count(std::string const& text, std::string const& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(Player, RunsTheSampleGameHeadlessForTheGivenFrames) {
    std::string const documents = qv_test::FreshFolder("player_documents");
    PlayerRun const run = RunPlayer({"--headless", "--frames", "300", "--documents", documents, Repository()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::string const& out = run.output;
    EXPECT_NE(out.find("quorvane: running headless on the null video driver\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(documents + "configs"));
    // The project's code, then the scene's and each entity's "Create", nested, at start-up.
    for (char const* line : {"brindle: project quorvane starts: Brindle\n",
                             "brindle: platform iphone, documents in ",
                             "brindle: scene meadow created\n", "brindle: entity fox created\n",
                             "brindle: entity hare created\n"})
        EXPECT_EQ(Count(out, line), 1u) << line << out;
    EXPECT_LT(out.find("brindle: project quorvane"), out.find("brindle: scene meadow created"));
    EXPECT_LT(out.find("brindle: scene meadow created"), out.find("brindle: entity hare created"));
    // The update functions ran in each of the 300 frames and in no further one; the runners
    // moved by vector arithmetic, and the scene's timer called its event once.
    for (char const* line : {"brindle: fox ran 1 steps, 1.25 m\n", "brindle: hare ran 1 steps, 2.5 m\n",
                             "brindle: fox ran 300 steps, 375 m\n", "brindle: hare ran 300 steps, 750 m\n",
                             "brindle: scene meadow frame 100\n", "brindle: scene meadow frame 300\n",
                             "brindle: dusk falls on the meadow\n"})
        EXPECT_EQ(Count(out, line), 1u) << line << out;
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
    for (std::vector<std::string> const& arguments :
         {std::vector<std::string>{"--frames", "0"}, {"--frames"}, {"--fast"}}) {
        PlayerRun const run = RunPlayer(arguments);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("usage: quorvane"), std::string::npos) << run.output;
    }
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
        PlayerRun const run = RunPlayer({"--headless", "--documents", documents, Repository()}, c.signal,
                                  "brindle: project quorvane starts");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

}  // namespace
