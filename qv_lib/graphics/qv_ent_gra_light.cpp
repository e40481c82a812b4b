/*
 * Puts a light node under an entity's root and passes script settings straight into that node's
 * light data. Create builds the node and points the inherited row pointer at its matrix, so the
 * base class's position and axis calls move the light. The type and the diffuse colour are also
 * kept here, because their getters answer from these copies; the other getters read the node.
 * Delete clears both pointers, after which the calls take their no-node branch.
 */
#include "graphics/qv_ent_gra_light.h"

#include "graphics/qv_ent_graphics.h"
#include "graphics/qv_sce_graphics.h"

qv_ent_gra_light::qv_ent_gra_light() : m_diffuse(0, 0, 0, 0) {}

// A white point light of radius 100 at the entity's origin.
int qv_ent_gra_light::Create(qv_scr_object* owner) {
  m_owner = static_cast<qv_ent_graphics*>(owner);
  m_node = nullptr;
  qv_sce_graphics* scene = m_owner ? m_owner->SceneGraphics() : nullptr;
  irr::scene::ISceneManager* manager = scene ? scene->SceneManager() : nullptr;
  if (manager && m_owner->Root()) {
    m_node = new qvirr::CLightSceneNode(m_owner->Root(), manager, -1, irr::core::vector3df(0, 0, 0),
                                        irr::video::SColorf(1, 1, 1, 1), 100);
    // The parent's child list holds its own reference, so the creating one is given back here.
    // m_node then owns nothing, and Delete must take the node out with remove rather than drop.
    m_node->drop();
    m_rows = &m_node->RelativeTransformation;
    m_node->getLightData().Falloff = 45;
  }
  return 1;
}

void qv_ent_gra_light::Delete() {
  if (m_node) m_node->remove();
  m_node = nullptr;
  m_rows = nullptr;
  qv_scr_object::Delete();
}

int qv_ent_gra_light::TypeID() { return typeID; }

void qv_ent_gra_light::Radius(float radius) {
  if (m_node) m_node->getLightData().Radius = radius;
}

float qv_ent_gra_light::Radius() const { return m_node ? m_node->getLightData().Radius : 1; }

void qv_ent_gra_light::OuterCone(float degrees) {
  if (m_node) m_node->getLightData().OuterCone = degrees;
}

float qv_ent_gra_light::OuterCone() const { return m_node ? m_node->getLightData().OuterCone : 1; }

void qv_ent_gra_light::InnerCone(float degrees) {
  if (m_node) m_node->getLightData().InnerCone = degrees;
}

float qv_ent_gra_light::InnerCone() const { return m_node ? m_node->getLightData().InnerCone : 1; }

void qv_ent_gra_light::FallOff(float falloff) {
  if (m_node) m_node->getLightData().Falloff = falloff;
}

float qv_ent_gra_light::FallOff() const { return m_node ? m_node->getLightData().Falloff : 1; }

// Irrlicht's light type holds only its own values: any other number is kept here and reaches the
// light data as the one value Irrlicht knows as none of its types.
void qv_ent_gra_light::Type(int type) {
  if (!m_node) return;
  m_type = type;
  bool const known = type >= irr::video::ELT_POINT && type < irr::video::ELT_COUNT;
  // With Type(7) the light data gets ELT_COUNT while m_type keeps 7, so Type() still answers 7.
  m_node->getLightData().Type = known ? irr::video::E_LIGHT_TYPE(type) : irr::video::ELT_COUNT;
}

int qv_ent_gra_light::Type() const { return m_node ? m_type : 0; }

void qv_ent_gra_light::Attenuation(float constant, float linear, float quadratic) {
  if (m_node) m_node->getLightData().Attenuation = irr::core::vector3df(constant, linear, quadratic);
}

void qv_ent_gra_light::AmbientColor(float r, float g, float b, float a) {
  if (m_node) m_node->getLightData().AmbientColor = irr::video::SColorf(r, g, b, a);
}

void qv_ent_gra_light::SpecularColor(float r, float g, float b, float a) {
  if (m_node) m_node->getLightData().SpecularColor = irr::video::SColorf(r, g, b, a);
}

void qv_ent_gra_light::DiffuseColor(qv_vector& colour) {
  // The copy is taken before the node is tested, so it holds the last colour given even while
  // there is no node.
  m_diffuse = qv_vector(colour.x(), colour.y(), colour.z(), colour.w());
  if (m_node) m_node->getLightData().DiffuseColor = irr::video::SColorf(colour.x(), colour.y(), colour.z(), colour.w());
}

void qv_ent_gra_light::DiffuseColor(float r, float g, float b, float a) {
  // The other overload takes a non-const reference, so the colour needs a named vector first.
  qv_vector colour(r, g, b, a);
  DiffuseColor(colour);
}

void qv_ent_gra_light::DiffuseColor(float v) { DiffuseColor(v, v, v, v); }

