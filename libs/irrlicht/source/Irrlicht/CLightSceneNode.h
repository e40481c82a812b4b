#pragma once
// The engine's light node: a light under an entity's root. A spot or directional light shines
// along the node's absolute forward axis (row 1 of its absolute transform, normalised), a point
// or spot light sits at its absolute position; both are taken again each time the scene
// registers the node. Made with new and used on the update thread.

#include "CRowMatrixNode.h"

namespace qvirr {

class CLightSceneNode : public CRowMatrixNode<irr::scene::ILightSceneNode> {
public:
  CLightSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, irr::s32 id,
                  const irr::core::vector3df& position, irr::video::SColorf colour, irr::f32 radius);

  void setLightData(const irr::video::SLight& light) override { m_light = light; }
  const irr::video::SLight& getLightData() const override { return m_light; }
  irr::video::SLight& getLightData() override { return m_light; }
  // A hidden node is not registered, so its light drops out of the scene.
  void setVisible(bool isVisible) override;
  // As Irrlicht's: the attenuation becomes (0, 1/radius, 0).
  void setRadius(irr::f32 radius) override;
  irr::f32 getRadius() const override { return m_light.Radius; }
  void setLightType(irr::video::E_LIGHT_TYPE type) override;
  irr::video::E_LIGHT_TYPE getLightType() const override { return m_light.Type; }
  void enableCastShadow(bool shadow = true) override { m_light.CastShadows = shadow; }
  bool getCastShadow() const override { return m_light.CastShadows; }

  void OnRegisterSceneNode() override;
  void render() override;
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_box; }
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_LIGHT; }

private:
  void doLightRecalc();

  irr::video::SLight m_light;
  irr::core::aabbox3d<irr::f32> m_box;
};

}  // namespace qvirr
