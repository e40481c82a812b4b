/*
 * Turns the vertices of an animated mesh into a burst of particles on request. The five-argument
 * emitt picks the vertices, gives each new particle a position and direction in the mesh's own
 * space, and has finish() draw its life, colour, size and angle at random between the configured
 * bounds. The burst lives in m_particles, which the next burst reuses, so a caller must copy what
 * it wants to keep. The remaining code holds the node reference and saves or loads the settings.
 */
#include "CParticleAnimatedMeshSceneNodeEmitter.h"

#include "os.h"

using irr::f32;
using irr::s32;
using irr::u32;
using irr::core::vector3df;

namespace qvirr {

// m_node must start at 0, because the setter called in the body drops whatever node it finds
// there.
CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    irr::scene::IAnimatedMeshSceneNode* node, bool useNormalDirection, const vector3df& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
    u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor,
    u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
    const irr::core::dimension2df& maxStartSize)
    : m_node(0), m_direction(direction), m_normalDirectionModifier(normalDirectionModifier), m_bufferNumber(mbNumber),
      m_minParticlesPerSecond(minParticlesPerSecond), m_maxParticlesPerSecond(maxParticlesPerSecond),
      m_minStartColor(minStartColor), m_maxStartColor(maxStartColor), m_minLife(lifeTimeMin), m_maxLife(lifeTimeMax),
      m_maxStartSize(maxStartSize), m_minStartSize(minStartSize), m_maxAngle(maxAngleDegrees),
      m_everyMeshVertex(everyMeshVertex), m_useNormalDirection(useNormalDirection) {
  setAnimatedMeshSceneNode(node);
}

CParticleAnimatedMeshSceneNodeEmitter::~CParticleAnimatedMeshSceneNodeEmitter() {
  if (m_node) m_node->drop();
}

// The node's mesh is posed at frame 0 here, as the emitter's base mesh.
void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(irr::scene::IAnimatedMeshSceneNode* node) {
  // Grabbing before dropping keeps the node alive when the same one is set again and this emitter
  // holds its last reference.
  if (node) node->grab();
  if (m_node) m_node->drop();
  m_node = node;
  if (m_node && m_node->getMesh()) m_node->getMesh()->getMesh(0);
}

s32 CParticleAnimatedMeshSceneNodeEmitter::emitt(u32, u32, irr::scene::SParticle*& outArray) {
  outArray = 0;
  return 0;
}

// strength scales the vertex normal only; a fixed m_direction is used as it is. The returned
// pointer leads into m_particles and goes stale with the next burst or the emitter's end.
s32 CParticleAnimatedMeshSceneNodeEmitter::emitt(u32 now, u32, SParticle*& out, s32 jointIndex, f32 strength) {
  m_particles.set_used(0);
  irr::scene::IAnimatedMesh* mesh = m_node ? m_node->getMesh() : 0;
  auto emitFrom = [&](irr::scene::IMeshBuffer* buffer, u32 vertex, bool skipRepeats) {
    SParticle p;
    p.pos = buffer->getPosition(vertex);
    p.vector = m_useNormalDirection ? buffer->getNormal(vertex) * strength : m_direction;
    p.velocity = p.vector;
    // A repeat must match in direction as well as position. When normals are used, a cube corner
    // stored as three vertices with three different normals therefore gives three particles. The
    // search runs over the whole burst so far, so its cost grows with the square of the vertex
    // count.
    if (skipRepeats)
      for (u32 i = 0; i < m_particles.size(); ++i)
        if (m_particles[i].pos.equals(p.pos, 0.000001f) && m_particles[i].vector.equals(p.vector, 0.000001f)) return;
    finish(p, now);
    m_particles.push_back(p);
  };
  // A joint index of 0 or more gives particles only on a skinned mesh that has such a joint;
  // otherwise the burst is empty and does not fall back to the whole mesh.
  if (mesh && jointIndex >= 0) {
    if (mesh->getMeshType() == irr::scene::EAMT_SKINNED) {
      const irr::core::array<irr::scene::ISkinnedMesh::SJoint*>& joints =
          static_cast<irr::scene::ISkinnedMesh*>(mesh)->getAllJoints();
      if ((u32)jointIndex < joints.size()) {
        const irr::core::array<irr::scene::ISkinnedMesh::SWeight>& weights = joints[jointIndex]->Weights;
        for (u32 i = 0; i < weights.size(); ++i) {
          irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(weights[i].buffer_id);
          // Weights refer to buffers and vertices by number, so both are checked before the vertex
          // is read.
          if (buffer && weights[i].vertex_id < buffer->getVertexCount()) emitFrom(buffer, weights[i].vertex_id, true);
        }
      }
    }
  } else if (mesh) {
    for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
      irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
      for (u32 i = 0; buffer && i < buffer->getVertexCount(); ++i) emitFrom(buffer, i, false);
    }
  }
  out = m_particles.pointer();
  return (s32)m_particles.size();
}

void CParticleAnimatedMeshSceneNodeEmitter::finish(SParticle& p, u32 now) {
  p.startTime = now;
  // Each plane gets its own draw in whole degrees. With a maximum of 10, spread is 20 and a
  // non-negative draw gives -10 to 9. Zero must skip the block, as it would make the modulus
  // divide by zero.
  if (m_maxAngle != 0) {
    const s32 spread = 2 * (m_maxAngle < 0 ? -m_maxAngle : m_maxAngle);
    p.vector.rotateXYBy((Randomizer::rand() % spread) - m_maxAngle);
    p.vector.rotateYZBy((Randomizer::rand() % spread) - m_maxAngle);
    p.vector.rotateXZBy((Randomizer::rand() % spread) - m_maxAngle);
  }
  // A maximum at or below the minimum gives the fixed minimum life; going on would divide by zero
  // or wrap the unsigned difference. With 1000 and 3000 the particle ends 1000 to 2999 ms after
  // now.
  if (m_maxLife == m_minLife || m_maxLife < m_minLife)
    p.endTime = now + m_minLife;
  else
    p.endTime = now + m_minLife + (Randomizer::rand() % (m_maxLife - m_minLife));
  // Irrlicht's getInterpolated returns its argument at 0 and the object itself at 1. A draw of 0
  // thus gives the maximum colour, and 99 stops one hundredth short of the minimum. One draw
  // serves the four channels, so the result stays on the line between the two colours.
  p.color = m_minStartColor.getInterpolated(m_maxStartColor, (Randomizer::rand() % 100) / 100.0f);
  p.startColor = p.color;
  p.startVector = p.vector;
  if (m_minStartSize == m_maxStartSize)
    p.startSize = m_minStartSize;
  else
    p.startSize = m_minStartSize.getInterpolated(m_maxStartSize, (Randomizer::rand() % 100) / 100.0f);
  p.size = p.startSize;
}

// The attribute names are the contract with deserializeAttributes and must be changed in both. The
// node is not written and has to be set separately.
void CParticleAnimatedMeshSceneNodeEmitter::serializeAttributes(irr::io::IAttributes* out,
                                                                irr::io::SAttributeReadWriteOptions*) const {
  if (!out) return;
  out->addVector3d("Direction", m_direction);
  out->addBool("UseNormalDirection", m_useNormalDirection);
  out->addFloat("NormalDirectionModifier", m_normalDirectionModifier);
  out->addBool("EveryMeshVertex", m_everyMeshVertex);
  out->addInt("MeshBufferNumber", m_bufferNumber);
  out->addInt("MinParticlesPerSecond", (s32)m_minParticlesPerSecond);
  out->addInt("MaxParticlesPerSecond", (s32)m_maxParticlesPerSecond);
  out->addColor("MinStartColor", m_minStartColor);
  out->addColor("MaxStartColor", m_maxStartColor);
  out->addInt("MinLifeTime", (s32)m_minLife);
  out->addInt("MaxLifeTime", (s32)m_maxLife);
  out->addInt("MaxAngleDegrees", m_maxAngle);
  out->addFloat("MinStartSizeWidth", m_minStartSize.Width);
  out->addFloat("MinStartSizeHeight", m_minStartSize.Height);
  out->addFloat("MaxStartSizeWidth", m_maxStartSize.Width);
  out->addFloat("MaxStartSizeHeight", m_maxStartSize.Height);
}

void CParticleAnimatedMeshSceneNodeEmitter::deserializeAttributes(irr::io::IAttributes* in,
                                                                  irr::io::SAttributeReadWriteOptions*) {
  // Without attributes the settings stay as they are. With them, each setting is overwritten: a
  // name that is absent reads as zero or false, not as the present value.
  if (!in) return;
  m_direction = in->getAttributeAsVector3d("Direction");
  m_useNormalDirection = in->getAttributeAsBool("UseNormalDirection");
  m_normalDirectionModifier = in->getAttributeAsFloat("NormalDirectionModifier");
  m_everyMeshVertex = in->getAttributeAsBool("EveryMeshVertex");
  m_bufferNumber = in->getAttributeAsInt("MeshBufferNumber");
  m_minParticlesPerSecond = (u32)in->getAttributeAsInt("MinParticlesPerSecond");
  m_maxParticlesPerSecond = (u32)in->getAttributeAsInt("MaxParticlesPerSecond");
  m_minStartColor = in->getAttributeAsColor("MinStartColor");
  m_maxStartColor = in->getAttributeAsColor("MaxStartColor");
  m_minLife = (u32)in->getAttributeAsInt("MinLifeTime");
  m_maxLife = (u32)in->getAttributeAsInt("MaxLifeTime");
  m_maxAngle = in->getAttributeAsInt("MaxAngleDegrees");
  m_minStartSize.Width = in->getAttributeAsFloat("MinStartSizeWidth");
  m_minStartSize.Height = in->getAttributeAsFloat("MinStartSizeHeight");
  m_maxStartSize.Width = in->getAttributeAsFloat("MaxStartSizeWidth");
  m_maxStartSize.Height = in->getAttributeAsFloat("MaxStartSizeHeight");
}

}  // namespace qvirr
