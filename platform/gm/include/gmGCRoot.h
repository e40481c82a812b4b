// gmGCRoot<T>: a counted hold on a collected object as a value type, for C++ that stores script
// objects. A copy adds a hold, destruction or Reset gives it back, and the machine empties
// every root when it is destroyed, so a root never points into a dead machine.
#pragma once

#include "gmConfig.h"

class gmObject;
class gmMachine;

class gmGCRootBase
{
public:
  gmObject* GetObject() const { return m_object; }
  gmMachine* GetMachine() const { return m_machine; }

protected:
  gmGCRootBase() : m_object(nullptr), m_machine(nullptr), m_prev(nullptr), m_next(nullptr) {}
  // Most roots of short-lived objects never held anything.
  ~gmGCRootBase()
  {
    if (m_machine) Release();
  }
  // Holds object in machine (a null object or machine only releases).
  void Assign(gmObject* object, gmMachine* machine);
  void Release();

public: // the machine's own state and helpers: hosts use only what is above
  gmObject* m_object;
  gmMachine* m_machine;
  gmGCRootBase* m_prev;
  gmGCRootBase* m_next;
};

template <class T>
class gmGCRoot : public gmGCRootBase
{
public:
  gmGCRoot() {}
  gmGCRoot(T* object, gmMachine* machine) { Assign(object, machine); }
  gmGCRoot(const gmGCRoot& other) : gmGCRootBase() { Assign(other.m_object, other.m_machine); }
  gmGCRoot& operator=(const gmGCRoot& other)
  {
    if (this != &other) Assign(other.m_object, other.m_machine);
    return *this;
  }

  void Set(T* object, gmMachine* machine) { Assign(object, machine); }
  void Reset() { Release(); }

  T* Get() const { return static_cast<T*>(m_object); }
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
};
