#pragma once
// Shared set-up of the physics tests: a project on the null render driver with the virtual
// clock (the project tests' fixture), a scene "lab" whose frames last exactly the given time
// (the clock's two rate limits pinned to one value), and helpers that give an entity a body of
// boxes, spheres or capsules through the engine's own operations.

#include <string>

#include "../core/project_fixture.h"
#include "core/qv_vector.h"
#include "physics/qv_ent_physics.h"
#include "physics/qv_sce_physics.h"

namespace phys_test {

class PhysicsTest : public proj_test::ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        ASSERT_NE(MakeProject(), nullptr);
        m_scene = m_project->Scenes().Create(qv_string("lab"), nullptr);
        ASSERT_NE(m_scene, nullptr);
        FrameTime(1.0 / 60.0);
    }

    // Every frame from now on lasts exactly this long.
    void FrameTime(double seconds) {
        float const rate = float(1.0 / seconds);
        m_project->Clock().MaxFPS(rate);
        m_project->Clock().MinFPS(rate);
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    qv_entity* Entity(char const* name, qv_scene* scene = nullptr) {
        return (scene ? scene : m_scene)->Entities().Create(qv_string(name), nullptr);
    }

    qv_sce_physics& World(qv_scene* scene = nullptr) { return (scene ? scene : m_scene)->Physics(); }

    // A body of one child, of the given mass and group, at the position.
    qv_ent_physics& Body(qv_entity* entity, float mass, int group, qv_vector const& at) {
        qv_ent_physics& body = entity->Physics();
        body.Mass(mass);
        body.Group(group);
        body.Position(at);
        return body;
    }

    qv_ent_phy_box* Box(qv_entity* entity, char const* name, float x, float y, float z) {
        qv_ent_phy_box* box = entity->Physics().Boxes().Create(qv_string(name), nullptr);
        box->Dimensions(x, y, z);
        return box;
    }

    // A new entity whose body is one unit cube "cube" in group 1.
    qv_ent_physics& Cube(char const* name, float mass, qv_vector const& at) {
        qv_entity* entity = Entity(name);
        Box(entity, "cube", 1, 1, 1);
        return Body(entity, mass, 1, at);
    }

    qv_ent_phy_sphere* Sphere(qv_entity* entity, char const* name, float radius) {
        qv_ent_phy_sphere* sphere = entity->Physics().Spheres().Create(qv_string(name), nullptr);
        sphere->Radius(radius);
        return sphere;
    }

    qv_ent_phy_capsule* Capsule(qv_entity* entity, char const* name, float radius, float height) {
        qv_ent_phy_capsule* capsule =
            entity->Physics().Capsules().Create(qv_string(name), nullptr);
        capsule->Radius(radius);
        capsule->Height(height);
        return capsule;
    }

    // A static floor of group 7 (it meets every group but 0) whose top face is at z = 0 plus
    // the box margin.
    qv_entity* Floor(qv_scene* scene = nullptr, int group = 7) {
        qv_entity* floor = Entity("floor", scene);
        Box(floor, "slab", 40, 40, 2);
        Body(floor, 0, group, qv_vector(0, 0, -1, 0));
        return floor;
    }

    qv_scene* m_scene = nullptr;
};

}  // namespace phys_test
