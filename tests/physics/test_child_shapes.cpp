// Child shapes inside the compound: sizes as stored and as collided (margins included), places
// and turns in the body's frame, dense renumbering when a child goes, and the kinds without a
// physical effect.

#include "physics_fixture.h"

#include <cmath>

namespace {

using phys_test::PhysicsTest;

class ChildShapes : public PhysicsTest {
protected:
    // The compound's bounds in the body's frame.
    static void Bounds(qv_entity* entity, btVector3& low, btVector3& high) {
        btTransform identity;
        identity.setIdentity();
        entity->Physics().Compound()->getAabb(identity, low, high);
    }
};

TEST_F(ChildShapes, SizesReadBackAsStoredAndCollideWithTheirMargins) {
    qv_entity* box = Entity("box");
    qv_ent_phy_box* b = Box(box, "b", 2, 4, 6);
    EXPECT_EQ(1, b->Dimensions().x());
    EXPECT_EQ(2, b->Dimensions().y());
    EXPECT_EQ(3, b->Dimensions().z());
    b->Dimensions(2, 2, 2);
    b->Position(0, 0, 1);
    btVector3 low, high;
    Bounds(box, low, high);
    EXPECT_NEAR(-1.04, low.x(), 1e-5);
    EXPECT_NEAR(-0.04, low.z(), 1e-5);
    EXPECT_NEAR(2.04, high.z(), 1e-5);
    EXPECT_FLOAT_EQ(0.04f, b->Shape()->getMargin());

    // Radius 0.5, cylinder 2: three units along the capsule's Forward axis.
    qv_entity* pill = Entity("pill");
    qv_ent_phy_capsule* c = Capsule(pill, "c", 0.5f, 2);
    EXPECT_EQ(2, c->Height());
    EXPECT_EQ(0.5f, c->Radius());
    EXPECT_EQ(0.5f, c->Shape()->getMargin());
    Bounds(pill, low, high);
    EXPECT_NEAR(-1.5, low.y(), 1e-5);
    EXPECT_NEAR(1.5, high.y(), 1e-5);
    EXPECT_NEAR(0.5, high.x(), 1e-5);
    EXPECT_NEAR(0.5, high.z(), 1e-5);

    qv_entity* ball = Entity("ball");
    qv_ent_phy_sphere* s = Sphere(ball, "s", 0.75f);
    EXPECT_EQ(0.75f, s->Radius());
    Bounds(ball, low, high);
    EXPECT_NEAR(0.75, high.z(), 1e-5);

    // A new child has size 0 and sits at the body's origin.
    qv_ent_phy_box* fresh = box->Physics().Boxes().Create(qv_string("fresh"), nullptr);
    EXPECT_EQ(0, fresh->Dimensions().Length());
    EXPECT_EQ(0, fresh->Position().Length());
    EXPECT_EQ(fresh, fresh->Shape()->getUserPointer());
}

TEST_F(ChildShapes, TheLastChildTakesTheFreedIndex) {
    struct Case {
        char const* removed;
        int a, b, c;  // indexes after the removal, -1 for the removed one
    } const cases[] = {{"a", -1, 1, 0}, {"b", 0, -1, 1}, {"c", 0, 1, -1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.removed);
        qv_entity* entity = Entity("rack");
        qv_list<qv_ent_phy_box>& boxes = entity->Physics().Boxes();
        Box(entity, "a", 1, 1, 1)->Position(-2, 0, 0);
        Box(entity, "b", 1, 1, 1);
        Box(entity, "c", 1, 1, 1)->Position(2, 0, 0);
        boxes.Delete(qv_string(c.removed));
        Frame();
        ASSERT_EQ(2u, boxes.Count());
        ASSERT_EQ(2, entity->Physics().Compound()->getNumChildShapes());
        int const expected[3] = {c.a, c.b, c.c};
        char const* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            qv_ent_phy_box* box = boxes.Get(qv_string(names[i]));
            if (expected[i] < 0) {
                EXPECT_EQ(nullptr, box);
                continue;
            }
            ASSERT_NE(nullptr, box);
            EXPECT_EQ(expected[i], box->Index());
            EXPECT_EQ(box->Shape(), entity->Physics().Compound()->getChildShape(box->Index()));
        }
        // The bounds no longer hold the removed child.
        btVector3 low, high;
        Bounds(entity, low, high);
        EXPECT_NEAR(std::string(c.removed) == "a" ? -0.54 : -2.54, low.x(), 1e-5);
        entity->m_deletePending = true;
        Frame();
    }
}

// The child's turns keep the given axis and derive the others without normalising them.
TEST_F(ChildShapes, ChildAxesFollowTheirOwnRule) {
    float const h = std::sqrt(0.5f);
    struct Case {
        char const* call;
        void (*turn)(qv_ent_phy_box*);
        float right[3], forward[3], up[3];
    } const cases[] = {
        {"Up 0 0 1", [](qv_ent_phy_box* b) { b->Up(0, 0, 1); }, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"Up 1 0 1", [](qv_ent_phy_box* b) { b->Up(1, 0, 1); }, {0.5f, 0, -0.5f}, {0, h, 0}, {h, 0, h}},
        {"Forward 0 0 1", [](qv_ent_phy_box* b) { b->Forward(0, 0, 1); }, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"Right 0 0 1", [](qv_ent_phy_box* b) { b->Right(0, 0, 1); }, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        // Right along the current Forward has no guard: the derived axes vanish.
        {"Right 0 1 0", [](qv_ent_phy_box* b) { b->Right(0, 1, 0); }, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    qv_entity* entity = Entity("turner");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        qv_ent_phy_box* box = Box(entity, c.call, 1, 1, 1);
        c.turn(box);
        qv_vector const axes[3] = {box->Right(), box->Forward(), box->Up()};
        float const* want[3] = {c.right, c.forward, c.up};
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(want[a][0], axes[a].x(), 1e-6) << a;
            EXPECT_NEAR(want[a][1], axes[a].y(), 1e-6) << a;
            EXPECT_NEAR(want[a][2], axes[a].z(), 1e-6) << a;
        }
    }
    // The capsule turns the same way and keeps its origin.
    qv_ent_phy_capsule* capsule = Capsule(entity, "pill", 0.2f, 1);
    capsule->Position(0, 0, 3);
    capsule->Up(0, 1, 0);
    EXPECT_NEAR(1, capsule->Up().y(), 1e-6);
    EXPECT_NEAR(-1, capsule->Forward().z(), 1e-6);
    EXPECT_EQ(3, capsule->Position().z());
}

TEST_F(ChildShapes, ClothsMeshesAndMultispheresHaveNoPhysicalEffect) {
    qv_entity* entity = Entity("flag");
    qv_ent_phy_cloth* cloth = entity->Physics().Clothes().Create(qv_string("banner"), nullptr);
    cloth->AddMesh("banner_mesh");
    EXPECT_EQ(0, entity->Physics().Compound()->getNumChildShapes());
    EXPECT_EQ(0u, entity->Physics().Multispheres().Count());
    EXPECT_EQ(nullptr, entity->Physics().Multispheres().Get(qv_string("hand")));
    EXPECT_EQ(0u, entity->Physics().Meshes().Count());
    Frame();
    EXPECT_EQ(1u, entity->Physics().Clothes().Count());
}

}  // namespace
