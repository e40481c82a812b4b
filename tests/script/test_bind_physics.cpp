// Physics in scripts: the scene world's gravity, debug-draw switch and ray casts; the entity
// component's properties (kinds accepted, messages, the two velocity forms) and methods with
// their checks; the child-shape lists and the box, sphere, capsule and cloth types.

#include "bind_fixture.h"

#include "core/qv_scene.h"
#include "physics/qv_ent_physics.h"
#include "physics/qv_sce_physics.h"

namespace {

using bind_test::BindTest;

// Every test here runs script source with Script() and then looks at the outcome from two sides:
// script globals read back through Global() and Vector(), and the C++ or Bullet objects behind
// them. Two kinds of failure are kept apart. A bad property write logs a message and the script
// runs on, which ExpectWrites checks; a bad method call ends the script, which ExpectRefusals
// checks. Cases in one list act on the same objects, so their effects add up and their order
// matters.
class PhysicsBind : public BindTest {
protected:
    // This is the hero's physics component; the Bullet rigid body is one step further, at
    // Body().Body().
    qv_ent_physics& Body() { return m_entity->Physics(); }

    // Each case's script runs on the hero; the log must then be exactly the message (or empty).
    struct Write {
        char const* script;
        // The text must match in full, including the newline; an empty string means that nothing
        // may be logged.
        char const* message;
    };
    // Script() has to succeed even for the cases with a message, because a refused write does not
    // stop the script. An ASSERT that fails here leaves only this helper, not the test that called
    // it.
    void ExpectWrites(std::initializer_list<Write> writes) {
        for (Write const& w : writes) {
            SCOPED_TRACE(w.script);
            ASSERT_TRUE(Script(w.script, m_entity)) << Log();
            // The whole log is compared with a list of one, so a second message, or one left over
            // from an earlier script, fails the case.
            if (w.message[0])
                EXPECT_EQ((std::vector<std::string>{w.message}), m_log.Messages());
            else
                EXPECT_EQ("", Log());
        }
    }

    // The global must hold a vector, and the ASSERT stops before a null one is read. Besides the
    // three given components, w must be exactly 0.
    void ExpectVector(char const* global, float x, float y, float z) {
        qv_vector* v = Vector(global);
        ASSERT_NE(nullptr, v) << global;
        EXPECT_FLOAT_EQ(x, v->x()) << global;
        EXPECT_FLOAT_EQ(y, v->y()) << global;
        EXPECT_FLOAT_EQ(z, v->z()) << global;
        EXPECT_EQ(0, v->w()) << global;
    }

    struct Refusal {
        char const* script;
        char const* message;
    };
    // Only the first message is compared, so further entries logged after it do not matter. The
    // `self` object becomes the script's `this`, which lets the same helper serve the scene and
    // the entity.
    void ExpectRefusals(std::initializer_list<Refusal> refusals, qv_scr_object* self) {
        for (Refusal const& r : refusals) {
            SCOPED_TRACE(r.script);
            EXPECT_FALSE(Script(r.script, self));
            // This has to be an ASSERT, since the next line reads element 0.
            ASSERT_FALSE(m_log.Messages().empty());
            EXPECT_EQ(r.message, m_log.Messages()[0]);
        }
    }
};

TEST_F(PhysicsBind, SceneWorldGravityAndDebugDraw) {
    // Gravity is written once as a table and once as a Vector, with reads after each, so that both
    // forms are seen to take effect.
    ASSERT_TRUE(Script("global g0 = this.Physics.Gravity; this.Physics.Gravity = {0, 0, -9.5};"
                       "global g1 = this.Physics.Gravity; global g2 = this.Physics.Gravity;"
                       "global same = g1 == g2; this.Physics.Gravity = Vector(1, 2, 3);"
                       "global g3 = this.Physics.Gravity; this.Physics.DebugDraw = 7;"
                       "global dd = this.Physics.DebugDraw; global kind = typeName(this.Physics);"))
        << Log();
    ExpectVector("g0", 0, 0, 0);
    ExpectVector("g1", 0, 0, -9.5f);
    ExpectVector("g3", 1, 2, 3);
    // Both reads hold {0, 0, -9.5}, yet they compare unequal: each read hands out a vector object
    // of its own, and == compares the objects, not their numbers.
    EXPECT_EQ(0, Global("same").GetIntSafe());
    // DebugDraw works as a switch: the 7 written above reads back as 1.
    EXPECT_EQ(1, Global("dd").GetIntSafe());
    EXPECT_STREQ("qv_sce_physics", Global("kind").GetCStringSafe(""));
    EXPECT_EQ(3, m_scene->Physics().Gravity()->z());

    // A table of the wrong length and a float for the switch are reported, while a plain number
    // for Gravity is passed over without a message. The DebugDraw text ends in a space before its
    // newline, which is part of the match.
    for (Write const& w : {Write{"this.Physics.Gravity = {1, 2};", "wrong number of value(s)\n"},
                           Write{"this.Physics.Gravity = 5;", ""},
                           Write{"this.Physics.DebugDraw = 1.5;",
                                 "Bad parameter for DebugDraw on qv_sce_physics \n"},
                           Write{"this.Physics.DebugDraw = null;", ""}}) {
        SCOPED_TRACE(w.script);
        ASSERT_TRUE(Script(w.script)) << Log();
        EXPECT_EQ(w.message, Log());
    }
    // Gravity is still the {1, 2, 3} set at the start. DebugDraw was 1 and the 1.5 was refused, so
    // the 0 comes from the null write, which counts as switching it off.
    EXPECT_EQ(3, m_scene->Physics().Gravity()->z());
    EXPECT_EQ(0, m_scene->Physics().DebugDraw());
}

TEST_F(PhysicsBind, RayCastAnswersATableAndChecksItsParameters) {
    // The box has half extents of 1 and its body sits at z = 1, so its top face is at z = 2. The
    // first ray comes straight down on it from z = 10; the second runs parallel at x = 50 and
    // meets nothing.
    ASSERT_TRUE(Script("p = this.Entities.hero.Physics; b = p.Boxes.Create(\"hull\");"
                       "b.Dimensions = {2, 2, 2}; p.Group = 1; p.Position = {0, 0, 1};"
                       "hit = this.Physics.RayCast(Vector(0, 0, 10), Vector(0, 0, -10));"
                       "global entity = hit.entity == this.Entities.hero;"
                       "global shape = hit.shape == b; global at = hit.position;"
                       "global normal = hit.normal; global inBody = hit.localposition;"
                       "miss = this.Physics.RayCast(Vector(50, 0, 10), Vector(50, 0, -10));"
                       "global missCount = tableCount(miss); global missEntity = miss.entity;"))
        << Log();
    EXPECT_EQ(1, Global("entity").GetIntSafe());
    EXPECT_EQ(1, Global("shape").GetIntSafe());
    ASSERT_NE(nullptr, Vector("at"));
    // The hit lies at 1 (body) + 1 (half extent) + 0.04, the last part being equal to Bullet's
    // default collision margin.
    EXPECT_NEAR(2.04, Vector("at")->z(), 1e-4);
    ExpectVector("normal", 0, 0, 1);
    ASSERT_NE(nullptr, Vector("inBody"));
    // The same point relative to the body: 2.04 less the body's height of 1.
    EXPECT_NEAR(1.04, Vector("inBody")->z(), 1e-4);
    // A miss still answers a table, only an empty one, so a script can read hit.entity without
    // checking the result first and gets null.
    EXPECT_EQ(0, Global("missCount").GetIntSafe());
    EXPECT_TRUE(Global("missEntity").IsNull());

    // Parameters are numbered from 0 in the messages. A table of three numbers, good enough for
    // the Gravity property, is refused as a ray end. The last case passes valid vectors but calls
    // the function without its object, so the message is about the missing object.
    ExpectRefusals({{"this.Physics.RayCast(Vector(0, 0, 0));", "expecting 2 param(s)\n"},
                    {"this.Physics.RayCast(Vector(0, 0, 0), \"down\");",
                     "expecting param 1 as user type 30\n"},
                    {"this.Physics.RayCast({0, 0, 0}, Vector(0, 0, 0));",
                     "expecting param 0 as user type 30\n"},
                    {"f = this.Physics.RayCast; f(Vector(0, 0, 0), Vector(0, 0, 1));",
                     "Pointer is NULL\n"}},
                   m_scene);
}

TEST_F(PhysicsBind, ComponentPropertiesTakeTheirKinds) {
    // The accepted writes come first and the refused ones after them, so the reads below also show
    // that a refusal leaves the earlier value. Mass, Friction and MaxVelocity take an int as well
    // as a float, but the three Power properties take floats only: 1.0 passes and 1 does not. A
    // string for Position is ignored silently, and the unknown key Score becomes a field that the
    // script adds itself.
    ExpectWrites({
        {"this.Physics.Boxes.Create(\"hull\"); this.Physics.Mass = 2;", ""},
        {"this.Physics.Friction = 1;", ""},
        {"this.Physics.Restitution = 0.25;", ""},
        {"this.Physics.Group = 3;", ""},
        {"this.Physics.Phantom = 1;", ""},
        {"this.Physics.Target = 1;", ""},
        {"this.Physics.TargetPosition = {1, 2, 3};", ""},
        {"this.Physics.MaxVelocity = 4;", ""},
        {"this.Physics.MaxAcceleration = 8.5;", ""},
        {"this.Physics.RightTarget = {0, 3, 0};", ""},
        {"this.Physics.UpTarget = Vector(0, 0, 2);", ""},
        {"this.Physics.ForwardTarget = {0, 0, 0};", ""},
        {"this.Physics.RightPower = 0.5; this.Physics.UpPower = 1.0; this.Physics.ForwardPower = 0.0;", ""},
        {"this.Physics.RightPower = 1;", "Bad parameter for RightPower on qv_ent_physics \n"},
        {"this.Physics.UpPower = null;", "Bad parameter for UpPower on qv_ent_physics \n"},
        {"this.Physics.ForwardPower = \"1\";", "Bad parameter for ForwardPower on qv_ent_physics \n"},
        {"this.Physics.Mass = null;", "Bad parameter for Mass on qv_ent_physics \n"},
        {"this.Physics.Friction = \"x\";", "Bad parameter for Friction on qv_ent_physics \n"},
        {"this.Physics.Restitution = {};", "Bad parameter for Restitution on qv_ent_physics \n"},
        {"this.Physics.Group = 1.5;", "Bad parameter for Group on qv_ent_physics \n"},
        {"this.Physics.Phantom = 1.5;", "Bad parameter for Phantom on qv_ent_physics \n"},
        {"this.Physics.Target = 2.5;", "Bad parameter for Target on qv_ent_physics \n"},
        {"this.Physics.MaxVelocity = null;", "Bad parameter for MaxVelocity on qv_ent_physics \n"},
        {"this.Physics.MaxAcceleration = null;",
         "Bad parameter for MaxAcceleration on qv_ent_physics \n"},
        {"this.Physics.Up = {1, 0};", "wrong number of value(s)\n"},
        {"this.Physics.Position = \"here\";", ""},
        {"this.Physics.Boxes = 1;", "Property not settable\n"},
        {"this.Physics.Clothes = null;", "Property not settable\n"},
        {"this.Physics.Score = 12;", ""},
    });
    ASSERT_TRUE(Script("p = this.Physics; global mass = p.Mass; global friction = p.Friction;"
                       "global restitution = p.Restitution; global group = p.Group;"
                       "global phantom = p.Phantom; global target = p.Target;"
                       "global tp = p.TargetPosition; global mv = p.MaxVelocity;"
                       "global ma = p.MaxAcceleration; global rt = p.RightTarget;"
                       "global ut = p.UpTarget; global ft = p.ForwardTarget;"
                       "global rp = p.RightPower; global up = p.UpPower; global score = p.Score;"
                       "global boxes = typeName(p.Boxes); global clothes = typeName(p.Clothes);",
                       m_entity))
        << Log();
    // Still the 2 from the first case, although null was written to Mass later.
    EXPECT_FLOAT_EQ(2, Global("mass").GetFloatSafe());
    EXPECT_FLOAT_EQ(1, Global("friction").GetFloatSafe());
    EXPECT_FLOAT_EQ(0.25f, Global("restitution").GetFloatSafe());
    EXPECT_EQ(3, Global("group").GetIntSafe());
    // Phantom was written as 1 but reads back as 4, so a script should not compare it with the
    // value it wrote.
    EXPECT_EQ(4, Global("phantom").GetIntSafe());
    EXPECT_EQ(1, Global("target").GetIntSafe());
    ExpectVector("tp", 1, 2, 3);
    EXPECT_FLOAT_EQ(4, Global("mv").GetFloatSafe());
    EXPECT_FLOAT_EQ(8.5f, Global("ma").GetFloatSafe());
    // The target directions are stored at unit length: {0, 3, 0} becomes (0, 1, 0) and (0, 0, 2)
    // becomes (0, 0, 1). The zero vector has no direction and stays zero.
    ExpectVector("rt", 0, 1, 0);
    ExpectVector("ut", 0, 0, 1);
    ExpectVector("ft", 0, 0, 0);
    EXPECT_FLOAT_EQ(0.5f, Global("rp").GetFloatSafe());
    EXPECT_FLOAT_EQ(1, Global("up").GetFloatSafe());
    EXPECT_EQ(12, Global("score").GetIntSafe());
    EXPECT_STREQ("qv_list", Global("boxes").GetCStringSafe(""));
    EXPECT_STREQ("qv_list", Global("clothes").GetCStringSafe(""));

    // Null is 0 for the int properties.
    ExpectWrites({{"this.Physics.Group = null; this.Physics.Target = null;", ""}});
    // Group held 3 and Target held 1 from the writes above, so the zeros show that null really was
    // stored and not skipped.
    EXPECT_EQ(0, Body().Group());
    EXPECT_EQ(0, Body().m_target);
}

TEST_F(PhysicsBind, PoseAndVelocitiesInScripts) {
    // The script covers copying in both directions: `kept` is the same vector as the `v` written
    // to Position, and `a` is a vector read from it and then changed.
    ASSERT_TRUE(Script("p = this.Physics; p.Boxes.Create(\"hull\"); p.Mass = 1; p.Group = 1;"
                       "v = Vector(1, 2, 3); p.Position = v; global kept = v;"
                       "global a = p.Position; global b = p.Position; global distinct = a != b;"
                       "a.X = 100; global after = p.Position;"
                       "p.AngularVelocity = {0, 0, 3}; global spin = p.AngularVelocity;"
                       "p.Up = {0, 0, 1}; global up = p.Up; global forward = p.Forward;"
                       "global right = p.Right; p.CenterOfMass = {4, 5, 6};"
                       "global centre = p.CenterOfMass;",
                       m_entity))
        << Log();
    ExpectVector("kept", 1, 2, 3);
    EXPECT_EQ(1, Global("distinct").GetIntSafe());
    // Setting a.X to 100 changed only the vector that the read had returned. To move the body, a
    // script must assign Position again.
    ExpectVector("after", 1, 2, 3);
    ExpectVector("spin", 0, 0, 3);
    ExpectVector("up", 0, 0, 1);
    // Only Up was written; the three axes read back as a right-handed frame, with right (x) cross
    // forward (y) giving up (z).
    ExpectVector("forward", 0, 1, 0);
    ExpectVector("right", 1, 0, 0);
    ExpectVector("centre", 4, 5, 6);

    // A vector leaves a sleeping body asleep, a table of three numbers wakes it.
    Body().Body()->setActivationState(ISLAND_SLEEPING);
    // The vector form has to be tried first. The table form below activates the body, and after
    // that nothing would show that a vector leaves it asleep.
    ASSERT_TRUE(Script("this.Physics.LinearVelocity = Vector(5, 0, 0);", m_entity)) << Log();
    EXPECT_FALSE(Body().Body()->isActive());
    ASSERT_TRUE(Script("this.Physics.LinearVelocity = {5, 0, 0};", m_entity)) << Log();
    EXPECT_TRUE(Body().Body()->isActive());
    ASSERT_TRUE(Script("global velocity = this.Physics.LinearVelocity;", m_entity)) << Log();
    ExpectVector("velocity", 5, 0, 0);
}

TEST_F(PhysicsBind, ComponentMethodsAndTheirChecks) {
    // AddForce is given ints and a float mixed, and takes both. The function handed to Interpole
    // is empty because the test only asks whether it is kept.
    ASSERT_TRUE(Script("p = this.Physics; p.Boxes.Create(\"hull\"); p.Mass = 2;"
                       "p.AddForce(1, 2.5, 3); p.AddTorque(0, 0, 1); p.Damping(0.5, 2);"
                       "p.Interpole(Vector(0, 0, 0), Vector(4, 0, 0), 2, function() {});",
                       m_entity))
        << Log();
    // No frame may run between the script and these two reads, since Bullet clears the gathered
    // force and torque when its world steps.
    EXPECT_EQ(btVector3(1, 2.5f, 3), Body().Body()->getTotalForce());
    EXPECT_EQ(btVector3(0, 0, 1), Body().Body()->getTotalTorque());
    EXPECT_FLOAT_EQ(0.5f, Body().Body()->getLinearDamping());
    // Bullet clamps damping to the range 0 to 1, so the 2 passed for the angular part becomes 1,
    // while 0.5 is kept.
    EXPECT_FLOAT_EQ(1, Body().Body()->getAngularDamping());
    EXPECT_NE(nullptr, Body().MoveFunction());

    // The number of parameters is checked as well as the kind of each. Null is no number here,
    // although the int properties take it as 0. Interpole wants Vector objects for both ends and
    // refuses a table. AddForce called without its object fails even with three good numbers.
    ExpectRefusals({{"this.Physics.AddForce(1, 2);", "expecting 3 param(s)\n"},
                    {"this.Physics.AddForce(1, \"2\", 3);", "expecting param 1 as float or int\n"},
                    {"this.Physics.AddTorque(1, 2, null);", "expecting param 2 as float or int\n"},
                    {"this.Physics.Damping(1);", "expecting 2 param(s)\n"},
                    {"this.Physics.Damping({}, 1);", "expecting param 0 as float or int\n"},
                    {"this.Physics.Interpole(Vector(0, 0, 0), Vector(1, 0, 0), 1);",
                     "expecting 4 param(s)\n"},
                    {"this.Physics.Interpole({0, 0, 0}, Vector(1, 0, 0), 1, function() {});",
                     "expecting param 0 as user type 30\n"},
                    {"this.Physics.Interpole(Vector(0, 0, 0), 2, 1, function() {});",
                     "expecting param 1 as user type 30\n"},
                    {"this.Physics.Interpole(Vector(0, 0, 0), Vector(1, 0, 0), \"1\", function() {});",
                     "expecting param 2 as float or int\n"},
                    {"this.Physics.Interpole(Vector(0, 0, 0), Vector(1, 0, 0), 1, 2);",
                     "expecting param 3 as function\n"},
                    {"f = this.Physics.AddForce; f(1, 2, 3);", "Pointer is NULL\n"}},
                   m_entity);
}

TEST_F(PhysicsBind, ChildShapesThroughTheLists) {
    // One script builds all four kinds of child, so a failure early in it would leave the later
    // globals unset. The short table given to box.Up is refused partway through, and the script
    // must carry on past it.
    ASSERT_TRUE(Script("p = this.Physics; box = p.Boxes.Create(\"hull\");"
                       "box.Dimensions = {2, 4, 6}; global dims = box.Dimensions;"
                       "box.Dimensions = Vector(8, 8, 8); global dims2 = box.Dimensions;"
                       "v = Vector(0, 0, 1); box.Position = v; global kept = v;"
                       "global pa = box.Position; global pb = box.Position; global distinct = pa != pb;"
                       "box.Up = {1, 0}; global up = box.Up;"
                       "pill = p.Capsules.Create(\"pill\"); pill.Height = 2; pill.Radius = 0.5;"
                       "global height = pill.Height; global radius = pill.Radius;"
                       "pill.Forward = {0, 0, 1}; global pillUp = pill.Up;"
                       "ball = p.Spheres.Create(\"ball\"); ball.Radius = 1; ball.Position = {1, 0, 0};"
                       "global ballRadius = ball.Radius; global ballAt = ball.Position;"
                       "cloth = p.Clothes.Create(\"flag\"); cloth.AddMesh(\"flag_mesh\");"
                       "global names = tableCount(p.Boxes.NameList()) + tableCount(p.Spheres.NameList());"
                       "global kinds = typeName(box) + \" \" + typeName(ball) + \" \" + typeName(pill) + \" \" + typeName(cloth);"
                       "global boxName = box.Name;",
                       m_entity))
        << Log();
    // A table gives full sizes and the property reads back half of them: {2, 4, 6} becomes (1, 2,
    // 3).
    ExpectVector("dims", 1, 2, 3);
    // Writing Vector(8, 8, 8) changed nothing. Dimensions takes its value from a table, unlike
    // Position, which takes both forms.
    ExpectVector("dims2", 1, 2, 3);
    ExpectVector("kept", 0, 0, 1);
    EXPECT_EQ(1, Global("distinct").GetIntSafe());
    // {1, 0} has too few values, so the box keeps the up axis it had.
    ExpectVector("up", 0, 0, 1);
    EXPECT_FLOAT_EQ(2, Global("height").GetFloatSafe());
    EXPECT_FLOAT_EQ(0.5f, Global("radius").GetFloatSafe());
    // Turning forward from y to z is a quarter turn about x, which carries the up axis from z to
    // -y.
    ExpectVector("pillUp", 0, -1, 0);
    EXPECT_FLOAT_EQ(1, Global("ballRadius").GetFloatSafe());
    ExpectVector("ballAt", 1, 0, 0);
    // One name in the box list plus one in the sphere list.
    EXPECT_EQ(2, Global("names").GetIntSafe());
    EXPECT_STREQ("qv_ent_phy_box qv_ent_phy_sphere qv_ent_phy_capsule qv_ent_phy_cloth",
                 Global("kinds").GetCStringSafe(""));
    EXPECT_STREQ("hull", Global("boxName").GetCStringSafe(""));
    // Four children were created but only three are in the compound: the box, the sphere and the
    // capsule. The cloth is not a part of the rigid body's shape.
    EXPECT_EQ(3, Body().Compound()->getNumChildShapes());

    // For a child, the message ends with its own name after the type, which tells apart several
    // shapes of one kind. Tag is no property of the box, so it is stored as a script field without
    // a message.
    ExpectWrites({
        {"this.Physics.Spheres.ball.Radius = \"big\";",
         "Bad parameter for Radius on qv_ent_phy_sphere ball\n"},
        {"this.Physics.Capsules.pill.Height = null;",
         "Bad parameter for Height on qv_ent_phy_capsule pill\n"},
        {"this.Physics.Capsules.pill.Radius = {};",
         "Bad parameter for Radius on qv_ent_phy_capsule pill\n"},
        {"this.Physics.Boxes.hull.Dimensions = {1, 2};", "wrong number of value(s)\n"},
        {"this.Physics.Boxes.hull.Tag = \"keel\";", ""},
    });
    ExpectRefusals({{"this.Physics.Clothes.flag.AddMesh();", "expecting 1 param(s)\n"},
                    {"this.Physics.Clothes.flag.AddMesh(3);", "expecting param 0 as string\n"}},
                   m_entity);

    // A deleted child refuses its properties; the body goes on without it.
    ASSERT_TRUE(Script("global old = this.Physics.Boxes.hull; this.Physics.Boxes.Delete(\"hull\");",
                       m_entity))
        << Log();
    // The global `old` still holds the script's object after this frame, so the write and the read
    // that follow both go through a shape that no longer exists.
    Frame();
    // The script has to succeed: using a property of a deleted child logs an error and reads as
    // null, but does not end the script.
    ASSERT_TRUE(Script("old.Dimensions = {1, 1, 1}; global gone = old.Dimensions;", m_entity));
    EXPECT_TRUE(Global("gone").IsNull());
    m_project->Script().HandleErrors();
    EXPECT_TRUE(m_log.Contains("Pointer is NULL"));
    // The three shapes less the deleted box leave the sphere and the capsule.
    EXPECT_EQ(2, Body().Compound()->getNumChildShapes());
}

}  // namespace
