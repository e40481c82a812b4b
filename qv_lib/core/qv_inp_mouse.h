#pragma once
// The pointer (the touch screen) with its three buttons: 0 left (the touch), 1 right (the
// shell's shake), 2 middle. The shell sets the position in window pixels on the main thread;
// the input step on the engine update thread runs the buttons while the render window is
// active. Position and velocity are taken under the input's lock.

#include <gmGCRoot.h>
#include <gmFunctionObject.h>

#include "core/qv_scr_object.h"
#include "core/qv_inp_button.h"

namespace irr { struct SEvent; }
class qv_vector;
class qv_entity;

class qv_inp_mouse : public qv_scr_object {
public:
  static const int typeID = 43;
  static const int kButtons = 3;

  qv_inp_mouse();

  int Create(qv_scr_object* owner);
  void Position(float px, float py);
  qv_vector* Position() const;
  qv_vector* Velocity() const;
  void Update();
  void OnEvent(irr::SEvent const& event);
  bool Visible() const { return false; }
  void Visible(bool) {}
  qv_vector* NearestPointFromEntity(qv_entity* entity) const;
  void Delete();
  int TypeID() override;

  // Null outside 0 to 2.
  qv_inp_button* Button(int index);
  float X() const;
  float Y() const;
  // The replay of a recorded press moves the pointer without changing its velocity.
  void MoveTo(float x, float y);
  qv_scr_object* TargetObject() const { return m_targetObject; }
  qv_scr_object* TargetCamera() const { return m_targetCamera; }
  bool WheelUp() const { return m_wheelUp; }
  bool WheelDown() const { return m_wheelDown; }
  // Kept for scripts that set them; nothing calls them. Held while set.
  void WheelUpFunction(gmFunctionObject* function);
  void WheelDownFunction(gmFunctionObject* function);
  gmFunctionObject* WheelUpFunction() const { return m_wheelUpFunction.Get(); }
  gmFunctionObject* WheelDownFunction() const { return m_wheelDownFunction.Get(); }

private:
  friend class qv_inp_button;
  qv_input* Input() const;

  // Guarded by the input's lock.
  float m_x = 0, m_y = 0;
  float m_vx = 0, m_vy = 0;
  qv_inp_button m_buttons[kButtons];
  qv_scr_object* m_targetObject = nullptr;
  qv_scr_object* m_targetCamera = nullptr;
  bool m_wheelUp = false, m_wheelDown = false;
  gmGCRoot<gmFunctionObject> m_wheelUpFunction;
  gmGCRoot<gmFunctionObject> m_wheelDownFunction;
  qv_scr_object* m_owner = nullptr;
};
