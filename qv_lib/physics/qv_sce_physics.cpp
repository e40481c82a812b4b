#include "physics/qv_sce_physics.h"

#include "core/qv_project.h"
#include "core/qv_scene.h"

qv_sce_physics::qv_sce_physics() {}

qv_sce_physics::~qv_sce_physics() { FreeWorld(); }

namespace {

qv_project* ProjectOf(qv_scene* scene) {
  return scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
}

}  // namespace

int qv_sce_physics::Create(qv_scr_object* scene) {
  m_scene = static_cast<qv_scene*>(scene);
  m_configuration.reset(new btDefaultCollisionConfiguration());
  m_dispatcher.reset(new btCollisionDispatcher(m_configuration.get()));
  m_broadphase.reset(new btAxisSweep3(btVector3(-10000, -10000, -10000), btVector3(10000, 10000, 10000)));
  m_solver.reset(new btSequentialImpulseConstraintSolver());
  m_world.reset(new btDiscreteDynamicsWorld(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                            m_configuration.get()));
  m_world->setGravity(btVector3(0, 0, 0));
  m_gravity = qv_vector(0, 0, 0, 0);
  if (qv_project* project = ProjectOf(m_scene)) project->Physics().Worlds().Add(this);
  m_bodies.Create(this);
  return 1;
}

void qv_sce_physics::Update() {
  for (unsigned int i = m_bodies.Count(); i-- > 0;)
    if (qv_ent_physics* body = m_bodies.Get(i)) body->Update();
  qv_project* project = ProjectOf(m_scene);
  if (m_world && project) m_world->stepSimulation(static_cast<btScalar>(project->Clock().Delta()));
}

void qv_sce_physics::Gravity(qv_vector const& gravity) {
  m_gravity = qv_vector(gravity.Bullet().x(), gravity.Bullet().y(), gravity.Bullet().z(), 0);
  if (m_world) m_world->setGravity(btVector3(gravity.Bullet().x(), gravity.Bullet().y(), gravity.Bullet().z()));
}

void qv_sce_physics::Delete() {
  if (qv_project* project = ProjectOf(m_scene)) project->Physics().Worlds().Rem(this);
  FreeWorld();
  m_bodies.Delete();
  qv_scr_object::Delete();
}

void qv_sce_physics::FreeWorld() {
  m_world.reset();
  m_solver.reset();
  m_broadphase.reset();
  m_dispatcher.reset();
  m_configuration.reset();
}

int qv_sce_physics::TypeID() { return typeID; }
