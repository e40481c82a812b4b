// Script types of the physics. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_sce_physics::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_sce_physics", typeNumber);
}

int type_qv_ent_physics::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_physics", typeNumber);
}

int type_qv_ent_phy_box::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_box", typeNumber);
}

int type_qv_ent_phy_sphere::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_sphere", typeNumber);
}

int type_qv_ent_phy_capsule::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_capsule", typeNumber);
}

int type_qv_ent_phy_cloth::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_cloth", typeNumber);
}

int type_qv_physics::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_physics", typeNumber);
}

int type_qv_ent_phy_mesh::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_mesh", typeNumber);
}

int type_qv_ent_phy_multisphere::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_phy_multisphere", typeNumber);
}
