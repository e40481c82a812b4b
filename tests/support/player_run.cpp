#include "player_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace qv_test {

namespace {

std::string Folder(std::string const& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

std::string PlayerPath() {
    return Folder(std::filesystem::read_symlink("/proc/self/exe")) + "/quorvane";
}

PlayerRun RunPlayer(std::vector<std::string> const& arguments, std::vector<int> const& signals,
                    std::string const& trigger, char const* audioDriver) {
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
        setenv("ALSOFT_DRIVERS", audioDriver, 1);
        execv(player.c_str(), argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    using Clock = std::chrono::steady_clock;
    size_t sent = 0;
    Clock::time_point firstSignal, lastSignal;
    auto const deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd reader{pipeEnds[0], POLLIN, 0};
        if (poll(&reader, 1, 20) > 0) {
            char buffer[4096];
            ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
            if (count <= 0) break;
            run.output.append(buffer, static_cast<size_t>(count));
        }
        bool const due = sent == 0 ? run.output.find(trigger) != std::string::npos
                                   : Clock::now() - lastSignal > std::chrono::milliseconds(200);
        if (sent < signals.size() && due) {
            kill(child, signals[sent]);
            lastSignal = Clock::now();
            if (sent++ == 0) firstSignal = lastSignal;
        }
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (sent > 0) run.stopSeconds = std::chrono::duration<double>(Clock::now() - firstSignal).count();
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

PlayerRun RunPlayer(std::vector<std::string> const& arguments, int stopSignal,
                    std::string const& trigger) {
    return RunPlayer(arguments, stopSignal ? std::vector<int>{stopSignal} : std::vector<int>{},
                     trigger);
}

size_t Count(std::string const& text, std::string const& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace qv_test
