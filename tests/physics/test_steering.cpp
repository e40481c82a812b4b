// The goals a body pursues in its per-frame update: steering towards a target position within a
// speed and an acceleration limit, turning its axes towards target directions by blending its
// angular velocity, and the timed straight move. The expected values follow the rules step by
// step, computed here in the same precision.

#include "physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Steering = phys_test::PhysicsTest;

// The body's velocity after a frame is its velocity plus force / mass times the frame, and its
// position moves by the new velocity (no gravity, no damping).
TEST_F(Steering, PositionsFollowTheSteeringRuleFrameByFrame) {
    struct Case {
        float mass, maxVelocity, maxAcceleration;
        double frame;
    } const cases[] = {{2, 5, 100, 0.05}, {1, 3, 4, 1.0 / 60.0}, {0.5f, 20, 1000, 0.1}};
    int index = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(index);
        FrameTime(c.frame);
        std::string const name = "seeker" + std::to_string(index++);
        qv_ent_physics& body = Cube(name.c_str(), c.mass, qv_vector(0, 0, 0, 0));
        body.m_target = 1;
        body.TargetPosition(10, 0, 0);
        body.m_maxVelocity = c.maxVelocity;
        body.m_maxAcceleration = c.maxAcceleration;
        float const delta = float(c.frame);
        float x = 0, v = 0, fastest = 0;
        for (int frame = 1; frame <= 60; ++frame) {
            float goal = (10 - x) * (1 / delta);
            if (std::fabs(goal) > c.maxVelocity) goal = goal > 0 ? c.maxVelocity : -c.maxVelocity;
            float force = (goal - v) * (1 / delta);
            if (std::fabs(force) > c.maxAcceleration)
                force = force > 0 ? c.maxAcceleration : -c.maxAcceleration;
            v += force / c.mass * delta;
            x += v * delta;
            fastest = std::max(fastest, std::fabs(v));
            Frame();
            ASSERT_NEAR(x, body.Position().x(), 1e-3) << "frame " << frame;
            ASSERT_NEAR(v, body.LinearVelocity().x(), 1e-3) << "frame " << frame;
            ASSERT_EQ(0, body.Position().y());
        }
        EXPECT_LE(fastest, c.maxVelocity + c.maxAcceleration / c.mass * delta);
        body.Entity()->m_deletePending = true;
        Frame();
    }
}

TEST_F(Steering, ZeroLimitsOrNoTargetMeanNoForce) {
    qv_ent_physics& body = Cube("idle", 1, qv_vector(0, 0, 0, 0));
    body.m_target = 1;
    body.TargetPosition(10, 0, 0);
    Frames(10);
    EXPECT_EQ(0, body.Position().x());
    body.m_maxVelocity = 5;
    body.m_maxAcceleration = 5;
    body.m_target = 0;
    Frames(10);
    EXPECT_EQ(0, body.Position().x());
}

// With w the angular velocity before the frame, the right axis's goal is (Right x target) / D,
// and the blends of the three powers average: one axis with power 1 gives (goal + 2w) / 3.
TEST_F(Steering, AxisPowersBlendTheAngularVelocityTowardsTheTargets) {
    double const d = 1.0 / 60.0;
    qv_ent_physics& body = Cube("turner", 1, qv_vector(0, 0, 0, 0));
    body.AngularVelocity(0.3f, 0, 0);
    body.RightTarget(0, 1, 0);
    body.m_rightPower = 1;
    Frame();
    // Right (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    EXPECT_NEAR(2 * 0.3 / 3, body.AngularVelocity().x(), 1e-3);
    EXPECT_NEAR(1 / d / 3, body.AngularVelocity().z(), 1e-2);

    // Given time, the right axis turns onto its target.
    body.m_upPower = 0;
    Frames(120);
    EXPECT_NEAR(1, body.Right().y(), 1e-3);
    EXPECT_FLOAT_EQ(1, body.RightTarget().Length());

    // Stored normalised; zero stays zero.
    body.UpTarget(0, 0, 7);
    EXPECT_FLOAT_EQ(1, body.UpTarget().z());
    body.ForwardTarget(0, 0, 0);
    EXPECT_EQ(0, body.ForwardTarget().Length());
}

TEST_F(Steering, ATimedMoveCarriesTheBodyInAStraightLineAndLandsOnTheEnd) {
    FrameTime(0.05);
    qv_entity* entity = Entity("lift");
    Box(entity, "cab", 1, 1, 1);
    qv_ent_physics& body = Body(entity, 0, 1, qv_vector(0, 0, 0, 0));
    qv_vector from(0, 0, 0, 0), to(10, 0, 0, 0);
    body.Interpole(&from, &to, 2, nullptr);
    float left = 2;
    std::vector<float> seen;
    for (int frame = 1; frame <= 45; ++frame) {
        left = float(double(left) - 0.05);
        float const t = left / 2;
        float const expected = left > 0 ? 0 * t + 10 * (1 - t) : 10;
        Frame();
        seen.push_back(body.Position().x());
        ASSERT_FLOAT_EQ(expected, body.Position().x()) << "frame " << frame;
    }
    EXPECT_NEAR(0.25f, seen[0], 1e-5);
    EXPECT_NEAR(0.5f, seen[1], 1e-5);
    EXPECT_NEAR(0.75f, seen[2], 1e-5);
    EXPECT_EQ(10, seen.back());
}

}  // namespace
