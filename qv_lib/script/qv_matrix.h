#pragma once
// qv_matrix: a script object with nothing of its own beyond what every script object has; its
// type keeps its number (29) among the script types. Like a vector it belongs to the script
// collector, which deletes it when its user object is freed. Used on the script thread.

#include "core/qv_scr_object.h"

class qv_matrix : public qv_scr_object {
public:
    static constexpr int typeID = 29;

    qv_matrix();

    int TypeID() override { return typeID; }
};
