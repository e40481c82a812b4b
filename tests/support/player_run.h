#pragma once
// Runs the real player (`quorvane`, built beside the test program) as a child process with the
// given arguments, collecting everything it writes to standard output and error, for at most 60
// seconds; optionally sends it signals once its output holds a trigger text.

#include <string>
#include <vector>

namespace qv_test {

struct PlayerRun {
    int status = -1;  // the exit status, or -1 when the player did not exit by itself
    std::string output;
    double stopSeconds = -1;  // from the first stop signal to the player's exit
};

std::string PlayerPath();

// Once the output holds trigger it sends the signals, the first at once and each further one
// 200 ms after the one before. OpenAL gets the audio driver from the environment: "null" is a
// real device with no output, so the music plays anywhere.
PlayerRun RunPlayer(std::vector<std::string> const& arguments, std::vector<int> const& signals,
                    std::string const& trigger, char const* audioDriver = "null");

PlayerRun RunPlayer(std::vector<std::string> const& arguments, int stopSignal = 0,
                    std::string const& trigger = std::string());

// How often part occurs in text.
size_t Count(std::string const& text, std::string const& part);

}  // namespace qv_test
