#pragma once
// A timer of a scene clock: counts the frames it has run and fires its events, each once, when
// its running time reaches the event's seconds. Its state changes only through Start, Pause and
// Stop. Held by its scene clock's timer list; engine update thread.

#include <vector>

#include <gmGCRoot.h>
#include <gmFunctionObject.h>

#include "core/qv_scr_object.h"

class qv_timer : public qv_scr_object {
public:
  static const int typeID = 40;
  enum State { kStopped = 0, kRunning = 1, kPaused = 2 };

  qv_timer();
  ~qv_timer();

  int Create(qv_scr_object* owner);
  void Start();
  void Pause();
  void Stop();
  void AddEvent(float seconds, gmFunctionObject* function);
  void Update();
  void Delete();
  int TypeID() override;

  int State() const { return m_state; }
  int Frames() const { return m_frames; }
  double RunningTime() const { return m_runningTime; }
  int EventCount() const { return static_cast<int>(m_events.size()); }

private:
  struct Event {
    float seconds;
    gmGCRoot<gmFunctionObject> function;  // held, so the collector leaves it while it waits
  };
  double FrameTime() const;

  int m_state = kStopped;
  int m_frames = 0;
  std::vector<Event> m_events;
  qv_scr_object* m_owner = nullptr;
  double m_runningTime = 0;
};
