/*
 * Draws one textured quad that is turned to the active camera at every draw while it keeps its own
 * upright direction. The constructor fixes what does not depend on the view: indices, texture
 * coordinates, corner colours, size and culling box. Registration only queues the node; rendering
 * then works out the four corners in world space and writes them into the same vertices that hold
 * the colours.
 */
#include "CBillboardSceneNode.h"

#include "CFacingQuad.h"
#include "COpenGLVertexAlpha.h"

namespace qvirr {

using irr::core::vector3df;

CBillboardSceneNode::CBillboardSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                                         irr::s32 id, const vector3df& position,
                                         const irr::core::dimension2d<irr::f32>& size,
                                         irr::video::SColor colorTop, irr::video::SColor colorBottom)
    : CRowMatrixNode<irr::scene::IBillboardSceneNode>(parent, manager, id, position) {
  setSize(size);
  // Corner 0 is the lower right as seen from the camera, then upper right, upper left, lower left.
  static const irr::u16 kIndices[6] = {0, 2, 1, 0, 3, 2};
  for (int i = 0; i < 6; ++i) m_indices[i] = kIndices[i];
  m_vertices[0].TCoords.set(1.0f, 1.0f);
  m_vertices[1].TCoords.set(1.0f, 0.0f);
  m_vertices[2].TCoords.set(0.0f, 0.0f);
  m_vertices[3].TCoords.set(0.0f, 1.0f);
  setColor(colorTop, colorBottom);
}

void CBillboardSceneNode::OnRegisterSceneNode() {
  if (IsVisible) SceneManager->registerNodeForRendering(this);
  ISceneNode::OnRegisterSceneNode();
}

void CBillboardSceneNode::render() {
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  irr::scene::ICameraSceneNode* camera = SceneManager->getActiveCamera();
  if (!driver || !camera) return;

  vector3df pos = getAbsolutePosition();
  vector3df view = camera->getTarget() - camera->getAbsolutePosition();
  view.normalize();
  // The node's own up, as a world direction: the entity's rotation does not turn it.
  vector3df up(RelativeTransformation[8], RelativeTransformation[9], RelativeTransformation[10]);
  // With up (0, 0, 1) and a view along (0, 1, 0), h becomes (-1, 0, 0), the viewer's left, and v
  // below becomes (0, 0, -1), down the screen. A size of 2 by 4 then gives them lengths 1 and 2.
  vector3df h = up.crossProduct(view);
  if (h.getLength() == 0) h.set(up.Y, up.X, up.Z);
  h.normalize();
  h *= 0.5f * m_size.Width;
  vector3df v = h.crossProduct(view);
  // The product is as long as the already scaled h, so without this step the width would also
  // enter the quad's height.
  v.normalize();
  v *= 0.5f * m_size.Height;
  FaceViewer(camera, h, v);

  m_vertices[0].Pos = pos - h + v;
  m_vertices[1].Pos = pos - h - v;
  m_vertices[2].Pos = pos + h - v;
  m_vertices[3].Pos = pos + h + v;
  for (int i = 0; i < 4; ++i) m_vertices[i].Normal = -view;

  if (DebugDataVisible & irr::scene::EDS_BBOX) {
    driver->setTransform(irr::video::ETS_WORLD, AbsoluteTransformation);
    irr::video::SMaterial plain;
    plain.Lighting = false;
    driver->setMaterial(plain);
    driver->draw3DBox(m_box, irr::video::SColor(0, 208, 195, 152));
  }
  // The corners are already world positions, so the node's transform must not apply to them again.
  // This has to follow the debug box, which sets that transform and a material of its own.
  driver->setTransform(irr::video::ETS_WORLD, irr::core::IdentityMatrix);
  driver->setMaterial(m_material);
  COpenGLVertexAlpha fade(driver, m_material);
  driver->drawIndexedTriangleList(m_vertices, 4, m_indices, 2);
}

irr::video::SMaterial& CBillboardSceneNode::getMaterial(irr::u32) { return m_material; }

void CBillboardSceneNode::setSize(const irr::core::dimension2d<irr::f32>& size) {
  m_size = size;
  if (m_size.Width == 0.0f) m_size.Width = 1.0f;
  if (m_size.Height == 0.0f) m_size.Height = 1.0f;
  // Taken from the stored sides, so that the box always holds the quad.
  irr::f32 half = irr::core::max_(m_size.Width, m_size.Height);
  // The half edge is the whole longer side: a 2 by 4 quad gets a box from -4 to 4, while its
  // corners lie about 2.24 from the centre whichever way it faces.
  m_box.MinEdge.set(-half, -half, -half);
  m_box.MaxEdge.set(half, half, half);
}

void CBillboardSceneNode::setSize(irr::f32 height, irr::f32 bottomEdgeWidth, irr::f32) {
  // The argument order changes here: height comes first in the call, width first in the dimension.
  setSize(irr::core::dimension2d<irr::f32>(bottomEdgeWidth, height));
}

void CBillboardSceneNode::getSize(irr::f32& height, irr::f32& bottomEdgeWidth, irr::f32& topEdgeWidth) const {
  height = m_size.Height;
  bottomEdgeWidth = m_size.Width;
  topEdgeWidth = m_size.Width;
}

void CBillboardSceneNode::setColor(const irr::video::SColor& overallColor) {
  for (int i = 0; i < 4; ++i) m_vertices[i].Color = overallColor;
}

void CBillboardSceneNode::setColor(const irr::video::SColor& topColor, const irr::video::SColor& bottomColor) {
  m_vertices[0].Color = bottomColor;
  m_vertices[1].Color = topColor;
  m_vertices[2].Color = topColor;
  m_vertices[3].Color = bottomColor;
}

void CBillboardSceneNode::getColor(irr::video::SColor& topColor, irr::video::SColor& bottomColor) const {
  // The vertices are the only store of the colours, so one overall colour is returned as both top
  // and bottom.
  topColor = m_vertices[1].Color;
  bottomColor = m_vertices[0].Color;
}

}  // namespace qvirr
