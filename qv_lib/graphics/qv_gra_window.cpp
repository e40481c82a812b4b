/*
 * Opens the Irrlicht device and draws each frame: the cameras, then the GUI, into a render target
 * of the layer's size when there is a desktop layer, else straight to the device's screen. Present
 * then turns that picture onto the landscape window. Without a device the drawing calls return at
 * once and the sizes are 0.
 */
#include "graphics/qv_gra_window.h"

#include <desktop/gl_layer.h>

#include "core/qv_project.h"
#include "data/qv_data.h"
#include "graphics/qv_ent_gra_camera.h"
#include "graphics/qv_pro_graphics.h"

namespace qv {
// Called with 0 once cameras and GUI are drawn, the layer's render target still being bound, and
// with 1 after the layer is on the window. Without a layer only the first call comes. Both come
// before endScene.
void (*frame_drawn)(qv_gra_window& window, int presented) = nullptr;
}

qv_gra_window::qv_gra_window() {}

// The owner has to be a qv_pro_graphics with a project, since the configuration is read from it.
// Returns 0 when no device is left at the end.
int qv_gra_window::Create(qv_scr_object* owner) {
  m_owner = owner;
  m_cameras.Create(this);
  qv_pro_graphics* graphics = static_cast<qv_pro_graphics*>(owner);
  qv_project* project = static_cast<qv_project*>(graphics->Project());
  m_mode = project->Config().window_mode;
  m_layer = static_cast<desktop::GLLayer*>(qv::data.GLLayer());

  irr::core::dimension2d<irr::u32> const layer(qv::data.PixelWidth(), qv::data.PixelHeight());
  irr::SIrrlichtCreationParameters parameters;
  // The null driver draws nothing but still gives a device, so Update runs its whole course
  // without a layer. A layer of 720 by 1280 opens a 1280 by 720 window; with the null driver the
  // size stays 720 by 1280.
  parameters.DriverType = m_layer ? irr::video::EDT_OPENGL : irr::video::EDT_NULL;
  // The desktop window is the layer turned to landscape.
  parameters.WindowSize = m_layer ? irr::core::dimension2d<irr::u32>(layer.Height, layer.Width) : layer;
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
  if (m_device && m_layer) {
    irr::video::IVideoDriver* driver = m_device->getVideoDriver();
    // The target keeps the layer's unturned size, so cameras and GUI need not know of the turn. If
    // it can't be made, the device is given up too and Create fails.
    m_layerTexture = driver->addRenderTargetTexture(layer, "qv_layer", irr::video::ECF_A8R8G8B8);
    if (!m_layerTexture) {
      m_device->closeDevice();
      m_device->drop();
      m_device = nullptr;
    } else {
      desktop::Attach(*m_layer, driver->getExposedVideoData().OpenGLLinux.X11Window);
    }
  }
  BackgroundColor(0, 0, 0, 1);
  return m_device ? 1 : 0;
}

irr::core::dimension2d<irr::u32> qv_gra_window::LayerSize() const {
  if (m_layerTexture) return m_layerTexture->getSize();
  if (!m_device) return irr::core::dimension2d<irr::u32>(0, 0);
  return m_device->getVideoDriver()->getScreenSize();
}

void qv_gra_window::Update() {
  if (!m_device) return;
  irr::video::IVideoDriver* driver = m_device->getVideoDriver();
  irr::video::SColor const background = m_background.IrrlichtColor();
  driver->beginScene(true, true, background);
  if (m_layerTexture) driver->setRenderTarget(m_layerTexture, true, true, background);
  // From the last slot to the first, so the first camera's picture ends on top.
  for (unsigned int i = m_cameras.Count(); i-- > 0;)
    if (qv_ent_gra_camera* camera = m_cameras.Get(i)) camera->Update();
  irr::core::dimension2d<irr::u32> const size = LayerSize();
  // Back to the full layer, so the GUI isn't confined to a viewport a camera may have set.
  driver->setViewPort(irr::core::rect<irr::s32>(0, 0, irr::s32(size.Width), irr::s32(size.Height)));
  if (irr::gui::IGUIEnvironment* gui = m_device->getGUIEnvironment()) gui->drawAll();
  if (qv::frame_drawn) qv::frame_drawn(*this, 0);
  if (m_layerTexture) {
    // The window becomes the target again before Present, which samples the layer's texture and so
    // can't draw into it.
    driver->setRenderTarget(0, false, false);
    Present(driver);
    if (qv::frame_drawn) qv::frame_drawn(*this, 1);
  }
  driver->endScene();
}

void qv_gra_window::Present(irr::video::IVideoDriver* driver) {
  irr::video::SMaterial material;
  material.Lighting = false;
  material.ZBuffer = irr::video::ECFN_NEVER;
  material.ZWriteEnable = false;
  material.BackfaceCulling = false;
  material.setTexture(0, m_layerTexture);
  // Window and layer have the same pixels, a quarter turn apart, so filtering could only blur
  // them.
  material.TextureLayer[0].BilinearFilter = false;
  material.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
  material.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
  driver->setMaterial(material);
  // With all three transforms at identity the corners below, from -1 to 1, reach clip space
  // unchanged and cover the window.
  driver->setTransform(irr::video::ETS_PROJECTION, irr::core::IdentityMatrix);
  driver->setTransform(irr::video::ETS_VIEW, irr::core::IdentityMatrix);
  driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  // The window's corners in clip space with the layer's texture coordinates, turned as the
  // phone is held: with the landscape sign -1 the window's bottom-left shows the layer's top-left
  // and its top-left the layer's top-right; the other landscape (+1) is turned half a turn more.
  irr::video::SColor const white(255, 255, 255, 255);
  // The half turn replaces each texture coordinate by one minus itself: the top-right corner goes
  // from (1, 1) to (0, 0). A sign of 0 is drawn like -1.
  bool const other = qv::data.LandscapeSign() > 0;
  irr::video::S3DVertex const corners[4] = {
      irr::video::S3DVertex(-1, -1, 0, 0, 0, 1, white, other ? 1.f : 0.f, other ? 1.f : 0.f),  // bottom-left
      irr::video::S3DVertex(-1, 1, 0, 0, 0, 1, white, other ? 0.f : 1.f, other ? 1.f : 0.f),   // top-left
      irr::video::S3DVertex(1, 1, 0, 0, 0, 1, white, other ? 0.f : 1.f, other ? 0.f : 1.f),    // top-right
      irr::video::S3DVertex(1, -1, 0, 0, 0, 1, white, other ? 1.f : 0.f, other ? 0.f : 1.f),   // bottom-right
  };
  irr::u16 const indices[6] = {0, 1, 2, 0, 2, 3};
  driver->drawIndexedTriangleList(corners, 4, indices, 2);
}

void qv_gra_window::Delete() {
  if (m_device) {
    // After closeDevice() one more run() lets the device handle its closing before the last
    // reference is dropped.
    m_device->closeDevice();
    m_device->run();
    m_device->drop();
    m_device = nullptr;
  }
  // The driver owned the texture and went with the device, so only the pointer is cleared.
  m_layerTexture = nullptr;
  m_cameras.Delete();
  qv_scr_object::Delete();
}

int qv_gra_window::TypeID() { return typeID; }

// The window is active from the creation of its video driver until it is deleted.
int qv_gra_window::Active() const {
  // Mode 2 counts as active even without a device.
  if (m_mode == 2) return 1;
  return m_device ? 1 : 0;
}

int qv_gra_window::Width() const {
  if (!m_device) return 0;
  irr::core::dimension2d<irr::u32> const size = LayerSize();
  // Any non-zero landscape sign swaps the sides: a 720 by 1280 layer answers 1280 here and 720 in
  // Height().
  return static_cast<int>(qv::data.LandscapeSign() ? size.Height : size.Width);
}

int qv_gra_window::Height() const {
  if (!m_device) return 0;
  irr::core::dimension2d<irr::u32> const size = LayerSize();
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

// Only the world transform is set, so the ends are world coordinates seen through the view and
// projection the driver holds at the time of the call.
void qv_gra_window::Draw3DLine(qv_vector const& from, qv_vector const& to, qv_vector const& colour) {
  if (!m_device) return;
  irr::video::IVideoDriver* driver = m_device->getVideoDriver();
  irr::video::SMaterial material;
  material.Lighting = false;
  driver->setMaterial(material);
  driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  driver->draw3DLine(from.Irrlicht(), to.Irrlicht(), colour.IrrlichtColor());
}
