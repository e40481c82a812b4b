#pragma once
// A positional sound source of an entity's audio component, held in its list. Made, updated
// and deleted on the engine frame thread.

#include "core/qv_scr_object.h"

class qv_ent_aud_source : public qv_scr_object {
public:
  static const int typeID = 24;

  int Create(qv_scr_object* owner);
  void Update() {}
  void Delete();
  int TypeID() override;

private:
  qv_scr_object* m_owner = nullptr;
};
