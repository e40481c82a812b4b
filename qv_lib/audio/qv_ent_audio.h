#pragma once
// An entity's audio component: its sound sources, updated once per frame through the running
// project's audio, whose list it joins in Create and leaves in its destructor. Engine frame
// thread.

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
  void Update();
  void Delete();
  int TypeID() override;

  qv_list<qv_ent_aud_source>& Sources() { return m_sources; }
  qv_entity* Entity() const { return m_entity; }

private:
  qv_entity* m_entity = nullptr;
  qv_audio* m_audio = nullptr;  // the running project's audio, whose list holds this
  qv_list<qv_ent_aud_source> m_sources;
};
