// The graphics step of a frame with 1,000 entities, each showing a textured, lit static mesh, on
// the null driver: the engine's (its scene and entity graphics, the mesh components, the camera's
// drawAll; no physics) against the same scene built from stock IMeshSceneNodes with plain
// Irrlicht calls, in one run.
//
// Both scenes: one camera at (0, -60, 0) looking along +Y, one point light, and a 40 x 25 grid
// of boxes (4 x 1 x 2, 24 vertices each) in front of it with one 16 x 16 texture, lit.
//
// Both scenes live side by side and run in turn, a block of frames each, the order swapped every
// round, so that a change in the machine's load falls on both; the figures are medians over the
// rounds, in thread CPU time (time spent waiting for a core counts against neither), and the
// ratio is the median of each round's own ratio. Where the kernel lets a process count its own
// instructions, their count per frame is given too: it does not move with the load at all.
//
//   bench_frame [--rounds N] [--frames K]       the comparison (default 21 rounds of 200 frames)
//   bench_frame --only engine|stock [--frames K] one side only, for a profiler, e.g.
//     valgrind --tool=callgrind --toggle-collect='*RunFrames*' bench_frame --only engine
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <irrlicht.h>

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
#include "headless.h"
#include "qvmesh.h"
#include "timing.h"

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
    std::string root = qv_bench::MakeBundle("qv_bench_", {"projects", "scenes", "entities", "scripts"});
    std::vector<std::string> written;
    std::string error;
    if (root.empty() || !qvmesh::Build(kData, root + "data/", written, error)) std::abort();
    return root;
  }();
  return bundle;
}

// Instructions retired by this thread in user space; -1 when the kernel does not allow counting.
class instruction_counter {
public:
  instruction_counter() {
    perf_event_attr attr;
    std::memset(&attr, 0, sizeof attr);
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    m_fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~instruction_counter() {
    if (m_fd >= 0) close(m_fd);
  }
  long long Read() const {
    long long count = 0;
    if (m_fd < 0 || read(m_fd, &count, sizeof count) != sizeof count) return -1;
    return count;
  }

private:
  int m_fd;
};

class engine_scene {
public:
  engine_scene() {
    qv_bench::UseBundle(Bundle(), false);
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
    m_graphics = &project->Graphics();
  }
  ~engine_scene() {
    qv::projects->DeleteAllElements();
    qv::data.Meshes().Purge();
    qv::data.Textures().Purge();
  }
  __attribute__((noinline)) void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) m_graphics->Update();
  }
  double Drawn() const { return m_graphics->Driver() ? m_graphics->Driver()->getPrimitiveCountDrawn() / 12.0 : 0; }

private:
  qv_pro_graphics* m_graphics;
};

class stock_scene {
public:
  stock_scene() {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(320, 480);
    parameters.LoggingLevel = irr::ELL_NONE;
    m_device = irr::createDeviceEx(parameters);
    m_driver = m_device->getVideoDriver();
    m_manager = m_device->getSceneManager();
    // The same geometry as the engine's box, as one stock buffer.
    qv_dat_mesh box(nullptr);
    box.Load(qv_string((Bundle() + "data/meshes/box").c_str()));
    irr::scene::SMesh* mesh = new irr::scene::SMesh();
    irr::scene::SMeshBuffer* buffer = new irr::scene::SMeshBuffer();
    irr::scene::SSkinMeshBuffer* from = box.Mesh()->getMeshBuffers()[0];
    buffer->append(from->Vertices_Standard.const_pointer(), from->Vertices_Standard.size(),
                   from->Indices.const_pointer(), from->Indices.size());
    buffer->setHardwareMappingHint(irr::scene::EHM_STATIC);
    mesh->addMeshBuffer(buffer);
    buffer->drop();
    mesh->recalculateBoundingBox();
    irr::video::ITexture* texture = m_driver->addTexture(irr::core::dimension2d<irr::u32>(16, 16), "brick");
    irr::scene::ICameraSceneNode* camera =
        m_manager->addCameraSceneNode(nullptr, irr::core::vector3df(0, -60, 0), irr::core::vector3df(0, 0, 0));
    camera->setUpVector(irr::core::vector3df(0, 0, 1));
    m_manager->addLightSceneNode(nullptr, irr::core::vector3df(0, -20, 10));
    for (int i = 0; i < kColumns * kRows; ++i) {
      irr::scene::IMeshSceneNode* node = m_manager->addMeshSceneNode(mesh, nullptr, -1, Place(i));
      node->setMaterialTexture(0, texture);
      node->setMaterialFlag(irr::video::EMF_LIGHTING, true);
    }
    mesh->drop();
  }
  ~stock_scene() { m_device->drop(); }
  __attribute__((noinline)) void RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      m_driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
      m_manager->drawAll();
      m_driver->endScene();
    }
  }
  double Drawn() const { return m_driver->getPrimitiveCountDrawn() / 12.0; }

private:
  irr::IrrlichtDevice* m_device;
  irr::video::IVideoDriver* m_driver;
  irr::scene::ISceneManager* m_manager;
};

// One block of frames: seconds and instructions per frame.
struct block {
  double seconds;
  double instructions;
};

template <class TScene>
block Measure(TScene& scene, int frames, instruction_counter const& counter) {
  long long const before = counter.Read();
  double const start = qv_bench::ThreadSeconds();
  scene.RunFrames(frames);
  double const seconds = qv_bench::ThreadSeconds() - start;
  long long const after = counter.Read();
  return {seconds / frames, before < 0 || after < 0 ? -1.0 : double(after - before) / frames};
}

int Usage() {
  std::fprintf(stderr, "usage: bench_frame [--rounds N] [--frames K] [--only engine|stock]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 21, frames = 200;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    std::string const option = argv[i];
    if (i + 1 >= argc) return Usage();
    if (option == "--rounds")
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (option == "--frames")
      frames = std::max(1, std::atoi(argv[++i]));
    else if (option == "--only")
      only = argv[++i];
    else
      return Usage();
  }
  if (only == "engine") {
    engine_scene engine;
    engine.RunFrames(frames);
    std::printf("engine: %d frames, %.0f meshes drawn in the last\n", frames, engine.Drawn());
    return 0;
  }
  if (only == "stock") {
    stock_scene stock;
    stock.RunFrames(frames);
    std::printf("stock: %d frames, %.0f meshes drawn in the last\n", frames, stock.Drawn());
    return 0;
  }
  if (!only.empty()) return Usage();

  engine_scene engine;
  stock_scene stock;
  instruction_counter const counter;
  // A first block each, not counted: the caches, the lazy uploads and the node lists settle.
  engine.RunFrames(frames);
  stock.RunFrames(frames);
  std::vector<double> ours, theirs, ratio, ourInstructions, theirInstructions, instructionRatio;
  for (int round = 0; round < rounds; ++round) {
    block a, b;
    if (round % 2 == 0) {
      a = Measure(engine, frames, counter);
      b = Measure(stock, frames, counter);
    } else {
      b = Measure(stock, frames, counter);
      a = Measure(engine, frames, counter);
    }
    ours.push_back(a.seconds);
    theirs.push_back(b.seconds);
    ratio.push_back(a.seconds / b.seconds);
    if (a.instructions > 0 && b.instructions > 0) {
      ourInstructions.push_back(a.instructions);
      theirInstructions.push_back(b.instructions);
      instructionRatio.push_back(a.instructions / b.instructions);
    }
  }
  std::vector<double> sorted = ratio;
  std::sort(sorted.begin(), sorted.end());
  std::printf("frame bench: %d entities with a textured, lit static mesh on the null driver, %d rounds of %d "
              "frames each side in turn, medians, thread CPU time\n",
              kColumns * kRows, rounds, frames);
  std::printf("engine graphics step   %8.1f us/frame   %.0f meshes drawn\n", 1e6 * qv_bench::Median(ours), engine.Drawn());
  std::printf("stock mesh nodes       %8.1f us/frame   %.0f meshes drawn\n", 1e6 * qv_bench::Median(theirs), stock.Drawn());
  std::printf("engine / stock         %8.3f   (rounds from %.3f to %.3f; target at most 1.2)\n", qv_bench::Median(ratio),
              sorted.front(), sorted.back());
  if (instructionRatio.empty()) {
    std::printf("instructions           not counted here (perf events not allowed)\n");
  } else {
    std::printf("instructions           %8.0f engine, %.0f stock a frame; engine / stock %.3f\n",
                qv_bench::Median(ourInstructions), qv_bench::Median(theirInstructions), qv_bench::Median(instructionRatio));
  }
  return 0;
}
