#include "physics/qv_ent_physics.h"

#include "core/qv_entity.h"
#include "core/qv_scene.h"

qv_ent_physics::qv_ent_physics() {}

qv_ent_physics::~qv_ent_physics() { Free(); }

int qv_ent_physics::Create(qv_scr_object* entity) {
  m_entity = static_cast<qv_entity*>(entity);
  m_shape.reset(new btCompoundShape());
  m_motion.reset(new btDefaultMotionState());
  btRigidBody::btRigidBodyConstructionInfo info(0, m_motion.get(), m_shape.get(), btVector3(0, 0, 0));
  m_body.reset(new btRigidBody(info));
  m_body->setUserPointer(this);
  qv_scene* scene = m_entity ? m_entity->Scene() : nullptr;
  m_world = scene ? &scene->Physics() : nullptr;
  if (m_world) {
    m_world->Bodies().Add(this);
    if (m_world->World()) m_world->World()->addRigidBody(m_body.get());
  }
  return 1;
}

void qv_ent_physics::Update() {
  if (m_body && m_body->getInvMass() > 0) Moved();
}

void qv_ent_physics::Delete() {
  if (m_world) {
    m_world->Bodies().Rem(this);
    if (m_world->World() && m_body) m_world->World()->removeRigidBody(m_body.get());
    m_world = nullptr;
  }
  Free();
  qv_scr_object::Delete();
}

void qv_ent_physics::Free() {
  m_body.reset();
  m_motion.reset();
  m_shape.reset();
}

namespace {

qv_vector FromBullet(btVector3 const& v) { return qv_vector(v.x(), v.y(), v.z(), 0); }

}  // namespace

qv_vector qv_ent_physics::Right() const {
  return m_body ? FromBullet(m_body->getWorldTransform().getBasis().getColumn(0)) : qv_vector(1, 0, 0, 0);
}

qv_vector qv_ent_physics::Forward() const {
  return m_body ? FromBullet(m_body->getWorldTransform().getBasis().getColumn(1)) : qv_vector(0, 1, 0, 0);
}

qv_vector qv_ent_physics::Up() const {
  return m_body ? FromBullet(m_body->getWorldTransform().getBasis().getColumn(2)) : qv_vector(0, 0, 1, 0);
}

qv_vector qv_ent_physics::Position() const {
  return m_body ? FromBullet(m_body->getWorldTransform().getOrigin()) : qv_vector(0, 0, 0, 0);
}

void qv_ent_physics::Position(qv_vector const& position) { Position(position.Bullet().x(), position.Bullet().y(), position.Bullet().z()); }

void qv_ent_physics::Position(float x, float y, float z) {
  if (!m_body) return;
  btTransform pose = m_body->getWorldTransform();
  pose.setOrigin(btVector3(x, y, z));
  m_body->setWorldTransform(pose);
  m_motion->setWorldTransform(pose);
  Moved();
}

void qv_ent_physics::Moved() {
  if (m_entity) m_entity->MovedByPhysics(true);
}

int qv_ent_physics::TypeID() { return typeID; }
