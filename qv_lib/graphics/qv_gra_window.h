#pragma once
// The render window: the Irrlicht render device (OpenGL, or the null driver headless), the
// clear colour and the caption. Opened on the main thread at start-up; its frame runs on the
// engine update thread. It counts as active from the creation of its video driver until it is
// deleted, and every operation is safe without a device.

#include <irrlicht.h>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_vector.h"

class qv_gra_window : public qv_scr_object {
public:
  static const int typeID = 12;

  qv_gra_window();

  int Create(qv_scr_object* owner);
  void Update();
  void Delete();
  int TypeID() override;

  int Active() const;
  int Width() const;
  int Height() const;
  void Caption(char const* caption);
  qv_string& Caption() { return m_caption; }
  void BackgroundColor(float r, float g, float b, float a);
  qv_vector BackgroundColor() const { return m_background; }
  void Draw3DLine(qv_vector const& from, qv_vector const& to, qv_vector const& colour);

  irr::IrrlichtDevice* Device() const { return m_device; }

  // The video driver that windows open: OpenGL for the player with a display, the null driver
  // headless and in tests (the default).
  static void DriverType(irr::video::E_DRIVER_TYPE type);
  static irr::video::E_DRIVER_TYPE DriverType();

private:
  qv_vector m_background;
  irr::IrrlichtDevice* m_device = nullptr;
  int m_mode = 1;
  qv_scr_object* m_owner = nullptr;
  qv_string m_caption;
};
