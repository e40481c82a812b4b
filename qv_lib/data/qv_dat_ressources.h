#pragma once
// qv_dat_ressources: the resource manifest of a description or script file. Loading it grabs
// every listed entity description, mesh, texture, font and sound from the data root's folders
// (scenes are only named, so that cooking reaches them); destroying it drops those grabs again.
// Held by value in its owner and used on the thread that loads data.

#include "core/qv_string.h"

class qv_scr_object;
class qv_xml_node;
class qv_filebuffer;
class qv_dat_entity;
class qv_dat_mesh;
class qv_dat_texture;
class qv_dat_font;
class qv_dat_sound;

class qv_dat_ressources {
public:
    explicit qv_dat_ressources(qv_scr_object* user);
    virtual ~qv_dat_ressources();

    // Both loads start from an empty manifest (earlier grabs are dropped first).
    void Load(qv_xml_node& root);
    // Returns 0 when the cooked lists run past the end of the file (what was read is kept).
    int Load(qv_filebuffer& in);
    void Save(qv_filebuffer& out);
    void Cook();
    // Drops the earlier grabs and empties the manifest.
    void Release();

    unsigned short SceneCount() const { return m_sceneCount; }
    qv_string const& SceneName(int i) const { return m_scenes[i]; }
    unsigned short EntityCount() const { return m_entityCount; }
    qv_dat_entity* Entity(int i) const { return m_entities[i]; }
    unsigned short MeshCount() const { return m_meshCount; }
    qv_dat_mesh* Mesh(int i) const { return m_meshes[i]; }
    unsigned short TextureCount() const { return m_textureCount; }
    qv_dat_texture* Texture(int i) const { return m_textures[i]; }
    unsigned short FontCount() const { return m_fontCount; }
    qv_dat_font* Font(int i) const { return m_fonts[i]; }
    unsigned short SoundCount() const { return m_soundCount; }
    qv_dat_sound* Sound(int i) const { return m_sounds[i]; }
    qv_scr_object* User() const { return m_user; }

private:
    qv_dat_ressources(qv_dat_ressources const&) = delete;
    qv_dat_ressources& operator=(qv_dat_ressources const&) = delete;

    void Make(int kind, unsigned short count);
    void Add(int kind, unsigned short index, qv_string const& name);

    qv_string* m_scenes;
    unsigned short m_sceneCount;
    qv_dat_entity** m_entities;
    unsigned short m_entityCount;
    qv_dat_mesh** m_meshes;
    unsigned short m_meshCount;
    qv_dat_texture** m_textures;
    unsigned short m_textureCount;
    qv_dat_font** m_fonts;
    unsigned short m_fontCount;
    qv_dat_sound** m_sounds;
    unsigned short m_soundCount;
    qv_scr_object* m_user;
};
