/*
 * Passes registration on to its children and draws nothing, so hiding it hides everything below
 * it.
 */
#include "CEmptySceneNode.h"

namespace qvirr {

CEmptySceneNode::CEmptySceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                                 irr::s32 id)
    : CRowMatrixNode<irr::scene::ISceneNode>(parent, manager, id), m_box(0, 0, 0, 0, 0, 0) {
  // The box is a single point and says nothing of where the children lie, so it must not decide
  // culling.
  setAutomaticCulling(irr::scene::EAC_OFF);
}

void CEmptySceneNode::OnRegisterSceneNode() {
  if (IsVisible) ISceneNode::OnRegisterSceneNode();
}

void CEmptySceneNode::render() {}

const irr::core::aabbox3d<irr::f32>& CEmptySceneNode::getBoundingBox() const { return m_box; }

irr::scene::ESCENE_NODE_TYPE CEmptySceneNode::getType() const { return irr::scene::ESNT_EMPTY; }

}  // namespace qvirr
