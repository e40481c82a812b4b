#pragma once
// Hand-made skeletons for the skinned-mesh tests: joints built as the mesh loader builds them
// (local matrix given, global = parent global x local, inverse of the global), and a few
// independent helpers (a turn about Z, points compared within rounding) so that expected values
// never come from the code under test.

#include <gtest/gtest.h>

#include <cmath>

#include <irrlicht.h>

#include "CSkinnedMesh.h"

namespace skel_test {

using irr::core::quaternion;
using irr::core::vector3df;
typedef qvirr::CSkinnedMesh::SJoint SJoint;

inline float Radians(float degrees) { return degrees * 3.14159265358979f / 180.0f; }

// A turn by `degrees` about +Z as a key's quaternion (x, y, z, w).
inline quaternion TurnZ(float degrees) {
  float half = Radians(degrees) / 2;
  return quaternion(0, 0, std::sin(half), std::cos(half));
}

// The point turned counter-clockwise about the Z axis through the origin.
inline vector3df Turned(vector3df const& p, float degrees) {
  float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
  return vector3df(p.X * c - p.Y * s, p.X * s + p.Y * c, p.Z);
}

inline void ExpectNear(vector3df const& actual, vector3df const& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// A joint placed at `offset` from its parent, as the loader makes it.
inline SJoint* AddJoint(qvirr::CSkinnedMesh& mesh, SJoint* parent, char const* name, vector3df const& offset) {
  SJoint* joint = mesh.createJoint(parent);
  joint->Name = name;
  joint->Animatedscale = vector3df(1, 1, 1);
  joint->LocalMatrix.makeIdentity();
  joint->LocalMatrix.setTranslation(offset);
  joint->LocalAnimatedMatrix = joint->LocalMatrix;
  joint->GlobalMatrix = parent ? parent->GlobalMatrix * joint->LocalMatrix : joint->LocalMatrix;
  joint->GlobalAnimatedMatrix = joint->GlobalMatrix;
  joint->GlobalInversedMatrix = joint->GlobalMatrix;
  joint->GlobalInversedMatrix.makeInverse();
  return joint;
}

inline irr::scene::SSkinMeshBuffer* AddBuffer(qvirr::CSkinnedMesh& mesh, std::initializer_list<vector3df> points) {
  irr::scene::SSkinMeshBuffer* buffer = mesh.createBuffer();
  for (vector3df const& p : points)
    buffer->Vertices_Standard.push_back(
        irr::video::S3DVertex(p, vector3df(0, 0, 1), irr::video::SColor(255, 255, 255, 255), irr::core::vector2df(0, 0)));
  return buffer;
}

inline void Weigh(qvirr::CSkinnedMesh& mesh, SJoint* joint, irr::u16 buffer, irr::u32 vertex, float strength) {
  qvirr::CSkinnedMesh::SWeight* weight = mesh.createWeight(joint);
  weight->buffer_id = buffer;
  weight->vertex_id = vertex;
  weight->strength = strength;
}

inline void RotationKey(qvirr::CSkinnedMesh& mesh, SJoint* joint, float frame, float degrees) {
  qvirr::CSkinnedMesh::SRotationKey* key = mesh.createRotationKey(joint);
  key->frame = frame;
  key->rotation = TurnZ(degrees);
}

inline void PositionKey(qvirr::CSkinnedMesh& mesh, SJoint* joint, float frame, vector3df const& p) {
  qvirr::CSkinnedMesh::SPositionKey* key = mesh.createPositionKey(joint);
  key->frame = frame;
  key->position = p;
}

inline void ScaleKey(qvirr::CSkinnedMesh& mesh, SJoint* joint, float frame, vector3df const& s) {
  qvirr::CSkinnedMesh::SScaleKey* key = mesh.createScaleKey(joint);
  key->frame = frame;
  key->scale = s;
}

// Poses the mesh at a frame the way a mesh component does: animate, matrices, skin.
inline void Pose(qvirr::CSkinnedMesh& mesh, float frame) {
  mesh.animateMesh(frame, 1.0f);
  mesh.buildAll_LocalAnimatedMatrices();
  mesh.buildAll_GlobalAnimatedMatrices(0, 0);
  mesh.skinJoints(true);
}

// An arm: "shoulder" at the origin and "elbow" 1 along X; both turn about Z from 0 degrees at
// frame 0 to 90 at frame 10. Vertices of buffer 0: (0.5,0,0) on the shoulder, (1.5,0,0) on the
// elbow, (1.2,0,0) shared 0.5 : 0.25 (2/3 : 1/3 once normalised).
struct Arm {
  Arm() {
    shoulder = AddJoint(mesh, nullptr, "shoulder", vector3df(0, 0, 0));
    elbow = AddJoint(mesh, shoulder, "elbow", vector3df(1, 0, 0));
    AddBuffer(mesh, {vector3df(0.5f, 0, 0), vector3df(1.5f, 0, 0), vector3df(1.2f, 0, 0)});
    Weigh(mesh, shoulder, 0, 0, 1);
    Weigh(mesh, elbow, 0, 1, 1);
    Weigh(mesh, shoulder, 0, 2, 0.5f);
    Weigh(mesh, elbow, 0, 2, 0.25f);
    RotationKey(mesh, shoulder, 0, 0);
    RotationKey(mesh, shoulder, 10, 90);
    RotationKey(mesh, elbow, 0, 0);
    RotationKey(mesh, elbow, 10, 90);
    mesh.finalize();
  }
  vector3df Vertex(irr::u32 i) { return mesh.getMeshBuffers()[0]->Vertices_Standard[i].Pos; }

  qvirr::CSkinnedMesh mesh;
  SJoint* shoulder;
  SJoint* elbow;
};

}  // namespace skel_test
