// Mesh components on real OpenGL: an animated mesh drawn as its component posed it, its pixels
// changing from one frame to the next; a texture on its material; and a node with solid and
// transparent materials accepted by both passes.

#include "gl_render_fixture.h"

#include "graphics/qv_ent_gra_mesh.h"
#include "qvmesh.h"

namespace {

using qv_test::Rgba;

// A red bar 20 long along X, 1 deep, 4 high, at the origin, on a joint that turns a quarter turn
// about Z from frame 0 to 40; its second buffer is a small box above it. A white plate of two
// buffers to texture. The texture variant of the tests is 1.
char const kMeshes[] =
    "mesh bar\n"
    "joint pivot - 0 0 0\n"
    "box pivot 0 0 0 20 1 4 1 0 0 1\n"
    "buffer\n"
    "box pivot 0 0 4 2 1 2 0 0 1 1\n"
    "key pivot turn 0 0 0 1 0\n"
    "key pivot turn 40 0 0 1 90\n"
    "mesh plate\n"
    "joint pivot - 0 0 0\n"
    "box pivot 0 0 0 20 1 20 1 1 1 1\n"
    "buffer\n"
    "box pivot 0 0 12 2 1 2 1 1 1 1\n"
    "variants 1\n"
    "texture green 2 2 32 0 solid 0 1 0 1\n";

class GLMeshes : public gl_test::GLRenderTest {
protected:
  void SetUp() override {
    GLRenderTest::SetUp();
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(qvmesh::Build(kMeshes, m_root + "data/", written, error)) << error;
    m_scene = Scene("room");
    Eye(m_scene, "eye", 0, -30, 0);
    qv_entity* entity = m_scene->Entities().Create(qv_string("bar"), nullptr);
    m_mesh = entity->Graphics().Meshes().Create(qv_string("body"), nullptr);
    m_mesh->Mesh("bar");
    m_mesh->SelfIllum(1);
    m_mesh->BackFaceCulling(0);
  }

  void TearDown() override {
    GLRenderTest::TearDown();
    qv::data.Meshes().Purge();
  }

  // Pixels of the layer that show the bar's red, along the layer's middle column.
  int RedPixels() {
    int count = 0;
    for (int y = 0; y < m_gl.Height(); ++y)
      if (m_gl.Pixel(m_gl.Width() / 2, y).Near(Rgba{255, 0, 0, 255}, 8)) ++count;
    return count;
  }

  qv_scene* m_scene = nullptr;
  qv_ent_gra_mesh* m_mesh = nullptr;
};

TEST_F(GLMeshes, TheAnimatedMeshRendersAndItsPixelsChangeBetweenFrames) {
  m_mesh->AnimationSpeed(0.001f);
  Frame();  // the bind pose: the bar lies across the picture
  int across = RedPixels();
  EXPECT_GT(across, 100);
  m_mesh->AnimationFrame(39);
  Frame();  // drawn in the last frame, so posed in this one: turned nearly end-on to the camera
  int endOn = RedPixels();
  EXPECT_GT(endOn, 0);
  EXPECT_LT(endOn, across / 4);
  m_mesh->AnimationFrame(20);
  Frame();
  int half = RedPixels();
  EXPECT_GT(half, endOn);
  EXPECT_LT(half, across);
  EXPECT_FALSE(m_log.Contains("Could not")) << m_log.Text();
}

TEST_F(GLMeshes, ATextureShowsOnItsMaterialAndBothPassesTakeTheNode) {
  m_mesh->Mesh("plate");
  m_mesh->SelfIllum(1);
  m_mesh->BackFaceCulling(0);
  m_mesh->Texture(qv_string("green"));
  Frame();
  EXPECT_EQ(RedPixels(), 0);
  EXPECT_TRUE(m_gl.Pixel(m_gl.Width() / 2, m_gl.Height() / 2).Near(Rgba{0, 255, 0, 255}, 8))
      << m_gl.Pixel(m_gl.Width() / 2, m_gl.Height() / 2);
  EXPECT_EQ(m_mesh->OnScreen(), 1);
  m_mesh->Node()->getMaterial(1).MaterialType = irr::video::EMT_TRANSPARENT_ADD_COLOR;
  Frame();
  EXPECT_EQ(m_mesh->OnScreen(), 2);
  // Behind the camera: culled in both passes.
  m_mesh->Position(0, -60, 0);
  Frame();
  EXPECT_EQ(m_mesh->OnScreen(), 0);
}

}  // namespace
