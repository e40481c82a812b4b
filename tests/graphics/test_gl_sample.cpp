// The sample game's walker on real OpenGL: its mesh and textures come through its manifest, it
// is drawn lit and textured, its pixels move as it walks, and a touch makes it wave until
// "AnimEnd" sets it walking again.

#include "gl_render_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "graphics/qv_ent_gra_mesh.h"

namespace {

using qv_test::Rgba;

class SampleWalker : public gl_test::GLRenderTest {
protected:
  // The repository's data folder is the bundle's; the project's own description is run.
  void SetUp() override {
    proj_test::ProjectTest::SetUp();
    ASSERT_TRUE(m_gl.Ready()) << "no display: the xvfb fixture did not run";
    char const* source = std::getenv("QV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::filesystem::copy(std::string(source) + "/data", m_root + "data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    qv::data.GLLayer(&m_gl.Layer());
    qv::data.LandscapeSign(-1);
    ASSERT_NE(MakeProject("brindle"), nullptr);
    qv_scene* meadow = m_project->Scenes().Get(qv_string("meadow"));
    ASSERT_NE(meadow, nullptr);
    m_walker = meadow->Entities().Get(qv_string("walker"));
    ASSERT_NE(m_walker, nullptr);
    m_body = m_walker->Graphics().Meshes().Get(qv_string("body"));
    ASSERT_NE(m_body, nullptr);
  }

  void TearDown() override {
    GLRenderTest::TearDown();
    qv::data.Meshes().Purge();
  }

  // The cloth's blue, lit: blue well above red and green.
  static bool Cloth(Rgba p) { return p.b > p.r + 40 && p.b > p.g + 20; }

  // Where the cloth shows on the layer, as one number, and how many pixels show it.
  unsigned long ClothPrint(int& count) {
    unsigned long print = 0;
    count = 0;
    for (int y = 0; y < m_gl.Height(); ++y)
      for (int x = 0; x < m_gl.Width(); ++x)
        if (Cloth(m_gl.Pixel(x, y))) {
          ++count;
          print = print * 31 + unsigned(y * m_gl.Width() + x);
        }
    return print;
  }

  qv_entity* m_walker = nullptr;
  qv_ent_gra_mesh* m_body = nullptr;
};

TEST_F(SampleWalker, IsLitTexturedAnimatedAndWavesAtATouch) {
  ASSERT_NE(m_body->Node()->getMesh(), nullptr);
  EXPECT_STREQ(static_cast<char const*>(m_body->Mesh()), "hero");
  EXPECT_NE(m_body->Node()->getMaterial(0).getTexture(0), nullptr);
  EXPECT_NE(m_body->Node()->getMaterial(1).getTexture(0), nullptr);
  EXPECT_EQ(m_body->SelfIllum(), 1);
  EXPECT_GT(m_body->AnimationSpeed(), 0);
  qv_ent_gra_mesh* hat = m_walker->Graphics().Meshes().Get(qv_string("hat"));
  ASSERT_NE(hat, nullptr);
  EXPECT_NE(hat->Node()->getParent(), m_walker->Graphics().Root());

  for (int i = 0; i < 5; ++i) Frame();
  int before = 0, after = 0;
  unsigned long first = ClothPrint(before);
  EXPECT_GT(before, 100);
  float const frame = m_body->AnimationFrame();
  for (int i = 0; i < 20; ++i) Frame();
  unsigned long second = ClothPrint(after);
  EXPECT_GT(after, 100);
  EXPECT_NE(first, second);
  EXPECT_NE(frame, m_body->AnimationFrame());

  // A touch: the wave's frames without looping, and sparks from the hand.
  gmVariable result;
  m_project->CallFunction("Touched", result, m_project->User(), false);
  EXPECT_EQ(m_body->AnimationLoop(), 0);
  EXPECT_FLOAT_EQ(m_body->AnimationStartFrame(), 40);
  ASSERT_NE(m_body->ParticleSystem(), nullptr);
  EXPECT_GT(m_body->ParticleSystem()->getParticles().size(), 0u);
  // The wave ends within a second of the walker's 24 frames a second; then it walks again.
  for (int i = 0; i < 90 && m_body->AnimationLoop() == 0; ++i) Frame();
  EXPECT_EQ(m_body->AnimationLoop(), 1);
  EXPECT_FLOAT_EQ(m_body->AnimationEndFrame(), 40);
  EXPECT_TRUE(m_log.Contains("brindle: walker walks on after frame 60")) << m_log.Text();
}

}  // namespace
