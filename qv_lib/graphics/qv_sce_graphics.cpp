/*
 * Gives a scene its own manager under the device's one and keeps it listed with the project's
 * graphics from Create to Delete. Update passes the frame on to the entities' graphics, while Draw
 * renders the manager's nodes first and the entities' own drawing over them. Without a device
 * there is no manager: the ambient colour is still remembered, and drawing and sky domes do
 * nothing.
 */
#include "graphics/qv_sce_graphics.h"

#include "core/qv_project.h"
#include "core/qv_scene.h"

qv_sce_graphics::qv_sce_graphics() {}

namespace {

// Null when there is no scene or the scene has no project, so callers test the result before they
// use it.
qv_pro_graphics* ProjectGraphics(qv_scene* scene) {
  qv_project* project = scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
  return project ? &project->Graphics() : nullptr;
}

}  // namespace

int qv_sce_graphics::Create(qv_scr_object* scene) {
  m_scene = static_cast<qv_scene*>(scene);
  qv_pro_graphics* graphics = ProjectGraphics(m_scene);
  irr::IrrlichtDevice* device = graphics ? graphics->Window().Device() : nullptr;
  if (device) {
    // False leaves the content of the device's manager out of the new one. The reference returned
    // is held until Delete drops it.
    m_manager = device->getSceneManager()->createNewSceneManager(false);
    // Irrlicht otherwise turns depth writing off for transparent materials.
    m_manager->getParameters()->setAttribute("Allow_ZWrite_On_Transparent", true);
  }
  m_entityGraphics.Create(this);
  AmbientLight(0, 0, 0);
  if (graphics) graphics->SceneGraphics().Add(this);
  return 1;
}

void qv_sce_graphics::Update() {
  for (unsigned int i = m_entityGraphics.Count(); i-- > 0;)
    if (qv_ent_graphics* entity = m_entityGraphics.Get(i)) entity->Update();
}

void qv_sce_graphics::Draw() {
  if (!m_manager) return;
  irr::video::IVideoDriver* driver = m_manager->getVideoDriver();
  m_manager->drawAll();
  // The entities draw under full white ambient light, not the scene's own, and black is set once
  // they are done.
  driver->setAmbientLight(irr::video::SColorf(1, 1, 1, 1));
  // Rendering a camera node only sets the driver's view and projection, so the entities are seen
  // from the same eye as the nodes. The identity world matrix then removes whatever transform the
  // last node left.
  if (irr::scene::ICameraSceneNode* camera = m_manager->getActiveCamera()) camera->render();
  driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  for (unsigned int i = 0; i < m_entityGraphics.Count(); ++i) m_entityGraphics.Get(i)->Draw();
  driver->setAmbientLight(irr::video::SColorf(0, 0, 0, 0));
}

void qv_sce_graphics::AmbientLight(qv_vector const& colour) {
  m_ambient = qv_vector(colour.Bullet().x(), colour.Bullet().y(), colour.Bullet().z(), colour.Bullet().w());
  if (m_manager) m_manager->setAmbientLight(irr::video::SColorf(colour.Bullet().x(), colour.Bullet().y(), colour.Bullet().z(), colour.Bullet().w()));
}

void qv_sce_graphics::AmbientLight(float r, float g, float b) { AmbientLight(qv_vector(r, g, b, 0)); }

// Only textures the driver already holds: the engine's texture files are not in its list, and a
// name must never make Irrlicht open an image file of its own.
void qv_sce_graphics::SkyDome(char const* name) {
  if (!m_manager) return;
  irr::video::ITexture* texture = m_manager->getVideoDriver()->findTexture(irr::io::path(name ? name : ""));
  // The null parent puts the dome under the manager's root node, which keeps it until the manager
  // goes.
  m_manager->addSkyDomeSceneNode(texture, 12, 12, 1.0f, 0.5f, 1000.0f, nullptr, -1);
}

void qv_sce_graphics::Delete() {
  // Leaves the project's list first, so that the list no longer reaches this object while it is
  // taken apart.
  if (qv_pro_graphics* graphics = ProjectGraphics(m_scene)) graphics->SceneGraphics().Rem(this);
  if (m_manager) m_manager->drop();
  m_manager = nullptr;
  m_entityGraphics.Delete();
  qv_scr_object::Delete();
}

int qv_sce_graphics::TypeID() { return typeID; }
