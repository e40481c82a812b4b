#pragma once
// The accelerometer stick: each raw reading from the shell (main thread) is filtered into one
// vector by the project clock's frame time; scripts read it on the engine update thread. The
// vector is taken under the input's lock.

#include "core/qv_scr_object.h"
#include "core/qv_vector.h"

class qv_input;

class qv_inp_stick : public qv_scr_object {
public:
  static const int typeID = 44;

  qv_inp_stick();

  int Create(qv_scr_object* owner);
  void Position(qv_vector const& raw);
  qv_vector* Position() const;
  int TypeID() override;

private:
  qv_input* Input() const;

  qv_vector m_vector;
  qv_scr_object* m_owner = nullptr;
};
