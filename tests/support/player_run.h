#pragma once
// Runs the real player (`quorvane`, built beside the test program) as a child process with the
// given arguments, collecting everything it writes to standard output and error, for at most 60
// seconds; optionally sends it a signal once its output holds a trigger text.

#include <string>
#include <vector>

namespace qv_test {

struct PlayerRun {
    int status = -1;  // the exit status, or -1 when the player did not exit by itself
    std::string output;
};

std::string PlayerPath();

PlayerRun RunPlayer(std::vector<std::string> const& arguments, int stopSignal = 0,
                    std::string const& trigger = std::string());

// How often part occurs in text.
size_t Count(std::string const& text, std::string const& part);

}  // namespace qv_test
