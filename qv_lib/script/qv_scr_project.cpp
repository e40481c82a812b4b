// Script types of the project, its script host, scenes, entities, clocks and timers. The
// project's "Id" and the host's "Version" are read and written here; entities can ask to be
// deleted. Everything else of these classes comes with their own bindings.
#include "script/qv_scr_types.h"

#include "core/qv_project.h"
#include "core/qv_script.h"

namespace {

// A string member of the object behind operands[0]: read as a new string (null when empty),
// written from a string only. Returns false for another key, which the caller hands on.
bool GetText(gmThread* thread, gmVariable* operands, unsigned int hash,
             qv_string& (*field)(qv_scr_object*)) {
    gmStringObject* key = operands[1].GetStringObjectSafe();
    qv_scr_object* object = qv::ScriptObject(operands[0].GetUserObjectSafe());
    if (!key || !object || key->GetHash() != hash) return false;
    qv_string& text = field(object);
    char const* bytes = text;
    if (bytes && text.Size() > 0)
        operands[0].SetString(thread->GetMachine()->AllocStringObject(bytes));
    else
        operands[0].Nullify();
    return true;
}

bool SetText(gmThread* thread, gmVariable* operands, unsigned int hash, char const* property,
             char const* type, qv_string& (*field)(qv_scr_object*)) {
    gmStringObject* key = operands[2].GetStringObjectSafe();
    qv_scr_object* object = qv::ScriptObject(operands[0].GetUserObjectSafe());
    if (!key || !object || key->GetHash() != hash) return false;
    if (operands[1].IsString())
        field(object) = qv_string(operands[1].GetCStringSafe(""));
    else {
        char const* name = object->Name();
        thread->GetMachine()->GetLog().LogEntry("Bad parameter for %s on %s %s", property, type,
                                                name ? name : "");
    }
    return true;
}

qv_string& ProjectId(qv_scr_object* object) { return static_cast<qv_project*>(object)->Id(); }

qv_string& HostVersion(qv_scr_object* object) {
    return static_cast<qv_script*>(object)->Version();
}

unsigned int const kId = qv::KeyHash("Id");
unsigned int const kVersion = qv::KeyHash("Version");

void ProjectGet(gmThread* thread, gmVariable* operands) {
    if (!GetText(thread, operands, kId, ProjectId)) qv::GetMember(thread, operands);
}

void ProjectSet(gmThread* thread, gmVariable* operands) {
    if (!SetText(thread, operands, kId, "Id", "qv_project", ProjectId))
        qv::SetMember(thread, operands);
}

void HostGet(gmThread* thread, gmVariable* operands) {
    if (!GetText(thread, operands, kVersion, HostVersion)) qv::GetMember(thread, operands);
}

void HostSet(gmThread* thread, gmVariable* operands) {
    if (!SetText(thread, operands, kVersion, "Version", "qv_script", HostVersion))
        qv::SetMember(thread, operands);
}

gmFunctionEntry const kEntityFunctions[] = {
    {"DeleteMe", type_qv_entity::DeleteMe, nullptr},
};

}  // namespace

int type_qv_project::Init(gmMachine* machine) {
    int number = qv::CreateEngineType(machine, "qv_project", typeNumber);
    machine->RegisterTypeOperator(typeNumber, O_GETDOT, nullptr, ProjectGet);
    machine->RegisterTypeOperator(typeNumber, O_SETDOT, nullptr, ProjectSet);
    return number;
}

int type_qv_script::Init(gmMachine* machine) {
    int number = qv::CreateEngineType(machine, "qv_script", typeNumber);
    machine->RegisterTypeOperator(typeNumber, O_GETDOT, nullptr, HostGet);
    machine->RegisterTypeOperator(typeNumber, O_SETDOT, nullptr, HostSet);
    return number;
}

int type_qv_scene::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_scene", typeNumber);
}

int type_qv_entity::Init(gmMachine* machine) {
    int number = qv::CreateEngineType(machine, "qv_entity", typeNumber);
    machine->RegisterTypeLibrary(typeNumber, kEntityFunctions, 1);
    return number;
}

// Only marks the entity: its scene's list destroys it right after its next update.
int type_qv_entity::DeleteMe(gmThread* thread) {
    qv_scr_object* entity = qv::ScriptObject(thread->GetThis()->GetUserObjectSafe());
    if (!entity) {
        thread->GetMachine()->GetLog().LogEntry("Pointer is NULL");
        return GM_EXCEPTION;
    }
    entity->m_deletePending = true;
    return GM_OK;
}

int type_qv_pro_clock::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_pro_clock", typeNumber);
}

int type_qv_sce_clock::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_sce_clock", typeNumber);
}

int type_qv_timer::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_timer", typeNumber);
}
