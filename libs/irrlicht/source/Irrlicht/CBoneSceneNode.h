#pragma once
// One joint of a skinned mesh as a scene node under its animated-mesh node (or under the bone of
// its parent joint), so that other nodes can hang on the joint. It draws nothing; its place is
// the joint's local animated transform, which the mesh's owner copies in after posing. Made by
// the skinned mesh for its node; update thread.

#include <irrlicht.h>

namespace qvirr {

class CBoneSceneNode : public irr::scene::IBoneSceneNode {
public:
  CBoneSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id,
                 irr::u32 boneIndex, const irr::c8* boneName);

  irr::u32 getBoneIndex() const override { return m_index; }
  bool setAnimationMode(irr::scene::E_BONE_ANIMATION_MODE mode) override;
  irr::scene::E_BONE_ANIMATION_MODE getAnimationMode() const override { return m_animationMode; }
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_box; }
  // Unlike a plain node, the bone rebuilds its absolute transform here, before its children.
  void OnAnimate(irr::u32 timeMs) override;
  void setSkinningSpace(irr::scene::E_BONE_SKINNING_SPACE space) override { m_skinningSpace = space; }
  irr::scene::E_BONE_SKINNING_SPACE getSkinningSpace() const override { return m_skinningSpace; }
  void updateAbsolutePositionOfAllChildren() override;
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_UNKNOWN; }

private:
  void updateSubtree(irr::scene::ISceneNode* node);

  irr::u32 m_index;
  irr::scene::E_BONE_ANIMATION_MODE m_animationMode;
  irr::scene::E_BONE_SKINNING_SPACE m_skinningSpace;
  irr::core::aabbox3d<irr::f32> m_box;
};

}  // namespace qvirr
