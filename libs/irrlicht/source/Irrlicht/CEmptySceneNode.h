#pragma once
// The entity's root node: an empty node with the engine's row-matrix transform, hung under its
// scene manager's root so that its rows are world coordinates. It draws nothing itself; the
// entity's graphic components are its children. Made with new; update thread.

#include "CRowMatrixNode.h"

namespace qvirr {

class CEmptySceneNode final : public CRowMatrixNode<irr::scene::ISceneNode> {
public:
  CEmptySceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id = -1);

  void OnRegisterSceneNode() override;
  void render() override;
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override;
  irr::scene::ESCENE_NODE_TYPE getType() const override;

private:
  irr::core::aabbox3d<irr::f32> m_box;
};

}  // namespace qvirr
