#pragma once
// An entity's physical component: one rigid body (mass 0 until configured) over an empty
// compound shape, in its scene's world. Its pose setters, and its update of a body with mass,
// mark the entity as moved by physics so that the graphics copy the pose. Engine frame thread.

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"

class qv_entity;
class qv_sce_physics;

class qv_ent_physics : public qv_scr_object {
public:
  static const int typeID = 25;

  qv_ent_physics();
  ~qv_ent_physics();

  int Create(qv_scr_object* entity);
  void Update();
  void Delete();
  int TypeID() override;

  // Columns 0, 1 and 2 of the body's world rotation, and its world origin.
  qv_vector Right() const;
  qv_vector Forward() const;
  qv_vector Up() const;
  qv_vector Position() const;
  void Position(qv_vector const& position);
  void Position(float x, float y, float z);

  btRigidBody* Body() { return m_body.get(); }
  qv_entity* Entity() const { return m_entity; }

private:
  void Moved();
  void Free();

  qv_entity* m_entity = nullptr;
  qv_sce_physics* m_world = nullptr;
  std::unique_ptr<btCompoundShape> m_shape;
  std::unique_ptr<btDefaultMotionState> m_motion;
  std::unique_ptr<btRigidBody> m_body;
};
