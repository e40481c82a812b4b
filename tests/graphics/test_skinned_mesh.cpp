// The skinned mesh: key clean-up at finalize, key evaluation between and beyond keys, the
// joint matrices with the joint's own scale, weights, software skinning, shared animation and
// the node copies that share a skeleton.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CSkinnedMesh.h"
#include "graphics/qv_pro_graphics.h"
#include "log_capture.h"
#include "os.h"
#include "skeleton_fixture.h"

namespace {

using namespace skel_test;

TEST(SkinnedMesh, ArmPosesBetweenKeysAsComputedIndependently) {
  Arm arm;
  struct Case {
    float frame;
    float angle;  // of each joint, from the keys: 0 at frame 0, 90 at frame 10
  } const cases[] = {{0, 0}, {2.5f, 22.5f}, {5, 45}, {10, 90}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.frame);
    Pose(arm.mesh, c.frame);
    vector3df elbow = Turned(vector3df(1, 0, 0), c.angle);
    ExpectNear(arm.elbow->GlobalAnimatedMatrix.getTranslation(), elbow);
    ExpectNear(arm.Vertex(0), Turned(vector3df(0.5f, 0, 0), c.angle));
    ExpectNear(arm.Vertex(1), elbow + Turned(vector3df(0.5f, 0, 0), 2 * c.angle));
    vector3df onShoulder = Turned(vector3df(1.2f, 0, 0), c.angle);
    vector3df onElbow = elbow + Turned(vector3df(0.2f, 0, 0), 2 * c.angle);
    ExpectNear(arm.Vertex(2), onShoulder * (2.0f / 3) + onElbow * (1.0f / 3));
  }
  // Posing again at an earlier frame gives the same pose: every pass assigns before it adds.
  Pose(arm.mesh, 5);
  Pose(arm.mesh, 5);
  ExpectNear(arm.Vertex(1), Turned(vector3df(1, 0, 0), 45) + Turned(vector3df(0.5f, 0, 0), 90));
}

TEST(SkinnedMesh, JointScaleShapesOnlyItsOwnSkinAndStretchesItsChildsOffset) {
  Arm arm;
  arm.mesh.animateMesh(0, 1);
  arm.shoulder->Animatedscale = vector3df(2, 2, 2);
  arm.mesh.buildAll_LocalAnimatedMatrices();
  arm.mesh.buildAll_GlobalAnimatedMatrices(0, 0);
  arm.mesh.skinJoints(true);
  ExpectNear(arm.Vertex(0), vector3df(1, 0, 0));
  ExpectNear(arm.elbow->GlobalAnimatedMatrix.getTranslation(), vector3df(2, 0, 0));
  ExpectNear(arm.Vertex(1), vector3df(2.5f, 0, 0));
  // The child keeps its own size and turn: its axes stay unit length.
  ExpectNear(arm.elbow->GlobalAnimatedMatrix.getScale(), vector3df(1, 1, 1));

  // A full-weight step leaves the scale alone; a half-weight step moves it halfway to the keys.
  arm.mesh.animateMesh(3, 1);
  ExpectNear(arm.shoulder->Animatedscale, vector3df(2, 2, 2));
  ScaleKey(arm.mesh, arm.elbow, 10, vector3df(3, 3, 3));
  arm.elbow->Animatedscale = vector3df(1, 1, 1);
  arm.mesh.animateMesh(3, 0.5f);
  ExpectNear(arm.elbow->Animatedscale, vector3df(2, 2, 2));
  ExpectNear(arm.shoulder->Animatedscale, vector3df(2, 2, 2));
  arm.mesh.animateMesh(7, 0);
  arm.mesh.animateMesh(7, -1);
  ExpectNear(arm.elbow->Animatedscale, vector3df(2, 2, 2));
}

TEST(SkinnedMesh, FinalizePadsAndCleansKeys) {
  qvirr::CSkinnedMesh mesh;
  SJoint* a = AddJoint(mesh, nullptr, "a", vector3df(0, 0, 0));
  SJoint* b = AddJoint(mesh, a, "b", vector3df(0, 1, 0));
  PositionKey(mesh, a, 10, vector3df(1, 0, 0));
  PositionKey(mesh, a, 20, vector3df(1, 0, 0));
  PositionKey(mesh, a, 30, vector3df(1, 0, 0.0000005f));
  PositionKey(mesh, a, 40, vector3df(2, 0, 0));
  PositionKey(mesh, b, 5, vector3df(0, 0, 0));
  PositionKey(mesh, b, 5, vector3df(9, 9, 9));
  PositionKey(mesh, b, 8, vector3df(0, 0, 1));
  RotationKey(mesh, b, 0, 10);
  RotationKey(mesh, b, 1, 10);
  RotationKey(mesh, b, 2, 10);
  mesh.finalize();
  EXPECT_TRUE(mesh.hasAnimation());
  EXPECT_FLOAT_EQ(mesh.getAnimationLength(), 40);
  EXPECT_EQ(mesh.getFrameCount(), 40u);
  // a: the middle of three equal values goes (20: 30 lies within 0.000001), a copy at 0 in front.
  std::vector<float> frames;
  for (irr::u32 i = 0; i < a->PositionKeys.size(); ++i) frames.push_back(a->PositionKeys[i].frame);
  EXPECT_EQ(frames, (std::vector<float>{0, 10, 30, 40}));
  // b: the second key of frame 5 goes; copies at 0 and at the length.
  frames.clear();
  for (irr::u32 i = 0; i < b->PositionKeys.size(); ++i) frames.push_back(b->PositionKeys[i].frame);
  EXPECT_EQ(frames, (std::vector<float>{0, 5, 8, 40}));
  ExpectNear(b->PositionKeys[1].position, vector3df(0, 0, 0));
  // Equal quaternions: the middle one goes, the last is copied to the length.
  ASSERT_EQ(b->RotationKeys.size(), 3u);
  EXPECT_FLOAT_EQ(b->RotationKeys[1].frame, 2);
  EXPECT_FLOAT_EQ(b->RotationKeys[2].frame, 40);
  EXPECT_TRUE(mesh.getRootJoints().size() == 1 && mesh.getRootJoints()[0] == a);
}

TEST(SkinnedMesh, KeyEvaluationInBothModesAndBeyondTheKeys) {
  qvirr::CSkinnedMesh mesh;
  SJoint* a = AddJoint(mesh, nullptr, "a", vector3df(7, 0, 0));
  PositionKey(mesh, a, 10, vector3df(0, 0, 0));
  PositionKey(mesh, a, 20, vector3df(10, 0, 0));
  SJoint* b = AddJoint(mesh, nullptr, "b", vector3df(0, 3, 0));
  RotationKey(mesh, b, 0, 30);
  mesh.finalize();
  // Keys 0 (copy of 10), 10 and 20; a frame at or before the first key gives its value.
  struct Case {
    float frame;
    float linear;
    float constant;
  } const cases[] = {{0, 0, 0}, {10, 0, 0}, {15, 5, 10}, {20, 10, 10}, {12, 2, 10}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.frame);
    mesh.setInterpolationMode(irr::scene::EIM_LINEAR);
    mesh.animateMesh(c.frame, 1);
    EXPECT_NEAR(a->Animatedposition.X, c.linear, 1e-5f);
    mesh.setInterpolationMode(irr::scene::EIM_CONSTANT);
    mesh.animateMesh(c.frame, 1);
    EXPECT_NEAR(a->Animatedposition.X, c.constant, 1e-5f);
  }
  // Beyond every key the position falls back to the bind offset; the rotation keeps its value.
  mesh.setInterpolationMode(irr::scene::EIM_LINEAR);
  mesh.animateMesh(25, 1);
  ExpectNear(a->Animatedposition, vector3df(7, 0, 0));
  EXPECT_NEAR(b->Animatedrotation.Z, TurnZ(30).Z, 1e-6f);
  // The local animated matrix: the rotation keys' turn with the bind offset, for a joint
  // without position keys.
  mesh.buildAll_LocalAnimatedMatrices();
  ExpectNear(b->LocalAnimatedMatrix.getTranslation(), vector3df(0, 3, 0));
  vector3df x(1, 0, 0);
  b->LocalAnimatedMatrix.rotateVect(x);
  ExpectNear(x, Turned(vector3df(1, 0, 0), 30));
}

TEST(SkinnedMesh, WeightsAreNormalisedAndBadOnesRedirectedWithAWarning) {
  qv_test::LogCapture log;
  qv_gra_logger* logger = new qv_gra_logger(nullptr);
  qvirr::Printer::setLogger(logger);
  qvirr::CSkinnedMesh mesh;
  SJoint* a = AddJoint(mesh, nullptr, "a", vector3df(0, 0, 0));
  SJoint* b = AddJoint(mesh, a, "b", vector3df(1, 0, 0));
  AddBuffer(mesh, {vector3df(0, 0, 0), vector3df(1, 0, 0), vector3df(2, 0, 0), vector3df(3, 0, 0)});
  Weigh(mesh, a, 0, 1, 0.5f);
  Weigh(mesh, b, 0, 1, 0.25f);
  Weigh(mesh, a, 0, 2, 0.75f);
  Weigh(mesh, b, 0, 2, 0.25f);
  Weigh(mesh, a, 0, 3, 0);
  Weigh(mesh, b, 3, 0, 1);
  Weigh(mesh, b, 0, 9, 1);
  mesh.finalize();
  qvirr::Printer::setLogger(nullptr);
  logger->drop();
  EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Skinned Mesh: Weight buffer id too large\n",
                                                      "Skinned Mesh: Weight vertex id too large\n"}));
  // 0.5 : 0.25 becomes 2/3 : 1/3; 0.75 + 0.25 is exactly 1 and stays; 0 goes; the two bad
  // weights pull vertex 0 of buffer 0, half each.
  ASSERT_EQ(a->Weights.size(), 2u);
  EXPECT_FLOAT_EQ(a->Weights[0].strength, 2.0f / 3);
  EXPECT_FLOAT_EQ(a->Weights[1].strength, 0.75f);
  ASSERT_EQ(b->Weights.size(), 4u);
  EXPECT_FLOAT_EQ(b->Weights[0].strength, 1.0f / 3);
  EXPECT_FLOAT_EQ(b->Weights[1].strength, 0.25f);
  for (irr::u32 i = 2; i < 4; ++i) {
    EXPECT_EQ(b->Weights[i].buffer_id, 0);
    EXPECT_EQ(b->Weights[i].vertex_id, 0u);
    EXPECT_FLOAT_EQ(b->Weights[i].strength, 0.5f);
  }
}

TEST(SkinnedMesh, WeightsOnAMeshWithoutVerticesAreDropped) {
  qvirr::CSkinnedMesh mesh;
  SJoint* a = AddJoint(mesh, nullptr, "a", vector3df(0, 0, 0));
  Weigh(mesh, a, 0, 0, 1);
  mesh.finalize();
  EXPECT_EQ(a->Weights.size(), 0u);
  Pose(mesh, 0);
}

TEST(SkinnedMesh, StaticMeshesAndBindPoseSkinning) {
  qvirr::CSkinnedMesh still;
  AddBuffer(still, {vector3df(1, 2, 3)});
  still.finalize();
  EXPECT_FALSE(still.hasAnimation());
  EXPECT_TRUE(still.isStatic());
  EXPECT_FLOAT_EQ(still.getAnimationLength(), 0);
  still.skinMesh();
  ExpectNear(still.getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(1, 2, 3));
  EXPECT_EQ(still.getMesh(-1), &still);

  qvirr::CSkinnedMesh empty;
  empty.finalize();
  EXPECT_EQ(empty.getBoundingBox(), irr::core::aabbox3df(0, 0, 0, 0, 0, 0));

  // Weights but no keys: animated, length 0, skinned by the bind matrices (vertices stay).
  qvirr::CSkinnedMesh bound;
  SJoint* a = AddJoint(bound, nullptr, "a", vector3df(0, 0, 4));
  AddBuffer(bound, {vector3df(1, 0, 4), vector3df(0, 1, 4)});
  Weigh(bound, a, 0, 0, 1);
  Weigh(bound, a, 0, 1, 1);
  bound.finalize();
  EXPECT_TRUE(bound.hasAnimation());
  EXPECT_FLOAT_EQ(bound.getAnimationLength(), 0);
  bound.getMesh(3);
  ExpectNear(bound.getMeshBuffers()[0]->Vertices_Standard[1].Pos, vector3df(0, 1, 4));
}

TEST(SkinnedMesh, SharedAnimationNeedsEveryName) {
  Arm from;
  qvirr::CSkinnedMesh mesh;
  SJoint* shoulder = AddJoint(mesh, nullptr, "shoulder", vector3df(0, 0, 0));
  SJoint* hand = AddJoint(mesh, shoulder, "hand", vector3df(2, 0, 0));
  mesh.finalize();
  EXPECT_FALSE(mesh.useAnimationFrom(&from.mesh));
  EXPECT_EQ(qvirr::CSkinnedMesh::getAnimationSource(shoulder), from.shoulder);
  EXPECT_EQ(qvirr::CSkinnedMesh::getAnimationSource(hand), nullptr);
  EXPECT_TRUE(mesh.hasAnimation());
  mesh.getMesh(10);
  ExpectNear(hand->GlobalAnimatedMatrix.getTranslation(), Turned(vector3df(2, 0, 0), 90));
  ExpectNear(hand->LocalAnimatedMatrix.getTranslation(), vector3df(2, 0, 0));
}

TEST(SkinnedMesh, NodeCopiesShareTheSkeletonButNotTheVertices) {
  qvirr::CSkinnedMesh* source = new qvirr::CSkinnedMesh();
  // A mesh of its own on the heap, as the mesh data holds it.
  SJoint* root = AddJoint(*source, nullptr, "root", vector3df(0, 0, 0));
  AddBuffer(*source, {vector3df(1, 0, 0)});
  Weigh(*source, root, 0, 0, 1);
  RotationKey(*source, root, 0, 0);
  RotationKey(*source, root, 10, 90);
  source->finalize();
  qvirr::CSkinnedMesh* one = source->createNodeCopy();
  qvirr::CSkinnedMesh* two = one->createNodeCopy();
  source->drop();  // the copies keep it
  EXPECT_EQ(one->getAllJoints()[0], two->getAllJoints()[0]);
  EXPECT_NE(one->getMeshBuffers()[0], two->getMeshBuffers()[0]);
  Pose(*one, 10);
  Pose(*two, 0);
  ExpectNear(one->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(0, 1, 0));
  ExpectNear(two->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(1, 0, 0));
  one->drop();
  Pose(*two, 10);
  ExpectNear(two->getMeshBuffers()[0]->Vertices_Standard[0].Pos, vector3df(0, 1, 0));
  two->drop();
}

TEST(SkinnedMesh, HardwareSkinningPutsTheBindPoseBack) {
  Arm arm;
  Pose(arm.mesh, 10);
  EXPECT_TRUE(arm.mesh.setHardwareSkinning(true));
  ExpectNear(arm.Vertex(1), vector3df(1.5f, 0, 0));
  arm.mesh.skinMesh();
  ExpectNear(arm.Vertex(1), vector3df(1.5f, 0, 0));
  EXPECT_FALSE(arm.mesh.setHardwareSkinning(false));
}

TEST(SkinnedMesh, JointLookUps) {
  Arm arm;
  EXPECT_EQ(arm.mesh.getJointCount(), 2u);
  EXPECT_STREQ(arm.mesh.getJointName(1), "elbow");
  EXPECT_EQ(arm.mesh.getJointName(2), nullptr);
  EXPECT_EQ(arm.mesh.getJointNumber("elbow"), 1);
  EXPECT_EQ(arm.mesh.getJointNumber("knee"), -1);
  EXPECT_EQ(arm.mesh.getMeshType(), irr::scene::EAMT_SKINNED);
  EXPECT_EQ(arm.mesh.getMeshBuffer(1), nullptr);
  EXPECT_EQ(arm.mesh.createWeight(nullptr), nullptr);
  EXPECT_EQ(arm.mesh.createPositionKey(nullptr), nullptr);
}

}  // namespace
