// Mesh components: loading and replacing meshes, the frame that the component moves itself with
// "AnimEnd" for non-looping animations, skinning only while drawn, joints that meshes follow,
// scale, measure and hang meshes on, particle bursts, and the materials.

#include "mesh_fixture.h"

#include "graphics/qv_dat_mesh.h"
#include "graphics/qv_dat_texture.h"
#include "skeleton_fixture.h"

namespace {

using mesh_test::MeshTest;
using skel_test::ExpectNear;
using skel_test::Turned;
using skel_test::vector3df;

void ExpectVector(qv_vector const& v, float x, float y, float z) { ExpectNear(v.Irrlicht(), vector3df(x, y, z)); }

// The elbow box's vertex 0, (2, -0.1, -0.1) at rest, posed with the elbow turned.
vector3df ElbowCorner(float degrees) { return vector3df(1, 0, 0) + Turned(vector3df(1, -0.1f, -0.1f), degrees); }

TEST_F(MeshTest, LoadingAMeshMakesItsJointsAndReplacingItRebindsThem) {
  qv_ent_gra_mesh* arm = AddMesh("arm");
  EXPECT_FALSE(arm->Node()->getMesh());
  EXPECT_EQ(&arm->Mesh(), &qv::NULLstring);
  EXPECT_FLOAT_EQ(arm->AnimationSpeed(), 0);
  EXPECT_EQ(arm->AnimationLoop(), 1);
  ExpectVector(arm->OriginalRight(), 0, 0, 0);

  arm->Mesh("arm");
  ASSERT_NE(arm->Node()->getMesh(), nullptr);
  EXPECT_STREQ(static_cast<char const*>(arm->Mesh()), "arm");
  ASSERT_EQ(arm->Joints().Count(), 2u);
  EXPECT_STREQ(static_cast<char const*>(arm->Joints().Get(0)->Name()), "shoulder");
  ExpectVector(arm->Joints().Get(1)->Scale(), 1, 1, 1);
  ExpectVector(arm->OriginalRight(), 0, 1, 0);
  ExpectVector(arm->OriginalPosition(), 0.5f, 0, 0);
  EXPECT_TRUE(arm->Node()->getMaterial(0).Lighting);
  EXPECT_TRUE(arm->Node()->getMaterial(1).NormalizeNormals);
  EXPECT_FLOAT_EQ(arm->AnimationEndFrame(), 40);

  // Another mesh: joints of the old names stay, unbound when the new skeleton lacks them.
  qv_ent_gra_mes_joint* elbow = arm->Joints().Get(1);
  arm->Mesh("hat");
  EXPECT_EQ(arm->Joints().Count(), 3u);
  EXPECT_EQ(elbow->Joint(), nullptr);
  EXPECT_NE(arm->Joints().Get(2)->Joint(), nullptr);
  // The arm data had no other user: it is gone from the folder.
  EXPECT_EQ(qv::data.Meshes().Get(qv_string("arm")), nullptr);
  // A file without a mesh: the node shows nothing, no joint stays bound.
  arm->Mesh("missing");
  EXPECT_EQ(arm->Node()->getMesh(), nullptr);
  EXPECT_EQ(arm->Joints().Get(2)->Joint(), nullptr);
  for (int i = 0; i < 3; ++i) Step();
}

TEST_F(MeshTest, AnimEndComesInEveryFrameThatPassesTheEnd) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  arm->AnimationLoop(0);
  arm->AnimationSpeed(30);
  EXPECT_EQ(arm->AnimationSpeed(), 30.0f);
  arm->AnimationFrame(38);
  Step();  // 39
  Step();  // 40: on the end, not past it
  EXPECT_TRUE(Notes().empty());
  EXPECT_FLOAT_EQ(arm->AnimationFrame(), 40);
  Step();  // past it: held at the end, called
  EXPECT_FLOAT_EQ(arm->AnimationFrame(), 40);
  EXPECT_EQ(Notes(), std::vector<std::string>{"note AnimEnd hero"});
  Step();
  Step();
  EXPECT_EQ(Notes().size(), 3u);
  // Speed 0 stops it.
  arm->AnimationSpeed(0);
  Step();
  EXPECT_EQ(Notes().size(), 3u);

  // A start frame equal to the end: every frame without looping; looping runs on past the end.
  arm->AnimationSpeed(30);
  arm->AnimationStartFrame(40);
  Step();
  Step();
  EXPECT_EQ(Notes().size(), 5u);
  arm->AnimationLoop(1);
  Step();
  EXPECT_FLOAT_EQ(arm->AnimationFrame(), 41);
  EXPECT_EQ(Notes().size(), 5u);
}

TEST_F(MeshTest, TheFrameWrapAlwaysEnds) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  arm->AnimationSpeed(30);
  Step(1.0 / 30.0);
  EXPECT_FLOAT_EQ(arm->AnimationFrame(), 1);
  // Far past the end: back into the range in one step.
  arm->AnimationFrame(40);
  Step(965.0 / 30.0);
  EXPECT_FLOAT_EQ(arm->AnimationFrame(), 5);
  // An end before the start holds the start frame.
  arm->AnimationEndFrame(10);
  arm->AnimationStartFrame(30);
  Step();
  EXPECT_FLOAT_EQ(arm->AnimationFrame(), 30);
}

TEST_F(MeshTest, SkinningWaitsForTheMeshToBeDrawnAndRunning) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  arm->AnimationFrame(20);
  // Speed 0: never skinned, the pose of loading (frame 0) stays.
  Step();
  Step();
  ExpectNear(VertexOf(arm, 1, 0), vector3df(2, -0.1f, -0.1f));
  // Running, but first drawn in this step: skinned from the next on.
  arm->AnimationSpeed(30);
  arm->Visible(0);
  Step();
  arm->Visible(1);
  arm->Node()->setOnScreenCount(0);
  Step();  // 22, not yet drawn before it
  ExpectNear(VertexOf(arm, 1, 0), vector3df(2, -0.1f, -0.1f));
  EXPECT_EQ(arm->OnScreen(), 1);
  Step();  // 23
  ExpectNear(VertexOf(arm, 1, 0), ElbowCorner(90.0f * 23 / 40));
  // Off screen: the last pose stays.
  arm->Position(0, -50, 0);
  Step();
  Step();
  EXPECT_EQ(arm->OnScreen(), 0);
  ExpectNear(VertexOf(arm, 1, 0), ElbowCorner(90.0f * 24 / 40));
}

TEST_F(MeshTest, JointsAreFollowedScaledAndMeasured) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  qv_ent_gra_mesh* other = AddMesh("other", "arm");
  qv_ent_gra_mesh* follower = AddMesh("follower", "hat");
  qv_ent_gra_mes_joint* shoulder = arm->Joints().Get(0);
  qv_ent_gra_mes_joint* elbow = arm->Joints().Get(1);
  // Unlinked joints keep zero frames.
  ExpectVector(*elbow->Position(), 0, 0, 0);
  follower->LinkToJoint(elbow);
  EXPECT_STREQ(static_cast<char const*>(follower->LinkToJoint()), "elbow");
  ExpectVector(*elbow->Position(), 1, 0, 0);
  arm->AnimationSpeed(30);
  other->AnimationSpeed(30);
  // The elbow grows on this mesh only: each mesh puts its own scale back before posing.
  elbow->Scale(2, 2, 2);
  Step();
  Step();  // frame 2 on both, skinned
  ExpectNear(VertexOf(arm, 1, 0), vector3df(1, 0, 0) + Turned(vector3df(2, -0.2f, -0.2f), 90.0f * 2 / 40));
  ExpectNear(VertexOf(other, 1, 0), ElbowCorner(90.0f * 2 / 40));
  ExpectVector(elbow->Scale(), 2, 2, 2);
  vector3df right = Turned(vector3df(1, 0, 0), 90.0f * 2 / 40) * 2;
  ExpectVector(*elbow->Right(), right.X, right.Y, right.Z);
  // The follower takes the joint's frame; the list updates it before the arm, so it shows the
  // frame the joint had at the end of the previous step.
  Step();
  ExpectVector(follower->Position(), 1, 0, 0);
  ExpectVector(follower->Right(), right.X, right.Y, right.Z);
  // Moved to the shoulder: the elbow keeps its last frame, the shoulder follows.
  right = Turned(vector3df(1, 0, 0), 90.0f * 3 / 40) * 2;
  follower->LinkToJoint(shoulder);
  Step();
  ExpectVector(*elbow->Right(), right.X, right.Y, right.Z);
  ExpectVector(follower->Position(), 0, 0, 0);
  EXPECT_EQ(elbow->Linked(), 0);
  EXPECT_EQ(shoulder->Linked(), 1);

  // The girth of twelve rays that leave the mesh at the origin: 24 sin(pi/12).
  EXPECT_NEAR(elbow->Mensuration(), 6.2117f, 1e-3f);
  // The bind position poses at frame 0.
  ExpectVector(elbow->BindPosition(), 1, 0, 0);
  ExpectNear(VertexOf(arm, 1, 0), vector3df(3, -0.2f, -0.2f));
  // Colouring the elbow's vertices leaves the shoulder's.
  elbow->VerticesColor(0, 1, 0, 1);
  auto* skinned = static_cast<qvirr::CSkinnedMesh*>(arm->Node()->getMesh());
  EXPECT_EQ(skinned->getMeshBuffers()[1]->Vertices_Standard[3].Color, irr::video::SColor(255, 0, 255, 0));
  EXPECT_EQ(skinned->getMeshBuffers()[0]->Vertices_Standard[3].Color, irr::video::SColor(255, 255, 255, 255));
  ExpectVector(elbow->VerticesColor(), 0, 0, 0);
  // Pushing moves the rest positions of every mesh of the data along the normals.
  shoulder->PushVertices(0.5f);
  Step();
  ExpectNear(VertexOf(other, 0, 0), vector3df(1.5f, -0.1f, -0.1f));
  shoulder->PushVertices(0);
  EXPECT_FLOAT_EQ(qvirr::CSkinnedMesh::getStaticNormal(shoulder->Joint(), 0).getLength(), 1);
}

TEST_F(MeshTest, AttachedMeshesFollowTheJointAndGoHomeWhenTheBoneGoes) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  qv_entity* other = m_scene->Entities().Create(qv_string("guest"), nullptr);
  qv_ent_gra_mesh* hat = AddMesh("hat", "hat", other);
  qv_ent_gra_mes_joint* elbow = arm->Joints().Get(1);
  elbow->Attach(hat);
  arm->AnimationSpeed(30);
  arm->AnimationFrame(39);
  Step();  // 40, first drawn
  Step();  // past the end and round to 1, skinned
  Step();  // 2, skinned, and the bones drawn where the joints went
  irr::core::matrix4 const& placed = hat->Node()->getAbsoluteTransformation();
  ExpectNear(placed.getTranslation(), vector3df(1, 0, 0));
  vector3df axis(placed[0], placed[1], placed[2]);
  ExpectNear(axis, Turned(vector3df(1, 0, 0), 90.0f * 2 / 40), 1e-3f);

  // A cycle is refused: the arm on a bone of its own node, or on the hat that hangs on it.
  arm->Joints().Get(0)->Attach(arm);
  EXPECT_EQ(arm->Node()->getParent(), m_entity->Graphics().Root());
  hat->Mesh("arm");
  hat->Joints().Get(1)->Attach(arm);
  EXPECT_EQ(arm->Node()->getParent(), m_entity->Graphics().Root());

  // Replacing the arm's mesh takes its bones away: the hat goes back to its own entity.
  qv_ent_gra_mesh* follower = AddMesh("follower", "hat");
  follower->LinkToJoint(elbow);
  arm->Mesh("hat");
  EXPECT_EQ(hat->Node()->getParent(), other->Graphics().Root());
  for (int i = 0; i < 3; ++i) Step();
  // Deleting the arm deletes its joints: the follower lets go of the elbow.
  m_entity->Graphics().Meshes().Delete(qv_string("arm"));
  Step();
  EXPECT_EQ(m_entity->Graphics().Meshes().Get(qv_string("arm")), nullptr);
  EXPECT_EQ(&follower->LinkToJoint(), &qv::NULLstring);
  Step();
}

TEST_F(MeshTest, AnAnimEndHandlerMayChangeOrDeleteItsOwnMesh) {
  DescribeCode("entities", "swapper", "this.AnimEnd = function(e) { e.Graphics.Meshes.body.Mesh = \"hat\"; };");
  DescribeCode("entities", "dropper", "this.AnimEnd = function(e) { e.Graphics.Meshes.Delete(\"body\"); };");
  for (char const* kind : {"swapper", "dropper"}) {
    SCOPED_TRACE(kind);
    qv_string data(kind);
    qv_entity* entity = m_scene->Entities().Create(qv_string(kind), &data);
    qv_ent_gra_mesh* body = AddMesh("body", "arm", entity);
    body->AnimationLoop(0);
    body->AnimationSpeed(30);
    body->AnimationFrame(40);
    for (int i = 0; i < 3; ++i) {
      m_project->Clock().Delta(1.0 / 30.0);
      entity->Graphics().Update();
      m_project->Graphics().Window().Update();
    }
    qv_ent_gra_mesh* left = entity->Graphics().Meshes().Get(qv_string("body"));
    if (std::string(kind) == "dropper") {
      EXPECT_EQ(left, nullptr);
    } else {
      ASSERT_NE(left, nullptr);
      EXPECT_STREQ(static_cast<char const*>(left->Mesh()), "hat");
    }
  }
  EXPECT_FALSE(m_log.Contains("rror")) << m_log.Text();
}

TEST_F(MeshTest, ParticlesFlyFromTheVerticesAndFallWithTheScenesGravity) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  arm->ParticleEmitt(qv_string("elbow"), 2);  // no particle system yet: nothing
  EXPECT_EQ(arm->ParticleRate(), 0);
  arm->AddParticleEmitter();
  ASSERT_NE(arm->ParticleSystem(), nullptr);
  EXPECT_EQ(arm->ParticleSystem()->getParent(), m_entity->Graphics().Root());
  arm->ParticleRate(7);
  EXPECT_EQ(arm->ParticleRate(), 7);
  arm->ParticleSize(2.0f);
  EXPECT_FLOAT_EQ(arm->ParticleSize(), 2.0f);
  arm->ParticleSize(0.5f);
  m_scene->Physics().Gravity(qv_vector(0, 0, -10, 0));
  Step(0.1);  // the nodes get their places; the particle clock starts
  arm->ParticleEmitt(qv_string("elbow"), 2);
  auto const& particles = arm->ParticleSystem()->getParticles();
  ASSERT_EQ(particles.size(), 24u);  // the elbow box: 24 vertices, each a place and a normal of its own
  // The first vertex (2, -0.1, -0.1) with its normal +X at strength 2.
  ExpectNear(particles[0].pos, vector3df(2, -0.1f, -0.1f));
  ExpectNear(particles[0].velocity, vector3df(2, 0, 0));
  Step(0.1);
  ExpectNear(particles[0].velocity, vector3df(2, 0, -0.5f));
  ExpectNear(particles[0].pos, vector3df(2.2f, -0.1f, -0.15f));
  // A name that is no joint: every vertex.
  arm->ParticleEmitt(qv_string("nose"), 1);
  EXPECT_EQ(particles.size(), 72u);
  for (int i = 0; i < 8; ++i) Step(0.1);
  EXPECT_EQ(particles.size(), 0u);
}

TEST_F(MeshTest, MaterialsColoursAndPlacement) {
  qv_ent_gra_mesh* arm = AddMesh("arm", "arm");
  irr::scene::ISceneNode* node = arm->Node();
  arm->Transparency(2);
  EXPECT_EQ(node->getMaterial(1).MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  arm->Transparency(3);
  EXPECT_EQ(node->getMaterial(0).MaterialType, irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  arm->Transparency(0);
  EXPECT_EQ(node->getMaterial(0).MaterialType, irr::video::EMT_SOLID);
  arm->BackFaceCulling(0);
  EXPECT_EQ(arm->BackFaceCulling(), 0);
  struct Case {
    int n;
    int lit;
  } const illum[] = {{1, 0}, {0, 1}, {2, 0}};
  for (Case const& c : illum) {
    arm->SelfIllum(c.n);
    EXPECT_EQ(arm->SelfIllum(), c.lit);
    EXPECT_EQ(node->getMaterial(1).ColorMaterial, irr::video::ECM_DIFFUSE);
  }
  // Channels wrap: 1.5 is 382, kept as 126; -0.5 is -127, kept as 129.
  arm->AmbientColor(1.5f, -0.5f, 0, 1);
  EXPECT_EQ(node->getMaterial(1).AmbientColor, irr::video::SColor(255, 126, 129, 0));
  arm->EmissiveColor(0, 0, 1, 1);
  EXPECT_EQ(node->getMaterial(0).EmissiveColor, irr::video::SColor(255, 0, 0, 255));
  arm->Shininess(12);
  EXPECT_FLOAT_EQ(node->getMaterial(1).Shininess, 12);
  qv_vector glow(1, 0.5f, 0, 1);
  arm->SelfIllumColor(glow);
  EXPECT_EQ(node->getMaterial(0).DiffuseColor, irr::video::SColor(255, 255, 127, 0));
  ExpectVector(arm->SelfIllumColor(), 1, 127.0f / 255, 0);
  arm->VerticesColor(1, 0, 0, 1);
  EXPECT_EQ(VertexOf(arm, 0, 0), VertexOf(arm, 0, 0));
  auto* skinned = static_cast<qvirr::CSkinnedMesh*>(arm->Node()->getMesh());
  EXPECT_EQ(skinned->getMeshBuffers()[1]->Vertices_Standard[7].Color, irr::video::SColor(255, 255, 0, 0));
  ExpectVector(arm->VerticesColor(), 0, 0, 0);

  // Texture slots go to materials 0 to 3; a mesh of two materials takes no third texture.
  arm->Texture(qv_string("skin"));
  arm->Texture3(qv_string("skin"));
  EXPECT_STREQ(static_cast<char const*>(arm->Texture()), "skin");
  EXPECT_STREQ(static_cast<char const*>(arm->Texture3()), "skin");
  EXPECT_EQ(&arm->Texture2(), &qv::NULLstring);
  EXPECT_TRUE(node->getMaterial(0).TextureLayer[0].TrilinearFilter);
  EXPECT_FALSE(node->getMaterial(1).TextureLayer[0].TrilinearFilter);
  EXPECT_EQ(qv::data.Textures().Get(qv_string("skin"))->GrabCount(), 2);

  // Shown or hidden, the on-screen count goes with it until the next registration.
  arm->Visible(5);
  EXPECT_EQ(arm->OnScreen(), 5);
  arm->Visible(0);
  EXPECT_EQ(arm->OnScreen(), 0);
  EXPECT_EQ(arm->Visible(), 0);
  arm->DebugDraw(1);
  arm->DebugDraw(0);
  EXPECT_EQ(node->isDebugDataVisible(), 52);

  // The diagonal, then an axis write that makes the rows unit length again.
  arm->Scale(2, 3, 4);
  ExpectVector(arm->Scale(), 2, 3, 4);
  arm->Up(0, 0, 5);
  ExpectVector(arm->Scale(), 1, 1, 1);
  qv_vector r(0, 2, 0, 0), f(-2, 0, 0, 0), u(0, 0, 2, 0);
  arm->Transform(r, f, u);
  ExpectVector(arm->Right(), 0, 2, 0);
  ExpectVector(arm->Scale(), 2, 2, 2);
  ExpectVector(arm->CollisionPoint(qv_vector(0, -5, 0, 0), qv_vector(0, 5, 0, 0)), 0, 0, 0);
}

}  // namespace
