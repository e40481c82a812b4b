// Script types of the audio. Their properties and methods come with the bindings of each
// class; every object has the members all script objects share.
#include "script/qv_scr_types.h"

int type_qv_audio::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_audio", typeNumber);
}

int type_qv_aud_stream::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_aud_stream", typeNumber);
}

int type_qv_aud_input::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_aud_input", typeNumber);
}

int type_qv_aud_fft::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_aud_fft", typeNumber);
}

int type_qv_ent_audio::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_audio", typeNumber);
}

int type_qv_ent_aud_source::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_ent_aud_source", typeNumber);
}
