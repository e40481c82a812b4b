// Script types of the object tree and its time keeping: the project and its parts, the script
// host, scenes, entities, the project clock, scene clocks and timers. Parts and owners read as
// the one user object of their engine object and cannot be written; the project's Id, the
// host's Version and the project clock's frame values are the only settable properties.
#include "script/qv_scr_types.h"

#include <cstddef>

#include "core/qv_project.h"
#include "core/qv_script.h"

namespace {

// The read-only properties of each type: parts, owners and counters.
constexpr unsigned int kProjectParts[] = {
    qv::KeyHash("Audio"), qv::KeyHash("Clock"), qv::KeyHash("Graphics"),
    qv::KeyHash("Input"), qv::KeyHash("Network"), qv::KeyHash("Scenes")};
// Has to name the same keys as type_qv_scene::OpGetDot. A part added there but forgotten here
// would still read, yet a write to it would go to Standard instead of being answered as not
// settable.
constexpr unsigned int kSceneParts[] = {qv::KeyHash("Project"), qv::KeyHash("Graphics"),
                                        qv::KeyHash("Clock"), qv::KeyHash("Physics"),
                                        qv::KeyHash("Entities")};
// Goes with the cases of type_qv_entity::OpGetDot in the same way.
constexpr unsigned int kEntityParts[] = {qv::KeyHash("Scene"), qv::KeyHash("Graphics"),
                                         qv::KeyHash("Physics"), qv::KeyHash("Audio")};
// Covers both properties of the scene clock. The project clock has no such list, because it mixes
// settable and read-only keys in one switch.
constexpr unsigned int kSceneClockParts[] = {qv::KeyHash("Tick"), qv::KeyHash("Timers")};

// The length N is deduced from the array, so a list can grow without a count to maintain. A plain
// scan is enough, as the longest list has six keys.
template <std::size_t N> bool ReadOnly(unsigned int const (&keys)[N], unsigned int key) {
    for (unsigned int k : keys)
        if (k == key) return true;
    return false;
}

// The write of a type whose only properties are read-only.
template <std::size_t N>
void SetReadOnly(gmThread* thread, gmVariable* operands, unsigned int const (&keys)[N]) {
    // Nothing is ever stored through this path. On a scene, a write to Physics ends in
    // NotSettable, while a name missing from the list is left to Standard.
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    if (ReadOnly(keys, write.Key()))
        write.NotSettable();
    else
        write.Standard();
}

}  // namespace

// ---- qv_project ----

int type_qv_project::Init(gmMachine* machine) {
    // The project registers properties only, so the function table is null and its count 0.
    return qv::RegisterType(machine, "qv_project", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

// Id is handed over as text, while the six parts are passed by address, so that a script reaches
// the project's own part and not a copy. The cast in each case relies on the object check before
// the switch.
void type_qv_project::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Id"): return read.String(read.As<qv_project>()->Id());
    case qv::KeyHash("Audio"): return read.Object(&read.As<qv_project>()->Audio());
    case qv::KeyHash("Clock"): return read.Object(&read.As<qv_project>()->Clock());
    case qv::KeyHash("Graphics"): return read.Object(&read.As<qv_project>()->Graphics());
    case qv::KeyHash("Input"): return read.Object(&read.As<qv_project>()->Input());
    case qv::KeyHash("Network"): return read.Object(&read.As<qv_project>()->Network());
    case qv::KeyHash("Scenes"): return read.Object(&read.As<qv_project>()->Scenes());
    default: return read.Standard();
    }
}

// Sorts a write three ways: Id is stored, the six parts are refused by name, and other keys go to
// Standard. The cases of OpGetDot and kProjectParts must therefore be kept in step.
void type_qv_project::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    qv_string id;
    if (write.Key() == qv::KeyHash("Id")) {
        // When String refuses the value, id is not used and the project keeps its old Id.
        if (write.String("Id", id)) write.As<qv_project>()->Id(id);
    } else if (ReadOnly(kProjectParts, write.Key())) {
        write.NotSettable();
    } else {
        write.Standard();
    }
}

// ---- qv_script ----

gmFunctionEntry const type_qv_script::_functions[4] = {
    {"ExecuteFunction", type_qv_script::ExecuteFunction, nullptr},
    {"ExecuteFile", type_qv_script::ExecuteFile, nullptr},
    {"CompileFile", type_qv_script::CompileFile, nullptr},
    {"ExecuteByteCodeFile", type_qv_script::ExecuteByteCodeFile, nullptr},
};

// The count of 4 must follow the entries of _functions above.
int type_qv_script::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_script", typeNumber, OpGetDot, OpSetDot, _functions, 4);
}

void type_qv_script::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    if (read.Key() == qv::KeyHash("Version"))
        read.String(read.As<qv_script>()->Version());
    else
        read.Standard();
}

// Version is the only key handled here, so no list of read-only names is needed.
void type_qv_script::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    if (write.Key() == qv::KeyHash("Version")) {
        qv_string version;
        // There is no setter with an argument as for the project's Id: the text is assigned
        // through what Version() returns, the same call that the read uses.
        if (write.String("Version", version)) write.As<qv_script>()->Version() = version;
    } else {
        write.Standard();
    }
}

// Queued with a null `this`: it runs when the machine reaches it, after the calling thread.
int type_qv_script::ExecuteFunction(gmThread* thread) {
    // The host and a function value are both required before anything is queued; a wrong argument
    // raises the exception in the calling script.
    qv_script* host = qv::Self<qv_script>(thread);
    gmFunctionObject* function;
    if (!host || !qv::NeedParams(thread, 1) || !qv::FunctionParam(thread, 0, function))
        return GM_EXCEPTION;
    if (thread->GetMachine()->ExecuteFunction(function, nullptr, false) == -1)
        host->HandleErrors();
    // The result does not depend on what the machine answered, so the caller goes on even when
    // HandleErrors has been called. The function's own return value is not passed back either.
    return GM_OK;
}

namespace {

// The three file hooks share their checks: the host, one path.
int FileHook(gmThread* thread, int (*hook)(qv_script* host, char const* path)) {
    // The hook's int result is dropped and no value is pushed. A script thus gets an exception for
    // a bad call, such as a missing path, but cannot learn from the call itself how the work on
    // the file went.
    qv_script* host = qv::Self<qv_script>(thread);
    gmStringObject* path;
    if (!host || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, path))
        return GM_EXCEPTION;
    hook(host, path->GetString());
    return GM_OK;
}

}  // namespace

int type_qv_script::ExecuteFile(gmThread* thread) {
    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // that FileHook takes. The false is fixed here, so a script has no say in that argument.
    return FileHook(thread, [](qv_script* host, char const* path) {
        return host->ExecuteFile(path, false);
    });
}

// Differs from ExecuteFile only in the host method called; the checks and the dropped result are
// those of FileHook.
int type_qv_script::CompileFile(gmThread* thread) {
    return FileHook(thread,
                    [](qv_script* host, char const* path) { return host->CompileFile(path); });
}

// Again only the host method differs. It is a separate entry because the script names the kind of
// file by the hook it calls.
int type_qv_script::ExecuteByteCodeFile(gmThread* thread) {
    return FileHook(thread, [](qv_script* host, char const* path) {
        return host->ExecuteByteCodeFile(path);
    });
}

// ---- qv_scene ----

int type_qv_scene::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_scene", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

// Project() already gives a pointer to the owner and is passed as it is; the parts come as
// objects, so their address is taken.
void type_qv_scene::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Project"): return read.Object(read.As<qv_scene>()->Project());
    case qv::KeyHash("Graphics"): return read.Object(&read.As<qv_scene>()->Graphics());
    case qv::KeyHash("Clock"): return read.Object(&read.As<qv_scene>()->Clock());
    case qv::KeyHash("Physics"): return read.Object(&read.As<qv_scene>()->Physics());
    case qv::KeyHash("Entities"): return read.Object(&read.As<qv_scene>()->Entities());
    default: return read.Standard();
    }
}

// A scene has no settable property of its own, so the whole write is the shared refusal.
void type_qv_scene::OpSetDot(gmThread* thread, gmVariable* operands) {
    SetReadOnly(thread, operands, kSceneParts);
}

// ---- qv_entity ----

gmFunctionEntry const type_qv_entity::_functions[1] = {
    {"DeleteMe", type_qv_entity::DeleteMe, nullptr},
};

int type_qv_entity::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_entity", typeNumber, OpGetDot, OpSetDot, _functions, 1);
}

// Scene() is the owner and comes as a pointer, while the three components are passed by address.
void type_qv_entity::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Scene"): return read.Object(read.As<qv_entity>()->Scene());
    case qv::KeyHash("Graphics"): return read.Object(&read.As<qv_entity>()->Graphics());
    case qv::KeyHash("Physics"): return read.Object(&read.As<qv_entity>()->Physics());
    case qv::KeyHash("Audio"): return read.Object(&read.As<qv_entity>()->Audio());
    default: return read.Standard();
    }
}

// As for a scene: the four names are refused, the rest goes to Standard.
void type_qv_entity::OpSetDot(gmThread* thread, gmVariable* operands) {
    SetReadOnly(thread, operands, kEntityParts);
}

// Only marks the entity: its scene's list destroys it right after its next update.
int type_qv_entity::DeleteMe(gmThread* thread) {
    qv_entity* entity = qv::Self<qv_entity>(thread);
    if (!entity) return GM_EXCEPTION;
    // Nothing is freed during the call, so the script that called DeleteMe can finish with the
    // entity still there. A second call sets the same flag again and changes nothing.
    entity->m_deletePending = true;
    return GM_OK;
}

// ---- qv_pro_clock ----

int type_qv_pro_clock::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_pro_clock", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_pro_clock::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    // The clock's value is narrowed to a script float, so digits beyond about the seventh are
    // lost. Writing back a Delta just read may therefore store a slightly different number.
    case qv::KeyHash("Delta"): return read.Float(float(read.As<qv_pro_clock>()->Delta()));
    case qv::KeyHash("MaxFPS"): return read.Float(read.As<qv_pro_clock>()->MaxFPS());
    case qv::KeyHash("MinFPS"): return read.Float(read.As<qv_pro_clock>()->MinFPS());
    case qv::KeyHash("Tick"): return read.Int(read.As<qv_pro_clock>()->Tick());
    default: return read.Standard();
    }
}

// The limits are stored as given: the clock itself treats 0 or less as no limit.
void type_qv_pro_clock::OpSetDot(gmThread* thread, gmVariable* operands) {
    // The three settable values share one local, valid only after write.Float has returned true; a
    // refused write leaves the clock unchanged.
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    float value;
    switch (write.Key()) {
    case qv::KeyHash("Delta"):
        // Widening does not bring digits back: 0.1 from a script arrives as about 0.1000000015.
        if (write.Float("Delta", value)) write.As<qv_pro_clock>()->Delta(double(value));
        return;
    // MaxFPS and MinFPS are not compared with each other here, so a script may set them in either
    // order.
    case qv::KeyHash("MaxFPS"):
        if (write.Float("MaxFPS", value)) write.As<qv_pro_clock>()->MaxFPS(value);
        return;
    case qv::KeyHash("MinFPS"):
        if (write.Float("MinFPS", value)) write.As<qv_pro_clock>()->MinFPS(value);
        return;
    // Named so that a write is refused as not settable instead of reaching Standard; the count can
    // only be read.
    case qv::KeyHash("Tick"): return write.NotSettable();
    default: return write.Standard();
    }
}

// ---- qv_sce_clock ----

int type_qv_sce_clock::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_sce_clock", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_sce_clock::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Tick"): return read.Int(read.As<qv_sce_clock>()->Tick());
    // The clock's own timer list is passed by address, so what a script does through it acts on
    // that list.
    case qv::KeyHash("Timers"): return read.Object(&read.As<qv_sce_clock>()->Timers());
    default: return read.Standard();
    }
}

// Neither Tick nor Timers can be replaced; the timers are reached by reading the list.
void type_qv_sce_clock::OpSetDot(gmThread* thread, gmVariable* operands) {
    SetReadOnly(thread, operands, kSceneClockParts);
}

// ---- qv_timer ----

gmFunctionEntry const type_qv_timer::_functions[4] = {
    {"Start", type_qv_timer::Start, nullptr},
    {"Stop", type_qv_timer::Stop, nullptr},
    {"Pause", type_qv_timer::Pause, nullptr},
    {"AddEvent", type_qv_timer::AddEvent, nullptr},
};

// A timer has no properties of its own and uses the general member handlers; it is controlled
// through the four methods.
int type_qv_timer::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_timer", typeNumber, qv::GetMember, qv::SetMember,
                            _functions, 4);
}

// Needs only a valid timer as its object: arguments are neither required nor looked at. Stop and
// Pause follow the same pattern.
int type_qv_timer::Start(gmThread* thread) {
    qv_timer* timer = qv::Self<qv_timer>(thread);
    if (!timer) return GM_EXCEPTION;
    timer->Start();
    return GM_OK;
}

int type_qv_timer::Stop(gmThread* thread) {
    qv_timer* timer = qv::Self<qv_timer>(thread);
    if (!timer) return GM_EXCEPTION;
    timer->Stop();
    return GM_OK;
}

int type_qv_timer::Pause(gmThread* thread) {
    qv_timer* timer = qv::Self<qv_timer>(thread);
    if (!timer) return GM_EXCEPTION;
    timer->Pause();
    return GM_OK;
}

// The time is read with FloatParam, whereas the physics hooks read their numbers with NumberParam.
// The two are separate checks, so exchanging them could change which script calls are accepted.
int type_qv_timer::AddEvent(gmThread* thread) {
    qv_timer* timer = qv::Self<qv_timer>(thread);
    float seconds;
    gmFunctionObject* function;
    if (!timer || !qv::NeedParams(thread, 2) || !qv::FloatParam(thread, 0, seconds) ||
        !qv::FunctionParam(thread, 1, function))
        return GM_EXCEPTION;
    // Reached only with both arguments valid, so a failed check adds no event: AddEvent(2.5, f)
    // passes on 2.5 and f as they are.
    timer->AddEvent(seconds, function);
    return GM_OK;
}
