#pragma once
// One skeleton joint of a mesh component as scripts see it: the joint's frame in the entity's
// frame (kept up to date only while a mesh follows the joint), its own scale, and operations on
// the vertices it pulls (colour, push along the normals, girth), or hanging another mesh on it.
// It is bound to a joint of its mesh's skeleton, shared by every mesh showing the same data, or
// to none when its mesh has no joint of its name; an unbound joint leaves everything alone. Made
// and owned by its mesh component's joint list; update thread.

#include <vector>

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"
#include "CSkinnedMesh.h"

class qv_ent_gra_mesh;

class qv_ent_gra_mes_joint : public qv_scr_object {
public:
  static const int typeID = 32;

  qv_ent_gra_mes_joint();

  int Create(qv_scr_object* mesh);
  // Stops the meshes that follow it before it goes.
  int Delete();
  int TypeID() override;

  void Bind(qvirr::CSkinnedMesh::SJoint* joint) { m_joint = joint; }
  qvirr::CSkinnedMesh::SJoint* Joint() const { return m_joint; }
  qv_ent_gra_mesh* Mesh() const { return m_mesh; }

  // The frame of the last update while followed: position and axes in the entity's frame.
  qv_vector* Position() { return &m_position; }
  qv_vector* Right() { return &m_right; }
  qv_vector* Up() { return &m_up; }
  qv_vector* Forward() { return &m_forward; }

  void Scale(float x, float y, float z);
  void Scale(qv_vector& scale);
  qv_vector Scale() const { return m_scale; }
  // Puts this mesh's scale into the shared skeleton joint.
  void RefreshScale();
  void Update();
  void Draw() {}

  // The joint's position in the mesh at frame 0 (which poses the mesh there).
  qv_vector BindPosition();
  void VerticesColor(qv_vector& colour);
  void VerticesColor(float r, float g, float b, float a);
  qv_vector VerticesColor() const { return qv_vector(0, 0, 0, 0); }
  // Hangs the other mesh's node on this joint's bone node; refused when that would make the
  // scene graph a cycle.
  void Attach(qv_ent_gra_mesh* other);
  void PushVertices(float distance);
  // The perimeter of twelve rays' exits around the joint in its forward-up plane.
  float Mensuration();

  // 1 while some mesh follows the joint.
  int Linked() const { return m_followers.empty() ? 0 : 1; }
  void Follow(qv_ent_gra_mesh* mesh);
  void Unfollow(qv_ent_gra_mesh* mesh);

  // What scripts read and write as "ShowMesures"; nothing else uses it.
  int m_showMeasures = 0;

private:
  qvirr::CSkinnedMesh::SJoint* m_joint = nullptr;
  qv_ent_gra_mesh* m_mesh = nullptr;
  std::vector<qv_ent_gra_mesh*> m_followers;
  qv_vector m_scale;
  qv_vector m_position;
  qv_vector m_right;
  qv_vector m_up;
  qv_vector m_forward;
};
