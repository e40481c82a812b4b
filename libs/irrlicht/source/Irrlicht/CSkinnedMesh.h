#pragma once
// The engine's skeletal mesh behind Irrlicht's skinned-mesh interface: mesh buffers skinned in
// software by a tree of joints with position, rotation and scale keys and weights. A joint's
// local matrix comes from the global bind matrices the loader supplies; each joint's animated
// scale is set from outside and shapes only its own skin. The mesh owns its joints and holds its
// buffers; a node copy (createNodeCopy) has buffers and moved flags of its own, shares the
// source's joints, keys and weights, and holds a reference on the source so they outlive it.
// Built where its data file loads, animated and skinned on the engine update thread.

#include <vector>

#include <irrlicht.h>

namespace qvirr {

class CSkinnedMesh : public irr::scene::ISkinnedMesh {
public:
  typedef irr::scene::ISkinnedMesh::SJoint SJoint;
  typedef irr::scene::ISkinnedMesh::SWeight SWeight;
  typedef irr::scene::ISkinnedMesh::SPositionKey SPositionKey;
  typedef irr::scene::ISkinnedMesh::SScaleKey SScaleKey;
  typedef irr::scene::ISkinnedMesh::SRotationKey SRotationKey;

  CSkinnedMesh();
  ~CSkinnedMesh() override;

  // Building, in this order: buffers, joints with their weights and keys, then finalize once.
  irr::scene::SSkinMeshBuffer* createBuffer();
  SJoint* createJoint(SJoint* parent = 0);
  SWeight* createWeight(SJoint* joint);
  SPositionKey* createPositionKey(SJoint* joint);
  SScaleKey* createScaleKey(SJoint* joint);
  SRotationKey* createRotationKey(SJoint* joint);
  void finalize() override;

  // Irrlicht's names of the builders.
  irr::scene::SSkinMeshBuffer* addMeshBuffer() override { return createBuffer(); }
  SJoint* addJoint(SJoint* parent = 0) override { return createJoint(parent); }
  SWeight* addWeight(SJoint* joint) override { return createWeight(joint); }
  SPositionKey* addPositionKey(SJoint* joint) override { return createPositionKey(joint); }
  SScaleKey* addScaleKey(SJoint* joint) override { return createScaleKey(joint); }
  SRotationKey* addRotationKey(SJoint* joint) override { return createRotationKey(joint); }

  // A mesh of this mesh's buffers copied, its joints shared; it holds a reference on this mesh.
  CSkinnedMesh* createNodeCopy();

  // Animation.
  void animateMesh(irr::f32 frame, irr::f32 blend) override;
  void buildAll_LocalAnimatedMatrices();
  void buildAll_GlobalAnimatedMatrices(SJoint* joint = 0, SJoint* parent = 0);
  void skinMesh() override;
  // The skinning pass over the matrices as they are built, whatever the animation flags: the
  // attached buffers' transformations, every moved flag cleared, each root joint skinned, then
  // every skinning buffer marked changed in its vertices.
  void skinJoints(bool normals);
  irr::scene::IMesh* getMesh(irr::s32 frame, irr::s32 detailLevel = 255, irr::s32 startFrameLoop = -1,
                             irr::s32 endFrameLoop = -1) override;
  irr::u32 getFrameCount() const override;
  irr::f32 getAnimationLength() const { return m_animationLength; }
  irr::f32 getAnimationSpeed() const override { return m_animationSpeed; }
  void setAnimationSpeed(irr::f32 fps) override { m_animationSpeed = fps; }
  bool useAnimationFrom(const irr::scene::ISkinnedMesh* mesh) override;
  void setInterpolationMode(irr::scene::E_INTERPOLATION_MODE mode) override { m_interpolation = mode; }
  void updateNormalsWhenAnimating(bool on) override { m_animateNormals = on; }
  bool setHardwareSkinning(bool on) override;
  void updateBoundingBox();
  bool isStatic() override { return !m_hasAnimation; }
  bool hasAnimation() const { return m_hasAnimation; }
  irr::scene::E_ANIMATED_MESH_TYPE getMeshType() const override { return irr::scene::EAMT_SKINNED; }

  // Joints.
  irr::u32 getJointCount() const override { return m_allJoints.size(); }
  const irr::c8* getJointName(irr::u32 number) const override;
  irr::s32 getJointNumber(const irr::c8* name) const override;
  irr::core::array<SJoint*>& getAllJoints() override { return m_allJoints; }
  const irr::core::array<SJoint*>& getAllJoints() const override { return m_allJoints; }
  irr::core::array<SJoint*>& getRootJoints() { return m_rootJoints; }
  // The side data Irrlicht keeps private to its own skinned mesh; only joints of a mesh of this
  // class have it.
  static SJoint* getAnimationSource(SJoint* joint);
  static irr::core::vector3df& getStaticPosition(SJoint* joint, irr::u32 weight);
  static irr::core::vector3df& getStaticNormal(SJoint* joint, irr::u32 weight);

  // Bone nodes of an animated-mesh node, one per joint.
  void createJoints(irr::core::array<irr::scene::IBoneSceneNode*>& nodes,
                    irr::scene::IAnimatedMeshSceneNode* node, irr::scene::ISceneManager* manager);
  void recoverJointsFromMesh(irr::core::array<irr::scene::IBoneSceneNode*>& nodes);
  void transferJointsToMesh(const irr::core::array<irr::scene::IBoneSceneNode*>& nodes);
  void transferOnlyJointsHintsToMesh(const irr::core::array<irr::scene::IBoneSceneNode*>& nodes);

  // Mesh-wide.
  irr::u32 getMeshBufferCount() const override { return m_localBuffers.size(); }
  irr::scene::IMeshBuffer* getMeshBuffer(irr::u32 nr) const override;
  irr::scene::IMeshBuffer* getMeshBuffer(const irr::video::SMaterial& material) const override;
  irr::core::array<irr::scene::SSkinMeshBuffer*>& getMeshBuffers() override { return m_localBuffers; }
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_boundingBox; }
  void setBoundingBox(const irr::core::aabbox3df& box) override { m_boundingBox = box; }
  void setMaterialFlag(irr::video::E_MATERIAL_FLAG flag, bool newvalue) override;
  void setHardwareMappingHint(irr::scene::E_HARDWARE_MAPPING newMappingHint,
                              irr::scene::E_BUFFER_TYPE buffer = irr::scene::EBT_VERTEX_AND_INDEX) override;
  void setDirty(irr::scene::E_BUFFER_TYPE buffer = irr::scene::EBT_VERTEX_AND_INDEX) override;
  void convertMeshToTangents() override;

  // The skinning scratch flags, one list per local buffer.
  std::vector<std::vector<unsigned char> >& getVerticesMoved() { return m_verticesMoved; }

private:
  struct CJoint;
  // Every joint of a mesh of this class is one of ours.
  static CJoint* asOurs(SJoint* joint);

  void checkForAnimation();
  void prepareForSkinning();
  void normalizeWeights();
  void cleanKeys(CJoint* joint);
  void calculateLocalMatrices(SJoint* joint, SJoint* parent);
  void getFrameData(irr::f32 frame, SJoint* joint, irr::core::vector3df& position, irr::s32& positionHint,
                    irr::core::vector3df& scale, irr::s32& scaleHint, irr::core::quaternion& rotation,
                    irr::s32& rotationHint);
  void skinJoint(SJoint* joint, bool normals);
  void clearVerticesMoved();
  void transformAttachedBuffers();

  irr::core::array<irr::scene::SSkinMeshBuffer*>* m_skinningBuffers;
  irr::core::array<irr::scene::SSkinMeshBuffer*> m_localBuffers;
  irr::core::array<SJoint*> m_allJoints;
  irr::core::array<SJoint*> m_rootJoints;
  bool m_hasAnimation;
  bool m_preparedForSkinning;
  irr::f32 m_animationLength;
  irr::f32 m_animationSpeed;
  bool m_animateNormals;
  bool m_hardwareSkinning;
  irr::scene::E_INTERPOLATION_MODE m_interpolation;
  irr::core::aabbox3d<irr::f32> m_boundingBox;
  std::vector<std::vector<unsigned char> > m_verticesMoved;
  // The mesh whose joints a node copy shares; null for a mesh that owns its joints.
  CSkinnedMesh* m_source;
};

}  // namespace qvirr
