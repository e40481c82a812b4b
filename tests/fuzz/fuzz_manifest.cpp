// Fuzz target: bytes read as a resource manifest. The first byte picks the form: even, an XML
// document whose root holds the "ressources" element; odd, the cooked lists as a cooked
// description holds them. What loads is written in the cooked form and read back, which must
// load whole with the same names: no count may build beyond the file, no read may leave it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/qv_filebuffer.h"
#include "data/qv_dat_entity.h"
#include "data/qv_dat_ressources.h"
#include "data/qv_dat_xml.h"
#include "data_fuzz.h"
#include "graphics/qv_dat_font.h"
#include "graphics/qv_dat_mesh.h"
#include "graphics/qv_dat_texture.h"
#include "audio/qv_dat_sound.h"

namespace {

bool Same(qv_string const& a, qv_string const& b) {
    return a.Size() == b.Size() && (a.Size() == 0 || std::string((char const*)a, a.Size()) ==
                                                         std::string((char const*)b, b.Size()));
}

template <class T>
bool SameFiles(T* (qv_dat_ressources::*file)(int) const, unsigned short (qv_dat_ressources::*count)() const,
               qv_dat_ressources const& a, qv_dat_ressources const& b) {
    if ((a.*count)() != (b.*count)()) return false;
    for (int i = 0; i < (a.*count)(); ++i)
        if (!Same((a.*file)(i)->Name(), (b.*file)(i)->Name())) return false;
    return true;
}

bool SameManifest(qv_dat_ressources const& a, qv_dat_ressources const& b) {
    if (a.SceneCount() != b.SceneCount()) return false;
    for (int i = 0; i < a.SceneCount(); ++i)
        if (!Same(a.SceneName(i), b.SceneName(i))) return false;
    return SameFiles(&qv_dat_ressources::Entity, &qv_dat_ressources::EntityCount, a, b) &&
           SameFiles(&qv_dat_ressources::Mesh, &qv_dat_ressources::MeshCount, a, b) &&
           SameFiles(&qv_dat_ressources::Texture, &qv_dat_ressources::TextureCount, a, b) &&
           SameFiles(&qv_dat_ressources::Font, &qv_dat_ressources::FontCount, a, b) &&
           SameFiles(&qv_dat_ressources::Sound, &qv_dat_ressources::SoundCount, a, b);
}

// Reads the cooked lists of a file; the file buffer's cursor is moved past `skip` bytes first.
int LoadCooked(qv_dat_ressources& manifest, std::string const& path, int skip) {
    qv_dat_file file(nullptr);
    if (!file.Open(qv_string(path.c_str()))) return 0;
    qv_filebuffer in(&file, false);
    in.Seek(skip);
    return manifest.Load(in) && in.Left() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    data_fuzz::environment& env = data_fuzz::Environment();
    if (size == 0) return 0;
    std::string const bytes(reinterpret_cast<char const*>(data + 1), size - 1);
    std::string const input = env.root + "manifest";
    std::string const written = env.root + "manifest.cooked";
    {
        qv_dat_ressources manifest(env.project);
        if (data[0] & 1) {
            qv_test::WriteFile(input, bytes);
            if (!LoadCooked(manifest, input, 0)) return 0;
        } else {
            qv_dat_xml document(nullptr);
            if (!document.Parse(qv_string(bytes.c_str()))) return 0;
            qv_xml_node root(document.Root());
            if (!root.Exist()) return 0;
            manifest.Load(root);
        }
        {
            qv_dat_file file(nullptr);
            if (!file.Create(qv_string(written.c_str()))) std::abort();
            qv_filebuffer out(&file, true);
            manifest.Save(out);
        }
        qv_dat_ressources again(env.project);
        if (!LoadCooked(again, written, 2) || !SameManifest(manifest, again)) std::abort();
    }
    env.Check();
    return 0;
}
