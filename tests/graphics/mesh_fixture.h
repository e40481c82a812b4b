#pragma once
// Mesh components in a running project on the null driver: the cooked meshes of a small
// description written into the test's data folder by the tool ("arm": a shoulder at the origin
// and an elbow 1 along X turning to 90 degrees about Z at frame 40, a box on each, two buffers;
// "hat": one joint "crown", one box), an entity "hero" whose "AnimEnd" notes each call, and a
// camera on an entity "eye" at (0, -10, 1) looking along +Y, which sees the origin. Frames are
// stepped by hand: the clock's delta is set, the mesh updated, the window drawn.

#include <string>
#include <vector>

#include "../core/project_fixture.h"
#include "graphics/qv_ent_gra_camera.h"
#include "graphics/qv_ent_gra_mesh.h"
#include "qvmesh.h"

namespace mesh_test {

char const kMeshes[] =
    "mesh arm\n"
    "axes 0 1 0  -1 0 0  0 0 1  0.5 0 0\n"
    "joint shoulder - 0 0 0\n"
    "joint elbow shoulder 1 0 0\n"
    "box shoulder 0.5 0 0 1 0.2 0.2  1 1 1 1\n"
    "buffer\n"
    "box elbow 1.5 0 0 1 0.2 0.2  1 1 1 1\n"
    "key elbow turn 0 0 0 1 0\n"
    "key elbow turn 40 0 0 1 90\n"
    "mesh hat\n"
    "joint crown - 0 0 0\n"
    "box crown 0 0 0.5 1 1 1  1 1 1 1\n"
    "texture skin 2 2 32 1 solid 1 0 0 1\n";

class MeshTest : public proj_test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(qvmesh::Build(kMeshes, m_root + "data/", written, error)) << error;
    DescribeCode("entities", "walker", "this.AnimEnd = function(e) { Note(\"AnimEnd \" + e.Name); };");
    ASSERT_NE(MakeProject(), nullptr);
    m_scene = m_project->Scenes().Create(qv_string("level"), nullptr);
    qv_string walker("walker");
    m_entity = m_scene->Entities().Create(qv_string("hero"), &walker);
    m_eye = m_scene->Entities().Create(qv_string("eye"), nullptr);
    m_camera = m_eye->Graphics().Cameras().Create(qv_string("view"), nullptr);
    m_camera->Position(0, -10, 1);
  }

  void TearDown() override {
    qv::projects->DeleteAllElements();
    for (int round = 0; round < 4; ++round) {
      qv::data.Meshes().Purge();
      qv::data.Textures().Purge();
    }
    ProjectTest::TearDown();
  }

  qv_ent_gra_mesh* AddMesh(char const* name, char const* data = nullptr, qv_entity* entity = nullptr) {
    qv_ent_gra_mesh* mesh = (entity ? entity : m_entity)->Graphics().Meshes().Create(qv_string(name), nullptr);
    if (data) mesh->Mesh(data);
    return mesh;
  }

  // One frame of the graphics by hand: every mesh's update with this frame time, then the draw.
  void Step(double delta = 1.0 / 30.0) {
    m_project->Clock().Delta(delta);
    m_entity->Graphics().Update();
    m_eye->Graphics().Update();
    m_project->Graphics().Window().Update();
  }

  std::vector<std::string> Notes() { return proj_test::CallsStarting("note "); }

  static irr::core::vector3df VertexOf(qv_ent_gra_mesh* mesh, irr::u32 buffer, irr::u32 vertex) {
    auto* skinned = static_cast<qvirr::CSkinnedMesh*>(mesh->Node()->getMesh());
    return skinned->getMeshBuffers()[buffer]->Vertices_Standard[vertex].Pos;
  }

  qv_scene* m_scene = nullptr;
  qv_entity* m_entity = nullptr;
  qv_entity* m_eye = nullptr;
  qv_ent_gra_camera* m_camera = nullptr;
};

}  // namespace mesh_test
