#pragma once
// The scene clock counts the frames of its scene and owns the scene's timers; qv_ent_clock is
// its frame-counting base. Registered with the project clock, which advances it once per frame
// on the engine update thread.

#include "core/qv_scr_object.h"
#include "core/qv_list.h"
#include "core/qv_timer.h"

class qv_ent_clock : public qv_scr_object {
public:
  int Tick() const { return m_tick; }
  qv_scr_object* Owner() const { return m_owner; }

protected:
  int m_tick = 0;
  qv_scr_object* m_owner = nullptr;
};

class qv_sce_clock : public qv_ent_clock {
public:
  static const int typeID = 39;

  qv_sce_clock();

  int Create(qv_scr_object* scene);
  void Update();
  void Delete();
  int TypeID() override;

  qv_list<qv_timer>& Timers() { return m_timers; }

private:
  qv_list<qv_timer> m_timers;
};
