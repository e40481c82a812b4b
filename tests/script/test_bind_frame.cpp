// What every bound type shares: "Name" and "Update", the fallback of other keys to the object's
// own script table, the hiding of methods by fields, member writes on lists and folders, and
// method values called on the wrong object.

#include "bind_fixture.h"

#include "script/qv_matrix.h"
#include "script/qv_scr_types.h"

namespace {

using bind_test::BindTest;

class FrameBind : public BindTest {};

TEST_F(FrameBind, OtherKeysAreFieldsOfTheObjectsOwnTable) {
    ASSERT_TRUE(Script("h = this; h.Score = 5; global score = h.Score;"
                       "h.name = \"lower\"; global name = h.Name; global lower = h.name;"
                       "global never = h.Never; h.Score = null;",
                       m_entity))
        << Log();
    EXPECT_EQ(5, Global("score").GetIntSafe());
    EXPECT_STREQ("hero", Global("name").GetCStringSafe(""));
    EXPECT_STREQ("lower", Global("lower").GetCStringSafe(""));
    EXPECT_TRUE(Global("never").IsNull());
    gmVariable key(Machine()->AllocStringObject("Score"));
    EXPECT_TRUE(m_entity->GetVariable(key).IsNull());
    EXPECT_FALSE(m_entity->Name() != qv_string("hero"));
    EXPECT_EQ("", Log());
}

TEST_F(FrameBind, NameReadsEmptyAsNullAndTakesOnlyStrings) {
    ASSERT_TRUE(Script("t = this.Clock.Timers.Create(); global empty = t.Name;"
                       "this.Name = \"arena\"; this.Name = 3; this.Name = null;"
                       "global renamed = this.Name;"))
        << Log();
    EXPECT_TRUE(Global("empty").IsNull());
    EXPECT_STREQ("arena", Global("renamed").GetCStringSafe(""));
    EXPECT_EQ((std::vector<std::string>{"Name require a string\n", "Name require a string\n"}),
              m_log.Messages());
}

TEST_F(FrameBind, UpdateTakesAFunctionOrTheNameOfOneInTheTable) {
    ASSERT_TRUE(Script("this.Tick = function() { global ticked = 1; };"
                       "this.Update = \"Tick\"; global byName = this.Update == this.Tick;"
                       "this.Update = \"Missing\"; global kept = this.Update == this.Tick;"
                       "this.Update = {}; global still = this.Update == this.Tick;"
                       "this.Update = 0; global cleared = this.Update;"
                       "this.Update = function() { global direct = 1; };"
                       "global isFunction = typeName(this.Update);"))
        << Log();
    EXPECT_EQ(1, Global("byName").GetIntSafe());
    EXPECT_EQ(1, Global("kept").GetIntSafe());
    EXPECT_EQ(1, Global("still").GetIntSafe());
    EXPECT_TRUE(Global("cleared").IsNull());
    EXPECT_STREQ("function", Global("isFunction").GetCStringSafe(""));
    EXPECT_EQ((std::vector<std::string>{"Update require a function\n"}), m_log.Messages());
    // The function stored directly is the scene's per-frame update.
    Frame();
    EXPECT_EQ(1, Global("direct").GetIntSafe());
    ASSERT_TRUE(Script("this.Update = null; global none = this.Update;"));
    EXPECT_TRUE(Global("none").IsNull());
    EXPECT_EQ(nullptr, m_scene->UpdateFunction());
}

TEST_F(FrameBind, FieldsAndPropertiesHideMethodsOfTheSameName) {
    ASSERT_TRUE(Script("h = this.Entities.hero; global method = typeName(h.DeleteMe);"
                       "h.DeleteMe = 5; global field = h.DeleteMe;"))
        << Log();
    EXPECT_STREQ("function", Global("method").GetCStringSafe(""));
    EXPECT_EQ(5, Global("field").GetIntSafe());
    EXPECT_FALSE(m_entity->m_deletePending);
}

TEST_F(FrameBind, ListsAndFoldersRefuseMemberWrites) {
    char const* const writes[] = {"this.Entities.x = 1;", "this.Entities.hero = 1;",
                                  "Data.Scripts.x = 1;"};
    for (char const* w : writes) {
        SCOPED_TRACE(w);
        EXPECT_FALSE(Script(w));
        EXPECT_TRUE(Logged("setdot failed.")) << Log();
    }
}

TEST_F(FrameBind, MethodsCalledOnAnotherTypeFindNoObject) {
    struct Case {
        char const* script;
    } const cases[] = {
        {"f = this.Entities.hero.DeleteMe; f();"},
        {"f = this.Entities.Create; f(\"x\");"},
        {"f = Data.Platform; f();"},
        {"f = Data.Scripts.FileList; f();"},
        {"f = this.Project.Input.Vibrate; f();"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(Script(c.script));
        ASSERT_FALSE(m_log.Messages().empty());
        EXPECT_EQ("Pointer is NULL\n", m_log.Messages()[0]);
    }
    EXPECT_FALSE(m_entity->m_deletePending);
    EXPECT_EQ(1u, m_scene->Entities().Count());
}

}  // namespace

namespace {

using bind_test::BindTest;

class FrameFailures : public BindTest {};

// A failing script stops its own thread only: the engine and later scripts go on.
TEST_F(FrameFailures, MissingFunctionsStopTheScriptAndTheEngineGoesOn) {
    EXPECT_FALSE(Script("this.Nope(); global after = 1;"));
    EXPECT_TRUE(Global("after").IsNull());
    EXPECT_TRUE(Logged("exception")) << Log();
    Frame();
    EXPECT_TRUE(Script("global after = 2;"));
    EXPECT_EQ(2, Global("after").GetIntSafe());
}

// A matrix belongs to the collector like a vector: collecting it deletes the engine object
// (the leak check of the sanitizer build sees one that is not).
TEST_F(FrameFailures, MatricesHaveTheStandardMembersAndDieWithTheirUserObject) {
    qv_matrix* matrix = new qv_matrix();
    EXPECT_FALSE(matrix->m_engineOwned);
    Machine()->GetGlobals()->Set(Machine(), "M", gmVariable(matrix->User()));
    ASSERT_TRUE(Script("M.tag = { 1 }; M.Name = \"m\"; global t = M.tag[0]; global n = M.Name;"
                       "global k = typeName(M); M.Update = 1; global M = null;"))
        << Log();
    EXPECT_EQ(1, Global("t").GetIntSafe());
    EXPECT_STREQ("m", Global("n").GetCStringSafe(""));
    EXPECT_STREQ("qv_matrix", Global("k").GetCStringSafe(""));
    m_project->Script().Update();
    Machine()->CollectGarbage(true);
}

}  // namespace

namespace {

// Handlers switch on these constants while the machine hands over the hash of the interned key:
// both must be the same function of the bytes, signed bytes included.
TEST(KeyHashTest, ConstantsMatchTheHashOfInternedKeys) {
    struct Case {
        char const* key;
        unsigned int hash;
    } const cases[] = {
        {"Name", 0x002C70A1u}, {"Update", 0xCE69B7C3u}, {"\xC3\xA9", 0xFFFFF7CCu}, {"", 0u}};
    gmMachine machine;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.hash, qv::KeyHash(c.key));
        EXPECT_EQ(c.hash, machine.AllocStringObject(c.key)->GetHash());
    }
    EXPECT_NE(qv::KeyHash("Name"), qv::KeyHash("name"));
}

}  // namespace
