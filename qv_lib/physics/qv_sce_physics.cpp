/*
 * Builds a rigid-body world for a scene, steps it, and turns ray hits into script tables. Create
 * makes the library's parts from the configuration up to the world and enters the world in the
 * project's physics service, whose frame update then calls Update. AddBody puts component bodies
 * in, and a body's user pointer leads RayCast from a hit back to the component and its entity.
 * Delete takes the world off the service's list before it frees the parts in reverse order.
 */
#include "physics/qv_sce_physics.h"

#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "core/qv_script.h"
#include "data/qv_dat_log.h"

namespace {

qv_project* ProjectOf(qv_scene* scene) {
    return scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
}

// The library's closest hit, with the child shape that was hit. The library tests a compound
// child by child and reports the child's index, which is resolved at once: a later removal may
// give the index to another child.
struct qv_phy_ray_result : public btCollisionWorld::ClosestRayResultCallback {
    qv_phy_ray_result(btVector3 const& from, btVector3 const& to)
        : ClosestRayResultCallback(from, to) {}

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normalInWorld) override {
        // The base call comes first because it stores the m_collisionObject read below. A nearer
        // hit calls this again and replaces both object and shape.
        btScalar const fraction = ClosestRayResultCallback::addSingleResult(hit, normalInWorld);
        btCollisionShape const* shape = m_collisionObject->getCollisionShape();
        if (shape && shape->isCompound() && hit.m_localShapeInfo) {
            btCompoundShape const* compound = static_cast<btCompoundShape const*>(shape);
            int const child = hit.m_localShapeInfo->m_triangleIndex;
            shape = child >= 0 && child < compound->getNumChildShapes()
                        ? compound->getChildShape(child)
                        : nullptr;
        }
        m_hitShape = shape;
        return fraction;
    }

    btCollisionShape const* m_hitShape = nullptr;
};

gmVariable VectorValue(btVector3 const& v) {
    return gmVariable((new qv_vector(v.x(), v.y(), v.z(), 0))->User());
}

}  // namespace

qv_sce_physics::qv_sce_physics() {}

qv_sce_physics::~qv_sce_physics() { FreeWorld(); }

int qv_sce_physics::Create(qv_scr_object* scene) {
    m_scene = static_cast<qv_scene*>(scene);
    m_debugDraw = 0;
    m_configuration.reset(new btDefaultCollisionConfiguration());
    m_dispatcher.reset(new btCollisionDispatcher(m_configuration.get()));
    btVector3 const bound(kBounds, kBounds, kBounds);
    // The null pair cache makes the broadphase create its own; true leaves out the library's extra
    // tree for ray casts.
    m_broadphase.reset(new btAxisSweep3(-bound, bound, kHandles, nullptr, true));
    m_solver.reset(new btSequentialImpulseConstraintSolver());
    m_world.reset(new btDiscreteDynamicsWorld(m_dispatcher.get(), m_broadphase.get(),
                                              m_solver.get(), m_configuration.get()));
    // The motion states then hold the pose of the last step, which the centre-of-mass setter
    // takes its rotation from.
    m_world->setLatencyMotionStateInterpolation(false);
    qv_project* project = ProjectOf(m_scene);
    if (project) m_world->setDebugDrawer(&project->Physics().DebugDrawer());
    // A new library world starts with gravity (0, -10, 0), so zero has to be set, not assumed.
    Gravity(0, 0, 0);
    if (project) project->Physics().Worlds().Add(this);
    m_bodies.Create(this);
    return 1;
}

// One internal step of exactly the frame time, so the world's clock never runs ahead of the
// frame and nothing is interpolated.
void qv_sce_physics::Update() {
    qv_project* project = ProjectOf(m_scene);
    m_delta = project ? project->Clock().Delta() : 0;
    // The new stamp comes before the step because the contact hook compares it with the bodies'
    // marks: a body passed by in the last step is looked at again in this one.
    m_step = qv_physics::NewStep();
    for (unsigned int i = 0; i < m_bodies.Count(); ++i) m_bodies.Get(i)->Update();
    btScalar const delta = static_cast<btScalar>(m_delta);
    // A frame of 0.02 gives one step of 0.02, and one of 0.1 a single step of 0.1. The library
    // divides the elapsed time by the step length, so a zero delta must not reach it.
    if (m_world && delta > 0) m_world->stepSimulation(delta, 1, delta);
}

void qv_sce_physics::Gravity(qv_vector const& gravity) {
    Gravity(gravity.x(), gravity.y(), gravity.z());
}

void qv_sce_physics::Gravity(float x, float y, float z) {
    m_gravity.Set(x, y, z, 0);
    if (m_world) m_world->setGravity(btVector3(x, y, z));
}

void qv_sce_physics::DebugDraw(int on) {
    m_debugDraw = on ? 1 : 0;
    if (m_world && m_world->getDebugDrawer())
        m_world->getDebugDrawer()->setDebugMode(on ? btIDebugDraw::DBG_DrawWireframe : 0);
}

// The sweep-and-prune checks its handle count only in debug builds of the library: one proxy
// more would take its sentinel.
bool qv_sce_physics::AddBody(qv_ent_physics* component) {
    if (!m_world) return false;
    // With 16383 handles in use one more body enters; at 16384 the next is refused.
    if (m_broadphase->getNumHandles() >= kMaxBodies) {
        qv_string scene = m_scene ? m_scene->Name() : qv_string("");
        qv_string entity = component->Entity() ? component->Entity()->Name() : qv_string("");
        qv::LogWrite(qv_string("physics world of scene ") + scene + " is full (" +
                     qv_string(kMaxBodies) + " bodies): " + entity + " stays out of it\n");
        return false;
    }
    m_world->addRigidBody(component->Body(), qv_ent_physics::kGroupFilters[0][0],
                          qv_ent_physics::kGroupFilters[0][1]);
    return true;
}

gmTableObject* qv_sce_physics::RayCast(qv_vector* from, qv_vector* to) {
    gmMachine* machine = _qv_script->Machine();
    gmTableObject* table = machine->AllocTableObject();
    if (!m_world) return table;
    btVector3 const start(from->x(), from->y(), from->z());
    btVector3 const end(to->x(), to->y(), to->z());
    // The result keeps the library's default filter, so a body whose mask leaves out the default
    // group is passed by.
    qv_phy_ray_result hit(start, end);
    m_world->rayTest(start, end, hit);
    if (!hit.m_collisionObject) return table;
    auto* component = static_cast<qv_ent_physics*>(hit.m_collisionObject->getUserPointer());
    auto* shape = hit.m_hitShape ? static_cast<qv_scr_object*>(hit.m_hitShape->getUserPointer())
                                 : nullptr;
    qv_entity* entity = component ? component->Entity() : nullptr;
    table->Set(machine, "entity", entity ? gmVariable(entity->User()) : gmVariable());
    table->Set(machine, "shape", shape ? gmVariable(shape->User()) : gmVariable());
    table->Set(machine, "position", VectorValue(hit.m_hitPointWorld));
    table->Set(machine, "normal", VectorValue(hit.m_hitNormalWorld));
    // For a ray from (0, 10, 0) to (0, -10, 0) that hits at height 0, the fraction is 0.5 and the
    // position (0, 0, 0); for an unrotated body at (0, -1, 0) the local position is (0, 1, 0).
    table->Set(machine, "localposition",
               VectorValue(hit.m_collisionObject->getWorldTransform().invXform(hit.m_hitPointWorld)));
    return table;
}

void qv_sce_physics::Delete() {
    if (qv_project* project = ProjectOf(m_scene)) project->Physics().Worlds().Rem(this);
    FreeWorld();
    m_bodies.Delete();
    qv_scr_object::Delete();
}

// The world goes first: its destructor still uses the dispatcher and broadphase to drop the
// proxies of bodies left in it. A second call finds null pointers and does nothing, so the
// destructor may follow Delete.
void qv_sce_physics::FreeWorld() {
    m_world.reset();
    m_solver.reset();
    m_broadphase.reset();
    m_dispatcher.reset();
    m_configuration.reset();
}

int qv_sce_physics::TypeID() { return typeID; }
