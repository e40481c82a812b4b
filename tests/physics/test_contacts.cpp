// Contacts reaching the scripts: "Collision" on both entities of each contact point, with the
// touching child shapes and the normals seen from each side, run in the script step of the frame
// whose library step found the contact; collision groups keep pairs apart; a handler may delete
// its own entity.

#include "physics_fixture.h"

#include <algorithm>
#include <set>

namespace {

using phys_test::PhysicsTest;

// Keeps what each call brought in the receiver's table: the count, the frame (the global
// "frame" the test sets before each frame) of the first call, and the arguments of the last.
char const* const kRecorder =
    "this.hits = 0;"
    "this.Collision = function(own, other, otherShape, normal, point) {"
    "  if (this.hits == 0) { this.first = frame; }"
    "  this.hits = this.hits + 1;"
    "  this.own = own; this.other = other; this.otherShape = otherShape;"
    "  this.normal = normal; this.point = point;"
    "  Note(this.Name + \" \" + own.Name + \" \" + other.Name + \" \" + otherShape.Name);"
    "};";

class Contacts : public PhysicsTest {
protected:
    gmVariable Field(qv_scr_object* object, char const* key) {
        gmVariable name(m_project->Script().Machine()->AllocStringObject(key));
        return object->GetVariable(name);
    }

    int Hits(qv_entity* entity) { return Field(entity, "hits").GetIntSafe(); }

    qv_vector* VectorField(qv_entity* entity, char const* key) {
        return static_cast<qv_vector*>(Field(entity, key).GetUserSafe(qv_vector::typeID));
    }

    qv_scr_object* ObjectField(qv_entity* entity, char const* key) {
        gmUserObject* user = Field(entity, key).GetUserObjectSafe();
        return user ? static_cast<qv_scr_object*>(user->m_user) : nullptr;
    }

    void SetFrame(int frame) {
        gmMachine* machine = m_project->Script().Machine();
        machine->GetGlobals()->Set(machine, "frame", gmVariable(frame));
    }

    int ContactPoints(qv_scene* scene = nullptr) {
        btDispatcher* dispatcher = World(scene).World()->getDispatcher();
        int points = 0;
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
            points += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
        return points;
    }

    // A ball of radius 0.5 over a floor, both recording their contacts.
    void BallOverFloor() {
        World().Gravity(0, 0, -10);
        m_floor = Floor();
        m_ball = Entity("ball");
        m_core = Sphere(m_ball, "core", 0.5f);
        Body(m_ball, 1, 1, qv_vector(0, 0, 1.5f, 0));
        ASSERT_TRUE(Run(m_floor, kRecorder));
        ASSERT_TRUE(Run(m_ball, kRecorder));
    }

    qv_entity* m_floor = nullptr;
    qv_entity* m_ball = nullptr;
    qv_ent_phy_sphere* m_core = nullptr;
};

TEST_F(Contacts, BothEntitiesHearOfTheContactInTheFrameWhoseStepFoundIt) {
    BallOverFloor();
    int touched = -1;
    for (int frame = 1; frame <= 120 && touched < 0; ++frame) {
        SetFrame(frame);
        Frame();
        if (ContactPoints() > 0) touched = frame;
    }
    ASSERT_GT(touched, 1);
    EXPECT_EQ(touched, Field(m_ball, "first").GetIntSafe());
    EXPECT_EQ(touched, Field(m_floor, "first").GetIntSafe());

    // What each side was given: its own shape, the other entity and its shape, the normal
    // pointing from itself towards the other, the point in its own body frame.
    qv_ent_phy_box* slab = m_floor->Physics().Boxes().Get(qv_string("slab"));
    EXPECT_EQ(m_core, ObjectField(m_ball, "own"));
    EXPECT_EQ(m_floor, ObjectField(m_ball, "other"));
    EXPECT_EQ(slab, ObjectField(m_ball, "otherShape"));
    EXPECT_EQ(slab, ObjectField(m_floor, "own"));
    EXPECT_EQ(m_ball, ObjectField(m_floor, "other"));
    EXPECT_EQ(m_core, ObjectField(m_floor, "otherShape"));
    qv_vector* down = VectorField(m_ball, "normal");
    qv_vector* up = VectorField(m_floor, "normal");
    ASSERT_TRUE(down && up);
    EXPECT_NEAR(-1, down->z(), 1e-5);
    EXPECT_NEAR(1, up->z(), 1e-5);
    EXPECT_NEAR(0, down->x(), 1e-5);
    EXPECT_EQ(0, down->w());
    qv_vector* ballPoint = VectorField(m_ball, "point");
    qv_vector* floorPoint = VectorField(m_floor, "point");
    ASSERT_TRUE(ballPoint && floorPoint);
    EXPECT_NEAR(-0.5, ballPoint->z(), 0.02);
    // The floor's body sits at z = -1; its top face is 1 + margin above that.
    EXPECT_NEAR(1 + qv_ent_phy_box::kMargin, floorPoint->z(), 0.02);

    // At rest the one contact point is reported to each side once in every frame.
    Frames(120);
    int const ball = Hits(m_ball), floor = Hits(m_floor);
    Frames(10);
    EXPECT_EQ(ball + 10, Hits(m_ball));
    EXPECT_EQ(floor + 10, Hits(m_floor));
}

TEST_F(Contacts, EachTouchingChildIsNamedOnBothSides) {
    World().Gravity(0, 0, -10);
    qv_entity* floor = Floor();
    qv_entity* bar = Entity("bar");
    Sphere(bar, "left", 0.5f)->Position(-1, 0, 0);
    Sphere(bar, "right", 0.5f)->Position(1, 0, 0);
    Body(bar, 1, 1, qv_vector(0, 0, 1, 0));
    ASSERT_TRUE(Run(floor, kRecorder));
    ASSERT_TRUE(Run(bar, kRecorder));
    Frames(120);
    proj_test::Calls().clear();
    Frame();
    std::vector<std::string> notes = proj_test::CallsStarting("note");
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::string>{"note bar left floor slab", "note bar right floor slab",
                                               "note floor slab bar left",
                                               "note floor slab bar right"}));
}

TEST_F(Contacts, OnlyFunctionsAreCalled) {
    struct Case {
        char const* floorCode;
        int floorHits;
        int ballHits;
    } const cases[] = {
        {"this.Collision = null;", 0, 1},
        {"this.Collision = 3;", 0, 1},
        {"this.Collision = \"Collision\";", 0, 1},
    };
    BallOverFloor();
    Frames(120);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.floorCode);
        ASSERT_TRUE(Run(m_floor, (std::string("this.hits = 0;") + c.floorCode).c_str()));
        int const before = Hits(m_ball);
        Frame();
        EXPECT_EQ(c.floorHits, Hits(m_floor));
        EXPECT_EQ(c.ballHits, Hits(m_ball) - before);
    }
}

// Two bodies collide when each one's filter group meets the other's mask.
TEST_F(Contacts, GroupsKeepPairsApart) {
    struct Case {
        int floorGroup;
        int ballGroup;
        bool meet;
    } const cases[] = {
        {1, 1, true},  {1, 2, true},  {2, 2, false}, {2, 4, true},  {3, 3, false},
        {3, 6, true},  {4, 5, false}, {5, 5, false}, {5, 6, true},  {6, 6, true},
        {7, 4, true},  {7, 0, false}, {0, 7, false}, {7, 7, true},  {1, 4, false},
        {9, 1, false},
    };
    int index = 0;
    for (Case const& c : cases) {
        std::string const name = "groups " + std::to_string(index++);
        SCOPED_TRACE(name);
        qv_scene* scene = MakeScene(name.c_str());
        World(scene).Gravity(0, 0, -10);
        qv_entity* floor = Floor(scene, c.floorGroup);
        qv_entity* ball = Entity("ball", scene);
        Sphere(ball, "core", 0.5f);
        Body(ball, 1, c.ballGroup, qv_vector(0, 0, 1.5f, 0));
        ASSERT_TRUE(Run(floor, kRecorder));
        ASSERT_TRUE(Run(ball, kRecorder));
        Frames(60);
        EXPECT_EQ(c.meet, Hits(ball) > 0);
        EXPECT_EQ(c.meet, Hits(floor) > 0);
        float const z = ball->Physics().Position().z();
        if (c.meet)
            EXPECT_NEAR(0.5f + qv_ent_phy_box::kMargin, z, 0.01f);
        else
            EXPECT_LT(z, -1);
        scene->m_deletePending = true;
        Frame();
    }
}

// A phantom reports its contacts, but nothing pushes it off the floor; made solid again it is
// pushed as before.
TEST_F(Contacts, APhantomIsReportedButNotPushed) {
    BallOverFloor();
    m_ball->Physics().Phantom(1);
    EXPECT_EQ(4, m_ball->Physics().Phantom());
    Frames(40);
    EXPECT_GT(Hits(m_ball), 0);
    EXPECT_LT(m_ball->Physics().Position().z(), 0.5f);
    m_ball->Physics().Phantom(0);
    EXPECT_EQ(0, m_ball->Physics().Phantom());
    m_ball->Physics().Position(0, 0, 1.5f);
    Frames(120);
    EXPECT_NEAR(0.5f + qv_ent_phy_box::kMargin, m_ball->Physics().Position().z(), 0.01f);
}

// Deletion only marks: the entity goes after its own update, once every queued call of the
// frame has run; a call that waits past that finds the deleted objects refused, not freed.
TEST_F(Contacts, AHandlerMayDeleteItsOwnEntity) {
    BallOverFloor();
    ASSERT_TRUE(Run(m_ball,
                    "this.Collision = function(own, other, otherShape, normal, point) {"
                    "  this.DeleteMe(); Note(own.Name + \" \" + other.Name);"
                    "  own.Radius = 2; this.Physics.Mass = 5; other.Physics.Position = Vector(0, 0, -1);"
                    "};"));
    ASSERT_TRUE(Run(m_floor,
                    "this.Collision = function(own, other, otherShape, normal, point) {"
                    "  Note(\"floor \" + otherShape.Name); yield();"
                    "  Note(\"after \" + typeName(other.Physics) + \" \" + typeName(otherShape.Radius));"
                    "};"));
    for (int frame = 0; frame < 120 && m_scene->Entities().Get(qv_string("ball")); ++frame) Frame();
    EXPECT_EQ(nullptr, m_scene->Entities().Get(qv_string("ball")));
    Frames(3);
    EXPECT_EQ(proj_test::CallsStarting("note core"), (std::vector<std::string>{"note core floor"}));
    EXPECT_EQ(proj_test::CallsStarting("note floor"), (std::vector<std::string>{"note floor core"}));
    EXPECT_EQ(proj_test::CallsStarting("note after"), (std::vector<std::string>{"note after null null"}));
    m_project->Script().HandleErrors();
    EXPECT_TRUE(m_log.Contains("Pointer is NULL"));
    // The floor goes on, alone in the world.
    EXPECT_EQ(1, World().World()->getNumCollisionObjects());
}

}  // namespace
