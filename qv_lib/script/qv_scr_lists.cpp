// Script types of lists and data folders. A list shows its elements by name (dot or index) and
// lets scripts create and mark elements of the kinds a script may change; a folder indexed by a
// name gives its data file of that name, loaded on first use. Neither has a set-dot or collector
// callbacks, as both are always the engine's.
#include "script/qv_scr_types.h"

#include <cstdio>

#include "core/qv_list.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_log.h"
#include "data/qv_data.h"

namespace {

qv_list_base* List(gmVariable const& value) {
    gmUserObject* user = value.GetUserObjectSafe(type_qv_list::typeNumber);
    return static_cast<qv_list_base*>(qv::ScriptObject(user));
}

qv_string KeyName(gmStringObject* key) { return qv_string(key->GetString(), key->GetLength()); }

void ListGetDot(gmThread*, gmVariable* operands) {
    qv_list_base* list = List(operands[0]);
    gmStringObject* key = operands[1].GetStringObjectSafe();
    if (!list || !key) {
        operands[0].Nullify();
        return;
    }
    if (qv_scr_object* element = list->Element(qv_string(key->GetHash()))) {
        operands[0].SetUser(element->User());
        return;
    }
    operands[0] = list->GetVariable(operands[1]);
}

void ListGetIndex(gmThread* thread, gmVariable* operands) {
    qv_list_base* list = List(operands[0]);
    gmStringObject* key = operands[1].GetStringObjectSafe();
    operands[0].Nullify();
    if (!list) return;
    char const* listName = list->Name();
    if (!key) {
        qv::data.Log().Write(qv_string("need a string to access list ") +
                             (listName ? listName : "") + "\n");
        return;
    }
    if (qv_scr_object* element = list->Element(qv_string(key->GetHash()))) {
        operands[0].SetUser(element->User());
        return;
    }
    qv::data.Log().Write(qv_string(thread->GetMachine()->GetTypeName(list->ElementType())) +
                         " \"" + KeyName(key) + "\" not found in " + (listName ? listName : "") +
                         "\n");
}

// A name parameter that is given must be a string; a missing one counts as empty.
bool NameParam(gmThread* thread, int index, qv_string& name) {
    if (thread->GetNumParams() <= index || thread->ParamType(index) == GM_NULL) {
        name = qv_string("");
        return true;
    }
    gmStringObject* text = thread->ParamStringObject(index);
    if (!text) {
        thread->GetMachine()->GetLog().LogEntry("expecting param %d as string", index);
        return false;
    }
    name = KeyName(text);
    return true;
}

// A folder's script object is the list inside it; its element type tells which folder it is.
template <class T>
qv_scr_object* LoadFrom(qv_list_base* folder, qv_string const& name) {
    return static_cast<qv_dat_folder<T>*>(static_cast<qv_list<T>*>(folder))->Load(name);
}

qv_scr_object* LoadFile(qv_list_base* folder, qv_string const& name) {
    switch (folder->ElementType()) {
    case qv_dat_script::typeID: return LoadFrom<qv_dat_script>(folder, name);
    case qv_dat_project::typeID: return LoadFrom<qv_dat_project>(folder, name);
    case qv_dat_scene::typeID: return LoadFrom<qv_dat_scene>(folder, name);
    case qv_dat_entity::typeID: return LoadFrom<qv_dat_entity>(folder, name);
    case qv_dat_texture::typeID: return LoadFrom<qv_dat_texture>(folder, name);
    case qv_dat_font::typeID: return LoadFrom<qv_dat_font>(folder, name);
    case qv_dat_log::typeID: return LoadFrom<qv_dat_log>(folder, name);
    case qv_dat_web::typeID: return LoadFrom<qv_dat_web>(folder, name);
    case qv_dat_mesh::typeID: return LoadFrom<qv_dat_mesh>(folder, name);
    case qv_dat_music::typeID: return LoadFrom<qv_dat_music>(folder, name);
    case qv_dat_sound::typeID: return LoadFrom<qv_dat_sound>(folder, name);
    case qv_dat_profile::typeID: return LoadFrom<qv_dat_profile>(folder, name);
    default: return nullptr;
    }
}

// Any index but a name, or a folder of a kind that loads nothing this way, gives the folder.
void FolderGetIndex(gmThread*, gmVariable* operands) {
    gmUserObject* user = operands[0].GetUserObjectSafe(type_qv_dat_folder::typeNumber);
    qv_list_base* folder = static_cast<qv_list_base*>(qv::ScriptObject(user));
    gmStringObject* key = operands[1].GetStringObjectSafe();
    if (!folder || !key) return;
    if (qv_scr_object* file = LoadFile(folder, KeyName(key))) operands[0].SetUser(file->User());
}

gmFunctionEntry const kListFunctions[] = {
    {"Create", type_qv_list::Create, nullptr},
    {"Delete", type_qv_list::Delete, nullptr},
};

}  // namespace

int type_qv_list::Init(gmMachine* machine) {
    int number = machine->CreateUserType("qv_list");
    machine->RegisterTypeOperator(typeNumber, O_GETDOT, nullptr, ListGetDot);
    machine->RegisterTypeOperator(typeNumber, O_GETIND, nullptr, ListGetIndex);
    machine->RegisterTypeLibrary(typeNumber, kListFunctions, 2);
    return number;
}

int type_qv_list::Create(gmThread* thread) {
    qv_string name, data;
    if (!NameParam(thread, 0, name) || !NameParam(thread, 1, data)) return GM_EXCEPTION;
    qv_list_base* list = List(*thread->GetThis());
    qv_scr_object* element = list ? list->CreateElement(name, &data) : nullptr;
    if (element)
        thread->PushUser(element->User());
    else
        thread->PushNull();
    return GM_OK;
}

int type_qv_list::Delete(gmThread* thread) {
    qv_string name;
    if (!NameParam(thread, 0, name)) return GM_EXCEPTION;
    if (qv_list_base* list = List(*thread->GetThis())) list->DeleteElement(name);
    return GM_OK;
}

int type_qv_dat_folder::Init(gmMachine* machine) {
    int number = machine->CreateUserType("qv_dat_folder");
    machine->RegisterTypeOperator(typeNumber, O_GETIND, nullptr, FolderGetIndex);
    return number;
}
