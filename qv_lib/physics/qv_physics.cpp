#include "physics/qv_physics.h"

#include <climits>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "core/qv_entity.h"
#include "core/qv_script.h"

namespace {

// "Collision", interned once by the living service and held by it; null while none exists, so
// the hook of a world outside any project reports nothing.
gmStringObject* funcCollisionStringObj = nullptr;

// The stamp of the step that is running. A body whose entity holds no "Collision" function
// during that step carries it as its second user index, so that the step's later contacts pass
// the body by without reaching its entity.
int g_step = 0;

// One side of a contact: the entity and the engine object of the child shape that touches.
// While the library tests one child of a compound, the wrapper presents that child.
struct contact_side {
    qv_entity* entity = nullptr;
    qv_scr_object* shape = nullptr;
    gmFunctionObject* function = nullptr;
};

bool Side(btCollisionObjectWrapper const* wrap, contact_side& side) {
    btCollisionObject const* body = wrap->getCollisionObject();
    auto* component = static_cast<qv_ent_physics*>(body->getUserPointer());
    side.entity = component ? component->Entity() : nullptr;
    side.shape = static_cast<qv_scr_object*>(wrap->getCollisionShape()->getUserPointer());
    if (!side.entity || !side.shape) return false;
    // As the entity's own table holds it now; anything but a function queues nothing.
    side.function = component->StepFunction(funcCollisionStringObj);
    if (!side.function) const_cast<btCollisionObject*>(body)->setUserIndex2(g_step);
    return true;
}

gmUserObject* NewVector(btVector3 const& v) {
    return (new qv_vector(v.x(), v.y(), v.z(), 0))->User();
}

// The receiver's own shape, the other entity, its shape, the normal pointing from the receiver
// towards the other body, and the contact point in the receiver's body frame.
void Arguments(contact_side const& own, contact_side const& other, btVector3 const& normal,
               btVector3 const& local, gmUserObject* (&arguments)[5]) {
    arguments[0] = own.shape->User();
    arguments[1] = other.entity->User();
    arguments[2] = other.shape->User();
    arguments[3] = NewVector(normal);
    arguments[4] = NewVector(local);
}

// Only queues: the calls run in the script step after the library's step has finished, so a
// handler may move, rebuild or delete bodies freely. The vectors are made only for receivers
// with a handler, all of them before the first call is queued.
bool phyContactAddedCallback(btManifoldPoint& point, btCollisionObjectWrapper const* object0, int,
                             int, btCollisionObjectWrapper const* object1, int, int) {
    if (!funcCollisionStringObj) return true;
    if (object0->getCollisionObject()->getUserIndex2() == g_step &&
        object1->getCollisionObject()->getUserIndex2() == g_step)
        return true;
    contact_side a, b;
    if (!Side(object0, a) || !Side(object1, b)) return true;
    gmUserObject* argumentsA[5];
    gmUserObject* argumentsB[5];
    if (a.function) Arguments(a, b, -point.m_normalWorldOnB, point.m_localPointA, argumentsA);
    if (b.function) Arguments(b, a, point.m_normalWorldOnB, point.m_localPointB, argumentsB);
    if (a.function) a.entity->ExecuteFunction(a.function, nullptr, 5, argumentsA, true);
    if (b.function) b.entity->ExecuteFunction(b.function, nullptr, 5, argumentsB, true);
    return true;
}

}  // namespace

qv_physics::qv_physics() {}

int qv_physics::NewStep() {
    g_step = g_step >= INT_MAX - 1 ? 1 : g_step + 1;
    return g_step;
}

int qv_physics::Create(qv_scr_object* project) {
    qv_pro_object::Create(project);
    m_drawer.Owner(this);
    gContactAddedCallback = phyContactAddedCallback;
    m_worlds.Create(this);
    if (_qv_script && _qv_script->Machine()) {
        funcCollisionStringObj = _qv_script->Machine()->AllocStringObject("Collision");
        m_collisionHold.Set(funcCollisionStringObj, _qv_script->Machine());
    }
    return 1;
}

// Worlds of later scenes step first. No world is ever marked for deletion: each is a member of
// its scene and leaves the list itself.
void qv_physics::Update() {
    for (unsigned int i = m_worlds.Count(); i-- > 0;)
        if (qv_sce_physics* world = m_worlds.Get(i)) world->Update();
}

// Every world is gone by now (the project deletes its scenes first), so the hook goes too.
void qv_physics::Delete() {
    if (gContactAddedCallback == phyContactAddedCallback) gContactAddedCallback = nullptr;
    m_collisionHold.Reset();
    funcCollisionStringObj = nullptr;
    m_worlds.Delete();
    qv_scr_object::Delete();
}

int qv_physics::TypeID() { return typeID; }
