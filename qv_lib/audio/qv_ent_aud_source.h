#pragma once
// qv_ent_aud_source: a positional sound source of an entity's audio component, held in its list
// by name: one OpenAL source playing one sound of the sounds folder (held by grab until it is
// changed or the source dies) and, while it plays, following its entity's body. Every change to
// the OpenAL source that leaves an OpenAL error logs "Error audio source". Engine frame thread.

#include <AL/al.h>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_ent_audio;
class qv_dat_sound;

class qv_ent_aud_source : public qv_scr_object {
public:
    static const int typeID = 24;

    qv_ent_aud_source();
    // Gives the sound back, so the folder never keeps a destroyed user, and deletes the source.
    ~qv_ent_aud_source() override;

    int TypeID() override { return typeID; }
    int Create(qv_scr_object* owner);
    void Delete() {}

    // A new name stops the source and attaches that sound; the same name does nothing; an empty
    // one releases the sound.
    void Sound(qv_string const& name);
    qv_string& Sound();
    void Play(int on);
    int Play() const { return m_play; }
    void Loop(int on);
    int Loop() const { return m_loop; }
    void Gain(float gain);
    float Gain() const { return m_gain; }
    void Pitch(float pitch);
    float Pitch() const { return m_pitch; }
    void Position(float x, float y, float z);
    void Velocity(float x, float y, float z);

    // While playing, follows the entity's body; once the source has stopped, play reads 0.
    void Update();
    void Shutdown();
    void Restart();

    ALuint Source() const { return m_source; }
    qv_dat_sound* SoundData() const { return m_sound; }

private:
    // Opens a new OpenAL source at the engine's reference distance.
    void Generate();

    int m_play;
    int m_loop;
    float m_pitch;
    float m_gain;
    ALint m_state;
    ALuint m_source;
    qv_ent_audio* m_owner;
    qv_dat_sound* m_sound;
};
