#pragma once
// A scene's graphics: its own Irrlicht scene manager (a child of the device's, holding every
// node of the scene), its ambient light, its sky domes and the list of its entities' graphics
// (which the entities own). Registered with the project graphics, which updates it every frame
// on the engine update thread; a camera of the scene draws it.

#include <irrlicht.h>

#include "core/qv_scr_object.h"
#include "core/qv_list.h"
#include "core/qv_vector.h"
#include "graphics/qv_ent_graphics.h"

class qv_scene;

class qv_sce_graphics : public qv_scr_object {
public:
  static const int typeID = 19;

  qv_sce_graphics();

  int Create(qv_scr_object* scene);
  void Update();
  void Draw();
  void AmbientLight(qv_vector const& colour);
  void AmbientLight(float r, float g, float b);
  qv_vector AmbientLight() const { return m_ambient; }
  // Adds a sky dome textured with the driver's texture of that name (untextured when the driver
  // holds none); every call adds another.
  void SkyDome(char const* name);
  void Delete();
  int TypeID() override;

  irr::scene::ISceneManager* SceneManager() const { return m_manager; }
  qv_list<qv_ent_graphics>& EntityGraphics() { return m_entityGraphics; }
  qv_scene* Scene() const { return m_scene; }

private:
  qv_list<qv_ent_graphics> m_entityGraphics;
  irr::scene::ISceneManager* m_manager = nullptr;
  qv_scene* m_scene = nullptr;
  qv_vector m_ambient;
};
