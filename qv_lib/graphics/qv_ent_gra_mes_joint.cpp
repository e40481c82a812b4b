/*
 * Gives scripts a handle on one joint of a skinned mesh. The owning mesh binds it to a skeleton
 * joint and, after each pose, calls Update, which turns the joint's animated matrix into the
 * position and axes that following meshes copy. The list of followers and each mesh's link mirror
 * each other, so both sides are cleared when either goes. The vertex operations walk the joint's
 * weights and change the shared mesh data directly, while the girth is measured with rays against
 * the mesh.
 */
#include "graphics/qv_ent_gra_mes_joint.h"

#include <algorithm>
#include <cmath>

#include "core/qv_namespace.h"
#include "core/qv_entity.h"
#include "graphics/qv_ent_gra_mesh.h"
#include "graphics/qv_ent_graphics.h"
#include "physics/qv_ent_phy_multisphere.h"

qv_ent_gra_mes_joint::qv_ent_gra_mes_joint()
    : m_scale(0, 0, 0, 0), m_position(0, 0, 0, 0), m_right(0, 0, 0, 0), m_up(0, 0, 0, 0), m_forward(0, 0, 0, 0) {}

int qv_ent_gra_mes_joint::Create(qv_scr_object* mesh) {
  m_mesh = static_cast<qv_ent_gra_mesh*>(mesh);
  m_followers.clear();
  m_showMeasures = 0;
  return 1;
}

int qv_ent_gra_mes_joint::Delete() {
  std::vector<qv_ent_gra_mesh*> followers;
  // Swapping empties the member list first, so Linked() already answers 0 while the meshes are
  // told, and the loop runs over a list nothing else can reach.
  followers.swap(m_followers);
  for (qv_ent_gra_mesh* mesh : followers) mesh->Unlink(this);
  m_joint = nullptr;
  qv_scr_object::Delete();
  return 1;
}

int qv_ent_gra_mes_joint::TypeID() { return typeID; }

void qv_ent_gra_mes_joint::Follow(qv_ent_gra_mesh* mesh) {
  if (std::find(m_followers.begin(), m_followers.end(), mesh) == m_followers.end()) m_followers.push_back(mesh);
}

void qv_ent_gra_mes_joint::Unfollow(qv_ent_gra_mesh* mesh) {
  m_followers.erase(std::remove(m_followers.begin(), m_followers.end(), mesh), m_followers.end());
}

void qv_ent_gra_mes_joint::Scale(float x, float y, float z) {
  m_scale.Set(x, y, z);
  RefreshScale();
}

void qv_ent_gra_mes_joint::Scale(qv_vector& scale) {
  m_scale.Set(scale);
  RefreshScale();
}

void qv_ent_gra_mes_joint::RefreshScale() {
  // Reaches the pose only when the joint matrices are next built; the mesh's Skin calls this for
  // each of its joints before that.
  if (m_joint) m_joint->Animatedscale.set(m_scale.x(), m_scale.y(), m_scale.z());
}

// The joint's frame in the entity's frame: the mesh node's place applied to the joint's
// animated frame in mesh space.
void qv_ent_gra_mes_joint::Update() {
  if (!Linked() || !m_joint || !m_mesh || !m_mesh->Node()) return;
  irr::core::matrix4 const& r = m_mesh->Node()->RelativeTransformation;
  irr::core::matrix4 const& g = m_joint->GlobalAnimatedMatrix;
  irr::core::vector3df v;
  // Elements 12 to 14 are the translation and take the node's full transform; the axes below are
  // only rotated, so the node's position does not shift them. With the node at (0, 0, 10),
  // unrotated, a joint at (0, 0, 5) gives (0, 0, 15).
  r.transformVect(v, irr::core::vector3df(g[12], g[13], g[14]));
  m_position.Set(v);
  r.rotateVect(v, irr::core::vector3df(g[0], g[1], g[2]));
  m_right.Set(v);
  r.rotateVect(v, irr::core::vector3df(g[4], g[5], g[6]));
  m_forward.Set(v);
  r.rotateVect(v, irr::core::vector3df(g[8], g[9], g[10]));
  m_up.Set(v);
}

qv_vector qv_ent_gra_mes_joint::BindPosition() {
  if (!m_joint || !m_mesh || !m_mesh->Node() || !m_mesh->Node()->getMesh()) return qv_vector(0, 0, 0, 0);
  // Called for its effect on the joint matrices, not for its result. The shared skeleton stays at
  // frame 0 until some mesh poses it again.
  m_mesh->Node()->getMesh()->getMesh(0, 255, -1, -1);
  irr::core::matrix4 const& g = m_joint->GlobalAnimatedMatrix;
  return qv_vector(g[12], g[13], g[14], 0);
}

void qv_ent_gra_mes_joint::VerticesColor(qv_vector& colour) {
  irr::scene::IAnimatedMesh* mesh = m_joint && m_mesh && m_mesh->Node() ? m_mesh->Node()->getMesh() : nullptr;
  if (!mesh) return;
  irr::video::SColor c = colour.IrrlichtColor();
  for (irr::u32 i = 0; i < m_joint->Weights.size(); ++i) {
    irr::scene::ISkinnedMesh::SWeight const& w = m_joint->Weights[i];
    auto* buffer = static_cast<irr::scene::SSkinMeshBuffer*>(mesh->getMeshBuffer(w.buffer_id));
    if (!buffer || w.vertex_id >= buffer->Vertices_Standard.size()) continue;
    buffer->Vertices_Standard[w.vertex_id].Color = c;
    buffer->setDirty(irr::scene::EBT_VERTEX);
  }
}

void qv_ent_gra_mes_joint::VerticesColor(float r, float g, float b, float a) {
  qv_vector colour(r, g, b, a);
  VerticesColor(colour);
}

void qv_ent_gra_mes_joint::Attach(qv_ent_gra_mesh* other) {
  if (!other || !other->Node() || !m_mesh || !m_mesh->Node()) return;
  irr::scene::IBoneSceneNode* bone = m_mesh->Node()->getJointNode((char const*)Name() ? (char const*)Name() : "");
  if (!bone) return;
  for (irr::scene::ISceneNode* up = bone; up; up = up->getParent())
    if (up == other->Node()) return;
  bone->addChild(other->Node());
}

// The rest positions move, so every mesh showing the same data changes from its next pose on.
void qv_ent_gra_mes_joint::PushVertices(float distance) {
  if (!m_joint) return;
  for (irr::u32 i = 0; i < m_joint->Weights.size(); ++i) {
    irr::core::vector3df& normal = qvirr::CSkinnedMesh::getStaticNormal(m_joint, i);
    normal.normalize();
    // Each vertex moves by this joint's share of it: distance 2 with strength 0.25 moves it 0.5.
    qvirr::CSkinnedMesh::getStaticPosition(m_joint, i) += normal * distance * m_joint->Weights[i].strength;
  }
  // The entity's physical shape of the joint's name follows the skin.
  qv_entity* entity = m_mesh && m_mesh->Owner() ? m_mesh->Owner()->Entity() : nullptr;
  if (entity)
    if (qv_ent_phy_multisphere* shape = entity->Physics().Multispheres().Get(Name())) shape->RefreshRadius();
  if (m_mesh) m_mesh->RefreshTriangleSelector();
}

float qv_ent_gra_mes_joint::Mensuration() {
  if (!m_joint || !m_mesh || !m_mesh->Node()) return 0;
  m_mesh->RefreshTriangleSelector();
  irr::core::matrix4 const& a = m_mesh->Node()->getAbsoluteTransformation();
  irr::core::matrix4 const& g = m_joint->GlobalAnimatedMatrix;
  irr::core::vector3df p, f, u;
  a.transformVect(p, irr::core::vector3df(g[12], g[13], g[14]));
  a.rotateVect(f, irr::core::vector3df(g[4], g[5], g[6]));
  a.rotateVect(u, irr::core::vector3df(g[8], g[9], g[10]));
  f.normalize();
  u.normalize();
  qv_vector start(p);
  auto exit = [&](int i) {
    float const theta = (2.0f * float(i) * 3.1415927f) / 12.0f;
    float const c = float(std::cos(double(theta)) * 100);
    float const s = float(std::sin(double(theta)) * 100);
    irr::core::vector3df d = f * c + u * s;
    qv_vector hit = m_mesh->CollisionPoint(start, qv_vector(p + d));
    // d has length 100, so each exit lies one unit beyond the hit: a round limb of radius 10 gives
    // twelve points at radius 11 and a girth of about 68.3.
    return hit.Irrlicht() + d * 0.01f;
  };
  float girth = 0;
  // Index 12 is the angle of index 0 again, so the twelve sides close the loop.
  irr::core::vector3df previous = exit(0);
  for (int i = 1; i <= 12; ++i) {
    irr::core::vector3df q = exit(i);
    girth += (previous - q).getLength();
    previous = q;
  }
  return girth;
}
