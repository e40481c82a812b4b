#include "audio/qv_ent_audio.h"

#include "audio/qv_audio.h"
#include "core/qv_project.h"
#include "data/qv_data.h"

qv_ent_audio::qv_ent_audio() {}

qv_ent_audio::~qv_ent_audio() {
  if (m_audio) m_audio->Components().Rem(this);
  m_audio = nullptr;
  m_sources.DeleteAllElements();
  m_sources.Delete();
}

int qv_ent_audio::Create(qv_scr_object* entity) {
  m_entity = static_cast<qv_entity*>(entity);
  qv_project* running = qv::projects ? qv::projects->Get(0u) : nullptr;
  if (running) {
    m_audio = &running->Audio();
    m_audio->Components().Add(this);
  }
  m_sources.Create(this);
  return 1;
}

void qv_ent_audio::Update() { m_sources.Update(); }

void qv_ent_audio::Delete() {
  m_sources.DeleteAllElements();
  m_sources.Delete();
  qv_scr_object::Delete();
}

int qv_ent_audio::TypeID() { return typeID; }
