#pragma once
// The player of a scenario file: it hands each event to the shell as the platform would, on
// the main thread, when the scenario's clock reaches the event's time. The clock is the count
// of frames that the update thread has run, plus the request timer's ticks while the engine is
// paused. Before each pass the update thread waits until the events due at that clock have
// been delivered, so an event at frame N reaches the shell after the N-th frame and before the
// next, on a busy machine as on an idle one; while the engine is paused the ticks deliver them.
// Picker answers, typed text and a dismissed promotion go to their fakes, which hold them for
// the picker, the keyboard or the content they answer.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "desktop/music_library.h"
#include "desktop/scenario.h"

class qv_iphoneAppDelegate;
class qv_thread;

namespace player {

class ScenarioPlayer {
public:
    ScenarioPlayer(std::vector<desktop::ScenarioEvent> events, qv_iphoneAppDelegate& application);
    ~ScenarioPlayer();
    ScenarioPlayer(ScenarioPlayer const&) = delete;
    ScenarioPlayer& operator=(ScenarioPlayer const&) = delete;

    // Hooks into the update thread and the main run loop (the timer of paused ticks).
    void Start();
    // Update thread: the events due now, delivered through the main loop; returns once they
    // are, or when the thread or the loop stops.
    void BeforePass(qv_thread* thread);
    // Main thread: one tick of the paused engine's clock.
    void Tick();
    long Clock() const;
    bool Finished() const { return m_next.load() >= m_events.size(); }

private:
    void DeliverDue();
    void Deliver(desktop::ScenarioEvent const& event);

    std::vector<desktop::ScenarioEvent> m_events;
    qv_iphoneAppDelegate& m_application;
    std::atomic<size_t> m_next{0};
    std::atomic<long> m_pausedTicks{0};
    size_t m_lastPicker = 0;  // one past the last picker event
    desktop::PickerAnswers m_pickerAnswers = desktop::PickerAnswers::kCancel;
    int m_timer = 0;
    std::mutex m_lock;
    std::condition_variable m_delivered;
    long m_deliveredAt = -1;
};

}  // namespace player
