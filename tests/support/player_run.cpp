/*
 * Starts the player through Process, waits for the trigger, sends the signals and gathers the
 * results in a PlayerRun. One time budget, counted from the start of the call, covers both the
 * wait for the trigger and the wait for the exit. If the trigger never appears, no signal is sent.
 */
#include "player_run.h"

#include <chrono>

#include "process.h"

namespace qv_test {

std::string PlayerPath() { return ProgramFolder() + "quorvane"; }

PlayerRun RunPlayer(std::vector<std::string> const& arguments, std::vector<int> const& signals,
                    std::string const& trigger, char const* audioDriver) {
    using Clock = std::chrono::steady_clock;
    double const limit = 60;
    auto const start = Clock::now();
    auto const left = [&] {
        return limit - std::chrono::duration<double>(Clock::now() - start).count();
    };
    PlayerRun run;
    Process player;
    if (!player.Start(PlayerPath(), arguments, {std::string("ALSOFT_DRIVERS=") + audioDriver}))
        return run;
    Clock::time_point firstSignal;
    if (!signals.empty() && player.WaitFor(trigger, left())) {
        for (size_t i = 0; i < signals.size(); ++i) {
            // Between two signals the output is read on, for a text that never comes.
            if (i > 0) player.WaitFor(std::string("\0", 1), 0.2, player.Output().size());
            player.Signal(signals[i]);
            if (i == 0) firstSignal = Clock::now();
        }
    }
    // With the budget spent this passes 0, and Wait still checks once for an exit before it kills
    // the player.
    run.status = player.Wait(left() > 0 ? left() : 0);
    run.output = player.Output();
    // A default time point means no signal went out, and stopSeconds then keeps its -1.
    if (!signals.empty() && firstSignal != Clock::time_point())
        run.stopSeconds = std::chrono::duration<double>(Clock::now() - firstSignal).count();
    return run;
}

PlayerRun RunPlayer(std::vector<std::string> const& arguments, int stopSignal,
                    std::string const& trigger) {
    return RunPlayer(arguments, stopSignal ? std::vector<int>{stopSignal} : std::vector<int>{},
                     trigger);
}

size_t Count(std::string const& text, std::string const& part) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace qv_test
