/*
 * Runs a program with its standard output and error joined in one pipe and gathers the text in
 * m_output. Start forks and keeps the read end; WaitFor, ReadFor and Wait all draw on ReadSome,
 * which sets m_ended when the output ends. The pipe is emptied only during these calls, so a child
 * that writes much between them can block. Wait reaps the child and clears m_pid, after which
 * Signal does nothing.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace shell_test {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::microseconds(long(seconds * 1e6));
}

}  // namespace

std::string PlayerPath() {
    std::string const self = std::filesystem::read_symlink("/proc/self/exe");
    return self.substr(0, self.rfind('/')) + "/quorvane";
}

std::string Repository() { return std::filesystem::canonical(std::string(QV_FIXTURES) + "/../..").string(); }

ChildProcess::~ChildProcess() {
    if (m_pid > 0) Wait(0);
}

bool ChildProcess::Start(std::string const& program, std::vector<std::string> const& arguments) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // The copies dup2 makes lack the close-on-exec flag, so they outlive execvp while both
        // original ends close.
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        setenv("ALSOFT_DRIVERS", "null", 1);
#ifdef QV_LSAN_SUPPRESSIONS
        // The player checks its leaks against the suppressions its test program uses.
        setenv("LSAN_OPTIONS", "suppressions=" QV_LSAN_SUPPRESSIONS ":print_suppressions=0", 0);
#endif
        execvp(program.c_str(), argv.data());
        // Reached only when execvp fails; _exit skips the exit handlers and buffers inherited from
        // the test process.
        _exit(127);
    }
    // While the parent held a write end, read would never report the end of the output.
    close(ends[1]);
    m_output_fd = ends[0];
    return m_pid > 0;
}

bool ChildProcess::ReadSome(int ms) {
    if (m_ended) return false;
    pollfd reader{m_output_fd, POLLIN, 0};
    if (poll(&reader, 1, ms) > 0) {
        char buffer[4096];
        ssize_t const count = read(m_output_fd, buffer, sizeof buffer);
        if (count <= 0) {
            m_ended = true;
            return false;
        }
        m_output.append(buffer, size_t(count));
    }
    // A timeout also returns true: the output has not ended, though nothing may have arrived.
    return true;
}

bool ChildProcess::WaitFor(std::string const& text, double seconds) {
    Clock::time_point const deadline = After(seconds);
    while (m_output.find(text) == std::string::npos) {
        if (Clock::now() > deadline || !ReadSome(20)) return m_output.find(text) != std::string::npos;
    }
    return true;
}

void ChildProcess::ReadFor(double seconds) {
    Clock::time_point const deadline = After(seconds);
    while (Clock::now() < deadline && ReadSome(20)) {
    }
}

void ChildProcess::Signal(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

int ChildProcess::Wait(double seconds) {
    if (m_pid <= 0) return -1;
    Clock::time_point const deadline = After(seconds);
    // The deadline is checked after a read, so the destructor's Wait(0) still reads for up to 20
    // ms before it kills.
    while (ReadSome(20)) {
        if (Clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            break;
        }
    }
    close(m_output_fd);
    m_output_fd = -1;
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace shell_test
