// Speed of the physics frame, measured side by side in one run, headless.
//
// A scene of 1,000 bodies (boxes, spheres, capsules and box-and-sphere pairs, masses 1 to 3)
// falls onto a static floor and piles up over 600 frames of 1/60 s.
//  (a) The engine's whole frame (clock, input, physics with the contact hook, script step,
//      scenes, graphics on the null driver, audio, network) without "Collision" handlers,
//      against the same world stepped by plain Bullet: the same shapes, margins, masses, start
//      poses, broadphase, solver and one step per frame, built with Bullet calls only.
//  (b) The same engine run with a scripted "Collision" handler on every entity: the extra time
//      per delivered contact, beside one bare script call from C++ measured in the same run.
// Each figure is the best of several rounds, taken in turn. Not a test: `bench_physics [rounds]`.

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gmMachine.h>
#include <gmStreamBuffer.h>

#include "core/qv_project.h"
#include "core/qv_time.h"
#include "data/qv_data.h"
#include "physics/qv_ent_physics.h"
#include "physics/qv_sce_physics.h"
#include "headless.h"
#include "timing.h"

namespace {

int const kBodies = 1000;
int const kFrames = 600;
double const kFrame = 1.0 / 60.0;
float const kGravity = -9.81f;

// What body i is made of and where it starts: 10 x 10 columns, 10 layers, 1.6 m apart, every
// other layer shifted half a step so that the layers fall into each other.
struct body_plan {
    int kind;  // 0 box, 1 sphere, 2 capsule, 3 box with a sphere on top
    float mass;
    btVector3 start;
};

body_plan Plan(int i) {
    int const column = i % 100, layer = i / 100;
    float const shift = layer % 2 ? 0.8f : 0;
    return {i % 4, 1.0f + float(i % 3),
            btVector3(-8 + 1.6f * float(column % 10) + shift, -8 + 1.6f * float(column / 10) + shift,
                      1.5f + 1.6f * float(layer))};
}

// ---- plain Bullet ----

class capsule_of_radius_margin : public btCapsuleShape {
public:
    capsule_of_radius_margin(btScalar radius, btScalar height) : btCapsuleShape(radius, height) {}
};

struct plain_world {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btAxisSweep3 broadphase{btVector3(-16384, -16384, -16384), btVector3(16384, 16384, 16384), 16384,
                            nullptr, true};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    btBoxShape* Box(btVector3 const& half) {
        auto* box = new btBoxShape(btVector3(0, 0, 0));
        box->setMargin(0.04f);
        box->setImplicitShapeDimensions(half);
        shapes.emplace_back(box);
        return box;
    }

    template <class Shape> Shape* Keep(Shape* shape) {
        shapes.emplace_back(shape);
        return shape;
    }

    void Add(btCompoundShape* compound, float mass, btVector3 const& at) {
        btVector3 inertia(0, 0, 0);
        if (mass != 0) compound->calculateLocalInertia(mass, inertia);
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(at);
        motions.emplace_back(new btDefaultMotionState(pose));
        bodies.emplace_back(new btRigidBody(mass, motions.back().get(), compound, inertia));
        world.addRigidBody(bodies.back().get());
    }

    plain_world() {
        world.setLatencyMotionStateInterpolation(false);
        world.setGravity(btVector3(0, 0, kGravity));
        btTransform identity;
        identity.setIdentity();
        auto* floor = Keep(new btCompoundShape(true));
        floor->addChildShape(identity, Box(btVector3(30, 30, 0.5f)));
        Add(floor, 0, btVector3(0, 0, -0.5f));
        for (int i = 0; i < kBodies; ++i) {
            body_plan const p = Plan(i);
            auto* compound = Keep(new btCompoundShape(true));
            btTransform up = identity;
            up.setOrigin(btVector3(0, 0, 0.5f));
            switch (p.kind) {
            case 0: compound->addChildShape(identity, Box(btVector3(0.4f, 0.3f, 0.25f))); break;
            case 1: compound->addChildShape(identity, Keep(new btSphereShape(0.35f))); break;
            case 2:
                compound->addChildShape(identity, Keep(new capsule_of_radius_margin(0.25f, 0.8f)));
                break;
            default:
                compound->addChildShape(identity, Box(btVector3(0.3f, 0.3f, 0.25f)));
                compound->addChildShape(up, Keep(new btSphereShape(0.25f)));
                break;
            }
            Add(compound, p.mass, p.start);
        }
    }

    ~plain_world() {
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }
};

// ---- the engine ----

void SetUpEngine() {
    std::string const root = qv_bench::MakeBundle("qv_bench_", {"projects", "scenes", "entities", "scripts"});
    if (root.empty()) std::abort();
    qv_bench::UseBundle(root, false);
    // Pacing sleeps pass at once, and every frame lasts exactly 1/60 s.
    qv::UseVirtualClock(1000.0);
}

gmFunctionObject* Compile(gmMachine* machine, char const* source) {
    gmStreamBufferDynamic code;
    if (machine->CompileStringToLib(source, code) != 0) return nullptr;
    gmVariable result;
    machine->ExecuteLib(code, nullptr, true, "bench", nullptr, &result);
    return machine->GetGlobals()->Get(machine, "Handler").GetFunctionObjectSafe();
}

qv_project* MakeScene(bool handlers, gmFunctionObject** handler) {
    qv_project* project = qv::projects->Create(qv_string("quorvane"), nullptr);
    project->Clock().MaxFPS(60);
    project->Clock().MinFPS(60);
    gmMachine* machine = project->Script().Machine();
    *handler = Compile(machine,
                       "global contacts = 0;"
                       "global Handler = function(own, other, otherShape, normal, point) {"
                       "  global contacts = contacts + 1; };");
    qv_scene* scene = project->Scenes().Create(qv_string("pile"), nullptr);
    scene->Physics().Gravity(0, 0, kGravity);
    qv_entity* floor = scene->Entities().Create(qv_string("floor"), nullptr);
    floor->Physics().Boxes().Create(qv_string("slab"), nullptr)->Dimensions(60, 60, 1);
    floor->Physics().Group(7);
    floor->Physics().Position(0, 0, -0.5f);
    for (int i = 0; i < kBodies; ++i) {
        body_plan const p = Plan(i);
        qv_entity* e = scene->Entities().Create(qv_string(("b" + std::to_string(i)).c_str()), nullptr);
        qv_ent_physics& body = e->Physics();
        switch (p.kind) {
        case 0: body.Boxes().Create(qv_string("box"), nullptr)->Dimensions(0.8f, 0.6f, 0.5f); break;
        case 1: body.Spheres().Create(qv_string("ball"), nullptr)->Radius(0.35f); break;
        case 2: {
            qv_ent_phy_capsule* c = body.Capsules().Create(qv_string("pill"), nullptr);
            c->Radius(0.25f);
            c->Height(0.8f);
            break;
        }
        default: {
            body.Boxes().Create(qv_string("base"), nullptr)->Dimensions(0.6f, 0.6f, 0.5f);
            qv_ent_phy_sphere* top = body.Spheres().Create(qv_string("top"), nullptr);
            top->Radius(0.25f);
            top->Position(0, 0, 0.5f);
            break;
        }
        }
        body.Mass(p.mass);
        body.Group(1);
        body.Position(p.start.x(), p.start.y(), p.start.z());
        if (handlers && *handler) {
            gmVariable key(machine->AllocStringObject("Collision"));
            gmVariable value(*handler);
            e->SetVariable(key, value);
        }
    }
    if (handlers && *handler) {
        gmVariable key(machine->AllocStringObject("Collision"));
        gmVariable value(*handler);
        floor->SetVariable(key, value);
    }
    return project;
}

struct side_by_side {
    double engine = 0;  // seconds of the engine's frames
    double plain = 0;   // seconds of the plain world's steps
    long contacts = 0;  // "Collision" calls that ran
};

// The engine's frames and the plain world's steps in turn, frame by frame, so that both see the
// same state of the machine.
side_by_side Run(bool handlers) {
    gmFunctionObject* handler = nullptr;
    qv_project* project = MakeScene(handlers, &handler);
    plain_world plain;
    side_by_side run;
    for (int frame = 0; frame < kFrames; ++frame) {
        double const t0 = qv_bench::ThreadSeconds();
        while (!project->Update()) {}
        double const t1 = qv_bench::ThreadSeconds();
        plain.world.stepSimulation(btScalar(kFrame), 1, btScalar(kFrame));
        double const t2 = qv_bench::ThreadSeconds();
        run.engine += t1 - t0;
        run.plain += t2 - t1;
    }
    gmMachine* machine = project->Script().Machine();
    run.contacts = machine->GetGlobals()->Get(machine, "contacts").GetIntSafe();
    qv::projects->DeleteAllElements();
    return run;
}

// One empty script function called from C++ and run at once, with `this` bound to an entity.
double BareCall(int calls) {
    qv_project* project = qv::projects->Create(qv_string("quorvane"), nullptr);
    gmMachine* machine = project->Script().Machine();
    gmFunctionObject* function = Compile(machine, "global Handler = function() {};");
    qv_scene* scene = project->Scenes().Create(qv_string("calls"), nullptr);
    qv_entity* entity = scene->Entities().Create(qv_string("caller"), nullptr);
    double const start = qv_bench::ThreadSeconds();
    for (int i = 0; i < calls; ++i) entity->ExecuteFunction(function, nullptr, 0, nullptr, false);
    double const seconds = qv_bench::ThreadSeconds() - start;
    qv::projects->DeleteAllElements();
    return seconds / calls;
}

}  // namespace

int main(int argc, char** argv) {
    int const rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    SetUpEngine();
    std::vector<double> engine, plain, ratio, scripted, perContact, bare;
    long contacts = 0;
    for (int round = 0; round < rounds; ++round) {
        side_by_side const without = Run(false);
        side_by_side const with = Run(true);
        engine.push_back(without.engine);
        plain.push_back(without.plain);
        ratio.push_back(without.engine / without.plain);
        scripted.push_back(with.engine);
        contacts = with.contacts;
        // Both runs simulate the same world; the plain steps beside each tell how the machine's
        // speed moved between them.
        double const scale = without.plain / with.plain;
        perContact.push_back((with.engine * scale - without.engine) / double(contacts > 0 ? contacts : 1));
        bare.push_back(BareCall(200000));
    }
    double const contact = qv_bench::Median(perContact), call = qv_bench::Median(bare);
    std::printf("physics bench: %d bodies (boxes, spheres, capsules, box-and-sphere pairs) falling "
                "onto a floor, %d frames of 1/60 s, medians of %d rounds, thread CPU time\n",
                kBodies, kFrames, rounds);
    std::printf("(a) engine frame, no handlers   %8.3f ms/frame\n", 1000 * qv_bench::Median(engine) / kFrames);
    std::printf("    plain Bullet step beside it %8.3f ms/frame\n", 1000 * qv_bench::Median(plain) / kFrames);
    std::printf("    engine / plain              %8.3f   (target at most 1.15)\n", qv_bench::Median(ratio));
    std::printf("(b) with a handler on each      %8.3f ms/frame, %ld contacts delivered (%.0f a frame)\n",
                1000 * qv_bench::Median(scripted) / kFrames, contacts, double(contacts) / kFrames);
    std::printf("    per delivered contact       %8.3f us\n", 1e6 * contact);
    std::printf("    bare script call from C++   %8.3f us\n", 1e6 * call);
    std::printf("    contact / bare call         %8.3f\n", contact / call);
    return 0;
}
