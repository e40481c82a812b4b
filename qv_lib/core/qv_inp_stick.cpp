/*
 * Smooths raw stick readings into one vector that scripts read as a copy, with both sides taking
 * the input's lock.
 */
#include "core/qv_inp_stick.h"

#include "core/qv_input.h"
#include "core/qv_project.h"

qv_inp_stick::qv_inp_stick() {}

int qv_inp_stick::Create(qv_scr_object* owner) {
  qv_scr_object::Create(owner);
  m_owner = owner;
  m_vector = qv_vector(0, 0, 0, 0);
  return 1;
}

qv_input* qv_inp_stick::Input() const { return static_cast<qv_input*>(m_owner); }

// A low-pass filter whose weight follows the frame time, so the stick settles at the same pace
// whatever the frame rate.
void qv_inp_stick::Position(qv_vector const& raw) {
  qv_project* project = static_cast<qv_project*>(Input()->Project());
  double delta = project ? project->Clock().Delta() : 0;
  // A frame of 0.025 s gives k = 0.2, so a stick at 0 with a steady reading of 1 goes to 0.2, then
  // 0.36. Without a project k is 0 and the vector keeps its value.
  float k = static_cast<float>(delta * 8);
  std::lock_guard<std::mutex> lock(Input()->Lock());
  m_vector = qv_vector(m_vector.Bullet().x() * (1 - k) + raw.Bullet().x() * k, m_vector.Bullet().y() * (1 - k) + raw.Bullet().y() * k,
                       m_vector.Bullet().z() * (1 - k) + raw.Bullet().z() * k, 0);
}

qv_vector* qv_inp_stick::Position() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  return new qv_vector(m_vector.Bullet().x(), m_vector.Bullet().y(), m_vector.Bullet().z(), m_vector.Bullet().w());
}

int qv_inp_stick::TypeID() { return typeID; }
