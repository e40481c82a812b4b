// The graphics step of a frame with 1,000 entities, each showing a textured, lit static mesh, on
// the null driver: the engine's (its scene and entity graphics, the mesh components, the camera's
// drawAll; no physics) against the same scene built from stock IMeshSceneNodes with plain
// Irrlicht calls, in one run.
//
//   bench_frame --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Both scenes: one camera at (0, -60, 0) looking along +Y, one point light, and a 40 x 25 grid
// of boxes (4 x 1 x 2, 24 vertices each) in front of it with one 16 x 16 texture, lit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <irrlicht.h>

#include <desktop/settings.h>

#include "core/qv_entity.h"
#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_mesh.h"
#include "graphics/qv_dat_texture.h"
#include "graphics/qv_ent_gra_camera.h"
#include "graphics/qv_ent_gra_light.h"
#include "graphics/qv_ent_gra_mesh.h"
#include "graphics/qv_gra_window.h"
#include "qvmesh.h"

namespace {

const int kColumns = 40;
const int kRows = 25;

char const kData[] =
    "mesh box\n"
    "box - 0 0 0 4 1 2 1 1 1 1\n"
    "variants 1\n"
    "texture brick 16 16 32 0 checker 4 0.8 0.3 0.2 1 0.9 0.9 0.8 1\n";

irr::core::vector3df Place(int i) {
  return irr::core::vector3df(float(i % kColumns - kColumns / 2) * 2.0f, 0.0f, float(i / kColumns - kRows / 2) * 2.0f);
}

// A bundle of its own in a temporary folder, with the cooked box and texture.
std::string Bundle() {
  static std::string bundle = [] {
    char pattern[] = "/tmp/qv_bench_XXXXXX";
    std::string root = mkdtemp(pattern);
    for (char const* kind : {"projects", "scenes", "entities", "scripts"})
      std::filesystem::create_directories(root + "/data/" + kind);
    std::vector<std::string> written;
    std::string error;
    if (!qvmesh::Build(kData, root + "/data/", written, error)) std::abort();
    return root;
  }();
  return bundle;
}

void EngineFrame(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  std::string root = Bundle();
  desktop::SetSetting("bundle", root);
  desktop::SetSetting("documents", root + "/Documents/");
  qv::data.ApplyPlatform();
  qv::data.PixelSize(320, 480);
  qv::data.GLLayer(nullptr);
  qv_project* project = qv::projects->Create(qv_string("quorvane"), nullptr);
  qv_scene* scene = project->Scenes().Create(qv_string("field"), nullptr);
  qv_entity* eye = scene->Entities().Create(qv_string("eye"), nullptr);
  eye->Graphics().Cameras().Create(qv_string("camera"), nullptr)->Position(0, -60, 0);
  qv_entity* lamp = scene->Entities().Create(qv_string("lamp"), nullptr);
  lamp->Graphics().Lights().Create(qv_string("light"), nullptr)->Position(0, -20, 10);
  for (int i = 0; i < kColumns * kRows; ++i) {
    qv_entity* entity = scene->Entities().Create(qv_string(("box" + std::to_string(i)).c_str()), nullptr);
    entity->Graphics().Root()->setPosition(Place(i));
    qv_ent_gra_mesh* mesh = entity->Graphics().Meshes().Create(qv_string("body"), nullptr);
    mesh->Mesh("box");
    mesh->Texture(qv_string("brick"));
  }
  qv_pro_graphics& graphics = project->Graphics();
  for (auto _ : state) graphics.Update();
  irr::video::IVideoDriver* driver = graphics.Driver();
  state.counters["drawn"] = driver ? driver->getPrimitiveCountDrawn() / 12.0 : 0;
  qv::projects->DeleteAllElements();
  qv::data.Meshes().Purge();
  qv::data.Textures().Purge();
}

void StockFrame(benchmark::State& state) {
  irr::SIrrlichtCreationParameters parameters;
  parameters.DriverType = irr::video::EDT_NULL;
  parameters.WindowSize = irr::core::dimension2d<irr::u32>(320, 480);
  parameters.LoggingLevel = irr::ELL_NONE;
  irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
  irr::video::IVideoDriver* driver = device->getVideoDriver();
  irr::scene::ISceneManager* manager = device->getSceneManager();
  // The same geometry as the engine's box, as one stock buffer.
  qv_dat_mesh box(nullptr);
  box.Load(qv_string((Bundle() + "/data/meshes/box").c_str()));
  irr::scene::SMesh* mesh = new irr::scene::SMesh();
  irr::scene::SMeshBuffer* buffer = new irr::scene::SMeshBuffer();
  irr::scene::SSkinMeshBuffer* from = box.Mesh()->getMeshBuffers()[0];
  buffer->append(from->Vertices_Standard.const_pointer(), from->Vertices_Standard.size(), from->Indices.const_pointer(),
                 from->Indices.size());
  buffer->setHardwareMappingHint(irr::scene::EHM_STATIC);
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->recalculateBoundingBox();
  irr::video::ITexture* texture = driver->addTexture(irr::core::dimension2d<irr::u32>(16, 16), "brick");
  irr::scene::ICameraSceneNode* camera =
      manager->addCameraSceneNode(nullptr, irr::core::vector3df(0, -60, 0), irr::core::vector3df(0, 0, 0));
  camera->setUpVector(irr::core::vector3df(0, 0, 1));
  manager->addLightSceneNode(nullptr, irr::core::vector3df(0, -20, 10));
  for (int i = 0; i < kColumns * kRows; ++i) {
    irr::scene::IMeshSceneNode* node = manager->addMeshSceneNode(mesh, nullptr, -1, Place(i));
    node->setMaterialTexture(0, texture);
    node->setMaterialFlag(irr::video::EMF_LIGHTING, true);
  }
  mesh->drop();
  for (auto _ : state) {
    driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
    manager->drawAll();
    driver->endScene();
  }
  state.counters["drawn"] = driver->getPrimitiveCountDrawn() / 12.0;
  device->drop();
}

}  // namespace

BENCHMARK(EngineFrame)->Name("frame/engine")->Unit(benchmark::kMicrosecond);
BENCHMARK(StockFrame)->Name("frame/stock")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
