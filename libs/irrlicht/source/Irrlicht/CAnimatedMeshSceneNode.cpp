/*
 * Shows an animated mesh in the scene, poses it at a current frame and hands out bone nodes for
 * the joints of a skinned one. setMesh takes the mesh, or a copy of it, and resets materials and
 * frame range. The owner then sets a frame and calls getMeshForCurrentFrame(true) to pose a
 * skinned mesh; render draws the pose it finds and does not move the frame. Bones are made on
 * first request by checkJoints, and the joint mode decides whether they drive the mesh or follow
 * it. releaseJointNodes takes them down before the mesh changes or the node is removed.
 */
#include "CAnimatedMeshSceneNode.h"

#include "CBoneSceneNode.h"
#include "CSkinnedMesh.h"
#include "os.h"

using irr::f32;
using irr::s32;
using irr::u32;

namespace qvirr {

namespace {

// Null for a missing mesh, for another mesh type, and for a skinned mesh of a different class.
// m_skinned only records the mesh type, so code that needs CSkinnedMesh's own methods must ask
// here.
CSkinnedMesh* ourSkinned(irr::scene::IAnimatedMesh* mesh) {
  if (!mesh || mesh->getMeshType() != irr::scene::EAMT_SKINNED) return 0;
  return dynamic_cast<CSkinnedMesh*>(mesh);
}

}  // namespace

CAnimatedMeshSceneNode::CAnimatedMeshSceneNode(irr::scene::IAnimatedMesh* mesh, irr::scene::ISceneNode* parent,
                                               irr::scene::ISceneManager* manager, s32 id,
                                               const irr::core::vector3df& position,
                                               const irr::core::vector3df& rotation,
                                               const irr::core::vector3df& scale)
    : CRowMatrixNode<irr::scene::IAnimatedMeshSceneNode>(parent, manager, id, position, rotation, scale),
      m_mesh(0), m_skinned(false), m_startFrame(0), m_endFrame(0), m_framesPerMs(0.025f), m_currentFrame(0),
      m_lastAnimateTime(0), m_onScreen(0), m_box(0, 0, 0, 0, 0, 0), m_passCount(0), m_readOnlyMaterials(false),
      m_looping(true), m_renderFromIdentity(false), m_jointsUsed(false), m_transitionTime(0),
      m_jointMode(irr::scene::EJUOR_NONE), m_endCallback(0), m_home(parent) {
  setMesh(mesh);
}

// The owner sent the foreign nodes home when it removed this node; what is left under the bones
// goes with them.
CAnimatedMeshSceneNode::~CAnimatedMeshSceneNode() {
  m_jointNodes.clear();
  if (m_mesh) m_mesh->drop();
  if (m_endCallback) m_endCallback->drop();
}

f32 CAnimatedMeshSceneNode::frameCount() const {
  if (!m_mesh) return 0.0f;
  if (CSkinnedMesh* skinned = ourSkinned(m_mesh)) return skinned->getAnimationLength();
  return (f32)m_mesh->getFrameCount();
}

void CAnimatedMeshSceneNode::setMesh(irr::scene::IAnimatedMesh* mesh) {
  if (!mesh) return;
  if (mesh != m_mesh) {
    releaseJointNodes();
    irr::scene::IAnimatedMesh* shown = mesh;
    CSkinnedMesh* skinned = ourSkinned(mesh);
    // Skinning writes into the mesh's own vertices, so an animated one is copied and nodes can
    // show different frames. Others are shared and grabbed. Either way the node holds one
    // reference to drop.
    if (skinned && skinned->hasAnimation())
      shown = skinned->createNodeCopy();
    else
      mesh->grab();
    if (m_mesh) m_mesh->drop();
    m_mesh = shown;
    m_skinned = m_mesh->getMeshType() == irr::scene::EAMT_SKINNED;
  }
  m_box = m_mesh->getBoundingBox();
  // One material per buffer, at the buffer's index; a null buffer gets a default one so the later
  // indexes still match. This runs for the same mesh too, so changes made through getMaterial are
  // lost.
  m_materials.clear();
  irr::scene::IMesh* posed = m_mesh->getMesh(0, 0, -1);
  if (posed) {
    for (u32 i = 0; i < posed->getMeshBufferCount(); ++i) {
      irr::scene::IMeshBuffer* buffer = posed->getMeshBuffer(i);
      m_materials.push_back(buffer ? buffer->getMaterial() : irr::video::SMaterial());
    }
  }
  setFrameLoop(0.0f, frameCount());
}

void CAnimatedMeshSceneNode::clearMesh() {
  releaseJointNodes();
  if (m_mesh) m_mesh->drop();
  m_mesh = 0;
  m_skinned = false;
  m_materials.clear();
  m_box.reset(0, 0, 0);
  m_startFrame = m_endFrame = m_currentFrame = 0.0f;
}

irr::scene::IMesh* CAnimatedMeshSceneNode::getMeshForCurrentFrame(bool animate) {
  if (!m_mesh) return 0;
  if (!isSkinned())
    return m_mesh->getMesh(toS32(m_currentFrame), 255, toS32(m_startFrame), toS32(m_endFrame));
  // render comes in here with false and gets the pose left by the last animated call, so drawing
  // in two passes does not skin twice.
  if (!animate) return m_mesh;
  CSkinnedMesh* skinned = ourSkinned(m_mesh);
  if (!skinned) return m_mesh;
  // In control mode the bone nodes supply the joint poses; otherwise the keys at the current frame
  // do.
  if (m_jointMode == irr::scene::EJUOR_CONTROL)
    skinned->transferJointsToMesh(m_jointNodes);
  else
    skinned->animateMesh(m_currentFrame, 1.0f);
  // The order matters: global matrices are built from the local ones down the tree, and skinning
  // uses the global ones.
  skinned->buildAll_LocalAnimatedMatrices();
  skinned->buildAll_GlobalAnimatedMatrices(0, 0);
  skinned->skinMesh();
  return skinned;
}

// The range is not put in order: a start above the end stays.
void CAnimatedMeshSceneNode::setFrameLoop(f32 begin, f32 end) {
  // With 100 frames, (-5, 250) becomes 0 to 100. A current frame outside the new range goes to the
  // start, even when it lies past the end.
  const f32 n = frameCount();
  m_startFrame = begin < n ? begin : n;
  if (!(m_startFrame > 0.0f)) m_startFrame = 0.0f;
  m_endFrame = end < n ? end : n;
  if (!(m_endFrame > 0.0f)) m_endFrame = 0.0f;
  if (m_currentFrame < m_startFrame) m_currentFrame = m_startFrame;
  if (m_currentFrame > m_endFrame) m_currentFrame = m_startFrame;
}

s32 CAnimatedMeshSceneNode::getStartFrame() const { return toS32(m_startFrame); }

s32 CAnimatedMeshSceneNode::getEndFrame() const { return toS32(m_endFrame); }

bool CAnimatedMeshSceneNode::setFrameLoop(s32 begin, s32 end) {
  setFrameLoop((f32)begin, (f32)end);
  return true;
}

// Unlike in setFrameLoop, a frame past the end stops at the end. The end is checked last, so it
// wins in a reversed range: with 80 to 20, 50 becomes 80 and then 20.
void CAnimatedMeshSceneNode::setCurrentFrame(f32 frame) {
  m_currentFrame = frame;
  if (m_currentFrame < m_startFrame) m_currentFrame = m_startFrame;
  if (m_currentFrame > m_endFrame) m_currentFrame = m_endFrame;
}

void CAnimatedMeshSceneNode::setAnimationEndCallback(irr::scene::IAnimationEndCallBack* callback) {
  // Without this test, setting the callback already held could drop its last reference before the
  // grab.
  if (callback == m_endCallback) return;
  if (m_endCallback) m_endCallback->drop();
  m_endCallback = callback;
  if (m_endCallback) m_endCallback->grab();
}

void CAnimatedMeshSceneNode::OnAnimate(u32 timeMs) {
  // Only notes the time and lets the base class go on; m_currentFrame stays, so whoever owns the
  // node has to move it.
  m_lastAnimateTime = timeMs;
  irr::scene::ISceneNode::OnAnimate(timeMs);
}

void CAnimatedMeshSceneNode::OnRegisterSceneNode() {
  if (!IsVisible) return;
  m_passCount = 0;
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  u32 solid = 0;
  u32 transparent = 0;
  // Stops once both kinds are found. A material without a renderer counts as solid, and render
  // sorts it the same way; if the two differed, a buffer could be left undrawn.
  for (u32 i = 0; i < m_materials.size() && !(solid && transparent); ++i) {
    irr::video::IMaterialRenderer* renderer = driver ? driver->getMaterialRenderer(m_materials[i].MaterialType) : 0;
    if (renderer && renderer->isTransparent())
      ++transparent;
    else
      ++solid;
  }
  // Adds up what the scene manager returns for each pass, so 0 means it took the node in neither.
  m_onScreen = 0;
  if (solid) m_onScreen = SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_SOLID);
  if (transparent) m_onScreen += SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_TRANSPARENT);
  irr::scene::ISceneNode::OnRegisterSceneNode();
}

// Draws the mesh as its owner last posed it: each buffer in the pass its material belongs to
// (all at half transparency while that debug flag is on), then the debug overlays once a frame.
void CAnimatedMeshSceneNode::render() {
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  if (!m_mesh || !driver) return;
  irr::scene::IMesh* mesh = getMeshForCurrentFrame(false);
  if (!mesh) return;
  ++m_passCount;
  const bool transparentPass = SceneManager->getSceneNodeRenderPass() == irr::scene::ESNRP_TRANSPARENT;
  const bool skinned = isSkinned();
  // A node with solid and transparent materials is rendered twice a frame; only the first call
  // draws the overlays.
  const bool debugPass = DebugDataVisible && m_passCount == 1;
  m_box = mesh->getBoundingBox();
  driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);

  // Skinned buffers may carry a transformation of their own (buffers attached to joints); most
  // have none, and draw in the node's.
  bool placedOwn = false;
  // Sets the world matrix for one buffer. placedOwn remembers that the last buffer used its own
  // matrix, so the node's is put back for the next plain buffer and the common case needs no
  // driver call.
  auto place = [&](irr::scene::IMeshBuffer* buffer) {
    if (m_renderFromIdentity) {
      driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
    } else if (skinned) {
      const irr::core::matrix4& own = static_cast<irr::scene::SSkinMeshBuffer*>(buffer)->Transformation;
      if (!IsExactlyIdentity(own)) {
        driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation * own);
        placedOwn = true;
      } else if (placedOwn) {
        driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);
        placedOwn = false;
      }
    }
  };

  const u32 count = mesh->getMeshBufferCount();
  if (debugPass && (DebugDataVisible & irr::scene::EDS_HALF_TRANSPARENCY)) {
    for (u32 i = 0; i < count; ++i) {
      irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
      if (!buffer) continue;
      // A copy, since the type is replaced for this draw only. Buffers without a material slot,
      // and all of them in read-only mode, start from their own material.
      irr::video::SMaterial material = m_readOnlyMaterials || i >= m_materials.size() ? buffer->getMaterial() : m_materials[i];
      material.MaterialType = irr::video::EMT_TRANSPARENT_ADD_COLOR;
      place(buffer);
      driver->setMaterial(material);
      driver->drawMeshBuffer(buffer);
    }
  } else {
    for (u32 i = 0; i < count; ++i) {
      irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
      if (!buffer) continue;
      const irr::video::SMaterial& material = m_readOnlyMaterials || i >= m_materials.size() ? buffer->getMaterial() : m_materials[i];
      irr::video::IMaterialRenderer* renderer = driver->getMaterialRenderer(material.MaterialType);
      const bool transparent = renderer && renderer->isTransparent();
      if (transparent != transparentPass) continue;
      place(buffer);
      driver->setMaterial(material);
      driver->drawMeshBuffer(buffer);
    }
  }
  driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);
  if (!debugPass) return;

  irr::video::SMaterial overlay;
  overlay.Lighting = false;
  overlay.AntiAliasing = 0;
  overlay.ZBuffer = irr::video::ECFN_NEVER;
  driver->setMaterial(overlay);
  if (DebugDataVisible & irr::scene::EDS_BBOX) driver->draw3DBox(m_box, irr::video::SColor(255, 255, 255, 255));
  if (DebugDataVisible & irr::scene::EDS_BBOX_BUFFERS) {
    for (u32 i = 0; i < count; ++i) {
      irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(i);
      if (!buffer) continue;
      if (skinned)
        driver->setTransform(irr::video::ETS_WORLD,
                             AbsoluteTransformation * static_cast<irr::scene::SSkinMeshBuffer*>(buffer)->Transformation);
      driver->draw3DBox(buffer->getBoundingBox(), irr::video::SColor(255, 190, 128, 128));
    }
    driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);
  }
  if ((DebugDataVisible & irr::scene::EDS_SKELETON) && skinned) {
    irr::scene::ISkinnedMesh* skeleton = static_cast<irr::scene::ISkinnedMesh*>(m_mesh);
    const irr::core::array<irr::scene::ISkinnedMesh::SJoint*>& joints = skeleton->getAllJoints();
    for (u32 i = 0; i < joints.size(); ++i)
      for (u32 j = 0; j < joints[i]->Children.size(); ++j)
        driver->draw3DLine(joints[i]->GlobalAnimatedMatrix.getTranslation(),
                           joints[i]->Children[j]->GlobalAnimatedMatrix.getTranslation(),
                           irr::video::SColor(255, 51, 66, 255));
  }
}

irr::video::SMaterial& CAnimatedMeshSceneNode::getMaterial(u32 i) {
  if (i >= m_materials.size()) return irr::scene::ISceneNode::getMaterial(i);
  return m_materials[i];
}

bool CAnimatedMeshSceneNode::removeChild(irr::scene::ISceneNode* child) {
  if (!irr::scene::ISceneNode::removeChild(child)) return false;
  // The slot is emptied and not erased, because a slot's index is the joint's number. Code that
  // reads m_jointNodes must therefore expect nulls.
  for (u32 i = 0; i < m_jointNodes.size(); ++i)
    if (m_jointNodes[i] == child) m_jointNodes[i] = 0;
  return true;
}

void CAnimatedMeshSceneNode::removeAll() {
  // Comes first, while foreign nodes can still be moved out from under the bones; the base call
  // would take them away along with the bones.
  releaseJointNodes();
  irr::scene::ISceneNode::removeAll();
}

void CAnimatedMeshSceneNode::remove() {
  // Has to come first as well: the base call may drop the last reference to this node.
  releaseJointNodes();
  irr::scene::ISceneNode::remove();
}

void CAnimatedMeshSceneNode::releaseJointNodes() {
  // The bones of this node and their subtrees; anything else found there belongs to another owner.
  for (u32 i = 0; i < m_jointNodes.size(); ++i) {
    irr::scene::IBoneSceneNode* bone = m_jointNodes[i];
    if (!bone) continue;
    // Collected first, because setParent takes the node out of the very child list being walked.
    irr::core::array<irr::scene::ISceneNode*> foreign;
    for (irr::scene::ISceneNodeList::ConstIterator it = bone->getChildren().begin(); it != bone->getChildren().end();
         ++it) {
      bool ours = false;
      for (u32 j = 0; j < m_jointNodes.size() && !ours; ++j) ours = m_jointNodes[j] == *it;
      if (!ours) foreign.push_back(*it);
    }
    for (u32 j = 0; j < foreign.size(); ++j) {
      CAnimatedMeshSceneNode* other = dynamic_cast<CAnimatedMeshSceneNode*>(foreign[j]);
      irr::scene::ISceneNode* home = other && other->getHomeNode() ? other->getHomeNode() : SceneManager->getRootSceneNode();
      foreign[j]->setParent(home);
    }
  }
  // Only the bones right under this node: removing one takes its subtree of bones with it.
  irr::core::array<irr::scene::IBoneSceneNode*> top;
  // Gathered while the slots are still filled. With bone B under bone A under this node, only A is
  // listed, and B goes with it.
  for (u32 i = 0; i < m_jointNodes.size(); ++i)
    if (m_jointNodes[i] && m_jointNodes[i]->getParent() == this) top.push_back(m_jointNodes[i]);
  m_jointNodes.clear();
  m_jointsUsed = false;
  for (u32 i = 0; i < top.size(); ++i) irr::scene::ISceneNode::removeChild(top[i]);
}

void CAnimatedMeshSceneNode::checkJoints() {
  CSkinnedMesh* skinned = ourSkinned(m_mesh);
  if (!skinned || m_jointsUsed) return;
  releaseJointNodes();
  skinned->createJoints(m_jointNodes, this, SceneManager);
  skinned->recoverJointsFromMesh(m_jointNodes);
  m_jointsUsed = true;
  m_jointMode = irr::scene::EJUOR_READ;
}

irr::scene::IBoneSceneNode* CAnimatedMeshSceneNode::getJointNode(const irr::c8* jointName) {
  CSkinnedMesh* skinned = ourSkinned(m_mesh);
  if (!skinned || !jointName) return 0;
  checkJoints();
  // A negative number means the name was not found. The slot itself may be null if that bone was
  // removed.
  s32 number = skinned->getJointNumber(jointName);
  if (number < 0 || (u32)number >= m_jointNodes.size()) return 0;
  return m_jointNodes[number];
}

irr::scene::IBoneSceneNode* CAnimatedMeshSceneNode::getJointNode(u32 jointID) {
  if (!ourSkinned(m_mesh)) return 0;
  checkJoints();
  return jointID < m_jointNodes.size() ? m_jointNodes[jointID] : 0;
}

u32 CAnimatedMeshSceneNode::getJointCount() const {
  CSkinnedMesh* skinned = ourSkinned(m_mesh);
  return skinned ? skinned->getJointCount() : 0;
}

void CAnimatedMeshSceneNode::setJointMode(irr::scene::E_JOINT_UPDATE_ON_RENDER mode) {
  // Before the assignment, since creating the bones sets the mode to EJUOR_READ and would
  // overwrite the caller's.
  checkJoints();
  m_jointMode = mode;
}

void CAnimatedMeshSceneNode::animateJoints(bool calculateAbsolutePositions) {
  CSkinnedMesh* skinned = ourSkinned(m_mesh);
  if (!skinned || !m_jointsUsed || m_jointMode == irr::scene::EJUOR_NONE) return;
  // One missing bone stops the whole update, since the mesh is handed the complete array.
  for (u32 i = 0; i < m_jointNodes.size(); ++i)
    if (!m_jointNodes[i]) return;
  skinned->recoverJointsFromMesh(m_jointNodes);
  if (!calculateAbsolutePositions) return;
  // Starts at the bones right under this node and works downwards, as a child's absolute position
  // is computed from its parent's.
  for (u32 i = 0; i < m_jointNodes.size(); ++i)
    if (m_jointNodes[i]->getParent() == this) {
      m_jointNodes[i]->updateAbsolutePosition();
      m_jointNodes[i]->updateAbsolutePositionOfAllChildren();
    }
}

irr::scene::ISceneNode* CAnimatedMeshSceneNode::clone(irr::scene::ISceneNode* newParent,
                                                      irr::scene::ISceneManager* newManager) {
  if (!newParent) newParent = Parent;
  if (!newManager) newManager = SceneManager;
  // The constructor runs setMesh, which gives an animated skinned mesh its own copy and resets
  // materials and frames, so those are copied afterwards.
  CAnimatedMeshSceneNode* copy = new CAnimatedMeshSceneNode(m_mesh, newParent, newManager, ID);
  copy->cloneMembers(this, newManager);
  copy->RelativeTransformation = RelativeTransformation;
  copy->m_materials = m_materials;
  copy->m_startFrame = m_startFrame;
  copy->m_endFrame = m_endFrame;
  copy->m_currentFrame = m_currentFrame;
  copy->m_framesPerMs = m_framesPerMs;
  copy->m_readOnlyMaterials = m_readOnlyMaterials;
  copy->m_looping = m_looping;
  copy->m_renderFromIdentity = m_renderFromIdentity;
  copy->m_home = m_home;
  // The parent holds its own reference by now, so the one from new is given up. Without a parent
  // the caller gets it.
  if (newParent) copy->drop();
  return copy;
}

void CAnimatedMeshSceneNode::serializeAttributes(irr::io::IAttributes* out,
                                                 irr::io::SAttributeReadWriteOptions* options) const {
  CRowMatrixNode<irr::scene::IAnimatedMeshSceneNode>::serializeAttributes(out, options);
  if (!out) return;
  out->addBool("Looping", m_looping);
  out->addBool("ReadOnlyMaterials", m_readOnlyMaterials);
  // Kept per millisecond but stored per second: 0.025 is written as 25, and reading multiplies by
  // 0.001 again.
  out->addFloat("FramesPerSecond", m_framesPerMs * 1000.0f);
}

void CAnimatedMeshSceneNode::deserializeAttributes(irr::io::IAttributes* in,
                                                   irr::io::SAttributeReadWriteOptions* options) {
  CRowMatrixNode<irr::scene::IAnimatedMeshSceneNode>::deserializeAttributes(in, options);
  if (!in) return;
  m_looping = in->getAttributeAsBool("Looping");
  m_readOnlyMaterials = in->getAttributeAsBool("ReadOnlyMaterials");
  m_framesPerMs = in->getAttributeAsFloat("FramesPerSecond") * 0.001f;
}

irr::scene::IShadowVolumeSceneNode* CAnimatedMeshSceneNode::addShadowVolumeSceneNode(const irr::scene::IMesh*, s32,
                                                                                     bool, f32) {
  return 0;
}

// Both overloads turn down whatever animation is asked for and leave the frame range as it was.
bool CAnimatedMeshSceneNode::setMD2Animation(irr::scene::EMD2_ANIMATION_TYPE) { return false; }

bool CAnimatedMeshSceneNode::setMD2Animation(const irr::c8*) { return false; }

const irr::scene::SMD3QuaternionTag* CAnimatedMeshSceneNode::getMD3TagTransformation(const irr::core::stringc&) {
  return 0;
}

}  // namespace qvirr
