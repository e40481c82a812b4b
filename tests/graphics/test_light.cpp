// Lights under the null driver: the defaults of a new light, its light data, the direction taken
// from the node's absolute forward axis, and a light without a node.

#include "../core/project_fixture.h"
#include "graphics/qv_ent_gra_light.h"

namespace {

using irr::core::vector3df;

class LightTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_NE(MakeProject(), nullptr);
    m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
    m_entity = m_scene->Entities().Create(qv_string("lamp"), nullptr);
    // The scene is drawn only through a camera; drawing registers the light.
    m_scene->Entities().Create(qv_string("eye"), nullptr)->Graphics().Cameras().Create(qv_string("c"), nullptr);
    m_light = m_entity->Graphics().Lights().Create(qv_string("sun"), nullptr);
  }

  irr::video::SLight const& Data() { return m_light->Node()->getLightData(); }

  qv_scene* m_scene = nullptr;
  qv_entity* m_entity = nullptr;
  qv_ent_gra_light* m_light = nullptr;
};

TEST_F(LightTest, StartsAsAWhitePointLightOfRadiusHundred) {
  EXPECT_EQ(m_light->Radius(), 100);
  EXPECT_EQ(m_light->FallOff(), 45);
  EXPECT_EQ(m_light->Type(), 0);
  // Shines white, while the copy scripts read is still zero.
  EXPECT_EQ(Data().DiffuseColor.r, 1);
  EXPECT_EQ(Data().DiffuseColor.b, 1);
  qv_vector& diffuse = m_light->DiffuseColor();
  EXPECT_EQ(diffuse.x() + diffuse.y() + diffuse.z() + diffuse.w(), 0);
  EXPECT_EQ(Data().Attenuation, vector3df(0, 0.01f, 0));
  EXPECT_EQ(m_light->Node()->getParent(), m_entity->Graphics().Root());
}

TEST_F(LightTest, WritesItsLightDataDirectly) {
  m_light->DiffuseColor(1, 0, 0, 1);
  EXPECT_EQ(m_light->DiffuseColor().x(), 1);
  EXPECT_EQ(Data().DiffuseColor.g, 0);
  m_light->DiffuseColor(0.5f);
  EXPECT_EQ(m_light->DiffuseColor().w(), 0.5f);
  EXPECT_EQ(Data().DiffuseColor.a, 0.5f);
  m_light->Radius(200);
  EXPECT_EQ(m_light->Radius(), 200);
  EXPECT_EQ(Data().Attenuation, vector3df(0, 0.01f, 0));  // the radius alone
  m_light->Attenuation(1, 2, 3);
  EXPECT_EQ(Data().Attenuation, vector3df(1, 2, 3));
  m_light->Type(7);
  EXPECT_EQ(m_light->Type(), 7);
  m_light->OuterCone(30);
  m_light->InnerCone(10);
  m_light->AmbientColor(0.1f, 0.2f, 0.3f, 0.4f);
  m_light->SpecularColor(0.5f, 0.6f, 0.7f, 0.8f);
  EXPECT_EQ(m_light->OuterCone(), 30);
  EXPECT_EQ(m_light->InnerCone(), 10);
  EXPECT_EQ(Data().AmbientColor.b, 0.3f);
  EXPECT_EQ(Data().SpecularColor.r, 0.5f);
}

TEST_F(LightTest, ShinesAlongTheAbsoluteForwardAxisAndSitsAtTheAbsolutePosition) {
  m_light->Type(irr::video::ELT_SPOT);
  m_light->Position(0, 0, 5);
  m_entity->Graphics().Root()->setPosition(vector3df(1, 2, 3));
  m_entity->Graphics().Root()->setRotation(vector3df(0, 0, 90));  // forward turns to -X
  Frame();
  EXPECT_NEAR(Data().Direction.X, -1, 1e-6);
  EXPECT_NEAR(Data().Direction.Y, 0, 1e-6);
  EXPECT_NEAR(Data().Direction.Z, 0, 1e-6);
  EXPECT_NEAR(Data().Position.X, 1, 1e-5);
  EXPECT_NEAR(Data().Position.Y, 2, 1e-5);
  EXPECT_NEAR(Data().Position.Z, 8, 1e-5);

  // The light's own forward axis counts too, and a scale does not stretch the direction.
  m_light->Forward(0, 0, -1);
  m_entity->Graphics().Scale(3, 3, 3);
  Frame();
  EXPECT_NEAR(Data().Direction.Z, -1, 1e-6);
}

TEST_F(LightTest, WithoutANodeSettersDoNothingAndGettersReadTheirDefaults) {
  qv_ent_gra_light bare;
  bare.Radius(5);
  bare.Type(2);
  EXPECT_EQ(bare.Radius(), 1);
  EXPECT_EQ(bare.OuterCone(), 1);
  EXPECT_EQ(bare.InnerCone(), 1);
  EXPECT_EQ(bare.FallOff(), 1);
  EXPECT_EQ(bare.Type(), 0);
  bare.Forward(1, 0, 0);
  EXPECT_EQ(bare.Forward().Length(), 0);
  // Only the light's own diffuse colour is kept.
  bare.DiffuseColor(0.25f);
  EXPECT_EQ(bare.DiffuseColor().y(), 0.25f);
}

}  // namespace
