/*
 * Ties the physics, graphics and audio components of an entity to its description and script. Data
 * attaches the description, and Create builds the components and lets the description set them up
 * before the script's own Create runs. After that, pose flows one way, from the physics component
 * to the root node's matrix, and only while the moved flag is set.
 */
#include "core/qv_entity.h"

#include "core/qv_project.h"
#include "core/qv_recorder.h"
#include "core/qv_scene.h"
#include "data/qv_dat_entity.h"
#include "data/qv_data.h"

qv_entity::qv_entity() {}

qv_entity::~qv_entity() {}

void qv_entity::Data(char const* name) {
  m_description = qv::data.Entities().Grab(qv_string(name), this);
}

int qv_entity::Create(qv_scr_object* owner) {
  m_scene = static_cast<qv_scene*>(owner);
  m_graphics.Create(this);
  m_physics.Create(this);
  m_audio.Create(this);
  // Cleared before Setup and the script run, so a pose that either of them sets raises the flag
  // again and reaches the node.
  m_moved = false;
  if (m_description) m_description->Setup(this);
  CallFunction("Create", nullptr, nullptr, false);
  return 1;
}

void qv_entity::Update() { qv_scr_object::Update(); }

void qv_entity::UpdateGraphicsFromPhysics() {
  if (!m_moved) return;
  qvirr::CEmptySceneNode* root = m_graphics.Root();
  if (root) {
    irr::core::matrix4& m = root->RelativeTransformation;
    qv_vector const rows[4] = {m_physics.Right(), m_physics.Forward(), m_physics.Up(),
                               m_physics.Position()};
    for (int r = 0; r < 4; ++r) {
      // Row r starts at element r * 4, so the position fills elements 12 to 14; the fourth column
      // is left as it was.
      m[r * 4 + 0] = rows[r].Bullet().x();
      m[r * 4 + 1] = rows[r].Bullet().y();
      m[r * 4 + 2] = rows[r].Bullet().z();
    }
  }
  m_moved = false;
}

void qv_entity::Delete() {
  qv_project* project = m_scene ? static_cast<qv_project*>(m_scene->Project()) : nullptr;
  // The audio must not keep a listener pointer to an entity that is going away.
  if (project && project->Audio().Listener() == this) project->Audio().Listener(0);
  if (m_scene) m_scene->Entities().Rem(this);
  qv::Record("entity.Delete graphics");
  m_graphics.Delete();
  qv::Record("entity.Delete physics");
  m_physics.Delete();
  if (m_description) {
    qv::data.Entities().Drop(m_description->Name(), this);
    m_description = nullptr;
  }
  qv_scr_object::Delete();
}

void qv_entity::LiveUpdate(qv_dat_code* code) { LoadCodeData(code); }

int qv_entity::TypeID() { return typeID; }
