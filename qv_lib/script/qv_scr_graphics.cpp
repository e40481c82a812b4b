// Script types of the graphics. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

#include "graphics/qv_ent_graphics.h"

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
    return qv::RegisterType(machine, "qv_ent_graphics", typeNumber, OpGetDot, OpSetDot, nullptr, 0);
}

void type_qv_ent_graphics::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    switch (read.Key()) {
    case qv::KeyHash("Cameras"): return read.Object(&read.As<qv_ent_graphics>()->Cameras());
    case qv::KeyHash("Billboards"): return read.Object(&read.As<qv_ent_graphics>()->Billboards());
    case qv::KeyHash("Texts"): return read.Object(&read.As<qv_ent_graphics>()->Texts());
    default: return read.Standard();
    }
}

void type_qv_ent_graphics::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    switch (write.Key()) {
    case qv::KeyHash("Cameras"):
    case qv::KeyHash("Billboards"):
    case qv::KeyHash("Texts"):
        return write.NotSettable();
    default:
        return write.Standard();
    }
}

int type_qv_ent_gra_camera::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_gra_camera", typeNumber);
}

int type_qv_ent_gra_light::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_gra_light", typeNumber);
}
