/*
 * Ties a scene's parts to its script side and its description. Data() must come before Create()
 * for the description to be applied. The scene's clock is advanced by the project clock, not here.
 */
#include "core/qv_scene.h"

#include "core/qv_recorder.h"
#include "data/qv_dat_scene.h"
#include "data/qv_data.h"

qv_scene::qv_scene() {}

qv_scene::~qv_scene() {}

void qv_scene::Data(char const* name) { m_description = qv::data.Scenes().Grab(qv_string(name), this); }

int qv_scene::Create(qv_scr_object* owner) {
  qv_pro_object::Create(owner);
  m_graphics.Create(this);
  m_clock.Create(this);
  m_physics.Create(this);
  m_entities.Create(this);
  if (m_description) m_description->Setup(this);
  qv::Record("scene.Create call");
  // Runs after Setup() and unqueued; a scene without such a function just skips it.
  CallFunction("Create", nullptr, nullptr, false);
  return 1;
}

void qv_scene::Update() {
  // The scene's script update precedes its entities, so a failed one waiting for new code holds
  // them back.
  qv_scr_object::Update();
  m_entities.Update();
}

void qv_scene::Delete() {
  qv::Record("scene.Delete entities");
  m_entities.DeleteAllElements();
  m_entities.Delete();
  qv::Record("scene.Delete graphics");
  m_graphics.Delete();
  qv::Record("scene.Delete clock");
  m_clock.Delete();
  qv::Record("scene.Delete physics");
  m_physics.Delete();
  qv_scr_object::Delete();
  if (m_description) {
    qv::data.Scenes().Drop(m_description->Name(), this);
    m_description = nullptr;
  }
}

void qv_scene::LiveUpdate(qv_dat_code* code) { LoadCodeData(code); }

int qv_scene::TypeID() { return typeID; }
