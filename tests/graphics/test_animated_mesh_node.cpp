// The animated-mesh node: a node's own copy of an animated mesh's buffers, its float frame
// range, its on-screen count from registration, drawing without posing, and its bone nodes with
// the foreign nodes hung on them.

#include "node_fixture.h"

namespace {

using node_test::NodeTest;
using node_test::TurningMesh;
using skel_test::ExpectNear;
using skel_test::vector3df;

TEST_F(NodeTest, AnAnimatedMeshIsShownThroughACopyOfItsBuffers) {
  qvirr::CSkinnedMesh* source = TurningMesh();
  qvirr::CAnimatedMeshSceneNode* one = AddNode(source);
  qvirr::CAnimatedMeshSceneNode* two = AddNode(source);
  auto* a = static_cast<qvirr::CSkinnedMesh*>(one->getMesh());
  auto* b = static_cast<qvirr::CSkinnedMesh*>(two->getMesh());
  EXPECT_NE(a, source);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->getAllJoints()[0], source->getAllJoints()[0]);
  // The copies hold the source: the data file's reference can go.
  source->drop();
  skel_test::Pose(*a, 40);
  ExpectNear(a->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(0, 1, 0));
  ExpectNear(b->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(1, 0, 0));
  EXPECT_EQ(one->getMaterialCount(), 1u);
  EXPECT_FLOAT_EQ(one->getStartFrameF(), 0);
  EXPECT_FLOAT_EQ(one->getEndFrameF(), 40);

  // A mesh without animation is shown itself.
  qvirr::CSkinnedMesh* still = new qvirr::CSkinnedMesh();
  skel_test::AddBuffer(*still, {vector3df(0, 0, 0)});
  still->finalize();
  qvirr::CAnimatedMeshSceneNode* three = AddNode(still);
  EXPECT_EQ(three->getMesh(), still);
  still->drop();
}

TEST_F(NodeTest, FrameRangeInFloats) {
  qvirr::CSkinnedMesh* source = TurningMesh();
  qvirr::CAnimatedMeshSceneNode* node = AddNode(source);
  source->drop();
  node->setFrameLoop(-5.0f, 1000.0f);
  EXPECT_FLOAT_EQ(node->getStartFrameF(), 0);
  EXPECT_FLOAT_EQ(node->getEndFrameF(), 40);
  node->setCurrentFrame(12.5f);
  EXPECT_FLOAT_EQ(node->getFrameNr(), 12.5f);
  node->setCurrentFrame(99);
  EXPECT_FLOAT_EQ(node->getFrameNr(), 40);
  // Not put in order: a start above the end stays, and the frame goes to the start.
  node->setFrameLoop(30.0f, 10.0f);
  EXPECT_FLOAT_EQ(node->getStartFrameF(), 30);
  EXPECT_FLOAT_EQ(node->getEndFrameF(), 10);
  EXPECT_FLOAT_EQ(node->getFrameNr(), 30);
  node->setAnimationSpeed(30);
  EXPECT_EQ(node->getAnimationSpeed(), 30.0f);
  // The node's current mesh again: no copy, the range and materials back to the whole mesh.
  irr::scene::IAnimatedMesh* shown = node->getMesh();
  node->setMesh(shown);
  EXPECT_EQ(node->getMesh(), shown);
  EXPECT_FLOAT_EQ(node->getStartFrameF(), 0);
  EXPECT_FLOAT_EQ(node->getEndFrameF(), 40);
  // The clock does not move the frame.
  node->OnAnimate(5000);
  EXPECT_EQ(node->getLastAnimateTime(), 5000u);
  EXPECT_FLOAT_EQ(node->getFrameNr(), 30);
}

TEST_F(NodeTest, OnScreenCountComesFromRegistration) {
  qvirr::CSkinnedMesh* source = TurningMesh();
  qvirr::CAnimatedMeshSceneNode* node = AddNode(source);
  source->drop();
  Draw();
  EXPECT_EQ(node->getOnScreenCount(), 1u);
  // Behind the camera: culled.
  node->RelativeTransformation.setTranslation(vector3df(0, -50, 1));
  Draw();
  EXPECT_EQ(node->getOnScreenCount(), 0u);
  node->RelativeTransformation.setTranslation(vector3df(0, 0, 0));
  // A hidden node keeps its count and registers nothing.
  node->setOnScreenCount(7);
  node->setVisible(false);
  Draw();
  EXPECT_EQ(node->getOnScreenCount(), 7u);
}

TEST_F(NodeTest, DrawingNeverPosesTheMesh) {
  qvirr::CSkinnedMesh* source = TurningMesh();
  qvirr::CAnimatedMeshSceneNode* node = AddNode(source);
  source->drop();
  node->setCurrentFrame(40);
  node->setDebugDataVisible(irr::scene::EDS_SKELETON | irr::scene::EDS_HALF_TRANSPARENCY |
                            irr::scene::EDS_BBOX_BUFFERS);
  Draw();
  auto* shown = static_cast<qvirr::CSkinnedMesh*>(node->getMesh());
  ExpectNear(shown->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(1, 0, 0));
  // Asked to animate, the node poses at its current frame.
  node->getMeshForCurrentFrame(true);
  ExpectNear(shown->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(0, 1, 0));
}

TEST_F(NodeTest, BoneNodesFollowTheJointsAndSendForeignNodesHome) {
  qvirr::CSkinnedMesh* source = TurningMesh();
  qvirr::CAnimatedMeshSceneNode* arm = AddNode(source);
  qvirr::CAnimatedMeshSceneNode* other = AddNode(source);
  source->drop();
  EXPECT_EQ(arm->getJointCount(), 2u);
  irr::scene::IBoneSceneNode* tip = arm->getJointNode("tip");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(arm->getJointNode(1u), tip);
  EXPECT_EQ(arm->getJointNode("nose"), nullptr);
  EXPECT_EQ(tip->getParent(), arm->getJointNode("root"));
  other->setHomeNode(m_manager->getRootSceneNode());
  tip->addChild(other);

  // Posed at frame 40 the tip lies at (0, 1, 0); the bones follow once the joints are read.
  skel_test::Pose(*static_cast<qvirr::CSkinnedMesh*>(arm->getMesh()), 40);
  arm->animateJoints(true);
  Draw();
  ExpectNear(other->getAbsolutePosition(), vector3df(0, 1, 0));

  // Removing the arm sends the foreign node back to its home before the bones go.
  other->grab();
  arm->remove();
  EXPECT_EQ(other->getParent(), m_manager->getRootSceneNode());
  other->drop();
}

}  // namespace
