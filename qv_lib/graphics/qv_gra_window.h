#pragma once
// The render window: the Irrlicht render device, the clear colour, the caption and the list of
// every camera of every scene (the entities own them). On the desktop's GL layer the device is
// OpenGL in a landscape window, and each frame is drawn into the portrait layer (a render target
// of the layer's size) and then shown turned upright, as a player holding the phone sees it;
// without a layer (headless) it is Irrlicht's null driver with the layer as its screen. Every
// size the engine takes from the screen is the layer's. Opened on the main thread at start-up;
// its frame runs on the engine update thread. It counts as active from the creation of its
// video driver until it is deleted, and every operation is safe without a device.

#include <irrlicht.h>

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_vector.h"

namespace desktop {
struct GLLayer;
}
class qv_ent_gra_camera;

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
  qv_list<qv_ent_gra_camera>& Cameras() { return m_cameras; }
  // The portrait surface the engine draws into, in pixels (0 x 0 without a device).
  irr::core::dimension2d<irr::u32> LayerSize() const;
  // The render target that holds the layer on a desktop window; null headless.
  irr::video::ITexture* LayerTexture() const { return m_layerTexture; }

private:
  // Draws the layer onto the window turned a quarter, so that the picture stands upright for a
  // player holding the phone in the landscape of the current sign.
  void Present(irr::video::IVideoDriver* driver);

  qv_vector m_background;
  irr::IrrlichtDevice* m_device = nullptr;
  qv_list<qv_ent_gra_camera> m_cameras;
  int m_mode = 1;
  qv_scr_object* m_owner = nullptr;
  qv_string m_caption;
  desktop::GLLayer* m_layer = nullptr;
  irr::video::ITexture* m_layerTexture = nullptr;
};

namespace qv {
// Tests read the picture here (null outside tests): called with presented 0 once a frame is
// drawn into the layer, its render target still bound, and with 1 once the window's back
// buffer holds the turned picture, before it is shown.
extern void (*frame_drawn)(qv_gra_window& window, int presented);
}  // namespace qv
