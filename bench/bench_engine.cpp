// Speed of the engine's scripted objects, each figure a ratio of two costs measured side by side
// in this one run, headless (the null video driver, OpenAL's null backend):
//  - entity updates (each entity's update is `this.steps = this.steps + 1;`) at N = 100, 1,000,
//    10,000 and 16,000, against the same body called by name from C++ on N distinct script
//    tables (the bare cost of a script call), and the cost per entity at 10,000 against 1,000;
//  - creating N entities from one description by script (`Entities.Create`): the time, and the
//    engine's own share in instructions (callgrind, Bullet's functions left out) at 10,000
//    against 1,000;
//  - a delivered "Collision" (the contact hook with its vectors, the queued call and its thread)
//    against the same handler called by name from C++ on a script table;
//  - the cooked and the XML load of 1,000 entity descriptions with tables and code, against the
//    time to read the same cooked files' bytes;
//  - a paced frame (MaxFPS 60) with 1,000 and 10,000 entities, each a falling body with the
//    mover's update (reported only).
// Timings take the best of several interleaved rounds; the machine may be loaded. Exit status 1
// when a target is missed.
//   bench_engine [--rounds N] [--no-callgrind] [--case updates|create|contacts|loads|frames[,...]] [--n N]
//                [--contacts N]
//   (--n: the updates case at that size alone, for profiling; --contacts: new contact points per
//   physics step in the contact case, 100 by default)
//   bench_engine --create N   (one creation run, for callgrind: collect inside qv_bench_create)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>

#include <gmMachine.h>
#include <gmStreamBuffer.h>
#include <gmThread.h>

#include "core/qv_entity.h"
#include "core/qv_project.h"
#include "core/qv_scene.h"
#include "data/qv_dat_entity.h"
#include "data/qv_dat_folder.h"
#include "data/qv_data.h"
#include "headless.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The entity every update and creation case makes.
char const* const kMover =
    "<?xml version=\"1.0\"?>\n<entity><code><![CDATA[\n"
    "this.steps = 0;\n"
    "this.Update = function() { this.steps = this.steps + 1; };\n"
    "]]></code></entity>\n";

// The mover as a body: a sphere that falls from its place in a grid.
char const* const kBody =
    "<?xml version=\"1.0\"?>\n<entity><code><![CDATA[\n"
    "this.steps = 0;\n"
    "this.Update = function() { this.steps = this.steps + 1; };\n"
    "this.Create = function() {\n"
    "  core = this.Physics.Spheres.Create(\"core\");\n"
    "  core.Radius = 0.4;\n"
    "  this.Physics.Mass = 1;\n"
    "  this.Physics.Group = 1;\n"
    "};\n"
    "]]></code></entity>\n";

// The handler of the contact case, on entities and on plain tables alike.
char const* const kToucher =
    "this.hits = 0;\n"
    "this.Collision = function(own, other, shape, normal, point) { this.hits = this.hits + 1; };\n";

// The same body on plain script tables, called by name from C++.
char const* const kBare =
    "global bare = {};\n"
    "global MakeBare = function(n) {\n"
    "  for (i = 0; i < n; i += 1) {\n"
    "    o = {}; o.steps = 0; o.Update = function() { this.steps = this.steps + 1; };\n"
    "    bare[i] = o;\n"
    "  }\n"
    "};\n";

// A description as a game would write it: a table of settings, an attributes block and a code
// block of some thirty lines, with data references in its strings.
std::string LoadDescription(int index) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\"?>\n<!-- description " << index << " -->\n<entity>\n"
        << "  <table>\n"
        << "    <int name=\"hp\">" << 10 + index % 7 << "</int>\n"
        << "    <float name=\"speed\">" << 1.5 + index % 3 << "</float>\n"
        << "    <string name=\"mesh\">mes://crate" << index % 5 << "</string>\n"
        << "    <table name=\"colour\"><float name=\"0\">0.5</float><float name=\"1\">0.25</float>"
           "<float name=\"2\">1</float></table>\n"
        << "  </table>\n"
        << "  <attributes><![CDATA[\nthis.kind = \"crate\";\nthis.rank = " << index
        << ";\n]]></attributes>\n"
        << "  <code><![CDATA[\n"
        << "this.steps = 0;\n"
        << "this.Create = function()\n{\n"
        << "    this.start = Vector(0, 0, " << index << ");\n"
        << "    this.position = Vector(this.start);\n"
        << "    this.stride = Vector(0.75, 1, 0);\n"
        << "    this.texture = \"tex://wood" << index % 4 << "\";\n"
        << "    this.Update = function()\n    {\n"
        << "        this.steps = this.steps + 1;\n"
        << "        this.position = this.position + this.stride * this.speed;\n"
        << "        if (this.steps % 150 == 0)\n        {\n"
        << "            heading = (this.position - this.start) / this.steps;\n"
        << "            print(\"crate \" + this.Name + \" keeps \" + heading.Dot(this.stride));\n"
        << "        }\n"
        << "        if (this.hp <= 0) { this.DeleteMe(); }\n"
        << "    };\n"
        << "};\n"
        << "this.Hit = function(damage)\n{\n"
        << "    this.hp = this.hp - damage;\n"
        << "    if (this.hp < 0) { this.hp = 0; }\n"
        << "    return this.hp;\n"
        << "};\n"
        << "this.Collision = function(own, other, shape, normal, point)\n{\n"
        << "    if (normal.Z > 0.5) { this.Hit(1); }\n"
        << "};\n"
        << "]]></code>\n</entity>\n";
    return out.str();
}

struct target {
    std::string what;
    double value;
    double limit;
    bool atMost;  // the value must stay at or below the limit (else at or above it)
    bool Met() const { return atMost ? value <= limit : value >= limit; }
};

std::vector<target> g_targets;

// New contact points per physics step in the contact case.
int g_contactBatch = 100;

void Target(std::string const& what, double value, double limit, bool atMost) {
    g_targets.push_back({what, value, limit, atMost});
}

// A fresh bundle with the mover description, the engine pointed at it, and a project.
struct engine {
    std::string root;
    qv_project* project = nullptr;

    engine() {
        root = qv_bench::MakeBundle("qv_bench_engine_", {"projects", "scenes", "entities", "load"});
        if (root.empty()) std::exit(2);
        std::ofstream(root + "data/entities/mover") << kMover;
        std::ofstream(root + "data/entities/body") << kBody;
        project = qv_bench::OpenBundle(root);
        project->Clock().MaxFPS(0);
        qv::data.Entities().Load(qv_string("mover"));
        qv::data.Entities().Load(qv_string("body"));
    }

    ~engine() {
        qv::projects->DeleteAllElements();
        std::filesystem::remove_all(root);
    }

    gmMachine* Machine() { return project->Script().Machine(); }

    // Compiles and runs source at once with `this` bound to the object.
    bool Run(qv_scr_object* self, std::string const& source) {
        gmStreamBufferDynamic code;
        if (Machine()->CompileStringToLib(source.c_str(), code) != 0) {
            project->Script().HandleErrors();
            return false;
        }
        gmVariable user(self->User());
        int state = Machine()->ExecuteLib(code, nullptr, true, "bench", &user);
        project->Script().HandleErrors();
        return state != -1;
    }

    qv_scene* Scene(std::string const& name) {
        qv_string data("");
        return project->Scenes().Create(qv_string(name.c_str()), &data);
    }

    void DropScenes() { project->Scenes().DeleteAllElements(); }
};

// Creation by script, the way a game makes its entities. Kept out of line so that callgrind
// can count exactly what it runs.
extern "C" __attribute__((noinline)) void qv_bench_create(engine* e, qv_scene* scene, int n) {
    e->Run(scene, "for (i = 0; i < " + std::to_string(n) +
                      "; i += 1) { this.Entities.Create(\"e\" + i, \"mover\"); }");
}

// ---- updates ----

// The two timed loops, out of line so that a profiler can tell them apart.
extern "C" __attribute__((noinline)) void qv_bench_updates(qv_scene* scene, int frames) {
    for (int f = 0; f < frames; ++f) scene->Update();
}

extern "C" __attribute__((noinline)) long qv_bench_bare(gmMachine* machine,
                                                        std::vector<gmTableObject*> const& tables,
                                                        int frames, char const* name) {
    long finished = 0;
    for (int f = 0; f < frames; ++f) {
        for (gmTableObject* table : tables) {
            gmFunctionObject* fn = table->Get(machine, name).GetFunctionObjectSafe();
            gmVariable self(table);
            gmVariable result;
            if (machine->ExecuteFunction(fn, nullptr, true, &self, &result) == gmThread::KILLED)
                ++finished;
        }
    }
    return finished;
}

struct update_figures {
    int n;
    double engineNs;  // per entity
    double bareNs;    // per call
};

// One size of the updates case: its scene of entities and the bare tables beside it.
struct update_size {
    int n;
    qv_scene* scene;
    std::vector<gmTableObject*> tables;
    int frames;
    double bestEngine = 1e30, bestBare = 1e30;
    long finished = 0;
};

// Every size is measured in the same rounds, so that a change of the machine's pace (other loads,
// its clock) between the sizes does not read as a cost growing with N.
std::vector<update_figures> Updates(engine& e, std::vector<int> const& sizes, int rounds) {
    gmMachine* machine = e.Machine();
    std::vector<update_size> cases;
    for (int n : sizes) {
        std::string const size = std::to_string(n);
        qv_scene* scene = e.Scene("updates" + size);
        qv_bench_create(&e, scene, n);
        e.Run(scene, kBare);
        // kBare has just made a new global "bare", and each size's tables stay held by its own
        // global while they are measured. These texts are libraries of their own, where a name
        // written without "global" would be a new local of the library.
        e.Run(scene, "MakeBare(" + size + "); global kept" + size + " = bare;");
        gmTableObject* bare = machine->GetGlobals()->Get(machine, "bare").GetTableObjectSafe();
        std::vector<gmTableObject*> tables;
        for (int i = 0; i < n; ++i) tables.push_back(bare->Get(gmVariable(i)).GetTableObjectSafe());
        // Each timed stretch runs some 2 million calls' worth, at least one frame.
        cases.push_back({n, scene, std::move(tables), std::max(1, 200000 / n)});
    }
    for (int round = 0; round < rounds; ++round) {
        for (update_size& u : cases) {
            Clock::time_point a = Clock::now();
            qv_bench_updates(u.scene, u.frames);
            Clock::time_point b = Clock::now();
            u.finished += qv_bench_bare(machine, u.tables, u.frames, "Update");
            Clock::time_point c = Clock::now();
            machine->Execute(1);
            u.bestEngine = std::min(u.bestEngine, Seconds(a, b));
            u.bestBare = std::min(u.bestBare, Seconds(b, c));
        }
    }
    std::vector<update_figures> figures;
    for (update_size& u : cases) {
        // Both sides ran every call to its end.
        gmVariable steps = u.scene->Entities().Get(0u)->Table()->Get(machine, "steps");
        if (steps.GetIntSafe() != u.frames * rounds || u.finished != long(u.frames) * rounds * u.n) {
            std::fprintf(stderr, "bench_engine: updates did not all run\n");
            std::exit(2);
        }
        e.Run(u.scene, "global kept" + std::to_string(u.n) + " = null; global bare = null;");
        double const calls = double(u.frames) * u.n;
        figures.push_back({u.n, u.bestEngine / calls * 1e9, u.bestBare / calls * 1e9});
    }
    e.DropScenes();
    machine->CollectGarbage(true);
    return figures;
}

// ---- creation ----

double CreationSeconds(engine& e, int n) {
    qv_scene* scene = e.Scene("create" + std::to_string(n));
    Clock::time_point a = Clock::now();
    qv_bench_create(&e, scene, n);
    Clock::time_point b = Clock::now();
    if (scene->Entities().Count() != unsigned(n)) {
        std::fprintf(stderr, "bench_engine: %u of %d entities made\n", scene->Entities().Count(), n);
        std::exit(2);
    }
    e.DropScenes();
    return Seconds(a, b);
}

// Self cost (Ir) of every function of a callgrind profile, summed per object file.
std::map<std::string, double> CostByObject(std::string const& file) {
    std::ifstream in(file);
    std::map<std::string, double> cost;
    std::map<std::string, std::string> names;  // "(id)" -> object file
    std::string object, line;
    bool callCost = false;
    // "(id) name" defines a compressed name, "(id)" refers to one; calls name their target's
    // object (cob=) before they give its cost, and may define the name there.
    auto objectName = [&](std::string const& spec) {
        size_t close = spec.find(')');
        if (spec.empty() || spec[0] != '(' || close == std::string::npos) return spec;
        std::string id = spec.substr(0, close + 1);
        if (close + 2 < spec.size()) names[id] = spec.substr(close + 2);
        return names[id];
    };
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "ob=") == 0) {
            object = objectName(line.substr(3));
            continue;
        }
        if (line.compare(0, 4, "cob=") == 0) {
            objectName(line.substr(4));
            continue;
        }
        if (line.compare(0, 6, "calls=") == 0) {
            callCost = true;  // the next cost line is the call's inclusive cost
            continue;
        }
        if (line.empty()) continue;
        char c = line[0];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '*'))
            continue;
        if (callCost) {
            callCost = false;
            continue;
        }
        std::istringstream fields(line);
        std::string position;
        double ir = 0;
        if (fields >> position >> ir) cost[object] += ir;
    }
    return cost;
}

bool IsBullet(std::string const& object) {
    return object.find("libBullet") != std::string::npos ||
           object.find("libLinearMath") != std::string::npos;
}

struct instructions {
    double engine = 0;
    double bullet = 0;
};

// Runs this program's creation alone under callgrind; both sizes run at once.
std::vector<instructions> CreationInstructions(std::vector<int> const& sizes) {
    std::vector<pid_t> children;
    std::vector<std::string> outputs;
    for (int n : sizes) {
        std::string out = "/tmp/qv_bench_engine_callgrind." + std::to_string(getpid()) + "." +
                          std::to_string(n);
        outputs.push_back(out);
        pid_t pid = fork();
        if (pid == 0) {
            std::string outFile = "--callgrind-out-file=" + out;
            std::string count = std::to_string(n);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            char const* args[] = {"valgrind", "--tool=callgrind", "--toggle-collect=qv_bench_create",
                                  outFile.c_str(), "/proc/self/exe", "--create", count.c_str(),
                                  nullptr};
            // /proc/self/exe is valgrind's own after exec: name this program by its real path.
            std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
            args[4] = self.c_str();
            execvp("valgrind", const_cast<char* const*>(args));
            _exit(127);
        }
        children.push_back(pid);
    }
    std::vector<instructions> result;
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        waitpid(children[i], &status, 0);
        instructions counts;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            for (auto const& [object, ir] : CostByObject(outputs[i]))
                (IsBullet(object) ? counts.bullet : counts.engine) += ir;
        }
        std::remove(outputs[i].c_str());
        result.push_back(counts);
    }
    return result;
}

// ---- contacts ----

// The hook as the library calls it for a new contact point between two bodies, a batch at a
// time, each batch's queued calls run by the next script step.
extern "C" __attribute__((noinline)) void qv_bench_contacts(gmMachine* machine,
                                                            btCollisionObjectWrapper const* a,
                                                            btCollisionObjectWrapper const* b,
                                                            int batches, int batch) {
    btManifoldPoint point(btVector3(0.5f, 0, 0), btVector3(-0.5f, 0, 0), btVector3(-1, 0, 0), 0);
    for (int k = 0; k < batches; ++k) {
        for (int i = 0; i < batch; ++i) gContactAddedCallback(point, a, 0, 0, b, 0, 0);
        machine->Execute(1);
    }
}

struct contact_figures {
    double deliveredNs;  // per call that reached a handler
    double bareNs;       // per call
};

contact_figures Contacts(engine& e, int rounds) {
    qv_scene* scene = e.Scene("contacts");
    scene->Physics().Gravity(0, 0, 0);
    qv_entity* sides[2];
    for (int k = 0; k < 2; ++k) {
        sides[k] = scene->Entities().Create(qv_string(k ? "b" : "a"), nullptr);
        qv_ent_phy_sphere* sphere = sides[k]->Physics().Spheres().Create(qv_string("s"), nullptr);
        sphere->Radius(0.5f);
        sides[k]->Physics().Mass(1);
        sides[k]->Physics().Position(k * 3.0f, 0, 0);
        e.Run(sides[k], kToucher);
    }
    // The bodies exist and their world has stepped, so each handler is looked up once a step.
    for (int frames = 0; frames < 3;)
        if (e.project->Update()) ++frames;
    btRigidBody* bodies[2];
    btCollisionShape const* shapes[2];
    for (int k = 0; k < 2; ++k) {
        bodies[k] = sides[k]->Physics().Body();
        qv_ent_phy_sphere* sphere = sides[k]->Physics().Spheres().Get(0u);
        shapes[k] = sphere ? sphere->Shape() : nullptr;
        if (!bodies[k] || !shapes[k] || !gContactAddedCallback) {
            std::fprintf(stderr, "bench_engine: no bodies for the contact case\n");
            std::exit(2);
        }
    }
    btCollisionObjectWrapper const wrapA(nullptr, shapes[0], bodies[0], bodies[0]->getWorldTransform(), -1, 0);
    btCollisionObjectWrapper const wrapB(nullptr, shapes[1], bodies[1], bodies[1]->getWorldTransform(), -1, 0);
    gmMachine* machine = e.Machine();
    e.Run(scene, "global touchers = {}; for (i = 0; i < 2; i += 1) { o = {};"
                 "o.hits = 0; o.Collision = function(own, other, shape, normal, point) {"
                 "this.hits = this.hits + 1; }; touchers[i] = o; }");
    gmTableObject* touchers = machine->GetGlobals()->Get(machine, "touchers").GetTableObjectSafe();
    std::vector<gmTableObject*> tables;
    for (int i = 0; i < 2; ++i) tables.push_back(touchers->Get(gmVariable(i)).GetTableObjectSafe());

    int const batch = g_contactBatch, batches = 100000 / g_contactBatch;
    double bestDelivered = 1e30, bestBare = 1e30;
    long finished = 0;
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point a = Clock::now();
        qv_bench_contacts(machine, &wrapA, &wrapB, batches, batch);
        Clock::time_point b = Clock::now();
        finished += qv_bench_bare(machine, tables, batches * batch, "Collision");
        Clock::time_point c = Clock::now();
        bestDelivered = std::min(bestDelivered, Seconds(a, b));
        bestBare = std::min(bestBare, Seconds(b, c));
    }
    long const expected = long(batches) * batch * rounds;
    for (qv_entity* side : sides) {
        if (side->Table()->Get(machine, "hits").GetIntSafe() != expected) {
            std::fprintf(stderr, "bench_engine: contacts did not all reach their handlers\n");
            std::exit(2);
        }
    }
    if (finished != 2 * expected) std::exit(2);
    e.Run(scene, "touchers = null;");
    e.DropScenes();
    machine->CollectGarbage(true);
    double const calls = 2.0 * batches * batch;
    return {bestDelivered / calls * 1e9, bestBare / calls * 1e9};
}

// ---- loads ----

struct load_figures {
    double xml = 0, cooked = 0, bytes = 0;  // seconds for all descriptions, best round
};

// The timed phases, out of line so that a profile tells them apart.
extern "C" __attribute__((noipa)) void qv_bench_load_xml(
    qv_dat_folder<qv_dat_entity>* folder, std::vector<std::string> const* names) {
    for (std::string const& name : *names) folder->Load(qv_string(name.c_str()));
}

extern "C" __attribute__((noipa)) void qv_bench_load_cooked(
    qv_dat_folder<qv_dat_entity>* folder, std::vector<std::string> const* names) {
    for (std::string const& name : *names) folder->Load(qv_string(name.c_str()));
}

// The floor: each file opened, its size taken from the open file, its bytes read in one call
// into memory the reader allocates, and closed, as any loader that wants the whole file must.
extern "C" __attribute__((noinline)) size_t qv_bench_read_bytes(
    std::vector<std::string> const* paths) {
    size_t total = 0;
    for (std::string const& path : *paths) {
        int descriptor = open(path.c_str(), O_RDONLY);
        if (descriptor < 0) continue;
        struct stat facts;
        if (fstat(descriptor, &facts) == 0 && facts.st_size > 0) {
            std::vector<char> bytes(size_t(facts.st_size) + 1);
            ssize_t got = read(descriptor, bytes.data(), size_t(facts.st_size));
            if (got > 0) total += size_t(got);
        }
        close(descriptor);
    }
    return total;
}

// The allocator leaves part of the work of a purge's frees (merging the small freed blocks) to
// the next large allocation, which would bill the destruction of one form's descriptions to the
// load of the other. One large allocation after each purge finishes that work there.
void SettleAllocator() {
    void* volatile block = std::malloc(1 << 12);
    std::free(block);
}

load_figures Loads(engine& e, int count, int rounds) {
    std::string const xmlDir = e.root + "data/load/xml/";
    std::string const cookRoot = e.root + "cooked/";
    std::filesystem::create_directories(xmlDir);
    std::vector<std::string> names, paths;
    for (int i = 0; i < count; ++i) {
        names.push_back("d" + std::to_string(i));
        paths.push_back(cookRoot + names.back());
        std::ofstream(xmlDir + names.back()) << LoadDescription(i);
    }
    qv_dat_folder<qv_dat_entity> xml;
    xml.Create(nullptr);
    xml.Path(qv_string(xmlDir.c_str()));
    xml.CookPath(qv_string(cookRoot.c_str()));
    for (std::string const& name : names) xml.Cook(qv_string(name.c_str()));
    xml.Purge();
    qv_dat_folder<qv_dat_entity> cooked;
    cooked.Create(nullptr);
    cooked.Path(qv_string(cookRoot.c_str()));

    // Both forms must give the same description.
    qv_dat_entity* a = xml.Load(qv_string("d3"));
    qv_dat_entity* b = cooked.Load(qv_string("d3"));
    if (!a->Table() || !b->Table() || a->Table()->Count() != b->Table()->Count() ||
        !b->Code().HasCode() || !b->Attributes().HasCode()) {
        std::fprintf(stderr, "bench_engine: the cooked description differs from its source\n");
        std::exit(2);
    }
    xml.Purge();
    cooked.Purge();

    load_figures best{1e30, 1e30, 1e30};
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point t0 = Clock::now();
        qv_bench_load_xml(&xml, &names);
        Clock::time_point t1 = Clock::now();
        xml.Purge();
        SettleAllocator();
        Clock::time_point t2 = Clock::now();
        qv_bench_load_cooked(&cooked, &names);
        Clock::time_point t3 = Clock::now();
        cooked.Purge();
        SettleAllocator();
        Clock::time_point t4 = Clock::now();
        size_t total = qv_bench_read_bytes(&paths);
        Clock::time_point t5 = Clock::now();
        if (total == 0) std::exit(2);
        best.xml = std::min(best.xml, Seconds(t0, t1));
        best.cooked = std::min(best.cooked, Seconds(t2, t3));
        best.bytes = std::min(best.bytes, Seconds(t4, t5));
        e.Machine()->CollectGarbage(true);
    }
    return best;
}

// ---- paced frames ----

struct frame_figures {
    int n;
    double fps;
    double workMs;  // median time a frame spent working (not sleeping out its pace)
};

frame_figures PacedFrames(engine& e, int n, int frames) {
    qv_scene* scene = e.Scene("paced" + std::to_string(n));
    e.Run(scene, "for (i = 0; i < " + std::to_string(n) +
                     "; i += 1) { b = this.Entities.Create(\"b\" + i, \"body\");"
                     "b.Physics.Position = {(i % 100) * 1.0, (i / 100) * 1.0, 0}; }");
    if (scene->Entities().Count() != unsigned(n)) {
        std::fprintf(stderr, "bench_engine: %u of %d bodies made\n", scene->Entities().Count(), n);
        std::exit(2);
    }
    e.project->Clock().MaxFPS(60);
    std::vector<double> work;
    Clock::time_point start = Clock::now();
    int ran = 0;
    while (ran < frames) {
        Clock::time_point a = Clock::now();
        int frame = e.project->Update();
        Clock::time_point b = Clock::now();
        if (frame) {
            ++ran;
            work.push_back(Seconds(a, b));
        }
    }
    double const total = Seconds(start, Clock::now());
    e.project->Clock().MaxFPS(0);
    e.DropScenes();
    std::sort(work.begin(), work.end());
    return {n, frames / total, work[work.size() / 2] * 1e3};
}

int CreateOnly(int n) {
    engine e;
    qv_scene* scene = e.Scene("create");
    qv_bench_create(&e, scene, n);
    return scene->Entities().Count() == unsigned(n) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    bool callgrind = true;
    std::string only;
    int onlySize = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--create") == 0 && i + 1 < argc) return CreateOnly(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--no-callgrind") == 0) callgrind = false;
        if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) only = argv[++i];
        if (std::strcmp(argv[i], "--n") == 0 && i + 1 < argc) onlySize = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--contacts") == 0 && i + 1 < argc)
            g_contactBatch = std::max(1, std::min(100000, std::atoi(argv[++i])));
    }
    engine e;
    // --case takes one case or several joined by commas; they run in the program's order.
    auto run = [&](char const* name) {
        if (only.empty()) return true;
        std::string const list = "," + only + ",";
        return list.find("," + std::string(name) + ",") != std::string::npos;
    };

    if (run("updates")) {
    std::printf("entity updates (this.steps = this.steps + 1;) against the same body called by name "
                "from C++\n");
    std::printf("%8s %14s %14s %8s\n", "N", "engine ns", "bare ns", "ratio");
    std::vector<int> sizes{100, 1000, 10000, 16000};
    if (onlySize > 0) sizes = {onlySize};
    std::vector<update_figures> updates = Updates(e, sizes, rounds);
    for (update_figures const& u : updates) {
        std::printf("%8d %14.1f %14.1f %8.2f\n", u.n, u.engineNs, u.bareNs, u.engineNs / u.bareNs);
        Target("update at " + std::to_string(u.n) + " / bare call", u.engineNs / u.bareNs, 2.0, true);
    }
    if (updates.size() == 4) {
        double const perEntityGrowth = updates[2].engineNs / updates[1].engineNs;
        std::printf("per entity at 10,000 / at 1,000: %.2f\n\n", perEntityGrowth);
        Target("update per entity at 10,000 / at 1,000", perEntityGrowth, 1.2, true);
    }
    }

    if (run("create")) {
    std::printf("creating N entities by script (Entities.Create)\n");
    double const create1k = CreationSeconds(e, 1000);
    double const create10k = CreationSeconds(e, 10000);
    std::printf("%8s %12s %14s %16s %16s\n", "N", "time ms", "us/entity", "engine Ir", "Bullet Ir");
    std::vector<instructions> counts;
    if (callgrind) counts = CreationInstructions({1000, 10000});
    for (int k = 0; k < 2; ++k) {
        int const n = k == 0 ? 1000 : 10000;
        double const s = k == 0 ? create1k : create10k;
        if (counts.size() == 2)
            std::printf("%8d %12.1f %14.2f %16.0f %16.0f\n", n, s * 1e3, s * 1e6 / n,
                        counts[k].engine, counts[k].bullet);
        else
            std::printf("%8d %12.1f %14.2f %16s %16s\n", n, s * 1e3, s * 1e6 / n, "-", "-");
    }
    std::printf("time at 10,000 / at 1,000: %.2f\n", create10k / create1k);
    if (counts.size() == 2) {
        if (counts[0].engine <= 0 || counts[1].engine <= 0) {
            std::printf("callgrind gave no profile\n");
            Target("creation profile under callgrind", 0, 1, false);
        } else {
            double const growth = counts[1].engine / counts[0].engine;
            std::printf("engine instructions at 10,000 / at 1,000: %.2f\n", growth);
            Target("creation: engine instructions at 10,000 / at 1,000", growth, 12.0, true);
        }
    }
    std::printf("\n");
    }

    if (run("contacts")) {
    contact_figures c = Contacts(e, rounds);
    std::printf("a delivered \"Collision\" (hook, vectors, queued call, thread) against the same "
                "handler called by name from C++\n");
    std::printf("%14s %14s %8s\n", "delivered ns", "bare ns", "ratio");
    std::printf("%14.1f %14.1f %8.2f\n\n", c.deliveredNs, c.bareNs, c.deliveredNs / c.bareNs);
    Target("delivered Collision / bare call", c.deliveredNs / c.bareNs, 3.0, true);
    }

    if (run("loads")) {
    int const descriptions = 1000;
    load_figures l = Loads(e, descriptions, rounds);
    std::printf("loading %d entity descriptions (table, attributes and code)\n", descriptions);
    std::printf("%14s %10s %14s\n", "", "ms", "us/description");
    std::printf("%14s %10.2f %14.2f\n", "read bytes", l.bytes * 1e3, l.bytes * 1e6 / descriptions);
    std::printf("%14s %10.2f %14.2f\n", "cooked", l.cooked * 1e3, l.cooked * 1e6 / descriptions);
    std::printf("%14s %10.2f %14.2f\n", "XML", l.xml * 1e3, l.xml * 1e6 / descriptions);
    std::printf("cooked / read bytes: %.2f; XML / cooked: %.2f\n\n", l.cooked / l.bytes, l.xml / l.cooked);
    Target("cooked load / read bytes", l.cooked / l.bytes, 3.0, true);
    Target("XML load / cooked load", l.xml / l.cooked, 10.0, false);
    }

    if (run("frames")) {
    std::printf("paced frames (MaxFPS 60), every entity a falling body with an update\n");
    std::printf("%8s %10s %14s\n", "N", "frames/s", "work ms p50");
    for (int n : {1000, 10000}) {
        frame_figures f = PacedFrames(e, n, 60);
        std::printf("%8d %10.1f %14.2f\n", n, f.fps, f.workMs);
    }
    }

    std::printf("\ntargets\n");
    bool all = true;
    for (target const& t : g_targets) {
        std::printf("  %-52s %8.2f %s %5.1f  %s\n", t.what.c_str(), t.value, t.atMost ? "<=" : ">=",
                    t.limit, t.Met() ? "met" : "MISSED");
        all = all && t.Met();
    }
    return all ? 0 : 1;
}
