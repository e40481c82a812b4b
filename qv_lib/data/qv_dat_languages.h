#pragma once
// qv_dat_languages: the data root's language sets. It keeps the set in use and the current
// language, and runs the set's translation scripts in the first project; the scripts are held
// only while they run. Made and created once by the data root; used on the update thread.

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_script.h"

class qv_data;

class qv_dat_languages : public qv_scr_object {
public:
    static constexpr int typeID = 50;

    qv_dat_languages() : m_data(nullptr) {}

    int TypeID() override { return typeID; }
    int Create(qv_scr_object* owner);
    qv_string* Current() { return &m_current; }
    qv_string& SetName() { return m_set; }
    qv_dat_folder<qv_dat_script>& Scripts() { return m_scripts; }

    void Load(char const* set);
    void Select(char const* language);
    void AddTranslation(char const* name);
    void Cook(char const* set);
    void CookDir(qv_string& dir);

private:
    // The set's folder relative to the scripts folder: "" for no set, else the set and '/'.
    qv_string SetPrefix();

    qv_dat_folder<qv_dat_script> m_scripts;
    qv_string m_set;
    qv_string m_current;
    qv_data* m_data;
};
