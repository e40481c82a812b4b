// Billboards and 3D texts in scripts: their properties with the kinds each takes, the fade with
// its function (held for the collector, called once with the entity as `this`), captions, fonts
// and cutting a caption's start.

#include "bind_fixture.h"

#include "../graphics/font_fixture.h"
#include "CBillboardSceneNode.h"
#include "core/qv_project.h"
#include "graphics/qv_ent_gra_billboard.h"
#include "graphics/qv_ent_gra_text.h"

namespace {

using bind_test::BindTest;

// The tests share a hero that carries one billboard, glow, and one text, caption, plus a small
// font file named grid in the data folder. OnEntity() runs a script with both at hand, and
// Frames() then moves the graphics on, which is what drives a fade and ends it. The project
// clock's Delta sets the length of each step, so a test that fades sets it first and can work out
// the exact frame in which the function is called.
class TextsBind : public BindTest {
protected:
    // The base has to run first, since it provides the entity and the root folder used here. In
    // this font each character is 10 wide and 20 high at size 20, and it covers just the space,
    // the full stop and the letters a to z, so captions that are measured must keep to those.
    void SetUp() override {
        BindTest::SetUp();
        m_billboard = m_entity->Graphics().Billboards().Create(qv_string("glow"), nullptr);
        m_text = m_entity->Graphics().Texts().Create(qv_string("caption"), nullptr);
        qv_test::WriteFile(m_root + "data/fonts/grid",
                           font_test::CookedFont::Uniform(L" .abcdefghijklmnopqrstuvwxyz", 10, 20).Bytes());
    }

    // The entities go before the data, because their texts and billboards use the fonts and
    // textures purged next. The base, which set up the scene, comes last.
    void TearDown() override {
        m_scene->Entities().DeleteAllElements();
        qv::data.Fonts().Purge();
        qv::data.Textures().Purge();
        BindTest::TearDown();
    }

    // Runs the source on the entity, with `b` the billboard and `t` the text.
    bool OnEntity(std::string const& source) {
        // Both names are looked up again for every script, since they are not globals and do not
        // last from one call to the next.
        return Script("b = this.Graphics.Billboards.glow; t = this.Graphics.Texts.caption;\n" + source,
                      m_entity);
    }

    // This updates the hero's graphics alone and does not run a whole Frame(), so each step lasts
    // as long as the Delta that the test has set.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) m_entity->Graphics().Update();
    }

    // Both pointers are borrowed from the entity's lists and must not be used once a test has
    // deleted the component.
    qv_ent_gra_billboard* m_billboard = nullptr;
    qv_ent_gra_text* m_text = nullptr;
};

TEST_F(TextsBind, BillboardPropertiesTakeTheirKinds) {
    // Good and bad writes are mixed in one script, with each value read right after the write it
    // belongs to. The rename comes last, because the messages carry the name that the billboard
    // has at that moment.
    ASSERT_TRUE(OnEntity("b.Size = Vector(8, 4, 0); global s1 = b.Size; b.Size = {8, 4}; global s2 = b.Size;"
                         "b.Size = {1, 2, 3};"
                         "b.Transparency = 1; global tr = b.Transparency; b.Transparency = 1.0;"
                         "b.Position = {1, 2, 3}; global p = b.Position; b.Up = Vector(0, 0, 5);"
                         "global u = b.Up; b.TopColor = {1, 0, 0, 0.5}; global c = b.TopColor;"
                         "b.Texture = \"spark\"; global tex = b.Texture; b.Texture = 0; global none = b.Texture;"
                         "b.Texture = {1}; b.Texture = 2.5; b.Visible = 0; global vis = b.Visible;"
                         "b.BackFaceCulling = 2.0; b.Name = \"halo\"; global n = b.Name;"))
        << Log();
    // The width is 10 and not the 8 that was written: Size did not take the Vector. The table {8,
    // 4} does set it.
    EXPECT_EQ(10, Vector("s1")->x());
    EXPECT_EQ(8, Vector("s2")->x());
    EXPECT_EQ(4, Vector("s2")->y());
    EXPECT_EQ(0, Global("tr").GetIntSafe());
    // The effect is read from the Irrlicht node's material, which the refused 1.0 must leave as
    // the 1 had set it.
    EXPECT_EQ(irr::video::EMT_TRANSPARENT_ADD_COLOR, m_billboard->Node()->getMaterial(0).MaterialType);
    EXPECT_EQ(3, Vector("p")->z());
    // Up is brought to unit length, so (0, 0, 5) reads back with z = 1.
    EXPECT_EQ(1, Vector("u")->z());
    EXPECT_FLOAT_EQ(0.5f, Vector("c")->w());
    EXPECT_STREQ("spark", Global("tex").GetCStringSafe("?"));
    EXPECT_STREQ("", Global("none").GetCStringSafe("?"));
    EXPECT_EQ(0, Global("vis").GetIntSafe());
    EXPECT_STREQ("halo", Global("n").GetCStringSafe(""));
    // The messages follow the order of the script: Size with three values, Transparency as a
    // float, Texture as a table, BackFaceCulling as a float. A Texture of 2.5 is passed over
    // without one.
    EXPECT_EQ((std::vector<std::string>{"wrong number of value(s)\n",
                                        "Bad parameter for Transparency on qv_ent_gra_billboard glow\n",
                                        "wrong number of value(s)\n",
                                        "Bad parameter for BackFaceCulling on qv_ent_gra_billboard glow\n"}),
              m_log.Messages());
}

// The function runs once at the end of the fade with the entity as `this`; until then only the
// engine holds it, so a full collection in between must leave it.
TEST_F(TextsBind, AFadeCallsItsFunctionOnceAtTheEnd) {
    // With steps of 0.5, the fade of 2 below takes four updates.
    m_project->Clock().Delta(0.5);
    ASSERT_TRUE(OnEntity("global calls = 0; b.Fade(1, 0, 2, function() { global calls = calls + 1;"
                         " global who = this; });"))
        << Log();
    Machine()->CollectGarbage(true);
    Machine()->CollectGarbage(true);
    Frames(3);
    EXPECT_EQ(0, Global("calls").GetIntSafe());
    // Three updates make 1.5 of 2, so the alpha has gone from 1 to 1 - 1.5 / 2 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, m_billboard->TopColor().w());
    // The first of these updates ends the fade; the other two show that the function is not called
    // again.
    Frames(3);
    EXPECT_EQ(1, Global("calls").GetIntSafe());
    EXPECT_EQ(m_entity->User(), Global("who").GetUserObjectSafe());

    // A second fade replaces the first and its function; a fade of no time calls nothing.
    ASSERT_TRUE(OnEntity("global calls = 0; b.Fade(1, 0, 1, function() { global calls = 10; });"
                         "b.Fade(0, 1, 1, function() { global calls = calls + 1; });"))
        << Log();
    // The fade of 1 ends with the second update. The count would be 10 or 11 if the replaced
    // function had run as well.
    Frames(3);
    EXPECT_EQ(1, Global("calls").GetIntSafe());
    ASSERT_TRUE(OnEntity("b.Fade(1, 0, 0, function() { global calls = 99; });")) << Log();
    Frames(2);
    // Still 1 and not 99, so the fade of no time did not call its function.
    EXPECT_EQ(1, Global("calls").GetIntSafe());
}

// The function may delete its own billboard, start another fade or fail: the frame goes on.
TEST_F(TextsBind, AFadeFunctionMayDeleteItsBillboardOrFail) {
    // A step of 1 ends both fades below in the same single update, so one function deletes and the
    // other fails while the billboards are being updated.
    m_project->Clock().Delta(1);
    ASSERT_TRUE(OnEntity("b.Fade(1, 0, 1, function() { this.Graphics.Billboards.Delete(\"glow\");"
                         " this.Graphics.Billboards.glow.Fade(0, 1, 1, function() {}); });"
                         "x = this.Graphics.Billboards.Create(\"spare\");"
                         "x.Fade(1, 0, 1, function() { x = null; x.Fail(); });"))
        << Log();
    // The log is cleared so that whatever it holds afterwards must come from the functions run by
    // the next update.
    m_log.Clear();
    Frames(1);
    EXPECT_EQ(nullptr, m_entity->Graphics().Billboards().Get(qv_string("glow")));
    // Only spare is left: its failing function does not cost it its place in the list.
    EXPECT_EQ(1u, m_entity->Graphics().Billboards().Count());
    EXPECT_NE("", Log());
    // Later updates must also pass without the deleted billboard.
    Frames(2);
    EXPECT_EQ(1u, m_entity->Graphics().Billboards().Count());
}

// In the last case Fade is stored on the graphics component and called from there, so its `this`
// is an object of another type. That is refused with the same message as a missing object.
TEST_F(TextsBind, FadeChecksItsParameters) {
    struct Case {
        char const* call;
        char const* message;
    } const cases[] = {
        {"b.Fade(1, 0, 2);", "expecting 4 param(s)\n"},
        {"b.Fade(1, \"0\", 2, function() {});", "expecting param 1 as float or int\n"},
        {"b.Fade(1, 0, 2, null);", "expecting param 3 as function\n"},
        {"f = b.Fade; m = this.Graphics; m.f = f; m.f(1, 0, 2, function() {});", "Pointer is NULL\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(OnEntity(c.call));
        EXPECT_TRUE(Logged(c.message)) << Log();
    }
}

TEST_F(TextsBind, TextPropertiesTakeTheirKinds) {
    // The caption is set again before WordWrap, because the writes of other kinds in between would
    // upset the line count.
    ASSERT_TRUE(OnEntity("global f0 = t.Font; t.Font = 3; t.Font = \"grid\"; global f1 = t.Font;"
                         "t.Size = 20; t.Caption = \"hello world\"; global w = t.Width; global h = t.Height;"
                         "t.Caption = 4.2; global c1 = t.Caption; t.Caption = 42; global c2 = t.Caption;"
                         "t.Caption = {1}; t.Caption = \"hello world\"; t.WordWrap = 100;"
                         "global lines = t.NbLines; t.NbLines = 3; t.Width = 1;"
                         "t.Color = {1, 0.5, 0, 1}; global col = t.Color; t.Position = Vector(1, 2, 3);"
                         "global pos = t.Position; t.Smooth = 1; global sm = t.Smooth; t.Smooth = 0.5;"
                         "t.Size = \"big\"; global size = t.Size; global ww = t.WordWrap;"))
        << Log();
    EXPECT_STREQ("", Global("f0").GetCStringSafe("?"));
    EXPECT_STREQ("grid", Global("f1").GetCStringSafe(""));
    // Eleven characters of 10 each.
    EXPECT_FLOAT_EQ(110, Global("w").GetFloatSafe());
    EXPECT_FLOAT_EQ(20, Global("h").GetFloatSafe());
    // The float 4.2 leaves the caption as it was and logs nothing.
    EXPECT_STREQ("hello world", Global("c1").GetCStringSafe(""));
    EXPECT_STREQ("", Global("c2").GetCStringSafe("?"));
    // The 110 wide caption does not fit in 100 and breaks at its space. The count stays 2 because
    // NbLines can't be written.
    EXPECT_EQ(2, Global("lines").GetIntSafe());
    EXPECT_FLOAT_EQ(0.5f, Vector("col")->y());
    EXPECT_EQ(3, Vector("pos")->z());
    EXPECT_EQ(1, Global("sm").GetIntSafe());
    // The size from the start survives the write of "big".
    EXPECT_FLOAT_EQ(20, Global("size").GetFloatSafe());
    EXPECT_FLOAT_EQ(100, Global("ww").GetFloatSafe());
    EXPECT_EQ((std::vector<std::string>{"Bad parameter for Font on qv_ent_gra_text caption\n",
                                        "wrong number of value(s)\n", "Property not settable\n",
                                        "Property not settable\n",
                                        "Bad parameter for Smooth on qv_ent_gra_text caption\n",
                                        "Bad parameter for Size on qv_ent_gra_text caption\n"}),
              m_log.Messages());
}

TEST_F(TextsBind, TruncateStartCutsTheCaptionToAWidth) {
    // The first cut allows 200, more than the 110 that the caption needs, so nothing is removed.
    // The second allows 80, which is eight characters.
    ASSERT_TRUE(OnEntity("t.Font = \"grid\"; t.Size = 20; t.Caption = \"hello world\";"
                         "t.TruncateStart(200); global same = t.Caption; t.TruncateStart(80);"
                         "global cut = t.Caption; global fits = t.Width <= 80;"))
        << Log();
    EXPECT_STREQ("hello world", Global("same").GetCStringSafe(""));
    // The dots count towards the width: three dots and five letters are eight characters, exactly
    // 80, so the limit itself still fits.
    EXPECT_STREQ("...world", Global("cut").GetCStringSafe(""));
    EXPECT_EQ(1, Global("fits").GetIntSafe());
    EXPECT_FALSE(OnEntity("t.TruncateStart();"));
    EXPECT_TRUE(Logged("expecting 1 param(s)\n"));
    EXPECT_FALSE(OnEntity("t.TruncateStart(\"a\");"));
    EXPECT_TRUE(Logged("expecting param 0 as float or int\n"));
}

// Fonts are a data kind that the folder's index loads and its Cook writes in the cooked form.
TEST_F(TextsBind, TheFontsFolderLoadsAndCooksFonts) {
    // The cooked files are sent to a folder under the test's own root, where the comparison below
    // finds them by platform, kind and name.
    qv::data.CookPath(qv_string((m_root + "cooked/").c_str()));
    ASSERT_TRUE(Script("f = Data.Fonts[\"grid\"]; global kind = typeName(f); global name = f.Name;"
                       "Data.Fonts.Cook(\"grid\", \"iphone\", 1.0);"))
        << Log();
    EXPECT_STREQ("qv_dat_font", Global("kind").GetCStringSafe(""));
    EXPECT_STREQ("grid", Global("name").GetCStringSafe(""));
    // SetUp wrote the font in the cooked form already, so loading and cooking it must give back
    // the same bytes.
    EXPECT_EQ(qv_test::ReadFile(m_root + "data/fonts/grid"), qv_test::ReadFile(m_root + "cooked/iphone/fonts/grid"));
}

TEST_F(TextsBind, ADeletedComponentAnswersPointerIsNull) {
    // The globals keep the script objects of both components past the deletion, so that the
    // scripts below still have something to call.
    ASSERT_TRUE(OnEntity("global keep = b; global keepText = t;")) << Log();
    m_entity->Graphics().Billboards().Delete(qv_string("glow"));
    m_entity->Graphics().Texts().Delete(qv_string("caption"));
    Frames(1);
    // A read and a write through deleted components each log a message, and the script still
    // succeeds.
    EXPECT_TRUE(Script("global s = keep.Size; keepText.Caption = \"x\";"));
    EXPECT_EQ(GM_NULL, Global("s").m_type);
    EXPECT_EQ((std::vector<std::string>{"Pointer is NULL\n", "Pointer is NULL\n"}), m_log.Messages());
    // A method call on a deleted component, in contrast, ends the script.
    EXPECT_FALSE(Script("keep.Fade(1, 0, 1, function() {});"));
    EXPECT_TRUE(Logged("Pointer is NULL\n"));
}

}  // namespace
