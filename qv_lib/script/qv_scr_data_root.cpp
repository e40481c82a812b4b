// Script types of the data root. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_data::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_data", typeNumber);
}
