#pragma once
// The project's input: the keyboard, the pointer and the stick, the Irrlicht event receiver
// the render device is made with, the vibration, and the one lock that guards what the shell
// (main thread) and the input step (engine update thread) share. No script runs under it.

#include <irrlicht.h>
#include <mutex>

#include "core/qv_pro_object.h"
#include "core/qv_inp_keyboard.h"
#include "core/qv_inp_mouse.h"
#include "core/qv_inp_stick.h"

class inpEventReceiver : public irr::IEventReceiver {
public:
  bool OnEvent(irr::SEvent const& event) override;

  qv_inp_keyboard* m_keyboard = nullptr;
  qv_inp_mouse* m_mouse = nullptr;
};

class qv_input : public qv_pro_object {
public:
  static const int typeID = 13;

  qv_input();

  int Create(qv_scr_object* project);
  void Update();
  void Delete();
  void Vibrate();
  int TypeID() override;

  inpEventReceiver& Receiver() { return m_receiver; }
  qv_inp_keyboard& Keyboard() { return m_keyboard; }
  qv_inp_mouse& Mouse() { return m_mouse; }
  qv_inp_stick& Stick() { return m_stick; }
  std::mutex& Lock() { return m_lock; }

private:
  inpEventReceiver m_receiver;
  qv_scr_object* m_owner = nullptr;
  qv_inp_keyboard m_keyboard;
  qv_inp_mouse m_mouse;
  qv_inp_stick m_stick;
  std::mutex m_lock;
};
