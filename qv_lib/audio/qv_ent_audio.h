#pragma once
// An entity's audio component: its named list of sound sources, which it owns. It joins the
// audio list of the running project (the first of the project list) in Create and leaves it in
// its destructor, and that audio updates, shuts down and restarts it. Engine frame thread.

#include "core/qv_scr_object.h"
#include "core/qv_list.h"
#include "audio/qv_ent_aud_source.h"

class qv_entity;
class qv_audio;

class qv_ent_audio : public qv_scr_object {
public:
  static const int typeID = 23;

  qv_ent_audio();
  ~qv_ent_audio();

  int Create(qv_scr_object* entity);
  // Each source from the last to the first; a source marked for deletion goes after its update.
  void Update();
  void Shutdown();
  void Restart();
  // The entity never calls it: the component goes with the entity's destruction.
  void Delete() {}
  int TypeID() override;

  qv_list<qv_ent_aud_source>& Sources() { return m_sources; }
  qv_entity* Entity() const { return m_entity; }

private:
  qv_entity* m_entity = nullptr;
  qv_audio* m_audio = nullptr;  // the running project's audio, whose list holds this
  qv_list<qv_ent_aud_source> m_sources;
};
