#pragma once
// The rows of a graphic component as script properties, shared by the types of the components
// with the full axis form (cameras, lights, meshes): "Position", "Right", "Forward" and "Up" of
// the component's node, relative to its entity. Each returns true when the key was one of them
// (a write refused by its kind has then been logged). Used on the thread that runs the machine.

#include "script/qv_scr_frame.h"
#include "graphics/qv_ent_gra_component.h"

namespace qv {

bool ReadRows(member_read& read, qv_ent_gra_component* component);
bool WriteRows(member_write& write, qv_ent_gra_component* component);

}  // namespace qv
