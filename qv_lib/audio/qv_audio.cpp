#include "audio/qv_audio.h"

#include "core/qv_entity.h"
#include "data/qv_data.h"

qv_audio::qv_audio() {}

int qv_audio::Create(qv_scr_object* project) {
  qv_pro_object::Create(project);
  m_components.Create(this);
  Open();
  return 1;
}

void qv_audio::Open() {
  if (m_device) return;
  m_device = alcOpenDevice(nullptr);
  if (!m_device) {
    // One log line of its own: the sink writes texts as they come, with no line end added.
    qv::data.Log().Write(qv_string("Sound Device Not Found\n"));
    return;
  }
  m_context = alcCreateContext(m_device, nullptr);
  alcMakeContextCurrent(m_context);
}

void qv_audio::Close() {
  if (!m_device) return;
  alcMakeContextCurrent(nullptr);
  if (m_context) alcDestroyContext(m_context);
  alcCloseDevice(m_device);
  m_context = nullptr;
  m_device = nullptr;
}

void qv_audio::Update() {
  if (!m_device) return;
  for (unsigned int i = m_components.Count(); i-- > 0;)
    if (qv_ent_audio* component = m_components.Get(i)) component->Update();
  PlaceListener();
}

void qv_audio::PlaceListener() {
  if (!m_listener) return;
  qv_ent_physics& physics = m_listener->Physics();
  qv_vector p = physics.Position(), f = physics.Forward(), u = physics.Up();
  alListener3f(AL_POSITION, p.Bullet().x(), p.Bullet().y(), p.Bullet().z());
  if (btRigidBody* body = physics.Body()) {
    btVector3 const& v = body->getLinearVelocity();
    alListener3f(AL_VELOCITY, v.x(), v.y(), v.z());
  }
  float orientation[6] = {f.Bullet().x(), f.Bullet().y(), f.Bullet().z(), u.Bullet().x(), u.Bullet().y(), u.Bullet().z()};
  alListenerfv(AL_ORIENTATION, orientation);
}

void qv_audio::Delete() {
  Close();
  m_components.Delete();
  qv_scr_object::Delete();
}

void qv_audio::Shutdown() { Close(); }

void qv_audio::Restart() { Open(); }

int qv_audio::TypeID() { return typeID; }
