#include "physics/qv_ent_physics.h"

#include "core/qv_entity.h"
#include "core/qv_scene.h"
#include "core/qv_script.h"
#include "physics/qv_sce_physics.h"

// Two bodies collide when each one's filter group shares a bit with the other's mask; ray
// casts test as group 1 with every mask bit, so they see groups 1, 2, 3, 6 and 7.
int const qv_ent_physics::kGroupFilters[8][2] = {
    {0, 0}, {1, 0x27}, {2, 0x29}, {4, 0x21}, {8, 0x02}, {16, 0x20}, {32, 0x37}, {-1, -1}};

namespace {

qv_vector FromBullet(btVector3 const& v) { return qv_vector(v.x(), v.y(), v.z(), 0); }

btVector3 ToBullet(qv_vector const& v) { return btVector3(v.x(), v.y(), v.z()); }

qv_vector Normalised(qv_vector v) {
    v.Normalize();
    return v;
}

}  // namespace

qv_ent_physics::qv_ent_physics() {}

qv_ent_physics::~qv_ent_physics() { Free(); }

int qv_ent_physics::Create(qv_scr_object* entity) {
    m_entity = static_cast<qv_entity*>(entity);
    m_boxes.Create(this);
    m_capsules.Create(this);
    m_spheres.Create(this);
    m_cloths.Create(this);
    m_multispheres.Create(this);
    m_meshes.Create(this);
    m_shape.reset(new btCompoundShape(true));
    m_motion.reset(new btDefaultMotionState());
    btRigidBody::btRigidBodyConstructionInfo info(0, m_motion.get(), m_shape.get(),
                                                  btVector3(0, 0, 0));
    m_body.reset(new qv_phy_body(info));
    m_body->setUserPointer(this);
    m_body->setActivationState(ISLAND_SLEEPING);
    qv_scene* scene = m_entity ? m_entity->Scene() : nullptr;
    m_world = scene ? &scene->Physics() : nullptr;
    if (m_world) {
        m_world->Bodies().Add(this);
        m_inWorld = m_world->AddBody(this);
    }
    m_body->setCollisionFlags(m_body->getCollisionFlags() |
                              btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    m_body->setActivationState(ISLAND_SLEEPING);
    Refresh();
    m_target = 0;
    m_maxVelocity = 0;
    m_rightPower = m_upPower = m_forwardPower = 0;
    m_maxAcceleration = 0;
    m_moveDuration = 0;
    m_moveLeft = 0;
    m_moveFunction = nullptr;
    m_moveHold.Reset();
    Group(0);
    return 1;
}

// Children marked for deletion go right after their (empty) update; multispheres are left alone.
void qv_ent_physics::Update() {
    if (m_body->getInvMass() > 0) Moved();
    m_spheres.Update();
    m_capsules.Update();
    m_boxes.Update();
    m_cloths.Update();
    m_meshes.Update();
    if (!m_world) return;
    m_body->setGravity(ToBullet(*m_world->Gravity()));
    double const delta = m_world->Delta();
    // A frame of no time has no step to steer for.
    if (delta <= 0) return;
    if (m_target > 0) Steer(float(delta));
    if (m_forwardPower > 0 || m_rightPower > 0 || m_upPower > 0) TurnToTargets(delta);
    if (m_moveLeft > 0) Move(delta);
}

// The velocity that would reach the target in one frame, within the speed limit, and the force
// that reaches it within the acceleration limit (a force: the body accelerates by it over mass).
void qv_ent_physics::Steer(float delta) {
    qv_vector velocity = (m_targetPosition - Position()) / delta;
    if (velocity.Length() > m_maxVelocity) velocity.Length(m_maxVelocity);
    qv_vector acceleration = (velocity - LinearVelocity()) / delta;
    if (acceleration.Length() > m_maxAcceleration) acceleration.Length(m_maxAcceleration);
    acceleration.Set(acceleration.x(), acceleration.y(), acceleration.z(), 0);
    AddForce(acceleration);
}

// Each axis asks for the angular velocity that turns it onto its target in about one frame
// (the cross product of unit vectors is the turn's axis times the sine of its angle); each
// power blends the current angular velocity towards its axis's goal, and the blends average.
void qv_ent_physics::TurnToTargets(double delta) {
    float const k = float(1.0 / delta);
    qv_vector const w = AngularVelocity();
    qv_vector const r = Right().Cross(m_rightTarget) * k;
    qv_vector const u = Up().Cross(m_upTarget) * k;
    qv_vector const f = Forward().Cross(m_forwardTarget) * k;
    qv_vector const blend = ((w + (r - w) * m_rightPower) + (w + (u - w) * m_upPower) +
                             (w + (f - w) * m_forwardPower)) /
                            3;
    m_body->setAngularVelocity(ToBullet(blend));
    Wake();
}

// Placed anew every frame on the straight line, landing exactly on the end when time runs out.
void qv_ent_physics::Move(double delta) {
    m_moveLeft = float(double(m_moveLeft) - delta);
    if (m_moveLeft > 0) {
        float const t = m_moveLeft / m_moveDuration;
        Position(m_moveStart * t + m_moveEnd * (1 - t));
    } else {
        Position(m_moveEnd);
    }
}

void qv_ent_physics::Delete() {
    m_capsules.DeleteAllElements();
    m_capsules.Delete();
    m_boxes.DeleteAllElements();
    m_boxes.Delete();
    m_spheres.DeleteAllElements();
    m_spheres.Delete();
    m_cloths.DeleteAllElements();
    m_cloths.Delete();
    m_multispheres.DeleteAllElements();
    m_multispheres.Delete();
    m_meshes.DeleteAllElements();
    m_meshes.Delete();
    if (m_world) {
        m_world->Bodies().Rem(this);
        if (m_inWorld && m_body) m_world->World()->removeRigidBody(m_body.get());
        m_world = nullptr;
    }
    m_inWorld = false;
    m_moveHold.Reset();
    m_moveFunction = nullptr;
    Free();
    qv_scr_object::Delete();
}

void qv_ent_physics::Free() {
    m_body.reset();
    m_motion.reset();
    m_shape.reset();
}

void qv_ent_physics::Refresh() { Mass(Mass()); }

// The compound moves its last child into the freed slot and keeps stale bounds.
void qv_ent_physics::RemoveChild(int index) {
    m_shape->removeChildShapeByIndex(index);
    m_shape->recalculateLocalAabb();
    int const moved = m_shape->getNumChildShapes();
    for (unsigned int i = 0; i < m_boxes.Count(); ++i)
        if (m_boxes.Get(i)->Index() == moved) return m_boxes.Get(i)->Index(index);
    for (unsigned int i = 0; i < m_spheres.Count(); ++i)
        if (m_spheres.Get(i)->Index() == moved) return m_spheres.Get(i)->Index(index);
    for (unsigned int i = 0; i < m_capsules.Count(); ++i)
        if (m_capsules.Get(i)->Index() == moved) return m_capsules.Get(i)->Index(index);
}

// The rebuild. The world integrates only bodies that were dynamic when they were added, so the
// body leaves the world, is set up anew from the construction values (the pose comes back
// through the motion state; velocities, forces, friction, restitution and damping start over,
// the flags other than static stay) and is added again, which also forms its pairs anew.
void qv_ent_physics::Mass(float mass) {
    btVector3 inertia(0, 0, 0);
    if (mass != 0) m_shape->calculateLocalInertia(mass, inertia);
    m_motion->setWorldTransform(m_body->getWorldTransform());
    btDiscreteDynamicsWorld* world = m_inWorld ? m_world->World() : nullptr;
    btBroadphaseProxy* proxy = m_body->getBroadphaseHandle();
    int const oldMask = proxy ? proxy->m_collisionFilterMask : 0;
    if (world) world->removeRigidBody(m_body.get());
    m_body->Setup(btRigidBody::btRigidBodyConstructionInfo(mass, m_motion.get(), m_shape.get(),
                                                           inertia));
    m_body->clearForces();
    if (world) {
        bool const known = m_group >= 0 && m_group < 8;
        int const group = known ? kGroupFilters[m_group][0] : (mass != 0 ? 1 : 2);
        int const mask = known ? kGroupFilters[m_group][1] : oldMask;
        world->addRigidBody(m_body.get(), group, mask);
    }
    if (m_world) m_body->setGravity(ToBullet(*m_world->Gravity()));
    m_motion->setWorldTransform(m_motion->m_startWorldTrans);
    m_body->activate(true);
    Group(m_group);
}

float qv_ent_physics::Mass() const {
    btScalar const inverse = m_body->getInvMass();
    return inverse != 0 ? 1 / inverse : 0;
}

void qv_ent_physics::Friction(float friction) { m_body->setFriction(friction); }

float qv_ent_physics::Friction() const { return m_body->getFriction(); }

void qv_ent_physics::Restitution(float restitution) { m_body->setRestitution(restitution); }

float qv_ent_physics::Restitution() const { return m_body->getRestitution(); }

void qv_ent_physics::Damping(float linear, float angular) { m_body->setDamping(linear, angular); }

// Written into the proxy as it is: pairs the broadphase already made, or refused, stay so until
// the two bodies part.
void qv_ent_physics::Group(int group) {
    m_group = group;
    if (group < 0 || group > 7) return;
    if (btBroadphaseProxy* proxy = m_body->getBroadphaseHandle()) {
        proxy->m_collisionFilterGroup = kGroupFilters[group][0];
        proxy->m_collisionFilterMask = kGroupFilters[group][1];
    }
}

void qv_ent_physics::Phantom(int on) {
    int const flags = m_body->getCollisionFlags();
    int const phantom = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    m_body->setCollisionFlags(on ? flags | phantom : flags & ~phantom);
}

int qv_ent_physics::Phantom() const {
    return m_body->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE;
}

qv_vector qv_ent_physics::Right() const {
    return m_body ? FromBullet(m_body->getWorldTransform().getBasis().getColumn(0))
                  : qv_vector(1, 0, 0, 0);
}

qv_vector qv_ent_physics::Forward() const {
    return m_body ? FromBullet(m_body->getWorldTransform().getBasis().getColumn(1))
                  : qv_vector(0, 1, 0, 0);
}

qv_vector qv_ent_physics::Up() const {
    return m_body ? FromBullet(m_body->getWorldTransform().getBasis().getColumn(2))
                  : qv_vector(0, 0, 1, 0);
}

qv_vector qv_ent_physics::Position() const {
    return m_body ? FromBullet(m_body->getWorldTransform().getOrigin()) : qv_vector(0, 0, 0, 0);
}

void qv_ent_physics::Position(qv_vector const& position) {
    btTransform pose = m_body->getWorldTransform();
    pose.setOrigin(ToBullet(position));
    m_body->setWorldTransform(pose);
    Wake();
    Moved();
}

void qv_ent_physics::Position(float x, float y, float z) { Position(qv_vector(x, y, z, 0)); }

void qv_ent_physics::Axes(qv_vector const& r, qv_vector const& f, qv_vector const& u) {
    btTransform pose = m_body->getWorldTransform();
    pose.getBasis().setValue(r.x(), f.x(), u.x(), r.y(), f.y(), u.y(), r.z(), f.z(), u.z());
    m_body->setWorldTransform(pose);
    Wake();
    Moved();
}

// Each axis setter keeps the given axis and derives the other two through one current axis, so
// the rotation stays orthonormal and right-handed (Right x Forward = Up); an axis parallel to
// that current one leaves a zero cross product, which the library recovers from at its next step.
void qv_ent_physics::Up(qv_vector const& axis) {
    qv_vector u = Normalised(axis);
    qv_vector f = Normalised(u.Cross(Right()));
    Axes(f.Cross(u), f, u);
}

void qv_ent_physics::Forward(qv_vector const& axis) {
    qv_vector f = Normalised(axis);
    qv_vector r = Normalised(f.Cross(Up()));
    Axes(r, f, r.Cross(f));
}

void qv_ent_physics::Right(qv_vector const& axis) {
    qv_vector r = Normalised(axis);
    qv_vector u = Normalised(r.Cross(Forward()));
    Axes(r, u.Cross(r), u);
}

// The rotation comes from the motion state: the body's as of its last step while it moves, the
// identity after a rebuild.
void qv_ent_physics::CenterOfMass(qv_vector const& position) {
    btTransform pose;
    m_motion->getWorldTransform(pose);
    pose.setOrigin(ToBullet(position));
    m_body->setCenterOfMassTransform(pose);
}

qv_vector qv_ent_physics::LinearVelocity() const {
    return FromBullet(m_body->getLinearVelocity());
}

void qv_ent_physics::LinearVelocity(qv_vector const& velocity) {
    m_body->setLinearVelocity(ToBullet(velocity));
    Moved();
}

void qv_ent_physics::LinearVelocity(float x, float y, float z) {
    m_body->setLinearVelocity(btVector3(x, y, z));
    Wake();
    Moved();
}

qv_vector qv_ent_physics::AngularVelocity() const {
    return FromBullet(m_body->getAngularVelocity());
}

void qv_ent_physics::AngularVelocity(qv_vector const& velocity) {
    m_body->setAngularVelocity(ToBullet(velocity));
    Moved();
}

void qv_ent_physics::AngularVelocity(float x, float y, float z) {
    m_body->setAngularVelocity(btVector3(x, y, z));
    Wake();
    Moved();
}

void qv_ent_physics::AddForce(qv_vector const& force) {
    m_body->applyCentralForce(ToBullet(force));
    Wake();
    Moved();
}

void qv_ent_physics::AddTorque(float x, float y, float z) {
    m_body->applyTorque(btVector3(x, y, z));
    Wake();
}

void qv_ent_physics::RightTarget(qv_vector const& direction) {
    m_rightTarget = Normalised(direction);
}

void qv_ent_physics::UpTarget(qv_vector const& direction) { m_upTarget = Normalised(direction); }

void qv_ent_physics::ForwardTarget(qv_vector const& direction) {
    m_forwardTarget = Normalised(direction);
}

// The function is held for as long as the move keeps it, though nothing calls it.
void qv_ent_physics::Interpole(qv_vector* from, qv_vector* to, float duration,
                               gmFunctionObject* function) {
    m_moveStart.Set(from->x(), from->y(), from->z(), from->w());
    m_moveEnd.Set(to->x(), to->y(), to->z(), to->w());
    m_moveDuration = duration;
    m_moveLeft = duration;
    m_moveFunction = function;
    if (function && _qv_script && _qv_script->Machine())
        m_moveHold.Set(function, _qv_script->Machine());
    else
        m_moveHold.Reset();
}

gmFunctionObject* qv_ent_physics::StepFunction(gmStringObject* name) {
    int const step = m_world ? m_world->Step() : 0;
    if (step == 0 || step != m_functionStep) {
        m_functionStep = step;
        m_stepFunction =
            m_entity ? m_entity->Table()->Get(gmVariable(name)).GetFunctionObjectSafe() : nullptr;
    }
    return m_stepFunction;
}

void qv_ent_physics::Moved() {
    if (m_entity) m_entity->MovedByPhysics(true);
}

void qv_ent_physics::Wake() { m_body->activate(true); }

int qv_ent_physics::TypeID() { return typeID; }
