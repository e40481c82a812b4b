#include "data/qv_dat_languages.h"

#include "core/qv_project.h"
#include "data/qv_data.h"

namespace {
void RunInFirstProject(qv_dat_script* script) {
    qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
    if (project) project->LoadScriptData(script);
}
}  // namespace

int qv_dat_languages::Create(qv_scr_object* owner) {
    qv_scr_object::Create(owner);
    m_data = static_cast<qv_data*>(owner);
    Name(qv_string("Languages"));
    m_current = "en";
    m_scripts.Create(owner);
    m_scripts.Path(m_data->DataPath() + "languages/");
    return 1;
}

// With no set the translation script lies in the languages folder itself, never at "/".
qv_string qv_dat_languages::SetPrefix() {
    qv_string prefix("");
    if (m_set.Size() > 0) {
        prefix += m_set;
        prefix += "/";
    }
    return prefix;
}

void qv_dat_languages::Load(char const* set) {
    m_set = set ? set : "";
    qv_string current(m_current);
    Select((char const*)current);
}

void qv_dat_languages::Select(char const* language) {
    // language may be the current code's own text (scripts pass Current() back).
    qv_string code(language ? language : "");
    m_current.Set("", 0);
    m_current += code;
    qv_string name = SetPrefix() + "translation";
    qv_dat_script* translation = m_scripts.Grab(name, this);
    qv_dat_file folder(nullptr);
    if (folder.Path(m_scripts.Path() + SetPrefix() + m_current)) {
        if (translation->Exist()) RunInFirstProject(translation);
    } else {
        qv::LogWrite(qv_string("Language not found: ") + m_current + "\n");
    }
    m_scripts.Drop(name, this);
}

void qv_dat_languages::AddTranslation(char const* name) {
    if (!name) name = "";
    qv_string path = SetPrefix() + m_current + "/" + name;
    qv_dat_script* script = m_scripts.Grab(path, this);
    if (script->Size() > 0)
        RunInFirstProject(script);
    else
        qv::LogWrite(qv_string("Translation not found: ") + name + "\n");
    m_scripts.Drop(path, this);
}

// The scripts folder gets its path and cook path back afterwards, so that a later Select still
// finds the set below the languages folder.
void qv_dat_languages::Cook(char const* set) {
    if (!set) set = "";
    qv::LogWrite(qv_string("Cooking Languages ") + set + "\n");
    // Copies that hold text even when empty: an empty cook path must come back empty.
    qv_string path("");
    path += m_scripts.Path();
    qv_string cookPath("");
    cookPath += m_scripts.CookPath();
    m_scripts.Path(m_data->DataPath() + "languages/" + set + "/");
    m_scripts.CookPath(m_data->CookRoot() + *m_data->Platform() + "/languages/" + set + "/");
    qv_string top("");
    CookDir(top);
    m_scripts.Path(path);
    m_scripts.CookPath(cookPath);
    // The cooked files were named relative to the set's folder and now point at their cooked
    // copies: kept, a later Select or AddTranslation of an equal name would run them instead.
    m_scripts.Purge();
}

void qv_dat_languages::CookDir(qv_string& dir) {
    m_scripts.OpenDir(dir);
    qv_string* dirs = nullptr;
    qv_string* files = nullptr;
    int dirCount = 0, fileCount = 0;
    m_scripts.DirList(&dirs, dirCount);
    for (int i = 0; i < dirCount; ++i) {
        char const* text = dirs[i];
        if (text && text[0] != '.') CookDir(dirs[i]);
    }
    m_scripts.FileList(&files, fileCount);
    for (int i = 0; i < fileCount; ++i) {
        char const* text = files[i];
        if (text && text[0] != '.') m_scripts.Cook(m_scripts.CurrentDir() + files[i]);
    }
    delete[] dirs;
    delete[] files;
    m_scripts.OpenDir(qv_string("../"));
}
