// Captions and billboards on real OpenGL (Mesa under the fixture's Xvfb), in the sample's baked
// font whose pages are alpha-only textures. The camera at the origin looks along +Y; on the
// portrait layer world +Z shows to the left and world +X downwards, so a caption upright along
// Z reads from the bottom of the layer up, its glyphs' tops to the left.

#include "gl_render_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "CBillboardSceneNode.h"
#include "core/qv_entity.h"
#include "core/qv_scene.h"
#include "graphics/qv_ent_gra_billboard.h"
#include "graphics/qv_ent_gra_text.h"
#include "sample_bundle.h"

namespace {

using qv_test::Rgba;

class GLTextTest : public gl_test::GLRenderTest {
protected:
  void SetUp() override {
    GLRenderTest::SetUp();
    std::string source = std::string(std::getenv("QV_SOURCE_DIR")) + "/data/";
    std::filesystem::create_directories(m_root + "data/textures/caption");
    for (char const* file : {"fonts/caption", "textures/caption/page0", "textures/caption/page0.1",
                             "textures/caption/page1", "textures/caption/page1.1", "textures/glow",
                             "textures/glow.1"})
      qv_test::WriteFile(m_root + "data/" + file, qv_test::ReadFile(source + file));
    m_scene = Scene("night");
    Eye(m_scene, "eye", 0, 0, 0);
    m_sign = m_scene->Entities().Create(qv_string("sign"), nullptr);
    m_sign->Graphics().Root()->setPosition(irr::core::vector3df(0, 20, 0));
  }

  void TearDown() override {
    m_scene->Entities().DeleteAllElements();
    qv::data.Fonts().Purge();
    GLRenderTest::TearDown();
  }

  qv_ent_gra_text* Caption(char const* text, float r, float g, float b) {
    qv_ent_gra_text* caption = m_sign->Graphics().Texts().Create(qv_string("caption"), nullptr);
    caption->Font("caption");
    caption->Size(6);
    caption->Caption(text);
    caption->Color(r, g, b, 1);
    return caption;
  }

  // The pixels of the layer that differ from the black background.
  std::vector<std::pair<int, int>> Lit() {
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < m_gl.Height(); ++y)
      for (int x = 0; x < m_gl.Width(); ++x) {
        Rgba p = m_gl.Pixel(x, y);
        if (p.r > 40 || p.g > 40 || p.b > 40) lit.push_back({x, y});
      }
    return lit;
  }

  qv_scene* m_scene = nullptr;
  qv_entity* m_sign = nullptr;
};

TEST_F(GLTextTest, ACaptionShowsInItsColourOnAlphaOnlyPages) {
  Caption("HI", 1, 0.5f, 0);
  Frame();
  std::vector<std::pair<int, int>> lit = Lit();
  ASSERT_GT(lit.size(), 100u) << "the caption drew nothing";
  // Only where the glyphs' ink is, in the caption's colour: orange, never black or white.
  int inked = 0;
  for (auto [x, y] : lit) {
    Rgba p = m_gl.Pixel(x, y);
    EXPECT_LE(p.b, 10) << x << ", " << y;
    EXPECT_GE(p.r + 8, 2 * p.g) << x << ", " << y;
    inked += p.r > 200 ? 1 : 0;
  }
  EXPECT_GT(inked, 50);
  EXPECT_EQ(m_gl.Pixel(0, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_FALSE(m_log.Contains("Could not")) << m_log.Text();
}

// The glyphs lean: along a stroke upright in the font (the I), the top lies further along the
// reading direction than the bottom, by a fifth of the line height over the whole line.
TEST_F(GLTextTest, ACaptionIsSlantedAlongItsReadingDirection) {
  Caption("I", 1, 1, 1);
  Frame();
  std::vector<std::pair<int, int>> lit = Lit();
  ASSERT_GT(lit.size(), 30u);
  int left = m_gl.Width(), right = 0;
  for (auto [x, y] : lit) {
    left = std::min(left, x);
    right = std::max(right, x);
  }
  // Glyph tops are to the left, reading goes up the layer.
  double topY = 0, bottomY = 0;
  int tops = 0, bottoms = 0;
  int band = std::max(1, (right - left) / 5);
  for (auto [x, y] : lit) {
    if (x <= left + band) topY += y, ++tops;
    if (x >= right - band) bottomY += y, ++bottoms;
  }
  ASSERT_GT(tops, 0);
  ASSERT_GT(bottoms, 0);
  EXPECT_GT(bottomY / bottoms - topY / tops, 2.0) << "top " << topY / tops << " bottom " << bottomY / bottoms;
}

// A billboard faces the camera with its top colour along its up axis (world Z: the layer's left)
// and its bottom colour at the other end; its alpha-only texture lets the colours show.
TEST_F(GLTextTest, ABillboardShowsItsColoursUprightAndFades) {
  qv_ent_gra_billboard* glow = m_sign->Graphics().Billboards().Create(qv_string("glow"), nullptr);
  glow->Size(12, 12);
  glow->TopColor(1, 0, 0, 1);
  glow->BottomColor(0, 0, 1, 1);
  glow->Transparency(0);
  Frame();
  std::vector<std::pair<int, int>> lit = Lit();
  ASSERT_GT(lit.size(), 100u);
  int left = m_gl.Width(), right = 0, centreY = 0;
  for (auto [x, y] : lit) {
    left = std::min(left, x);
    right = std::max(right, x);
    centreY += y;
  }
  centreY /= int(lit.size());
  Rgba top = m_gl.Pixel(left + 2, centreY), bottom = m_gl.Pixel(right - 2, centreY);
  EXPECT_GT(top.r, 200) << top;
  EXPECT_LT(top.b, 50) << top;
  EXPECT_GT(bottom.b, 200) << bottom;
  EXPECT_LT(bottom.r, 50) << bottom;

  glow->Texture(qv_string("glow"));
  glow->TopColor(0, 1, 0, 1);
  glow->BottomColor(0, 1, 0, 1);
  glow->Transparency(2);
  Frame();
  Rgba centre = m_gl.Pixel((left + right) / 2, centreY);
  EXPECT_GT(centre.g, 200) << centre;
  EXPECT_LT(centre.r, 30) << centre;

  // Half way the texture's alpha is halved: half the green over the black.
  m_project->Clock().Delta(1);
  glow->Fade(1, 0, 2, nullptr);
  m_sign->Graphics().Update();
  Frame();
  Rgba half = m_gl.Pixel((left + right) / 2, centreY);
  EXPECT_NEAR(half.g, 126, 8) << half;
  m_project->Clock().Delta(1);
  m_sign->Graphics().Update();
  Frame();
  EXPECT_EQ(m_gl.Pixel((left + right) / 2, centreY), (Rgba{0, 0, 0, 255}));
}

}  // namespace

namespace {

// The sample game in its window: the meadow's score caption at the top, counting the touches,
// and a lantern glowing on either side, fading out and in.
class SampleMeadow : public gl_test::GLRenderTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_TRUE(m_gl.Ready()) << "no display: the xvfb fixture did not run";
    std::filesystem::copy(std::string(std::getenv("QV_SOURCE_DIR")) + "/data", m_root + "data",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    qv_test::FreeKioskPort(m_root + "data/");
    qv::data.GLLayer(&m_gl.Layer());
    qv::data.LandscapeSign(-1);
    ASSERT_NE(MakeProject("brindle"), nullptr);
  }

  // Pixels of the window (landscape, as the player sees it) in the caption's gold.
  int Gold(int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgba p = m_gl.WindowPixel(x, y);
        count += p.r > 150 && p.g > 100 && p.b < 100 ? 1 : 0;
      }
    return count;
  }

  qv_ent_gra_text* Score() {
    qv_entity* board = m_project->Scenes().Get(qv_string("meadow"))->Entities().Get(qv_string("scoreboard"));
    return board ? board->Graphics().Texts().Get(qv_string("score")) : nullptr;
  }
};

TEST_F(SampleMeadow, ShowsTheScoreCaptionAndTheFadingLanterns) {
  Frame();
  ASSERT_NE(Score(), nullptr);
  EXPECT_STREQ(static_cast<char const*>(Score()->Caption()), "clicks: 0");
  int width = m_gl.WindowWidth(), height = m_gl.WindowHeight();
  int caption = Gold(0, 0, width, height / 2);
  EXPECT_GT(caption, 200) << "no caption at the top";
  EXPECT_GT(Gold(0, height / 3, width / 4, 2 * height / 3), 100) << "no lantern on the left";
  EXPECT_GT(Gold(3 * width / 4, height / 3, width, 2 * height / 3), 100) << "no lantern on the right";

  // Three touches later the caption says so; the left lantern has faded out after 1.5 s.
  gmMachine* machine = m_project->Script().Machine();
  machine->GetGlobals()->Set(machine, "clicks", gmVariable(3));
  qv_entity* lantern = m_project->Scenes().Get(qv_string("meadow"))->Entities().Get(qv_string("lantern_left"));
  ASSERT_NE(lantern, nullptr);
  for (int frame = 0; frame < 1000 && lantern->Graphics().Billboards().Get(qv_string("glow"))->TopColor().w() > 0.05f;
       ++frame)
    Frame();
  EXPECT_STREQ(static_cast<char const*>(Score()->Caption()), "clicks: 3");
  EXPECT_LT(Gold(0, height / 3, width / 4, 2 * height / 3), 20) << "the left lantern did not fade";
  EXPECT_GT(Gold(0, 0, width, height / 2), 200);
}

}  // namespace
