#include "audio/qv_ent_aud_source.h"

int qv_ent_aud_source::Create(qv_scr_object* owner) {
  m_owner = owner;
  return 1;
}

void qv_ent_aud_source::Delete() { qv_scr_object::Delete(); }

int qv_ent_aud_source::TypeID() { return typeID; }
