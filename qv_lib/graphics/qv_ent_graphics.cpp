/*
 * Builds an entity's root node under the scene's root, then sets up, steps and tears down the
 * component lists hanging from it. Without a scene or a scene manager the root stays null: the
 * visibility and scale setters then do nothing and Visible() answers 0.
 */
#include "graphics/qv_ent_graphics.h"

#include "core/qv_entity.h"
#include "core/qv_scene.h"
#include "graphics/qv_sce_graphics.h"

qv_ent_graphics::qv_ent_graphics() {}

int qv_ent_graphics::Create(qv_scr_object* entity) {
  m_entity = static_cast<qv_entity*>(entity);
  qv_scene* scene = m_entity ? m_entity->Scene() : nullptr;
  m_sceneGraphics = scene ? &scene->Graphics() : nullptr;
  if (m_sceneGraphics) {
    m_sceneGraphics->EntityGraphics().Add(this);
    if (irr::scene::ISceneManager* manager = m_sceneGraphics->SceneManager()) {
      m_root = new qvirr::CEmptySceneNode(manager->getRootSceneNode(), manager, -1);
      // The parent holds the node from here on; the pointer stays valid until remove().
      m_root->drop();
    }
  }
  // After the root, because a component reads Root() in its own Create; a text, for one, makes no
  // node when it is null.
  m_cameras.Create(this);
  m_texts.Create(this);
  m_lights.Create(this);
  m_meshes.Create(this);
  m_billboards.Create(this);
  return 1;
}

// Cameras and lights have no step of their own.
void qv_ent_graphics::Update() {
  m_meshes.Update();
  m_texts.Update();
  m_billboards.Update();
  // Last, so the components step before this frame's physics pose reaches the root.
  if (m_entity && m_entity->MovedByPhysics()) m_entity->UpdateGraphicsFromPhysics();
}

void qv_ent_graphics::Visible(int on) {
  if (m_root) m_root->setVisible(on != 0);
}

int qv_ent_graphics::Visible() const { return m_root && m_root->isVisible() ? 1 : 0; }

void qv_ent_graphics::Scale(float x, float y, float z) {
  if (m_root) m_root->setScale(irr::core::vector3df(x, y, z));
}

void qv_ent_graphics::Delete() {
  // Components go before the root: a text removes its node through a plain pointer, which would
  // dangle once the root had released its children.
  m_cameras.DeleteAllElements();
  m_cameras.Delete();
  m_texts.DeleteAllElements();
  m_texts.Delete();
  m_lights.DeleteAllElements();
  m_lights.Delete();
  m_meshes.DeleteAllElements();
  m_meshes.Delete();
  m_billboards.DeleteAllElements();
  m_billboards.Delete();
  if (m_root) m_root->remove();
  m_root = nullptr;
  if (m_sceneGraphics) m_sceneGraphics->EntityGraphics().Rem(this);
  m_sceneGraphics = nullptr;
  qv_scr_object::Delete();
}

int qv_ent_graphics::TypeID() { return typeID; }
