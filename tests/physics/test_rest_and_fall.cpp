// Bodies under gravity: each child kind comes to rest on a static floor at the height its size
// and the collision margins give; a free fall follows the step-by-step integration of one
// library step per frame; a static body given a mass starts to fall.

#include "physics_fixture.h"

namespace {

using phys_test::PhysicsTest;

class RestAndFall : public PhysicsTest {};

float const kMargin = qv_ent_phy_box::kMargin;

TEST_F(RestAndFall, EachKindRestsOnTheFloorAtTheHeightItsSizeGives) {
    World().Gravity(0, 0, -9.81f);
    Floor();
    struct Case {
        char const* name;
        char kind;
        float size;
        float x;
        // Centre above the floor's top face (at the floor margin): the shape's half height plus
        // its own margin where the box has one (the capsule's and sphere's margin is the radius).
        float rest;
    } const cases[] = {
        {"crate", 'b', 1.0f, -6, kMargin + 0.5f + kMargin},
        {"log", 'c', 0.5f, 0, kMargin + 0.5f},
        {"ball", 's', 0.5f, 6, kMargin + 0.5f},
    };
    for (Case const& c : cases) {
        qv_entity* entity = Entity(c.name);
        if (c.kind == 'b') Box(entity, "part", c.size, c.size, c.size);
        if (c.kind == 'c') Capsule(entity, "part", c.size, 2);
        if (c.kind == 's') Sphere(entity, "part", c.size);
        Body(entity, 1, 1, qv_vector(c.x, 0, 3, 0));
    }
    Frames(240);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        qv_ent_physics& body = m_scene->Entities().Get(qv_string(c.name))->Physics();
        EXPECT_NEAR(c.rest, body.Position().z(), 0.005f);
        EXPECT_NEAR(c.x, body.Position().x(), 0.01f);
        EXPECT_NEAR(0, body.LinearVelocity().Length(), 0.05f);
    }
}

// v(n) = n g D and z(n) = z(n-1) + v(n) D: after N frames the body is g D^2 N (N + 1) / 2 lower.
TEST_F(RestAndFall, AFreeFallTakesOneLibraryStepOfTheFrameTimePerFrame) {
    struct Case {
        double frame;
        int frames;
    } const cases[] = {{1.0 / 60.0, 30}, {0.05, 12}, {1.0 / 11.0, 5}};
    float const g = 10;
    World().Gravity(0, 0, -g);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.frame);
        FrameTime(c.frame);
        qv_entity* entity = Entity("stone");
        Sphere(entity, "core", 0.25f);
        qv_ent_physics& body = Body(entity, 2, 1, qv_vector(0, 0, 100, 0));
        for (int n = 1; n <= c.frames; ++n) {
            Frame();
            double const drop = g * c.frame * c.frame * n * (n + 1) / 2;
            ASSERT_NEAR(100 - drop, body.Position().z(), 1e-4) << "frame " << n;
            ASSERT_NEAR(-g * c.frame * n, body.LinearVelocity().z(), 1e-4) << "frame " << n;
        }
        entity->m_deletePending = true;
        Frame();
    }
}

TEST_F(RestAndFall, AStaticBodyGivenAMassFalls) {
    World().Gravity(0, 0, -10);
    qv_entity* entity = Entity("lamp");
    Box(entity, "shade", 1, 1, 1);
    qv_ent_physics& body = Body(entity, 0, 1, qv_vector(2, 3, 5, 0));
    Frames(20);
    EXPECT_EQ(5, body.Position().z());
    EXPECT_EQ(0, body.Mass());

    body.Mass(3);
    EXPECT_FLOAT_EQ(3, body.Mass());
    EXPECT_EQ(5, body.Position().z());
    Frames(10);
    double const d = 1.0 / 60.0;
    EXPECT_NEAR(5 - 10 * d * d * 10 * 11 / 2, body.Position().z(), 1e-4);
    EXPECT_EQ(2, body.Position().x());
    EXPECT_EQ(3, body.Position().y());

    // Back to static: it stops where it is.
    body.Mass(0);
    float const held = body.Position().z();
    Frames(10);
    EXPECT_EQ(held, body.Position().z());
    EXPECT_EQ(0, body.LinearVelocity().Length());
}
}  // namespace
