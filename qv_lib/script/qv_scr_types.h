/*
 * Connects engine objects to the GameMonkey script machine. Registration goes through
 * kScriptTypes, whose rows point at the Init functions of the classes below. After that, a
 * script's member access arrives in a dot or index handler with the thread and its operands, and a
 * call of a type's function arrives in a static method that gets only the thread. The classes hold
 * nothing but static members, so state lives in the engine objects and in the machine. Types have
 * to be registered in number order, since the machine assigns the numbers itself.
 */
#pragma once
// The script bindings: one `type_qv_...` class per engine class, each creating its user type in
// the script machine under the class name and the class's fixed type number. Every engine user
// object's native pointer is a `qv_scr_object*` (null once the object is deleted). Engine-owned
// types trace and destroy nothing; vectors and matrices belong to the collector, whose destruct
// deletes them and whose trace keeps their script tables. Used on the thread that runs the
// script machine.

#include <gmMachine.h>

#include "core/qv_string.h"
#include "script/qv_scr_frame.h"

// Declared outside namespace qv on purpose of lookup: the engine class and the type_qv_ classes
// are global, while the helpers and the table are in qv. Moving this line inside would declare a
// different class.
class qv_scr_object;

namespace qv {

// One engine type: its class name, fixed number and registration.
struct script_type {
    // The name under which scripts and the machine know the type; it matches the binding class
    // without its type_ prefix.
    char const* name;
    // The number the type is expected to get. The machine is not asked for it but hands out the
    // next one, so a type registered out of turn would shift itself and the types after it away
    // from their constants.
    int number;
    // A plain function pointer, which the static Init functions fit because they take no object.
    int (*init)(gmMachine* machine);
};

// The 62 engine types, in the order of their numbers (7 to 68).
int const kScriptTypeCount = 62;
// A const array at namespace scope is private to its source file unless declared extern; this
// declaration, included by the defining file, is what lets other files link to the table.
extern script_type const kScriptTypes[kScriptTypeCount];

// The engine object behind a user object of an engine type (null when deleted or not one).
qv_scr_object* ScriptObject(gmUserObject* user);

// The registration of a type with nothing but the members every script object has; returns
// the number the machine assigned.
int CreateEngineType(gmMachine* machine, char const* name, int number);

// The hash by which members are matched: h = h * 33 + c over the bytes taken as signed values,
// as interned script strings carry it. Handlers switch on its constant form, so two keys of one
// type with the same hash fail to compile.
constexpr unsigned int KeyHash(char const* key) {
    // Unsigned, so that long keys wrap around modulo 2 to the 32 where int is 32 bits. Signed
    // overflow would be undefined and would not be allowed in a constant expression. For "Name" h
    // goes 78, 2671, 88252, 2912417.
    unsigned int h = 0;
    // The cast to signed char fixes the result whatever the signedness of plain char: byte 0xE9
    // counts as -23, so it lowers the hash by 23 instead of raising it by 233. Hashing it as
    // unsigned would no longer match the hash of the interned string. The loop stops at the
    // terminating zero, so the key must not be null.
    for (; *key; ++key) h = h * 33u + unsigned(int(static_cast<signed char>(*key)));
    // Different keys can share a hash: "Ab" gives 65 * 33 + 98 = 2243 and "BA" gives 66 * 33 + 65
    // = 2243. A match on the hash alone thus does not prove that the text is equal.
    return h;
}

// The members every script object has: "Name", "Update", then the fields of its script table.
void GetMember(gmThread* thread, gmVariable* operands);
void SetMember(gmThread* thread, gmVariable* operands);
// The same for data files, whose "Name" write renames the file on disk.
void SetFileMember(gmThread* thread, gmVariable* operands);
// That renaming; a failure is logged and the file keeps its name. Returns 1 when renamed.
int RenameFile(gmMachine* machine, qv_scr_object* file, qv_string const& name);

// The collector callbacks of engine-owned types: trace marks nothing, destruct does nothing.
bool TraceNothing(gmMachine* machine, gmUserObject* user, gmGarbageCollector* gc,
                  int workLeftToDo, int& workDone);
void DestructNothing(gmMachine* machine, gmUserObject* user);

}  // namespace qv

// Element names and the list's own fields share the dot syntax, and elements come first: an
// element hides a table field of the same name. Index access looks at elements only.
class type_qv_list {
public:
    // Has to equal the number in the type's kScriptTypes row, because code that compares a user
    // object's type with this constant relies on it. It serves as a constant value without a
    // definition; binding a reference to it or taking its address would need one.
    static const int typeNumber = 7;
    // The signature must stay that of script_type::init, since the table stores this function's
    // address.
    static int Init(gmMachine* machine);
    // Elements by name (dot: then the list's own table; index: logged when missing).
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpGetInd(gmThread* thread, gmVariable* operands);
    static int Create(gmThread* thread);
    static int Delete(gmThread* thread);
    static int NameList(gmThread* thread);
    // The bound counts the script functions above, here Create, Delete and NameList, but not the
    // operator handlers. A new function needs its method, its entry and a higher bound; a bound
    // raised without an entry leaves a zeroed one with a null name.
    static gmFunctionEntry const _functions[3];
};

// Reading by index may load a file, so it can cost time and change the folder's state. A result of
// type 8 is the folder itself, not a data file.
class type_qv_dat_folder {
public:
    static const int typeNumber = 8;
    static int Init(gmMachine* machine);
    // The data file of a name, loaded on first use; any other index gives the folder.
    static void OpGetInd(gmThread* thread, gmVariable* operands);
    static int Cook(gmThread* thread);
    static int Delete(gmThread* thread);
    static int Purge(gmThread* thread);
    static int OpenDir(gmThread* thread);
    static int CurrentDir(gmThread* thread);
    static int FileList(gmThread* thread);
    static int DirList(gmThread* thread);
    // Seven entries, Cook to DirList; OpGetInd is an operator and is bound apart from them.
    static gmFunctionEntry const _functions[7];
};

class type_qv_data {
public:
    static const int typeNumber = 9;
    static int Init(gmMachine* machine);
    // The machine passes the object in operand 0 and the member's name in operand 1, and takes the
    // result from operand 0, so the object must be fetched before the result is written over it.
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    // A write has three operands: the object, the new value and then the member's name. The name
    // is thus in operand 2 here but in operand 1 for a read.
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    // A script function finds its object and arguments through the thread and pushes its result
    // there. The int it returns is a status for the machine, not the value the script sees.
    static int Platform(gmThread* thread);
    static int ImportIPodLibrary(gmThread* thread);
    static int GameCenterReportAchievement(gmThread* thread);
    static int GameCenterReportScore(gmThread* thread);
    static gmFunctionEntry const _functions[4];
};

class type_qv_project {
public:
    static const int typeNumber = 10;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

// All four functions run or compile script while a script is already calling them, so they are
// entered from inside the machine they work on.
class type_qv_script {
public:
    static const int typeNumber = 11;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int ExecuteFunction(gmThread* thread);
    static int ExecuteFile(gmThread* thread);
    static int CompileFile(gmThread* thread);
    static int ExecuteByteCodeFile(gmThread* thread);
    static gmFunctionEntry const _functions[4];
};

class type_qv_gra_window {
public:
    static const int typeNumber = 12;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_input {
public:
    static const int typeNumber = 13;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Vibrate(gmThread* thread);
    // An array even for a single entry, so that it can be passed as a pointer and a count like the
    // longer ones.
    static gmFunctionEntry const _functions[1];
};

class type_qv_pro_graphics {
public:
    static const int typeNumber = 14;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_audio {
public:
    static const int typeNumber = 15;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_aud_stream {
public:
    static const int typeNumber = 16;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Play(gmThread* thread);
    static int Pause(gmThread* thread);
    static int Stop(gmThread* thread);
    static gmFunctionEntry const _functions[3];
};

class type_qv_aud_input {
public:
    static const int typeNumber = 17;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_aud_fft {
public:
    static const int typeNumber = 18;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_sce_graphics {
public:
    static const int typeNumber = 19;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int SkyDome(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_sce_physics {
public:
    static const int typeNumber = 20;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int RayCast(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_scene {
public:
    static const int typeNumber = 21;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_entity {
public:
    static const int typeNumber = 22;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    // The user object can outlive the engine object, as script variables may still refer to it.
    // Its native pointer is null after the deletion, so later handlers have to check for null
    // before they use it.
    static int DeleteMe(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_ent_audio {
public:
    static const int typeNumber = 23;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_ent_aud_source {
public:
    static const int typeNumber = 24;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_ent_physics {
public:
    static const int typeNumber = 25;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int AddForce(gmThread* thread);
    static int AddTorque(gmThread* thread);
    static int Damping(gmThread* thread);
    static int Interpole(gmThread* thread);
    static gmFunctionEntry const _functions[4];
};

class type_qv_ent_graphics {
public:
    static const int typeNumber = 26;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_ent_gra_camera {
public:
    static const int typeNumber = 27;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int SetShadowColor(gmThread* thread);
    static int SetShadowPosition(gmThread* thread);
    static int SetShadowFOV(gmThread* thread);
    static int SetShadowNearClip(gmThread* thread);
    static int SetShadowFarClip(gmThread* thread);
    static int SetShadowTarget(gmThread* thread);
    static int AddShadowsToEntity(gmThread* thread);
    static int AddShadowsToEntityMesh(gmThread* thread);
    static int Get3DPoint(gmThread* thread);
    // Nine entries, SetShadowColor to Get3DPoint.
    static gmFunctionEntry const _functions[9];
};

class type_qv_ent_gra_text {
public:
    static const int typeNumber = 28;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int TruncateStart(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

// With qv_vector, one of the two types whose objects the collector owns, which is why it declares
// callbacks of its own. Registering it with TraceNothing and DestructNothing would leak the
// matrices and let their script tables be collected while still in use. It has no arithmetic
// operators and no global constructor, unlike the vector.
class type_qv_matrix {
public:
    static const int typeNumber = 29;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    // Has to mark the script table on each collection, as the matrix's user object is what keeps
    // it alive, and to add to workDone so that the collector can pace itself.
    static bool GCTrace(gmMachine* machine, gmUserObject* user, gmGarbageCollector* gc,
                        int workLeftToDo, int& workDone);
    // The last call for a matrix: its native object is deleted here, so engine code must not keep
    // the pointer beyond the life of the user object.
    static void GCDestruct(gmMachine* machine, gmUserObject* user);
};

// Owned by the collector and drawn from a pool, so a vector's memory can be handed out again after
// collection; a pointer kept by engine code could then show another vector's values.
class type_qv_vector {
public:
    static const int typeNumber = 30;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    // Arithmetic with a vector as either operand; what does not apply logs and keeps operand 0.
    static void OpAdd(gmThread* thread, gmVariable* operands);
    // GameMonkey picks the operator of the operand with the higher type number. A number minus a
    // vector therefore lands here as well as a vector minus a number, and the order of the
    // operands must be kept.
    static void OpSub(gmThread* thread, gmVariable* operands);
    static void OpMul(gmThread* thread, gmVariable* operands);
    // As with subtraction, the vector may be operand 1, so the handler has to look at both operand
    // types before it reads either.
    static void OpDiv(gmThread* thread, gmVariable* operands);
    // The global "Vector": (), (vector), (x, y, z) or (x, y, z, w).
    static int Constructor(gmThread* thread);
    // Kept apart from _functions because "Vector" is a global that scripts call without an object,
    // whereas _functions holds what is called on an existing vector.
    static gmFunctionEntry const _constructorFunction[1];
    // Marks the vector's script table, which nothing else holds.
    static bool GCTrace(gmMachine* machine, gmUserObject* user, gmGarbageCollector* gc,
                        int workLeftToDo, int& workDone);
    // Gives a collected vector back to the vector pool.
    static void GCDestruct(gmMachine* machine, gmUserObject* user);
    static int Dot(gmThread* thread);
    // Holds Dot alone; the arithmetic is bound as operators and the constructor as a global.
    static gmFunctionEntry const _functions[1];
};

class type_qv_ent_gra_mesh {
public:
    static const int typeNumber = 31;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int SkinOn(gmThread* thread);
    static int AddParticleEmitter(gmThread* thread);
    static int ParticleEmitt(gmThread* thread);
    static int AmbientColor(gmThread* thread);
    static int DiffuseColor(gmThread* thread);
    static int SpecularColor(gmThread* thread);
    static int EmissiveColor(gmThread* thread);
    static int Shininess(gmThread* thread);
    // Eight entries, SkinOn to Shininess.
    static gmFunctionEntry const _functions[8];
};

class type_qv_ent_gra_mes_joint {
public:
    static const int typeNumber = 32;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int PushVertices(gmThread* thread);
    static int Attach(gmThread* thread);
    static gmFunctionEntry const _functions[2];
};

class type_qv_ent_gra_billboard {
public:
    static const int typeNumber = 33;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Fade(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_ent_phy_box {
public:
    static const int typeNumber = 34;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_ent_phy_sphere {
public:
    static const int typeNumber = 35;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_ent_phy_capsule {
public:
    static const int typeNumber = 36;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

// AmbientColor and SpecularColor also exist in type_qv_ent_gra_mesh. They are separate functions,
// since each type has its own table, so a change to one does not reach the other.
class type_qv_ent_gra_light {
public:
    static const int typeNumber = 37;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int AmbientColor(gmThread* thread);
    static int SpecularColor(gmThread* thread);
    static int Attenuation(gmThread* thread);
    static gmFunctionEntry const _functions[3];
};

class type_qv_pro_clock {
public:
    static const int typeNumber = 38;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_sce_clock {
public:
    static const int typeNumber = 39;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

// Declares functions but no dot handlers, so it has no member switch of its own to extend; a new
// member would first need a handler here and its binding in Init.
class type_qv_timer {
public:
    static const int typeNumber = 40;
    static int Init(gmMachine* machine);
    static int Start(gmThread* thread);
    static int Stop(gmThread* thread);
    static int Pause(gmThread* thread);
    static int AddEvent(gmThread* thread);
    static gmFunctionEntry const _functions[4];
};

// Built like the timer: four functions and no dot handlers.
class type_qv_inp_button {
public:
    static const int typeNumber = 41;
    static int Init(gmMachine* machine);
    static int DownScript(gmThread* thread);
    static int UpScript(gmThread* thread);
    static int OnScript(gmThread* thread);
    static int OffScript(gmThread* thread);
    static gmFunctionEntry const _functions[4];
};

class type_qv_inp_keyboard {
public:
    static const int typeNumber = 42;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Key(gmThread* thread);
    static int PhraseChangedScript(gmThread* thread);
    static gmFunctionEntry const _functions[2];
};

class type_qv_inp_mouse {
public:
    static const int typeNumber = 43;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Button(gmThread* thread);
    static int NearestPointFromEntity(gmThread* thread);
    static int WheelUpScript(gmThread* thread);
    static int WheelDownScript(gmThread* thread);
    static gmFunctionEntry const _functions[4];
};

class type_qv_inp_stick {
public:
    static const int typeNumber = 44;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

// The only ent_phy type here with a script function; the box, sphere and capsule have dot handlers
// instead.
class type_qv_ent_phy_cloth {
public:
    static const int typeNumber = 45;
    static int Init(gmMachine* machine);
    static int AddMesh(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_network {
public:
    static const int typeNumber = 46;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int DownloadFile(gmThread* thread);
    static int CancelDownloadFile(gmThread* thread);
    static int StartWeb(gmThread* thread);
    static int StopWeb(gmThread* thread);
    static int AddWebDAVFolder(gmThread* thread);
    static int OpenWebBrowser(gmThread* thread);
    static int OpenPlayHaven(gmThread* thread);
    static int GetNews(gmThread* thread);
    static int SubmitInfo(gmThread* thread);
    // Nine entries, DownloadFile to SubmitInfo.
    static gmFunctionEntry const _functions[9];
};

// Nothing but a number and a registration, the case that qv::CreateEngineType covers with the
// shared member handlers.
class type_qv_net_debugger {
public:
    static const int typeNumber = 47;
    static int Init(gmMachine* machine);
};

class type_qv_net_facebook {
public:
    static const int typeNumber = 48;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int PublishFeed(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_net_peer {
public:
    static const int typeNumber = 49;
    static int Init(gmMachine* machine);
    static int SendFile(gmThread* thread);
    static gmFunctionEntry const _functions[1];
};

class type_qv_dat_languages {
public:
    static const int typeNumber = 50;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Select(gmThread* thread);
    static int AddTranslation(gmThread* thread);
    static gmFunctionEntry const _functions[2];
};

// The numbers do not group related types: this one is 51 and qv_sce_physics is 20. Sorting the
// table by name would renumber the types.
class type_qv_physics {
public:
    static const int typeNumber = 51;
    static int Init(gmMachine* machine);
};

class type_qv_ent_phy_mesh {
public:
    static const int typeNumber = 52;
    static int Init(gmMachine* machine);
};

class type_qv_ent_phy_multisphere {
public:
    static const int typeNumber = 53;
    static int Init(gmMachine* machine);
};

// First of the data file types, which run to 68. Their "Name" write is meant to rename the file on
// disk, so they need SetFileMember or a handler that passes RenameFile on, not the plain
// SetMember.
class type_qv_dat_script {
public:
    static const int typeNumber = 54;
    static int Init(gmMachine* machine);
};

class type_qv_dat_project {
public:
    static const int typeNumber = 55;
    static int Init(gmMachine* machine);
};

class type_qv_dat_scene {
public:
    static const int typeNumber = 56;
    static int Init(gmMachine* machine);
};

class type_qv_dat_entity {
public:
    static const int typeNumber = 57;
    static int Init(gmMachine* machine);
};

class type_qv_dat_texture {
public:
    static const int typeNumber = 58;
    static int Init(gmMachine* machine);
};

class type_qv_dat_font {
public:
    static const int typeNumber = 59;
    static int Init(gmMachine* machine);
};

class type_qv_dat_log {
public:
    static const int typeNumber = 60;
    static int Init(gmMachine* machine);
};

class type_qv_dat_web {
public:
    static const int typeNumber = 61;
    static int Init(gmMachine* machine);
};

class type_qv_dat_mesh {
public:
    static const int typeNumber = 62;
    static int Init(gmMachine* machine);
};

// Unlike qv_dat_sound, it has dot handlers of its own. A set handler takes the place of the shared
// one, so a "Name" write still renames the file only if this handler hands it on with RenameFile.
class type_qv_dat_music {
public:
    static const int typeNumber = 63;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
};

class type_qv_dat_sound {
public:
    static const int typeNumber = 64;
    static int Init(gmMachine* machine);
};

class type_qv_dat_collada {
public:
    static const int typeNumber = 65;
    static int Init(gmMachine* machine);
};

// Has its own set handler as well, so the same rule for "Name" applies as for qv_dat_music.
class type_qv_dat_config {
public:
    static const int typeNumber = 66;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Load(gmThread* thread);
    static int Save(gmThread* thread);
    static gmFunctionEntry const _functions[2];
};

class type_qv_dat_profile {
public:
    static const int typeNumber = 67;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Save(gmThread* thread);
    static int CreateOnline(gmThread* thread);
    static int ConnectOnline(gmThread* thread);
    static int SubmitScore(gmThread* thread);
    static int GetScore(gmThread* thread);
    // Five entries, Save to GetScore.
    static gmFunctionEntry const _functions[5];
};

// The last type. A further one would take 69, with its row at index 62, after this type's row, and
// kScriptTypeCount raised to 63; putting it anywhere earlier would shift the numbers that follow.
class type_qv_dat_video {
public:
    static const int typeNumber = 68;
    static int Init(gmMachine* machine);
    static void OpGetDot(gmThread* thread, gmVariable* operands);
    static void OpSetDot(gmThread* thread, gmVariable* operands);
    static int Play(gmThread* thread);
    static int Stop(gmThread* thread);
    static gmFunctionEntry const _functions[2];
};
