/*
 * Turns one thread through posted callbacks, due timers and SDL events. Run calls RunDue with the
 * current time, then waits in SDL until the next timer, the poll limit or an event, whichever
 * comes first, and hands events to m_handler. Post is the entry for other threads: m_postedLock
 * guards m_posted, while m_timers has no lock and belongs to the loop's thread. If SDL's event
 * subsystem does not start, Run sleeps instead and still serves callbacks and timers.
 */
#include "desktop/run_loop.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>

namespace desktop {

RunLoop::RunLoop() {}

RunLoop::~RunLoop() {
    if (m_sdl) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

double RunLoop::Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int RunLoop::AddTimer(double interval, Callback tick, double now) {
    m_timers.push_back(Timer{++m_lastId, interval, now + interval, std::move(tick)});
    return m_lastId;
}

void RunLoop::SetInterval(int timer, double interval, double now) {
    for (Timer& t : m_timers) {
        if (t.id != timer) continue;
        t.interval = interval;
        t.next = now + interval;
    }
}

void RunLoop::RemoveTimer(int timer) {
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [timer](Timer const& t) { return t.id == timer; }),
                   m_timers.end());
}

bool RunLoop::HasTimer(int timer) const {
    for (Timer const& t : m_timers)
        if (t.id == timer) return true;
    return false;
}

void RunLoop::Post(Callback callback) {
    {
        std::lock_guard<std::mutex> hold(m_postedLock);
        m_posted.push_back(std::move(callback));
    }
    Wake();
}

// A posted callback wakes a loop that waits for SDL's events.
void RunLoop::Wake() {
    if (!m_wakeEvent) return;
    SDL_Event event{};
    event.type = m_wakeEvent;
    SDL_PushEvent(&event);
}

void RunLoop::RunDue(double now) {
    std::vector<Callback> posted;
    {
        // The lock is held just for the swap, so a callback may call Post itself; what it posts
        // runs at the next turn.
        std::lock_guard<std::mutex> hold(m_postedLock);
        posted.swap(m_posted);
    }
    for (Callback& callback : posted) callback();

    // A tick may add, change or remove timers: each due one is looked up again by its id.
    std::vector<int> due;
    for (Timer const& t : m_timers)
        if (t.next <= now) due.push_back(t.id);
    for (int id : due) {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](Timer const& t) { return t.id == id; });
        // An earlier tick may have removed or put off this timer. Its next time moves on before
        // the tick runs, so a SetInterval inside the tick has the last word. With interval 1, next
        // 10 and now 12.5, next becomes 13 and one tick runs.
        if (it == m_timers.end() || it->next > now) continue;
        // A timer without an interval ticks at every turn.
        if (it->interval > 0)
            while (it->next <= now) it->next += it->interval;
        else
            it->next = now;
        // The tick runs from a copy, as it may remove its own timer and so destroy the stored
        // callback.
        Callback tick = it->tick;
        tick();
    }
}

double RunLoop::WaitTime(double now) const {
    double wait = 1.0;
    for (Timer const& t : m_timers) wait = std::min(wait, t.next - now);
    return wait > 0 ? wait : 0;
}

void RunLoop::Run(std::function<bool()> const& keepGoing, double poll) {
    if (!m_sdl) m_sdl = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (m_sdl && !m_wakeEvent) {
        Uint32 const first = SDL_RegisterEvents(1);
        if (first != Uint32(-1)) m_wakeEvent = first;
    }
    m_quit = false;
    while (!m_quit && keepGoing()) {
        RunDue(Now());
        double const wait = std::min(WaitTime(Now()), poll);
        SDL_Event event;
        // The added millisecond makes up for int cutting the fraction: a wait of 0.0004 s would
        // otherwise become 0 and the loop would spin.
        if (m_sdl && SDL_WaitEventTimeout(&event, int(wait * 1000) + 1)) {
            do {
                if (event.type != m_wakeEvent && m_handler) m_handler(event);
            } while (!m_quit && SDL_PollEvent(&event));
        } else if (!m_sdl) {
            timespec pause = {0, long(wait * 1e9) + 1000000};
            nanosleep(&pause, nullptr);
        }
    }
}

RunLoop& MainLoop() {
    static RunLoop loop;
    return loop;
}

}  // namespace desktop
