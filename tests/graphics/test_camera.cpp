// Cameras under the null driver: the Part's worked projections for the landscape and portrait
// screens, the orthogonal volume, the view taken from the node's rows, the pick ray and
// Get3DPoint, the axis setters and the list of cameras that the window draws.

#include <cmath>

#include "../core/project_fixture.h"
#include "CCameraSceneNode.h"
#include "CSceneCollisionManager.h"
#include "graphics/qv_ent_gra_camera.h"

namespace {

using irr::core::vector3df;

constexpr float kDegree = 0.0174532924f;

class CameraTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_NE(MakeProject(), nullptr);
    m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
    m_entity = m_scene->Entities().Create(qv_string("eye"), nullptr);
  }

  qv_ent_gra_camera* Camera(char const* name) {
    return m_entity->Graphics().Cameras().Create(qv_string(name), nullptr);
  }

  static void ExpectVector(qv_vector const& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x(), x, tolerance) << "x";
    EXPECT_NEAR(v.y(), y, tolerance) << "y";
    EXPECT_NEAR(v.z(), z, tolerance) << "z";
    EXPECT_EQ(v.w(), 0);
  }
  static void ExpectVector(vector3df const& v, float x, float y, float z) {
    EXPECT_NEAR(v.X, x, 1e-4);
    EXPECT_NEAR(v.Y, y, 1e-4);
    EXPECT_NEAR(v.Z, z, 1e-4);
  }

  qv_scene* m_scene = nullptr;
  qv_entity* m_entity = nullptr;
};

TEST_F(CameraTest, StartsWithThePartsDefaultsInTheWindowsList) {
  qv_ent_gra_camera* camera = Camera("main");
  EXPECT_EQ(camera->Fov(), 60);
  EXPECT_EQ(camera->NearClip(), 1);
  EXPECT_EQ(camera->FarClip(), 4000);
  EXPECT_EQ(camera->Orthogonal(), 0);
  EXPECT_EQ(camera->PostFX(), 0);
  ExpectVector(camera->Viewport(), 0, 0, 0);
  ExpectVector(camera->Forward(), 0, 1, 0);
  ASSERT_EQ(m_project->Graphics().Window().Cameras().Count(), 1u);
  EXPECT_EQ(m_project->Graphics().Window().Cameras().Get(0u), camera);
  m_entity->m_deletePending = true;
  Frame();
  EXPECT_EQ(m_project->Graphics().Window().Cameras().Count(), 0u);
}

TEST_F(CameraTest, ProjectsTheWorkedExamplesOfBothScreens) {
  struct Case {
    int sign;
    float x1, x2, y1, y2;
    float fieldOfView;  // the surface's vertical one, degrees
    float aspect;
  } const cases[] = {
      {-1, 0, 1, 0, 1, 60, 1.4375f},
      {+1, 0, 1, 0, 1, 60, 1.4375f},
      {0, 0, 1, 0, 1, 86.25f, 0.695652f},
      // Half the height: a0 = 2 W / H.
      {0, 0, 1, 0, 0.5f, 60 / 1.3913f, 1.3913f},
  };
  qv_ent_gra_camera* camera = Camera("main");
  for (Case const& c : cases) {
    qv::data.LandscapeSign(c.sign);
    camera->Viewport(c.x1, c.x2, c.y1, c.y2);
    Frame();
    EXPECT_EQ(camera->Node()->LandscapeSign, c.sign);
    EXPECT_NEAR(camera->Node()->getFOV(), c.fieldOfView * kDegree, 1e-4) << c.sign;
    EXPECT_NEAR(camera->Node()->getAspectRatio(), c.aspect, 1e-4) << c.sign;
  }
}

TEST_F(CameraTest, TakesEffectAtItsNextFrameAndOrthogonalSizesTheVolume) {
  qv::data.LandscapeSign(-1);
  qv_ent_gra_camera* camera = Camera("main");
  Frame();
  camera->Fov(30);
  EXPECT_NEAR(camera->Node()->getFOV(), 60 * kDegree, 1e-4);
  Frame();
  EXPECT_NEAR(camera->Node()->getFOV(), 30 * kDegree, 1e-4);

  camera->Orthogonal(5);
  EXPECT_EQ(camera->Orthogonal(), 1);
  Frame();
  // Width f = k x Fov, height fv = f / a: the volume in scene units.
  irr::core::matrix4 expected;
  expected.buildProjectionMatrixOrthoLH(1.4375f * 30, 30, 1, 4000);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(camera->Node()->getProjectionMatrix()[i], expected[i], 1e-6) << i;
}

TEST_F(CameraTest, ADescriptionWithoutAspectRatioGivesTheDefault) {
  Describe("projects", "flat", "<?xml version=\"1.0\"?>\n<project aspectratio=\"0\"/>\n");
  qv::projects->DeleteAllElements();
  ASSERT_NE(MakeProject("flat"), nullptr);
  m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
  m_entity = m_scene->Entities().Create(qv_string("eye"), nullptr);
  qv::data.LandscapeSign(-1);
  qv_ent_gra_camera* camera = Camera("main");
  Frame();
  EXPECT_NEAR(camera->Node()->getAspectRatio(), 1.4375f, 1e-4);
  EXPECT_TRUE(std::isfinite(camera->Node()->getProjectionMatrix()[0]));
}

TEST_F(CameraTest, LooksAlongItsAbsoluteForwardWithTheUpOfItsSign) {
  qv_ent_gra_camera* camera = Camera("main");
  m_entity->Graphics().Root()->setPosition(vector3df(1, 2, 3));
  m_entity->Graphics().Root()->setRotation(vector3df(0, 0, 90));  // right to +Y, forward to -X
  camera->Node()->setTarget(vector3df(100, 100, 100));
  camera->Node()->setUpVector(vector3df(1, 1, 1));
  struct Case {
    int sign;
    vector3df up;
  } const cases[] = {{-1, vector3df(0, -1, 0)}, {1, vector3df(0, 1, 0)}, {0, vector3df(0, 0, 1)}};
  for (Case const& c : cases) {
    qv::data.LandscapeSign(c.sign);
    Frame();
    ExpectVector(camera->Node()->getTarget(), 0, 2, 3);
    ExpectVector(camera->Node()->getUpVector(), c.up.X, c.up.Y, c.up.Z);
  }
}

TEST_F(CameraTest, ThePickRayMapsTheLandscapePictureOntoTheLayer) {
  qv_ent_gra_camera* camera = Camera("main");
  qvirr::CCameraSceneNode* node = camera->Node();
  irr::core::dimension2d<irr::u32> const viewport(320, 480);
  irr::scene::SViewFrustum const* f = node->getViewFrustum();
  struct Case {
    int sign;
    int x, y;
    vector3df end;
  };
  qv::data.LandscapeSign(-1);
  Frame();
  Case const cases[] = {
      {-1, 480, 0, f->getFarRightDown()},  // dx = 1, dy = 1
      {-1, 0, 320, f->getFarLeftUp()},     // dx = 0, dy = 0
      {-1, 0, 0, f->getFarRightUp()},
      {0, 320, 480, f->getFarRightDown()},
      {0, 0, 0, f->getFarLeftUp()},
  };
  for (Case const& c : cases) {
    node->LandscapeSign = c.sign;
    irr::core::line3d<irr::f32> ray = qvirr::CSceneCollisionManager::getRayFromScreenCoordinates(
        irr::core::position2d<irr::s32>(c.x, c.y), node, viewport);
    ExpectVector(ray.start, f->cameraPosition.X, f->cameraPosition.Y, f->cameraPosition.Z);
    ExpectVector(ray.end, c.end.X, c.end.Y, c.end.Z);
  }
  // No camera, or no viewport: a zero line.
  irr::core::line3d<irr::f32> none = qvirr::CSceneCollisionManager::getRayFromScreenCoordinates(
      irr::core::position2d<irr::s32>(1, 1), nullptr, viewport);
  EXPECT_EQ(none.start, vector3df(0, 0, 0));
  EXPECT_EQ(none.end, vector3df(0, 0, 0));
}

TEST_F(CameraTest, Get3DPointIsTheFarPointUnderTheWholePixel) {
  qv::data.LandscapeSign(-1);
  qv_ent_gra_camera* camera = Camera("main");
  camera->FarClip(100);
  Frame();
  qv_vector middle = camera->Get3DPoint(240.7f, 160.2f);
  // The middle of the landscape picture is straight ahead, at the far distance.
  ExpectVector(middle, 0, 100, 0, 1e-3f);
  qv_vector truncated = camera->Get3DPoint(240, 160);
  ExpectVector(truncated, middle.x(), middle.y(), middle.z());
  // The landscape picture's top-left is the layer's top-right: the far corner toward the
  // entity's -X (the picture's up on the layer) and -Z (the layer's right).
  qv_vector corner = camera->Get3DPoint(0, 0);
  vector3df const farRightUp = camera->Node()->getViewFrustum()->getFarRightUp();
  ExpectVector(corner, farRightUp.X, farRightUp.Y, farRightUp.Z);
  EXPECT_LT(corner.x(), 0);
  EXPECT_LT(corner.z(), 0);
}

TEST_F(CameraTest, AxisSettersRebuildAnOrthonormalNode) {
  qv_ent_gra_camera* camera = Camera("main");
  m_log.Clear();
  camera->Forward(0, 2, 0);
  ExpectVector(camera->Forward(), 0, 1, 0);
  ExpectVector(camera->Right(), 1, 0, 0);
  ExpectVector(camera->Up(), 0, 0, 1);

  camera->Up(1, 0, 1);  // keeps Right as its hint
  float const h = std::sqrt(0.5f);
  ExpectVector(camera->Up(), h, 0, h);
  ExpectVector(camera->Forward(), 0, 1, 0);
  ExpectVector(camera->Right(), h, 0, -h);

  camera->Right(0, 0, 1);  // keeps Forward
  ExpectVector(camera->Right(), 0, 0, 1);
  ExpectVector(camera->Up(), -1, 0, 0);
  ExpectVector(camera->Forward(), 0, 1, 0);

  camera->Position(4, 5, 6);
  ExpectVector(camera->Position(), 4, 5, 6);
  ExpectVector(camera->Forward(), 0, 1, 0);

  // Forward parallel to the Up it keeps: the other two rows collapse, nothing is reported.
  camera->Forward(-1, 0, 0);
  ExpectVector(camera->Right(), 0, 0, 0);
  ExpectVector(camera->Up(), 0, 0, 0);
  EXPECT_EQ(m_log.Text(), "");
}

}  // namespace
