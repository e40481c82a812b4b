// Skinning one frame: the same skeleton (30 joints in a branching tree, each with rotation and
// position keys) and mesh (10,000 vertices, 4 weights each) posed and skinned by the engine's
// skinned mesh and by Irrlicht's own (ISceneManager::createSkinnedMesh), in one run. The frame
// moves on every iteration, since Irrlicht skips a frame it has already animated.
//
//   bench_skinning --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Ours per frame: animateMesh, the local and global matrices, the skinning pass with normals
// (what a mesh component does). Irrlicht's: animateMesh, then skinMesh (which builds its global
// matrices itself).
#include <benchmark/benchmark.h>

#include <cmath>

#include <irrlicht.h>

#include "CSkinnedMesh.h"

namespace {

const int kJoints = 30;
const int kVertices = 10000;
const int kWeights = 4;
const float kLength = 100.0f;

irr::IrrlichtDevice* Device() {
  static irr::IrrlichtDevice* device = [] {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(parameters);
  }();
  return device;
}

// Joint i hangs under joint (i - 1) / 2, one unit up from it; each turns about its own axis
// between frame 0 and the length and bobs on the way. Vertex v lies on a helix and is pulled by
// four joints in the proportions 0.4, 0.3, 0.2, 0.1. `ours` chooses the bind matrices the way
// the engine's loader supplies them (global and inverse); Irrlicht computes its own.
void Build(irr::scene::ISkinnedMesh* mesh, bool ours) {
  irr::scene::SSkinMeshBuffer* buffer = mesh->addMeshBuffer();
  for (int v = 0; v < kVertices; ++v) {
    float t = float(v) / kVertices;
    irr::core::vector3df p(std::cos(t * 60) * 0.5f, std::sin(t * 60) * 0.5f, t * 5);
    buffer->Vertices_Standard.push_back(
        irr::video::S3DVertex(p, irr::core::vector3df(p.X, p.Y, 0).normalize(), irr::video::SColor(255, 255, 255, 255),
                              irr::core::vector2df(t, 0)));
  }
  for (int v = 0; v + 2 < kVertices; v += 3) {
    buffer->Indices.push_back(irr::u16(v % 65536));
    buffer->Indices.push_back(irr::u16((v + 1) % 65536));
    buffer->Indices.push_back(irr::u16((v + 2) % 65536));
  }
  irr::core::array<irr::scene::ISkinnedMesh::SJoint*> joints;
  for (int i = 0; i < kJoints; ++i) {
    irr::scene::ISkinnedMesh::SJoint* parent = i ? joints[(i - 1) / 2] : 0;
    irr::scene::ISkinnedMesh::SJoint* joint = mesh->addJoint(parent);
    joint->Name = irr::core::stringc(i);
    joint->LocalMatrix.makeIdentity();
    joint->LocalMatrix.setTranslation(irr::core::vector3df(0, 0, i ? 1.0f : 0.0f));
    joint->Animatedscale.set(1, 1, 1);
    if (ours) {
      joint->GlobalMatrix = parent ? parent->GlobalMatrix * joint->LocalMatrix : joint->LocalMatrix;
      joint->GlobalInversedMatrix = joint->GlobalMatrix;
      joint->GlobalInversedMatrix.makeInverse();
    }
    joints.push_back(joint);
    for (int k = 0; k <= 4; ++k) {
      float frame = kLength * k / 4;
      irr::scene::ISkinnedMesh::SRotationKey* turn = mesh->addRotationKey(joint);
      turn->frame = frame;
      turn->rotation.fromAngleAxis(0.3f * std::sin(k + i * 0.7f), irr::core::vector3df(1, 0, 0));
      irr::scene::ISkinnedMesh::SPositionKey* move = mesh->addPositionKey(joint);
      move->frame = frame;
      move->position.set(0, 0.05f * std::cos(k + i), i ? 1.0f : 0.0f);
    }
  }
  static const float shares[kWeights] = {0.4f, 0.3f, 0.2f, 0.1f};
  for (int v = 0; v < kVertices; ++v) {
    for (int w = 0; w < kWeights; ++w) {
      irr::scene::ISkinnedMesh::SWeight* weight = mesh->addWeight(joints[(v * 7 + w * 5) % kJoints]);
      weight->buffer_id = 0;
      weight->vertex_id = irr::u32(v);
      weight->strength = shares[w];
    }
  }
  mesh->finalize();
}

void Ours(benchmark::State& state) {
  qvirr::CSkinnedMesh* mesh = new qvirr::CSkinnedMesh();
  Build(mesh, true);
  float frame = 0;
  for (auto _ : state) {
    frame = std::fmod(frame + 0.37f, kLength);
    mesh->animateMesh(frame, 1.0f);
    mesh->buildAll_LocalAnimatedMatrices();
    mesh->buildAll_GlobalAnimatedMatrices(0, 0);
    mesh->skinJoints(true);
    benchmark::DoNotOptimize(mesh->getMeshBuffers()[0]->Vertices_Standard[kVertices / 2].Pos);
  }
  mesh->drop();
}

void Irrlichts(benchmark::State& state) {
  irr::scene::ISkinnedMesh* mesh = Device()->getSceneManager()->createSkinnedMesh();
  Build(mesh, false);
  float frame = 0;
  for (auto _ : state) {
    frame = std::fmod(frame + 0.37f, kLength);
    mesh->animateMesh(frame, 1.0f);
    mesh->skinMesh();
    benchmark::DoNotOptimize(mesh->getMeshBuffers()[0]->Vertices_Standard[kVertices / 2].Pos);
  }
  mesh->drop();
}

}  // namespace

BENCHMARK(Ours)->Name("skinning/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Irrlichts)->Name("skinning/irrlicht")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
