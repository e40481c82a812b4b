/*
 * Keeps, moves and draws a set of particles as camera-facing quads in one mesh buffer. emitt()
 * copies a burst from the mesh emitter into m_particles; each scene registration then advances the
 * node's own clock by m_timeStep, removes expired particles, moves the others and rebuilds the
 * bounding box; render() writes the survivors into the buffer and draws them. m_global decides
 * whether positions are held in world space or relative to the node, and emission, bounds and
 * drawing must agree on it. Emitters and affectors other than the animated-mesh one come from a
 * hidden stock Irrlicht node.
 */
#include "CParticleSystemSceneNode.h"

#include "CParticleAnimatedMeshSceneNodeEmitter.h"
#include "os.h"

using irr::f32;
using irr::s32;
using irr::u32;
using irr::core::vector3df;

namespace qvirr {

CParticleSystemSceneNode::CParticleSystemSceneNode(bool createDefaultEmitter, irr::scene::ISceneNode* parent,
                                                   irr::scene::ISceneManager* manager, s32 id,
                                                   const vector3df& position, const vector3df& rotation,
                                                   const vector3df& scale)
    : CRowMatrixNode<irr::scene::IParticleSystemSceneNode>(parent, manager, id, position, rotation, scale),
      m_emitter(0), m_meshEmitter(0), m_particleSize(5.0f, 5.0f), m_clock(0), m_timeStep(0), m_gravityStep(0, 0, 0),
      m_buffer(new irr::scene::SMeshBuffer()), m_global(true), m_stock(0) {
  if (createDefaultEmitter) {
    // The factory's reference is dropped once setEmitter has taken its own, which leaves this node
    // as the owner. A null box passes through harmlessly, since it equals the empty m_emitter.
    irr::scene::IParticleEmitter* box = stock() ? stock()->createBoxEmitter() : 0;
    setEmitter(box);
    if (box) box->drop();
  }
}

// Releases only the references this node took itself; an emitter or affector that someone else
// still holds lives on.
CParticleSystemSceneNode::~CParticleSystemSceneNode() {
  if (m_emitter) m_emitter->drop();
  removeAllAffectors();
  m_buffer->drop();
  if (m_stock) m_stock->drop();
}

// A stock node of the scene manager, taken out of the scene at once: only its factories serve.
irr::scene::IParticleSystemSceneNode* CParticleSystemSceneNode::stock() {
  // Made on the first factory call and then reused. grab() has to come before remove(), because
  // removing the node drops its parent's reference, which would otherwise be the last one. Without
  // a scene manager the result is null, which the create methods pass on.
  if (!m_stock && SceneManager) {
    m_stock = SceneManager->addParticleSystemSceneNode(false);
    if (m_stock) {
      m_stock->grab();
      m_stock->remove();
    }
  }
  return m_stock;
}

void CParticleSystemSceneNode::setEmitter(irr::scene::IParticleEmitter* emitter) {
  // Setting the same emitter again changes no reference count.
  if (emitter == m_emitter) return;
  if (emitter) emitter->grab();
  if (m_emitter) m_emitter->drop();
  m_emitter = emitter;
  // A second view of m_emitter without a reference of its own, so it must change together with it.
  // It is null for stock emitters, and emitt() then makes nothing.
  m_meshEmitter = dynamic_cast<CParticleAnimatedMeshSceneNodeEmitter*>(emitter);
}

void CParticleSystemSceneNode::addAffector(irr::scene::IParticleAffector* affector) {
  if (!affector) return;
  // The list holds one reference per entry, so an affector added twice is grabbed twice and
  // dropped twice by removeAllAffectors.
  affector->grab();
  m_affectors.push_back(affector);
}

void CParticleSystemSceneNode::removeAllAffectors() {
  for (irr::core::list<irr::scene::IParticleAffector*>::Iterator it = m_affectors.begin(); it != m_affectors.end(); ++it)
    (*it)->drop();
  m_affectors.clear();
}

// Adds one burst at the node's present clock, so the particles' end times compare directly with
// the clock in doParticleSystem. A hidden node emits nothing. m_timeStep is in seconds and the
// emitter takes milliseconds, hence the factor 1000.
void CParticleSystemSceneNode::emitt(s32 jointIndex, f32 strength) {
  if (!m_meshEmitter || !IsVisible) return;
  SParticle* out = 0;
  s32 made = m_meshEmitter->emitt(m_clock, toU32(m_timeStep * 1000), out, jointIndex, strength);
  if (made <= 0 || !out) return;
  u32 n = (u32)made;
  // Written as a subtraction, this relies on the size never exceeding kMaxParticles, or the
  // unsigned result would wrap; the clamp itself keeps that true. With 10 places left and a burst
  // of 25, the first 10 enter and the rest are lost.
  if (n > kMaxParticles - m_particles.size()) n = kMaxParticles - m_particles.size();
  for (u32 i = 0; i < n; ++i) {
    SParticle p = out[i];
    // Directions take the node's 3x3 part without its translation, in both modes. Only global
    // particles also have their position moved to world space, so they stay behind when the node
    // moves on; local ones follow through the world matrix in render().
    AbsoluteTransformation.rotateVect(p.vector);
    AbsoluteTransformation.rotateVect(p.velocity);
    if (m_global) AbsoluteTransformation.transformVect(p.pos);
    m_particles.push_back(p);
  }
}

void CParticleSystemSceneNode::OnRegisterSceneNode() {
  // The step comes before the visibility test, so particles of a hidden node still move and
  // expire. It advances once per registration, not by elapsed real time.
  doParticleSystem(0);
  // Without live particles neither this node nor its children are registered.
  if (IsVisible && m_particles.size()) {
    SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_AUTOMATIC);
    irr::scene::ISceneNode::OnRegisterSceneNode();
  }
}

// The first step only starts the clock. Dead particles give their place to the last one.
void CParticleSystemSceneNode::doParticleSystem(u32) {
  // Time is counted in milliseconds from the node's own steps and the argument is ignored: a step
  // of 0.5 s takes a clock of 1000 to 1500.
  const u32 now = toU32((f32)m_clock + m_timeStep * 1000);
  if (m_clock == 0) {
    m_clock = now;
    return;
  }
  m_clock = now;
  irr::core::aabbox3df& box = m_buffer->BoundingBox;
  // The box starts as a single point, the node's own place, so it stays valid with no particles
  // and always contains that point before the margin is added.
  box.reset(m_global ? AbsoluteTransformation.getTranslation() : vector3df(0, 0, 0));
  // Running from the end makes the replacement below work: the last particle has already been
  // moved in this step. If number 2 of 5 is dead, number 4 takes its place and is neither skipped
  // nor moved twice. The order of the particles is therefore not stable.
  for (u32 i = m_particles.size(); i-- > 0;) {
    // A particle whose end time equals now lives through this step.
    if (m_particles[i].endTime < now) {
      m_particles[i] = m_particles[m_particles.size() - 1];
      m_particles.erase(m_particles.size() - 1);
      continue;
    }
    SParticle& p = m_particles[i];
    // m_gravityStep is added whole, as a change of velocity per step, while the position is scaled
    // by m_timeStep: a velocity of 10 with a step of 0.5 moves the particle 5 units. The new
    // velocity is used at once.
    p.velocity += m_gravityStep;
    p.pos += p.velocity * m_timeStep;
    box.addInternalPoint(p.pos);
  }
  // The box so far encloses only particle centres; half the larger side is added in each
  // direction. The initial 5 x 5 size gives a margin of 2.5.
  const f32 m = 0.5f * (m_particleSize.Width > m_particleSize.Height ? m_particleSize.Width : m_particleSize.Height);
  box.MinEdge -= vector3df(m, m, m);
  box.MaxEdge += vector3df(m, m, m);
  // Irrlicht takes a node's bounding box in node space and applies the absolute transformation
  // itself when culling, so a box gathered in world space has to be brought back first.
  if (m_global) {
    irr::core::matrix4 toNode;
    AbsoluteTransformation.getInverse(toNode);
    toNode.transformBoxEx(box);
  }
}

// Grows the buffer to count quads and never shrinks it. Texture coordinates and indices are
// written once here, since they depend only on a quad's number; render() refills position, colour
// and normal.
void CParticleSystemSceneNode::reallocateBuffer(u32 count) {
  const u32 held = m_buffer->Vertices.size() / 4;
  if (count <= held) return;
  m_buffer->Vertices.reallocate(count * 4);
  m_buffer->Indices.reallocate(count * 6);
  static const f32 corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (u32 i = held; i < count; ++i) {
    for (int k = 0; k < 4; ++k) {
      irr::video::S3DVertex vertex;
      vertex.TCoords.set(corners[k][0], corners[k][1]);
      m_buffer->Vertices.push_back(vertex);
    }
    // Indices are 16 bits wide: quad 16383 uses vertices 65532 to 65535, so more than 16384 quads
    // cannot be addressed, and kMaxParticles must stay within that.
    const irr::u16 first = (irr::u16)(i * 4);
    // Two triangles sharing the diagonal from corner 0 to corner 2. Quad 2 starts at vertex 8 and
    // gets 8, 10, 9 and 8, 11, 10.
    const irr::u16 triangles[6] = {0, 2, 1, 0, 3, 2};
    for (irr::u16 t : triangles) m_buffer->Indices.push_back((irr::u16)(first + t));
  }
}

void CParticleSystemSceneNode::render() {
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  irr::scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
  if (!driver || !camera) return;
  const irr::core::matrix4& m = camera->getViewFrustum()->getTransform(irr::video::ETS_VIEW);
  // The view matrix holds the camera's world axes across its rows: right, up and forward. Building
  // the quads from them makes them face the camera without a rotation per particle, and the
  // negated forward axis serves as their normal.
  const vector3df across(m[0], m[4], m[8]);
  const vector3df up(m[1], m[5], m[9]);
  const vector3df facing(-m[2], -m[6], -m[10]);
  const u32 count = m_particles.size();
  // Must precede the loop, which writes to the vertices by index and does not grow the array.
  reallocateBuffer(count);
  for (u32 i = 0; i < count; ++i) {
    const SParticle& p = m_particles[i];
    const vector3df h = across * (0.5f * p.size.Width);
    // Negative, so h + v is the lower right corner, and the four corners run lower right, upper
    // right, upper left, lower left.
    const vector3df v = up * (-0.5f * p.size.Height);
    const vector3df corner[4] = {p.pos + h + v, p.pos + h - v, p.pos - h - v, p.pos - h + v};
    for (u32 k = 0; k < 4; ++k) {
      // Shifting the corners by the particle's number turns the texture a quarter turn from one
      // particle to the next, so neighbours look less alike. Particle 5 puts corner 0 in vertex 21
      // and corner 3 in vertex 20. The shift is cyclic, so the winding of the triangles stays the
      // same.
      irr::video::S3DVertex& vertex = m_buffer->Vertices[4 * i + ((i + k) % 4)];
      vertex.Pos = corner[k];
      vertex.Color = p.color;
      vertex.Normal = facing;
    }
  }
  irr::core::matrix4 world;
  // Local particles get the node's translation only; its rotation or scale would turn or stretch
  // quads already aligned to the camera. Global positions are in world space and need the
  // identity.
  if (!m_global) world.setTranslation(AbsoluteTransformation.getTranslation());
  driver->setTransform(irr::video::ETS_WORLD, world);
  driver->setMaterial(m_buffer->Material);
  // Counts come from the live particles, not from the buffer, which may still hold quads of an
  // earlier, larger set.
  driver->drawVertexPrimitiveList(m_buffer->getVertices(), count * 4, m_buffer->getIndices(), count * 2,
                                  irr::video::EVT_STANDARD, irr::scene::EPT_TRIANGLES, irr::video::EIT_16BIT);
  if (DebugDataVisible & irr::scene::EDS_BBOX) {
    // The box is in node space in both modes, so it needs the full transformation and not the
    // matrix used for the quads.
    driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);
    irr::video::SMaterial plain;
    plain.Lighting = false;
    driver->setMaterial(plain);
    driver->draw3DBox(m_buffer->BoundingBox, irr::video::SColor(0, 255, 255, 255));
  }
}

// There is one material for the whole system, so the index is ignored.
irr::video::SMaterial& CParticleSystemSceneNode::getMaterial(u32) { return m_buffer->Material; }

void CParticleSystemSceneNode::setParticleSize(const irr::core::dimension2d<f32>& size) {
  Printer::log("setParticleSize is deprecated, use setMinStartSize/setMaxStartSize in emitter.", irr::ELL_WARNING);
  // Equal minimum and maximum switch off random sizes in the animated-mesh emitter. Particles
  // already flying keep their size, while m_particleSize changes the margin of the bounding box
  // from the next step on.
  if (m_emitter) {
    m_emitter->setMinStartSize(size);
    m_emitter->setMaxStartSize(size);
  }
  m_particleSize = size;
}

// Built here rather than by the stock node, because setEmitter must recognise this class for
// emitt() to work. The caller owns the returned reference and drops it after passing the emitter
// to setEmitter.
irr::scene::IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    irr::scene::IAnimatedMeshSceneNode* node, bool useNormalDirection, const vector3df& direction,
    f32 normalDirectionModifier, s32 mbNumber, bool everyMeshVertex, u32 minParticlesPerSecond,
    u32 maxParticlesPerSecond, const irr::video::SColor& minStartColor, const irr::video::SColor& maxStartColor,
    u32 lifeTimeMin, u32 lifeTimeMax, s32 maxAngleDegrees, const irr::core::dimension2df& minStartSize,
    const irr::core::dimension2df& maxStartSize) {
  return new CParticleAnimatedMeshSceneNodeEmitter(node, useNormalDirection, direction, normalDirectionModifier,
                                                   mbNumber, everyMeshVertex, minParticlesPerSecond,
                                                   maxParticlesPerSecond, minStartColor, maxStartColor, lifeTimeMin,
                                                   lifeTimeMax, maxAngleDegrees, minStartSize, maxStartSize);
}

// Like the other stock factories below, it returns an object that is not yet attached: the caller
// passes it to setEmitter and then drops its own reference. The result is null when no stock node
// can be had.
irr::scene::IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(
    const irr::core::aabbox3df& box, const vector3df& direction, u32 minPPS, u32 maxPPS,
    const irr::video::SColor& minColor, const irr::video::SColor& maxColor, u32 lifeMin, u32 lifeMax, s32 angle,
    const irr::core::dimension2df& minSize, const irr::core::dimension2df& maxSize) {
  return stock() ? stock()->createBoxEmitter(box, direction, minPPS, maxPPS, minColor, maxColor, lifeMin, lifeMax,
                                             angle, minSize, maxSize)
                 : 0;
}

irr::scene::IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const vector3df& center, f32 radius, const vector3df& normal, f32 length, bool outlineOnly,
    const vector3df& direction, u32 minPPS, u32 maxPPS, const irr::video::SColor& minColor,
    const irr::video::SColor& maxColor, u32 lifeMin, u32 lifeMax, s32 angle, const irr::core::dimension2df& minSize,
    const irr::core::dimension2df& maxSize) {
  return stock() ? stock()->createCylinderEmitter(center, radius, normal, length, outlineOnly, direction, minPPS,
                                                  maxPPS, minColor, maxColor, lifeMin, lifeMax, angle, minSize, maxSize)
                 : 0;
}

irr::scene::IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    irr::scene::IMesh* mesh, bool useNormalDirection, const vector3df& direction, f32 normalDirectionModifier,
    s32 mbNumber, bool everyMeshVertex, u32 minPPS, u32 maxPPS, const irr::video::SColor& minColor,
    const irr::video::SColor& maxColor, u32 lifeMin, u32 lifeMax, s32 angle, const irr::core::dimension2df& minSize,
    const irr::core::dimension2df& maxSize) {
  return stock() ? stock()->createMeshEmitter(mesh, useNormalDirection, direction, normalDirectionModifier, mbNumber,
                                              everyMeshVertex, minPPS, maxPPS, minColor, maxColor, lifeMin, lifeMax,
                                              angle, minSize, maxSize)
                 : 0;
}

irr::scene::IParticlePointEmitter* CParticleSystemSceneNode::createPointEmitter(
    const vector3df& direction, u32 minPPS, u32 maxPPS, const irr::video::SColor& minColor,
    const irr::video::SColor& maxColor, u32 lifeMin, u32 lifeMax, s32 angle, const irr::core::dimension2df& minSize,
    const irr::core::dimension2df& maxSize) {
  return stock() ? stock()->createPointEmitter(direction, minPPS, maxPPS, minColor, maxColor, lifeMin, lifeMax, angle,
                                               minSize, maxSize)
                 : 0;
}

irr::scene::IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const vector3df& center, f32 radius, f32 ringThickness, const vector3df& direction, u32 minPPS, u32 maxPPS,
    const irr::video::SColor& minColor, const irr::video::SColor& maxColor, u32 lifeMin, u32 lifeMax, s32 angle,
    const irr::core::dimension2df& minSize, const irr::core::dimension2df& maxSize) {
  return stock() ? stock()->createRingEmitter(center, radius, ringThickness, direction, minPPS, maxPPS, minColor,
                                              maxColor, lifeMin, lifeMax, angle, minSize, maxSize)
                 : 0;
}

irr::scene::IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const vector3df& center, f32 radius, const vector3df& direction, u32 minPPS, u32 maxPPS,
    const irr::video::SColor& minColor, const irr::video::SColor& maxColor, u32 lifeMin, u32 lifeMax, s32 angle,
    const irr::core::dimension2df& minSize, const irr::core::dimension2df& maxSize) {
  return stock() ? stock()->createSphereEmitter(center, radius, direction, minPPS, maxPPS, minColor, maxColor,
                                                lifeMin, lifeMax, angle, minSize, maxSize)
                 : 0;
}

// Affectors from this and the following factories take effect on nothing until handed to
// addAffector, which takes its own reference; the caller still drops the one returned here.
irr::scene::IParticleAttractionAffector* CParticleSystemSceneNode::createAttractionAffector(
    const vector3df& point, f32 speed, bool attract, bool affectX, bool affectY, bool affectZ) {
  return stock() ? stock()->createAttractionAffector(point, speed, attract, affectX, affectY, affectZ) : 0;
}

irr::scene::IParticleAffector* CParticleSystemSceneNode::createScaleParticleAffector(
    const irr::core::dimension2df& scaleTo) {
  return stock() ? stock()->createScaleParticleAffector(scaleTo) : 0;
}

irr::scene::IParticleFadeOutAffector* CParticleSystemSceneNode::createFadeOutParticleAffector(
    const irr::video::SColor& targetColor, u32 timeNeededToFadeOut) {
  return stock() ? stock()->createFadeOutParticleAffector(targetColor, timeNeededToFadeOut) : 0;
}

irr::scene::IParticleGravityAffector* CParticleSystemSceneNode::createGravityAffector(const vector3df& gravity,
                                                                                      u32 timeForceLost) {
  return stock() ? stock()->createGravityAffector(gravity, timeForceLost) : 0;
}

irr::scene::IParticleRotationAffector* CParticleSystemSceneNode::createRotationAffector(const vector3df& speed,
                                                                                        const vector3df& pivotPoint) {
  return stock() ? stock()->createRotationAffector(speed, pivotPoint) : 0;
}

void CParticleSystemSceneNode::serializeAttributes(irr::io::IAttributes* out,
                                                   irr::io::SAttributeReadWriteOptions* options) const {
  CRowMatrixNode<irr::scene::IParticleSystemSceneNode>::serializeAttributes(out, options);
  if (!out) return;
  out->addBool("GlobalParticles", m_global);
  out->addFloat("ParticleWidth", m_particleSize.Width);
  out->addFloat("ParticleHeight", m_particleSize.Height);
  // The emitter writes its settings into the same attribute set, right after its type name, so its
  // attribute names share one space with the node's.
  if (m_emitter) {
    out->addEnum("Emitter", (s32)m_emitter->getType(), irr::scene::ParticleEmitterTypeNames);
    m_emitter->serializeAttributes(out, options);
  }
  // Affectors follow in the order they were added, each introduced by its type name.
  for (irr::core::list<irr::scene::IParticleAffector*>::ConstIterator it = m_affectors.begin(); it != m_affectors.end();
       ++it) {
    out->addEnum("Affector", (s32)(*it)->getType(), irr::scene::ParticleAffectorTypeNames);
    (*it)->serializeAttributes(out);
  }
}

// Restores the node's own three values and the settings of an emitter already in place. The saved
// emitter and affector types are not read, so an emitter of the matching kind must be set before
// this call. As in the emitter, an absent name reads as zero or false.
void CParticleSystemSceneNode::deserializeAttributes(irr::io::IAttributes* in,
                                                     irr::io::SAttributeReadWriteOptions* options) {
  CRowMatrixNode<irr::scene::IParticleSystemSceneNode>::deserializeAttributes(in, options);
  if (!in) return;
  m_global = in->getAttributeAsBool("GlobalParticles");
  m_particleSize.Width = in->getAttributeAsFloat("ParticleWidth");
  m_particleSize.Height = in->getAttributeAsFloat("ParticleHeight");
  if (m_emitter) m_emitter->deserializeAttributes(in, options);
}

}  // namespace qvirr
