/*
 * Counts stop signals in atomics and lets a detached thread act on them by polling. The handler
 * does nothing but store, because logging takes a mutex and may not run inside a signal handler.
 * Main's loop reads the same count through StopAsked, so the normal stop does not depend on the
 * watcher.
 */
#include "stop_watcher.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "core/qv_script.h"
#include "player.h"

namespace player {
namespace {

static_assert(std::atomic<int>::is_always_lock_free, "signal handlers may only touch lock-free atomics");

std::atomic<int> g_signals{0};      // stop signals received
std::atomic<int> g_lastSignal{0};   // the number of the latest one
// Ends the request to the scripts, but not the exit on a second signal, which Watch tests first.
std::atomic<bool> g_done{false};

void OnStopSignal(int number) {
    // Stored before the count rises, so whoever sees the new count finds this signal's number or a
    // later one.
    g_lastSignal.store(number);
    g_signals.fetch_add(1);
}

char const* SignalName(int number) { return number == SIGINT ? "SIGINT" : "SIGTERM"; }

void Say(std::string const& text) { WriteLog(text.data(), static_cast<unsigned int>(text.size())); }

// The monotonic clock keeps the waiting time right when the system time is changed.
long long NowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void* Watch(void*) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);

    long long firstAt = 0;
    bool scriptsAsked = false;
    timespec const poll = {0, 10000000};
    for (;;) {
        // A signal cuts the sleep short, which only brings the next poll forward.
        nanosleep(&poll, nullptr);
        int const count = g_signals.load();
        // Two signals within one poll come straight here, without the message for the first.
        if (count >= 2) {
            int const number = g_lastSignal.load();
            Say(std::string("quorvane: stopping at once on a second ") + SignalName(number) + "\n");
            // Skips destructors and exit handlers, which could hang on a stuck engine. The status
            // is 130 for SIGINT (2) and 143 for SIGTERM (15).
            _exit(128 + number);
        }
        if (count == 0 || g_done.load()) continue;
        if (firstAt == 0) {
            firstAt = NowMs();
            Say(std::string("quorvane: stopping on ") + SignalName(g_lastSignal.load()) + "\n");
        }
        if (!scriptsAsked && NowMs() - firstAt >= kNormalStopMs) {
            scriptsAsked = true;
            Say("quorvane: the engine has not stopped after " + std::to_string(kNormalStopMs / 1000) +
                " s; stopping its scripts\n");
            qv::RequestScriptStop();
        }
    }
    return nullptr;
}

}  // namespace

bool StartStopWatcher() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigset_t previous;
    // Blocked before the thread is made, because a new thread inherits its creator's mask; Watch
    // then unblocks the signals for itself alone.
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    pthread_t watcher;
    if (pthread_create(&watcher, nullptr, Watch, nullptr) != 0) {
        // The handlers stay installed, so StopAsked still works on this path; the messages, the
        // script stop and the exit on a second signal are missing.
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return false;
    }
    pthread_detach(watcher);
    return true;
}

bool StopAsked() { return g_signals.load() > 0; }

void StopWatcherDone() { g_done = true; }

}  // namespace player
