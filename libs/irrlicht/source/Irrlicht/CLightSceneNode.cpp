/*
 * Keeps a light's data in step with its node and hands it to the driver when rendered.
 * Registration recomputes direction or position, box and culling from the absolute transform, so
 * moves and type changes take effect at the next one; render then only adds the finished data.
 */
#include "CLightSceneNode.h"

namespace qvirr {

CLightSceneNode::CLightSceneNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager,
                                 irr::s32 id, const irr::core::vector3df& position,
                                 irr::video::SColorf colour, irr::f32 radius)
    : CRowMatrixNode<irr::scene::ILightSceneNode>(parent, manager, id, position), m_box(0, 0, 0, 0, 0, 0) {
  m_light.DiffuseColor = colour;
  // Irrlicht's default: a specular colour near white, from the light's colour.
  m_light.SpecularColor = colour.getInterpolated(irr::video::SColor(255, 255, 255, 255), 0.7f);
  setRadius(radius);
}

// Hiding works through registration: an invisible light is not registered, so render does not add
// it.
void CLightSceneNode::setVisible(bool isVisible) { ISceneNode::setVisible(isVisible); }

// The radius is a divisor and must not be 0; 100 gives a linear attenuation of 0.01, which
// replaces the attenuation held before.
void CLightSceneNode::setRadius(irr::f32 radius) {
  m_light.Radius = radius;
  m_light.Attenuation = irr::core::vector3df(0.f, 1.f / radius, 0.f);
  doLightRecalc();
}

void CLightSceneNode::setLightType(irr::video::E_LIGHT_TYPE type) { m_light.Type = type; }

void CLightSceneNode::doLightRecalc() {
  if (m_light.Type == irr::video::ELT_SPOT || m_light.Type == irr::video::ELT_DIRECTIONAL) {
    // Forward is the node's Y axis; normalizing removes any scale the transform carries.
    m_light.Direction = irr::core::vector3df(0.f, 1.f, 0.f);
    AbsoluteTransformation.rotateVect(m_light.Direction);
    m_light.Direction.normalize();
  }
  if (m_light.Type == irr::video::ELT_POINT || m_light.Type == irr::video::ELT_SPOT) {
    // Half the squared radius: 10 gives a box from -50 to 50 on each axis.
    const irr::f32 r = m_light.Radius * m_light.Radius * 0.5f;
    m_box.MaxEdge.set(r, r, r);
    m_box.MinEdge.set(-r, -r, -r);
    setAutomaticCulling(irr::scene::EAC_BOX);
    m_light.Position = getAbsolutePosition();
  }
  if (m_light.Type == irr::video::ELT_DIRECTIONAL) {
    // A directional light has no place of its own, so no box could tell whether it matters to the
    // view.
    m_box.reset(0, 0, 0);
    setAutomaticCulling(irr::scene::EAC_OFF);
  }
}

void CLightSceneNode::OnRegisterSceneNode() {
  doLightRecalc();
  if (IsVisible) SceneManager->registerNodeForRendering(this, irr::scene::ESNRP_LIGHT);
  ISceneNode::OnRegisterSceneNode();
}

void CLightSceneNode::render() {
  irr::video::IVideoDriver* driver = SceneManager->getVideoDriver();
  if (driver) driver->addDynamicLight(m_light);
}

}  // namespace qvirr
