#include "audio/qv_ent_aud_source.h"

#include <AL/alc.h>

#include "audio/qv_dat_sound.h"
#include "audio/qv_ent_audio.h"
#include "core/qv_entity.h"
#include "data/qv_data.h"

namespace {

// Nothing within 100 units is attenuated (the context's inverse-clamped model).
float const kReferenceDistance = 100;

// Without a current context (no device, or between a shutdown and the restart) OpenAL ignores
// the calls, and its error query reports only that no context is there: nothing to log then.
void CheckError() {
    if (!alcGetCurrentContext()) return;
    if (alGetError() != AL_NO_ERROR) qv::LogWrite(qv_string("Error audio source\n"));
}

}  // namespace

qv_ent_aud_source::qv_ent_aud_source()
    : m_play(0), m_loop(0), m_pitch(1), m_gain(1), m_state(0), m_source(0), m_owner(nullptr),
      m_sound(nullptr) {}

qv_ent_aud_source::~qv_ent_aud_source() {
    Sound(qv_string(""));
    if (m_source != 0) {
        alDeleteSources(1, &m_source);
        CheckError();
    }
}

void qv_ent_aud_source::Generate() {
    alGetError();
    alGenSources(1, &m_source);
    CheckError();
    alSourcef(m_source, AL_REFERENCE_DISTANCE, kReferenceDistance);
    CheckError();
}

int qv_ent_aud_source::Create(qv_scr_object* owner) {
    m_owner = static_cast<qv_ent_audio*>(owner);
    Generate();
    m_sound = nullptr;
    m_play = 0;
    Gain(1);
    Pitch(1);
    return 1;
}

// The buffer comes off the source before the sound is given back: the folder may delete a sound
// nobody holds, and OpenAL keeps a buffer that a source still uses.
void qv_ent_aud_source::Sound(qv_string const& name) {
    if (m_sound && !(m_sound->Name() != name)) return;
    Play(0);
    if (m_sound) {
        alSourcei(m_source, AL_BUFFER, 0);
        CheckError();
        qv_string held = m_sound->Name();
        m_sound = nullptr;
        qv::data.Sounds().Drop(held, this);
    }
    if (name.Size() == 0) return;
    m_sound = qv::data.Sounds().Grab(name, this);
    alSourcei(m_source, AL_BUFFER, ALint(m_sound->Buffer()));
    CheckError();
}

qv_string& qv_ent_aud_source::Sound() { return m_sound ? m_sound->Name() : qv::NULLstring; }

void qv_ent_aud_source::Play(int on) {
    if (on == m_play) return;
    m_play = on;
    if (on)
        alSourcePlay(m_source);
    else
        alSourceStop(m_source);
    CheckError();
}

void qv_ent_aud_source::Loop(int on) {
    m_loop = on;
    alSourcei(m_source, AL_LOOPING, on ? AL_TRUE : AL_FALSE);
    CheckError();
}

void qv_ent_aud_source::Gain(float gain) {
    m_gain = gain;
    alSourcef(m_source, AL_GAIN, gain);
    CheckError();
}

void qv_ent_aud_source::Pitch(float pitch) {
    m_pitch = pitch;
    alSourcef(m_source, AL_PITCH, pitch);
    CheckError();
}

void qv_ent_aud_source::Position(float x, float y, float z) {
    alSource3f(m_source, AL_POSITION, x, y, z);
    CheckError();
}

void qv_ent_aud_source::Velocity(float x, float y, float z) {
    alSource3f(m_source, AL_VELOCITY, x, y, z);
    CheckError();
}

void qv_ent_aud_source::Update() {
    if (!m_play) return;
    m_state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &m_state);
    if (m_state != AL_PLAYING) {
        m_play = 0;
        return;
    }
    qv_entity* entity = m_owner ? m_owner->Entity() : nullptr;
    if (!entity) return;
    qv_ent_physics& body = entity->Physics();
    qv_vector const position = body.Position();
    Position(position.x(), position.y(), position.z());
    qv_vector const velocity = body.LinearVelocity();
    Velocity(velocity.x(), velocity.y(), velocity.z());
}

void qv_ent_aud_source::Shutdown() {
    if (m_source == 0) return;
    alDeleteSources(1, &m_source);
    CheckError();
    m_source = 0;
}

// The sounds were reloaded first, so the held sound has its new buffer; the source is not
// started again, and the next update clears play.
void qv_ent_aud_source::Restart() {
    Generate();
    if (!m_sound) return;
    alSourcei(m_source, AL_BUFFER, ALint(m_sound->Buffer()));
    CheckError();
    Loop(m_loop);
    Pitch(m_pitch);
    Gain(m_gain);
}
