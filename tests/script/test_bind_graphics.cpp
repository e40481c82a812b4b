// The graphics in scripts: the window, the project, scene and entity graphics, cameras and
// lights with their value kinds, refusals and methods, and the lists and folder they are
// reached through.

#include "bind_fixture.h"

#include "graphics/qv_dat_texture.h"
#include "graphics/qv_ent_gra_camera.h"
#include "graphics/qv_ent_gra_light.h"

namespace {

using bind_test::BindTest;

class GraphicsBind : public BindTest {
protected:
    qv_gra_window& Window() { return m_project->Graphics().Window(); }

    // The first message of the last script, or "" when it logged nothing.
    std::string First() { return m_log.Messages().empty() ? std::string() : m_log.Messages()[0]; }

    void ExpectVector(char const* global, float x, float y, float z, float w) {
        qv_vector* v = Vector(global);
        ASSERT_NE(v, nullptr) << global;
        EXPECT_NEAR(v->x(), x, 1e-5) << global;
        EXPECT_NEAR(v->y(), y, 1e-5) << global;
        EXPECT_NEAR(v->z(), z, 1e-5) << global;
        EXPECT_NEAR(v->w(), w, 1e-5) << global;
    }
};

TEST_F(GraphicsBind, TheWindowsCaptionSizeAndBackground) {
    qv::data.LandscapeSign(-1);
    ASSERT_TRUE(Script("w = this.Project.Graphics.Window; global caption = w.Caption;"
                       "global name = w.Name; global width = w.Width; global height = w.Height;"
                       "global clear = w.BackgroundColor;"))
        << Log();
    EXPECT_STREQ("", Global("caption").GetCStringSafe("null"));
    EXPECT_TRUE(Global("name").IsNull());
    EXPECT_EQ(480, Global("width").GetIntSafe());
    EXPECT_EQ(320, Global("height").GetIntSafe());
    ExpectVector("clear", 0, 0, 0, 1);

    ASSERT_TRUE(Script("w = this.Project.Graphics.Window; w.Caption = \"Brindle\";"
                       "w.BackgroundColor = {0.5, 0.25, 1, 1};"));
    EXPECT_STREQ("Brindle", (char const*)Window().Caption());
    qv_vector clear = Window().BackgroundColor();
    EXPECT_EQ(0.25f, clear.y());
    EXPECT_EQ("", Log());

    struct Refusal {
        char const* write;
        char const* message;  // "" when the write is ignored silently
    } const refused[] = {
        {"w.BackgroundColor = {1, 0, 0};", "wrong number of value(s)\n"},
        {"w.BackgroundColor = \"red\";", ""},
        {"w.BackgroundColor = Vector(1, 0, 0);", ""},
        {"w.Caption = 3;", "Bad parameter for Caption on qv_gra_window \n"},
        {"w.Width = 3;", "Property not settable\n"},
        {"w.Height = 3;", "Property not settable\n"},
    };
    for (Refusal const& r : refused) {
        SCOPED_TRACE(r.write);
        ASSERT_TRUE(Script(std::string("w = this.Project.Graphics.Window; ") + r.write));
        EXPECT_EQ(r.message, First());
    }
    EXPECT_EQ(0.25f, Window().BackgroundColor().y());
    EXPECT_STREQ("Brindle", (char const*)Window().Caption());
}

TEST_F(GraphicsBind, TheProjectGraphicsPartsAndHardwareVideo) {
    ASSERT_TRUE(Script("g = this.Project.Graphics; global window = g.Window; global video = g.Video;"
                       "global none = g.HardwareVideo; g.HardwareVideo = \"intro.m4v\";"
                       "global asked = g.HardwareVideo; g.Window = 1; g.Video = 1;"))
        << Log();
    EXPECT_EQ(Window().User(), Global("window").GetUserObjectSafe());
    EXPECT_EQ(m_project->Graphics().Video()->User(), Global("video").GetUserObjectSafe());
    EXPECT_STREQ("", Global("none").GetCStringSafe("null"));
    std::string const expected = std::string((char const*)qv::data.DataPath()) + "videos/intro.m4v";
    EXPECT_EQ(expected, Global("asked").GetCStringSafe(""));
    EXPECT_EQ((std::vector<std::string>{"Property not settable\n", "Property not settable\n"}), m_log.Messages());
    ASSERT_TRUE(Script("g = this.Project.Graphics; g.HardwareVideo = \"\"; global cleared = g.HardwareVideo;"));
    EXPECT_STREQ("", Global("cleared").GetCStringSafe("null"));
}

TEST_F(GraphicsBind, SceneAmbientLightAndSkyDomes) {
    ASSERT_TRUE(Script("g = this.Graphics; g.AmbientLight = {0.1, 0.2, 0.3}; global a = g.AmbientLight;"))
        << Log();
    ExpectVector("a", 0.1f, 0.2f, 0.3f, 0);
    ASSERT_TRUE(Script("g = this.Graphics; g.AmbientLight = Vector(0.4, 0.5, 0.6); global b = g.AmbientLight;"
                       "g.AmbientLight = {1, 1}; g.AmbientLight = 7;"));
    qv_vector* b = Vector("b");
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(0.5f, b->y());
    EXPECT_EQ((std::vector<std::string>{"wrong number of value(s)\n"}), m_log.Messages());

    ASSERT_TRUE(Script("this.Graphics.SkyDome(\"clouds\"); this.Graphics.SkyDome(\"clouds\");")) << Log();
    irr::core::array<irr::scene::ISceneNode*> domes;
    m_scene->Graphics().SceneManager()->getSceneNodesFromType(irr::scene::ESNT_SKY_DOME, domes);
    EXPECT_EQ(2u, domes.size());
    EXPECT_FALSE(Script("this.Graphics.SkyDome();"));
    EXPECT_EQ("expecting 1 param(s)\n", First());
    EXPECT_FALSE(Script("this.Graphics.SkyDome(1);"));
    EXPECT_EQ("expecting param 0 as string\n", First());
}

TEST_F(GraphicsBind, EntityGraphicsListsVisibilityAndScale) {
    ASSERT_TRUE(Script("g = this.Entities.hero.Graphics; global cameras = g.Cameras; global lights = g.Lights;"
                       "global camera = g.Cameras.Create(\"eye\"); global light = g.Lights.Create(\"lamp\");"
                       "global again = g.Cameras.eye; global names = g.Lights.NameList();"
                       "g.Scale = {2, 3, 4}; global scale = g.Scale;"))
        << Log();
    qv_ent_graphics& graphics = m_entity->Graphics();
    EXPECT_EQ(graphics.Cameras().User(), Global("cameras").GetUserObjectSafe());
    EXPECT_EQ(graphics.Lights().User(), Global("lights").GetUserObjectSafe());
    ASSERT_EQ(1u, graphics.Cameras().Count());
    EXPECT_EQ(graphics.Cameras().Get(0u)->User(), Global("camera").GetUserObjectSafe());
    EXPECT_EQ(Global("camera").GetUserObjectSafe(), Global("again").GetUserObjectSafe());
    EXPECT_EQ(graphics.Lights().Get(0u)->User(), Global("light").GetUserObjectSafe());
    EXPECT_EQ(graphics.Root()->getScale(), irr::core::vector3df(2, 3, 4));
    ExpectVector("scale", 0, 0, 0, 0);

    struct Case {
        char const* write;
        int visible;
        char const* message;
    } const cases[] = {
        {"g.Visible = 0;", 0, ""},
        {"g.Visible = 2;", 1, ""},
        {"g.Visible = 2.5;", 1, "Bad parameter for Visible on qv_ent_graphics \n"},
        {"g.Visible = null;", 0, ""},
        {"g.Scale = {1, 1, 1, 1};", 0, "wrong number of value(s)\n"},
        {"g.Cameras = 1;", 0, "Property not settable\n"},
        {"g.Lights = 1;", 0, "Property not settable\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.write);
        ASSERT_TRUE(Script(std::string("g = this.Entities.hero.Graphics; ") + c.write + " global v = g.Visible;"));
        EXPECT_EQ(c.message, First());
        EXPECT_EQ(c.visible, Global("v").GetIntSafe());
    }
    EXPECT_EQ(graphics.Root()->getScale(), irr::core::vector3df(2, 3, 4));
}

TEST_F(GraphicsBind, CameraPropertiesTakeTheirKinds) {
    qv_ent_gra_camera* camera = m_entity->Graphics().Cameras().Create(qv_string("eye"), nullptr);
    Machine()->GetGlobals()->Set(Machine(), "c", gmVariable(camera->User()));
    ASSERT_TRUE(Script("c.Forward = Vector(0, 2, 0); global forward = c.Forward; global right = c.Right;"
                       "c.Position = {1, 2, 3}; global position = c.Position; c.Fov = 45;"
                       "global fov = c.Fov; c.NearClip = 2; c.FarClip = 300.5; c.Orthogonal = 5;"
                       "global ortho = c.Orthogonal; c.PostFX = -3; c.Bloom = 2; c.Shadows = 1;"
                       "c.Viewport = {0, 0.5, 0, 1}; global viewport = c.Viewport;"))
        << Log();
    EXPECT_EQ("", Log());
    ExpectVector("forward", 0, 1, 0, 0);
    ExpectVector("right", 1, 0, 0, 0);
    ExpectVector("position", 1, 2, 3, 0);
    EXPECT_EQ(45.0f, Global("fov").GetFloatSafe());
    EXPECT_EQ(2, camera->NearClip());
    EXPECT_EQ(300.5f, camera->FarClip());
    EXPECT_EQ(1, Global("ortho").GetIntSafe());
    EXPECT_EQ(0, camera->PostFX());
    EXPECT_EQ(1, camera->Bloom());
    EXPECT_EQ(1, camera->Shadows());
    ExpectVector("viewport", 0, 0, 0, 0);

    struct Refusal {
        char const* write;
        char const* message;
    } const refused[] = {
        {"c.Fov = \"wide\";", "Bad parameter for Fov on qv_ent_gra_camera eye\n"},
        {"c.NearClip = null;", "Bad parameter for NearClip on qv_ent_gra_camera eye\n"},
        {"c.Orthogonal = 1.5;", "Bad parameter for Orthogonal on qv_ent_gra_camera eye\n"},
        {"c.PostFX = \"on\";", "Bad parameter for PostFX on qv_ent_gra_camera eye\n"},
        {"c.Viewport = {0, 1, 0};", "wrong number of value(s)\n"},
        {"c.Forward = {1, 0};", "wrong number of value(s)\n"},
        {"c.Forward = 3;", ""},
    };
    for (Refusal const& r : refused) {
        SCOPED_TRACE(r.write);
        ASSERT_TRUE(Script(r.write));
        EXPECT_EQ(r.message, First());
    }
    EXPECT_EQ(45.0f, camera->Fov());
    EXPECT_EQ(2, camera->NearClip());
}

TEST_F(GraphicsBind, CameraMethodsCheckEveryParameterFirst) {
    qv::data.LandscapeSign(-1);
    qv_ent_gra_camera* camera = m_entity->Graphics().Cameras().Create(qv_string("eye"), nullptr);
    Machine()->GetGlobals()->Set(Machine(), "c", gmVariable(camera->User()));
    Frame();
    ASSERT_TRUE(Script("global a = c.Get3DPoint(160.7, 240.2); global b = c.Get3DPoint(160, 240);"
                       "c.SetShadowColor(1, 1, 1, 1); c.SetShadowPosition(0, 0, 1); c.SetShadowTarget(1, 2, 3);"
                       "c.SetShadowFOV(30); c.SetShadowNearClip(1); c.SetShadowFarClip(2);"
                       "c.AddShadowsToEntity(\"hero\"); c.AddShadowsToEntityMesh(\"hero\", \"body\", 1);"))
        << Log();
    qv_vector* a = Vector("a");
    qv_vector* b = Vector("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->x(), b->x());
    EXPECT_EQ(a->z(), b->z());
    EXPECT_GT(a->y(), 0);

    struct Refusal {
        char const* call;
        char const* message;
    } const refused[] = {
        {"c.Get3DPoint(1);", "expecting 2 param(s)\n"},
        {"c.Get3DPoint(1, \"2\");", "expecting param 1 as float or int\n"},
        {"c.SetShadowColor(1, 1, 1);", "expecting 4 param(s)\n"},
        {"c.SetShadowPosition(1, 1);", "expecting 3 param(s)\n"},
        {"c.SetShadowFOV();", "expecting 1 param(s)\n"},
        {"c.AddShadowsToEntity(3);", "expecting param 0 as string\n"},
        {"c.AddShadowsToEntityMesh(\"hero\", \"body\", 1.0);", "expecting param 2 as int\n"},
        {"c.AddShadowsToEntityMesh(\"hero\", 2, 1);", "expecting param 1 as string\n"},
        {"f = c.Get3DPoint; f(this, 1, 2);", "Pointer is NULL\n"},
    };
    for (Refusal const& r : refused) {
        SCOPED_TRACE(r.call);
        EXPECT_FALSE(Script(r.call));
        EXPECT_EQ(r.message, First());
    }
}

TEST_F(GraphicsBind, LightPropertiesAndMethods) {
    qv_ent_gra_light* light = m_entity->Graphics().Lights().Create(qv_string("lamp"), nullptr);
    Machine()->GetGlobals()->Set(Machine(), "l", gmVariable(light->User()));
    ASSERT_TRUE(Script("global fresh = l.DiffuseColor; global radius = l.Radius; global falloff = l.FallOff;"
                       "l.Type = 1; l.Radius = 200; l.OuterCone = 30; l.InnerCone = 10; l.FallOff = 2;"
                       "l.AmbientColor(0.1, 0.2, 0.3, 1); l.SpecularColor(1, 1, 1, 1); l.Attenuation(1, 0, 0);"
                       "l.Up = Vector(0, 0, 3); global up = l.Up;"))
        << Log();
    ExpectVector("fresh", 0, 0, 0, 0);
    EXPECT_EQ(100.0f, Global("radius").GetFloatSafe());
    EXPECT_EQ(45.0f, Global("falloff").GetFloatSafe());
    EXPECT_EQ(1, light->Type());
    EXPECT_EQ(200, light->Radius());
    EXPECT_EQ(30, light->OuterCone());
    EXPECT_EQ(10, light->InnerCone());
    EXPECT_EQ(2, light->FallOff());
    EXPECT_FLOAT_EQ(0.2f, light->Node()->getLightData().AmbientColor.g);
    EXPECT_EQ(irr::core::vector3df(1, 0, 0), light->Node()->getLightData().Attenuation);
    ExpectVector("up", 0, 0, 1, 0);

    struct Colour {
        char const* write;
        float r, a;
        char const* message;
    } const colours[] = {
        {"l.DiffuseColor = 0.5;", 0.5f, 0.5f, ""},
        {"l.DiffuseColor = 1;", 1, 1, ""},
        {"l.DiffuseColor = {0.2, 0.3, 0.4};", 0.2f, 1, ""},
        {"l.DiffuseColor = Vector(0.7, 0, 0);", 0.7f, 0, ""},
        {"l.DiffuseColor = {1, 1, 1, 1};", 0.7f, 0, "wrong number of value(s)\n"},
        {"l.DiffuseColor = \"red\";", 0.7f, 0, ""},
    };
    for (Colour const& c : colours) {
        SCOPED_TRACE(c.write);
        ASSERT_TRUE(Script(std::string(c.write) + " global d = l.DiffuseColor;"));
        EXPECT_EQ(c.message, First());
        ExpectVector("d", c.r, Vector("d") ? Vector("d")->y() : 0, Vector("d") ? Vector("d")->z() : 0, c.a);
        EXPECT_FLOAT_EQ(c.r, light->Node()->getLightData().DiffuseColor.r);
    }

    ASSERT_TRUE(Script("l.Type = 1.0;"));
    EXPECT_EQ("Bad parameter for Type on qv_ent_gra_light lamp\n", First());
    EXPECT_EQ(1, light->Type());
    ASSERT_TRUE(Script("l.Type = null;"));
    EXPECT_EQ(0, light->Type());
    EXPECT_FALSE(Script("l.Attenuation(1, 2);"));
    EXPECT_EQ("expecting 3 param(s)\n", First());
    EXPECT_FALSE(Script("l.AmbientColor(1, 2, 3, \"4\");"));
    EXPECT_EQ("expecting param 3 as float or int\n", First());
}

TEST_F(GraphicsBind, TexturesAreDataFilesOfTheirFolder) {
    ASSERT_TRUE(Script("global t = Data.Textures[\"stone\"]; global kind = typeName(t); global name = t.Name;"))
        << Log();
    EXPECT_STREQ("qv_dat_texture", Global("kind").GetCStringSafe(""));
    EXPECT_STREQ("stone", Global("name").GetCStringSafe(""));
    qv_dat_texture* stone = qv::data.Textures().Get(qv_string("stone"));
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->User(), Global("t").GetUserObjectSafe());
    EXPECT_EQ(stone->Texture(), nullptr);
    qv::data.Textures().Purge();
}

}  // namespace
