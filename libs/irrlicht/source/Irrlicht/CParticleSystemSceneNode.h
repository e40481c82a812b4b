#pragma once
// The engine's particle system node: particles come only from bursts of its emitter (no
// emission per frame), live on a millisecond clock of the node's own that advances by the time
// step its owner sets each frame, and move by their own velocity under a per-step change of
// velocity (the gravity step) that the owner also sets. Affectors are kept but never run. It
// holds at most kMaxParticles particles and draws them as camera-facing quads whose texture
// turns a quarter turn from one particle to the next. Made with new; update thread.

#include <irrlicht.h>

#include "CRowMatrixNode.h"
#include "SParticle.h"

namespace qvirr {

class CParticleAnimatedMeshSceneNodeEmitter;

class CParticleSystemSceneNode : public CRowMatrixNode<irr::scene::IParticleSystemSceneNode> {
public:
  // 65,000 vertices at four a particle.
  static constexpr irr::u32 kMaxParticles = 16250;

  CParticleSystemSceneNode(bool createDefaultEmitter, irr::scene::ISceneNode* parent,
                           irr::scene::ISceneManager* manager, irr::s32 id = -1,
                           const irr::core::vector3df& position = irr::core::vector3df(0, 0, 0),
                           const irr::core::vector3df& rotation = irr::core::vector3df(0, 0, 0),
                           const irr::core::vector3df& scale = irr::core::vector3df(1, 1, 1));
  ~CParticleSystemSceneNode() override;

  // One burst of the emitter: from the vertices joint number jointIndex pulls (every vertex when
  // negative), along their normals at that strength; what does not fit is not taken.
  void emitt(irr::s32 jointIndex, irr::f32 strength);
  // Set by the owner every frame: seconds a particle step advances, and the velocity change.
  void setTimeStep(irr::f32 seconds) { m_timeStep = seconds; }
  irr::f32 getTimeStep() const { return m_timeStep; }
  void setGravityStep(const irr::core::vector3df& step) { m_gravityStep = step; }
  const irr::core::vector3df& getGravityStep() const { return m_gravityStep; }
  irr::u32 getClock() const { return m_clock; }
  // A burst takes its place from the emitting mesh's node: the owner copies it in first.
  void setAbsoluteTransformation(const irr::core::matrix4& m) { AbsoluteTransformation = m; }
  const irr::core::array<SParticle>& getParticles() const { return m_particles; }
  // The quads the last render drew, four vertices a particle.
  const irr::scene::SMeshBuffer* getQuads() const { return m_buffer; }

  void OnRegisterSceneNode() override;
  void render() override;
  // The particle step; the time given is not used (the node runs on its own clock).
  void doParticleSystem(irr::u32 time) override;
  void clearParticles() override { m_particles.set_used(0); }
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_buffer->getBoundingBox(); }
  irr::video::SMaterial& getMaterial(irr::u32 i) override;
  irr::u32 getMaterialCount() const override { return 1; }
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_PARTICLE_SYSTEM; }

  void setParticleSize(const irr::core::dimension2d<irr::f32>& size = irr::core::dimension2d<irr::f32>(5.0f, 5.0f)) override;
  void setParticlesAreGlobal(bool global = true) override { m_global = global; }
  irr::scene::IParticleEmitter* getEmitter() override { return m_emitter; }
  void setEmitter(irr::scene::IParticleEmitter* emitter) override;
  void addAffector(irr::scene::IParticleAffector* affector) override;
  const irr::core::list<irr::scene::IParticleAffector*>& getAffectors() const override { return m_affectors; }
  void removeAllAffectors() override;

  irr::scene::IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
      irr::scene::IAnimatedMeshSceneNode* node, bool useNormalDirection = true,
      const irr::core::vector3df& direction = irr::core::vector3df(0.0f, 0.03f, 0.0f),
      irr::f32 normalDirectionModifier = 100.0f, irr::s32 mbNumber = -1, bool everyMeshVertex = false,
      irr::u32 minParticlesPerSecond = 5, irr::u32 maxParticlesPerSecond = 10,
      const irr::video::SColor& minStartColor = irr::video::SColor(255, 0, 0, 0),
      const irr::video::SColor& maxStartColor = irr::video::SColor(255, 255, 255, 255), irr::u32 lifeTimeMin = 2000,
      irr::u32 lifeTimeMax = 4000, irr::s32 maxAngleDegrees = 0,
      const irr::core::dimension2df& minStartSize = irr::core::dimension2df(5.0f, 5.0f),
      const irr::core::dimension2df& maxStartSize = irr::core::dimension2df(5.0f, 5.0f)) override;
  // Irrlicht's stock emitters and affectors, made by a stock particle node kept out of the scene.
  irr::scene::IParticleBoxEmitter* createBoxEmitter(
      const irr::core::aabbox3df& box, const irr::core::vector3df& direction, irr::u32 minParticlesPerSecond,
      irr::u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor,
      irr::u32 lifeTimeMin, irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
      const irr::core::dimension2df& maxStartSize) override;
  irr::scene::IParticleCylinderEmitter* createCylinderEmitter(
      const irr::core::vector3df& center, irr::f32 radius, const irr::core::vector3df& normal, irr::f32 length,
      bool outlineOnly, const irr::core::vector3df& direction, irr::u32 minParticlesPerSecond,
      irr::u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor,
      irr::u32 lifeTimeMin, irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
      const irr::core::dimension2df& maxStartSize) override;
  irr::scene::IParticleMeshEmitter* createMeshEmitter(
      irr::scene::IMesh* mesh, bool useNormalDirection, const irr::core::vector3df& direction,
      irr::f32 normalDirectionModifier, irr::s32 mbNumber, bool everyMeshVertex, irr::u32 minParticlesPerSecond,
      irr::u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor,
      irr::u32 lifeTimeMin, irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
      const irr::core::dimension2df& maxStartSize) override;
  irr::scene::IParticlePointEmitter* createPointEmitter(
      const irr::core::vector3df& direction, irr::u32 minParticlesPerSecond, irr::u32 maxParticlesPerSecond,
      const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor, irr::u32 lifeTimeMin,
      irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
      const irr::core::dimension2df& maxStartSize) override;
  irr::scene::IParticleRingEmitter* createRingEmitter(
      const irr::core::vector3df& center, irr::f32 radius, irr::f32 ringThickness,
      const irr::core::vector3df& direction, irr::u32 minParticlesPerSecond, irr::u32 maxParticlesPerSecond,
      const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor, irr::u32 lifeTimeMin,
      irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
      const irr::core::dimension2df& maxStartSize) override;
  irr::scene::IParticleSphereEmitter* createSphereEmitter(
      const irr::core::vector3df& center, irr::f32 radius, const irr::core::vector3df& direction,
      irr::u32 minParticlesPerSecond, irr::u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor,
      const irr::video::SColor& maxStartColor, irr::u32 lifeTimeMin, irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees,
      const irr::core::dimension2df& minStartSize, const irr::core::dimension2df& maxStartSize) override;
  irr::scene::IParticleAttractionAffector* createAttractionAffector(const irr::core::vector3df& point, irr::f32 speed,
                                                                    bool attract, bool affectX, bool affectY,
                                                                    bool affectZ) override;
  irr::scene::IParticleAffector* createScaleParticleAffector(const irr::core::dimension2df& scaleTo) override;
  irr::scene::IParticleFadeOutAffector* createFadeOutParticleAffector(const irr::video::SColor& targetColor,
                                                                      irr::u32 timeNeededToFadeOut) override;
  irr::scene::IParticleGravityAffector* createGravityAffector(const irr::core::vector3df& gravity,
                                                              irr::u32 timeForceLost) override;
  irr::scene::IParticleRotationAffector* createRotationAffector(const irr::core::vector3df& speed,
                                                                const irr::core::vector3df& pivotPoint) override;

  void serializeAttributes(irr::io::IAttributes* out, irr::io::SAttributeReadWriteOptions* options = 0) const override;
  void deserializeAttributes(irr::io::IAttributes* in, irr::io::SAttributeReadWriteOptions* options = 0) override;

private:
  irr::scene::IParticleSystemSceneNode* stock();
  // Grows the quads' buffer to hold count particles (it never shrinks).
  void reallocateBuffer(irr::u32 count);

  irr::core::list<irr::scene::IParticleAffector*> m_affectors;
  irr::scene::IParticleEmitter* m_emitter;
  // The emitter as the burst's own kind, or null when the emitter is another kind.
  CParticleAnimatedMeshSceneNodeEmitter* m_meshEmitter;
  irr::core::array<SParticle> m_particles;
  irr::core::dimension2d<irr::f32> m_particleSize;
  irr::u32 m_clock;
  irr::f32 m_timeStep;
  irr::core::vector3df m_gravityStep;
  irr::scene::SMeshBuffer* m_buffer;
  bool m_global;
  irr::scene::IParticleSystemSceneNode* m_stock;
};

}  // namespace qvirr
