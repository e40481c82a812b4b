/*
 * Owns the input devices, routes Irrlicht events to them and runs their step each update. Each
 * device gets this object as its owner and reaches the shared lock and the project through it.
 */
#include "core/qv_input.h"

#include <desktop/vibration.h>

bool inpEventReceiver::OnEvent(irr::SEvent const& event) {
  if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) {
    if (m_mouse) m_mouse->OnEvent(event);
  } else if (event.EventType == irr::EET_KEY_INPUT_EVENT) {
    if (m_keyboard) m_keyboard->OnEvent(event);
  }
  // False tells Irrlicht the event was not consumed, so it is passed on.
  return false;
}

qv_input::qv_input() {}

int qv_input::Create(qv_scr_object* project) {
  qv_pro_object::Create(project);
  m_owner = project;
  m_keyboard.Create(this);
  m_mouse.Create(this);
  m_stick.Create(this);
  m_receiver.m_keyboard = &m_keyboard;
  m_receiver.m_mouse = &m_mouse;
  return 1;
}

void qv_input::Update() {
  // Button scripts run before the phrase function within the same step.
  m_mouse.Update();
  m_keyboard.Update();
}

void qv_input::Delete() {
  m_keyboard.Delete();
  m_mouse.Delete();
  qv_scr_object::Delete();
}

// The platform's vibration sound (system sound 4095 on the phone).
void qv_input::Vibrate() { desktop::Vibrate(); }

int qv_input::TypeID() { return typeID; }
