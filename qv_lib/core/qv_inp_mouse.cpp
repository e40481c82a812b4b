/*
 * Turns shell pointer input into a normalised position, a velocity and button counts. Position and
 * OnEvent take in what the shell reports, and Update then lets each button run its scripts. While
 * replaying presses, a button calls MoveTo, so a script reads the place where its press happened
 * rather than the latest one.
 */
#include "core/qv_inp_mouse.h"

#include "core/qv_input.h"
#include "core/qv_project.h"
#include "core/qv_script.h"
#include "core/qv_vector.h"
#include "data/qv_data.h"

qv_inp_mouse::qv_inp_mouse() {}

int qv_inp_mouse::Create(qv_scr_object* owner) {
  m_owner = owner;
  for (int i = 0; i < kButtons; ++i) m_buttons[i].Create(owner);
  m_x = m_y = m_vx = m_vy = 0;
  m_targetObject = m_targetCamera = nullptr;
  m_wheelUp = m_wheelDown = false;
  m_wheelUpFunction.Reset();
  m_wheelDownFunction.Reset();
  return 1;
}

qv_input* qv_inp_mouse::Input() const { return static_cast<qv_input*>(m_owner); }

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

qv_gra_window* Window(qv_input* input) {
  qv_project* project = input ? static_cast<qv_project*>(input->Project()) : nullptr;
  // Null when there is no input or no project yet, which callers have to check.
  return project ? &project->Graphics().Window() : nullptr;
}

}  // namespace

// The shell's window pixels to 0..1 on each axis; in landscape the axes turn a quarter.
void qv_inp_mouse::Position(float px, float py) {
  qv_gra_window* window = Window(Input());
  float w = window ? static_cast<float>(window->Width()) : 0.0f;
  float h = window ? static_cast<float>(window->Height()) : 0.0f;
  float nx, ny;
  if (qv::data.LandscapeSign() == 0) {
    nx = Clamp01(px / w);
    ny = Clamp01(py / h);
  } else {
    // With a window 320 wide and 480 high, the pixel (120, 80) gives x = 80 / 320 = 0.25 and y = 1
    // - 120 / 480 = 0.75.
    nx = Clamp01(py / w);
    ny = 1 - Clamp01(px / h);
  }
  std::lock_guard<std::mutex> lock(Input()->Lock());
  // Velocity is the step since the stored position, not divided by time: moving from 0.25 to 0.4
  // gives 0.15. It must be computed before the position is overwritten.
  m_vx = nx - m_x;
  m_vy = ny - m_y;
  m_x = nx;
  m_y = ny;
}

qv_vector* qv_inp_mouse::Position() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  // Each call allocates a new vector, so later pointer moves don't alter one already handed out.
  return new qv_vector(m_x, m_y, 0, 0);
}

qv_vector* qv_inp_mouse::Velocity() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  return new qv_vector(m_vx, m_vy, 0, 0);
}

float qv_inp_mouse::X() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  return m_x;
}

float qv_inp_mouse::Y() const {
  std::lock_guard<std::mutex> lock(Input()->Lock());
  return m_y;
}

void qv_inp_mouse::MoveTo(float x, float y) {
  // The mutex is not recursive, so callers must not hold the input's lock here. The button's
  // Update releases it before calling, and its On, which does hold it, reads the coordinates
  // directly instead of through X and Y.
  std::lock_guard<std::mutex> lock(Input()->Lock());
  m_x = x;
  m_y = y;
}

void qv_inp_mouse::Update() {
  qv_gra_window* window = Window(Input());
  // While the window is inactive the buttons keep their pending counts, which the first update
  // after it becomes active takes in together.
  if (!window || !window->Active()) return;
  for (int i = 0; i < kButtons; ++i) m_buttons[i].Update();
}

void qv_inp_mouse::OnEvent(irr::SEvent const& event) {
  if (event.EventType != irr::EET_MOUSE_INPUT_EVENT) return;
  switch (event.MouseInput.Event) {
    case irr::EMIE_LMOUSE_PRESSED_DOWN: m_buttons[0].On(); break;
    case irr::EMIE_RMOUSE_PRESSED_DOWN: m_buttons[1].On(); break;
    case irr::EMIE_MMOUSE_PRESSED_DOWN: m_buttons[2].On(); break;
    case irr::EMIE_LMOUSE_LEFT_UP: m_buttons[0].Off(); break;
    case irr::EMIE_RMOUSE_LEFT_UP: m_buttons[1].Off(); break;
    case irr::EMIE_MMOUSE_LEFT_UP: m_buttons[2].Off(); break;
    case irr::EMIE_MOUSE_WHEEL:
      if (event.MouseInput.Wheel > 0)
        m_wheelUp = true;
      else
        m_wheelDown = true;
      break;
    default: break;
  }
}

qv_vector* qv_inp_mouse::NearestPointFromEntity(qv_entity*) const { return new qv_vector(0, 0, 0, 0); }

qv_inp_button* qv_inp_mouse::Button(int index) {
  return index >= 0 && index < kButtons ? &m_buttons[index] : nullptr;
}

void qv_inp_mouse::WheelUpFunction(gmFunctionObject* function) {
  // The root keeps the function from being garbage collected while it is stored here.
  m_wheelUpFunction.Set(function, _qv_script ? _qv_script->Machine() : nullptr);
}

void qv_inp_mouse::WheelDownFunction(gmFunctionObject* function) {
  m_wheelDownFunction.Set(function, _qv_script ? _qv_script->Machine() : nullptr);
}

void qv_inp_mouse::Delete() {
  // Releases the roots so that the script machine may collect the functions.
  m_wheelUpFunction.Reset();
  m_wheelDownFunction.Reset();
  for (int i = 0; i < kButtons; ++i) m_buttons[i].Delete();
  qv_scr_object::Delete();
}

int qv_inp_mouse::TypeID() { return typeID; }
