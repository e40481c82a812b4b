/*
 * Runs a child program with its standard streams on pipes, and offers helpers for finding programs
 * and using loopback sockets. Start keeps the child's pid and the parent's two pipe ends; output
 * and error share one pipe, so m_text holds them in the order they were written. Nothing is read
 * in the background: bytes reach m_text only through Read, which WaitFor, ReadFor, Output and Wait
 * call. A descriptor of -1 marks a closed end.
 */
#include "process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace qv_test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as waiting without limit.
int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

}  // namespace

Process::~Process() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // Reaps the killed child so that no zombie is left; after Wait m_pid is -1 and this block
        // is skipped.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output != -1) close(m_output);
    if (m_input != -1) close(m_input);
}

bool Process::Start(std::string const& program, std::vector<std::string> const& arguments,
                    std::vector<std::string> const& environment) {
    int output[2], input[2];
    // O_CLOEXEC closes the original pipe ends at exec, while the copies made by dup2 do not carry
    // the flag and stay open as the standard streams.
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    if (pipe2(input, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return false;
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        for (std::string const& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers
        // inherited from the parent.
        _exit(127);
    }
    // While the parent held its own copy of the write end, the read end would not report end of
    // file after the child's exit.
    close(output[1]);
    close(input[0]);
    m_output = output[0];
    m_input = input[1];
    return m_pid > 0;
}

// False means the output has ended. A timeout returns true with nothing added, so callers must
// watch their own deadline.
bool Process::Read(int milliseconds) {
    if (m_output == -1) return false;
    pollfd reader{m_output, POLLIN, 0};
    if (poll(&reader, 1, milliseconds) <= 0) return true;
    char buffer[4096];
    ssize_t count = read(m_output, buffer, sizeof buffer);
    if (count <= 0) {
        close(m_output);
        m_output = -1;
        return false;
    }
    m_text.append(buffer, size_t(count));
    return true;
}

bool Process::WaitFor(std::string const& text, double seconds, size_t from) {
    auto const deadline = After(seconds);
    for (;;) {
        // The search starts at from again after each read, so a text split over two reads is
        // found.
        if (m_text.size() > from && m_text.find(text, from) != std::string::npos) return true;
        int const left = MillisecondsLeft(deadline);
        if (left == 0 || !Read(left)) return m_text.find(text, from) != std::string::npos;
    }
}

void Process::ReadFor(double seconds) {
    auto const deadline = After(seconds);
    for (int left = MillisecondsLeft(deadline); left > 0 && Read(left); left = MillisecondsLeft(deadline)) {
    }
}

std::string const& Process::Output() {
    while (m_output != -1) {
        pollfd reader{m_output, POLLIN, 0};
        // Read also returns true on a timeout, so this poll is what ends the loop when the pipe is
        // empty but still open.
        if (poll(&reader, 1, 0) <= 0 || !Read(0)) break;
    }
    return m_text;
}

void Process::Write(std::string const& text) {
    if (m_input == -1) return;
    size_t written = 0;
    // A write to a pipe may take fewer bytes than offered, so the rest is offered again.
    while (written < text.size()) {
        ssize_t count = write(m_input, text.data() + written, text.size() - written);
        if (count <= 0) return;
        written += size_t(count);
    }
}

void Process::CloseInput() {
    if (m_input != -1) close(m_input);
    // Makes later Write calls return at once and keeps the destructor from closing the descriptor
    // twice.
    m_input = -1;
}

void Process::Signal(int number) {
    if (m_pid > 0) kill(m_pid, number);
}

int Process::Wait(double seconds) {
    if (m_pid <= 0) return -1;
    auto const deadline = After(seconds);
    int status = 0;
    for (;;) {
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) break;
        if (MillisecondsLeft(deadline) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        // Draining the output keeps a talkative program from blocking on a full pipe.
        if (!Read(20)) usleep(20000);
    }
    // The pid is forgotten once reaped, since the system may give the number to another process
    // that Signal would then hit.
    m_pid = -1;
    // Collects what the child wrote between the last Read and its exit, which is still in the
    // pipe.
    Output();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

// Takes the first executable match in PATH order and skips empty entries; without a match the bare
// name comes back.
std::string FindProgram(std::string const& name) {
    char const* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string const candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return name;
}

// Binding with port 0 lets the system choose an unused port, which getsockname reads back. The
// result is 0 on failure, and the port is no longer held after the return.
unsigned short FreePort() {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    unsigned short port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

int ConnectLocal(unsigned short port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, char const* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would
        // end the process by default.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace qv_test
