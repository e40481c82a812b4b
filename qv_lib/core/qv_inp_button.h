#pragma once
// One button of the pointer or the keyboard: counts the presses and releases that the shell
// reports on the main thread (with the pointer position of the first four presses of a frame)
// and turns them, in the input step on the engine update thread, into calls of the project's
// script functions named for the button. The counts are taken under the input's lock, which is
// never held across a script call.

#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_input;

class qv_inp_button : public qv_scr_object {
public:
  static const int typeID = 41;
  static const int kRecordedPresses = 4;

  qv_inp_button();

  int Create(qv_scr_object* owner);
  void On();
  void Off();
  // The update thread's release of the right button after a pass that ran a frame: a release
  // only of a press that a frame has already taken in and that is not released yet, so a shake is
  // Down in one frame and Up in the next, never both in one.
  void ReleasePress();
  void Update();
  void Delete();
  int TypeID() override;

  int Held() const;
  void DownScript(qv_string const& name) { m_down = name; }
  void UpScript(qv_string const& name) { m_up = name; }
  void OnScript(qv_string const& name) { m_on = name; }
  void OffScript(qv_string const& name) { m_off = name; }
  qv_string const& DownScript() const { return m_down; }
  qv_string const& UpScript() const { return m_up; }
  qv_string const& OnScript() const { return m_on; }
  qv_string const& OffScript() const { return m_off; }

private:
  qv_input* Input() const;
  void Call(qv_string const& name);

  int m_held = 0;
  float m_pressX[kRecordedPresses] = {0, 0, 0, 0};
  float m_pressY[kRecordedPresses] = {0, 0, 0, 0};
  qv_string m_off;
  qv_string m_on;
  qv_string m_up;
  qv_string m_down;
  int m_pendingPresses = 0;
  int m_pendingReleases = 0;
  qv_scr_object* m_owner = nullptr;
};
