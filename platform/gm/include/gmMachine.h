// gmMachine: one script machine: its heap and collector, interned strings, globals, type
// records, threads and scheduler, log and callbacks. Several machines may live at once; they
// share nothing. A machine is not thread-safe: one OS thread at a time uses it.
// This header is the umbrella a host includes.
#pragma once

#include "gmCall.h"
#include "gmCompile.h"
#include "gmConfig.h"
#include "gmDebugger.h"
#include "gmFunctionObject.h"
#include "gmGarbageCollector.h"
#include "gmGCRoot.h"
#include "gmLog.h"
#include "gmObject.h"
#include "gmOperators.h"
#include "gmStream.h"
#include "gmStreamBuffer.h"
#include "gmStringObject.h"
#include "gmTableObject.h"
#include "gmThread.h"
#include "gmUserObject.h"
#include "gmVariable.h"

struct gmMachineImpl;

typedef bool (*gmMachineCallback)(gmMachine* machine, gmMachineCommand command, const void* data);
typedef void (*gmPrintCallback)(gmMachine* machine, const char* text);

class gmMachine
{
public:
  // Registers types 0-6 and binds the machine library.
  gmMachine();
  // Ends all threads without running script, runs each remaining user object's destruct once
  // (allocation order, null m_user skipped), empties every gmGCRoot and frees everything.
  ~gmMachine();
  gmMachine(const gmMachine&) = delete;
  gmMachine& operator=(const gmMachine&) = delete;

  // Whether compiles write debug data (function names, lines, locals).
  void SetDebugMode(bool on);
  bool GetDebugMode() const;

  // Callbacks. The machine callback's answer is ignored.
  void SetMachineCallback(gmMachineCallback callback);
  gmMachineCallback GetMachineCallback() const;
  // One call per print; null restores the default (stdout, one line per text).
  void SetPrintCallback(gmPrintCallback callback);
  // Sends text to the print callback.
  void Print(const char* text);
  void SetUserData(void* data);
  void* GetUserData() const;

  // Types. User types are numbered 7, 8, ... in call order.
  int CreateUserType(const char* name);
  // Only native handlers (fn must be null) on user types; false when refused.
  bool RegisterTypeOperator(int type, gmOperator op, gmFunctionObject* fn, gmOperatorFunction native);
  // The type's method library (natives found by member reads, after get-dot).
  bool RegisterTypeLibrary(int type, const gmFunctionEntry* entries, int count);
  // Globals, or members of the global table of that name (made when missing).
  bool RegisterLibrary(const gmFunctionEntry* entries, int count, const char* table = nullptr);
  // For GM_TABLE only the text hook is taken; a null hook keeps the machine's own.
  bool RegisterUserCallbacks(int type, gmGCTraceCallback trace, gmGCDestructCallback destruct,
                             gmAsStringCallback asString = nullptr);
  // Bytes each object of the type holds outside the machine, counted in its memory use.
  void SetUserTypeExternalSize(int type, int bytes);
  // "null", "int", "float", "string", "table", "function", "gmState", the user names, or "?".
  const char* GetTypeName(int type) const;
  int GetNumTypes() const;
  // The text hook installed for a type (null when it has none).
  gmAsStringCallback GetAsStringCallback(int type) const;

  // Objects. What C++ allocates stays rooted until the C++ frame that made it returns (a
  // native call, an engine-initiated run, or the next Execute); hold what is kept longer.
  gmTableObject* GetGlobals();
  gmStringObject* AllocStringObject(const char* text, int len = -1);
  gmTableObject* AllocTableObject();
  gmUserObject* AllocUserObject(void* user, int type);
  gmFunctionObject* AllocNativeFunction(gmCFunction function, const char* name = nullptr,
                                        const void* userData = nullptr);
  // Counted holds on any object; a remove without holds does nothing.
  void AddCPPOwnedGMObject(gmObject* object);
  void RemoveCPPOwnedGMObject(gmObject* object);
  int GetHoldCount(gmObject* object) const;

  // Running. One step: advance the clock by ms, run every thread due; returns the live count.
  int Execute(gmuint32 ms);
  // A new thread runs fn with this = thisVar (null when not given). With now it runs at once to
  // its end or first wait and result gets the return value (null if it did not end); otherwise
  // it is queued. Returns the state, or -1 (with a log entry) when no thread was made.
  int ExecuteFunction(gmFunctionObject* fn, int* id, bool now, const gmVariable* thisVar = nullptr,
                      gmVariable* result = nullptr);
  // Queues a call of fn with this = thisVar and count arguments, as a hand-built call's
  // Sys_Queue does: it joins the end of the current pass, or the next step outside one, and runs
  // on a thread of its own, made when the pass reaches it. False (nothing queued) without fn.
  bool QueueCall(gmFunctionObject* fn, const gmVariable& thisVar, const gmVariable* args, int count);
  // Validates the library in the stream (its whole content) and runs its root function like
  // ExecuteFunction; file labels messages. A refused library logs
  // "invalid script library: <reason>" and returns -1.
  int ExecuteLib(gmStream& stream, int* id, bool now, const char* file = nullptr,
                 const gmVariable* thisVar = nullptr, gmVariable* result = nullptr);
  // The validated library's root function (rooted like an allocation), or null.
  gmFunctionObject* BindLib(gmStream& stream, const char* file = nullptr);

  // Compiles source into a library written at out's cursor; returns the error count. Errors go
  // to the log and nothing is written.
  int CompileStringToLib(const char* source, gmStream& out);
  // Line of the last compile error (0 after a success).
  int GetCompileLine() const;

  gmLog& GetLog();

  // Stopping. The only call another OS thread may make while the machine runs (a host's watcher
  // when script never yields): the running script ends at its next safe point (a loop's
  // back-edge or a call) with one log entry and the stop command, and every later run, step or
  // call returns at once without running script. It cannot be taken back.
  void RequestStop();
  bool StopRequested() const;

  // Threads and clock.
  gmThread* CreateThread(int* id = nullptr);
  // Ends the thread with that id; false when there is none.
  bool KillThread(int id);
  gmThread* GetThread(int id) const;
  gmint64 GetTime() const;
  int GetThreadCount() const;

  // Collector.
  gmGarbageCollector* GetGC();
  // Runs a full cycle (full) or one bounded step; true when a cycle ended.
  bool CollectGarbage(bool full = false);
  int GetCurrentMemoryUsage() const;
  void SetDesiredMemoryUsageHard(int bytes);
  void SetDesiredMemoryUsageSoft(int bytes);
  int GetDesiredMemoryUsageHard() const;
  int GetDesiredMemoryUsageSoft() const;
  void SetAutoMemoryUsage(bool on);
  // A full collection at every safe point and every Execute.
  void SetCollectorStress(bool on);

  // The machine's inside, for its own sources and white-box tests.
  gmMachineImpl* GetImpl() const { return m_impl; }

public: // the machine's own state and helpers: hosts use only what is above
  gmMachineImpl* m_impl;
};
