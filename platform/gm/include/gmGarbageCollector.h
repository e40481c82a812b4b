// gmGarbageCollector: the machine's tri-colour mark-and-sweep collector, as trace hooks and
// hosts see it. Trace hooks mark what a user object references with Mark; C++ code that
// stores a reference into a collected object while a cycle runs tells the collector with
// WriteBarrier. Owned by its gmMachine; used on the machine's thread only.
#pragma once

#include "gmConfig.h"
#include "gmVariable.h"

class gmObject;
class gmMachine;
struct gmHeap;

class gmGarbageCollector
{
public:
  // Marks an object reachable (null is ignored). Cheap when already marked.
  void Mark(gmObject* object);
  void Mark(const gmVariable& value)
  {
    if (value.m_type >= GM_STRING) Mark(value.m_value.m_ref);
  }
  // holder now references held: keeps held alive through the current cycle.
  void WriteBarrier(gmObject* holder, gmObject* held);

  gmMachine* GetMachine() const { return m_machine; }

public: // the machine's own state and helpers: hosts use only what is above
  explicit gmGarbageCollector(gmMachine* machine) : m_machine(machine), m_heap(nullptr) {}

  gmMachine* m_machine;
  gmHeap* m_heap;
};

// Hooks of a user type.
class gmUserObject;
typedef bool (*gmGCTraceCallback)(gmMachine* machine, gmUserObject* object, gmGarbageCollector* gc,
                                  int workLeftToDo, int& workDone);
typedef void (*gmGCDestructCallback)(gmMachine* machine, gmUserObject* object);
typedef void (*gmAsStringCallback)(gmMachine* machine, gmObject* object, char* buffer, int size);
