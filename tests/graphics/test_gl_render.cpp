// Pictures on real OpenGL (Mesa under the fixture's Xvfb): the clear colour, textures of each
// format on a quad, lit and unlit surfaces and cameras' viewports. Stock Irrlicht nodes that
// the tests add show what the engine's parts do; every check reads the layer as the frame left
// it, before it was shown.

#include "gl_render_fixture.h"

#include "graphics/qv_dat_texture.h"
#include "graphics/qv_ent_gra_light.h"

namespace {

using gl_test::GLRenderTest;
using qv_test::Rgba;

Rgba const kBlack{0, 0, 0, 255};
Rgba const kRed{255, 0, 0, 255};
Rgba const kGreen{0, 255, 0, 255};

TEST_F(GLRenderTest, ClearsTheLayerWithTheBackgroundColour) {
  m_project->Graphics().Window().BackgroundColor(0.2f, 0.4f, 0.6f, 1.0f);
  Frame();
  ASSERT_EQ(m_gl.Frames(), 1);
  EXPECT_EQ(m_gl.Width(), 320);
  EXPECT_EQ(m_gl.Height(), 480);
  Rgba const expected{51, 102, 153, 255};
  for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, 479}, {319, 479}, {160, 240}})
    EXPECT_EQ(m_gl.Pixel(x, y), expected) << x << ", " << y;
}

TEST_F(GLRenderTest, EachTextureFormatGoesUpAsItLiesOnDisk) {
  struct Case {
    char const* name;
    int depth;
    std::string pixel;  // one pixel in GL order
    Rgba shown;
  } const cases[] = {
      {"red16", 16, std::string("\x01\xF8", 2), kRed},  // the word 0xF801: red 31, alpha 1
      {"rgba32", 32, std::string("\x0A\xC8\x1E\xFF", 4), Rgba{10, 200, 30, 255}},
      // Alpha only: the texel's colour reads white, so the quad's green vertex colour shows
      // (the alpha-channel material multiplies them, as for text and billboards).
      {"alpha8", 8, std::string("\xFF", 1), kGreen},
  };
  qv_scene* scene = Scene("room");
  Eye(scene, "eye", 0, -10, 0);
  for (Case const& c : cases) {
    std::string pixels;
    for (int i = 0; i < 16; ++i) pixels += c.pixel;
    CookedTexture(c.name, c.depth, 0, 4, 4, pixels);
    qv_dat_texture* texture = qv::data.Textures().Grab(qv_string(c.name), m_project);
    ASSERT_NE(texture->Texture(), nullptr) << c.name;
    EXPECT_EQ(texture->Width(), 4);
    irr::scene::IMeshSceneNode* quad = Quad(scene, irr::core::vector3df(0, 0, 0),
                                            c.depth == 8 ? irr::video::SColor(255, 0, 255, 0)
                                                         : irr::video::SColor(255, 255, 255, 255));
    quad->setMaterialTexture(0, texture->Texture());
    quad->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    Frame();
    EXPECT_EQ(m_gl.Pixel(160, 240), c.shown) << c.name;
    quad->remove();
    qv::data.Textures().Drop(qv_string(c.name), m_project);
  }
  EXPECT_FALSE(m_log.Contains("Could not")) << m_log.Text();
}

// The driver remembers which texture is bound: an upload behind its back must leave the binding
// as the driver knows it, or its next draw of the cached texture shows the new one.
TEST_F(GLRenderTest, AnUploadBetweenFramesKeepsTheTextureTheDriverDraws) {
  qv_scene* scene = Scene("room");
  Eye(scene, "eye", 0, -10, 0);
  CookedTexture("red", 32, 0, 1, 1, std::string("\xFF\x00\x00\xFF", 4));
  CookedTexture("green", 32, 0, 1, 1, std::string("\x00\xFF\x00\xFF", 4));
  qv_dat_texture* red = qv::data.Textures().Grab(qv_string("red"), m_project);
  irr::scene::IMeshSceneNode* quad = Quad(scene, irr::core::vector3df(0, 0, 0), irr::video::SColor(255, 255, 255, 255));
  quad->setMaterialTexture(0, red->Texture());
  Frame();
  EXPECT_EQ(m_gl.Pixel(160, 240), kRed);
  qv_dat_texture* green = qv::data.Textures().Grab(qv_string("green"), m_project);
  ASSERT_NE(green->Texture(), nullptr);
  Frame();
  EXPECT_EQ(m_gl.Pixel(160, 240), kRed);
  qv::data.Textures().Drop(qv_string("green"), m_project);
  qv::data.Textures().Drop(qv_string("red"), m_project);
}

TEST_F(GLRenderTest, ALightShinesAlongItsEntitysForwardAxis) {
  qv_scene* scene = Scene("room");
  Eye(scene, "eye", 0, -10, 0);
  // Two lit quads facing opposite ways: world -X shows at the layer's top, +X at its bottom.
  irr::video::SColor const white(255, 255, 255, 255);
  irr::scene::IMeshSceneNode* facingUp = Quad(scene, irr::core::vector3df(-10, 0, 0), white, 20, true);
  irr::scene::IMeshSceneNode* facingDown = Quad(scene, irr::core::vector3df(10, 0, 0), white, 20, true);
  facingDown->setRotation(irr::core::vector3df(180, 0, 0));
  (void)facingUp;
  qv_entity* lamp = scene->Entities().Create(qv_string("lamp"), nullptr);
  qv_ent_gra_light* light = lamp->Graphics().Lights().Create(qv_string("sun"), nullptr);
  light->Type(irr::video::ELT_DIRECTIONAL);
  light->DiffuseColor(1, 0, 0, 1);

  // Along +Y: the quad whose normal is -Y faces the light.
  Frame();
  EXPECT_EQ(m_gl.Pixel(160, 120), kBlack);
  EXPECT_EQ(m_gl.Pixel(160, 360), kRed);

  // The entity turned upside down: its forward axis is -Y and the other quad is lit.
  lamp->Graphics().Root()->setRotation(irr::core::vector3df(180, 0, 0));
  Frame();
  EXPECT_EQ(m_gl.Pixel(160, 120), kRed);
  EXPECT_EQ(m_gl.Pixel(160, 360), kBlack);
}

TEST_F(GLRenderTest, CamerasDrawTheirScenesIntoTheirViewportsTheFirstOnTop) {
  qv_scene* red = Scene("red");
  qv_scene* green = Scene("green");
  Quad(red, irr::core::vector3df(0, 0, 0), irr::video::SColor(255, 255, 0, 0));
  Quad(green, irr::core::vector3df(0, 0, 0), irr::video::SColor(255, 0, 255, 0));
  qv_ent_gra_camera* first = Eye(red, "eye", 0, -10, 0);
  qv_ent_gra_camera* second = Eye(green, "eye", 0, -10, 0);

  // Both whole: the first camera is drawn last, so its picture covers the other.
  Frame();
  EXPECT_EQ(m_gl.Pixel(10, 10), kRed);
  EXPECT_EQ(m_gl.Pixel(310, 470), kRed);

  first->Viewport(0, 0.5f, 0, 1);
  second->Viewport(0.5f, 1, 0, 1);
  Frame();
  EXPECT_EQ(m_gl.Pixel(10, 240), kRed);
  EXPECT_EQ(m_gl.Pixel(159, 240), kRed);
  EXPECT_EQ(m_gl.Pixel(160, 240), kGreen);
  EXPECT_EQ(m_gl.Pixel(310, 240), kGreen);

  // A viewport that truncates to no pixel draws nothing at all (not into the viewport the driver
  // had before).
  first->Viewport(0.5f, 0.501f, 0, 1);
  second->Viewport(0, 1, 0.5f, 0.501f);
  Frame();
  for (auto [x, y] : {std::pair{10, 10}, {160, 240}, {310, 470}}) EXPECT_EQ(m_gl.Pixel(x, y), kBlack);

  // A post-effects camera becomes the active one but draws nothing either.
  first->Viewport(0, 1, 0, 1);
  first->PostFX(1);
  Frame();
  EXPECT_EQ(m_gl.Pixel(160, 240), kBlack);
  EXPECT_EQ(red->Graphics().SceneManager()->getActiveCamera(), first->Node());
}

// The window shows the layer as a player holding the phone in landscape sees it: turned a
// quarter, the layer's top-left at the window's bottom-left; in the other landscape half a turn
// more, at the window's top-right.
TEST_F(GLRenderTest, TheWindowShowsTheLayerTurnedUpright) {
  qv_scene* scene = Scene("room");
  Quad(scene, irr::core::vector3df(0, 0, 0), irr::video::SColor(255, 255, 0, 0));
  // A marker: the quad seen through a corner of the layer, 32 x 48 pixels at its top-left.
  Eye(scene, "eye", 0, -10, 0)->Viewport(0, 0.1f, 0, 0.1f);
  struct Case {
    int sign;
    int x, y;  // where the marker's centre shows in the 480 x 320 window
  } const cases[] = {{-1, 24, 320 - 16}, {1, 480 - 24, 16}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.sign);
    qv::data.LandscapeSign(c.sign);
    Frame();
    ASSERT_EQ(m_gl.WindowWidth(), 480);
    ASSERT_EQ(m_gl.WindowHeight(), 320);
    EXPECT_EQ(m_gl.Pixel(16, 24), kRed);
    EXPECT_EQ(m_gl.Pixel(160, 240), kBlack);
    EXPECT_EQ(m_gl.WindowPixel(c.x, c.y), kRed);
    // The marker is 48 wide and 32 high in the window, and nothing else is red.
    int red = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 480; ++x) red += m_gl.WindowPixel(x, y) == kRed;
    EXPECT_EQ(red, 48 * 32);
  }
}

}  // namespace
