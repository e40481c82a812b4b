/*
 * While running, each Update adds the project clock's delta to the running time and fires the
 * events it has reached. Stop zeroes the time and frame count but keeps waiting events, so a
 * restarted timer can still fire those.
 */
#include "core/qv_timer.h"

#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "core/qv_script.h"

qv_timer::qv_timer() {}

qv_timer::~qv_timer() {}

int qv_timer::Create(qv_scr_object* owner) {
  m_owner = owner;
  m_state = kStopped;
  m_frames = 0;
  m_runningTime = 0;
  return 1;
}

void qv_timer::Start() { m_state = kRunning; }

void qv_timer::Pause() { m_state = kPaused; }

void qv_timer::Stop() {
  m_state = kStopped;
  m_frames = 0;
  m_runningTime = 0;
}

void qv_timer::AddEvent(float seconds, gmFunctionObject* function) {
  Event event;
  event.seconds = seconds;
  // Without a function or script machine the event is still stored, and Update later drops it
  // without a call.
  if (function && _qv_script) event.function.Set(function, _qv_script->Machine());
  m_events.push_back(event);
}

// Each event whose seconds the running time has reached is called once, queued into the frame's
// script step with the timer as `this`, and removed.
void qv_timer::Update() {
  if (m_state != kRunning) return;
  m_runningTime += FrameTime();
  // Due events leave m_events before the first call, in the order they were added.
  std::vector<Event> due;
  for (size_t i = 0; i < m_events.size();) {
    if (m_runningTime >= m_events[i].seconds) {
      due.push_back(m_events[i]);
      m_events.erase(m_events.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  for (Event& event : due)
    if (event.function.Get()) ExecuteFunction(event.function.Get(), nullptr, 0, nullptr, true);
  ++m_frames;
}

void qv_timer::Delete() {
  m_events.clear();
  qv_scr_object::Delete();
}

int qv_timer::TypeID() { return typeID; }

// The casts are unchecked, so the owner must be a scene clock; a null link gives 0.
double qv_timer::FrameTime() const {
  qv_ent_clock* clock = static_cast<qv_ent_clock*>(m_owner);
  qv_scene* scene = clock ? static_cast<qv_scene*>(clock->Owner()) : nullptr;
  qv_project* project = scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
  return project ? project->Clock().Delta() : 0;
}
