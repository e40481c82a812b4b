/*
 * Runs a joint's animation step: animators may first change the relative transform, the absolute
 * transform is then rebuilt, and only then do the children animate, so they start from this
 * frame's joint. Animation mode and skinning space are merely stored here.
 */
#include "CBoneSceneNode.h"

namespace qvirr {

CBoneSceneNode::CBoneSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id,
                               irr::u32 boneIndex, const irr::c8* boneName)
    : irr::scene::IBoneSceneNode(parent, manager, id), m_index(boneIndex),
      m_animationMode(irr::scene::EBAM_AUTOMATIC), m_skinningSpace(irr::scene::EBSS_LOCAL), m_box(0, 0, 0, 0, 0, 0) {
  setName(boneName ? boneName : "");
  setAutomaticCulling(irr::scene::EAC_OFF);
}

bool CBoneSceneNode::setAnimationMode(irr::scene::E_BONE_ANIMATION_MODE mode) {
  m_animationMode = mode;
  return true;
}

void CBoneSceneNode::OnAnimate(irr::u32 timeMs) {
  // An invisible bone freezes its whole branch: animators, transform and children are left as they
  // were.
  if (!IsVisible) return;
  for (irr::scene::ISceneNodeAnimatorList::Iterator it = Animators.begin(); it != Animators.end(); ++it)
    (*it)->animateNode(this, timeMs);
  updateAbsolutePosition();
  for (irr::scene::ISceneNodeList::Iterator it = Children.begin(); it != Children.end(); ++it)
    (*it)->OnAnimate(timeMs);
}

void CBoneSceneNode::updateAbsolutePositionOfAllChildren() { updateSubtree(this); }

// Goes parent before child, because a node's absolute transform is computed from its parent's. The
// starting node itself is not updated.
void CBoneSceneNode::updateSubtree(irr::scene::ISceneNode* node) {
  for (irr::scene::ISceneNodeList::ConstIterator it = node->getChildren().begin(); it != node->getChildren().end();
       ++it) {
    (*it)->updateAbsolutePosition();
    updateSubtree(*it);
  }
}

}  // namespace qvirr
