// Scene and entity graphics under the null driver: each scene's own scene manager with its
// ambient light and sky domes, the entity root that hides and scales its components, and the
// frame that draws a scene only through a camera.

#include "../core/project_fixture.h"
#include "graphics/qv_ent_gra_camera.h"
#include "graphics/qv_ent_gra_light.h"

namespace {

class SceneGraphicsTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_NE(MakeProject(), nullptr);
    m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
  }

  // Nodes of that type anywhere under the scene manager's root.
  int Count(irr::scene::ESCENE_NODE_TYPE type) {
    irr::core::array<irr::scene::ISceneNode*> nodes;
    m_scene->Graphics().SceneManager()->getSceneNodesFromType(type, nodes);
    return int(nodes.size());
  }

  qv_scene* m_scene = nullptr;
};

TEST_F(SceneGraphicsTest, EachSceneHasItsOwnManagerAndAmbientLight) {
  qv_scene* other = m_project->Scenes().Create(qv_string("other"), nullptr);
  irr::scene::ISceneManager* manager = m_scene->Graphics().SceneManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_NE(manager, other->Graphics().SceneManager());
  EXPECT_NE(manager, m_project->Graphics().Window().Device()->getSceneManager());
  EXPECT_EQ(m_project->Graphics().SceneGraphics().Count(), 2u);

  m_scene->Graphics().AmbientLight(0.2f, 0.2f, 0.2f);
  qv_vector ambient = m_scene->Graphics().AmbientLight();
  EXPECT_FLOAT_EQ(ambient.x(), 0.2f);
  EXPECT_EQ(ambient.w(), 0);
  EXPECT_FLOAT_EQ(manager->getAmbientLight().g, 0.2f);
  m_scene->Graphics().AmbientLight(qv_vector(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_FLOAT_EQ(manager->getAmbientLight().a, 0.4f);
}

TEST_F(SceneGraphicsTest, EverySkyDomeCallAddsAnUntexturedDomeForAnUnknownName) {
  m_log.Clear();
  m_scene->Graphics().SkyDome("clouds");
  m_scene->Graphics().SkyDome("clouds");
  EXPECT_EQ(Count(irr::scene::ESNT_SKY_DOME), 2);
  // The driver looked only at the textures it holds: no image file was asked for.
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(SceneGraphicsTest, TheEntityRootCarriesItsComponents) {
  qv_entity* entity = m_scene->Entities().Create(qv_string("hero"), nullptr);
  qv_ent_graphics& graphics = entity->Graphics();
  qv_ent_gra_camera* camera = graphics.Cameras().Create(qv_string("eye"), nullptr);
  qv_ent_gra_light* light = graphics.Lights().Create(qv_string("lamp"), nullptr);
  EXPECT_EQ(camera->Node()->getParent(), graphics.Root());
  EXPECT_EQ(light->Node()->getParent(), graphics.Root());
  EXPECT_EQ(graphics.Root()->getParent(), m_scene->Graphics().SceneManager()->getRootSceneNode());
  // A list returns the component of that name unchanged.
  EXPECT_EQ(graphics.Cameras().Create(qv_string("eye"), nullptr), camera);

  EXPECT_EQ(graphics.Visible(), 1);
  graphics.Visible(0);
  EXPECT_EQ(graphics.Visible(), 0);
  EXPECT_FALSE(camera->Node()->isTrulyVisible());
  graphics.Visible(2);
  EXPECT_EQ(graphics.Visible(), 1);
  graphics.Scale(2, 3, 4);
  EXPECT_EQ(graphics.Root()->getScale(), irr::core::vector3df(2, 3, 4));

  // Deleting the entity takes its nodes and its cameras out of the window's list.
  EXPECT_EQ(Count(irr::scene::ESNT_CAMERA), 1);
  entity->m_deletePending = true;
  Frame();
  EXPECT_EQ(Count(irr::scene::ESNT_CAMERA), 0);
  EXPECT_EQ(Count(irr::scene::ESNT_LIGHT), 0);
  EXPECT_EQ(m_project->Graphics().Window().Cameras().Count(), 0u);
  EXPECT_EQ(m_scene->Graphics().EntityGraphics().Count(), 0u);
}

TEST_F(SceneGraphicsTest, CamerasRunFromTheLastToTheFirstAndAsceneWithoutOneIsNotDrawn) {
  qv_entity* entity = m_scene->Entities().Create(qv_string("hero"), nullptr);
  qv_list<qv_ent_gra_camera>& cameras = entity->Graphics().Cameras();
  qv_ent_gra_camera* a = cameras.Create(qv_string("a"), nullptr);
  qv_ent_gra_camera* b = cameras.Create(qv_string("b"), nullptr);
  qv_ent_gra_camera* c = cameras.Create(qv_string("c"), nullptr);
  irr::scene::ISceneManager* manager = m_scene->Graphics().SceneManager();
  Frame();
  // Each camera becomes the active one in turn; the first created runs last.
  EXPECT_EQ(manager->getActiveCamera(), a->Node());
  a->Node()->setTarget(irr::core::vector3df(9, 9, 9));
  c->PostFX(1);
  b->PostFX(1);
  a->PostFX(1);
  Frame();
  EXPECT_EQ(manager->getActiveCamera(), a->Node());
  // Nobody drew the scene, so the node's view was not rebuilt from its rows.
  EXPECT_EQ(a->Node()->getTarget(), irr::core::vector3df(9, 9, 9));
}

}  // namespace
