#pragma once
// An entity's graphics: the entity's root scene node (the engine's row-matrix node, directly
// under its scene manager's root, so its rows are world coordinates) and the lists of the
// graphic components that hang under it, which it owns. Each frame it lets its components
// advance and copies the entity's physics pose into the root node. Registered with its scene's
// graphics; created on the thread that creates the entity, then used on the update thread.

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "graphics/qv_ent_gra_billboard.h"
#include "graphics/qv_ent_gra_camera.h"
#include "graphics/qv_ent_gra_light.h"
#include "graphics/qv_ent_gra_text.h"
#include "graphics/qv_ent_gra_mesh.h"
#include "CEmptySceneNode.h"

class qv_entity;
class qv_sce_graphics;

class qv_ent_graphics : public qv_scr_object {
public:
  static const int typeID = 26;

  qv_ent_graphics();

  int Create(qv_scr_object* entity);
  void Update();
  // Inline, like the meshes' own: a frame draws every entity of a scene, and none of these draw
  // anything themselves.
  void Draw() {
    for (unsigned int i = 0; i < m_meshes.Count(); ++i) m_meshes.Get(i)->Draw();
  }
  void Visible(int on);
  int Visible() const;
  void Scale(float x, float y, float z);
  void Delete();
  int TypeID() override;

  qvirr::CEmptySceneNode* Root() const { return m_root; }
  qv_entity* Entity() const { return m_entity; }
  qv_sce_graphics* SceneGraphics() const { return m_sceneGraphics; }
  qv_list<qv_ent_gra_camera>& Cameras() { return m_cameras; }
  qv_list<qv_ent_gra_light>& Lights() { return m_lights; }
  qv_list<qv_ent_gra_text>& Texts() { return m_texts; }
  qv_list<qv_ent_gra_billboard>& Billboards() { return m_billboards; }
  qv_list<qv_ent_gra_mesh>& Meshes() { return m_meshes; }

private:
  qv_entity* m_entity = nullptr;
  qv_sce_graphics* m_sceneGraphics = nullptr;
  qvirr::CEmptySceneNode* m_root = nullptr;
  qv_list<qv_ent_gra_camera> m_cameras;
  qv_list<qv_ent_gra_light> m_lights;
  qv_list<qv_ent_gra_text> m_texts;
  qv_list<qv_ent_gra_billboard> m_billboards;
  qv_list<qv_ent_gra_mesh> m_meshes;
};
