#pragma once
// An entity of a scene: its physical, graphic (root scene node) and audio components and its
// description. Made by its scene's entity list, which runs its update every frame and destroys
// it after that update once it is marked. Created, updated and deleted on the frame's thread.

#include "core/qv_scr_object.h"
#include "physics/qv_ent_physics.h"
#include "graphics/qv_ent_graphics.h"
#include "audio/qv_ent_audio.h"

class qv_scene;
class qv_dat_entity;
class qv_dat_code;

class qv_entity : public qv_scr_object {
public:
  static const int typeID = 22;

  qv_entity();
  ~qv_entity();

  void Data(char const* name);
  int Create(qv_scr_object* owner);
  void Update();
  void UpdateGraphicsFromPhysics();
  void Delete();
  void LiveUpdate(qv_dat_code* code) override;
  int TypeID() override;

  // Set by the physical component whenever it changes the body's pose or motion.
  bool MovedByPhysics() const { return m_moved; }
  void MovedByPhysics(bool moved) { m_moved = moved; }

  qv_scene* Scene() const { return m_scene; }
  qv_ent_physics& Physics() { return m_physics; }
  qv_ent_graphics& Graphics() { return m_graphics; }
  qv_ent_audio& Audio() { return m_audio; }
  qv_dat_entity* Description() const { return m_description; }

private:
  bool m_moved = false;
  qv_scene* m_scene = nullptr;
  qv_ent_physics m_physics;
  qv_ent_graphics m_graphics;
  qv_ent_audio m_audio;
  qv_dat_entity* m_description = nullptr;
};
