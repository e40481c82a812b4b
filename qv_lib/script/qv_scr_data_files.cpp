// Script types of the data files and the language sets. A data file's "Name" write is its own
// renaming (on disk too); the plain kinds know no other key. Profiles start the community-server
// queries whose replies reach a project function later; the configuration loads and saves its
// script table; the video surface only stores what scripts give it.
#include "script/qv_scr_types.h"

#include "data/qv_data.h"
#include "data/qv_dat_profile.h"
#include "graphics/qv_dat_video.h"

namespace {

// The plain kinds: "Name" (renaming the file), "Update" and script fields.
int PlainFile(gmMachine* machine, char const* name, int number) {
    // With no method table given, RegisterType skips the library step, so scripts find no methods
    // on these kinds; their reads and writes go to the two shared handlers named here.
    return qv::RegisterType(machine, name, number, qv::GetMember, qv::SetFileMember, nullptr, 0);
}

// A method of one string parameter on an object of type T.
template <class T>
int OneString(gmThread* thread, void (*apply)(T* object, char const* text)) {
    // `apply` is a plain function pointer, so the lambdas passed in must not capture; what they
    // need reaches them as the object and the text.
    T* object = qv::Self<T>(thread);
    gmStringObject* text;
    // The tests run left to right and stop at the first failure, so only one message is logged,
    // and `text` is read only after StringParam has set it.
    if (!object || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, text))
        return GM_EXCEPTION;
    // The engine gets a zero-terminated pointer without the length, so the text ends at its first
    // zero character.
    apply(object, text->GetString());
    return GM_OK;
}

// CreateOnline and ConnectOnline: user name, password, reply function name.
int AccountQuery(gmThread* thread,
                 void (qv_dat_profile::*query)(char const*, char const*, char const*)) {
    // The two queries differ only in the engine method, handed over as a pointer to member, so
    // both keep the same parameter order and checks.
    qv_dat_profile* profile = qv::Self<qv_dat_profile>(thread);
    gmStringObject* text[3];
    if (!profile || !qv::NeedParams(thread, 3)) return GM_EXCEPTION;
    // The three strings are fetched before the query starts, so a bad last one leaves nothing half
    // begun. Indexes count from 0: CreateOnline("nick", 5, "OnReply") logs "expecting param 1 as
    // string" and raises.
    for (int i = 0; i < 3; ++i)
        if (!qv::StringParam(thread, i, text[i])) return GM_EXCEPTION;
    (profile->*query)(text[0]->GetString(), text[1]->GetString(), text[2]->GetString());
    return GM_OK;
}

// A profile's name is the nick the player typed: renaming on disk stays inside the folder.
int RenameProfile(gmMachine* machine, qv_scr_object* profile, qv_string const& name) {
    // A refused nick returns before RenameFile, so the renaming is not attempted.
    // member_write::Standard drops the result of this function, so the 0 raises nothing in the
    // script.
    if (!qv_dat_profile::AcceptName(name, "renamed")) return 0;
    return qv::RenameFile(machine, profile, name);
}

}  // namespace

// The handlers are attached under the fixed typeNumber, while the machine picks a number of its
// own when the type is created from its name. The result is therefore the machine's number, and
// the Init functions have to run in the order that makes the two agree.
int type_qv_dat_script::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_script", typeNumber);
}

int type_qv_dat_project::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_project", typeNumber);
}

int type_qv_dat_scene::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_scene", typeNumber);
}

int type_qv_dat_entity::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_entity", typeNumber);
}

int type_qv_dat_texture::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_texture", typeNumber);
}

int type_qv_dat_font::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_font", typeNumber);
}

int type_qv_dat_log::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_log", typeNumber);
}

int type_qv_dat_web::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_web", typeNumber);
}

int type_qv_dat_mesh::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_mesh", typeNumber);
}

int type_qv_dat_collada::Init(gmMachine* machine) {
    return PlainFile(machine, "qv_dat_collada", typeNumber);
}

// ---- qv_dat_languages ----

gmFunctionEntry const type_qv_dat_languages::_functions[2] = {
    {"Select", type_qv_dat_languages::Select, nullptr},
    {"AddTranslation", type_qv_dat_languages::AddTranslation, nullptr},
};

int type_qv_dat_languages::Init(gmMachine* machine) {
    // The count is passed apart from the array, so a new method needs its entry, the array bound
    // and this number changed together.
    return qv::RegisterType(machine, "qv_dat_languages", typeNumber, OpGetDot, OpSetDot,
                            _functions, 2);
}

void type_qv_dat_languages::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    // The constructor has already logged the missing object and set the result to null, so leaving
    // is all that remains to do.
    if (!read.Object()) return;
    // The result is a new script string, so one that a script keeps does not follow later changes
    // of the current language.
    if (read.Key() == qv::KeyHash("Current"))
        read.String(*read.As<qv_dat_languages>()->Current());
    else
        read.Standard();
}

// The sets' "Name" is the object's own name, not a file's.
void type_qv_dat_languages::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    // Without this branch the write would land in the script table and stay hidden there, since
    // OpGetDot answers "Current" before it looks in that table.
    if (write.Key() == qv::KeyHash("Current"))
        write.NotSettable();
    else
        write.Standard();
}

int type_qv_dat_languages::Select(gmThread* thread) {
    // GM_OK tells the script only that its parameter was accepted; nothing is passed back about
    // what the engine made of the code.
    return OneString<qv_dat_languages>(
        thread, [](qv_dat_languages* languages, char const* code) { languages->Select(code); });
}

int type_qv_dat_languages::AddTranslation(gmThread* thread) {
    return OneString<qv_dat_languages>(thread, [](qv_dat_languages* languages, char const* name) {
        languages->AddTranslation(name);
    });
}

// ---- qv_dat_config ----

gmFunctionEntry const type_qv_dat_config::_functions[2] = {
    {"Load", type_qv_dat_config::Load, nullptr},
    {"Save", type_qv_dat_config::Save, nullptr},
};

int type_qv_dat_config::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_dat_config", typeNumber, OpGetDot, OpSetDot,
                            _functions, 2);
}

void type_qv_dat_config::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    // The size is narrowed to int, the integer kind that a script value holds.
    if (read.Key() == qv::KeyHash("Size"))
        read.Int(int(read.As<qv_dat_config>()->Size()));
    else
        read.Standard();
}

void type_qv_dat_config::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    if (write.Key() == qv::KeyHash("Size"))
        write.NotSettable();
    else
        write.Standard(qv::RenameFile);
}

int type_qv_dat_config::Load(gmThread* thread) {
    return OneString<qv_dat_config>(
        thread, [](qv_dat_config* config, char const* name) { config->Load(qv_string(name)); });
}

// There is no parameter check, so extra arguments are ignored and only a missing object raises.
int type_qv_dat_config::Save(gmThread* thread) {
    qv_dat_config* config = qv::Self<qv_dat_config>(thread);
    if (!config) return GM_EXCEPTION;
    config->Save();
    return GM_OK;
}

// ---- qv_dat_profile ----

gmFunctionEntry const type_qv_dat_profile::_functions[5] = {
    {"Save", type_qv_dat_profile::Save, nullptr},
    {"CreateOnline", type_qv_dat_profile::CreateOnline, nullptr},
    {"ConnectOnline", type_qv_dat_profile::ConnectOnline, nullptr},
    {"SubmitScore", type_qv_dat_profile::SubmitScore, nullptr},
    {"GetScore", type_qv_dat_profile::GetScore, nullptr},
};

int type_qv_dat_profile::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_dat_profile", typeNumber, OpGetDot, OpSetDot,
                            _functions, 5);
}

void type_qv_dat_profile::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    if (read.Key() == qv::KeyHash("OnlineId"))
        read.Int(read.As<qv_dat_profile>()->OnlineId());
    else
        read.Standard();
}

// "Name" goes through RenameProfile rather than straight to RenameFile, so a script cannot give a
// profile a name that AcceptName refuses.
void type_qv_dat_profile::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    if (write.Key() == qv::KeyHash("OnlineId"))
        write.NotSettable();
    else
        write.Standard(RenameProfile);
}

int type_qv_dat_profile::Save(gmThread* thread) {
    qv_dat_profile* profile = qv::Self<qv_dat_profile>(thread);
    if (!profile) return GM_EXCEPTION;
    profile->Save();
    return GM_OK;
}

int type_qv_dat_profile::CreateOnline(gmThread* thread) {
    // The pointer names the engine class's method, not this static function of the same name,
    // which belongs to the script type.
    return AccountQuery(thread, &qv_dat_profile::CreateOnline);
}

int type_qv_dat_profile::ConnectOnline(gmThread* thread) {
    return AccountQuery(thread, &qv_dat_profile::ConnectOnline);
}

// Every parameter is checked before any request is made.
int type_qv_dat_profile::SubmitScore(gmThread* thread) {
    qv_dat_profile* profile = qv::Self<qv_dat_profile>(thread);
    int version;
    gmStringObject* params;
    float score;
    gmTableObject* details;
    gmStringObject* reply;
    // Each local gets its value from its own check, in the order of the script's parameters.
    // SubmitScore(2, "a", 100, table(), "OnReply") passes, as the score may be an int or a float,
    // while a version of 2.0 logs "expecting param 0 as int".
    if (!profile || !qv::NeedParams(thread, 5) || !qv::IntParam(thread, 0, version) ||
        !qv::StringParam(thread, 1, params) || !qv::NumberParam(thread, 2, score) ||
        !qv::TableParam(thread, 3, details) || !qv::StringParam(thread, 4, reply))
        return GM_EXCEPTION;
    // The score travels as a float, which holds every whole number exactly only up to 16777216.
    // `params` goes over as an engine string built with its length, the reply name as
    // zero-terminated text.
    profile->SubmitScore(version, qv::Text(params), score, details, reply->GetString());
    return GM_OK;
}

int type_qv_dat_profile::GetScore(gmThread* thread) {
    qv_dat_profile* profile = qv::Self<qv_dat_profile>(thread);
    int version;
    gmStringObject* params;
    gmTableObject* details;
    gmStringObject* reply;
    // Without a score the table moves up to index 2 and the reply name to index 3, so the count
    // and the indexes have to change together.
    if (!profile || !qv::NeedParams(thread, 4) || !qv::IntParam(thread, 0, version) ||
        !qv::StringParam(thread, 1, params) || !qv::TableParam(thread, 2, details) ||
        !qv::StringParam(thread, 3, reply))
        return GM_EXCEPTION;
    profile->GetScore(version, qv::Text(params), details, reply->GetString());
    return GM_OK;
}

// ---- qv_dat_video ----

gmFunctionEntry const type_qv_dat_video::_functions[2] = {
    {"Play", type_qv_dat_video::Play, nullptr},
    {"Stop", type_qv_dat_video::Stop, nullptr},
};

int type_qv_dat_video::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_dat_video", typeNumber, OpGetDot, OpSetDot,
                            _functions, 2);
}

void type_qv_dat_video::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    if (!read.Object()) return;
    // The hashes are compile-time constants, which lets them be case labels; two names with the
    // same hash would be rejected by the compiler as duplicate labels.
    switch (read.Key()) {
    case qv::KeyHash("File"): return read.String(read.As<qv_dat_video>()->File());
    case qv::KeyHash("SyncWithMusic"): return read.Int(read.As<qv_dat_video>()->SyncWithMusic());
    default: return read.Standard();
    }
}

void type_qv_dat_video::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    if (!write.Object()) return;
    // Declared ahead of the switch because a case label may not jump past the construction of a
    // qv_string in the same scope.
    qv_string file;
    int sync;
    switch (write.Key()) {
    case qv::KeyHash("File"):
        // The engine's value changes only after a successful conversion: writing 5 logs "Bad
        // parameter for File on qv_dat_video" with the object's name, and the old file stays.
        if (write.String("File", file)) write.As<qv_dat_video>()->File(file);
        return;
    case qv::KeyHash("SyncWithMusic"):
        // Null passes and is stored as 0; 1.5 is refused and the old value stays.
        if (write.Int("SyncWithMusic", sync)) write.As<qv_dat_video>()->SyncWithMusic(sync);
        return;
    default:
        return write.Standard(qv::RenameFile);
    }
}

int type_qv_dat_video::Play(gmThread* thread) {
    qv_dat_video* video = qv::Self<qv_dat_video>(thread);
    // Self has logged the reason already; the return value only adds the raise.
    if (!video) return GM_EXCEPTION;
    video->Play();
    return GM_OK;
}

int type_qv_dat_video::Stop(gmThread* thread) {
    qv_dat_video* video = qv::Self<qv_dat_video>(thread);
    if (!video) return GM_EXCEPTION;
    video->Stop();
    return GM_OK;
}
