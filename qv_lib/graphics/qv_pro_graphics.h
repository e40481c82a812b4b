#pragma once
// The project's graphics: the render window, the Irrlicht log route into the engine log, and
// the list of every scene's graphics (which the scenes own). Created on the main thread at
// start-up (a failure stops the project's creation); each frame on the engine update thread it
// updates the scenes' graphics and renders the window.

#include <irrlicht.h>

#include "core/qv_pro_object.h"
#include "core/qv_list.h"
#include "core/qv_string.h"
#include "graphics/qv_gra_window.h"
#include "graphics/qv_sce_graphics.h"

class qv_pro_graphics;
class qv_dat_video;

// Irrlicht's messages as engine log lines; a message below the level is dropped.
class qv_gra_logger : public irr::ILogger {
public:
  explicit qv_gra_logger(irr::IEventReceiver* receiver) : m_receiver(receiver) {}

  irr::ELOG_LEVEL getLogLevel() const override { return m_level; }
  void setLogLevel(irr::ELOG_LEVEL level) override { m_level = level; }
  void log(const irr::c8* text, irr::ELOG_LEVEL level = irr::ELL_INFORMATION) override;
  void log(const irr::c8* text, const irr::c8* hint, irr::ELOG_LEVEL level = irr::ELL_INFORMATION) override;
  void log(const irr::c8* text, const wchar_t* hint, irr::ELOG_LEVEL level = irr::ELL_INFORMATION) override;
  void log(const wchar_t* text, const wchar_t* hint, irr::ELOG_LEVEL level = irr::ELL_INFORMATION) override;
  void log(const wchar_t* text, irr::ELOG_LEVEL level = irr::ELL_INFORMATION) override;

  qv_pro_graphics* m_owner = nullptr;

private:
  irr::ELOG_LEVEL m_level = irr::ELL_INFORMATION;
  irr::IEventReceiver* m_receiver;
};

// The receiver the device is made with: Irrlicht's log events go to the engine logger (and
// are consumed, so Irrlicht prints nothing itself), every other event to the input's receiver.
class qv_gra_event_route : public irr::IEventReceiver {
public:
  bool OnEvent(irr::SEvent const& event) override;

  qv_gra_logger* m_logger = nullptr;
  irr::IEventReceiver* m_input = nullptr;
};

class qv_pro_graphics : public qv_pro_object {
public:
  static const int typeID = 14;

  qv_pro_graphics();
  ~qv_pro_graphics();

  int Create(qv_scr_object* owner);
  void Update();
  void Delete();
  int TypeID() override;

  void HardwareVideo(qv_string const& name);
  qv_string HardwareVideo() const;

  qv_gra_window& Window() { return m_window; }
  irr::video::IVideoDriver* Driver() const { return m_driver; }
  qv_gra_logger* Logger() const { return m_logger; }
  qv_gra_event_route& Route() { return m_route; }
  qv_list<qv_sce_graphics>& SceneGraphics() { return m_sceneGraphics; }
  qv_dat_video* Video() const { return m_video; }

private:
  qv_gra_window m_window;
  irr::video::IVideoDriver* m_driver = nullptr;
  qv_gra_logger* m_logger = nullptr;
  qv_gra_event_route m_route;
  qv_list<qv_sce_graphics> m_sceneGraphics;
  qv_dat_video* m_video = nullptr;
  qv_string m_hardwareVideo;
};
