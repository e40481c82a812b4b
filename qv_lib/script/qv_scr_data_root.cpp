// Script type of the data root, the global "Data": device facts, paths, the data folders, the
// configuration and the language sets, read-only but for Ads; its methods leave the requests
// that the shell carries out on the main thread (the data root hands them over under its lock).
#include "script/qv_scr_types.h"

#include "data/qv_data.h"

namespace {

// These are the keys that OpGetDot answers itself, without "Ads". A key added to that switch
// belongs here too: left out, a write to it would be stored in the script table without a message
// while reads went on giving the engine's value, so an assignment would seem to work and change
// nothing.
constexpr unsigned int kReadOnly[] = {
    qv::KeyHash("Config"),          qv::KeyHash("CPUFreq"),      qv::KeyHash("CurrentDate"),
    qv::KeyHash("Device"),          qv::KeyHash("DeviceName"),   qv::KeyHash("DocPath"),
    qv::KeyHash("Entities"),        qv::KeyHash("Fonts"),        qv::KeyHash("GameCenterAlias"),
    qv::KeyHash("GameCenterID"),    qv::KeyHash("Languages"),    qv::KeyHash("LogicalDrives"),
    qv::KeyHash("Meshes"),          qv::KeyHash("Musics"),       qv::KeyHash("OSMusicDir"),
    qv::KeyHash("OSVersion"),       qv::KeyHash("Profiles"),     qv::KeyHash("Projects"),
    qv::KeyHash("Scenes"),          qv::KeyHash("Scripts"),      qv::KeyHash("Sounds"),
    qv::KeyHash("Textures"),        qv::KeyHash("UniqueID"),
};

// Only hashes are compared, so another name with the hash of a listed one would be refused as
// well. The scan is linear, but it runs only for writes to keys other than "Ads".
bool ReadOnly(unsigned int key) {
    for (unsigned int k : kReadOnly)
        if (k == key) return true;
    return false;
}

}  // namespace

gmFunctionEntry const type_qv_data::_functions[4] = {
    {"Platform", type_qv_data::Platform, nullptr},
    {"ImportIPodLibrary", type_qv_data::ImportIPodLibrary, nullptr},
    {"GameCenterReportAchievement", type_qv_data::GameCenterReportAchievement, nullptr},
    {"GameCenterReportScore", type_qv_data::GameCenterReportScore, nullptr},
};

int type_qv_data::Init(gmMachine* machine) {
    return qv::RegisterType(machine, "qv_data", typeNumber, OpGetDot, OpSetDot, _functions, 4);
}

void type_qv_data::OpGetDot(gmThread* thread, gmVariable* operands) {
    qv::member_read read(thread, operands);
    // The cast may come before the test, as static_cast keeps a null pointer null; the constructor
    // has then already logged and set the result to null.
    qv_data* data = read.As<qv_data>();
    if (!data) return;
    // Player fills both strings in one call, so either Game Center key needs the pair. They stand
    // before the switch because case labels may not jump past their construction.
    qv_string id, alias;
    switch (read.Key()) {
    case qv::KeyHash("Ads"): return read.Int(data->Ads());
    // The address of the engine's own object is passed, so the script gets that object's single
    // user object, and two reads of Data.Config give the same one.
    case qv::KeyHash("Config"): return read.Object(&data->Config());
    case qv::KeyHash("CPUFreq"): return read.Int(data->CPUClock());
    case qv::KeyHash("CurrentDate"): return read.String(*data->CurrentDate());
    case qv::KeyHash("Device"): return read.String(*data->Device());
    case qv::KeyHash("DeviceName"): return read.String(*data->DeviceName());
    case qv::KeyHash("DocPath"): return read.String(data->DocumentsPath());
    case qv::KeyHash("Entities"): return read.Object(&data->Entities());
    case qv::KeyHash("Fonts"): return read.Object(&data->Fonts());
    case qv::KeyHash("GameCenterAlias"):
        data->Player(id, alias);
        return read.String(alias);
    case qv::KeyHash("GameCenterID"):
        data->Player(id, alias);
        return read.String(id);
    case qv::KeyHash("Languages"): return read.Object(&data->Languages());
    // Table stores the pointer as given, without the null branch that Object has, so LogicalDrives
    // has to return a table.
    case qv::KeyHash("LogicalDrives"): return read.Table(data->LogicalDrives());
    case qv::KeyHash("Meshes"): return read.Object(&data->Meshes());
    case qv::KeyHash("Musics"): return read.Object(&data->Musics());
    case qv::KeyHash("OSMusicDir"): return read.String(*data->OSMusicDir());
    case qv::KeyHash("OSVersion"): return read.String(*data->OSVersion());
    case qv::KeyHash("Profiles"): return read.Object(&data->Profiles());
    case qv::KeyHash("Projects"): return read.Object(&data->Projects());
    case qv::KeyHash("Scenes"): return read.Object(&data->Scenes());
    case qv::KeyHash("Scripts"): return read.Object(&data->Scripts());
    case qv::KeyHash("Sounds"): return read.Object(&data->Sounds());
    case qv::KeyHash("Textures"): return read.Object(&data->Textures());
    case qv::KeyHash("UniqueID"): return read.String(*data->UniqueID());
    default: return read.Standard();
    }
}

void type_qv_data::OpSetDot(gmThread* thread, gmVariable* operands) {
    qv::member_write write(thread, operands);
    qv_data* data = write.As<qv_data>();
    if (!data) return;
    int ads;
    if (write.Key() == qv::KeyHash("Ads")) {
        // `ads` is read only when the conversion succeeds: null stores 0, while 1.0 is logged and
        // leaves the engine's value as it was.
        if (write.Int("Ads", ads)) data->Ads(ads);
    } else if (ReadOnly(write.Key())) {
        // The refusal is logged but not raised, so the script carries on with its next statement.
        write.NotSettable();
    } else {
        // No renaming function is passed, so "Name" changes the object's name directly, and an
        // unknown key becomes a script field.
        write.Standard();
    }
}

int type_qv_data::Platform(gmThread* thread) {
    qv_data* data = qv::Self<qv_data>(thread);
    if (!data) return GM_EXCEPTION;
    qv_string* platform = data->Platform();
    // The length is passed explicitly, and the literal gives an empty platform a valid pointer to
    // go with its length of 0.
    thread->PushNewString(platform->Size() > 0 ? (char const*)*platform : "",
                          int(platform->Size()));
    return GM_OK;
}

int type_qv_data::ImportIPodLibrary(gmThread* thread) {
    qv_data* data = qv::Self<qv_data>(thread);
    gmStringObject* name;
    if (!data || !qv::NeedParams(thread, 1) || !qv::StringParam(thread, 0, name))
        return GM_EXCEPTION;
    qv_string target = qv::Text(name);
    data->ImportIPodLibrary(target);
    return GM_OK;
}

int type_qv_data::GameCenterReportAchievement(gmThread* thread) {
    qv_data* data = qv::Self<qv_data>(thread);
    float percent;
    gmStringObject* id;
    // FloatParam takes no ints: a percent of 50 logs "expecting param 0 as float" and raises, so
    // scripts have to write 50.0.
    if (!data || !qv::NeedParams(thread, 2) || !qv::FloatParam(thread, 0, percent) ||
        !qv::StringParam(thread, 1, id))
        return GM_EXCEPTION;
    qv_string achievement = qv::Text(id);
    data->GameCenterReportAchievement(percent, achievement);
    return GM_OK;
}

int type_qv_data::GameCenterReportScore(gmThread* thread) {
    qv_data* data = qv::Self<qv_data>(thread);
    int score;
    gmStringObject* category;
    // Here the first parameter must be an int, the reverse of the percent above: 1200 passes and
    // 1200.0 is refused.
    if (!data || !qv::NeedParams(thread, 2) || !qv::IntParam(thread, 0, score) ||
        !qv::StringParam(thread, 1, category))
        return GM_EXCEPTION;
    // The GM_OK that follows says only that the request was handed to the data root; no outcome is
    // returned to the script.
    data->ReportScore(score, qv::Text(category));
    return GM_OK;
}
