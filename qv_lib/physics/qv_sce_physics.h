#pragma once
// A scene's rigid-body world (zero gravity until a script sets it) and the list of its
// entities' physical components, which it advances before stepping the world by the project
// clock's frame time. Registered with the project's physics service; engine update thread.

#include <memory>

#include <btBulletDynamicsCommon.h>

#include "core/qv_scr_object.h"
#include "core/qv_list.h"
#include "core/qv_vector.h"
#include "physics/qv_ent_physics.h"

class qv_scene;

class qv_sce_physics : public qv_scr_object {
public:
  static const int typeID = 20;

  qv_sce_physics();
  ~qv_sce_physics();

  int Create(qv_scr_object* scene);
  void Update();
  void Delete();
  int TypeID() override;

  qv_vector* Gravity() { return &m_gravity; }
  void Gravity(qv_vector const& gravity);
  btDiscreteDynamicsWorld* World() { return m_world.get(); }
  qv_list<qv_ent_physics>& Bodies() { return m_bodies; }
  qv_scene* Scene() const { return m_scene; }

private:
  void FreeWorld();

  qv_scene* m_scene = nullptr;
  std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
  std::unique_ptr<btCollisionDispatcher> m_dispatcher;
  std::unique_ptr<btAxisSweep3> m_broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_world;
  qv_vector m_gravity;
  qv_list<qv_ent_physics> m_bodies;
};
