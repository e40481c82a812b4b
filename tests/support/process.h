#pragma once
// A program run by a test: its standard output and error are read into one text, its standard
// input is a pipe the test writes to. Every wait has a deadline, and a program still running when
// the object goes away is killed, so a hanging program fails one test and outlives none.

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv_test {

class Process {
public:
    Process() = default;
    ~Process();
    Process(Process const&) = delete;
    Process& operator=(Process const&) = delete;

    // Starts the program with the arguments (and extra environment entries "NAME=value").
    bool Start(std::string const& program, std::vector<std::string> const& arguments,
               std::vector<std::string> const& environment = {});
    // Reads output until it holds text after the position `from` (0: anywhere); true when found
    // before the deadline or the program's end.
    bool WaitFor(std::string const& text, double seconds = 30, size_t from = 0);
    // Reads for that long, or until the program's output ends.
    void ReadFor(double seconds);
    // Everything the program wrote so far (reads what is waiting first).
    std::string const& Output();
    void Write(std::string const& text);
    void CloseInput();
    void Signal(int number);
    // Waits for the end: the exit status, or -1 when it ended by a signal or was killed at the
    // deadline.
    int Wait(double seconds = 30);
    bool Running() const { return m_pid > 0; }

private:
    // Reads what the program wrote within the time; false at the end of its output.
    bool Read(int milliseconds);

    pid_t m_pid = -1;
    int m_output = -1;
    int m_input = -1;
    std::string m_text;
};

// The directory of the running test program (where the build puts every program).
std::string ProgramFolder();
// The program of that name in the folders of PATH; the name itself when none has it.
std::string FindProgram(std::string const& name);

// A TCP port of 127.0.0.1 that nothing listens on right now.
unsigned short FreePort();
// A TCP client socket connected to that port of 127.0.0.1, or -1.
int ConnectLocal(unsigned short port);
// Sends every byte on a blocking socket; false when the connection fails first.
bool SendAll(int fd, char const* data, size_t size);
inline bool SendAll(int fd, std::string const& bytes) { return SendAll(fd, bytes.data(), bytes.size()); }

}  // namespace qv_test
