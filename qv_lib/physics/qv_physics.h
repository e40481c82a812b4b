#pragma once
// The project's physics service: the list of every scene's rigid-body world, advanced once per
// frame in the physics step, and the library's contact hook. Made and deleted with the project
// (start-up and exit), updated on the engine update thread.

#include <gmMachine.h>

#include "core/qv_pro_object.h"
#include "core/qv_list.h"
#include "physics/qv_sce_physics.h"

class qv_physics : public qv_pro_object {
public:
  static const int typeID = 51;

  qv_physics();

  int Create(qv_scr_object* project);
  void Update();
  void Delete();
  int TypeID() override;

  qv_list<qv_sce_physics>& Worlds() { return m_worlds; }
  gmStringObject* CollisionName() const { return m_collision; }

private:
  qv_list<qv_sce_physics> m_worlds;
  gmStringObject* m_collision = nullptr;
  gmGCRoot<gmStringObject> m_collisionHold;
};
