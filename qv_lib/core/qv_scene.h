#pragma once
// A scene of the project: its own scene manager (graphics), clock, physics world and the list
// of its entities, which it owns. Made by the project's scene list and updated by it every
// frame; created, updated and deleted on the frame's thread.

#include "core/qv_pro_object.h"
#include "core/qv_list.h"
#include "core/qv_sce_clock.h"
#include "core/qv_entity.h"
#include "graphics/qv_sce_graphics.h"
#include "physics/qv_sce_physics.h"

class qv_dat_scene;
class qv_dat_code;

class qv_scene : public qv_pro_object {
public:
  static const int typeID = 21;

  qv_scene();
  ~qv_scene();

  void Data(char const* name);
  int Create(qv_scr_object* owner);
  void Update();
  void Delete();
  void LiveUpdate(qv_dat_code* code) override;
  int TypeID() override;

  qv_sce_graphics& Graphics() { return m_graphics; }
  qv_sce_clock& Clock() { return m_clock; }
  qv_sce_physics& Physics() { return m_physics; }
  qv_list<qv_entity>& Entities() { return m_entities; }
  qv_dat_scene* Description() const { return m_description; }

private:
  qv_sce_graphics m_graphics;
  qv_sce_clock m_clock;
  qv_sce_physics m_physics;
  qv_list<qv_entity> m_entities;
  qv_dat_scene* m_description = nullptr;
};
