#pragma once
// What the data layer's fuzz targets share: a temporary bundle and documents folder that the data
// root's folders point at, the tests' cipher key, cooked files below the bundle's "cook/", and one
// project (null video driver, OpenAL's null backend) whose script host serves every input. A file
// beside the bundle must survive every input. Cooking writes below the cook root by the names a
// description gives, and the game's own data may name any path, so inputs are cooked only when
// every name they give stays inside its folder.

#include <desktop/settings.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/qv_project.h"
#include "core/qv_string.h"
#include "data/qv_dat_folder.h"
#include "data/qv_data.h"
#include "file_text.h"
#include "temp_folder.h"

namespace data_fuzz {

struct environment {
    environment() {
        setenv("ALSOFT_DRIVERS", "null", 1);
        root = qv_test::FreshFolder("data_fuzz");
        for (char const* kind : {"projects", "scenes", "entities", "scripts", "languages", "meshes", "textures",
                                 "fonts", "sounds"})
            std::filesystem::create_directories(root + "data/" + kind);
        desktop::SetSetting("bundle", root.substr(0, root.size() - 1));
        desktop::SetSetting("documents", root + "Documents/");
        desktop::SetSetting("cipher_key", "0102030405");
        qv::data.ApplyPlatform();
        qv::data.PixelSize(320, 480);
        qv::projects->Create(qv_string("quorvane"), nullptr);
        project = qv::projects->Get(0u);
        cooked = root + "cook/";
        qv::data.CookPath(qv_string(cooked.c_str()));
        qv_test::WriteFile(root + "sentinel", "keep");
    }

    // The data files that no object holds go, and the sentinel must still be there; now and
    // then the cooked files go too, so that the cook root stays small.
    void Check() {
        qv::data.Purge();
        if (qv_test::ReadFile(root + "sentinel") != "keep") std::abort();
        if (++inputs % 512 == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(cooked, ignored);
        }
    }

    std::string Data(char const* kind) const { return root + "data/" + kind + "/"; }

    std::string root;
    std::string cooked;
    qv_project* project;
    unsigned long inputs = 0;
};

inline environment& Environment() {
    static environment* shared = new environment();
    return *shared;
}

// Whether a name a description gives stays inside its folder (no absolute path, no "..").
inline bool Confined(qv_string const& name) { return qv_dat_folder_base::IsConfined(name, false) != 0; }

}  // namespace data_fuzz
