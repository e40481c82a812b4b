// What every engine script type shares: the registration table in number order, the collector
// callbacks that leave engine objects alone, and the members every script object has ("Name",
// "Update" and the fields of its script table).
#include "script/qv_scr_types.h"

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "data/qv_dat_file.h"

namespace qv {

// Each row repeats the typeNumber of its class by hand, so the two must change together. The row
// index is the number less 7: qv_entity is 22 and sits at index 15. The bound is kScriptTypeCount,
// so a row too many fails to compile, while a row too few leaves a zeroed last entry with a null
// name and a null init.
script_type const kScriptTypes[kScriptTypeCount] = {
    {"qv_list", 7, type_qv_list::Init},
    {"qv_dat_folder", 8, type_qv_dat_folder::Init},
    {"qv_data", 9, type_qv_data::Init},
    {"qv_project", 10, type_qv_project::Init},
    {"qv_script", 11, type_qv_script::Init},
    {"qv_gra_window", 12, type_qv_gra_window::Init},
    {"qv_input", 13, type_qv_input::Init},
    {"qv_pro_graphics", 14, type_qv_pro_graphics::Init},
    {"qv_audio", 15, type_qv_audio::Init},
    {"qv_aud_stream", 16, type_qv_aud_stream::Init},
    {"qv_aud_input", 17, type_qv_aud_input::Init},
    {"qv_aud_fft", 18, type_qv_aud_fft::Init},
    {"qv_sce_graphics", 19, type_qv_sce_graphics::Init},
    {"qv_sce_physics", 20, type_qv_sce_physics::Init},
    {"qv_scene", 21, type_qv_scene::Init},
    {"qv_entity", 22, type_qv_entity::Init},
    {"qv_ent_audio", 23, type_qv_ent_audio::Init},
    {"qv_ent_aud_source", 24, type_qv_ent_aud_source::Init},
    {"qv_ent_physics", 25, type_qv_ent_physics::Init},
    {"qv_ent_graphics", 26, type_qv_ent_graphics::Init},
    {"qv_ent_gra_camera", 27, type_qv_ent_gra_camera::Init},
    {"qv_ent_gra_text", 28, type_qv_ent_gra_text::Init},
    {"qv_matrix", 29, type_qv_matrix::Init},
    {"qv_vector", 30, type_qv_vector::Init},
    {"qv_ent_gra_mesh", 31, type_qv_ent_gra_mesh::Init},
    {"qv_ent_gra_mes_joint", 32, type_qv_ent_gra_mes_joint::Init},
    {"qv_ent_gra_billboard", 33, type_qv_ent_gra_billboard::Init},
    {"qv_ent_phy_box", 34, type_qv_ent_phy_box::Init},
    {"qv_ent_phy_sphere", 35, type_qv_ent_phy_sphere::Init},
    {"qv_ent_phy_capsule", 36, type_qv_ent_phy_capsule::Init},
    {"qv_ent_gra_light", 37, type_qv_ent_gra_light::Init},
    {"qv_pro_clock", 38, type_qv_pro_clock::Init},
    {"qv_sce_clock", 39, type_qv_sce_clock::Init},
    {"qv_timer", 40, type_qv_timer::Init},
    {"qv_inp_button", 41, type_qv_inp_button::Init},
    {"qv_inp_keyboard", 42, type_qv_inp_keyboard::Init},
    {"qv_inp_mouse", 43, type_qv_inp_mouse::Init},
    {"qv_inp_stick", 44, type_qv_inp_stick::Init},
    {"qv_ent_phy_cloth", 45, type_qv_ent_phy_cloth::Init},
    {"qv_network", 46, type_qv_network::Init},
    {"qv_net_debugger", 47, type_qv_net_debugger::Init},
    {"qv_net_facebook", 48, type_qv_net_facebook::Init},
    {"qv_net_peer", 49, type_qv_net_peer::Init},
    {"qv_dat_languages", 50, type_qv_dat_languages::Init},
    {"qv_physics", 51, type_qv_physics::Init},
    {"qv_ent_phy_mesh", 52, type_qv_ent_phy_mesh::Init},
    {"qv_ent_phy_multisphere", 53, type_qv_ent_phy_multisphere::Init},
    {"qv_dat_script", 54, type_qv_dat_script::Init},
    {"qv_dat_project", 55, type_qv_dat_project::Init},
    {"qv_dat_scene", 56, type_qv_dat_scene::Init},
    {"qv_dat_entity", 57, type_qv_dat_entity::Init},
    {"qv_dat_texture", 58, type_qv_dat_texture::Init},
    {"qv_dat_font", 59, type_qv_dat_font::Init},
    {"qv_dat_log", 60, type_qv_dat_log::Init},
    {"qv_dat_web", 61, type_qv_dat_web::Init},
    {"qv_dat_mesh", 62, type_qv_dat_mesh::Init},
    {"qv_dat_music", 63, type_qv_dat_music::Init},
    {"qv_dat_sound", 64, type_qv_dat_sound::Init},
    {"qv_dat_collada", 65, type_qv_dat_collada::Init},
    {"qv_dat_config", 66, type_qv_dat_config::Init},
    {"qv_dat_profile", 67, type_qv_dat_profile::Init},
    {"qv_dat_video", 68, type_qv_dat_video::Init},
};

qv_scr_object* ScriptObject(gmUserObject* user) {
    // Types below GM_USER are the machine's built-in ones. Which user type it is goes unchecked,
    // so callers that need one engine class must compare the type number themselves.
    if (!user || user->GetType() < GM_USER) return nullptr;
    // m_user is untyped, so this cast adjusts nothing: the pointer stored there must already have
    // been a qv_scr_object*, not a pointer to some other base or derived class.
    return static_cast<qv_scr_object*>(user->m_user);
}

bool TraceNothing(gmMachine*, gmUserObject*, gmGarbageCollector*, int, int& workDone) {
    // The collector works in steps with a budget, so even an object with nothing to mark has to
    // count as some work done.
    workDone += 2;
    // True tells the collector that this object is finished and needs no further step.
    return true;
}

void DestructNothing(gmMachine*, gmUserObject*) {}

int CreateEngineType(gmMachine* machine, char const* name, int number) {
    // Null and 0 leave the type without functions of its own; reads and writes go to the shared
    // handlers.
    return RegisterType(machine, name, number, GetMember, SetMember, nullptr, 0);
}

void GetMember(gmThread* thread, gmVariable* operands) {
    member_read read(thread, operands);
    // With no engine object behind the operand there is nothing to read from, so the standard
    // members are skipped.
    if (read.Object()) read.Standard();
}

void SetMember(gmThread* thread, gmVariable* operands) {
    member_write write(thread, operands);
    if (write.Object()) write.Standard();
}

// A data file's own renaming also renames the file on disk when it exists; when that fails the
// file keeps its old name, and the script's log says so.
int RenameFile(gmMachine* machine, qv_scr_object* file, qv_string const& name) {
    // A copy, because the failure message needs the old name and `from` below points into it until
    // the log call is done.
    qv_string old = file->Name();
    // The cast is unchecked: the object must be a qv_dat_file, so this function may only be given
    // to types whose objects are data files.
    if (static_cast<qv_dat_file*>(file)->Name(name)) return 1;
    char const* from = old;
    char const* to = name;
    // Either string may convert to a null pointer, which %s must not receive, hence the empty text
    // in its place.
    machine->GetLog().LogEntry("couldn't rename %s to %s", from ? from : "", to ? to : "");
    return 0;
}

void SetFileMember(gmThread* thread, gmVariable* operands) {
    member_write write(thread, operands);
    // RenameFile takes over the "Name" write; this handler therefore suits data file types only.
    if (write.Object()) write.Standard(RenameFile);
}

}  // namespace qv
