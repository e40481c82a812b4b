/*
 * Shows a mesh file under an entity's root, animates it and carries its textures, material colours
 * and particle bursts. Create makes an empty node; Mesh then fills it from the data store and
 * binds a script joint to each joint of the skeleton. Step is the per-frame path: Advance moves
 * the frame, Skin poses the skeleton and refreshes the joints, then a linked mesh copies its
 * joint's frame and the particles get their time step. The skeleton is shared by components
 * showing the same file, so its matrices hold the pose of whichever posed last.
 */
#include "graphics/qv_ent_gra_mesh.h"

#include <cmath>

#include "core/qv_entity.h"
#include "core/qv_namespace.h"
#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_mesh.h"
#include "graphics/qv_dat_texture.h"
#include "graphics/qv_ent_graphics.h"
#include "graphics/qv_sce_graphics.h"
#include "physics/qv_sce_physics.h"

namespace {

// A material colour channel: the float times 255 toward zero, its low 8 bits kept (so 1.5 is
// 126 and -0.5 is 129).
irr::u32 WrappedChannel(float value) {
  double scaled = std::trunc(double(value) * 255.0);
  // Infinity and NaN would come out of fmod as NaN, whose conversion to an integer is undefined.
  if (!std::isfinite(scaled)) return 0;
  double low = std::fmod(scaled, 256.0);
  // fmod keeps the sign of its input: -1 scales to -255, which becomes 1 here.
  if (low < 0) low += 256.0;
  return irr::u32(low);
}

irr::video::SColor WrappedColour(float r, float g, float b, float a) {
  irr::video::SColor colour;
  colour.set(WrappedChannel(a), WrappedChannel(r), WrappedChannel(g), WrappedChannel(b));
  return colour;
}

qv_string const& NameOf(qv_scr_object* file) { return file ? file->Name() : qv::NULLstring; }

}  // namespace

qv_ent_gra_mesh::qv_ent_gra_mesh() {}

int qv_ent_gra_mesh::Create(qv_scr_object* owner) {
  m_owner = static_cast<qv_ent_graphics*>(owner);
  qv_sce_graphics* scene = m_owner ? m_owner->SceneGraphics() : nullptr;
  irr::scene::ISceneManager* manager = scene ? scene->SceneManager() : nullptr;
  if (manager && m_owner->Root()) {
    m_node = new qvirr::CAnimatedMeshSceneNode(nullptr, m_owner->Root(), manager, -1);
    // The root keeps the node alive from here on; m_node is a plain pointer, so Delete must remove
    // the node and clear m_node and m_rows together.
    m_node->drop();
    m_node->setHomeNode(m_owner->Root());
    m_rows = &m_node->RelativeTransformation;
  }
  // At speed 0 Advance returns at once, so Step poses nothing until a script sets a speed above 0.
  AnimationSpeed(0);
  m_joints.Create(this);
  m_loop = 1;
  return 1;
}

int qv_ent_gra_mesh::TypeID() { return typeID; }

qvirr::CSkinnedMesh* qv_ent_gra_mesh::Skinned() const {
  irr::scene::IAnimatedMesh* mesh = m_node ? m_node->getMesh() : nullptr;
  if (!mesh || mesh->getMeshType() != irr::scene::EAMT_SKINNED) return nullptr;
  return dynamic_cast<qvirr::CSkinnedMesh*>(mesh);
}

double qv_ent_gra_mesh::Delta() const {
  qv_entity* entity = m_owner ? m_owner->Entity() : nullptr;
  qv_scene* scene = entity ? entity->Scene() : nullptr;
  qv_project* project = scene ? static_cast<qv_project*>(scene->Project()) : nullptr;
  // A break anywhere in the chain gives 0, so the frame and the particles stand still.
  return project ? project->Clock().Delta() : 0.0;
}

void qv_ent_gra_mesh::Step() {
  if (m_node && m_node->getMesh()) {
    // "AnimEnd" may have changed the mesh, its frames or its visibility: read them again.
    if (Advance() && m_node->getMesh() && m_node->isVisible() && m_node->getOnScreenCount() != 0) Skin();
    // Done after this mesh's own pose, and also when it does not animate. The values are those of
    // the joint's last Update, so a mesh that steps before the one it follows takes that one's
    // previous pose.
    if (m_linked && m_node->getMesh()) {
      qv_vector position(*m_linked->Position());
      Position(position);
      qv_vector right(*m_linked->Right()), forward(*m_linked->Forward()), up(*m_linked->Up());
      // Transform writes the three rows as they are; the single-axis calls would rebuild the other
      // axes and lose any scale the joint's frame carries.
      Transform(right, forward, up);
    }
  }
  if (m_particles) {
    float const step = float(Delta());
    m_particles->setTimeStep(step);
    qv_entity* entity = m_owner ? m_owner->Entity() : nullptr;
    qv_scene* scene = entity ? entity->Scene() : nullptr;
    irr::core::vector3df gravity = scene ? scene->Physics().Gravity()->Irrlicht() : irr::core::vector3df(0, 0, 0);
    m_particles->setGravityStep(gravity * step * 0.5f);
  }
}

// The frame moves by the speed; a non-looping animation that passes its end is held there and
// calls "AnimEnd" every such frame. The wrap puts a frame past the range back into it in one
// step, so it always ends; a range whose end lies before its start holds the start frame.
bool qv_ent_gra_mesh::Advance() {
  float const speed = AnimationSpeed();
  // The negated tests also turn away NaN. A speed of zero or less leaves the frame as it is, so a
  // negative speed does not play backwards.
  if (!(speed > 0) || !(m_node->getEndFrameF() >= 0)) return false;
  // Frame 10 at speed 30 with a Delta of 0.02 becomes 10.6.
  float frame = float(double(m_node->getFrameNr()) + double(speed) * Delta());
  m_node->setFrameNr(frame);
  if (frame > m_node->getEndFrameF() && m_loop == 0) {
    m_node->setFrameNr(m_node->getEndFrameF());
    qv_entity* entity = m_owner ? m_owner->Entity() : nullptr;
    if (entity) {
      gmVariable result;
      entity->CallFunction("AnimEnd", result, entity->User(), false);
    }
    if (!m_node->getMesh()) return false;
  }
  // Read after "AnimEnd", so a range or frame the script set there counts in this same step.
  float const start = m_node->getStartFrameF();
  float const end = m_node->getEndFrameF();
  float const range = end - start;
  frame = m_node->getFrameNr();
  if (range > 0) {
    // With start 5 and end 15, frame 27 is 12 past the end: two ranges come off and leave 7. A
    // frame exactly at the end is kept.
    if (frame > end) frame -= std::ceil((frame - end) / range) * range;
    if (frame < start) frame += std::ceil((start - frame) / range) * range;
    // The two clamps catch what rounding leaves just outside the range.
    if (frame > end) frame = end;
    if (frame < start) frame = start;
  } else if (range < 0) {
    frame = start;
  }
  m_node->setFrameNr(frame);
  return true;
}

// Each mesh puts its own joint scales back before posing, since the skeleton is shared.
void qv_ent_gra_mesh::Skin() {
  qvirr::CSkinnedMesh* mesh = Skinned();
  if (!mesh) return;
  for (unsigned int i = 0; i < m_joints.Count(); ++i) m_joints.Get(i)->RefreshScale();
  mesh->animateMesh(m_node->getFrameNr(), 1);
  // The order matters: the global matrices are built from the local ones, and the skinning reads
  // the global ones.
  mesh->buildAll_LocalAnimatedMatrices();
  mesh->buildAll_GlobalAnimatedMatrices(0, 0);
  mesh->skinJoints(true);
  // The bone nodes take the new pose, so that meshes hung on them follow.
  m_node->animateJoints(true);
  // Last, while the shared matrices still hold this mesh's pose; another mesh of the same data
  // overwrites them in its own Skin.
  for (unsigned int i = 0; i < m_joints.Count(); ++i) m_joints.Get(i)->Update();
}

int qv_ent_gra_mesh::Delete() {
  if (m_selector) m_selector->drop();
  m_selector = nullptr;
  // The joint's list must forget this mesh, or the joint's own Delete would later call Unlink on a
  // mesh that is gone.
  if (m_linked) m_linked->Unfollow(this);
  m_linked = nullptr;
  m_joints.DeleteAllElements();
  m_joints.Delete();
  // The node goes before the files are given back, since its mesh and textures come from them.
  if (m_node) m_node->remove();
  m_node = nullptr;
  m_rows = nullptr;
  // The name is copied because the original lives in the file being given back, which may go
  // during the call.
  if (m_data) qv::data.Meshes().Drop(qv_string(m_data->Name()), this);
  m_data = nullptr;
  for (qv_dat_texture*& texture : m_textures) {
    if (texture) qv::data.Textures().Drop(qv_string(texture->Name()), this);
    texture = nullptr;
  }
  if (m_particleTexture) qv::data.Textures().Drop(qv_string(m_particleTexture->Name()), this);
  m_particleTexture = nullptr;
  qv_scr_object::Delete();
  return 1;
}

// The new data is taken and shown before the old is given back, so nothing the node, the
// emitter or the joints still use goes away first.
void qv_ent_gra_mesh::Mesh(char const* name) {
  qv_dat_mesh* old = m_data;
  qv_string oldName = old ? qv_string(old->Name()) : qv_string("");
  m_data = qv::data.Meshes().Grab(qv_string(name ? name : ""), this);
  if (m_node) {
    if (m_data->Mesh()) {
      m_node->setMesh(m_data->Mesh());
      m_node->setMaterialFlag(irr::video::EMF_LIGHTING, true);
      m_node->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
    } else {
      m_node->clearMesh();
    }
    // Also needed after clearing, so that no script joint keeps pointing into the old skeleton.
    BindJoints();
  }
  if (old) qv::data.Meshes().Drop(oldName, this);
}

// Joints of an earlier mesh keep their names: bound again when the new skeleton has a joint of
// that name, unbound otherwise.
void qv_ent_gra_mesh::BindJoints() {
  for (unsigned int i = 0; i < m_joints.Count(); ++i) m_joints.Get(i)->Bind(nullptr);
  qvirr::CSkinnedMesh* mesh = Skinned();
  if (!mesh) return;
  m_node->checkJoints();
  irr::core::array<qvirr::CSkinnedMesh::SJoint*>& joints = mesh->getAllJoints();
  for (irr::u32 i = 0; i < joints.size(); ++i) {
    qv_ent_gra_mes_joint* joint = m_joints.Create(qv_string(joints[i]->Name.c_str()), nullptr);
    joint->Bind(joints[i]);
    // A new joint's scale is zero from its constructor, and Skin would push that into the
    // skeleton. Rebinding also resets a scale set under an earlier mesh.
    joint->Scale(1, 1, 1);
  }
}

qv_string& qv_ent_gra_mesh::Mesh() { return const_cast<qv_string&>(NameOf(m_data)); }

void qv_ent_gra_mesh::AnimationSpeed(float framesPerSecond) {
  if (m_node) m_node->setAnimationSpeed(framesPerSecond);
}

float qv_ent_gra_mesh::AnimationSpeed() const { return m_node ? m_node->getFramesPerMs() / 0.001f : 0; }

void qv_ent_gra_mesh::AnimationFrame(float frame) {
  if (m_node && m_node->getMesh()) m_node->setCurrentFrame(frame);
}

float qv_ent_gra_mesh::AnimationFrame() const { return m_node ? m_node->getFrameNr() : 0; }

void qv_ent_gra_mesh::AnimationStartFrame(float frame) {
  if (m_node && m_node->getMesh()) m_node->setFrameLoop(frame, m_node->getEndFrameF());
}

float qv_ent_gra_mesh::AnimationStartFrame() const { return m_node ? m_node->getStartFrameF() : 0; }

void qv_ent_gra_mesh::AnimationEndFrame(float frame) {
  if (m_node && m_node->getMesh()) m_node->setFrameLoop(m_node->getStartFrameF(), frame);
}

float qv_ent_gra_mesh::AnimationEndFrame() const { return m_node ? m_node->getEndFrameF() : 0; }

// Writes only the diagonal of the matrix, one element in each axis row. A later full axis write
// normalises those rows, so the scale has to be set again after it.
void qv_ent_gra_mesh::Scale(float x, float y, float z) {
  if (!m_rows) return;
  (*m_rows)[0] = x;
  (*m_rows)[5] = y;
  (*m_rows)[10] = z;
}

qv_vector qv_ent_gra_mesh::Scale() const { return m_rows ? qv_vector(m_rows->getScale()) : qv_vector(0, 0, 0, 0); }

void qv_ent_gra_mesh::Transform(qv_vector& right, qv_vector& forward, qv_vector& up) {
  if (!m_rows) return;
  qv::Row(*m_rows, qv::kRight, right.x(), right.y(), right.z());
  qv::Row(*m_rows, qv::kForward, forward.x(), forward.y(), forward.z());
  qv::Row(*m_rows, qv::kUp, up.x(), up.y(), up.z());
}

qv_vector qv_ent_gra_mesh::OriginalRight() const { return m_data ? qv_vector(m_data->RightAxis()) : qv_vector(0, 0, 0, 0); }

qv_vector qv_ent_gra_mesh::OriginalForward() const {
  return m_data ? qv_vector(m_data->ForwardAxis()) : qv_vector(0, 0, 0, 0);
}

qv_vector qv_ent_gra_mesh::OriginalUp() const { return m_data ? qv_vector(m_data->UpAxis()) : qv_vector(0, 0, 0, 0); }

qv_vector qv_ent_gra_mesh::OriginalPosition() const {
  return m_data ? qv_vector(m_data->Origin()) : qv_vector(0, 0, 0, 0);
}

void qv_ent_gra_mesh::LinkToJoint(qv_ent_gra_mes_joint* joint) {
  if (m_linked) m_linked->Unfollow(this);
  m_linked = joint;
  if (!m_linked) return;
  // Follow has to come first: Update does nothing for a joint nobody follows. Updating here gives
  // the next Step a frame to copy even if the joint's mesh is not animating.
  m_linked->Follow(this);
  m_linked->Update();
}

qv_string& qv_ent_gra_mesh::LinkToJoint() { return m_linked ? m_linked->Name() : qv::NULLstring; }

void qv_ent_gra_mesh::Unlink(qv_ent_gra_mes_joint* joint) {
  // Called from the joint's Delete, which has already emptied its list, so there is no Unfollow
  // here. The test spares a link to a different joint.
  if (m_linked == joint) m_linked = nullptr;
}

// The new texture goes on before the old one is given back: a material never points at a
// texture that went away.
void qv_ent_gra_mesh::SetTexture(int slot, qv_string const& name) {
  qv_dat_texture* old = m_textures[slot];
  qv_string oldName = old ? qv_string(old->Name()) : qv_string("");
  qv_dat_texture* file = qv::data.Textures().Grab(name, this);
  m_textures[slot] = file;
  // A slot beyond the material count still holds the file and answers its name, but shows nothing:
  // with two materials, slot 2 is only remembered.
  if (m_node && irr::u32(slot) < m_node->getMaterialCount()) {
    irr::video::SMaterial& material = m_node->getMaterial(irr::u32(slot));
    material.setTexture(0, file->Texture());
    material.setFlag(irr::video::EMF_TRILINEAR_FILTER, file->MipMap() != 0);
  }
  if (old) qv::data.Textures().Drop(oldName, this);
}

qv_string& qv_ent_gra_mesh::TextureName(int slot) { return const_cast<qv_string&>(NameOf(m_textures[slot])); }

void qv_ent_gra_mesh::Transparency(int n) {
  if (!m_node) return;
  switch (n) {
  case 0: m_node->setMaterialType(irr::video::EMT_SOLID); break;
  case 1: m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ADD_COLOR); break;
  case 2: m_node->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL); break;
  default: break;
  }
}

void qv_ent_gra_mesh::BackFaceCulling(int n) {
  if (m_node) m_node->setMaterialFlag(irr::video::EMF_BACK_FACE_CULLING, n != 0);
}

int qv_ent_gra_mesh::BackFaceCulling() const {
  return m_node && m_node->getMaterialCount() && m_node->getMaterial(0).BackfaceCulling ? 1 : 0;
}

void qv_ent_gra_mesh::SelfIllum(int n) {
  if (!m_node) return;
  m_node->setMaterialFlag(irr::video::EMF_LIGHTING, n == 0);
  m_node->setMaterialFlag(irr::video::EMF_COLOR_MATERIAL, true);
}

int qv_ent_gra_mesh::SelfIllum() const {
  return m_node && m_node->getMaterialCount() && m_node->getMaterial(0).Lighting ? 1 : 0;
}

void qv_ent_gra_mesh::SelfIllumColor(qv_vector& colour) {
  if (!m_node || !m_node->getMaterialCount()) return;
  irr::video::SMaterial& material = m_node->getMaterial(0);
  // Only the first material is coloured, and all three of its colours get the same value; the
  // getter reads back the ambient one, which AmbientColor also changes.
  material.EmissiveColor = material.DiffuseColor = material.AmbientColor = colour.IrrlichtColor();
}

qv_vector qv_ent_gra_mesh::SelfIllumColor() const {
  if (!m_node || !m_node->getMaterialCount()) return qv_vector(0, 0, 0, 0);
  return qv_vector(m_node->getMaterial(0).AmbientColor);
}

// The pointer to member picks which colour is written, so the four setters share this loop; the
// colour is converted once and given to each material.
void qv_ent_gra_mesh::MaterialColour(irr::video::SColor irr::video::SMaterial::*which, float r, float g, float b,
                                     float a) {
  if (!m_node) return;
  irr::video::SColor colour = WrappedColour(r, g, b, a);
  for (irr::u32 i = 0; i < m_node->getMaterialCount(); ++i) m_node->getMaterial(i).*which = colour;
}

void qv_ent_gra_mesh::AmbientColor(float r, float g, float b, float a) {
  MaterialColour(&irr::video::SMaterial::AmbientColor, r, g, b, a);
}

void qv_ent_gra_mesh::DiffuseColor(float r, float g, float b, float a) {
  MaterialColour(&irr::video::SMaterial::DiffuseColor, r, g, b, a);
}

void qv_ent_gra_mesh::SpecularColor(float r, float g, float b, float a) {
  MaterialColour(&irr::video::SMaterial::SpecularColor, r, g, b, a);
}

void qv_ent_gra_mesh::EmissiveColor(float r, float g, float b, float a) {
  MaterialColour(&irr::video::SMaterial::EmissiveColor, r, g, b, a);
}

void qv_ent_gra_mesh::Shininess(float shininess) {
  if (!m_node) return;
  for (irr::u32 i = 0; i < m_node->getMaterialCount(); ++i) m_node->getMaterial(i).Shininess = shininess;
}

void qv_ent_gra_mesh::VerticesColor(qv_vector& colour) {
  irr::scene::IAnimatedMesh* mesh = m_node ? m_node->getMesh() : nullptr;
  if (!mesh) return;
  irr::video::SColor c = colour.IrrlichtColor();
  for (irr::u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
    irr::scene::IMeshBuffer* buffer = mesh->getMeshBuffer(b);
    // The cast below is right only for standard vertices, whose layout is S3DVertex; buffers of
    // other types keep their colours.
    if (!buffer || buffer->getVertexType() != irr::video::EVT_STANDARD) continue;
    irr::video::S3DVertex* vertices = static_cast<irr::video::S3DVertex*>(buffer->getVertices());
    for (irr::u32 i = 0; i < buffer->getVertexCount(); ++i) vertices[i].Color = c;
    // Marks the vertices as changed so that a hardware copy is uploaded again. The buffers belong
    // to the shared data, so other meshes showing it change colour as well.
    buffer->setDirty(irr::scene::EBT_VERTEX);
  }
}

void qv_ent_gra_mesh::VerticesColor(float r, float g, float b, float a) {
  qv_vector colour(r, g, b, a);
  VerticesColor(colour);
}

void qv_ent_gra_mesh::Visible(int n) {
  if (!m_node) return;
  m_node->setVisible(n != 0);
  // Step skins only while this count is not zero, so raising it here lets an animated mesh be
  // posed at its next Step after being shown.
  m_node->setOnScreenCount(irr::u32(n));
}

int qv_ent_gra_mesh::Visible() const { return m_node && m_node->isVisible() ? 1 : 0; }

int qv_ent_gra_mesh::OnScreen() const { return m_node ? int(m_node->getOnScreenCount()) : 0; }

void qv_ent_gra_mesh::DebugDraw(int n) {
  if (m_node && n != 0)
    m_node->setDebugDataVisible(irr::scene::EDS_SKELETON | irr::scene::EDS_HALF_TRANSPARENCY | irr::scene::EDS_BBOX_BUFFERS);
}

// White, opaque particles of 0.5 x 0.5 that live 300 to 599 ms and fly along their vertex
// normals; only bursts make them.
void qv_ent_gra_mesh::AddParticleEmitter() {
  // One particle system per mesh: a second call changes nothing. The emitter takes its points from
  // the mesh, so the mesh must be set first.
  if (!m_node || !m_node->getMesh() || m_particles || m_emitter) return;
  irr::scene::ISceneNode* parent = m_node->getParent();
  m_particles = new qvirr::CParticleSystemSceneNode(false, parent, m_node->getSceneManager(), -1);
  irr::video::SColor const white(255, 255, 255, 255);
  irr::scene::IParticleAnimatedMeshSceneNodeEmitter* made = m_particles->createAnimatedMeshSceneNodeEmitter(
      m_node, true, irr::core::vector3df(0, 0, 0), 150, -1, true, 0, 0, white, white, 300, 600, 0,
      irr::core::dimension2df(0.5f, 0.5f), irr::core::dimension2df(0.5f, 0.5f));
  m_emitter = static_cast<qvirr::CParticleAnimatedMeshSceneNodeEmitter*>(made);
  m_particles->setEmitter(m_emitter);
  // The system holds the emitter and the parent holds the system, so both creating references go
  // back and the two members are plain pointers.
  m_emitter->drop();
  m_particles->drop();
  m_particles->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL);
  m_particles->setMaterialFlag(irr::video::EMF_LIGHTING, true);
  m_particles->setMaterialFlag(irr::video::EMF_ZWRITE_ENABLE, true);
}

void qv_ent_gra_mesh::ParticleEmitt(qv_string const& joint, float strength) {
  if (!m_particles || !m_node) return;
  // Both matrices are copied, so the burst starts where the mesh stands now, without waiting for
  // the scene graph to work out the absolute one.
  m_particles->setAbsoluteTransformation(m_node->getAbsoluteTransformation());
  m_particles->RelativeTransformation = m_node->RelativeTransformation;
  qvirr::CSkinnedMesh* mesh = Skinned();
  char const* name = joint;
  irr::s32 index = mesh && name ? mesh->getJointNumber(name) : -1;
  m_particles->emitt(index, strength);
}

void qv_ent_gra_mesh::ParticleRate(int n) {
  if (!m_emitter) return;
  m_emitter->setMinParticlesPerSecond(irr::u32(n));
  m_emitter->setMaxParticlesPerSecond(irr::u32(n));
}

int qv_ent_gra_mesh::ParticleRate() const { return m_emitter ? int(m_emitter->getMinParticlesPerSecond()) : 0; }

void qv_ent_gra_mesh::ParticleSize(float size) {
  if (!m_emitter) return;
  // Equal bounds give each particle the same start size: ParticleSize(2) makes 2 x 2, read back as
  // the width 2.
  m_emitter->setMinStartSize(irr::core::dimension2df(size, size));
  m_emitter->setMaxStartSize(irr::core::dimension2df(size, size));
}

float qv_ent_gra_mesh::ParticleSize() const { return m_emitter ? m_emitter->getMinStartSize().Width : 0; }

// The particle texture is held like the others, so that no purge takes it from under the
// particle system's material.
void qv_ent_gra_mesh::ParticleTexture(char const* name) {
  if (!m_particles) return;
  qv_dat_texture* old = m_particleTexture;
  qv_string oldName = old ? qv_string(old->Name()) : qv_string("");
  m_particleTexture = qv::data.Textures().Grab(qv_string(name ? name : ""), this);
  m_particles->setMaterialTexture(0, m_particleTexture->Texture());
  if (old) qv::data.Textures().Drop(oldName, this);
}

qv_string& qv_ent_gra_mesh::ParticleTexture() { return const_cast<qv_string&>(NameOf(m_particleTexture)); }

// Without a triangle selector the answer is the origin.
qv_vector qv_ent_gra_mesh::CollisionPoint(qv_vector const& start, qv_vector const& end) {
  irr::core::vector3df out(0, 0, 0);
  irr::scene::ISceneManager* manager = m_node ? m_node->getSceneManager() : nullptr;
  if (manager && manager->getSceneCollisionManager()) {
    irr::core::triangle3df triangle;
    irr::scene::ISceneNode* hit = nullptr;
    // A segment, not an endless ray: nothing beyond end is hit. Only m_selector's triangles are
    // tested, and the triangle and node found are not used.
    manager->getSceneCollisionManager()->getCollisionPoint(irr::core::line3df(start.Irrlicht(), end.Irrlicht()),
                                                           m_selector, out, triangle, hit);
  }
  return qv_vector(out);
}
