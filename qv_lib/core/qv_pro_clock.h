#pragma once
// The project clock: paces the engine by deciding at the head of each update pass whether a
// frame runs (at most MaxFPS frames a second, sleeping out the rest of an early pass) and
// measures the frame time, bounded by 1/MinFPS. Keeps the list of every scene clock, which it
// advances once per frame. Updated on the engine update thread; Delta is also read on the
// main thread (the accelerometer filter), so it is atomic.

#include <atomic>

#include "core/qv_pro_object.h"
#include "core/qv_list.h"
#include "core/qv_sce_clock.h"

class qv_pro_clock : public qv_pro_object {
public:
  static const int typeID = 38;

  qv_pro_clock();

  int Create(qv_scr_object* project);
  int Update();
  void Delete();
  int TypeID() override;

  double Delta() const { return m_delta.load(); }
  void Delta(double delta) { m_delta.store(delta); }
  float MinFPS() const { return m_minFPS; }
  void MinFPS(float fps) { m_minFPS = fps; }
  float MaxFPS() const { return m_maxFPS; }
  void MaxFPS(float fps) { m_maxFPS = fps; }
  int Tick() const { return m_tick; }

  void Sleep(float seconds);
  double getRawTime() const;

  qv_list<qv_sce_clock>& SceneClocks() { return m_sceneClocks; }

private:
  float m_minFPS = 11.0f;
  float m_maxFPS = 60.0f;
  std::atomic<double> m_delta{1.0 / 30.0};
  double m_lastFrame = 0;
  int m_tick = 0;
  qv_list<qv_sce_clock> m_sceneClocks;
};
