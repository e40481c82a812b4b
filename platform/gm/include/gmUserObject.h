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
  gmUserObject(void* user, int type) : gmObject(type), m_user(user) {}
  ~gmUserObject() {}
};
