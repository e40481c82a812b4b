// Script types of the input devices. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_input::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_input", typeNumber);
}

int type_qv_inp_button::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_inp_button", typeNumber);
}

int type_qv_inp_keyboard::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_inp_keyboard", typeNumber);
}

int type_qv_inp_mouse::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_inp_mouse", typeNumber);
}

int type_qv_inp_stick::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_inp_stick", typeNumber);
}
