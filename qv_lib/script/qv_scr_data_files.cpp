// Script types of the data files. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_dat_languages::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_languages", typeNumber);
}

int type_qv_dat_script::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_script", typeNumber);
}

int type_qv_dat_project::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_project", typeNumber);
}

int type_qv_dat_scene::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_scene", typeNumber);
}

int type_qv_dat_entity::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_entity", typeNumber);
}

int type_qv_dat_texture::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_texture", typeNumber);
}

int type_qv_dat_font::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_font", typeNumber);
}

int type_qv_dat_log::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_log", typeNumber);
}

int type_qv_dat_web::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_web", typeNumber);
}

int type_qv_dat_mesh::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_mesh", typeNumber);
}

int type_qv_dat_music::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_music", typeNumber);
}

int type_qv_dat_sound::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_sound", typeNumber);
}

int type_qv_dat_collada::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_collada", typeNumber);
}

int type_qv_dat_config::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_config", typeNumber);
}

int type_qv_dat_profile::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_profile", typeNumber);
}

int type_qv_dat_video::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_dat_video", typeNumber);
}
