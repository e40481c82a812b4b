#include "core/qv_scr_object.h"

#include <atomic>

#include <desktop/device.h>

#include "core/qv_project.h"
#include "core/qv_script.h"
#include "core/qv_time.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_log.h"
#include "data/qv_dat_script.h"
#include "data/qv_data.h"
#include "network/qv_network.h"

namespace {

// Time between two passes of the network service while a failed update waits for new code:
// one frame of the running project (1/MaxFPS), or 1/60 s when there is no project or its rate
// sets no cap (0, negative or NaN).
double WaitInterval() {
    qv_project* project = qv::projects ? qv::projects->Get(0u) : nullptr;
    float fps = project ? project->Clock().MaxFPS() : 0.0f;
    return fps > 0 ? 1.0 / static_cast<double>(fps) : 1.0 / 60.0;
}

bool EngineRunning() { return qv::data.UpdateThread().isRun(); }

// Why a per-frame update did not run to its end, for the log line that reports it.
char const* FailureReason(int state) {
    switch (state) {
    case gmThread::SLEEPING: return " (it slept)";
    case gmThread::BLOCKED: return " (it blocked)";
    case gmThread::RUNNING: return " (it yielded)";
    default: return " (script error)";
    }
}

std::atomic<unsigned long> g_nameEpoch{1};

}  // namespace

unsigned long qv_scr_object::s_liveGeneration = 0;

qv_scr_object::qv_scr_object()
    : m_deletePending(false), m_engineOwned(true), m_resume(false), m_nameIndexed(false),
      m_updateFunction(nullptr), m_user(nullptr), m_table(nullptr), m_updateGeneration(0),
      m_userGeneration(0), m_tableGeneration(0) {}

qv_scr_object::~qv_scr_object() {
    if (Current(m_userGeneration) && m_user) m_user->m_user = nullptr;
}

void qv_scr_object::LiveUpdate(qv_dat_code*) {}

int qv_scr_object::Create(qv_scr_object*) { return 1; }

void qv_scr_object::Name(qv_string const& name) {
    if (m_nameIndexed && m_name.Hash() != name.Hash())
        g_nameEpoch.fetch_add(1, std::memory_order_relaxed);
    m_name = name;
}

unsigned long qv_scr_object::NameEpoch() { return g_nameEpoch.load(std::memory_order_relaxed); }

// The pointers stay, as the collector may still free the objects only once scripts drop them;
// the user object forgets this object so that scripts holding it reach nothing.
void qv_scr_object::Delete() {
    if (!_qv_script) return;
    if (Current(m_userGeneration) && m_user) m_user->m_user = nullptr;
    if (!m_holds) return;
    if (m_engineOwned) {
        m_holds->user.Reset();
        m_holds->table.Reset();
    }
    m_holds->update.Reset();
}

gmTableObject* qv_scr_object::MakeTable() {
    gmMachine* machine = _qv_script->Machine();
    m_table = machine->AllocTableObject();
    m_tableGeneration = qv_script::Generation();
    if (m_engineOwned) Holds().table.Set(m_table, machine);
    return m_table;
}

gmUserObject* qv_scr_object::MakeUser() {
    gmMachine* machine = _qv_script->Machine();
    m_user = machine->AllocUserObject(this, TypeID());
    m_userGeneration = qv_script::Generation();
    if (m_engineOwned) Holds().user.Set(m_user, machine);
    return m_user;
}

void qv_scr_object::SetVariable(gmVariable& key, gmVariable& value) {
    Table()->Set(_qv_script->Machine(), key, value);
}

void qv_scr_object::LoadTableData(gmTableObject* table) {
    if (!table) return;
    gmMachine* machine = _qv_script->Machine();
    if (!Current(m_tableGeneration)) {
        m_table = table->Duplicate(machine);
        m_tableGeneration = qv_script::Generation();
        if (m_engineOwned) Holds().table.Set(m_table, machine);
        return;
    }
    gmTableIterator it;
    for (gmTableNode* node = table->GetFirst(it); node; node = table->GetNext(it)) {
        if (node->m_key.IsNull()) continue;
        m_table->Set(machine, node->m_key, node->m_value);
    }
}

// The block's library is bound once and run on every object that takes it, so the objects
// share the functions it defines instead of each holding a copy of its code.
void qv_scr_object::LoadCodeData(qv_dat_code* code) {
    if (code && code->HasCode()) {
        gmMachine* machine = _qv_script->Machine();
        if (gmFunctionObject* block = code->Bound(machine)) {
            gmVariable self(User());
            machine->ExecuteFunction(block, nullptr, true, &self);
        }
        _qv_script->HandleErrors();
    }
    RefreshUpdateFunc();
}

void qv_scr_object::LoadScriptData(qv_dat_script* script) {
    if (!script || !script->Stream() || script->Stream()->GetSize() == 0) return;
    gmVariable self(User());
    char const* name = script->Name();
    _qv_script->Machine()->ExecuteLib(*script->Stream(), nullptr, true, name ? name : "", &self);
    _qv_script->HandleErrors();
}

void qv_scr_object::UpdateFunc(gmStringObject* name) {
    if (!name) return;
    gmVariable value = Table()->Get(gmVariable(name));
    if (!value.IsFunction()) return;
    m_updateFunction = value.GetFunctionObjectSafe();
    m_updateGeneration = qv_script::Generation();
    holds& h = Holds();
    h.update.Set(m_updateFunction, _qv_script->Machine());
    h.updateName = qv_string(name->GetString(), name->GetLength());
}

// A function stored directly is held, as the collector cannot see this field.
void qv_scr_object::UpdateFunc(gmFunctionObject* function) {
    m_updateFunction = function;
    m_updateGeneration = function ? qv_script::Generation() : 0;
    if (function) {
        Holds().update.Set(function, _qv_script->Machine());
    } else if (m_holds) {
        m_holds->update.Reset();
    }
    if (m_holds) m_holds->updateName.Set("", 0);
}

void qv_scr_object::RefreshUpdateFunc() {
    if (!m_holds || m_holds->updateName.Size() == 0) return;
    gmMachine* machine = _qv_script->Machine();
    char const* text = m_holds->updateName;
    gmVariable value = text ? Table()->Get(machine, text) : gmVariable();
    if (value.IsFunction()) {
        m_updateFunction = value.GetFunctionObjectSafe();
        m_updateGeneration = qv_script::Generation();
        m_holds->update.Set(m_updateFunction, machine);
    } else {
        m_holds->updateName.Set("", 0);
        m_updateFunction = nullptr;
        m_updateGeneration = 0;
        m_holds->update.Reset();
    }
}

qv_string const& qv_scr_object::UpdateFunctionName() const {
    return m_holds ? m_holds->updateName : qv::NULLstring;
}

// A failed run (an error, or a thread still alive) is logged and its thread ended. With live
// code on, the frame then waits for new code, serving the network between passes, and runs the
// update again; it gives up when the engine stops or when there is no network to wait on.
void qv_scr_object::Update() {
    for (;;) {
        gmFunctionObject* function = UpdateFunction();
        if (!function) return;
        gmMachine* machine = _qv_script->Machine();
        int id = 0;
        gmVariable self(User());
        int state = machine->ExecuteFunction(function, &id, true, &self);
        if (state == gmThread::KILLED) return;
        if (id) machine->KillThread(id);
        _qv_script->HandleErrors();
        m_resume = false;
        char const* reason = FailureReason(state);
        if (!desktop::LiveCode()) {
            qv::LogWrite(qv_string("script update failed: ") + m_name + reason + "\n");
            return;
        }
        if (!qv::network) {
            qv::LogWrite(
                qv_string("script update failed, no network service to wait for new code: ") +
                m_name + reason + "\n");
            return;
        }
        qv::LogWrite(qv_string("script update failed, waiting for new code: ") + m_name + reason +
                     "\n");
        while (!m_resume) {
            if (!EngineRunning() || !qv::network) return;
            qv::network->Update();
            if (m_resume) break;
            qv::Sleep(WaitInterval());
        }
    }
}

int qv_scr_object::ExecuteFunction(gmFunctionObject* function, gmVariable* result, int count,
                                   gmUserObject** arguments, bool queue) {
    if (!function) return 0;
    gmMachine* machine = _qv_script->Machine();
    // A queued call gets its thread when the script step reaches it. The arguments are pushed as
    // a thread pushes user objects: a missing one, or one without a user type, is null.
    if (queue && count >= 0 && count <= kQueuedArguments) {
        gmVariable values[kQueuedArguments];
        for (int i = 0; i < count; ++i) {
            gmUserObject* argument = arguments[i];
            if (argument && argument->GetType() >= GM_USER)
                values[i] = gmVariable(argument->GetType(), argument);
        }
        gmUserObject* self = User();
        gmVariable const thisVar = self && self->GetType() >= GM_USER
                                       ? gmVariable(self->GetType(), self)
                                       : gmVariable();
        machine->QueueCall(function, thisVar, values, count);
        _qv_script->HandleErrors();
        return 1;
    }
    gmThread* thread = machine->CreateThread(nullptr);
    if (!thread) {
        _qv_script->HandleErrors();
        return 0;
    }
    thread->PushUser(User());
    thread->PushFunction(function);
    for (int i = 0; i < count; ++i) thread->PushUser(arguments[i]);
    if (thread->PushStackFrame(count)) {
        if (queue)
            thread->Sys_Queue();
        else
            thread->Sys_Execute(result);
    }
    _qv_script->HandleErrors();
    return 1;
}

int qv_scr_object::ExecuteFunction(gmStringObject* name, gmVariable* result, int count,
                                   gmUserObject** arguments, bool queue) {
    if (!name) return 0;
    gmVariable value = Table()->Get(gmVariable(name));
    if (!value.IsFunction()) return 0;
    return ExecuteFunction(value.GetFunctionObjectSafe(), result, count, arguments, queue);
}

// An empty text counts as one that compiles to nothing, although our compiler makes a library
// of it.
int qv_scr_object::ExecuteString(qv_string& text, gmVariable& result, bool queue) {
    if (text.Size() == 0) return 0;
    qv_dat_code code(nullptr, nullptr);
    code.Load(text);
    if (!code.HasCode()) return 0;
    gmFunctionObject* function = _qv_script->Machine()->BindLib(*code.Stream());
    _qv_script->HandleErrors();
    if (!function) return 0;
    return ExecuteFunction(function, &result, 0, nullptr, queue);
}

int qv_scr_object::CallFunction(char const* name, gmVariable* result,
                                std::list<gmVariable>* arguments, bool queue) {
    if (!name) return 0;
    gmVariable value = Table()->Get(_qv_script->Machine(), name);
    if (!value.IsFunction()) return 0;
    if (!arguments || arguments->empty())
        return ExecuteFunction(value.GetFunctionObjectSafe(), result, 0, nullptr, queue);
    gmCall call;
    if (!call.BeginFunction(_qv_script->Machine(), value.GetFunctionObjectSafe(),
                            gmVariable(User()), queue))
        return 0;
    for (gmVariable const& argument : *arguments) call.AddParam(argument);
    call.End();
    if (result && !queue) *result = call.GetReturnedVariable();
    _qv_script->HandleErrors();
    return 1;
}

int qv_scr_object::RunCall(gmFunctionObject* function, gmVariable* result,
                           gmVariable const* argument, bool queue) {
    gmCall call;
    if (!call.BeginFunction(_qv_script->Machine(), function, gmVariable(User()), queue)) {
        _qv_script->HandleErrors();
        return 0;
    }
    if (argument) call.AddParam(*argument);
    call.End();
    if (result) *result = call.GetReturnedVariable();
    _qv_script->HandleErrors();
    return 1;
}

int qv_scr_object::CallFunction(char const* name, gmVariable& result, gmUserObject* argument,
                                bool queue) {
    gmVariable value = name ? Table()->Get(_qv_script->Machine(), name) : gmVariable();
    if (!value.IsFunction()) return 0;
    gmVariable param(argument);
    return RunCall(value.GetFunctionObjectSafe(), &result, &param, queue);
}

int qv_scr_object::CallFunction(char const* name, gmVariable& result, gmTableObject* argument,
                                bool queue) {
    gmVariable value = name ? Table()->Get(_qv_script->Machine(), name) : gmVariable();
    if (!value.IsFunction()) return 0;
    gmVariable param(argument);
    return RunCall(value.GetFunctionObjectSafe(), &result, &param, queue);
}

int qv_scr_object::CallFunction(char const* name, gmVariable& result, gmVariable& argument,
                                bool queue) {
    gmVariable value = name ? Table()->Get(_qv_script->Machine(), name) : gmVariable();
    if (!value.IsFunction()) return 0;
    return RunCall(value.GetFunctionObjectSafe(), &result, &argument, queue);
}
