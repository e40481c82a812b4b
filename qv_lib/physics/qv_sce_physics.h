#pragma once
// A scene's rigid-body world: it owns the library's collision configuration, dispatcher,
// sweep-and-prune broadphase (bounds +-16384, 16,384 handles), solver and discrete dynamics
// world, and keeps the scene's gravity (zero until a script sets it) and the list of its
// entities' physical components, which it does not own. Once per frame it runs those
// components' updates and then one library step of exactly the frame time; it answers ray casts
// with the entity, child shape and points hit. Registered with the project's physics service;
// engine update thread (start-up: main thread).

#include <memory>

#include <btBulletDynamicsCommon.h>
#include <gmMachine.h>

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "core/qv_vector.h"
#include "physics/qv_ent_physics.h"

class qv_scene;

class qv_sce_physics : public qv_scr_object {
public:
    static const int typeID = 20;

    // The broadphase's handles, one a body (it adds its sentinel handle to them).
    static constexpr unsigned short kHandles = 16384;
    static constexpr int kMaxBodies = kHandles;
    static constexpr float kBounds = 16384.0f;

    qv_sce_physics();
    ~qv_sce_physics();

    int Create(qv_scr_object* scene);
    void Update();
    void Delete();
    int TypeID() override;

    qv_vector* Gravity() { return &m_gravity; }
    void Gravity(qv_vector const& gravity);
    void Gravity(float x, float y, float z);
    void DebugDraw(int on);
    int DebugDraw() const { return m_debugDraw; }
    // A new script table: "entity", "shape", "position", "normal" and "localposition" of the
    // closest body the segment hits, or nothing.
    gmTableObject* RayCast(qv_vector* from, qv_vector* to);

    // Adds a new component's body to the world with the filter of group 0; a full broadphase
    // refuses it with a log line and the body stays out.
    bool AddBody(qv_ent_physics* component);
    // The project clock's frame time, as taken at the start of the current update.
    double Delta() const { return m_delta; }
    // The stamp of the world's current step, so that what holds for one step can be kept for
    // its length.
    int Step() const { return m_step; }

    btDiscreteDynamicsWorld* World() { return m_world.get(); }
    qv_list<qv_ent_physics>& Bodies() { return m_bodies; }
    qv_scene* Scene() const { return m_scene; }

private:
    void FreeWorld();

    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btAxisSweep3> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    unsigned char m_debugDraw = 0;
    qv_scene* m_scene = nullptr;
    qv_list<qv_ent_physics> m_bodies;
    qv_vector m_gravity;
    double m_delta = 0;
    int m_step = 0;
};
