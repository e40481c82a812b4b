// Fuzz target: bytes read as a description or a script file, in either form (XML, UTF-16 XML or
// the cooked form). The first byte picks the kind: project, scene, entity or script file. What
// loads is cooked, with what it names, and the cooked file must load again whole: the reader
// accepts whatever the writer writes. No read may leave the file, no count may build beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/qv_dat_entity.h"
#include "data/qv_dat_project.h"
#include "data/qv_dat_ressources.h"
#include "data/qv_dat_scene.h"
#include "data/qv_dat_script.h"
#include "data_fuzz.h"

namespace {

bool ManifestConfined(qv_dat_ressources& manifest) {
    bool confined = true;
    for (int i = 0; i < manifest.SceneCount(); ++i) confined &= data_fuzz::Confined(manifest.SceneName(i));
    for (int i = 0; i < manifest.EntityCount(); ++i) confined &= data_fuzz::Confined(manifest.Entity(i)->Name());
    for (int i = 0; i < manifest.MeshCount(); ++i) confined &= data_fuzz::Confined(manifest.Mesh(i)->Name());
    for (int i = 0; i < manifest.TextureCount(); ++i) confined &= data_fuzz::Confined(manifest.Texture(i)->Name());
    for (int i = 0; i < manifest.FontCount(); ++i) confined &= data_fuzz::Confined(manifest.Font(i)->Name());
    for (int i = 0; i < manifest.SoundCount(); ++i) confined &= data_fuzz::Confined(manifest.Sound(i)->Name());
    return confined;
}

bool NamesConfined(qv_dat_description& description) {
    bool confined = ManifestConfined(description.Ressources());
    for (int i = 0; i < description.ParentCount(); ++i)
        confined &= !description.Parent(i) || data_fuzz::Confined(description.Parent(i)->Name());
    return confined;
}

bool NamesConfined(qv_dat_project& project) {
    return NamesConfined(static_cast<qv_dat_description&>(project)) && data_fuzz::Confined(project.Languages());
}

bool NamesConfined(qv_dat_script& script) { return ManifestConfined(script.Ressources()); }

template <class T>
void Read(qv_dat_folder<T>& folder, char const* kind, std::string const& bytes) {
    data_fuzz::environment& env = data_fuzz::Environment();
    std::string const source = env.Data(kind) + "input";
    std::string const cooked = env.cooked + "iphone/" + kind + "/input";
    qv_test::WriteFile(source, bytes);
    // An input may name a file where the cook root has a folder; the harness must not throw.
    std::error_code ignored;
    std::filesystem::remove(cooked, ignored);
    qv_string const name("input");
    bool confined = false;
    {
        // Made beside the folder's list, so that every input is read afresh even when an earlier
        // one named "input" as its own parent (a cycle the folder's copy keeps alive).
        T file(&folder);
        file.Name(name);
        if (!file.Load(qv_string(source.c_str()))) return;
        confined = NamesConfined(file);
        if (confined) file.Save(qv_string(cooked.c_str()));
    }
    env.Check();
    if (!confined || !std::filesystem::exists(cooked, ignored)) return;
    T again(&folder);
    again.Name(name);
    if (!again.Load(qv_string(cooked.c_str()))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    data_fuzz::Environment();
    if (size == 0) return 0;
    std::string const bytes(reinterpret_cast<char const*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: Read(qv::data.Projects(), "projects", bytes); break;
    case 1: Read(qv::data.Scenes(), "scenes", bytes); break;
    case 2: Read(qv::data.Entities(), "entities", bytes); break;
    default: Read(qv::data.Scripts(), "scripts", bytes); break;
    }
    data_fuzz::Environment().Check();
    return 0;
}
