// Script types of vectors and matrices, the two kinds scripts own: when the collector frees a
// vector's user object the vector goes back to its pool. Their operators and properties come
// with their own bindings.
#include "script/qv_scr_types.h"

#include "core/qv_vector.h"

int type_qv_matrix::Init(gmMachine* machine) {
    return qv::CreateEngineType(machine, "qv_matrix", typeNumber);
}

int type_qv_vector::Init(gmMachine* machine) {
    int number = qv::CreateEngineType(machine, "qv_vector", typeNumber);
    machine->RegisterUserCallbacks(typeNumber, qv::TraceNothing, GCDestruct);
    return number;
}

void type_qv_vector::GCDestruct(gmMachine*, gmUserObject* user) {
    qv_vector* vector = static_cast<qv_vector*>(qv::ScriptObject(user));
    user->m_user = nullptr;
    delete vector;
}
