// Script types of lists and data folders. A list shows its elements by name (dot or index) and
// lets scripts create and mark elements of the kinds a script may change; a folder indexed by a
// name gives its data file of that name, loaded on first use, and cooks, deletes and lists
// files. One type serves every element type: the handlers dispatch on the element type number
// the list holds. Neither has a set-dot or collector callbacks, as both are always the engine's.
#include "script/qv_scr_types.h"

#include <utility>

#include "core/qv_list.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_log.h"
#include "data/qv_dat_profile.h"
#include "data/qv_data.h"

namespace {

qv_list_base* ListOf(gmVariable const& value, int type) {
    return static_cast<qv_list_base*>(qv::ObjectOf(value, type));
}

qv_string ListName(qv_list_base* list) {
    char const* name = list->Name();
    return qv_string(name ? name : "");
}

// Lists match names by hash alone, as keys do.
qv_scr_object* Named(qv_list_base* list, gmStringObject* key) {
    qv_string name(key->GetHash());
    name.Set(key->GetHash(), unsigned(key->GetLength()));
    return list->Element(name);
}

// A name parameter that is given must be a string; a missing one counts as empty.
bool NameParam(gmThread* thread, int index, qv_string& name) {
    if (thread->ParamType(index) == GM_NULL) {
        name = qv_string("");
        return true;
    }
    gmStringObject* text;
    if (!qv::StringParam(thread, index, text)) return false;
    name = qv::Text(text);
    return true;
}

// Calls op with the folder as the folder of its data kind; false for the kinds that neither
// load, cook nor delete (collada, config, video, plain files).
template <class Op> bool ForKind(qv_list_base* folder, Op op) {
    switch (folder->ElementType()) {
#define QV_FOLDER_KIND(T)                                                         \
    case T::typeID:                                                               \
        op(static_cast<qv_dat_folder<T>*>(static_cast<qv_list<T>*>(folder)));     \
        return true;
    QV_FOLDER_KIND(qv_dat_script)
    QV_FOLDER_KIND(qv_dat_project)
    QV_FOLDER_KIND(qv_dat_scene)
    QV_FOLDER_KIND(qv_dat_entity)
    QV_FOLDER_KIND(qv_dat_texture)
    QV_FOLDER_KIND(qv_dat_font)
    QV_FOLDER_KIND(qv_dat_log)
    QV_FOLDER_KIND(qv_dat_web)
    QV_FOLDER_KIND(qv_dat_mesh)
    QV_FOLDER_KIND(qv_dat_music)
    QV_FOLDER_KIND(qv_dat_sound)
    QV_FOLDER_KIND(qv_dat_profile)
#undef QV_FOLDER_KIND
    default:
        return false;
    }
}

// Kinds with a cooked form write it; the others (web files, logs) only load.
template <class T>
auto CookFile(qv_dat_folder<T>* folder, qv_string const& name, int)
    -> decltype(std::declval<T&>().Save(std::declval<qv_string&>()), void()) {
    folder->Cook(name);
}
template <class T> void CookFile(qv_dat_folder<T>* folder, qv_string const& name, long) {
    folder->Load(name);
}

// The folder `this` is, with what every kind shares (paths, listings, purge).
qv_dat_folder_base* FolderSelf(gmThread* thread, qv_list_base*& list) {
    list = static_cast<qv_list_base*>(qv::Self(thread, type_qv_dat_folder::typeNumber));
    return list ? dynamic_cast<qv_dat_folder_base*>(static_cast<qv_scr_object*>(list)) : nullptr;
}

}  // namespace

// ---- qv_list ----

gmFunctionEntry const type_qv_list::_functions[3] = {
    {"Create", type_qv_list::Create, nullptr},
    {"Delete", type_qv_list::Delete, nullptr},
    {"NameList", type_qv_list::NameList, nullptr},
};

int type_qv_list::Init(gmMachine* machine) {
    int number = machine->CreateUserType("qv_list");
    machine->RegisterTypeOperator(typeNumber, O_GETDOT, nullptr, OpGetDot);
    machine->RegisterTypeOperator(typeNumber, O_GETIND, nullptr, OpGetInd);
    machine->RegisterTypeLibrary(typeNumber, _functions, 3);
    return number;
}

// An element of the key's name, else the list's own table (the machine then tries methods).
void type_qv_list::OpGetDot(gmThread*, gmVariable* operands) {
    qv_list_base* list = ListOf(operands[0], typeNumber);
    gmStringObject* key = operands[1].GetStringObjectSafe();
    if (!list || !key) {
        operands[0].Nullify();
        return;
    }
    if (qv_scr_object* element = Named(list, key)) {
        operands[0].SetUser(element->User());
        return;
    }
    operands[0] = list->GetVariable(operands[1]);
}

// Only elements: a miss or an index that is not a name is logged and reads null.
void type_qv_list::OpGetInd(gmThread* thread, gmVariable* operands) {
    qv_list_base* list = ListOf(operands[0], typeNumber);
    gmStringObject* key = operands[1].GetStringObjectSafe();
    operands[0].Nullify();
    if (!list) return;
    if (!key) {
        qv::LogWrite(qv_string("need a string to access list ") + ListName(list) + "\n");
        return;
    }
    if (qv_scr_object* element = Named(list, key)) {
        operands[0].SetUser(element->User());
        return;
    }
    qv::LogWrite(qv_string(thread->GetMachine()->GetTypeName(list->ElementType())) +
                 " \"" + qv::Text(key) + "\" not found in " + ListName(list) + "\n");
}

int type_qv_list::Create(gmThread* thread) {
    qv_list_base* list = static_cast<qv_list_base*>(qv::Self(thread, typeNumber));
    qv_string name, data;
    if (!list || !NameParam(thread, 0, name) || !NameParam(thread, 1, data))
        return GM_EXCEPTION;
    if (qv_scr_object* element = list->CreateElement(name, &data))
        thread->PushUser(element->User());
    return GM_OK;
}

int type_qv_list::Delete(gmThread* thread) {
    qv_list_base* list = static_cast<qv_list_base*>(qv::Self(thread, typeNumber));
    qv_string name;
    if (!list || !NameParam(thread, 0, name)) return GM_EXCEPTION;
    if (qv_list_script_creatable(list->ElementType())) list->DeleteElement(name);
    return GM_OK;
}

int type_qv_list::NameList(gmThread* thread) {
    qv_list_base* list = static_cast<qv_list_base*>(qv::Self(thread, typeNumber));
    if (!list) return GM_EXCEPTION;
    gmMachine* machine = thread->GetMachine();
    gmTableObject* names = machine->AllocTableObject();
    for (unsigned int i = 0; i < list->Count(); ++i) {
        char const* name = list->Element(i)->Name();
        names->Set(machine, int(i), gmVariable(machine->AllocStringObject(name ? name : "")));
    }
    thread->PushTable(names);
    return GM_OK;
}

// ---- qv_dat_folder ----

gmFunctionEntry const type_qv_dat_folder::_functions[7] = {
    {"Cook", type_qv_dat_folder::Cook, nullptr},
    {"Delete", type_qv_dat_folder::Delete, nullptr},
    {"Purge", type_qv_dat_folder::Purge, nullptr},
    {"OpenDir", type_qv_dat_folder::OpenDir, nullptr},
    {"CurrentDir", type_qv_dat_folder::CurrentDir, nullptr},
    {"FileList", type_qv_dat_folder::FileList, nullptr},
    {"DirList", type_qv_dat_folder::DirList, nullptr},
};

int type_qv_dat_folder::Init(gmMachine* machine) {
    int number = machine->CreateUserType("qv_dat_folder");
    machine->RegisterTypeOperator(typeNumber, O_GETIND, nullptr, OpGetInd);
    machine->RegisterTypeLibrary(typeNumber, _functions, 7);
    return number;
}

// Any index but a name, or a folder of a kind that loads nothing this way, gives the folder.
void type_qv_dat_folder::OpGetInd(gmThread*, gmVariable* operands) {
    qv_list_base* folder = ListOf(operands[0], typeNumber);
    gmStringObject* key = operands[1].GetStringObjectSafe();
    if (!folder || !key) return;
    qv_string name = qv::Text(key);
    qv_scr_object* file = nullptr;
    ForKind(folder, [&](auto* typed) { file = typed->Load(name); });
    if (file) operands[0].SetUser(file->User());
}

// Platform, cook paths and texture variant first, then the file, then every folder's purge.
int type_qv_dat_folder::Cook(gmThread* thread) {
    qv_list_base* folder;
    gmStringObject* name;
    gmStringObject* platform;
    float scale;
    if (!FolderSelf(thread, folder) || !qv::StringParam(thread, 0, name) ||
        !qv::StringParam(thread, 1, platform) || !qv::FloatParam(thread, 2, scale))
        return GM_EXCEPTION;
    qv::data.Platform(qv::Text(platform));
    qv::data.CookPath(qv::data.CookRoot());
    qv::data.TextureVariant(scale);
    qv_string file = qv::Text(name);
    ForKind(folder, [&](auto* typed) { CookFile(typed, file, 0); });
    qv::data.Purge();
    return GM_OK;
}

int type_qv_dat_folder::Delete(gmThread* thread) {
    qv_list_base* folder;
    gmStringObject* name;
    if (!FolderSelf(thread, folder) || !qv::StringParam(thread, 0, name)) return GM_EXCEPTION;
    qv_string file = qv::Text(name);
    // A profile is named by the player's nick: a delete never reaches outside its folder.
    if (folder->ElementType() == qv_dat_profile::typeID &&
        !qv_dat_profile::AcceptName(file, "deleted"))
        return GM_OK;
    ForKind(folder, [&](auto* typed) { typed->Delete(file); });
    return GM_OK;
}

int type_qv_dat_folder::Purge(gmThread* thread) {
    qv_list_base* list;
    qv_dat_folder_base* folder = FolderSelf(thread, list);
    if (!folder) return GM_EXCEPTION;
    folder->Purge();
    return GM_OK;
}

int type_qv_dat_folder::OpenDir(gmThread* thread) {
    qv_list_base* list;
    qv_dat_folder_base* folder = FolderSelf(thread, list);
    gmStringObject* name;
    if (!folder || !qv::StringParam(thread, 0, name)) return GM_EXCEPTION;
    folder->OpenDir(qv::Text(name));
    return GM_OK;
}

int type_qv_dat_folder::CurrentDir(gmThread* thread) {
    qv_list_base* list;
    qv_dat_folder_base* folder = FolderSelf(thread, list);
    if (!folder) return GM_EXCEPTION;
    qv_string const& dir = folder->CurrentDir();
    thread->PushNewString(dir.Size() > 0 ? (char const*)dir : "", int(dir.Size()));
    return GM_OK;
}

int type_qv_dat_folder::FileList(gmThread* thread) {
    qv_list_base* list;
    qv_dat_folder_base* folder = FolderSelf(thread, list);
    if (!folder) return GM_EXCEPTION;
    thread->PushTable(folder->FileList());
    return GM_OK;
}

int type_qv_dat_folder::DirList(gmThread* thread) {
    qv_list_base* list;
    qv_dat_folder_base* folder = FolderSelf(thread, list);
    if (!folder) return GM_EXCEPTION;
    thread->PushTable(folder->DirList());
    return GM_OK;
}
