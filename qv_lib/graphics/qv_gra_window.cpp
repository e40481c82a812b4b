#include "graphics/qv_gra_window.h"

#include "core/qv_project.h"
#include "data/qv_data.h"
#include "graphics/qv_pro_graphics.h"

namespace {

irr::video::E_DRIVER_TYPE s_driverType = irr::video::EDT_NULL;

}  // namespace

void qv_gra_window::DriverType(irr::video::E_DRIVER_TYPE type) { s_driverType = type; }

irr::video::E_DRIVER_TYPE qv_gra_window::DriverType() { return s_driverType; }

qv_gra_window::qv_gra_window() {}

int qv_gra_window::Create(qv_scr_object* owner) {
  m_owner = owner;
  qv_pro_graphics* graphics = static_cast<qv_pro_graphics*>(owner);
  qv_project* project = static_cast<qv_project*>(graphics->Project());
  m_mode = project->Config().window_mode;

  irr::SIrrlichtCreationParameters parameters;
  parameters.DriverType = s_driverType;
  parameters.WindowSize = irr::core::dimension2d<irr::u32>(qv::data.PixelWidth(), qv::data.PixelHeight());
  parameters.Bits = 32;
  parameters.Fullscreen = project->Config().full_screen;
  parameters.Stencilbuffer = true;
  // Vsync ends the process under Xvfb with Mesa's software renderer.
  parameters.Vsync = false;
  parameters.AntiAlias = 0;
  parameters.HighPrecisionFPU = false;
  parameters.EventReceiver = &graphics->Route();
  // The desktop's input comes through the window the platform adopts, never through Irrlicht.
  parameters.IgnoreInput = true;
  m_device = irr::createDeviceEx(parameters);
  BackgroundColor(0, 0, 0, 1);
  return m_device ? 1 : 0;
}

void qv_gra_window::Update() {
  if (!m_device) return;
  irr::video::IVideoDriver* driver = m_device->getVideoDriver();
  driver->beginScene(true, true, m_background.IrrlichtColor());
  irr::core::dimension2d<irr::u32> size = driver->getScreenSize();
  driver->setViewPort(irr::core::rect<irr::s32>(0, 0, static_cast<irr::s32>(size.Width),
                                                static_cast<irr::s32>(size.Height)));
  if (irr::gui::IGUIEnvironment* gui = m_device->getGUIEnvironment()) gui->drawAll();
  driver->endScene();
}

void qv_gra_window::Delete() {
  if (m_device) {
    m_device->closeDevice();
    m_device->run();
    m_device->drop();
    m_device = nullptr;
  }
  qv_scr_object::Delete();
}

int qv_gra_window::TypeID() { return typeID; }

// The window is active from the creation of its video driver until it is deleted.
int qv_gra_window::Active() const {
  if (m_mode == 2) return 1;
  return m_device ? 1 : 0;
}

int qv_gra_window::Width() const {
  if (!m_device) return 0;
  irr::core::dimension2d<irr::u32> size = m_device->getVideoDriver()->getScreenSize();
  return static_cast<int>(qv::data.LandscapeSign() ? size.Height : size.Width);
}

int qv_gra_window::Height() const {
  if (!m_device) return 0;
  irr::core::dimension2d<irr::u32> size = m_device->getVideoDriver()->getScreenSize();
  return static_cast<int>(qv::data.LandscapeSign() ? size.Width : size.Height);
}

void qv_gra_window::Caption(char const* caption) {
  m_caption = qv_string(caption ? caption : "");
  if (m_device) {
    irr::core::stringw text(static_cast<char const*>(m_caption));
    m_device->setWindowCaption(text.c_str());
  }
}

void qv_gra_window::BackgroundColor(float r, float g, float b, float a) { m_background = qv_vector(r, g, b, a); }

void qv_gra_window::Draw3DLine(qv_vector const& from, qv_vector const& to, qv_vector const& colour) {
  if (!m_device) return;
  irr::video::IVideoDriver* driver = m_device->getVideoDriver();
  irr::video::SMaterial material;
  material.Lighting = false;
  driver->setMaterial(material);
  driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  driver->draw3DLine(irr::core::vector3df(from.Bullet().x(), from.Bullet().y(), from.Bullet().z()),
                     irr::core::vector3df(to.Bullet().x(), to.Bullet().y(), to.Bullet().z()), colour.IrrlichtColor());
}
