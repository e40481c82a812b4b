// Vectors in scripts: the global constructor, the four operators with a vector on either side,
// Dot and Length, the component properties, refused values, and the vector's own script fields
// kept alive by the collector's trace.

#include "bind_fixture.h"

namespace {

using bind_test::BindTest;

// Runs short scripts on vectors and compares the globals they leave, and the log, with tables of
// expected results. The outcomes to tell apart are a computed value with an empty log, an operator
// or property that logs while the script runs on, and a bad constructor or method call that ends
// the script with an exception. The last tests turn to memory: a vector's own fields must survive
// collection, and dropped vectors must return to the pool, whose count is read before and after.
struct Expected {
    char const* script;  // leaves its result in the global r
    float x, y, z, w;
};

class VectorBind : public BindTest {};

// Operators compute x, y and z and set w to 0, so adding two vectors with w 1 does not give 2.
// Vector times vector works per component, and 2 / Vector(2, 4, 6, 1) divides the vector by the
// number, giving (1, 2, 3). Setting Length scales x, y, z and keeps w: (3, 4, 0) has length 5, so
// 10 doubles it and -5 reverses it. A zero vector has no direction to scale, so it becomes (0, 0,
// 2) with w 0.
TEST_F(VectorBind, ConstructorOperatorsAndLengthCompute) {
    Expected const cases[] = {
        {"global r = Vector();", 0, 0, 0, 0},
        {"global r = Vector(1, 2, 3);", 1, 2, 3, 0},
        {"global r = Vector(1, 2.5, 3, 4);", 1, 2.5f, 3, 4},
        {"global r = Vector(Vector(1, 2, 3, 4));", 1, 2, 3, 4},
        {"global r = Vector(1, 2, 3, 1) + Vector(4, 5, 6, 1);", 5, 7, 9, 0},
        {"global r = Vector(1, 2, 3, 1) - Vector(4, 6, 8, 1);", -3, -4, -5, 0},
        {"global r = 2 * Vector(1, 2, 3, 1);", 2, 4, 6, 0},
        {"global r = Vector(1, 2, 3, 1) * 2.5;", 2.5f, 5, 7.5f, 0},
        {"global r = Vector(1, 2, 3, 1) * Vector(4, 5, 6, 1);", 4, 10, 18, 0},
        {"global r = Vector(2, 4, 6, 1) / 2;", 1, 2, 3, 0},
        {"global r = 2 / Vector(2, 4, 6, 1);", 1, 2, 3, 0},
        {"global r = (Vector(1, 0, 0) + Vector(0, 1, 0)) * 3 - Vector(0, 0, 1);", 3, 3, -1, 0},
        {"global r = Vector(3, 4, 0, 1); r.Length = 10;", 6, 8, 0, 1},
        {"global r = Vector(3, 4, 0, 1); r.Length = -5;", -3, -4, 0, 1},
        {"global r = Vector(0, 0, 0, 1); r.Length = 2;", 0, 0, 2, 0},
        {"global r = Vector(3, 4, 0, 7); r.Length = 0;", 0, 0, 0, 7},
        {"global r = Vector(); r.X = 1; r.Y = 2.5; r.Z = -3; r.W = 4;", 1, 2.5f, -3, 4},
    };
    for (Expected const& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(Script(c.script)) << Log();
        qv_vector* r = Vector("r");
        // Stops the test here when r is not a vector, since the lines below dereference it.
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(c.x, r->x());
        EXPECT_FLOAT_EQ(c.y, r->y());
        EXPECT_FLOAT_EQ(c.z, r->z());
        EXPECT_FLOAT_EQ(c.w, r->w());
        EXPECT_EQ("", Log());
    }
}

// W takes no part in either result: the length of (3, 4, 0, 9) is 5, and the dot product is 4 + 10
// + 18 = 32, without the 81 that the two nines would add.
TEST_F(VectorBind, DotLengthAndComponentsReadAsFloats) {
    ASSERT_TRUE(Script("v = Vector(3, 4, 0, 9); global len = v.Length; global dot = "
                       "Vector(1, 2, 3, 9).Dot(Vector(4, 5, 6, 9)); global y = v.Y; "
                       "global w = v.W; global sum = v.X + v.Y;"))
        << Log();
    EXPECT_FLOAT_EQ(5, Global("len").GetFloatSafe());
    // Length is a float even when its value is whole.
    EXPECT_TRUE(Global("len").IsFloat());
    EXPECT_FLOAT_EQ(32, Global("dot").GetFloatSafe());
    EXPECT_FLOAT_EQ(4, Global("y").GetFloatSafe());
    EXPECT_FLOAT_EQ(9, Global("w").GetFloatSafe());
    EXPECT_FLOAT_EQ(7, Global("sum").GetFloatSafe());
}

// An operator that does not apply logs and leaves its first operand, without an exception.
TEST_F(VectorBind, OperatorsThatDoNotApplyLogAndYieldTheFirstOperand) {
    struct Case {
        char const* script;  // leaves the first operand in a, the result in r
        // The vector is named first whichever side it stands on, so 1 + v also reports "qv_vector
        // and int".
        char const* message;
    } const cases[] = {
        {"a = Vector(1, 2, 3); global r = a + 1;",
         "operator add undefined for type qv_vector and int\n"},
        {"a = Vector(1, 2, 3); global r = a - 1.5;",
         "operator sub undefined for type qv_vector and float\n"},
        {"a = Vector(1, 2, 3); global r = a / Vector(1, 1, 1);",
         "operator div undefined for type qv_vector and qv_vector\n"},
        {"a = Vector(1, 2, 3); global r = a * \"x\";",
         "operator mul undefined for type qv_vector and string\n"},
        {"a = Vector(1, 2, 3); global r = a * this;",
         "operator mul undefined for type qv_vector and qv_scene\n"},
        {"a = 1; global r = a + Vector(1, 2, 3);",
         "operator add undefined for type qv_vector and int\n"},
        {"a = null; global r = a - Vector(1, 2, 3);",
         "operator sub undefined for type qv_vector and null\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.script);
        // Comparing vectors compares objects, not components, so 1 here means that the first
        // operand itself came back and not an equal copy.
        std::string script = std::string(c.script) + " global same = r == a;";
        ASSERT_TRUE(Script(script)) << Log();
        EXPECT_EQ(c.message, Log());
        EXPECT_EQ(1, Global("same").GetIntSafe());
    }
    // 1 + v yields the int itself.
    ASSERT_TRUE(Script("global r = 1 + Vector(1, 2, 3);"));
    EXPECT_TRUE(Global("r").IsInt());
    EXPECT_EQ(1, Global("r").GetIntSafe());
}

// With an operand of a higher type number the machine looks for that type's operator.
TEST_F(VectorBind, AnOperandAboveTheVectorTypeRaisesTheMachinesException) {
    // The message reads like those of the logged cases, but here the script fails, where a * this
    // above let it run on.
    EXPECT_FALSE(Script("b = this.Project.Input.Mouse.Button(0); r = Vector(1, 2, 3) * b;"));
    EXPECT_TRUE(Logged("operator mul undefined for type qv_vector and qv_inp_button")) << Log();
}

// The parameter count selects the constructor: none, one vector to copy, or three or four numbers.
// Positions in the messages start at 0, so the null given fourth is param 3, and 30 is the
// registered number of the vector type.
TEST_F(VectorBind, ConstructorAndDotRefuseWrongArgumentsWithAnException) {
    struct Case {
        char const* script;
        char const* message;
    } const cases[] = {
        {"r = Vector(1, 2);", "no constructor with 2 parameter(s)\n"},
        {"r = Vector(1, 2, 3, 4, 5);", "no constructor with 5 parameter(s)\n"},
        {"r = Vector(1, \"a\", 3);", "expecting param 1 as float or int\n"},
        {"r = Vector(1, 2, 3, null);", "expecting param 3 as float or int\n"},
        {"r = Vector(\"x\");", "expecting param 0 as user type 30\n"},
        {"r = Vector().Dot();", "expecting 1 param(s)\n"},
        {"r = Vector().Dot(3);", "expecting param 0 as user type 30\n"},
        // The method taken away from its vector runs with `this` = the scene.
        {"d = Vector().Dot; r = d(Vector());", "Pointer is NULL\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(Script(c.script));
        ASSERT_FALSE(m_log.Messages().empty());
        // Only the first message is compared, because the machine's own exception report follows
        // it.
        EXPECT_EQ(c.message, m_log.Messages()[0]);
        EXPECT_TRUE(Logged("exception")) << Log();
    }
    // More parameters than needed are ignored.
    EXPECT_TRUE(Script("global d = Vector(1, 0, 0).Dot(Vector(2, 0, 0), 7);")) << Log();
    EXPECT_FLOAT_EQ(2, Global("d").GetFloatSafe());
}

// A refused component leaves the vector as it was and the script carries on, so three bad
// assignments give three equal lines in order. Numeric text is not converted: "9" is refused just
// like null or a table.
TEST_F(VectorBind, WrongValuesForComponentsAreLoggedAndDropped) {
    char const* const properties[] = {"X", "Y", "Z", "W", "Length"};
    for (char const* p : properties) {
        SCOPED_TRACE(p);
        std::string script = std::string("global r = Vector(1, 2, 3, 4); r.") + p +
                             " = \"9\"; r." + p + " = null; r." + p + " = {1};";
        ASSERT_TRUE(Script(script)) << Log();
        std::string line = std::string("Bad parameter for ") + p + " on qv_vector \n";
        EXPECT_EQ((std::vector<std::string>{line, line, line}), m_log.Messages());
        qv_vector* r = Vector("r");
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(1, r->x());
        EXPECT_FLOAT_EQ(4, r->w());
    }
    // The vector's name is the %s of the message.
    ASSERT_TRUE(Script("r = Vector(); r.Name = \"arrow\"; r.X = \"a\";"));
    EXPECT_EQ("Bad parameter for X on qv_vector arrow\n", m_log.Messages()[0]);
}

// A vector's script fields live in its own table, which only the vector's trace keeps alive.
TEST_F(VectorBind, OwnFieldsSurviveCollectionsWhileTheVectorLives) {
    // With a full collection at every safe point, a table nobody marks is freed at once.
    Machine()->SetCollectorStress(true);
    // Each pass allocates vectors and so gives the collector chances to run while only v leads to
    // the tag table.
    ASSERT_TRUE(Script("global v = Vector(1, 2, 3); v.tag = { 10, 20 }; v.name = \"n\";"
                       "for (i = 0; i < 20; i = i + 1) { w = Vector(i, 0, 0) + v; }"));
    // Steps the script host first, so that objects rooted only until the next step cannot survive
    // the collections below for that reason.
    m_project->Script().Update();
    Machine()->SetCollectorStress(false);
    Machine()->CollectGarbage(true);
    Machine()->CollectGarbage(true);
    // Table positions start at 0, so tag[1] is 20. Member names are case-sensitive: name is a
    // script field holding "n", while Name is the built-in property and is still null.
    ASSERT_TRUE(Script("global t = v.tag[1]; global n = v.name; v.tag = null; "
                       "global gone = v.tag; global none = v.never; global nm = v.Name;"))
        << Log();
    EXPECT_EQ(20, Global("t").GetIntSafe());
    EXPECT_STREQ("n", Global("n").GetCStringSafe(""));
    EXPECT_TRUE(Global("gone").IsNull());
    EXPECT_TRUE(Global("none").IsNull());
    EXPECT_TRUE(Global("nm").IsNull());
    EXPECT_EQ("", Log());
}

// Count is the number of free blocks, so it falls as vectors are made and must return to its
// starting value once they are collected.
TEST_F(VectorBind, DroppedVectorsGoBackToThePool) {
    // Clears out what earlier work left behind, so that the count taken next is a steady baseline.
    m_project->Script().Update();
    Machine()->CollectGarbage(true);
    unsigned int before = qv_vector::pool.Count();
    // A pass makes four vectors: the two constructed ones, the product and the sum. None is stored
    // in a global, so nothing should keep them after the script.
    ASSERT_TRUE(Script("for (i = 0; i < 100; i = i + 1) { v = Vector(i, 0, 0) * 2 + Vector(); }"));
    EXPECT_LT(qv_vector::pool.Count(), before);
    // The step has to come before the collection, since newly allocated objects may stay rooted
    // until then.
    m_project->Script().Update();
    Machine()->CollectGarbage(true);
    EXPECT_EQ(before, qv_vector::pool.Count());
}

}  // namespace
