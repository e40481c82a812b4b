// Meshes and joints in scripts: the mesh's properties with their kinds and refusals, the joint
// list, the methods' checks, and the joint's properties.

#include "bind_fixture.h"

#include <string>
#include <utility>
#include <vector>

#include "graphics/qv_ent_gra_mesh.h"
#include "graphics/qv_ent_graphics.h"
#include "qvmesh.h"

namespace {

using bind_test::BindTest;

// A small mesh with two joints is built on disk, loaded into an element of the entity's mesh list,
// and used as `this` for the scripts. Writes are checked through the log they leave and then read
// back through the C++ object or its Irrlicht node, which shows whether a value reached the
// materials. The expected numbers in the tests come from the description in SetUp, so changing one
// means changing the other. The element belongs to the entity's list, and m_mesh is valid only
// until that list drops it.
class MeshBind : public BindTest {
protected:
    void SetUp() override {
        // The base goes first because it provides m_root and m_entity, which are used below.
        BindTest::SetUp();
        std::vector<std::string> written;
        std::string error;
        // The two "buffer" lines split the boxes into three buffers, which gives materials 0 to 2.
        // The last three numbers of "axes" return as OriginalPosition with z at 3, the elbow's 1 0
        // 0 as its BindPosition, and the key at frame 10 as AnimationEndFrame. If the build fails,
        // the assertion ends SetUp and the test body is not run.
        ASSERT_TRUE(qvmesh::Build("mesh arm\n"
                                  "axes 1 0 0 0 1 0 0 0 1 0 0 3\n"
                                  "joint shoulder - 0 0 0\n"
                                  "joint elbow shoulder 1 0 0\n"
                                  "box shoulder 0.5 0 0 1 0.2 0.2 1 1 1 1\n"
                                  "buffer\nbox elbow 1.5 0 0 1 0.2 0.2 1 1 1 1\n"
                                  "buffer\nbox elbow 2.5 0 0 1 0.2 0.2 1 1 1 1\n"
                                  "key elbow turn 10 0 0 1 90\n"
                                  "texture skin 2 2 16 0 solid 1 1 1 1\n",
                                  m_root + "data/", written, error))
            << error;
        m_mesh = m_entity->Graphics().Meshes().Create(qv_string("body"), nullptr);
        // The mesh is loaded by name, so this has to come after Build has written it.
        m_mesh->Mesh("arm");
    }
    void TearDown() override {
        // The base teardown comes first and the mesh and texture caches are emptied last, so that
        // "arm" and "skin" do not stay in the global qv::data for the next test.
        BindTest::TearDown();
        qv::data.Meshes().Purge();
        qv::data.Textures().Purge();
    }

    // Runs the source with `this` the mesh (or the object given).
    bool OnMesh(std::string const& source, qv_scr_object* self = nullptr) { return Script(source, self ? self : m_mesh); }

    // Performs each write in its own script and compares the whole log with the second string,
    // where an empty one means the write is accepted. Since a refused write does not raise, the
    // script must end normally in either case. A failed assertion here leaves only this helper,
    // and the test that called it goes on.
    void ExpectWrites(std::string const& target, std::vector<std::pair<std::string, std::string>> const& writes,
                      qv_scr_object* self = nullptr) {
        for (auto const& w : writes) {
            SCOPED_TRACE(target + " = " + w.first);
            ASSERT_TRUE(OnMesh(target + " = " + w.first + ";", self)) << Log();
            EXPECT_EQ(w.second, Log());
        }
    }

    // The joint comes from the mesh's own list, so it is there only once the mesh is loaded.
    qv_ent_gra_mes_joint* Elbow() { return m_mesh->Joints().Get(qv_string("elbow")); }

    qv_ent_gra_mesh* m_mesh = nullptr;
};

// This is a std::string so that a literal can be added to it; two literals could not be joined
// with +.
std::string const bad = "Bad parameter for ";

TEST_F(MeshBind, ReadsGiveTheMeshesValuesInTheirKinds) {
    ASSERT_TRUE(OnMesh("global mesh = this.Mesh; global texture = this.Texture3; global link = this.LinkToJoint;"
                       "global joints = typeName(this.Joints); global elbow = typeName(this.Joints.elbow);"
                       "global up = this.OriginalPosition; global speed = this.AnimationSpeed;"
                       "global loop = this.AnimationLoop; global end = this.AnimationEndFrame;"
                       "global transparency = this.Transparency; global debug = this.DebugDraw;"
                       "global rate = this.ParticleRate; global size = this.ParticleSize;"
                       "global colour = this.VerticesColor; global same = this.Joints == this.Joints;"))
        << Log();
    EXPECT_STREQ("arm", Global("mesh").GetCStringSafe("?"));
    EXPECT_STREQ("", Global("texture").GetCStringSafe("?"));
    EXPECT_STREQ("", Global("link").GetCStringSafe("?"));
    EXPECT_STREQ("qv_list", Global("joints").GetCStringSafe(""));
    EXPECT_STREQ("qv_ent_gra_mes_joint", Global("elbow").GetCStringSafe(""));
    ASSERT_NE(Vector("up"), nullptr);
    // The z of 3 comes from the end of the "axes" line.
    EXPECT_FLOAT_EQ(Vector("up")->z(), 3);
    EXPECT_FLOAT_EQ(0, Global("speed").GetFloatSafe());
    EXPECT_EQ(1, Global("loop").GetIntSafe());
    // The last key of the elbow is at frame 10.
    EXPECT_FLOAT_EQ(10, Global("end").GetFloatSafe());
    EXPECT_EQ(0, Global("transparency").GetIntSafe());
    EXPECT_EQ(0, Global("debug").GetIntSafe());
    EXPECT_EQ(0, Global("rate").GetIntSafe());
    EXPECT_FLOAT_EQ(0, Global("size").GetFloatSafe());
    EXPECT_FLOAT_EQ(0, Vector("colour")->x());
    // The joint list is one lasting object, while a vector property gives a new object on each
    // read.
    EXPECT_EQ(1, Global("same").GetIntSafe());
}

TEST_F(MeshBind, WritesTakeTheirKindsAndRefuseTheRest) {
    qv_string const name("body");
    ExpectWrites("this.Texture3", {{"\"skin\"", ""}, {"5", bad + "Texture3 on qv_ent_gra_mesh body\n"}});
    // The third texture is material 2's, not a second layer of material 0.
    EXPECT_STREQ("skin", static_cast<char const*>(m_mesh->Texture3()));
    EXPECT_EQ(m_mesh->Node()->getMaterial(2).getTexture(0),
              qv::data.Textures().Get(qv_string("skin"))->Texture());
    // The first texture must remain unset. An unset name is a reference to the shared
    // qv::NULLstring, so the addresses are compared.
    EXPECT_EQ(&m_mesh->Texture(), &qv::NULLstring);

    // Visible accepts floats and ends up as 0 or 1: 0.7 counts as 0 and 2.0 as 1. Null is refused,
    // so it cannot be used to hide a mesh.
    ExpectWrites("this.Visible", {{"0.7", ""}});
    EXPECT_EQ(0, m_mesh->Visible());
    ExpectWrites("this.Visible", {{"2.0", ""}, {"null", bad + "Visible on qv_ent_gra_mesh body\n"}});
    EXPECT_EQ(1, m_mesh->Visible());
    EXPECT_EQ(2, m_mesh->OnScreen());

    // The value read in C++ is the opposite of the one written: 1 gives 0, and 0 gives 1.
    ExpectWrites("this.SelfIllum", {{"1", ""}});
    EXPECT_EQ(0, m_mesh->SelfIllum());
    ExpectWrites("this.SelfIllum", {{"0", ""}, {"1.0", bad + "SelfIllum on qv_ent_gra_mesh body\n"}});
    EXPECT_EQ(1, m_mesh->SelfIllum());
    ExpectWrites("this.Transparency", {{"2", ""}, {"3", ""}});
    // Material 1 is examined to show that the setting goes beyond the first material.
    EXPECT_EQ(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL, m_mesh->Node()->getMaterial(1).MaterialType);

    // AnimationSpeed takes an int as well as a float, but null does not count as 0 here.
    ExpectWrites("this.AnimationSpeed", {{"25", ""}, {"null", bad + "AnimationSpeed on qv_ent_gra_mesh body\n"}});
    ASSERT_TRUE(OnMesh("global speed = this.AnimationSpeed;"));
    EXPECT_EQ(25.0f, Global("speed").GetFloatSafe());
    ExpectWrites("this.AnimationFrame", {{"4", ""}});
    EXPECT_FLOAT_EQ(4, m_mesh->AnimationFrame());
    ExpectWrites("this.AnimationLoop", {{"0", ""}, {"0.5", bad + "AnimationLoop on qv_ent_gra_mesh body\n"}});
    EXPECT_EQ(0, m_mesh->AnimationLoop());

    // The link is written as a joint object and read back as the joint's name. Another object,
    // such as the mesh itself, is refused, and so is null.
    ExpectWrites("this.LinkToJoint", {{"this", bad + "LinkToJoint on qv_ent_gra_mesh body\n"},
                                      {"null", bad + "LinkToJoint on qv_ent_gra_mesh body\n"},
                                      {"this.Joints.elbow", ""}});
    ASSERT_TRUE(OnMesh("global link = this.LinkToJoint;"));
    EXPECT_STREQ("elbow", Global("link").GetCStringSafe(""));

    ExpectWrites("this.SelfIllumColor", {{"{1, 0, 0, 1}", bad + "SelfIllumColor on qv_ent_gra_mesh body\n"},
                                         {"Vector(0, 1, 0, 1)", ""}});
    // SColor takes alpha first, and a component of 1 becomes 255, so Vector(0, 1, 0, 1) gives
    // (255, 0, 255, 0).
    EXPECT_EQ(irr::video::SColor(255, 0, 255, 0), m_mesh->Node()->getMaterial(0).EmissiveColor);
    // These two properties accept a table as well, but it must have the right number of values. A
    // string is passed over without a message.
    ExpectWrites("this.VerticesColor", {{"{1, 2}", "wrong number of value(s)\n"}, {"{0, 0, 1, 1}", ""}, {"\"x\"", ""}});
    ExpectWrites("this.Position", {{"{1, 2, 3}", ""}, {"\"x\"", ""}, {"{1}", "wrong number of value(s)\n"}});
    // The y of 2 comes from {1, 2, 3}, so neither the string nor the short table changed the
    // position.
    EXPECT_FLOAT_EQ(2, m_mesh->Position().y());

    // ParticleSize takes only a float, and needs an emitter.
    ASSERT_TRUE(OnMesh("this.AddParticleEmitter(1, 2);"));
    ExpectWrites("this.ParticleSize", {{"2", bad + "ParticleSize on qv_ent_gra_mesh body\n"}, {"2.0", ""}});
    EXPECT_FLOAT_EQ(2, m_mesh->ParticleSize());
    ExpectWrites("this.ParticleTexture", {{"\"skin\"", ""}, {"1", bad + "ParticleTexture on qv_ent_gra_mesh body\n"}});
    EXPECT_STREQ("skin", static_cast<char const*>(m_mesh->ParticleTexture()));

    // A vector is the kind these keys would most plausibly take, so the message shows that they
    // are read-only and not merely strict about type.
    for (char const* key : {"Joints", "OnScreen", "OriginalPosition", "OriginalRight", "OriginalForward", "OriginalUp"})
        ExpectWrites(std::string("this.") + key, {{"Vector(1, 2, 3)", "Property not settable\n"}});
    // A field of the script's own.
    ExpectWrites("this.Score", {{"5", ""}});
    ASSERT_TRUE(OnMesh("global score = this.Score;"));
    EXPECT_EQ(5, Global("score").GetIntSafe());
}

TEST_F(MeshBind, MethodsCheckTheirParameters) {
    // The calls run in order on the same mesh, and the checks after the loop read what the
    // accepted ones left behind. A refused call stops its script, so each row holds at most one
    // refusal.
    struct Case {
        char const* call;
        char const* message;  // null: runs to its end
    } const cases[] = {
        {"this.ParticleEmitt(\"elbow\");", "expecting 2 param(s)\n"},
        {"this.ParticleEmitt(1, 2);", "expecting param 0 as string\n"},
        {"this.ParticleEmitt(\"elbow\", \"x\");", "expecting param 1 as float or int\n"},
        {"this.ParticleEmitt(\"elbow\", 2);", nullptr},
        {"this.AmbientColor(1, 0, 0);", "expecting 4 param(s)\n"},
        {"this.DiffuseColor(1, 0, \"x\", 1);", "expecting param 2 as float or int\n"},
        {"this.SpecularColor(1, 0, 0, 1); this.EmissiveColor(0, 0, 0.5, 1);", nullptr},
        {"this.Shininess();", "expecting 1 param(s)\n"},
        {"this.Shininess(3);", nullptr},
        {"this.SkinOn();", "expecting 1 param(s)\n"},
        {"this.SkinOn(this.Joints.elbow);", "expecting param 0 as user type 31\n"},
        {"this.SkinOn(this);", nullptr},
        {"this.AddParticleEmitter();", nullptr},
        {"this.Joints.elbow.Attach();", "expecting 1 param(s)\n"},
        {"this.Joints.elbow.Attach(this.Joints.shoulder);", "expecting param 0 as user type 31\n"},
        {"this.Joints.elbow.PushVertices(\"far\");", "expecting param 0 as float or int\n"},
        {"this.Joints.elbow.PushVertices(0);", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        bool ended = OnMesh(c.call);
        // A script may end normally only where no message is expected, so an unexpected error
        // fails even without a matching log line.
        EXPECT_EQ(ended, c.message == nullptr) << Log();
        if (c.message) {
            EXPECT_TRUE(Logged(c.message)) << Log();
        }
    }
    // The value set by Shininess(3) is read from material 1, so the call must reach more than the
    // first material.
    EXPECT_FLOAT_EQ(3, m_mesh->Node()->getMaterial(1).Shininess);
    // The blue of 0.5 becomes 127, since 0.5 * 255 = 127.5 loses its fraction.
    EXPECT_EQ(irr::video::SColor(255, 0, 0, 127), m_mesh->Node()->getMaterial(0).EmissiveColor);

    // A mesh that is gone: its methods refuse, its reads give null.
    qv_scr_object* self = m_mesh;
    // The user object has to be fetched while the mesh exists, because m_mesh must not be used
    // after the update below.
    gmUserObject* user = m_mesh->User();
    m_entity->Graphics().Meshes().Delete(qv_string("body"));
    // Delete only marks the element, and this update removes it.
    m_entity->Graphics().Update();
    Machine()->GetGlobals()->Set(Machine(), "gone", gmVariable(user));
    (void)self;
    // The script still holds the user object, but its link to the mesh has been cut, so the method
    // raises instead of reaching a dead pointer.
    ASSERT_FALSE(Script("gone.Shininess(1);"));
    EXPECT_TRUE(Logged("Pointer is NULL")) << Log();
}

TEST_F(MeshBind, JointsReportTheirFrameAndTakeAScale) {
    qv_ent_gra_mes_joint* elbow = Elbow();
    ASSERT_TRUE(OnMesh("global position = this.Position; global bind = this.BindPosition;"
                       "global girth = this.Mensuration; global scale = this.Scale; global show = this.ShowMesures;",
                       elbow))
        << Log();
    EXPECT_FLOAT_EQ(0, Vector("position")->x());
    // The bind position is the elbow's 1 0 0 from the mesh description.
    EXPECT_FLOAT_EQ(1, Vector("bind")->x());
    EXPECT_NEAR(6.2117f, Global("girth").GetFloatSafe(), 1e-3f);
    EXPECT_FLOAT_EQ(1, Vector("scale")->y());
    EXPECT_EQ(0, Global("show").GetIntSafe());
    ExpectWrites("this.ShowMesures", {{"1.5", bad + "ShowMesures on qv_ent_gra_mes_joint elbow\n"}, {"3", ""}}, elbow);
    // The number is kept as written, not reduced to 0 or 1 as Visible is.
    EXPECT_EQ(3, elbow->m_showMeasures);
    ExpectWrites("this.Scale", {{"{2, 2, 2}", ""}, {"{2}", "wrong number of value(s)\n"}}, elbow);
    // The scale reaches the Irrlicht joint, and the short table that was refused afterwards leaves
    // it at 2.
    EXPECT_FLOAT_EQ(2, elbow->Joint()->Animatedscale.Z);
    ExpectWrites("this.VerticesColor", {{"Vector(1, 0, 0, 1)", ""}}, elbow);
    for (char const* key : {"Position", "BindPosition", "Mensuration"})
        ExpectWrites(std::string("this.") + key, {{"1", "Property not settable\n"}}, elbow);
    // Reads of a vector property give a new vector each time.
    ASSERT_TRUE(OnMesh("a = this.Position; b = this.Position; global two = a != b;", elbow));
    // The values are equal, so a difference here means two separate objects.
    EXPECT_EQ(1, Global("two").GetIntSafe());
}

}  // namespace
