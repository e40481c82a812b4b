/*
 * Drives one billboard node for scripts. Create hangs the node under the entity's root; without a
 * root there is none, and then the setters change nothing in the scene and the getters that read
 * the node give zeros. The two colours are kept here and reach the node through ApplyColors. Fade
 * only stores its values: Update, called once a frame, moves the alpha of both colours and runs
 * the script function at the end.
 */
#include "graphics/qv_ent_gra_billboard.h"

#include "CBillboardSceneNode.h"
#include "core/qv_entity.h"
#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "core/qv_script.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_texture.h"
#include "graphics/qv_ent_gra_component.h"
#include "graphics/qv_ent_graphics.h"

qv_ent_gra_billboard::qv_ent_gra_billboard() : m_topColor(1, 1, 1, 1), m_bottomColor(1, 1, 1, 1) {}

int qv_ent_gra_billboard::Create(qv_scr_object* owner) {
  m_topColor.Set(1, 1, 1, 1);
  m_bottomColor.Set(1, 1, 1, 1);
  m_owner = static_cast<qv_ent_graphics*>(owner);
  irr::scene::ISceneNode* root = m_owner ? m_owner->Root() : nullptr;
  if (root) {
    m_node = new qvirr::CBillboardSceneNode(root, root->getSceneManager(), -1, irr::core::vector3df(0, 0, 0),
                                            irr::core::dimension2d<irr::f32>(10, 10));
    // The root holds the node from here on; the pointer stays valid until remove().
    m_node->drop();
    m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    m_node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    // The alpha reference of the alpha-channel material: one step above transparent.
    m_node->getMaterial(0).MaterialTypeParam = 1.0f / 255.0f;
  }
  // Also returned when no node was made, so m_node has to be tested wherever it is used.
  return 1;
}

void qv_ent_gra_billboard::Update() {
  // Zero means no fade is running, so Fade needs seconds above zero to have any effect.
  if (m_fadeLeft <= 0) return;
  qv_entity* entity = m_owner ? m_owner->Entity() : nullptr;
  qv_scene* scene = entity ? entity->Scene() : nullptr;
  qv_project* project = scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
  // Without a project there is no clock and the fade stands still.
  m_fadeLeft -= project ? float(project->Clock().Delta()) : 0.0f;
  if (m_fadeLeft > 0) {
    // t falls from 1 to 0. Fading from 1 to 0 over 2 seconds with 0.5 left, t is 0.25 and so is
    // alpha. The duration cannot be zero here, since m_fadeLeft started out equal to it.
    float t = m_fadeLeft / m_fadeDuration;
    float alpha = m_fadeFrom * t + m_fadeTo * (1 - t);
    m_topColor.Set(m_topColor.x(), m_topColor.y(), m_topColor.z(), alpha);
    m_bottomColor.Set(m_bottomColor.x(), m_bottomColor.y(), m_bottomColor.z(), alpha);
    ApplyColors();
    return;
  }
  // The last step usually overshoots, so the end value is set exactly instead of being computed
  // from a negative t.
  m_topColor.Set(m_topColor.x(), m_topColor.y(), m_topColor.z(), m_fadeTo);
  m_bottomColor.Set(m_bottomColor.x(), m_bottomColor.y(), m_bottomColor.z(), m_fadeTo);
  ApplyColors();
  // The function is taken out before it runs: it may start another fade, or delete things.
  gmGCRoot<gmFunctionObject> callback = m_fadeCallback;
  // The local root keeps the function from the collector while it runs.
  m_fadeCallback.Reset();
  if (callback.Get() && entity) {
    // No member is touched after this call, because the function may have deleted this billboard.
    entity->ExecuteFunction(callback.Get(), nullptr, 0, nullptr, false);
    if (_qv_script) _qv_script->HandleErrors();
  }
}

void qv_ent_gra_billboard::Delete() {
  // Comes first, while the node is still there to have its texture taken off.
  Texture(0);
  m_fadeCallback.Reset();
  m_fadeLeft = 0;
  if (m_node) m_node->remove();
  m_node = nullptr;
  qv_scr_object::Delete();
}

void qv_ent_gra_billboard::Visible(int on) {
  if (m_node) m_node->setVisible(on != 0);
}

int qv_ent_gra_billboard::Visible() const { return m_node && m_node->isVisible() ? 1 : 0; }

void qv_ent_gra_billboard::Transparency(int mode) {
  if (!m_node) return;
  switch (mode) {
  case 0: m_node->setMaterialType(irr::video::EMT_SOLID); break;
  case 1: m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ADD_COLOR); break;
  case 2: m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL); break;
  default: break;
  }
}

void qv_ent_gra_billboard::BackFaceCulling(int on) {
  if (m_node) m_node->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, on != 0);
}

int qv_ent_gra_billboard::BackFaceCulling() const {
  return m_node && m_node->getMaterial(0).BackfaceCulling ? 1 : 0;
}

void qv_ent_gra_billboard::Size(float width, float height) {
  if (m_node) m_node->setSize(irr::core::dimension2d<irr::f32>(width, height));
}

qv_vector qv_ent_gra_billboard::Size() const {
  if (!m_node) return qv_vector(0, 0, 0, 0);
  irr::core::dimension2d<irr::f32> size = m_node->getSize();
  return qv_vector(size.Width, size.Height, 0, 0);
}

qv_vector qv_ent_gra_billboard::Position() const {
  if (!m_node) return qv_vector(0, 0, 0, 0);
  irr::core::matrix4 const& rows = m_node->RelativeTransformation;
  // Elements 12 to 14 are the matrix's translation row.
  return qv_vector(rows[12], rows[13], rows[14], 0);
}

void qv_ent_gra_billboard::Position(float x, float y, float z) {
  if (m_node) m_node->setPosition(irr::core::vector3df(x, y, z));
}

qv_vector qv_ent_gra_billboard::Up() const {
  return m_node ? qv::Row(m_node->RelativeTransformation, qv::kUp) : qv_vector(0, 0, 0, 0);
}

void qv_ent_gra_billboard::Up(float x, float y, float z) {
  // Writes the up row alone; the right and forward rows stay as they are and need not be square to
  // it afterwards.
  if (m_node) qv::UpOnly(m_node->RelativeTransformation, qv_vector(x, y, z, 0));
}

void qv_ent_gra_billboard::TopColor(float r, float g, float b, float a) {
  m_topColor.Set(r, g, b, a);
  ApplyColors();
}

void qv_ent_gra_billboard::BottomColor(float r, float g, float b, float a) {
  m_bottomColor.Set(r, g, b, a);
  ApplyColors();
}

void qv_ent_gra_billboard::ApplyColors() {
  if (m_node) m_node->setColor(m_topColor.IrrlichtColor(), m_bottomColor.IrrlichtColor());
}

void qv_ent_gra_billboard::Texture(qv_string const& name) {
  Texture(0);
  if (name.Size() == 0 || !m_node) return;
  m_texture = qv::data.Textures().Grab(name, this);
  // The node gets the driver texture as it is now, which is null if nothing has been uploaded yet.
  m_node->setMaterialTexture(0, m_texture->Texture());
  for (irr::u32 i = 0; i < m_node->getMaterialCount(); ++i) {
    irr::video::SMaterial& material = m_node->getMaterial(i);
    for (irr::u32 layer = 0; layer < irr::video::MATERIAL_MAX_TEXTURES; ++layer) {
      // With repeating coordinates, filtering would blend texels from the opposite edge into the
      // quad's border.
      material.TextureLayer[layer].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
      material.TextureLayer[layer].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
    }
  }
}

void qv_ent_gra_billboard::Texture(int) {
  // Must use the same name and holder as the Grab, and the name is read from the texture before
  // the pointer is cleared.
  if (m_texture) qv::data.Textures().Drop(m_texture->Name(), this);
  m_texture = nullptr;
  if (m_node) m_node->setMaterialTexture(0, nullptr);
}

qv_string& qv_ent_gra_billboard::Texture() { return m_texture ? m_texture->Name() : qv::NULLstring; }

void qv_ent_gra_billboard::Fade(float from, float to, float seconds, gmFunctionObject* callback) {
  m_fadeFrom = from;
  m_fadeTo = to;
  m_fadeDuration = seconds;
  m_fadeLeft = seconds;
  // Without a script machine the function is not kept, and the fade ends without a call.
  if (callback && _qv_script && _qv_script->Machine())
    m_fadeCallback.Set(callback, _qv_script->Machine());
  else
    m_fadeCallback.Reset();
}
