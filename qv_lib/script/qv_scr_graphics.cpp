// Script types of the graphics. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_gra_window::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_gra_window", typeNumber);
}

int type_qv_pro_graphics::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_pro_graphics", typeNumber);
}

int type_qv_sce_graphics::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_sce_graphics", typeNumber);
}

int type_qv_ent_graphics::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_graphics", typeNumber);
}

int type_qv_ent_gra_camera::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_gra_camera", typeNumber);
}

int type_qv_ent_gra_text::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_gra_text", typeNumber);
}

int type_qv_ent_gra_billboard::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_gra_billboard", typeNumber);
}

int type_qv_ent_gra_light::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_gra_light", typeNumber);
}
