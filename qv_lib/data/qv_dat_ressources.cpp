#include "data/qv_dat_ressources.h"

#include "audio/qv_dat_sound.h"
#include "core/qv_filebuffer.h"
#include "data/qv_dat_entity.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_xml.h"
#include "data/qv_data.h"
#include "graphics/qv_dat_font.h"
#include "graphics/qv_dat_mesh.h"
#include "graphics/qv_dat_texture.h"

namespace {

// The kinds in the order of both file forms.
enum Kind { kScenes, kEntities, kMeshes, kTextures, kFonts, kSounds, kKinds };
char const* const kKindTags[kKinds] = {"scenes", "entities", "meshes", "textures", "fonts", "sounds"};

template <class T>
void DropAll(qv_dat_folder<T>& folder, T**& files, unsigned short& count, qv_scr_object* user)
{
    // The name is copied: the drop that gives back a file's last use deletes the file.
    for (unsigned short i = 0; i < count; ++i) {
        if (files[i]) {
            qv_string name = files[i]->Name();
            folder.Drop(name, user);
        }
    }
    delete[] files;
    files = nullptr;
    count = 0;
}

template <class T>
void CookAll(qv_dat_folder<T>& folder, T** files, unsigned short count)
{
    // The name is copied: a cook step may point a file elsewhere and reload it.
    for (unsigned short i = 0; i < count; ++i) {
        qv_string name = files[i]->Name();
        folder.Cook(name);
    }
}

template <class T>
void SaveNames(qv_filebuffer& out, T** files, unsigned short count)
{
    out.Pack(count);
    for (unsigned short i = 0; i < count; ++i)
        out.Pack(files[i]->Name());
}

}  // namespace

qv_dat_ressources::qv_dat_ressources(qv_scr_object* user)
    : m_scenes(nullptr), m_sceneCount(0), m_entities(nullptr), m_entityCount(0),
      m_meshes(nullptr), m_meshCount(0), m_textures(nullptr), m_textureCount(0),
      m_fonts(nullptr), m_fontCount(0), m_sounds(nullptr), m_soundCount(0), m_user(user)
{
}

qv_dat_ressources::~qv_dat_ressources() { Release(); }

void qv_dat_ressources::Release()
{
    // A kind's array exists before its first entry, so without arrays there is nothing to drop.
    if (!m_scenes && !m_entities && !m_meshes && !m_textures && !m_fonts && !m_sounds)
        return;
    DropAll(qv::data.Entities(), m_entities, m_entityCount, m_user);
    DropAll(qv::data.Meshes(), m_meshes, m_meshCount, m_user);
    DropAll(qv::data.Textures(), m_textures, m_textureCount, m_user);
    DropAll(qv::data.Fonts(), m_fonts, m_fontCount, m_user);
    DropAll(qv::data.Sounds(), m_sounds, m_soundCount, m_user);
    delete[] m_scenes;
    m_scenes = nullptr;
    m_sceneCount = 0;
}

void qv_dat_ressources::Add(int kind, unsigned short index, qv_string const& name)
{
    switch (kind) {
    case kScenes: m_scenes[index] = name; m_sceneCount = index + 1; break;
    case kEntities:
        m_entities[index] = qv::data.Entities().Grab(name, m_user);
        m_entityCount = index + 1;
        break;
    case kMeshes:
        m_meshes[index] = qv::data.Meshes().Grab(name, m_user);
        m_meshCount = index + 1;
        break;
    case kTextures:
        m_textures[index] = qv::data.Textures().Grab(name, m_user);
        m_textureCount = index + 1;
        break;
    case kFonts:
        m_fonts[index] = qv::data.Fonts().Grab(name, m_user);
        m_fontCount = index + 1;
        break;
    case kSounds:
        m_sounds[index] = qv::data.Sounds().Grab(name, m_user);
        m_soundCount = index + 1;
        break;
    }
}

// Each kind's array is made before its names are stored; the counts grow entry by entry, so a
// manifest cut short by a damaged file drops exactly what it grabbed.
void qv_dat_ressources::Make(int kind, unsigned short count)
{
    switch (kind) {
    case kScenes: m_scenes = new qv_string[count]; break;
    case kEntities: m_entities = new qv_dat_entity*[count](); break;
    case kMeshes: m_meshes = new qv_dat_mesh*[count](); break;
    case kTextures: m_textures = new qv_dat_texture*[count](); break;
    case kFonts: m_fonts = new qv_dat_font*[count](); break;
    case kSounds: m_sounds = new qv_dat_sound*[count](); break;
    }
}

void qv_dat_ressources::Load(qv_xml_node& root)
{
    Release();
    qv_xml_node manifest = root.GetChild("ressources");
    if (!manifest.Exist())
        return;
    for (int kind = 0; kind < kKinds; ++kind) {
        qv_xml_node list = manifest.GetChild(kKindTags[kind]);
        if (!list.Exist())
            continue;
        int items = list.ChildCount("item");
        unsigned short count = items > 0xFFFF ? 0xFFFF : (unsigned short)items;
        if (count == 0)
            continue;
        Make(kind, count);
        unsigned short index = 0;
        for (qv_xml_node item = list.FirstChild("item"); item.Exist() && index < count;
             item = list.NextChild("item"), ++index) {
            char const* name = item.GetPropChar("name");
            Add(kind, index, qv_string(name ? name : ""));
        }
    }
}

int qv_dat_ressources::Load(qv_filebuffer& in)
{
    Release();
    for (int kind = 0; kind < kKinds; ++kind) {
        unsigned short count = 0;
        in.Unpack(count);
        // Every name takes at least its NUL, so a count beyond the bytes left is damage. The
        // NUL the file buffer appends is never part of a field: a read that took it ran past
        // the file.
        if (in.IsEndOfData() || in.Left() < 1 || count > in.Left())
            return 0;
        if (count == 0)
            continue;
        Make(kind, count);
        for (unsigned short index = 0; index < count; ++index) {
            qv_string name("");
            in.Unpack(name);
            if (in.IsEndOfData() || in.Left() < 1)
                return 0;
            Add(kind, index, name);
        }
    }
    return 1;
}

void qv_dat_ressources::Save(qv_filebuffer& out)
{
    out.Pack(m_sceneCount);
    for (unsigned short i = 0; i < m_sceneCount; ++i)
        out.Pack(m_scenes[i]);
    SaveNames(out, m_entities, m_entityCount);
    SaveNames(out, m_meshes, m_meshCount);
    SaveNames(out, m_textures, m_textureCount);
    SaveNames(out, m_fonts, m_fontCount);
    SaveNames(out, m_sounds, m_soundCount);
}

void qv_dat_ressources::Cook()
{
    for (unsigned short i = 0; i < m_sceneCount; ++i) {
        qv_string name = m_scenes[i];
        qv::data.Scenes().Cook(name);
    }
    CookAll(qv::data.Entities(), m_entities, m_entityCount);
    CookAll(qv::data.Meshes(), m_meshes, m_meshCount);
    CookAll(qv::data.Textures(), m_textures, m_textureCount);
    CookAll(qv::data.Fonts(), m_fonts, m_fontCount);
    CookAll(qv::data.Sounds(), m_sounds, m_soundCount);
}
