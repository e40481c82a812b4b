// Particle bursts: a burst from a joint's vertices or from every vertex, the node's own clock
// and gravity step, expiry, the cap, and the quads with their texture turned a quarter turn per
// particle.

#include "CParticleAnimatedMeshSceneNodeEmitter.h"
#include "CParticleSystemSceneNode.h"
#include "node_fixture.h"

namespace {

using skel_test::ExpectNear;
using skel_test::vector3df;

class Particles : public node_test::NodeTest {
protected:
  void SetUp() override {
    NodeTest::SetUp();
    m_root = m_manager->addEmptySceneNode();
    qvirr::CSkinnedMesh* mesh = node_test::TurningMesh();
    m_mesh = AddNode(mesh, m_root);
    mesh->drop();
    m_system = new qvirr::CParticleSystemSceneNode(false, m_root, m_manager);
    m_system->drop();
    irr::scene::IParticleAnimatedMeshSceneNodeEmitter* emitter = m_system->createAnimatedMeshSceneNodeEmitter(
        m_mesh, true, vector3df(0, 0, 0), 150, -1, true, 0, 0, irr::video::SColor(255, 255, 255, 255),
        irr::video::SColor(255, 255, 255, 255), 300, 600, 0, irr::core::dimension2df(0.5f, 0.5f),
        irr::core::dimension2df(0.5f, 0.5f));
    m_system->setEmitter(emitter);
    emitter->drop();
    m_system->setTimeStep(0.1f);
  }

  irr::u32 Count() const { return m_system->getParticles().size(); }

  irr::scene::ISceneNode* m_root = nullptr;
  qvirr::CAnimatedMeshSceneNode* m_mesh = nullptr;
  qvirr::CParticleSystemSceneNode* m_system = nullptr;
};

TEST_F(Particles, BurstsFromAJointOrFromEveryVertex) {
  m_system->emitt(1, 2);  // "tip" pulls vertex 0 at (1, 0, 0), normal +Z
  ASSERT_EQ(Count(), 1u);
  qvirr::SParticle const& p = m_system->getParticles()[0];
  ExpectNear(p.pos, vector3df(1, 0, 0));
  ExpectNear(p.velocity, vector3df(0, 0, 2));
  EXPECT_EQ(p.color, irr::video::SColor(255, 255, 255, 255));
  EXPECT_FLOAT_EQ(p.size.Width, 0.5f);
  EXPECT_GE(p.endTime - p.startTime, 300u);
  EXPECT_LT(p.endTime - p.startTime, 600u);
  // The same joint again: a second set (repeats are only skipped within one burst).
  m_system->emitt(1, 2);
  EXPECT_EQ(Count(), 2u);
  // -1: every vertex of the mesh.
  m_system->emitt(-1, 1);
  EXPECT_EQ(Count(), 4u);
  // A joint index past the skeleton, and a hidden system: nothing.
  m_system->emitt(7, 1);
  m_system->setVisible(false);
  m_system->emitt(-1, 1);
  EXPECT_EQ(Count(), 4u);
}

TEST_F(Particles, RepeatsWithinABurstAreSkipped) {
  qvirr::CSkinnedMesh* mesh = new qvirr::CSkinnedMesh();
  qvirr::CSkinnedMesh::SJoint* joint = skel_test::AddJoint(*mesh, nullptr, "j", vector3df(0, 0, 0));
  skel_test::AddBuffer(*mesh, {vector3df(1, 0, 0), vector3df(1, 0, 0), vector3df(2, 0, 0)});
  for (irr::u32 i = 0; i < 3; ++i) skel_test::Weigh(*mesh, joint, 0, i, 1);
  skel_test::AddJoint(*mesh, nullptr, "empty", vector3df(0, 0, 0));
  mesh->finalize();
  m_mesh->setMesh(mesh);
  mesh->drop();
  m_system->emitt(0, 1);
  EXPECT_EQ(Count(), 2u);
  m_system->emitt(1, 1);
  EXPECT_EQ(Count(), 2u);
}

TEST_F(Particles, TheClockStartsAtTheFirstRegistrationAndGravityPullsEachStep) {
  m_system->setGravityStep(vector3df(0, 0, -10) * 0.1f * 0.5f);
  m_system->emitt(1, 2);
  Draw();  // starts the clock only
  EXPECT_EQ(m_system->getClock(), 100u);
  ExpectNear(m_system->getParticles()[0].pos, vector3df(1, 0, 0));
  Draw();
  // The velocity drops by 0.5 a step; the height changes by 0.1 x the new velocity.
  ExpectNear(m_system->getParticles()[0].velocity, vector3df(0, 0, 1.5f));
  ExpectNear(m_system->getParticles()[0].pos, vector3df(1, 0, 0.15f));
  Draw();
  ExpectNear(m_system->getParticles()[0].pos, vector3df(1, 0, 0.25f));
  // A hidden entity root: no registration, no step.
  m_root->setVisible(false);
  Draw();
  ExpectNear(m_system->getParticles()[0].pos, vector3df(1, 0, 0.25f));
  m_root->setVisible(true);
  // Affectors are kept and change nothing.
  irr::scene::IParticleAffector* fade = m_system->createFadeOutParticleAffector(irr::video::SColor(0, 0, 0, 0), 10);
  m_system->addAffector(fade);
  fade->drop();
  EXPECT_EQ(m_system->getAffectors().getSize(), 1u);
  Draw();
  EXPECT_EQ(m_system->getParticles()[0].color, irr::video::SColor(255, 255, 255, 255));
  // Past its end (at most 599 ms after its start) the particle goes.
  for (int i = 0; i < 6; ++i) Draw();
  EXPECT_EQ(Count(), 0u);
}

TEST_F(Particles, TheSystemHoldsAtMostItsCap) {
  while (Count() + 2 <= qvirr::CParticleSystemSceneNode::kMaxParticles) m_system->emitt(-1, 1);
  EXPECT_EQ(Count(), qvirr::CParticleSystemSceneNode::kMaxParticles);
  m_system->emitt(-1, 1);
  EXPECT_EQ(Count(), qvirr::CParticleSystemSceneNode::kMaxParticles);
}

TEST_F(Particles, QuadsTurnTheirTextureAQuarterTurnPerParticle) {
  for (int i = 0; i < 5; ++i) m_system->emitt(1, 1);
  Draw();
  Draw();
  irr::scene::SMeshBuffer const* quads = m_system->getQuads();
  ASSERT_GE(quads->Vertices.size(), 20u);
  // Corner k of particle i sits at vertex 4i + (i + k) mod 4; the vertices' texture
  // coordinates run (0,0) (0,1) (1,1) (1,0) in every group of four.
  auto corner = [&](irr::u32 particle, irr::u32 k) { return quads->Vertices[4 * particle + (particle + k) % 4]; };
  for (irr::u32 i : {0u, 1u, 4u}) {
    SCOPED_TRACE(i);
    irr::core::vector2df expected[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (irr::u32 k = 0; k < 4; ++k) EXPECT_EQ(corner(i, k).TCoords, expected[(i + k) % 4]);
  }
  // Particles 0 and 4 show the texture the same way up; particle 1 a quarter turn further.
  EXPECT_EQ(corner(0, 0).TCoords, corner(4, 0).TCoords);
  EXPECT_NE(corner(0, 0).TCoords, corner(1, 0).TCoords);
  EXPECT_EQ(quads->Indices.size(), 30u);
}

}  // namespace
