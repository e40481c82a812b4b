// Script types of the network. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_network::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_network", typeNumber);
}

int type_qv_net_debugger::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_net_debugger", typeNumber);
}

int type_qv_net_facebook::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_net_facebook", typeNumber);
}

int type_qv_net_peer::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_net_peer", typeNumber);
}
