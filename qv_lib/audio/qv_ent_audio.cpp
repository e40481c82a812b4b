/*
 * Passes updates, shutdowns and restarts from the running project's audio on to one entity's sound
 * sources.
 */
#include "audio/qv_ent_audio.h"

#include "audio/qv_audio.h"
#include "core/qv_project.h"
#include "data/qv_data.h"

qv_ent_audio::qv_ent_audio() {}

qv_ent_audio::~qv_ent_audio() {
  // Leaves the audio's list first, so that list holds no pointer to a half-destroyed component.
  if (m_audio) m_audio->Components().Rem(this);
  m_audio = nullptr;
  m_sources.DeleteAllElements();
  m_sources.Delete();
}

int qv_ent_audio::Create(qv_scr_object* entity) {
  m_entity = static_cast<qv_entity*>(entity);
  qv_project* running = qv::projects ? qv::projects->Get(0u) : nullptr;
  // With no running project m_audio stays null, and the destructor skips the removal.
  if (running) {
    m_audio = &running->Audio();
    m_audio->Components().Add(this);
  }
  m_sources.Create(this);
  return 1;
}

void qv_ent_audio::Update() { m_sources.Update(); }

void qv_ent_audio::Shutdown() {
  // Three sources give i = 2, 1, 0; an empty list skips the body.
  for (unsigned int i = m_sources.Count(); i-- > 0;)
    if (qv_ent_aud_source* source = m_sources.Get(i)) source->Shutdown();
}

void qv_ent_audio::Restart() {
  for (unsigned int i = m_sources.Count(); i-- > 0;)
    if (qv_ent_aud_source* source = m_sources.Get(i)) source->Restart();
}

int qv_ent_audio::TypeID() { return typeID; }
