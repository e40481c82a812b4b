// The physical component's own operations: the rebuild after mass and shape changes, material
// values, velocities and forces read back, the axis setters, the centre of mass, the wake rule
// of the two velocity forms, and which setters mark the entity as moved (its graphics then copy
// the pose in the same frame).

#include "physics_fixture.h"

#include <cmath>

namespace {

using phys_test::PhysicsTest;

class BodyOps : public PhysicsTest {
protected:
    static void Asleep(qv_ent_physics& body) { body.Body()->setActivationState(ISLAND_SLEEPING); }

    // The root node's last row: the position the graphics show.
    static qv_vector Shown(qv_entity* entity) {
        irr::core::matrix4 const& m = entity->Graphics().Root()->RelativeTransformation;
        return qv_vector(m[12], m[13], m[14], 0);
    }
};

TEST_F(BodyOps, ANewBodyIsStaticEmptyAndInGroupZero) {
    qv_ent_physics& body = Entity("blank")->Physics();
    EXPECT_EQ(0, body.Mass());
    EXPECT_EQ(0, body.Group());
    EXPECT_EQ(0, body.Compound()->getNumChildShapes());
    EXPECT_TRUE(body.InWorld());
    EXPECT_EQ(0, body.Body()->getBroadphaseHandle()->m_collisionFilterGroup);
    EXPECT_NE(0, body.Body()->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    EXPECT_NE(0, body.Body()->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT);
    EXPECT_EQ(&body, body.Body()->getUserPointer());
}

// Every rebuild starts the body's motion and material over, keeping its pose.
TEST_F(BodyOps, MassAndShapeChangesRebuildTheBody) {
    qv_ent_physics& body = Cube("crate", 2, qv_vector(1, 2, 3, 0));
    body.Friction(0.9f);
    body.Restitution(0.3f);
    body.Damping(0.2f, 0.4f);
    body.LinearVelocity(4, 0, 0);
    body.AngularVelocity(0, 0, 1);
    body.AddForce(0, 5, 0);
    EXPECT_FLOAT_EQ(0.9f, body.Friction());
    EXPECT_FLOAT_EQ(0.3f, body.Restitution());

    struct Case {
        char const* change;
        void (*apply)(qv_ent_physics&);
    } const cases[] = {
        {"mass", [](qv_ent_physics& b) { b.Mass(3); }},
        {"new child", [](qv_ent_physics& b) { b.Spheres().Create(qv_string("knob"), nullptr); }},
        {"child size", [](qv_ent_physics& b) { b.Boxes().Get(0u)->Dimensions(2, 2, 2); }},
        {"child place", [](qv_ent_physics& b) { b.Boxes().Get(0u)->Position(0, 0, 1); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.change);
        body.Friction(0.9f);
        body.Restitution(0.3f);
        body.Damping(0.2f, 0.4f);
        body.LinearVelocity(4, 0, 0);
        body.AddForce(0, 5, 0);
        c.apply(body);
        EXPECT_FLOAT_EQ(0.5f, body.Friction());
        EXPECT_EQ(0, body.Restitution());
        EXPECT_EQ(0, body.Body()->getLinearDamping());
        EXPECT_EQ(0, body.Body()->getAngularDamping());
        EXPECT_EQ(0, body.LinearVelocity().Length());
        EXPECT_EQ(0, body.AngularVelocity().Length());
        EXPECT_EQ(0, body.Body()->getTotalForce().length());
        EXPECT_EQ(1, body.Position().x());
        EXPECT_EQ(3, body.Position().z());
        EXPECT_TRUE(body.Body()->isActive());
        EXPECT_EQ(1, body.Body()->getBroadphaseHandle()->m_collisionFilterGroup);
        EXPECT_EQ(0x27, body.Body()->getBroadphaseHandle()->m_collisionFilterMask);
    }
    // Set after the change, a material value stays.
    body.Friction(0.9f);
    Frame();
    EXPECT_FLOAT_EQ(0.9f, body.Friction());
    // Negative mass is a mass: the body is dynamic.
    body.Mass(-1);
    EXPECT_EQ(0, body.Body()->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT);
}

TEST_F(BodyOps, ForcesVelocitiesAndMaterialsReadBack) {
    qv_ent_physics& body = Cube("puck", 2, qv_vector(0, 0, 0, 0));
    body.AddForce(1, 2, 3);
    body.AddForce(qv_vector(1, 0, 0, 0));
    EXPECT_EQ(btVector3(2, 2, 3), body.Body()->getTotalForce());
    body.AddTorque(0, 0, 4);
    EXPECT_EQ(btVector3(0, 0, 4), body.Body()->getTotalTorque());
    Frame();
    // The step uses the forces up and clears them: the velocity grew by force / mass * D.
    EXPECT_EQ(0, body.Body()->getTotalForce().length());
    EXPECT_NEAR(2.0 / 2 / 60, body.LinearVelocity().x(), 1e-6);
    EXPECT_NEAR(3.0 / 2 / 60, body.LinearVelocity().z(), 1e-6);

    body.LinearVelocity(qv_vector(0, 0, 3, 0));
    EXPECT_EQ(3, body.LinearVelocity().z());
    body.AngularVelocity(0, 0, 3);
    EXPECT_EQ(3, body.AngularVelocity().z());
    body.Damping(2, -1);
    EXPECT_EQ(1, body.Body()->getLinearDamping());
    EXPECT_EQ(0, body.Body()->getAngularDamping());
    body.Group(12);
    EXPECT_EQ(12, body.Group());
    EXPECT_EQ(1, body.Body()->getBroadphaseHandle()->m_collisionFilterGroup);
}

// The vector form leaves a sleeping body asleep, and the library clears a sleeper's velocity in
// its step, so the write counts only when something wakes the body first; the three-number form
// wakes it.
TEST_F(BodyOps, OnlyTheThreeNumberVelocityWakesASleepingBody) {
    qv_ent_physics& body = Cube("sleeper", 1, qv_vector(0, 0, 0, 0));
    Asleep(body);
    body.LinearVelocity(qv_vector(1, 0, 0, 0));
    Frame();
    EXPECT_EQ(0, body.Position().x());
    EXPECT_FALSE(body.Body()->isActive());

    body.LinearVelocity(qv_vector(1, 0, 0, 0));
    body.AddForce(0, 0, 0);
    Frame();
    EXPECT_NEAR(1.0 / 60, body.Position().x(), 1e-6);

    Asleep(body);
    float const x = body.Position().x();
    body.LinearVelocity(1, 0, 0);
    Frame();
    EXPECT_NEAR(x + 1.0 / 60, body.Position().x(), 1e-6);
}

TEST_F(BodyOps, AxisSettersKeepTheGivenAxisAndStayOrthonormal) {
    qv_ent_physics& body = Cube("top", 0, qv_vector(0, 0, 0, 0));
    body.Up(0, 0, 1);
    EXPECT_EQ(1, body.Forward().y());
    EXPECT_EQ(1, body.Right().x());

    body.Up(0, -3, 3);
    float const s = std::sqrt(0.5f);
    EXPECT_NEAR(-s, body.Up().y(), 1e-6);
    EXPECT_NEAR(s, body.Up().z(), 1e-6);
    EXPECT_NEAR(1, body.Right().x(), 1e-6);
    qv_vector cross = body.Right().Cross(body.Forward());
    EXPECT_NEAR(cross.y(), body.Up().y(), 1e-6);
    EXPECT_NEAR(cross.z(), body.Up().z(), 1e-6);

    body.Forward(1, 0, 0);
    EXPECT_NEAR(1, body.Forward().x(), 1e-6);
    EXPECT_NEAR(1, body.Right().Cross(body.Forward()).Dot(body.Up()), 1e-6);
    body.Right(0, 0, 1);
    EXPECT_NEAR(1, body.Right().z(), 1e-6);
    EXPECT_NEAR(1, body.Right().Cross(body.Forward()).Dot(body.Up()), 1e-6);

    // An Up along the current Right has no cross product to go by: the rotation degenerates.
    qv_ent_physics& other = Cube("flat", 0, qv_vector(3, 0, 0, 0));
    other.Up(1, 0, 0);
    EXPECT_EQ(0, other.Forward().Length());
    EXPECT_EQ(0, other.Right().Length());
}

TEST_F(BodyOps, TheSettersThatMoveMarkTheEntityAndTheGraphicsFollow) {
    qv_entity* entity = Entity("marker");
    Box(entity, "cube", 1, 1, 1);
    qv_ent_physics& body = Body(entity, 0, 1, qv_vector(0, 0, 0, 0));
    Frame();
    ASSERT_FALSE(entity->MovedByPhysics());

    struct Case {
        char const* setter;
        void (*apply)(qv_ent_physics&);
        bool moves;
    } const cases[] = {
        {"Position", [](qv_ent_physics& b) { b.Position(1, 2, 3); }, true},
        {"Up", [](qv_ent_physics& b) { b.Up(0, 0, 1); }, true},
        {"LinearVelocity vector", [](qv_ent_physics& b) { b.LinearVelocity(qv_vector(0, 0, 0, 0)); }, true},
        {"AngularVelocity", [](qv_ent_physics& b) { b.AngularVelocity(0, 0, 0); }, true},
        {"AddForce", [](qv_ent_physics& b) { b.AddForce(0, 0, 0); }, true},
        {"AddTorque", [](qv_ent_physics& b) { b.AddTorque(0, 0, 1); }, false},
        {"CenterOfMass", [](qv_ent_physics& b) { b.CenterOfMass(5, 5, 5); }, false},
        {"Friction", [](qv_ent_physics& b) { b.Friction(0.1f); }, false},
        {"Mass 0", [](qv_ent_physics& b) { b.Mass(0); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.setter);
        entity->MovedByPhysics(false);
        c.apply(body);
        EXPECT_EQ(c.moves, entity->MovedByPhysics());
    }
    // The flag was cleared after each case, so the graphics still show the pose they last
    // copied: the centre-of-mass write moved the body without telling them.
    Frame();
    EXPECT_EQ(5, body.Position().x());
    EXPECT_EQ(0, Shown(entity).x());
    body.Position(7, 0, 0);
    Frame();
    EXPECT_EQ(7, Shown(entity).x());

    // A dynamic body is marked in every frame's update.
    body.Mass(1);
    body.LinearVelocity(1, 0, 0);
    Frame();
    EXPECT_FALSE(entity->MovedByPhysics());
    EXPECT_NEAR(7 + 1.0 / 60, Shown(entity).x(), 1e-5);
}

// The rotation of a centre-of-mass write is the motion state's: the identity after a rebuild.
TEST_F(BodyOps, CenterOfMassTakesItsRotationFromTheMotionState) {
    qv_ent_physics& body = Cube("spinner", 1, qv_vector(0, 0, 0, 0));
    body.Up(0, 1, 0);
    body.CenterOfMass(2, 0, 0);
    EXPECT_EQ(2, body.CenterOfMass().x());
    EXPECT_EQ(1, body.Up().z());

    body.Up(0, 1, 0);
    Frame();
    body.CenterOfMass(3, 0, 0);
    EXPECT_NEAR(1, body.Up().y(), 1e-5);
    EXPECT_EQ(3, body.Position().x());
}

}  // namespace
