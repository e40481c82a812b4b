/*
 * Holds a mesh whose vertices follow a tree of joints, and poses it on the CPU. The caller creates
 * buffers, joints, weights and keys, then finalize records the bind pose and puts weights and keys
 * in order. A pose runs in a fixed order: sample the keys or read the bone nodes, build the local
 * matrices, build the global matrices down the tree, then write the weighted vertices. Node copies
 * have buffers of their own but share the joints, and the joints hold the current pose, so one
 * copy must finish posing and skinning before another begins.
 */
#include "CSkinnedMesh.h"

#include <cmath>

#include "CBoneSceneNode.h"
#include "os.h"

using irr::f32;
using irr::s32;
using irr::u32;
using irr::core::matrix4;
using irr::core::quaternion;
using irr::core::vector3df;
using irr::scene::SSkinMeshBuffer;

namespace qvirr {

// A joint with the side data Irrlicht keeps private to its own class: where its keys come from,
// its skinning space, the key hints, and each weight's bind position and normal (kept in step
// with Weights, index for index).
struct CSkinnedMesh::CJoint : public irr::scene::ISkinnedMesh::SJoint {
  // The joint whose keys drive this one: itself after finalize, a joint of another mesh after
  // useAnimationFrom. Null means no keys, and the joint stays in its bind pose.
  SJoint* source = 0;
  // True when LocalAnimatedMatrix already holds a global transform, so the global pass must not
  // multiply it by the parent.
  bool globalSkinningSpace = false;
  // Index of the key findKey last returned for each kind of key; -1 means no hint yet. A stale
  // hint costs only a search, since findKey tests it against the frame before use.
  s32 positionHint = -1;
  s32 scaleHint = -1;
  s32 rotationHint = -1;
  std::vector<vector3df> staticPositions;
  std::vector<vector3df> staticNormals;
};

namespace {

typedef irr::scene::ISkinnedMesh::SJoint SJoint;

// The rotation of the Part's element layout (Irrlicht's getMatrix), translation 0.
void rotationMatrix(const quaternion& q, matrix4& out) { q.getMatrix(out, vector3df(0, 0, 0)); }

// Spherical interpolation from q1 to q2 at t, not normalised.
quaternion slerp(quaternion q1, quaternion q2, f32 t) {
  // The cosine of the angle between the two, given unit quaternions.
  f32 d = q1.X * q2.X + q1.Y * q2.Y + q1.Z * q2.Z + q1.W * q2.W;
  // q and -q are the same rotation, so a negative cosine means the other sign of q1 is nearer.
  // Flipping it makes the blend take the shorter way round.
  if (d < 0.0f) {
    q1 = quaternion(-q1.X, -q1.Y, -q1.Z, -q1.W);
    d = -d;
  }
  f32 w1;
  f32 w2;
  if (d + 1.0f > 0.05f) {
    // Up to a cosine of 0.95 the weights follow the arc: at d 0.5 the angle is 60 degrees, and t
    // 0.5 gives both sides sin 30 / sin 60, about 0.577. Closer than that, the divisor nears zero,
    // so plain linear weights are used.
    if (1.0f - d >= 0.05f) {
      f32 theta = std::acos(d);
      f32 s = std::sin(theta);
      w1 = std::sin(theta * (1.0f - t)) / s;
      w2 = std::sin(theta * t) / s;
    } else {
      w1 = 1.0f - t;
      w2 = t;
    }
  } else {
    q2 = quaternion(-q1.Y, q1.X, -q1.W, q1.Z);
    w1 = std::sin(irr::core::PI * (0.5f - t));
    w2 = std::sin(irr::core::PI * t);
  }
  return quaternion(q1.X * w1 + q2.X * w2, q1.Y * w1 + q2.Y * w2, q1.Z * w1 + q2.Z * w2,
                    q1.W * w1 + q2.W * w2);
}

// The key for a frame: the hinted pair first, then the first key not before the frame; -1 when
// every key lies before it.
template <class Key>
s32 findKey(const irr::core::array<Key>& keys, f32 frame, s32& hint) {
  s32 count = (s32)keys.size();
  // The hint is range checked because it may come from a bone node or from a key array of another
  // length. Playback that moves forward slowly hits either the same pair or the next one, so the
  // full scan is rarely needed.
  if (hint >= 0 && hint < count) {
    if (hint > 0 && keys[hint].frame >= frame && keys[hint - 1].frame < frame) return hint;
    if (hint + 1 < count && keys[hint + 1].frame >= frame && keys[hint].frame < frame) return ++hint;
  }
  // Reached after a jump, on a first call, or when the frame is at or before the first key, which
  // gives index 0. The hint is left as it was when no key is found.
  for (s32 i = 0; i < count; ++i) {
    if (keys[i].frame >= frame) {
      hint = i;
      return i;
    }
  }
  return -1;
}

// Positions and scales count as equal within a small tolerance, while rotations below must match
// exactly.
bool sameValue(const vector3df& a, const vector3df& b) { return a.equals(b, 0.000001f); }

bool sameValue(const quaternion& a, const quaternion& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.W == b.W;
}

// One name for the value of each key type, so that cleanKind can be written once for all three.
vector3df& valueOf(irr::scene::ISkinnedMesh::SPositionKey& key) { return key.position; }
vector3df& valueOf(irr::scene::ISkinnedMesh::SScaleKey& key) { return key.scale; }
quaternion& valueOf(irr::scene::ISkinnedMesh::SRotationKey& key) { return key.rotation; }

// Removes the middle key of three equal values and keys that do not advance, then pads the
// keys out to frame 0 and to the animation length.
template <class Key>
void cleanKind(irr::core::array<Key>& keys, f32 length) {
  // Only a middle key goes, so the two ends of a constant stretch remain and interpolation between
  // them still gives the held value. Values A A A A shrink to A A. The index stays put after an
  // erase, since the next key has moved into its place.
  if (keys.size() > 2) {
    for (u32 j = 0; keys.size() > 2 && j < keys.size() - 2;) {
      if (sameValue(valueOf(keys[j]), valueOf(keys[j + 1])) &&
          sameValue(valueOf(keys[j + 1]), valueOf(keys[j + 2])))
        keys.erase(j + 1);
      else
        ++j;
    }
  }
  // Frames must rise strictly, because getFrameData divides by the difference of two neighbouring
  // frames. The earlier key wins: frames 0, 5, 5, 8 become 0, 5, 8.
  if (keys.size() > 1) {
    for (u32 j = 0; keys.size() > 1 && j < keys.size() - 1;) {
      if (keys[j].frame >= keys[j + 1].frame)
        keys.erase(j + 1);
      else
        ++j;
    }
  }
  // After padding, a frame from 0 to length finds a key. Keys at 3 and 7 with length 10 become 0,
  // 3, 7, 10, the outer two repeating their neighbour's value. An empty array stays empty, which
  // means that this part is not animated.
  if (keys.size() > 0) {
    if (keys[0].frame != 0.0f) {
      Key first = keys[0];
      first.frame = 0.0f;
      keys.push_front(first);
    }
    if (keys.getLast().frame != length) {
      Key last = keys.getLast();
      last.frame = length;
      keys.push_back(last);
    }
  }
}

// Looks only at the last key of each kind, so it relies on the keys being stored in rising frame
// order.
f32 lastFrame(f32 longest, const SJoint* joint) {
  if (joint->PositionKeys.size() && joint->PositionKeys.getLast().frame > longest)
    longest = joint->PositionKeys.getLast().frame;
  if (joint->ScaleKeys.size() && joint->ScaleKeys.getLast().frame > longest)
    longest = joint->ScaleKeys.getLast().frame;
  if (joint->RotationKeys.size() && joint->RotationKeys.getLast().frame > longest)
    longest = joint->RotationKeys.getLast().frame;
  return longest;
}

bool hasKeys(const SJoint* joint) {
  return joint->PositionKeys.size() || joint->ScaleKeys.size() || joint->RotationKeys.size();
}

// Each buffer's box transformed by its transformation, joined; the first sets the box.
void joinBoxes(const irr::core::array<SSkinMeshBuffer*>& buffers, irr::core::aabbox3d<f32>& box, bool fromOrigin) {
  // The box starts as the single point at the origin, so the joined box contains the origin as
  // well as the buffers.
  if (fromOrigin) box.reset(0, 0, 0);
  for (u32 i = 0; i < buffers.size(); ++i) {
    // The vertex box must be brought up to date before it is transformed; a buffer attached to a
    // joint is placed by its Transformation, not by its vertices.
    buffers[i]->recalculateBoundingBox();
    irr::core::aabbox3d<f32> part = buffers[i]->BoundingBox;
    buffers[i]->Transformation.transformBoxEx(part);
    if (i == 0 && !fromOrigin) {
      box = part;
    } else {
      box.addInternalPoint(part.MaxEdge);
      box.addInternalPoint(part.MinEdge);
    }
  }
}

}  // namespace

// An unchecked cast, valid only for joints made by createJoint. A plain SJoint put into the joint
// list would be read past its end.
CSkinnedMesh::CJoint* CSkinnedMesh::asOurs(SJoint* joint) { return static_cast<CJoint*>(joint); }

// The skinning passes write through m_skinningBuffers, which starts out at the mesh's own buffers.
// A null m_source marks a mesh that owns its joints; createNodeCopy sets it in a copy.
CSkinnedMesh::CSkinnedMesh()
    : m_skinningBuffers(&m_localBuffers), m_hasAnimation(false), m_preparedForSkinning(false),
      m_animationLength(0.0f), m_animationSpeed(0.0f), m_animateNormals(true), m_hardwareSkinning(false),
      m_interpolation(irr::scene::EIM_LINEAR), m_boundingBox(-1, -1, -1, 1, 1, 1), m_source(0) {}

// Only the mesh that owns the joints deletes them, as CJoint so that the vectors added there are
// destroyed too. A copy drops its reference to the owner instead, which keeps the joints alive
// until the last copy is gone.
CSkinnedMesh::~CSkinnedMesh() {
  if (!m_source)
    for (u32 i = 0; i < m_allJoints.size(); ++i) delete asOurs(m_allJoints[i]);
  for (u32 i = 0; i < m_localBuffers.size(); ++i) m_localBuffers[i]->drop();
  if (m_source) m_source->drop();
}

// The mesh keeps the reference from new and drops it in its destructor, so a caller that wants to
// keep the buffer longer must grab it.
SSkinMeshBuffer* CSkinnedMesh::createBuffer() {
  SSkinMeshBuffer* buffer = new SSkinMeshBuffer();
  m_localBuffers.push_back(buffer);
  return buffer;
}

// A joint without a parent is not entered as a root here; finalize finds the roots from the
// Children lists.
CSkinnedMesh::SJoint* CSkinnedMesh::createJoint(SJoint* parent) {
  CJoint* joint = new CJoint();
  m_allJoints.push_back(joint);
  if (parent) parent->Children.push_back(joint);
  return joint;
}

// Adds the weight and its two bind entries together, which keeps the three arrays aligned. The
// bind entries are filled from the vertex in prepareForSkinning. The strength must be set before
// then, since weights left at 0 are removed. The pointer returned is into the array and may dangle
// after the next weight is added to this joint.
CSkinnedMesh::SWeight* CSkinnedMesh::createWeight(SJoint* joint) {
  if (!joint) return 0;
  CJoint* ours = asOurs(joint);
  joint->Weights.push_back(SWeight());
  SWeight& weight = joint->Weights.getLast();
  weight.buffer_id = 0;
  weight.vertex_id = 0;
  weight.strength = 0.0f;
  ours->staticPositions.push_back(vector3df(0, 0, 0));
  ours->staticNormals.push_back(vector3df(0, 0, 0));
  return &weight;
}

// The caller fills in frame and value through the pointer, which is valid only until the joint's
// position keys change. The scale and rotation versions work the same way.
CSkinnedMesh::SPositionKey* CSkinnedMesh::createPositionKey(SJoint* joint) {
  if (!joint) return 0;
  SPositionKey key;
  key.frame = 0.0f;
  key.position = vector3df(0, 0, 0);
  joint->PositionKeys.push_back(key);
  return &joint->PositionKeys.getLast();
}

CSkinnedMesh::SScaleKey* CSkinnedMesh::createScaleKey(SJoint* joint) {
  if (!joint) return 0;
  SScaleKey key;
  key.frame = 0.0f;
  key.scale = vector3df(0, 0, 0);
  joint->ScaleKeys.push_back(key);
  return &joint->ScaleKeys.getLast();
}

// Starts as the identity rotation.
CSkinnedMesh::SRotationKey* CSkinnedMesh::createRotationKey(SJoint* joint) {
  if (!joint) return 0;
  SRotationKey key;
  key.frame = 0.0f;
  key.rotation = quaternion(0, 0, 0, 1);
  joint->RotationKeys.push_back(key);
  return &joint->RotationKeys.getLast();
}

void CSkinnedMesh::finalize() {
  for (u32 i = 0; i < m_localBuffers.size(); ++i) {
    m_localBuffers[i]->boundingBoxNeedsRecalculated();
    m_localBuffers[i]->recalculateBoundingBox();
  }

  // Finds the roots by looking for each joint in the Children of all joints. The search is
  // quadratic in the joint count and is skipped when the root list is already filled.
  if (m_allJoints.size() && !m_rootJoints.size()) {
    for (u32 i = 0; i < m_allJoints.size(); ++i) {
      bool isChild = false;
      for (u32 j = 0; j < m_allJoints.size() && !isChild; ++j) {
        const irr::core::array<SJoint*>& children = m_allJoints[j]->Children;
        for (u32 k = 0; k < children.size(); ++k)
          if (children[k] == m_allJoints[i]) isChild = true;
      }
      if (!isChild) m_rootJoints.push_back(m_allJoints[i]);
    }
  }

  // Each joint starts out playing its own keys. This must precede checkForAnimation, which looks
  // for keys only through source.
  for (u32 i = 0; i < m_allJoints.size(); ++i) asOurs(m_allJoints[i])->source = m_allJoints[i];

  // One flag for each vertex, sized before checkForAnimation because that can run
  // prepareForSkinning, which clears them.
  m_verticesMoved.clear();
  for (u32 i = 0; i < m_localBuffers.size(); ++i)
    m_verticesMoved.push_back(std::vector<unsigned char>(m_localBuffers[i]->getVertexCount(), 0));

  checkForAnimation();

  // Comes after checkForAnimation, which sets the animation length the keys are padded to.
  if (m_hasAnimation)
    for (u32 i = 0; i < m_allJoints.size(); ++i) cleanKeys(asOurs(m_allJoints[i]));

  // Sets the animated matrices to the bind pose. The attached buffers copy those matrices next,
  // and the boxes joined below are transformed by the result.
  calculateLocalMatrices(0, 0);
  transformAttachedBuffers();

  if (!m_localBuffers.size())
    m_boundingBox.reset(0, 0, 0);
  else
    joinBoxes(m_localBuffers, m_boundingBox, false);
}

void CSkinnedMesh::cleanKeys(CJoint* joint) {
  cleanKind(joint->PositionKeys, m_animationLength);
  cleanKind(joint->ScaleKeys, m_animationLength);
  cleanKind(joint->RotationKeys, m_animationLength);
}

// Derives each joint's matrix relative to its parent as parent inverse times own global: a parent
// at x 10 and a child at x 14, both unrotated, give the child a local x of 4. GlobalMatrix and
// GlobalInversedMatrix are only read, so they must be set before finalize. A null joint with no
// parent starts at the roots.
void CSkinnedMesh::calculateLocalMatrices(SJoint* joint, SJoint* parent) {
  if (!joint) {
    if (parent) return;
    for (u32 i = 0; i < m_rootJoints.size(); ++i) calculateLocalMatrices(m_rootJoints[i], 0);
    return;
  }
  if (!parent)
    joint->LocalMatrix = joint->GlobalMatrix;
  else
    joint->LocalMatrix.setbyproduct_nocheck(parent->GlobalInversedMatrix, joint->GlobalMatrix);
  joint->LocalAnimatedMatrix = joint->LocalMatrix;
  joint->GlobalAnimatedMatrix = joint->GlobalMatrix;
  for (u32 i = 0; i < joint->Children.size(); ++i) calculateLocalMatrices(joint->Children[i], joint);
}

// Decides whether the mesh needs posing at all and finds the length of its animation, both from
// the current sources. It runs again whenever useAnimationFrom changes them.
void CSkinnedMesh::checkForAnimation() {
  m_hasAnimation = false;
  for (u32 i = 0; i < m_allJoints.size() && !m_hasAnimation; ++i) {
    SJoint* source = asOurs(m_allJoints[i])->source;
    if (source && hasKeys(source)) m_hasAnimation = true;
  }
  // Weights alone also count as animation, so a skinned mesh without keys is still prepared and
  // can be posed from bone nodes.
  for (u32 i = 0; i < m_allJoints.size() && !m_hasAnimation; ++i)
    if (m_allJoints[i]->Weights.size()) m_hasAnimation = true;

  if (!m_hasAnimation) return;
  m_animationLength = 0.0f;
  for (u32 i = 0; i < m_allJoints.size(); ++i)
    if (SJoint* source = asOurs(m_allJoints[i])->source) m_animationLength = lastFrame(m_animationLength, source);

  // Once only: the bind pose is read from the vertices, and skinning later overwrites those. A
  // second run would take a posed mesh for the bind pose.
  if (!m_preparedForSkinning) {
    m_preparedForSkinning = true;
    prepareForSkinning();
  }
}

// Bad indices are reported once and pull vertex 0 of buffer 0 from then on; when the mesh has no
// such vertex, the weight is dropped instead, so that no skinning pass writes outside a buffer.
void CSkinnedMesh::prepareForSkinning() {
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    CJoint* joint = asOurs(m_allJoints[i]);
    // The index moves on only when the weight is kept, because an erase brings the next weight to
    // the same index.
    for (u32 j = 0; j < joint->Weights.size();) {
      SWeight& weight = joint->Weights[j];
      bool bad = false;
      if (weight.buffer_id >= m_localBuffers.size()) {
        Printer::log("Skinned Mesh: Weight buffer id too large", irr::ELL_WARNING);
        bad = true;
      } else if (weight.vertex_id >= m_localBuffers[weight.buffer_id]->Vertices_Standard.size()) {
        Printer::log("Skinned Mesh: Weight vertex id too large", irr::ELL_WARNING);
        bad = true;
      }
      if (bad) {
        weight.buffer_id = 0;
        weight.vertex_id = 0;
        if (!m_localBuffers.size() || !m_localBuffers[0]->Vertices_Standard.size()) {
          // The weight and its two bind entries go together; otherwise later weights would read
          // the bind position of a different vertex.
          joint->Weights.erase(j);
          joint->staticPositions.erase(joint->staticPositions.begin() + j);
          joint->staticNormals.erase(joint->staticNormals.begin() + j);
          continue;
        }
      }
      ++j;
    }
  }
  // The bind pose is copied in a separate pass, when the indices have been corrected and can be
  // used unchecked. skinJoint relies on the same guarantee.
  clearVerticesMoved();
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    CJoint* joint = asOurs(m_allJoints[i]);
    for (u32 j = 0; j < joint->Weights.size(); ++j) {
      const SWeight& weight = joint->Weights[j];
      const irr::video::S3DVertex& vertex = m_localBuffers[weight.buffer_id]->Vertices_Standard[weight.vertex_id];
      joint->staticPositions[j] = vertex.Pos;
      joint->staticNormals[j] = vertex.Normal;
    }
  }
  normalizeWeights();
}

// Scales the strengths so that the weights on a vertex add up to 1. Strengths 1 and 3 have the
// total 4 and become 0.25 and 0.75. Without this the weighted sum in skinJoint would pull the
// vertex towards the origin or push it away.
void CSkinnedMesh::normalizeWeights() {
  std::vector<std::vector<f32> > totals(m_localBuffers.size());
  for (u32 b = 0; b < m_localBuffers.size(); ++b) totals[b].assign(m_localBuffers[b]->Vertices_Standard.size(), 0.0f);
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    CJoint* joint = asOurs(m_allJoints[i]);
    for (u32 j = 0; j < joint->Weights.size();) {
      SWeight& weight = joint->Weights[j];
      // Written as a negation so that a NaN strength is removed along with zero and negative ones.
      if (!(weight.strength > 0.0f)) {
        joint->Weights.erase(j);
        joint->staticPositions.erase(joint->staticPositions.begin() + j);
        joint->staticNormals.erase(joint->staticNormals.begin() + j);
        continue;
      }
      totals[weight.buffer_id][weight.vertex_id] += weight.strength;
      ++j;
    }
  }
  // Needs the finished totals, because the weights of one vertex may be spread over several
  // joints.
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    SJoint* joint = m_allJoints[i];
    for (u32 j = 0; j < joint->Weights.size(); ++j) {
      SWeight& weight = joint->Weights[j];
      f32 total = totals[weight.buffer_id][weight.vertex_id];
      if (total != 0.0f && total != 1.0f) weight.strength /= total;
    }
  }
}

// Makes a mesh with its own vertices but the same joints, so that several nodes can show one model
// in different poses. The caller owns the reference returned.
CSkinnedMesh* CSkinnedMesh::createNodeCopy() {
  CSkinnedMesh* copy = new CSkinnedMesh();
  // A copy of a copy refers to the first owner directly, so references do not form a chain.
  CSkinnedMesh* owner = m_source ? m_source : this;
  owner->grab();
  copy->m_source = owner;
  // The buffers keep their order, since the weights in the shared joints name them by index.
  for (u32 i = 0; i < m_localBuffers.size(); ++i) {
    const SSkinMeshBuffer* from = m_localBuffers[i];
    SSkinMeshBuffer* to = copy->createBuffer();
    to->Vertices_Standard = from->Vertices_Standard;
    to->Vertices_2TCoords = from->Vertices_2TCoords;
    to->Vertices_Tangents = from->Vertices_Tangents;
    to->Indices = from->Indices;
    to->ChangedID_Vertex = from->ChangedID_Vertex;
    to->ChangedID_Index = from->ChangedID_Index;
    to->Transformation = from->Transformation;
    to->Material = from->Material;
    to->VertexType = from->VertexType;
    to->BoundingBox = from->BoundingBox;
    to->MappingHint_Vertex = from->MappingHint_Vertex;
    to->MappingHint_Index = from->MappingHint_Index;
    to->BoundingBoxNeedsRecalculated = from->BoundingBoxNeedsRecalculated;
  }
  // Copies the pointers only. A change to a joint, its keys or its source is seen by the owner and
  // by each copy.
  copy->m_allJoints = m_allJoints;
  copy->m_rootJoints = m_rootJoints;
  copy->m_hasAnimation = m_hasAnimation;
  copy->m_preparedForSkinning = m_preparedForSkinning;
  copy->m_animationLength = m_animationLength;
  copy->m_animationSpeed = m_animationSpeed;
  copy->m_animateNormals = m_animateNormals;
  copy->m_hardwareSkinning = m_hardwareSkinning;
  copy->m_interpolation = m_interpolation;
  copy->m_boundingBox = m_boundingBox;
  copy->m_verticesMoved = m_verticesMoved;
  return copy;
}

// Samples the keys into the Animated values on the joints; the matrices do not change until the
// two buildAll passes run. A blend that is zero, negative or NaN leaves the pose as it was.
void CSkinnedMesh::animateMesh(f32 frame, f32 blend) {
  if (!(blend > 0.0f)) return;
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    CJoint* joint = asOurs(m_allJoints[i]);
    const vector3df oldPosition = joint->Animatedposition;
    const vector3df oldScale = joint->Animatedscale;
    const quaternion oldRotation = joint->Animatedrotation;
    vector3df position = oldPosition;
    vector3df scale = oldScale;
    quaternion rotation = oldRotation;
    getFrameData(frame, joint, position, joint->positionHint, scale, joint->scaleHint, rotation, joint->rotationHint);
    if (blend == 1.0f) {
      joint->Animatedposition = position;
      joint->Animatedrotation = rotation;
    } else {
      // Mixes the pose already on the joint with the sampled one: an old x of 4 and a new x of 8
      // at blend 0.25 give 5.
      joint->Animatedposition = oldPosition * (1.0f - blend) + position * blend;
      joint->Animatedscale = oldScale * (1.0f - blend) + scale * blend;
      joint->Animatedrotation = slerp(oldRotation, rotation, blend);
    }
  }
}

// Reads the keys of the source joint but the bind matrix of the joint itself, so keys borrowed
// from another mesh leave this skeleton's own offsets in place where they have no positions.
void CSkinnedMesh::getFrameData(f32 frame, SJoint* joint, vector3df& position, s32& positionHint,
                                vector3df& scale, s32& scaleHint, quaternion& rotation, s32& rotationHint) {
  SJoint* source = asOurs(joint)->source;
  if (!source) return;
  // The position falls back to the bind offset when no key applies. Scale and rotation instead
  // keep the values passed in.
  position = joint->LocalMatrix.getTranslation();
  const bool linear = m_interpolation == irr::scene::EIM_LINEAR;
  const bool constant = m_interpolation == irr::scene::EIM_CONSTANT;

  if (source->PositionKeys.size()) {
    const irr::core::array<SPositionKey>& keys = source->PositionKeys;
    s32 n = findKey(keys, frame, positionHint);
    // Index 0 has no earlier key to mix with. Constant interpolation takes the key at or after the
    // frame: with keys at 10 and 20, frame 12 shows key 20.
    if (n == 0 || (n > 0 && constant)) {
      position = keys[n].position;
    } else if (n > 0 && linear) {
      const SPositionKey& a = keys[n];
      const SPositionKey& b = keys[n - 1];
      // Runs from the later key a back to the earlier key b. With keys at 10 and 20, frame 12
      // gives (12 - 20) / (10 - 20) = 0.8, so the result is 80 percent of the way to the key at
      // 10.
      position = a.position + (b.position - a.position) * ((frame - a.frame) / (b.frame - a.frame));
    }
  }
  if (source->ScaleKeys.size()) {
    const irr::core::array<SScaleKey>& keys = source->ScaleKeys;
    s32 n = findKey(keys, frame, scaleHint);
    if (n == 0 || (n > 0 && constant)) {
      scale = keys[n].scale;
    } else if (n > 0 && linear) {
      const SScaleKey& a = keys[n];
      const SScaleKey& b = keys[n - 1];
      scale = a.scale + (b.scale - a.scale) * ((frame - a.frame) / (b.frame - a.frame));
    }
  }
  if (source->RotationKeys.size()) {
    const irr::core::array<SRotationKey>& keys = source->RotationKeys;
    s32 n = findKey(keys, frame, rotationHint);
    if (n == 0 || (n > 0 && constant)) {
      rotation = keys[n].rotation;
    } else if (n > 0 && linear) {
      const SRotationKey& a = keys[n];
      const SRotationKey& b = keys[n - 1];
      rotation = slerp(a.rotation, b.rotation, (frame - a.frame) / (b.frame - a.frame));
    }
  }
}

// Builds each joint's matrix relative to its parent from the sampled values, using the bind matrix
// for whatever has no keys. Scale is left out here and applied in the global pass.
void CSkinnedMesh::buildAll_LocalAnimatedMatrices() {
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    CJoint* joint = asOurs(m_allJoints[i]);
    SJoint* source = joint->source;
    if (!source || !hasKeys(source)) {
      joint->LocalAnimatedMatrix = joint->LocalMatrix;
      continue;
    }
    if (source->RotationKeys.size())
      rotationMatrix(joint->Animatedrotation, joint->LocalAnimatedMatrix);
    else
      joint->LocalAnimatedMatrix = joint->LocalMatrix;
    // Must follow the rotation, which writes a translation of zero.
    joint->LocalAnimatedMatrix.setTranslation(source->PositionKeys.size() ? joint->Animatedposition
                                                                          : joint->LocalMatrix.getTranslation());
    // The matrix is now relative to the parent, so a global setting taken earlier from a bone node
    // no longer holds.
    joint->globalSkinningSpace = false;
  }
}

// A joint's own scale shapes its own skin (the scaled local matrix of the last step) and
// stretches its children's offsets, but the children are built from its unscaled matrix.
void CSkinnedMesh::buildAll_GlobalAnimatedMatrices(SJoint* joint, SJoint* parent) {
  // A null joint with no parent starts the walk at the roots.
  if (!joint) {
    if (parent) return;
    for (u32 i = 0; i < m_rootJoints.size(); ++i) buildAll_GlobalAnimatedMatrices(m_rootJoints[i], 0);
    return;
  }
  CJoint* ours = asOurs(joint);
  const bool fromParent = parent && !ours->globalSkinningSpace;
  // A reference, so the scaling below changes LocalAnimatedMatrix itself. The local matrices must
  // be written afresh before each run: a second run on the same ones would turn a scale of 2 into
  // 4.
  matrix4& local = joint->LocalAnimatedMatrix;
  if (fromParent) {
    // Stretches the offset from the parent: an offset of 3 along x under a parent scale of 2
    // becomes 6.
    local[12] *= parent->Animatedscale.X;
    local[13] *= parent->Animatedscale.Y;
    local[14] *= parent->Animatedscale.Z;
    joint->GlobalAnimatedMatrix.setbyproduct_nocheck(parent->GlobalAnimatedMatrix, local);
  } else {
    joint->GlobalAnimatedMatrix = local;
  }
  // Has to stay between the two products: the children read this joint's GlobalAnimatedMatrix,
  // which is replaced by the scaled one right after.
  for (u32 i = 0; i < joint->Children.size(); ++i) buildAll_GlobalAnimatedMatrices(joint->Children[i], joint);
  const vector3df& s = joint->Animatedscale;
  local[0] *= s.X;
  local[1] *= s.X;
  local[2] *= s.X;
  local[4] *= s.Y;
  local[5] *= s.Y;
  local[6] *= s.Y;
  local[8] *= s.Z;
  local[9] *= s.Z;
  local[10] *= s.Z;
  if (fromParent)
    joint->GlobalAnimatedMatrix.setbyproduct_nocheck(parent->GlobalAnimatedMatrix, local);
  else
    joint->GlobalAnimatedMatrix = local;
}

// With hardware skinning on, the vertices must stay in the bind pose, so nothing is written here.
void CSkinnedMesh::skinMesh() {
  if (!m_hasAnimation || m_hardwareSkinning) return;
  skinJoints(m_animateNormals);
}

void CSkinnedMesh::skinJoints(bool normals) {
  transformAttachedBuffers();
  // Without this reset, the first weight on a vertex would add to the position left by the
  // previous pass instead of replacing it.
  clearVerticesMoved();
  for (u32 i = 0; i < m_rootJoints.size(); ++i) skinJoint(m_rootJoints[i], normals);
  // Marks the vertices as changed, so that a copy kept in a hardware buffer is uploaded again.
  for (u32 i = 0; i < m_skinningBuffers->size(); ++i) (*m_skinningBuffers)[i]->setDirty(irr::scene::EBT_VERTEX);
}

// The first contribution to a vertex in a pass assigns, later ones add; the flags are this
// mesh's own, indexed by buffer and vertex, so node copies never share them.
void CSkinnedMesh::skinJoint(SJoint* joint, bool normals) {
  CJoint* ours = asOurs(joint);
  const u32 count = joint->Weights.size();
  if (count) {
    matrix4 pull;
    // Takes a vertex from the bind pose into the joint's space and back out through the animated
    // joint. A joint that has not moved gives the identity, which leaves its vertices in place.
    pull.setbyproduct_nocheck(joint->GlobalAnimatedMatrix, joint->GlobalInversedMatrix);
    irr::core::array<SSkinMeshBuffer*>& buffers = *m_skinningBuffers;
    const SWeight* weights = joint->Weights.const_pointer();
    const vector3df* positions = ours->staticPositions.data();
    const vector3df* normalsAtRest = ours->staticNormals.data();
    for (u32 i = 0; i < count; ++i) {
      const SWeight& weight = weights[i];
      SSkinMeshBuffer* buffer = buffers[weight.buffer_id];
      irr::video::S3DVertex& vertex = buffer->Vertices_Standard[weight.vertex_id];
      unsigned char& moved = m_verticesMoved[weight.buffer_id][weight.vertex_id];
      vector3df p;
      // Starts from the stored bind position, never from the current vertex, so errors do not
      // build up over frames. A vertex at x 10, shared half and half by a joint moved by 4 and one
      // at rest, ends at 14 * 0.5 + 10 * 0.5 = 12.
      pull.transformVect(p, positions[i]);
      p *= weight.strength;
      if (!moved) {
        moved = 1;
        vertex.Pos = p;
        if (normals) {
          vector3df n;
          pull.rotateVect(n, normalsAtRest[i]);
          vertex.Normal = n * weight.strength;
        }
      } else {
        vertex.Pos += p;
        if (normals) {
          vector3df n;
          pull.rotateVect(n, normalsAtRest[i]);
          vertex.Normal += n * weight.strength;
        }
      }
      buffer->boundingBoxNeedsRecalculated();
    }
  }
  for (u32 i = 0; i < joint->Children.size(); ++i) skinJoint(joint->Children[i], normals);
}

void CSkinnedMesh::clearVerticesMoved() {
  for (size_t i = 0; i < m_verticesMoved.size(); ++i)
    std::fill(m_verticesMoved[i].begin(), m_verticesMoved[i].end(), 0);
}

// Moves whole buffers rigidly with a joint by setting their Transformation; the vertices are not
// touched. If several joints list the same buffer, the last one in m_allJoints decides. Indices
// past the last buffer are ignored.
void CSkinnedMesh::transformAttachedBuffers() {
  irr::core::array<SSkinMeshBuffer*>& buffers = *m_skinningBuffers;
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    SJoint* joint = m_allJoints[i];
    for (u32 j = 0; j < joint->AttachedMeshes.size(); ++j) {
      u32 index = joint->AttachedMeshes[j];
      if (index < buffers.size() && &buffers[index]->Transformation != &joint->GlobalAnimatedMatrix)
        buffers[index]->Transformation = joint->GlobalAnimatedMatrix;
    }
  }
}

// Poses this mesh in place and returns it, so the next call overwrites the result. Frame -1
// returns the mesh as last posed. The other arguments are not used.
irr::scene::IMesh* CSkinnedMesh::getMesh(s32 frame, s32, s32, s32) {
  if (frame == -1) return this;
  animateMesh((f32)frame, 1.0f);
  buildAll_LocalAnimatedMatrices();
  buildAll_GlobalAnimatedMatrices(0, 0);
  skinMesh();
  return this;
}

u32 CSkinnedMesh::getFrameCount() const { return toU32(m_animationLength); }

// Takes the keys from joints of the same name in another mesh. Returns true only when each joint
// found a source; a null mesh removes the sources. No reference to the other mesh is taken, so it
// must outlive the use of its keys.
bool CSkinnedMesh::useAnimationFrom(const irr::scene::ISkinnedMesh* mesh) {
  bool all = true;
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    CJoint* joint = asOurs(m_allJoints[i]);
    joint->source = 0;
    // Unnamed joints are left without a source, as they would otherwise match any other unnamed
    // joint. When a name occurs more than once, the last match is used.
    if (mesh && !joint->Name.empty()) {
      const irr::core::array<SJoint*>& others = mesh->getAllJoints();
      for (u32 j = 0; j < others.size(); ++j)
        if (others[j]->Name == joint->Name) joint->source = others[j];
    }
    if (!joint->source) all = false;
  }
  checkForAnimation();
  return all;
}

// When switched on, puts the weighted vertices back into the bind pose, because they still hold
// the last pose skinned on the CPU. Switching off needs no such step, as the next skinMesh writes
// them again.
bool CSkinnedMesh::setHardwareSkinning(bool on) {
  if (on && !m_hardwareSkinning) {
    for (u32 i = 0; i < m_allJoints.size(); ++i) {
      CJoint* joint = asOurs(m_allJoints[i]);
      for (u32 j = 0; j < joint->Weights.size(); ++j) {
        const SWeight& weight = joint->Weights[j];
        SSkinMeshBuffer* buffer = (*m_skinningBuffers)[weight.buffer_id];
        buffer->Vertices_Standard[weight.vertex_id].Pos = joint->staticPositions[j];
        buffer->Vertices_Standard[weight.vertex_id].Normal = joint->staticNormals[j];
        buffer->boundingBoxNeedsRecalculated();
      }
    }
  }
  m_hardwareSkinning = on;
  return m_hardwareSkinning;
}

// Refits the box to the buffers as they are now. Unlike the box from finalize, this one always
// contains the origin.
void CSkinnedMesh::updateBoundingBox() {
  if (!m_skinningBuffers) return;
  joinBoxes(*m_skinningBuffers, m_boundingBox, true);
}

const irr::c8* CSkinnedMesh::getJointName(u32 number) const {
  if (number >= m_allJoints.size()) return 0;
  return m_allJoints[number]->Name.c_str();
}

// Returns the first joint with that name, or -1 for a null or unknown name.
s32 CSkinnedMesh::getJointNumber(const irr::c8* name) const {
  if (!name) return -1;
  for (u32 i = 0; i < m_allJoints.size(); ++i)
    if (m_allJoints[i]->Name == name) return (s32)i;
  return -1;
}

CSkinnedMesh::SJoint* CSkinnedMesh::getAnimationSource(SJoint* joint) { return asOurs(joint)->source; }

// A reference to the bind position of the weight at that index, with no range check. Writing to it
// changes the rest shape from which the next skinning pass starts.
vector3df& CSkinnedMesh::getStaticPosition(SJoint* joint, u32 weight) { return asOurs(joint)->staticPositions[weight]; }

vector3df& CSkinnedMesh::getStaticNormal(SJoint* joint, u32 weight) { return asOurs(joint)->staticNormals[weight]; }

// Makes one bone node for each joint and arranges them in the same tree, with the root bones under
// node.
void CSkinnedMesh::createJoints(irr::core::array<irr::scene::IBoneSceneNode*>& nodes,
                                irr::scene::IAnimatedMeshSceneNode* node, irr::scene::ISceneManager* manager) {
  // The array may already hold nodes, so the bone of joint j is at first + j.
  const u32 first = nodes.size();
  for (u32 i = 0; i < m_allJoints.size(); ++i)
    nodes.push_back(new CBoneSceneNode(0, manager, 0, i, m_allJoints[i]->Name.c_str()));
  // A second loop, because a joint's parent may come later in the list and its bone must exist
  // before anything can be attached to it.
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    irr::scene::ISceneNode* parent = node;
    for (u32 j = 0; j < m_allJoints.size() && parent == node; ++j) {
      if (j == i) continue;
      const irr::core::array<SJoint*>& children = m_allJoints[j]->Children;
      for (u32 k = 0; k < children.size(); ++k)
        if (children[k] == m_allJoints[i]) parent = nodes[first + j];
    }
    irr::scene::IBoneSceneNode* bone = nodes[first + i];
    bone->setParent(parent);
    // Gives up the reference from new; the bone now lives through its parent, and the array holds
    // a plain pointer.
    bone->drop();
  }
}

// Copies the pose out to the bone nodes, matching joint and bone by index. Missing or null bones
// are skipped.
void CSkinnedMesh::recoverJointsFromMesh(irr::core::array<irr::scene::IBoneSceneNode*>& nodes) {
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    if (i >= nodes.size() || !nodes[i]) continue;
    irr::scene::IBoneSceneNode* bone = nodes[i];
    CJoint* joint = asOurs(m_allJoints[i]);
    bone->setPosition(joint->LocalAnimatedMatrix.getTranslation());
    bone->setRotation(joint->LocalAnimatedMatrix.getRotationDegrees());
    bone->positionHint = joint->positionHint;
    bone->scaleHint = joint->scaleHint;
    bone->rotationHint = joint->rotationHint;
    bone->updateAbsolutePosition();
  }
}

// The opposite direction: the bones supply the local matrices in place of the keys. Run
// buildAll_GlobalAnimatedMatrices next, not buildAll_LocalAnimatedMatrices, which would replace
// them with the sampled pose.
void CSkinnedMesh::transferJointsToMesh(const irr::core::array<irr::scene::IBoneSceneNode*>& nodes) {
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    if (i >= nodes.size() || !nodes[i]) continue;
    const irr::scene::IBoneSceneNode* bone = nodes[i];
    CJoint* joint = asOurs(m_allJoints[i]);
    joint->LocalAnimatedMatrix.setRotationDegrees(bone->getRotation());
    joint->LocalAnimatedMatrix.setTranslation(bone->getPosition());
    joint->positionHint = bone->positionHint;
    joint->scaleHint = bone->scaleHint;
    joint->rotationHint = bone->rotationHint;
    joint->globalSkinningSpace = bone->getSkinningSpace() == irr::scene::EBSS_GLOBAL;
  }
}

// The joints are shared by the node copies, so each node's bones keep that node's own place in the
// keys. Loading the hints before animateMesh lets findKey start from there.
void CSkinnedMesh::transferOnlyJointsHintsToMesh(const irr::core::array<irr::scene::IBoneSceneNode*>& nodes) {
  for (u32 i = 0; i < m_allJoints.size(); ++i) {
    if (i >= nodes.size() || !nodes[i]) continue;
    const irr::scene::IBoneSceneNode* bone = nodes[i];
    CJoint* joint = asOurs(m_allJoints[i]);
    joint->positionHint = bone->positionHint;
    joint->scaleHint = bone->scaleHint;
    joint->rotationHint = bone->rotationHint;
  }
}

irr::scene::IMeshBuffer* CSkinnedMesh::getMeshBuffer(u32 nr) const {
  return nr < m_localBuffers.size() ? m_localBuffers[nr] : 0;
}

// Returns the first buffer whose material compares equal, or null.
irr::scene::IMeshBuffer* CSkinnedMesh::getMeshBuffer(const irr::video::SMaterial& material) const {
  for (u32 i = 0; i < m_localBuffers.size(); ++i)
    if (m_localBuffers[i]->Material == material) return m_localBuffers[i];
  return 0;
}

// Reaches only this mesh's own buffers, so node copies made earlier keep their materials.
void CSkinnedMesh::setMaterialFlag(irr::video::E_MATERIAL_FLAG flag, bool newvalue) {
  for (u32 i = 0; i < m_localBuffers.size(); ++i) m_localBuffers[i]->Material.setFlag(flag, newvalue);
}

void CSkinnedMesh::setHardwareMappingHint(irr::scene::E_HARDWARE_MAPPING newMappingHint,
                                          irr::scene::E_BUFFER_TYPE buffer) {
  for (u32 i = 0; i < m_localBuffers.size(); ++i) m_localBuffers[i]->setHardwareMappingHint(newMappingHint, buffer);
}

void CSkinnedMesh::setDirty(irr::scene::E_BUFFER_TYPE buffer) {
  for (u32 i = 0; i < m_localBuffers.size(); ++i) m_localBuffers[i]->setDirty(buffer);
}

namespace {

// The normal, tangent and binormal of the corner a of triangle (a, b, c).
void cornerTangents(const irr::video::S3DVertexTangents& a, const irr::video::S3DVertexTangents& b,
                    const irr::video::S3DVertexTangents& c, vector3df& normal, vector3df& tangent,
                    vector3df& binormal) {
  vector3df v1 = a.Pos - b.Pos;
  vector3df v2 = c.Pos - a.Pos;
  // The order of the corners decides the side: a at (0, 0, 0), b at (1, 0, 0) and c at (0, 1, 0)
  // give the normal (0, 0, 1).
  normal = v2.crossProduct(v1);
  normal.normalize();
  f32 du1 = a.TCoords.X - b.TCoords.X;
  f32 du2 = c.TCoords.X - a.TCoords.X;
  f32 dv1 = a.TCoords.Y - b.TCoords.Y;
  f32 dv2 = c.TCoords.Y - a.TCoords.Y;
  // Each is a mix of the two edges in which one texture coordinate cancels out: U does not change
  // along the binormal, and V does not change along the tangent.
  binormal = v1 * du2 - v2 * du1;
  binormal.normalize();
  tangent = v1 * dv2 - v2 * dv1;
  tangent.normalize();
  if (tangent.crossProduct(binormal).dotProduct(normal) < 0.0f) {
    tangent *= -1.0f;
    binormal *= -1.0f;
  }
}

}  // namespace

// Converts each buffer to tangent vertices and computes their axes triangle by triangle. A vertex
// shared by several triangles keeps the axes of the last one.
void CSkinnedMesh::convertMeshToTangents() {
  for (u32 b = 0; b < m_localBuffers.size(); ++b) {
    SSkinMeshBuffer* buffer = m_localBuffers[b];
    buffer->convertToTangents();
    irr::core::array<irr::video::S3DVertexTangents>& v = buffer->Vertices_Tangents;
    const u32 count = buffer->Indices.size();
    // Stops before an incomplete triangle at the end of the indices.
    for (u32 i = 0; i + 2 < count; i += 3) {
      const irr::u16 corner[3] = {buffer->Indices[i], buffer->Indices[i + 1], buffer->Indices[i + 2]};
      if (corner[0] >= v.size() || corner[1] >= v.size() || corner[2] >= v.size()) continue;
      for (int k = 0; k < 3; ++k) {
        irr::video::S3DVertexTangents& a = v[corner[k]];
        // Turns the corners in a cycle, which keeps the winding and so the side of the normal.
        // Writing straight into the vertex is fine because only positions and texture coordinates
        // are read.
        cornerTangents(a, v[corner[(k + 1) % 3]], v[corner[(k + 2) % 3]], a.Normal, a.Tangent, a.Binormal);
      }
    }
  }
}

}  // namespace qvirr
