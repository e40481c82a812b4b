#include "physics/qv_physics.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "core/qv_script.h"

namespace {

// The contact hook of the library; the queued "Collision" calls belong to the physics
// subsystem's contact handling and are not made here.
bool phyContactAddedCallback(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) {
  return true;
}

}  // namespace

qv_physics::qv_physics() {}

int qv_physics::Create(qv_scr_object* project) {
  qv_pro_object::Create(project);
  gContactAddedCallback = phyContactAddedCallback;
  m_worlds.Create(this);
  if (_qv_script && _qv_script->Machine()) {
    m_collision = _qv_script->Machine()->AllocStringObject("Collision");
    m_collisionHold.Set(m_collision, _qv_script->Machine());
  }
  return 1;
}

void qv_physics::Update() {
  for (unsigned int i = m_worlds.Count(); i-- > 0;)
    if (qv_sce_physics* world = m_worlds.Get(i)) world->Update();
}

void qv_physics::Delete() {
  m_collisionHold.Reset();
  m_collision = nullptr;
  m_worlds.Delete();
  qv_scr_object::Delete();
}

int qv_physics::TypeID() { return typeID; }
