#pragma once
// A child process of a test, usually the real player (`quorvane` built beside the test
// program): its standard output and error read into one text while the test waits for what it
// expects, then signalled, or waited for within a deadline (after which it is killed). OpenAL
// runs on its null backend. The X display, if any, is the test's.

#include <sys/types.h>

#include <string>
#include <vector>

namespace shell_test {

// The player built beside this test program, and the repository (the sample bundle).
std::string PlayerPath();
std::string Repository();

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;

    bool Start(std::string const& program, std::vector<std::string> const& arguments);
    bool StartPlayer(std::vector<std::string> const& arguments) { return Start(PlayerPath(), arguments); }
    // Reads until the output holds text (true), the player ends or the seconds pass (false).
    bool WaitFor(std::string const& text, double seconds);
    // Reads for that long, or until the player ends.
    void ReadFor(double seconds);
    void Signal(int signal);
    // Reads until the player exits, killing it when it takes longer; its exit status, or -1
    // when it did not exit by itself.
    int Wait(double seconds);

    std::string const& Output() const { return m_output; }
    pid_t Pid() const { return m_pid; }

private:
    // One read of at most `ms`; false once the output has ended.
    bool ReadSome(int ms);

    pid_t m_pid = -1;
    int m_output_fd = -1;
    std::string m_output;
    bool m_ended = false;
};

}  // namespace shell_test
