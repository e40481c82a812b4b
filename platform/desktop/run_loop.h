#pragma once
// The desktop's run loop, the stand-in for the phone's main run loop: on the main thread it
// waits for SDL's events and hands them to the window, fires the repeating timers when they are
// due and runs the callbacks that any thread posts to it, in the order posted. A timer ticks one
// interval after its last scheduled tick and drops the ticks it missed, so a late loop never
// fires a burst. Times are seconds on a monotonic clock; tests turn the loop with RunDue and
// times of their own. All but Post run on the loop's thread.

#include <functional>
#include <mutex>
#include <vector>

union SDL_Event;

namespace desktop {

class RunLoop {
public:
    using Callback = std::function<void()>;

    RunLoop();
    ~RunLoop();
    RunLoop(RunLoop const&) = delete;
    RunLoop& operator=(RunLoop const&) = delete;

    // A repeating timer whose first tick is one interval after now; returns its id (above 0).
    int AddTimer(double interval, Callback tick, double now);
    // The timer's next tick is one new interval after now.
    void SetInterval(int timer, double interval, double now);
    void RemoveTimer(int timer);
    bool HasTimer(int timer) const;

    // From any thread: the callback runs on the loop's thread at its next turn.
    void Post(Callback callback);

    // One turn: the callbacks posted so far, then every timer due at now, each at most once.
    void RunDue(double now);
    // Seconds from now until the next timer is due (a second when none is).
    double WaitTime(double now) const;

    // The window's handler of SDL's events; none drops them.
    void EventHandler(std::function<void(SDL_Event const&)> handler) { m_handler = std::move(handler); }
    // Turns until keepGoing answers false or Quit() was called, waiting for SDL's events at most
    // until the next timer and never longer than the poll interval, so keepGoing is asked often.
    void Run(std::function<bool()> const& keepGoing, double poll = 0.01);
    void Quit() { m_quit = true; }

    static double Now();

private:
    struct Timer {
        int id;
        double interval;
        double next;
        Callback tick;
    };

    void Wake();

    std::vector<Timer> m_timers;
    int m_lastId = 0;
    std::mutex m_postedLock;
    std::vector<Callback> m_posted;
    std::function<void(SDL_Event const&)> m_handler;
    bool m_quit = false;
    unsigned int m_wakeEvent = 0;
    bool m_sdl = false;
};

// The run loop of the main thread.
RunLoop& MainLoop();

}  // namespace desktop
