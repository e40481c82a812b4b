// The value kinds that later bindings take through the frame (vector, colour, table of numbers,
// object), seen through a small probe type registered after the engine's own: what each accepts,
// what it refuses with a message, and what it ignores silently.

#include "bind_fixture.h"

#include "script/qv_scr_types.h"

namespace {

using bind_test::BindTest;

// Checks how script values reach C++ members and come back, using a probe object with handlers of
// its own. The fixture registers ProbeGet and ProbeSet for the probe's type and runs scripts with
// the probe as `this`, so an assignment to this.Position arrives in ProbeSet and a read in
// ProbeGet. The tests then compare the probe's fields and the log with what each value should
// leave. TypeID reports a static number, which SetUp has to fill in before a script touches the
// probe.
struct Probe : qv_scr_object {
    static int number;
    int TypeID() override { return number; }
    qv_vector position;
    qv_vector colour;
    float numbers[2] = {0, 0};
    qv_scr_object* target = nullptr;
};
int Probe::number = 0;

// The case labels are hashes computed at compile time, so two names that collide would not
// compile. Pair has no case here, so reading it falls through to Standard as an unknown name does.
void ProbeGet(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    Probe* probe = read.As<Probe>();
    if (!probe) return;
    switch (read.Key()) {
    case qv::KeyHash("Position"): return read.Vector(probe->position);
    case qv::KeyHash("Colour"): return read.Vector(probe->colour);
    case qv::KeyHash("Target"): return read.Object(probe->target);
    default: return read.Standard();
    }
}

void ProbeSet(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    Probe* probe = write.As<Probe>();
    if (!probe) return;
    switch (write.Key()) {
    case qv::KeyHash("Position"):
        write.Vector(probe->position);
        return;
    case qv::KeyHash("Colour"):
        // Needs all four channels, where Vector is content with three: {1, 2, 3} is refused here
        // but accepted for Position.
        write.Colour(probe->colour);
        return;
    case qv::KeyHash("Pair"):
        // The count has to match the length of Probe::numbers, as it is all that tells the call
        // how many floats to expect.
        write.Numbers(2, probe->numbers);
        return;
    case qv::KeyHash("Target"): {
        qv_scr_object* target;
        // The local is uninitialised and may be read only when Object returns true. Assigning
        // through it keeps the former target when a value is refused.
        if (write.Object("Target", qv_entity::typeID, target)) probe->target = target;
        return;
    }
    default:
        return write.Standard();
    }
}

class ValueKinds : public BindTest {
protected:
    void SetUp() override {
        BindTest::SetUp();
        // The number has to exist before RegisterType can tie the handlers to it.
        Probe::number = Machine()->CreateUserType("probe");
        qv::RegisterType(Machine(), "probe", Probe::number, ProbeGet, ProbeSet, nullptr, 0);
    }
    void TearDown() override {
        m_probe.Delete();
        BindTest::TearDown();
    }
    bool Probing(std::string const& source) { return Script(source, &m_probe); }

    Probe m_probe;
};

// A table is judged by its number of entries, not by their keys or kinds. {1, "a", {}} has three
// and gives (1, 0, 0), and the named a, b, c also count as three but give zeros. A null makes no
// entry, so {7, "a", null} counts as two and is refused.
TEST_F(ValueKinds, VectorsTakeAVectorOrATableOfThreeAndIgnoreOtherKinds) {
    struct Case {
        char const* value;
        bool taken;           // false: the vector keeps (0, 0, 0, 9)
        float x, y, z;
        char const* message;  // "" when nothing is logged
    } const cases[] = {
        {"Vector(1, 2, 3, 4)", true, 1, 2, 3, ""},
        {"{4, 5.5, 6}", true, 4, 5.5f, 6, ""},
        {"{1, \"a\", {}}", true, 1, 0, 0, ""},
        {"{a = 1, b = 2, c = 3}", true, 0, 0, 0, ""},
        {"{7, \"a\", null}", false, 0, 0, 0, "wrong number of value(s)\n"},
        {"{1, 2}", false, 0, 0, 0, "wrong number of value(s)\n"},
        {"\"1 2 3\"", false, 0, 0, 0, ""},
        {"5", false, 0, 0, 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value);
        // A w of 9 marks an untouched vector: taking {a = 1, b = 2, c = 3} and ignoring 5 both
        // leave x, y, z at 0, but only the first resets w.
        m_probe.position.Set(0, 0, 0, 9);
        ASSERT_TRUE(Probing(std::string("this.Position = ") + c.value + ";")) << Log();
        EXPECT_FLOAT_EQ(c.x, m_probe.position.x());
        EXPECT_FLOAT_EQ(c.y, m_probe.position.y());
        EXPECT_FLOAT_EQ(c.z, m_probe.position.z());
        EXPECT_FLOAT_EQ(c.taken ? 0 : 9, m_probe.position.w());
        EXPECT_EQ(c.message, Log());
    }
}

// Two reads give two objects, so a != b although the values are equal, and a.X = 10 changes only
// the script's copy.
TEST_F(ValueKinds, ReadsAreNewCopiesThatNeverChangeTheEngineObject) {
    m_probe.position.Set(1, 2, 3, 0);
    ASSERT_TRUE(Probing("a = this.Position; b = this.Position; global distinct = a != b;"
                        "a.X = 10; global x = this.Position.X;"));
    EXPECT_EQ(1, Global("distinct").GetIntSafe());
    EXPECT_FLOAT_EQ(1, Global("x").GetFloatSafe());
    EXPECT_FLOAT_EQ(1, m_probe.position.x());
}

TEST_F(ValueKinds, ColoursTakeFourChannelsAndTablesTheirCount) {
    ASSERT_TRUE(Probing("this.Colour = Vector(0.1, 0.2, 0.3, 0.4);"));
    EXPECT_FLOAT_EQ(0.4f, m_probe.colour.w());
    ASSERT_TRUE(Probing("this.Colour = {1, 0.5, 0, 1}; global w = this.Colour.W;"));
    EXPECT_FLOAT_EQ(0.5f, m_probe.colour.y());
    EXPECT_FLOAT_EQ(1, Global("w").GetFloatSafe());
    ASSERT_TRUE(Probing("this.Colour = {1, 2, 3};"));
    EXPECT_EQ("wrong number of value(s)\n", Log());
    EXPECT_FLOAT_EQ(0.5f, m_probe.colour.y());

    ASSERT_TRUE(Probing("this.Pair = {3, 4.5};"));
    EXPECT_FLOAT_EQ(3, m_probe.numbers[0]);
    EXPECT_FLOAT_EQ(4.5f, m_probe.numbers[1]);
    // Two refusals but one message: the table of three is logged, the vector is dropped silently.
    ASSERT_TRUE(Probing("this.Pair = {1, 2, 3}; this.Pair = Vector(1, 2, 3);"));
    EXPECT_EQ("wrong number of value(s)\n", Log());
    EXPECT_FLOAT_EQ(3, m_probe.numbers[0]);
}

TEST_F(ValueKinds, ObjectsOfExactlyTheirTypeAreTakenAndReadAsTheOneUserObject) {
    // The target is still null, so this assigns null, which is refused. The unnamed probe leaves
    // the space before the line end.
    ASSERT_TRUE(Probing("this.Target = this.Target;")) << Log();
    EXPECT_EQ("Bad parameter for Target on probe \n", Log());
    m_probe.Name(qv_string("p1"));
    char const* const refused[] = {"null", "5", "Vector()", "Data"};
    for (char const* value : refused) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(Probing(std::string("this.Target = ") + value + ";"));
        EXPECT_EQ("Bad parameter for Target on probe p1\n", Log());
    }
    ASSERT_TRUE(Probing("global hero = Data; this.Target = hero;"));
    EXPECT_EQ(nullptr, m_probe.target);
    gmVariable hero(m_entity->User());
    Machine()->GetGlobals()->Set(Machine(), "hero", hero);
    // Unlike a vector, an object reads back as the same script object each time, so comparing it
    // with hero gives 1.
    ASSERT_TRUE(Probing("this.Target = hero; global same = this.Target == hero;")) << Log();
    EXPECT_EQ(m_entity, m_probe.target);
    EXPECT_EQ(1, Global("same").GetIntSafe());
}

}  // namespace
