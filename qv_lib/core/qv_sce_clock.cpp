#include "core/qv_sce_clock.h"

#include "core/qv_project.h"
#include "core/qv_scene.h"

qv_sce_clock::qv_sce_clock() {}

namespace {

qv_pro_clock* ProjectClock(qv_scr_object* scene) {
  qv_project* project = scene ? static_cast<qv_project*>(static_cast<qv_scene*>(scene)->Project()) : nullptr;
  return project ? &project->Clock() : nullptr;
}

}  // namespace

int qv_sce_clock::Create(qv_scr_object* scene) {
  m_owner = scene;
  if (qv_pro_clock* clock = ProjectClock(scene)) clock->SceneClocks().Add(this);
  m_timers.Create(this);
  return 1;
}

void qv_sce_clock::Update() {
  ++m_tick;
  // The list's own update, so that a timer a script deleted goes right after its update.
  m_timers.Update();
}

void qv_sce_clock::Delete() {
  if (qv_pro_clock* clock = ProjectClock(m_owner)) clock->SceneClocks().Rem(this);
  m_timers.DeleteAllElements();
  m_timers.Delete();
  qv_scr_object::Delete();
}

int qv_sce_clock::TypeID() { return typeID; }
