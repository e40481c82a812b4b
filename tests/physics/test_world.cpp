// Scene worlds: each has its own gravity, zero until set; all share the project's debug drawer,
// whose mode the "DebugDraw" switch of any of them sets; a world holds as many bodies as its
// broadphase has handles for, and refuses one more with a log line.

#include "physics_fixture.h"

#include <string>
#include <vector>

#include "physics/qv_physics.h"

namespace {

using phys_test::PhysicsTest;

class Worlds : public PhysicsTest {};

TEST_F(Worlds, EachSceneHasItsOwnGravityZeroUntilSet) {
    qv_scene* other = MakeScene("other");
    qv_entity* a = Entity("a");
    qv_entity* b = Entity("b", other);
    for (qv_entity* e : {a, b}) {
        Sphere(e, "core", 0.5f);
        Body(e, 1, 1, qv_vector(0, 0, 10, 0));
    }
    EXPECT_EQ(0, World().Gravity()->Length());
    Frames(10);
    EXPECT_EQ(10, a->Physics().Position().z());

    World().Gravity(qv_vector(0, 0, -9.81f, 0));
    EXPECT_FLOAT_EQ(-9.81f, World().Gravity()->z());
    EXPECT_EQ(0, World().Gravity()->w());
    Frames(10);
    EXPECT_LT(a->Physics().Position().z(), 10);
    EXPECT_EQ(10, b->Physics().Position().z());
    EXPECT_EQ(0, World(other).Gravity()->Length());
    ASSERT_EQ(2u, m_project->Physics().Worlds().Count());
}

TEST_F(Worlds, DebugDrawSetsTheSharedDrawersMode) {
    qv_scene* other = MakeScene("other");
    btIDebugDraw* drawer = World().World()->getDebugDrawer();
    ASSERT_NE(nullptr, drawer);
    EXPECT_EQ(drawer, World(other).World()->getDebugDrawer());
    EXPECT_EQ(&m_project->Physics().DebugDrawer(), drawer);
    EXPECT_EQ(0, drawer->getDebugMode());
    World(other).DebugDraw(5);
    EXPECT_EQ(1, World(other).DebugDraw());
    EXPECT_EQ(0, World().DebugDraw());
    EXPECT_EQ(btIDebugDraw::DBG_DrawWireframe, drawer->getDebugMode());
    // Nothing draws by itself; a direct line goes to the render window without harm.
    Frame();
    drawer->drawLine(btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(1, 0, 0));
    World().DebugDraw(0);
    EXPECT_EQ(0, drawer->getDebugMode());
}

// A world holds as many bodies as its broadphase has handles; the next would take the
// broadphase's sentinel, so it stays out of the world, logged once, and the rest runs on.
TEST_F(Worlds, AFullWorldRefusesOneBodyMoreWithALogLine) {
    World().Gravity(0, 0, -10);
    qv_list<qv_entity>& entities = m_scene->Entities();
    m_log.Clear();
    // Each body goes at once (not only at the next step) to its own place on a diagonal below
    // the origin, every one above the one before, so that no insertion into the sorted edge
    // lists has to pass the others.
    // Made as the list makes them, without its look-up by name, which would make the filling
    // quadratic.
    for (int i = 0; i < qv_sce_physics::kMaxBodies; ++i) {
        qv_entity* e = new qv_entity();
        entities.Add(e);
        e->Name(qv_string((std::string("e") + std::to_string(i)).c_str()));
        e->Create(m_scene);
        float const at = -16000.0f + 0.9f * float(i);
        e->Physics().Position(at, at, at);
        World().World()->updateSingleAabb(e->Physics().Body());
    }
    EXPECT_EQ(qv_sce_physics::kMaxBodies, World().World()->getNumCollisionObjects());
    EXPECT_EQ("", m_log.Text());

    qv_entity* extra = Entity("extra");
    EXPECT_EQ(qv_sce_physics::kMaxBodies, World().World()->getNumCollisionObjects());
    EXPECT_FALSE(extra->Physics().InWorld());
    EXPECT_EQ((std::vector<std::string>{
                  "physics world of scene lab is full (16384 bodies): extra stays out of it\n"}),
              m_log.Messages());

    // The refused body still takes every operation; it only never moves or meets anything.
    qv_ent_physics& body = extra->Physics();
    Sphere(extra, "core", 0.5f);
    Body(extra, 1, 1, qv_vector(0, 0, 5, 0));
    body.AddForce(1, 0, 0);
    // Bodies in the world still fall and collide.
    qv_entity* last = entities.Get(qv_string("e16383"));
    Sphere(last, "core", 0.5f);
    Body(last, 1, 1, qv_vector(100, 100, 5, 0));
    Frames(3);
    EXPECT_EQ(5, body.Position().z());
    EXPECT_LT(last->Physics().Position().z(), 5);
    extra->m_deletePending = true;
    Frame();
    EXPECT_EQ(qv_sce_physics::kMaxBodies, World().World()->getNumCollisionObjects());
    EXPECT_EQ(1u, m_log.Messages().size());

    // Taken apart from the first slot on, as the list would do it: every list an entity leaves
    // finds it first and moves its last element there, so no removal has to search.
    while (qv_entity* e = entities.Get(0u)) {
        e->Delete();
        entities.Rem(e);
        delete e;
    }
    EXPECT_EQ(0, World().World()->getNumCollisionObjects());
}

}  // namespace
