#include "audio/qv_audio.h"

#include "audio/qv_dat_sound.h"
#include "core/qv_entity.h"
#include "data/qv_data.h"

qv::audio_device_opener qv::openAudioDevice = nullptr;

qv_audio::qv_audio() {}

// Only the movie path of the phone would create twice; an open device is closed first then.
int qv_audio::Create(qv_scr_object* project) {
  qv_pro_object::Create(project);
  m_listener = nullptr;
  m_components.Create(this);
  alGetError();
  Close();
  Open();
  m_shutDown = false;
  m_stream.Create(this);
  return 1;
}

void qv_audio::Open() {
  ALCint const* attributes = nullptr;
  m_device = qv::openAudioDevice ? qv::openAudioDevice(&attributes) : alcOpenDevice(nullptr);
  if (!m_device) {
    // One log line of its own: the sink writes texts as they come, with no line end added.
    qv::LogLine(qv_string("Sound Device Not Found"));
    return;
  }
  m_context = alcCreateContext(m_device, attributes);
  alcMakeContextCurrent(m_context);
  alDopplerFactor(0.01f);
}

void qv_audio::Close() {
  if (!m_device) return;
  alcMakeContextCurrent(nullptr);
  if (m_context) alcDestroyContext(m_context);
  alcCloseDevice(m_device);
  m_context = nullptr;
  m_device = nullptr;
}

// Between a shutdown and the restart no context is current: the components and the listener
// wait, the music stream still runs (without OpenAL objects it only keeps its analyser going).
void qv_audio::Update() {
  if (m_device) {
    for (unsigned int i = m_components.Count(); i-- > 0;)
      if (qv_ent_audio* component = m_components.Get(i)) component->Update();
    PlaceListener();
  }
  m_stream.Update();
}

void qv_audio::PlaceListener() {
  if (!m_listener) return;
  qv_vector const p = m_listener->Position(), v = m_listener->LinearVelocity();
  qv_vector const f = m_listener->Forward(), u = m_listener->Up();
  alListener3f(AL_POSITION, p.x(), p.y(), p.z());
  alListener3f(AL_VELOCITY, v.x(), v.y(), v.z());
  float const orientation[6] = {f.x(), f.y(), f.z(), u.x(), u.y(), u.z()};
  alListenerfv(AL_ORIENTATION, orientation);
}

void qv_audio::Delete() {
  Close();
  m_stream.Delete();
  m_components.Delete();
  qv_scr_object::Delete();
}

void qv_audio::Shutdown() {
  for (unsigned int i = m_components.Count(); i-- > 0;)
    if (qv_ent_audio* component = m_components.Get(i)) component->Shutdown();
  m_stream.PreReset();
  qv_dat_folder<qv_dat_sound>& sounds = qv::data.Sounds();
  for (unsigned int i = sounds.Count(); i-- > 0;)
    if (qv_dat_sound* sound = sounds.Get(i)) sound->Unload();
  Close();
  m_shutDown = true;
}

void qv_audio::Restart() {
  if (!m_shutDown) return;
  m_shutDown = false;
  Open();
  qv_dat_folder<qv_dat_sound>& sounds = qv::data.Sounds();
  for (unsigned int i = sounds.Count(); i-- > 0;)
    if (qv_dat_sound* sound = sounds.Get(i)) sound->Reload();
  m_stream.PostReset();
  for (unsigned int i = m_components.Count(); i-- > 0;)
    if (qv_ent_audio* component = m_components.Get(i)) component->Restart();
}

void qv_audio::Listener(qv_entity& entity) { m_listener = &entity.Physics(); }

void qv_audio::Listener(int) { m_listener = nullptr; }

qv_entity* qv_audio::Listener() { return m_listener ? m_listener->Entity() : nullptr; }

int qv_audio::TypeID() { return typeID; }
