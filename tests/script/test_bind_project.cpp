// The object tree and its clocks in scripts: parts and owners read as one user object each and
// refuse writes, the project's Id, the project clock's frame values, the scene clock's frame
// count, timers and an entity's DeleteMe.

#include "bind_fixture.h"

#include "core/qv_project.h"

namespace {

using bind_test::BindTest;

// The fixture supplies the project, a scene named level and an entity named hero, and this class
// adds nothing to them. Scripts run without an object of their own get the scene as `this`, so
// every path starts there. Globals set by one script can be used by the next within a test, which
// is how a test keeps hold of a timer or an entity while C++ code inspects it or runs a frame in
// between.
class ProjectBind : public BindTest {};

TEST_F(ProjectBind, PartsAndOwnersReadAsTheirOneUserObject) {
    struct Case {
        char const* expression;  // read from the scene `this`
        // The expected answer of typeName() for the expression.
        char const* type;
    } const cases[] = {
        {"this.Project", "qv_project"},
        {"this.Project.Audio", "qv_audio"},
        {"this.Project.Clock", "qv_pro_clock"},
        {"this.Project.Graphics", "qv_pro_graphics"},
        {"this.Project.Input", "qv_input"},
        {"this.Project.Network", "qv_network"},
        {"this.Project.Scenes", "qv_list"},
        {"this.Graphics", "qv_sce_graphics"},
        {"this.Clock", "qv_sce_clock"},
        {"this.Physics", "qv_sce_physics"},
        {"this.Entities", "qv_list"},
        {"this.Clock.Timers", "qv_list"},
        {"this.Entities.hero.Scene", "qv_scene"},
        {"this.Entities.hero.Graphics", "qv_ent_graphics"},
        {"this.Entities.hero.Physics", "qv_ent_physics"},
        {"this.Entities.hero.Audio", "qv_ent_audio"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expression);
        std::string e = c.expression;
        // The expression is put into the source twice around ==, so the part is read two separate
        // times. Both reads must give the same user object; a property that made a new wrapper for
        // each read would fail here.
        ASSERT_TRUE(Script("global type = typeName(" + e + "); global same = " + e + " == " + e +
                           ";"))
            << Log();
        EXPECT_STREQ(c.type, Global("type").GetCStringSafe(""));
        EXPECT_EQ(1, Global("same").GetIntSafe());
    }
    // This goes down from the project to the scene and up from the entity to the scene, and both
    // ways must end at the very object that is `this`.
    ASSERT_TRUE(Script("global back = this.Project.Scenes.level == this && "
                       "this.Entities.hero.Scene == this; global p = this.Project;"));
    EXPECT_EQ(1, Global("back").GetIntSafe());
    // The script's value is also the user object that the C++ project holds, not just one that is
    // equal to itself.
    EXPECT_EQ(m_project->User(), Global("p").GetUserObjectSafe());
}

TEST_F(ProjectBind, PartReferencesRefuseWritesAndKeepTheirObject) {
    // Parts, owners, lists and the two Tick counters are all covered. The null write to Entities
    // matters too: clearing a reference is refused like replacing it.
    char const* const writes[] = {
        "this.Project.Audio = 1;",   "this.Project.Clock = 1;",   "this.Project.Graphics = 1;",
        "this.Project.Input = 1;",   "this.Project.Network = 1;", "this.Project.Scenes = 1;",
        "this.Project = 1;",         "this.Graphics = 1;",        "this.Clock = 1;",
        "this.Physics = 1;",         "this.Entities = null;",     "this.Clock.Timers = 1;",
        "this.Clock.Tick = 3;",      "this.Project.Clock.Tick = 3;",
        "this.Entities.hero.Scene = 1;", "this.Entities.hero.Graphics = 1;",
        "this.Entities.hero.Physics = 1;", "this.Entities.hero.Audio = 1;",
    };
    for (char const* w : writes) {
        SCOPED_TRACE(w);
        ASSERT_TRUE(Script(w)) << Log();
        // The script itself succeeds, and the log must hold this one message and nothing else.
        EXPECT_EQ((std::vector<std::string>{"Property not settable\n"}), m_log.Messages());
    }
    // After the refused write, Scenes must still read as the list and not as the 1.
    ASSERT_TRUE(Script("global kind = typeName(this.Project.Scenes);"));
    EXPECT_STREQ("qv_list", Global("kind").GetCStringSafe(""));
    // The project has no physics property: the key is a script field of its own.
    ASSERT_TRUE(Script("this.Project.Physics = 5; global p = this.Project.Physics;"));
    // The value is kept as written and, unlike the write to the scene's Physics above, leaves the
    // log empty.
    EXPECT_EQ(5, Global("p").GetIntSafe());
    EXPECT_EQ("", Log());
}

TEST_F(ProjectBind, ProjectIdReadsEmptyAsAStringAndTakesOnlyStrings) {
    ASSERT_TRUE(Script("global id = this.Project.Id; global name = this.Project.Name;"));
    // The kind is checked apart from the text, because a script must get a string and not null for
    // an Id that was never set.
    EXPECT_TRUE(Global("id").IsString());
    EXPECT_STREQ("", Global("id").GetCStringSafe("?"));
    EXPECT_STREQ("quorvane", Global("name").GetCStringSafe(""));
    // The second write has the wrong kind. It is reported, the script goes on to its last line,
    // and the Id read there must still be the first value.
    ASSERT_TRUE(Script("this.Project.Id = \"brindle-1\"; this.Project.Id = 3;"
                       "global id = this.Project.Id;"));
    EXPECT_STREQ("brindle-1", Global("id").GetCStringSafe(""));
    // Reading the C++ side shows that the write reached the project itself and did not become a
    // script field of the same name.
    EXPECT_FALSE(m_project->Id() != qv_string("brindle-1"));
    EXPECT_EQ((std::vector<std::string>{"Bad parameter for Id on qv_project quorvane\n"}),
              m_log.Messages());
}

TEST_F(ProjectBind, ProjectClockValuesAreReadAndWritten) {
    qv_pro_clock& clock = m_project->Clock();
    ASSERT_TRUE(Script("c = this.Project.Clock; global delta = c.Delta; global maxFps = c.MaxFPS;"
                       "global minFps = c.MinFPS; global tick = c.Tick;"));
    EXPECT_TRUE(Global("delta").IsFloat());
    // The clock's value is cast because scripts see it as a float.
    EXPECT_FLOAT_EQ(float(clock.Delta()), Global("delta").GetFloatSafe());
    EXPECT_FLOAT_EQ(60, Global("maxFps").GetFloatSafe());
    EXPECT_FLOAT_EQ(11, Global("minFps").GetFloatSafe());
    EXPECT_TRUE(Global("tick").IsInt());
    // The test has run no frame yet, so the count is still 0.
    EXPECT_EQ(0, Global("tick").GetIntSafe());

    // An int is good enough for MaxFPS and a float for MinFPS. The 0.25 is exact in both float and
    // double, so the strict double comparison below holds after the trip through the script.
    ASSERT_TRUE(Script("c = this.Project.Clock; c.MaxFPS = 30; c.MinFPS = 5.5; c.Delta = 0.25;"
                       "global delta = c.Delta;"));
    EXPECT_FLOAT_EQ(30, clock.MaxFPS());
    EXPECT_FLOAT_EQ(5.5f, clock.MinFPS());
    EXPECT_DOUBLE_EQ(0.25, clock.Delta());
    EXPECT_FLOAT_EQ(0.25f, Global("delta").GetFloatSafe());
    EXPECT_EQ("", Log());

    // Each pair is a property and a value of the wrong kind. Null is refused here and does not
    // count as 0.
    char const* const bad[][2] = {{"MaxFPS", "\"30\""}, {"MinFPS", "null"}, {"Delta", "{}"}};
    for (auto const& b : bad) {
        SCOPED_TRACE(b[0]);
        ASSERT_TRUE(Script(std::string("this.Project.Clock.") + b[0] + " = " + b[1] + ";"));
        ASSERT_EQ(1u, m_log.Messages().size());
        // Position 0 means that the message starts with this text; what follows the type name is
        // left open.
        EXPECT_EQ(0u, m_log.Messages()[0].find(std::string("Bad parameter for ") + b[0] +
                                               " on qv_pro_clock "));
    }
    // The three refused writes must leave the values set before them.
    EXPECT_FLOAT_EQ(30, clock.MaxFPS());
    EXPECT_FLOAT_EQ(5.5f, clock.MinFPS());
    EXPECT_DOUBLE_EQ(0.25, clock.Delta());
}

TEST_F(ProjectBind, SceneClockTickCountsFrames) {
    ASSERT_TRUE(Script("global first = this.Clock.Tick;"));
    Frame();
    ASSERT_TRUE(Script("global second = this.Clock.Tick;"));
    // Only the difference is checked, so the test does not depend on how many frames ran before
    // it.
    EXPECT_EQ(1, Global("second").GetIntSafe() - Global("first").GetIntSafe());
}

TEST_F(ProjectBind, TimersStartPauseStopAndTakeEvents) {
    // The timer is kept in a global so that the scripts below can go on using it, while the C++
    // side finds the same timer by its name.
    ASSERT_TRUE(Script("global t = this.Clock.Timers.Create(\"beat\"); t.Start();")) << Log();
    qv_timer* timer = m_scene->Clock().Timers().Get(qv_string("beat"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(qv_timer::kRunning, timer->State());
    ASSERT_TRUE(Script("t.Pause();"));
    EXPECT_EQ(qv_timer::kPaused, timer->State());
    ASSERT_TRUE(Script("t.Stop(7);"));
    EXPECT_EQ(qv_timer::kStopped, timer->State());
    // An event can be added to a stopped timer. Its function is only stored here; the test counts
    // the events and does not wait for one to fire.
    ASSERT_TRUE(Script("t.AddEvent(1.5, function() { global fired = 1; });")) << Log();
    EXPECT_EQ(1, timer->EventCount());

    // The time has to be a float: 1 is refused where 1.0 passes, which is stricter than the
    // methods that take a float or an int.
    struct Case {
        char const* script;
        char const* message;
    } const refused[] = {
        {"t.AddEvent(1, function() {});", "expecting param 0 as float\n"},
        {"t.AddEvent(1.0);", "expecting 2 param(s)\n"},
        {"t.AddEvent(1.0, \"f\");", "expecting param 1 as function\n"},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(Script(c.script));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ(c.message, m_log.Messages()[0]);
    }
    // None of the refused calls may leave an event behind, so the count is still the one from
    // before.
    EXPECT_EQ(1, timer->EventCount());
}

TEST_F(ProjectBind, DeleteMeMarksTheEntityWhichStaysUsableUntilItsUpdate) {
    // The name is read after DeleteMe in the same script, which works because the call only marks
    // the entity. The two arguments are accepted although the later call passes none.
    ASSERT_TRUE(Script("global h = this.Entities.hero; h.DeleteMe(1, 2); global n = h.Name;"))
        << Log();
    EXPECT_TRUE(m_entity->m_deletePending);
    EXPECT_STREQ("hero", Global("n").GetCStringSafe(""));
    // This frame carries out the deletion. The hero was the scene's only entity, so the count
    // falls to 0.
    Frame();
    EXPECT_EQ(0u, m_scene->Entities().Count());
    // The script still holds the entity's user object, which now reaches nothing.
    EXPECT_FALSE(Script("h.DeleteMe();"));
    // Calling a method through the dead object ends the script, unlike the property accesses
    // below.
    EXPECT_EQ("Pointer is NULL\n", m_log.Messages()[0]);
    // Two reads and one write go through the dead object. Each logs its own message, the reads
    // give null, and the script still runs to its end.
    ASSERT_TRUE(Script("global n = h.Name; h.Name = \"ghost\"; global s = h.Scene;"));
    EXPECT_TRUE(Global("n").IsNull());
    EXPECT_TRUE(Global("s").IsNull());
    EXPECT_EQ((std::vector<std::string>{"Pointer is NULL\n", "Pointer is NULL\n",
                                        "Pointer is NULL\n"}),
              m_log.Messages());
}

}  // namespace
