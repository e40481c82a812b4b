// Ray casts of a scene world: the closest body hit, with the very child of its compound that the
// ray met (also after children were removed and renumbered), the points in world and body
// space; groups the rays cannot see; an empty table for a miss.

#include "physics_fixture.h"

namespace {

using phys_test::PhysicsTest;

class Rays : public PhysicsTest {
protected:
    // The ray from (x, y, 20) straight down to (x, y, -20).
    gmTableObject* Down(float x, float y, qv_scene* scene = nullptr) {
        qv_vector from(x, y, 20, 0), to(x, y, -20, 0);
        return World(scene).RayCast(&from, &to);
    }

    gmVariable Get(gmTableObject* table, char const* key) {
        return table->Get(m_project->Script().Machine(), key);
    }

    qv_scr_object* Object(gmTableObject* table, char const* key) {
        gmUserObject* user = Get(table, key).GetUserObjectSafe();
        return user ? static_cast<qv_scr_object*>(user->m_user) : nullptr;
    }

    qv_vector Vector(gmTableObject* table, char const* key) {
        auto* v = static_cast<qv_vector*>(Get(table, key).GetUserSafe(qv_vector::typeID));
        return v ? qv_vector(v) : qv_vector(99, 99, 99, 99);
    }
};

TEST_F(Rays, TheRayNamesTheChildItHitAlsoAfterARemoval) {
    qv_entity* rack = Entity("rack");
    qv_ent_phy_box* a = Box(rack, "a", 1, 1, 1);
    qv_ent_phy_box* b = Box(rack, "b", 1, 1, 2);
    qv_ent_phy_sphere* c = Sphere(rack, "c", 0.5f);
    a->Position(-2, 0, 0);
    c->Position(2, 0, 0);
    Body(rack, 0, 1, qv_vector(1, 0, 5, 0));
    Frame();

    struct Hit {
        float x, y;
        qv_scr_object* shape;
        float top;  // world height of the child's top where the ray meets it, margin included
    } const hits[] = {{-1, 0.25f, a, 5.5f + 0.04f}, {1, 0.25f, b, 6.0f + 0.04f}, {3, 0, c, 5.5f}};
    for (Hit const& h : hits) {
        SCOPED_TRACE(h.x);
        gmTableObject* t = Down(h.x, h.y);
        EXPECT_EQ(rack, Object(t, "entity"));
        EXPECT_EQ(h.shape, Object(t, "shape"));
        EXPECT_NEAR(h.top, Vector(t, "position").z(), 1e-3);
        EXPECT_NEAR(h.x, Vector(t, "position").x(), 1e-5);
        EXPECT_NEAR(1, Vector(t, "normal").z(), 1e-3);
        // Relative to the body at (1, 0, 5), not to the child.
        EXPECT_NEAR(h.x - 1, Vector(t, "localposition").x(), 1e-5);
        EXPECT_NEAR(h.top - 5, Vector(t, "localposition").z(), 1e-3);
        EXPECT_EQ(0, Vector(t, "localposition").w());
    }

    // The sphere, last child, takes the box's index 0 when the box goes.
    rack->Physics().Boxes().Delete(qv_string("a"));
    Frame();
    EXPECT_EQ(0, c->Index());
    EXPECT_EQ(1, b->Index());
    EXPECT_EQ(0, Down(-1, 0.25f)->Count());
    EXPECT_EQ(b, Object(Down(1, 0.25f), "shape"));
    EXPECT_EQ(c, Object(Down(3, 0.25f), "shape"));
}

TEST_F(Rays, RaysPassGroupsTheyCannotSeeAndReportWhatIsBehind) {
    struct Case {
        int group;
        bool seen;
    } const cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false},
                       {5, false}, {6, true}, {7, true}, {8, true}};
    qv_entity* ground = Floor();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.group);
        qv_entity* lid = Entity("lid");
        Box(lid, "plate", 2, 2, 0.5f);
        // Group 8 keeps the filter of the group before it: the rebuild's static filter.
        Body(lid, 0, c.group == 8 ? 1 : c.group, qv_vector(0, 0, 4, 0));
        if (c.group == 8) lid->Physics().Group(8);
        gmTableObject* t = Down(0, 0);
        EXPECT_EQ(c.seen ? lid : ground, Object(t, "entity"));
        lid->m_deletePending = true;
        Frame();
    }
}

TEST_F(Rays, AMissGivesAnEmptyTable) {
    Floor();
    qv_vector from(100, 100, 20, 0), to(100, 100, -20, 0);
    gmTableObject* t = World().RayCast(&from, &to);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, t->Count());
    // A body with no children has nothing to hit.
    Body(Entity("ghost"), 1, 1, qv_vector(100, 100, 0, 0));
    EXPECT_EQ(0, World().RayCast(&from, &to)->Count());
}

}  // namespace
