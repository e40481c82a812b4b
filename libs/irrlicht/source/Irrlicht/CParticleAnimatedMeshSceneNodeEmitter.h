#pragma once
// The emitter of the engine's particle bursts: it reads the mesh of an animated-mesh node and
// makes one particle per vertex that a joint pulls (skipping repeats within a burst) or per
// vertex of the mesh, flying along the vertex normals at the strength asked. It holds a
// reference on the node and reads whatever mesh the node shows at the time of a burst, so a
// mesh the node let go is never read. Irrlicht's own per-frame emission is not used: the
// three-argument emitt makes nothing. Update thread.

#include <irrlicht.h>

#include "SParticle.h"

namespace qvirr {

class CParticleAnimatedMeshSceneNodeEmitter : public irr::scene::IParticleAnimatedMeshSceneNodeEmitter {
public:
  CParticleAnimatedMeshSceneNodeEmitter(irr::scene::IAnimatedMeshSceneNode* node, bool useNormalDirection,
                                        const irr::core::vector3df& direction, irr::f32 normalDirectionModifier,
                                        irr::s32 mbNumber, bool everyMeshVertex, irr::u32 minParticlesPerSecond,
                                        irr::u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor,
                                        const irr::video::SColor& maxStartColor, irr::u32 lifeTimeMin,
                                        irr::u32 lifeTimeMax, irr::s32 maxAngleDegrees,
                                        const irr::core::dimension2df& minStartSize,
                                        const irr::core::dimension2df& maxStartSize);
  ~CParticleAnimatedMeshSceneNodeEmitter() override;

  irr::s32 emitt(irr::u32 now, irr::u32 timeSinceLastCall, irr::scene::SParticle*& outArray) override;
  // One burst: from the vertices joint number jointIndex pulls, or from every vertex when the
  // index is negative. The result is the burst's size; out points at its particles.
  irr::s32 emitt(irr::u32 now, irr::u32 timeSinceLastCall, SParticle*& out, irr::s32 jointIndex, irr::f32 strength);

  void setAnimatedMeshSceneNode(irr::scene::IAnimatedMeshSceneNode* node) override;
  const irr::scene::IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return m_node; }
  void setUseNormalDirection(bool useNormalDirection = true) override { m_useNormalDirection = useNormalDirection; }
  bool isUsingNormalDirection() const override { return m_useNormalDirection; }
  void setNormalDirectionModifier(irr::f32 modifier) override { m_normalDirectionModifier = modifier; }
  irr::f32 getNormalDirectionModifier() const override { return m_normalDirectionModifier; }
  void setEveryMeshVertex(bool everyMeshVertex = true) override { m_everyMeshVertex = everyMeshVertex; }
  bool getEveryMeshVertex() const override { return m_everyMeshVertex; }

  void setDirection(const irr::core::vector3df& direction) override { m_direction = direction; }
  void setMinParticlesPerSecond(irr::u32 pps) override { m_minParticlesPerSecond = pps; }
  void setMaxParticlesPerSecond(irr::u32 pps) override { m_maxParticlesPerSecond = pps; }
  void setMinStartColor(const irr::video::SColor& color) override { m_minStartColor = color; }
  void setMaxStartColor(const irr::video::SColor& color) override { m_maxStartColor = color; }
  void setMaxStartSize(const irr::core::dimension2df& size) override { m_maxStartSize = size; }
  void setMinStartSize(const irr::core::dimension2df& size) override { m_minStartSize = size; }
  void setMinLifeTime(irr::u32 life) override { m_minLife = life; }
  void setMaxLifeTime(irr::u32 life) override { m_maxLife = life; }
  void setMaxAngleDegrees(irr::s32 degrees) override { m_maxAngle = degrees; }
  const irr::core::vector3df& getDirection() const override { return m_direction; }
  irr::u32 getMinParticlesPerSecond() const override { return m_minParticlesPerSecond; }
  irr::u32 getMaxParticlesPerSecond() const override { return m_maxParticlesPerSecond; }
  const irr::video::SColor& getMinStartColor() const override { return m_minStartColor; }
  const irr::video::SColor& getMaxStartColor() const override { return m_maxStartColor; }
  const irr::core::dimension2df& getMaxStartSize() const override { return m_maxStartSize; }
  const irr::core::dimension2df& getMinStartSize() const override { return m_minStartSize; }
  irr::u32 getMinLifeTime() const override { return m_minLife; }
  irr::u32 getMaxLifeTime() const override { return m_maxLife; }
  irr::s32 getMaxAngleDegrees() const override { return m_maxAngle; }

  void serializeAttributes(irr::io::IAttributes* out, irr::io::SAttributeReadWriteOptions* options = 0) const override;
  void deserializeAttributes(irr::io::IAttributes* in, irr::io::SAttributeReadWriteOptions* options = 0) override;

private:
  void finish(SParticle& particle, irr::u32 now);

  irr::scene::IAnimatedMeshSceneNode* m_node;
  irr::core::array<SParticle> m_particles;
  irr::core::vector3df m_direction;
  irr::f32 m_normalDirectionModifier;
  irr::s32 m_bufferNumber;
  irr::u32 m_minParticlesPerSecond;
  irr::u32 m_maxParticlesPerSecond;
  irr::video::SColor m_minStartColor;
  irr::video::SColor m_maxStartColor;
  irr::u32 m_minLife;
  irr::u32 m_maxLife;
  irr::core::dimension2df m_maxStartSize;
  irr::core::dimension2df m_minStartSize;
  irr::s32 m_maxAngle;
  bool m_everyMeshVertex;
  bool m_useNormalDirection;
};

}  // namespace qvirr
