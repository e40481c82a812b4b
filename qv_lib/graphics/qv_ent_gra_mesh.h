#pragma once
// An entity's mesh component: an animated-mesh node under the entity's root showing the skinned
// mesh of a mesh data file (shared through the mesh folder), up to four textures on its first
// four materials, one joint component per skeleton joint, and optionally a particle system
// beside it fed by bursts from the mesh's vertices. Each frame it moves the animation frame by
// the project clock, calls the entity's "AnimEnd" when a non-looping animation passes its end,
// and poses and skins the mesh itself, only while the animation runs and the node was drawn in
// the previous frame. It holds its data files grabbed until it goes. Made by its entity
// graphics' list; update thread (start-up scripts make meshes on the main thread).

#include "core/qv_list.h"
#include "core/qv_string.h"
#include "core/qv_vector.h"
#include "graphics/qv_ent_gra_component.h"
#include "graphics/qv_ent_gra_mes_joint.h"
#include "CAnimatedMeshSceneNode.h"
#include "CParticleAnimatedMeshSceneNodeEmitter.h"
#include "CParticleSystemSceneNode.h"

class qv_dat_mesh;
class qv_dat_texture;
class qv_ent_graphics;

class qv_ent_gra_mesh : public qv_ent_gra_component {
public:
  static const int typeID = 31;

  qv_ent_gra_mesh();

  int Create(qv_scr_object* owner);
  // The per-frame step. A mesh that stands still, follows no joint and has no particles has
  // nothing to do, and most meshes are such: they cost only this test.
  void Update() {
    if (m_particles || m_linked || (m_node && m_node->getFramesPerMs() > 0 && m_node->getMesh())) Step();
  }
  // Its joints draw nothing, so neither does the mesh here (its node is drawn with its scene).
  void Draw() {}
  int Delete();
  int TypeID() override;

  // The mesh data of that name from the mesh folder; the node shows nothing when the file holds
  // no mesh.
  void Mesh(char const* name);
  qv_string& Mesh();

  void AnimationSpeed(float framesPerSecond);
  float AnimationSpeed() const;
  void AnimationLoop(int loop) { m_loop = loop; }
  int AnimationLoop() const { return m_loop; }
  void AnimationFrame(float frame);
  float AnimationFrame() const;
  void AnimationStartFrame(float frame);
  float AnimationStartFrame() const;
  void AnimationEndFrame(float frame);
  float AnimationEndFrame() const;

  // The matrix diagonal itself; the next axis write makes the rows unit length again.
  void Scale(float x, float y, float z);
  void Scale(qv_vector& scale) { Scale(scale.x(), scale.y(), scale.z()); }
  qv_vector Scale() const;
  // Rows 0 to 2 as given, not normalised.
  void Transform(qv_vector& right, qv_vector& forward, qv_vector& up);
  // The mesh data's own frame; zero vectors without mesh data.
  qv_vector OriginalRight() const;
  qv_vector OriginalForward() const;
  qv_vector OriginalUp() const;
  qv_vector OriginalPosition() const;
  // Follows the joint's frame from now on (null: follows none).
  void LinkToJoint(qv_ent_gra_mes_joint* joint);
  qv_string& LinkToJoint();
  // The followed joint goes away.
  void Unlink(qv_ent_gra_mes_joint* joint);

  // Slot k (1 to 4) holds the texture of material k - 1.
  void Texture(qv_string const& name) { SetTexture(0, name); }
  void Texture2(qv_string const& name) { SetTexture(1, name); }
  void Texture3(qv_string const& name) { SetTexture(2, name); }
  void Texture4(qv_string const& name) { SetTexture(3, name); }
  qv_string& Texture() { return TextureName(0); }
  qv_string& Texture2() { return TextureName(1); }
  qv_string& Texture3() { return TextureName(2); }
  qv_string& Texture4() { return TextureName(3); }
  // 0 solid, 1 the texture's colour added, 2 through the texture's alpha; others change nothing.
  void Transparency(int n);
  void BackFaceCulling(int n);
  int BackFaceCulling() const;
  void SelfIllum(int n);
  int SelfIllum() const;
  void SelfIllumColor(qv_vector& colour);
  qv_vector SelfIllumColor() const;
  // Each channel: the float times 255 toward zero, its low 8 bits kept.
  void AmbientColor(float r, float g, float b, float a);
  void DiffuseColor(float r, float g, float b, float a);
  void SpecularColor(float r, float g, float b, float a);
  void EmissiveColor(float r, float g, float b, float a);
  void Shininess(float shininess);
  void VerticesColor(qv_vector& colour);
  void VerticesColor(float r, float g, float b, float a);
  qv_vector VerticesColor() const { return qv_vector(0, 0, 0, 0); }

  void Visible(int n);
  int Visible() const;
  int OnScreen() const;
  // Non-zero shows the skeleton, half transparency and the buffers' boxes; 0 changes nothing.
  void DebugDraw(int n);

  void AddParticleEmitter();
  void ParticleEmitt(qv_string const& joint, float strength);
  void ParticleRate(int n);
  int ParticleRate() const;
  void ParticleSize(float size);
  float ParticleSize() const;
  void ParticleTexture(char const* name);
  qv_string& ParticleTexture();
  void SkinOn(qv_ent_gra_mesh*) {}
  qv_vector CollisionPoint(qv_vector const& start, qv_vector const& end);
  // Nothing builds a triangle selector, so there is nothing to refresh.
  void RefreshTriangleSelector() {}

  qv_list<qv_ent_gra_mes_joint>& Joints() { return m_joints; }
  qvirr::CAnimatedMeshSceneNode* Node() const { return m_node; }
  qv_ent_graphics* Owner() const { return m_owner; }
  qv_dat_mesh* MeshData() const { return m_data; }
  qvirr::CParticleSystemSceneNode* ParticleSystem() const { return m_particles; }

private:
  // The skinned mesh the node shows, or null.
  qvirr::CSkinnedMesh* Skinned() const;
  double Delta() const;
  // The frame's work: the animation, the followed joint, the particles' step.
  void Step();
  // True when the animation ran this frame.
  bool Advance();
  void Skin();
  void BindJoints();
  void SetTexture(int slot, qv_string const& name);
  qv_string& TextureName(int slot);
  void MaterialColour(irr::video::SColor irr::video::SMaterial::*which, float r, float g, float b, float a);

  qvirr::CAnimatedMeshSceneNode* m_node = nullptr;
  qv_ent_graphics* m_owner = nullptr;
  qv_dat_mesh* m_data = nullptr;
  irr::scene::ITriangleSelector* m_selector = nullptr;
  qv_list<qv_ent_gra_mes_joint> m_joints;
  qvirr::CParticleAnimatedMeshSceneNodeEmitter* m_emitter = nullptr;
  qvirr::CParticleSystemSceneNode* m_particles = nullptr;
  qv_dat_texture* m_textures[4] = {nullptr, nullptr, nullptr, nullptr};
  qv_dat_texture* m_particleTexture = nullptr;
  qv_ent_gra_mes_joint* m_linked = nullptr;
  int m_loop = 1;
};
