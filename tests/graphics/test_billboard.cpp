// Billboards: the node's quad facing the camera upright along its own axis, sizes and colours,
// materials and textures, and fades stepped by an injected frame time.

#include <gtest/gtest.h>

#include "CBillboardSceneNode.h"
#include "core/qv_entity.h"
#include "core/qv_scene.h"
#include "font_fixture.h"
#include "CCameraSceneNode.h"
#include "graphics/qv_ent_gra_billboard.h"
#include "graphics/qv_ent_gra_camera.h"

namespace {

using irr::core::vector3df;

class BillboardTest : public font_test::FontTest {
protected:
  void SetUp() override {
    FontTest::SetUp();
    m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
    m_entity = m_scene->Entities().Create(qv_string("lamp"), nullptr);
    m_billboard = m_entity->Graphics().Billboards().Create(qv_string("glow"), nullptr);
    ASSERT_NE(m_billboard->Node(), nullptr);
  }

  irr::scene::ISceneManager* Manager() { return m_scene->Graphics().SceneManager(); }

  // The four corners as the node draws them for a camera at `from` looking at `at`.
  irr::video::S3DVertex const* Corners(vector3df from, vector3df at) {
    Manager()->addCameraSceneNode(nullptr, from, at);
    m_billboard->Node()->updateAbsolutePosition();
    m_billboard->Node()->render();
    return m_billboard->Node()->Vertices();
  }

  float Alpha() { return m_billboard->TopColor().w(); }

  qv_scene* m_scene = nullptr;
  qv_entity* m_entity = nullptr;
  qv_ent_gra_billboard* m_billboard = nullptr;
};

TEST_F(BillboardTest, ANewBillboardIsTenByTenWhiteAndBlendedByItsAlpha) {
  irr::video::SMaterial& material = m_billboard->Node()->getMaterial(0);
  EXPECT_EQ(material.MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  EXPECT_FALSE(material.Lighting);
  EXPECT_FLOAT_EQ(material.MaterialTypeParam, 1.0f / 255.0f);
  EXPECT_EQ(m_billboard->Size().x(), 10);
  EXPECT_EQ(m_billboard->Size().y(), 10);
  EXPECT_EQ(m_billboard->Visible(), 1);
  EXPECT_EQ(m_billboard->Node()->getParent(), m_entity->Graphics().Root());
  irr::video::SColor top, bottom;
  m_billboard->Node()->getColor(top, bottom);
  EXPECT_EQ(top, irr::video::SColor(255, 255, 255, 255));
  EXPECT_EQ(m_billboard->Texture().Size(), 0u);
}

TEST_F(BillboardTest, SizesColoursAndMaterials) {
  m_billboard->Size(0, 5);
  EXPECT_EQ(m_billboard->Size().x(), 1);
  EXPECT_EQ(m_billboard->Size().y(), 5);
  EXPECT_EQ(m_billboard->Node()->getBoundingBox().MaxEdge, vector3df(5, 5, 5));

  m_billboard->TopColor(1, 1, 1, 1.5f);
  m_billboard->BottomColor(0.5f, -1, 2, 1);
  EXPECT_FLOAT_EQ(m_billboard->TopColor().w(), 1.5f);
  irr::video::SColor top, bottom;
  m_billboard->Node()->getColor(top, bottom);
  EXPECT_EQ(top.getAlpha(), 126u);
  EXPECT_EQ(bottom, irr::video::SColor(255, 127, 0, 254));

  struct Mode {
    int mode;
    irr::video::E_MATERIAL_TYPE type;
  } const modes[] = {{0, irr::video::EMT_SOLID}, {3, irr::video::EMT_SOLID},
                     {1, irr::video::EMT_TRANSPARENT_ADD_COLOR}, {-1, irr::video::EMT_TRANSPARENT_ADD_COLOR},
                     {2, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL}};
  for (Mode const& m : modes) {
    m_billboard->Transparency(m.mode);
    EXPECT_EQ(m_billboard->Node()->getMaterial(0).MaterialType, m.type) << m.mode;
  }
  m_billboard->BackFaceCulling(0);
  EXPECT_EQ(m_billboard->BackFaceCulling(), 0);
  m_billboard->BackFaceCulling(7);
  EXPECT_EQ(m_billboard->BackFaceCulling(), 1);

  m_billboard->Texture(qv_string("spark"));
  EXPECT_STREQ(static_cast<char const*>(m_billboard->Texture()), "spark");
  EXPECT_EQ(m_billboard->Node()->getMaterial(0).TextureLayer[3].TextureWrapU, irr::video::ETC_CLAMP_TO_EDGE);
  EXPECT_TRUE(qv::data.Textures().Get(qv_string("spark"))->InUse());
  m_billboard->Texture(qv_string(""));
  EXPECT_EQ(m_billboard->Texture().Size(), 0u);
  EXPECT_EQ(qv::data.Textures().Get(qv_string("spark")), nullptr);
  m_billboard->Texture(qv_string("spark"));
  m_billboard->Texture(0);
  EXPECT_EQ(m_billboard->Texture().Size(), 0u);
}

// The quad turns about the billboard's own up axis to face the camera: seen along +Y with up Z,
// corner 0 is the lower right.
TEST_F(BillboardTest, TheQuadFacesTheCameraUprightAlongItsOwnUp) {
  m_billboard->Size(4, 2);
  m_billboard->Position(1, 2, 3);
  // The entity's turn does not turn the up axis.
  m_entity->Graphics().Root()->setRotation(vector3df(0, 90, 0));
  m_entity->Graphics().Root()->updateAbsolutePosition();
  irr::video::S3DVertex const* v = Corners(vector3df(0, -100, 0), vector3df(0, 0, 0));
  vector3df pos = m_billboard->Node()->getAbsolutePosition();
  EXPECT_TRUE(v[0].Pos.equals(pos + vector3df(2, 0, -1)));
  EXPECT_TRUE(v[1].Pos.equals(pos + vector3df(2, 0, 1)));
  EXPECT_TRUE(v[2].Pos.equals(pos + vector3df(-2, 0, 1)));
  EXPECT_TRUE(v[3].Pos.equals(pos + vector3df(-2, 0, -1)));
  EXPECT_TRUE(v[0].Normal.equals(vector3df(0, -1, 0)));

  m_billboard->Up(1, 0, 0);
  EXPECT_EQ(m_billboard->Up().x(), 1);
  v = Corners(vector3df(0, -100, 0), vector3df(0, 0, 0));
  EXPECT_TRUE(v[1].Pos.equals(pos + vector3df(1, 0, -2)));
  // Looking along the up axis: h falls back to (up.y, up.x, up.z).
  m_billboard->Up(0, 3, 0);
  v = Corners(pos - vector3df(0, 50, 0), pos);
  EXPECT_TRUE(v[0].Pos.equals(pos + vector3df(-2, 0, 1)));
}

// Through the engine's own camera the axes show mirrored; the quad turns so that its texture's
// right-bottom corner (0) still shows at the right-bottom of the picture, and it faces the camera.
TEST_F(BillboardTest, ThroughTheEnginesCameraThePictureShowsUnmirrored) {
  qv_entity* eye = m_scene->Entities().Create(qv_string("eye"), nullptr);
  qv_ent_gra_camera* camera = eye->Graphics().Cameras().Create(qv_string("view"), nullptr);
  m_billboard->Position(0, 20, 0);
  for (int sign : {0, -1, 1}) {
    qv::data.LandscapeSign(sign);
    camera->Update();
    camera->Node()->updateAbsolutePosition();
    camera->Node()->render();
    m_billboard->Node()->updateAbsolutePosition();
    m_billboard->Node()->render();
    irr::core::matrix4 const& view = camera->Node()->getViewMatrix();
    vector3df screen[4];
    for (int i = 0; i < 4; ++i) view.transformVect(screen[i], m_billboard->Node()->Vertices()[i].Pos);
    // Corner 0 (u 1, v 1) right of and below corner 2 (u 0, v 0), as texture space is.
    vector3df across = screen[0] - screen[2];
    vector3df side = screen[3] - screen[2];
    EXPECT_GT(side.X * across.Y - side.Y * across.X, 0) << "mirrored at landscape sign " << sign;
  }
}

// Fade(1, 0, 2) with frames of 0.5 s: 0.75, 0.5, 0.25, then the end value.
TEST_F(BillboardTest, AFadeStepsByTheProjectsFrameTime) {
  m_project->Clock().Delta(0.5);
  m_billboard->TopColor(0.2f, 0.4f, 0.6f, 1);
  m_billboard->Fade(1, 0, 2, nullptr);
  std::vector<float> alphas;
  for (int frame = 0; frame < 5; ++frame) {
    m_entity->Graphics().Update();
    alphas.push_back(Alpha());
  }
  EXPECT_EQ(alphas, (std::vector<float>{0.75f, 0.5f, 0.25f, 0, 0}));
  EXPECT_FLOAT_EQ(m_billboard->BottomColor().w(), 0);
  EXPECT_FLOAT_EQ(m_billboard->TopColor().y(), 0.4f);

  m_billboard->Fade(0, 1, 0, nullptr);
  m_entity->Graphics().Update();
  EXPECT_EQ(Alpha(), 0);
  m_billboard->Fade(1, 0, 10, nullptr);
  m_entity->Graphics().Update();
  m_billboard->Fade(0, 1, 1, nullptr);
  m_entity->Graphics().Update();
  EXPECT_FLOAT_EQ(Alpha(), 0.5f);
}

TEST_F(BillboardTest, DeletingGivesTheTextureBackAndRemovesTheNode) {
  m_billboard->Texture(qv_string("spark"));
  irr::scene::ISceneNode* root = m_entity->Graphics().Root();
  EXPECT_EQ(root->getChildren().size(), 1u);
  m_entity->Graphics().Billboards().Delete(qv_string("glow"));
  m_entity->Graphics().Update();
  EXPECT_EQ(m_entity->Graphics().Billboards().Count(), 0u);
  EXPECT_EQ(root->getChildren().size(), 0u);
  EXPECT_EQ(qv::data.Textures().Get(qv_string("spark")), nullptr);
}

}  // namespace
