#include "core/qv_pro_clock.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/qv_time.h"

qv_pro_clock::qv_pro_clock() {}

int qv_pro_clock::Create(qv_scr_object* project) {
  qv_pro_object::Create(project);
  m_minFPS = 11.0f;
  m_maxFPS = 60.0f;
  m_delta.store(1.0 / 30.0);
  double now = getRawTime();
  m_lastFrame = now - 1.0 / 30.0;
  m_tick = 0;
  srand(static_cast<unsigned int>(static_cast<long long>(now)));
  rand();
  m_sceneClocks.Create(this);
  return 1;
}

// A rate of 0 or below (or NaN) means no cap for MaxFPS and no bound for MinFPS, so that no
// setting can freeze the engine or turn the frame time negative by division.
int qv_pro_clock::Update() {
  double now = getRawTime();
  double elapsed = now - m_lastFrame;
  if (m_maxFPS > 0) {
    double limit = 1.0 / static_cast<double>(m_maxFPS);
    if (elapsed <= limit) {
      // A clock that stepped back would ask for more than one interval.
      double rest = limit - elapsed;
      if (rest > limit) rest = limit;
      Sleep(static_cast<float>(rest));
      return 0;
    }
  }
  double delta = elapsed;
  if (m_minFPS > 0) {
    double bound = 1.0 / static_cast<double>(m_minFPS);
    if (delta > bound) delta = bound;
  }
  m_delta.store(delta);
  m_lastFrame = now;
  for (unsigned int i = 0; i < m_sceneClocks.Count(); ++i) m_sceneClocks.Get(i)->Update();
  return 1;
}

void qv_pro_clock::Delete() {
  m_sceneClocks.Delete();
  qv_scr_object::Delete();
}

int qv_pro_clock::TypeID() { return typeID; }

void qv_pro_clock::Sleep(float seconds) {
  float micro = seconds * 1000000.0f;
  // Converting a negative or non-finite value to unsigned is undefined; such a wait is none.
  unsigned int us = 0;
  if (micro > 0 && std::isfinite(micro))
    us = micro >= static_cast<float>(UINT_MAX) ? UINT_MAX : static_cast<unsigned int>(micro);
  qv::Sleep(us / 1000000.0);
}

double qv_pro_clock::getRawTime() const { return qv::Now(); }
