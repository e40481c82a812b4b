/*
 * Replays a list of timed events into the delegate and holds the update thread back so that they
 * land between frames. The update thread enters through the beforepass hook, posts DeliverDue to
 * the main loop and sleeps until m_deliveredAt has caught up with the clock. In a pause the
 * timer's Tick calls DeliverDue instead. m_next moves only on the main thread, and m_lock guards
 * m_deliveredAt.
 */
#include "scenario_player.h"

#include <chrono>

#include "Classes/MyViewController.h"
#include "Classes/qv_iphoneAppDelegate.h"
#include "core/qv_thread.h"
#include "desktop/game_center.h"
#include "desktop/music_library.h"
#include "desktop/promotion.h"
#include "desktop/run_loop.h"
#include "desktop/trace.h"

namespace player {
namespace {

// The hook is a plain function and finds its player here, so one scenario can be hooked in at a
// time.
std::atomic<ScenarioPlayer*> g_current{nullptr};

void BeforeEachPass(qv_thread* thread) {
    if (ScenarioPlayer* scenario = g_current.load()) scenario->BeforePass(thread);
}

// The reading of a shake: the rest value with a jump of 1.5 g across the screen.
double const kShake[3] = {1.5, -1.0, 0.0};

}  // namespace

ScenarioPlayer::ScenarioPlayer(std::vector<desktop::ScenarioEvent> events, qv_iphoneAppDelegate& application)
    : m_events(std::move(events)), m_application(application) {
    for (size_t i = 0; i < m_events.size(); ++i) {
        desktop::ScenarioEvent::Kind const kind = m_events[i].kind;
        // Picker events at indexes 1 and 4 leave 5 here; 0 means that the scenario has none.
        if (kind == desktop::ScenarioEvent::kPickerPick || kind == desktop::ScenarioEvent::kPickerCancel)
            m_lastPicker = i + 1;
    }
}

ScenarioPlayer::~ScenarioPlayer() {
    // A player that never started, or was replaced by a later one, leaves the hook alone.
    if (g_current.load() == this) {
        beforepass = nullptr;
        g_current = nullptr;
    }
    if (m_timer) desktop::MainLoop().RemoveTimer(m_timer);
}

// Until its last picker event has come, a shown picker waits for the scenario's answer; then
// pickers are answered as before.
void ScenarioPlayer::Start() {
    // Saved before it is overwritten; DeliverDue puts it back after the last picker event.
    m_pickerAnswers = desktop::GetPickerAnswers();
    if (m_lastPicker > 0) desktop::SetPickerAnswers(desktop::PickerAnswers::kWait);
    g_current = this;
    beforepass = BeforeEachPass;
    m_timer = desktop::MainLoop().AddTimer(1.0 / 24.0, [this] { Tick(); }, desktop::RunLoop::Now());
    // The events of time 0 come at the run loop's first turn, before the first pass.
    desktop::MainLoop().Post([this] { DeliverDue(); });
}

// 100 frames and 12 ticks spent in a pause make 112.
long ScenarioPlayer::Clock() const { return framecount.load() + m_pausedTicks.load(); }

void ScenarioPlayer::BeforePass(qv_thread* thread) {
    size_t const next = m_next.load();
    long const clock = Clock();
    // Only the next event is looked at, so events are expected in order of time: an early one
    // listed behind a later one waits for it.
    if (next >= m_events.size() || m_events[next].at > clock) return;
    desktop::MainLoop().Post([this] { DeliverDue(); });
    std::unique_lock<std::mutex> hold(m_lock);
    // The delivery may be over before the wait begins, so m_deliveredAt is tested first. Nothing
    // notifies m_delivered when the thread is told to stop, hence the 20 ms limit, after which
    // isRun is asked again.
    while (m_deliveredAt < clock && thread->isRun())
        m_delivered.wait_for(hold, std::chrono::milliseconds(20));
}

void ScenarioPlayer::Tick() {
    // While the engine runs, its frames move the clock; counting ticks as well would advance it
    // twice.
    if (!threadpaused.load()) return;
    ++m_pausedTicks;
    DeliverDue();
}

void ScenarioPlayer::DeliverDue() {
    // Read once, so an event that falls due during the deliveries waits for the next call.
    long const clock = Clock();
    for (size_t next = m_next.load(); next < m_events.size() && m_events[next].at <= clock; next = m_next.load()) {
        // Advanced before the delivery: should an event lead back into DeliverDue, the inner call
        // goes on with the next event and none is delivered twice.
        m_next = next + 1;
        Deliver(m_events[next]);
        if (next + 1 == m_lastPicker) desktop::SetPickerAnswers(m_pickerAnswers);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    // Never lowered, and raised even when nothing was due, since BeforePass waits for the clock
    // value and not for an event.
    if (clock > m_deliveredAt) m_deliveredAt = clock;
    m_delivered.notify_all();
}

void ScenarioPlayer::Deliver(desktop::ScenarioEvent const& event) {
    using Event = desktop::ScenarioEvent;
    desktop::Trace("scenario line " + std::to_string(event.line) + " at " + std::to_string(Clock()));
    MyViewController* controller = m_application.myViewController();
    std::vector<desktop::TouchPoint> touches;
    // Numbers pair up as x and y, and an odd one at the end is dropped: 10, 20, 30 give the single
    // point (10, 20).
    for (size_t i = 0; i + 1 < event.numbers.size(); i += 2)
        touches.push_back({float(event.numbers[i]), float(event.numbers[i + 1])});
    switch (event.kind) {
    case Event::kTouchBegan: m_application.touchesBegan(touches); break;
    case Event::kTouchMoved: m_application.touchesMoved(touches); break;
    case Event::kTouchEnded: m_application.touchesEnded(touches); break;
    case Event::kReading:
        // Relies on the event holding three numbers, as the orientation below relies on one.
        if (controller) controller->accelerometer(event.numbers[0], event.numbers[1], event.numbers[2]);
        break;
    case Event::kShake:
        if (controller) controller->accelerometer(kShake[0], kShake[1], kShake[2]);
        break;
    case Event::kOrientation: m_application.shouldAutorotateToInterfaceOrientation(int(event.numbers[0])); break;
    case Event::kResign: m_application.applicationWillResignActive(); break;
    case Event::kBecome: m_application.applicationDidBecomeActive(); break;
    case Event::kPickerPick: desktop::QueuePickerAnswer(event.text); break;
    case Event::kPickerCancel: desktop::QueuePickerAnswer(std::string()); break;
    case Event::kGameCenterSignIn: desktop::SharedGameCenter().SignIn(event.text, event.alias); break;
    case Event::kGameCenterSignOut: desktop::SharedGameCenter().SignOut(); break;
    case Event::kPromotionDismiss: desktop::SharedPromotion().Dismiss(); break;
    case Event::kText:
        if (controller) controller->textField.Type(event.text);
        break;
    case Event::kQuit: desktop::MainLoop().Quit(); break;
    }
}

}  // namespace player
