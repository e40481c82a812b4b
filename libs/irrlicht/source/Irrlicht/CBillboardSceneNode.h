#pragma once
// The engine's billboard: a textured quad that faces the active camera but stays upright along
// its own up axis (row 2 of its relative rows, taken as a world direction), not the camera's up.
// It owns its four vertices (fixed texture coordinates, top and bottom colours) and its one
// material. Made with new under the entity's root node; drawn on the engine update thread.

#include "CRowMatrixNode.h"

namespace qvirr {

class CBillboardSceneNode : public CRowMatrixNode<irr::scene::IBillboardSceneNode> {
public:
  CBillboardSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id,
                      const irr::core::vector3df& position, const irr::core::dimension2d<irr::f32>& size,
                      irr::video::SColor colorTop = irr::video::SColor(0xFFFFFFFF),
                      irr::video::SColor colorBottom = irr::video::SColor(0xFFFFFFFF));

  void OnRegisterSceneNode() override;
  void render() override;
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_box; }
  irr::video::SMaterial& getMaterial(irr::u32 i) override;
  irr::u32 getMaterialCount() const override { return 1; }
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_BILLBOARD; }

  // A side of 0 becomes 1; the culling box is a cube as large as the longer side.
  void setSize(const irr::core::dimension2d<irr::f32>& size) override;
  // The quad has one width: the bottom edge's.
  void setSize(irr::f32 height, irr::f32 bottomEdgeWidth, irr::f32 topEdgeWidth) override;
  const irr::core::dimension2d<irr::f32>& getSize() const override { return m_size; }
  void getSize(irr::f32& height, irr::f32& bottomEdgeWidth, irr::f32& topEdgeWidth) const override;
  void setColor(const irr::video::SColor& overallColor) override;
  void setColor(const irr::video::SColor& topColor, const irr::video::SColor& bottomColor) override;
  void getColor(irr::video::SColor& topColor, irr::video::SColor& bottomColor) const override;

  // The corners as the last render placed them, for tests of the facing rule.
  const irr::video::S3DVertex* Vertices() const { return m_vertices; }

private:
  irr::core::dimension2d<irr::f32> m_size;
  irr::core::aabbox3d<irr::f32> m_box;
  irr::video::SMaterial m_material;
  irr::u16 m_indices[6];
  irr::video::S3DVertex m_vertices[4];
};

}  // namespace qvirr
