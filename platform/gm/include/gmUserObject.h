// gmUserObject: a host object as scripts see it: a native pointer and a user type number.
// The machine never reads m_user; the type's hooks do. A null m_user is never passed to a
// destruct hook.
#pragma once

#include "gmConfig.h"

#include "gmObject.h"

class gmUserObject : public gmObject
{
public:
  void* m_user;

public: // the machine's own state and helpers: hosts use only what is above
  gmint32 m_externalSize; // counted in the machine's memory when made (not allocated)
  gmUserObject(void* user, int type, gmint32 externalSize)
      : gmObject(type), m_user(user), m_externalSize(externalSize) {}
  ~gmUserObject() {}
};
