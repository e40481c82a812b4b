#include "core/qv_script.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include <gmMathLib.h>

#include "data/qv_dat_log.h"
#include "data/qv_data.h"
#include "script/qv_scr_types.h"

qv_script* _qv_script = nullptr;

namespace {

// Texts of values and nested tables are each taken through a buffer of this size.
int const kPieceBuffer = 1024;
// Tables nested deeper than this are shown as "{...}", so a table holding itself ends.
int const kMaxTableDepth = 32;

unsigned long g_lastGeneration = 0;

// The machine that a stop request reaches. Plain values without destructors, so a request made
// while the process exits finds them intact; the pointer is cleared under the lock before its
// machine is destroyed.
pthread_mutex_t g_stopLock = PTHREAD_MUTEX_INITIALIZER;
gmMachine* g_stoppable = nullptr;
std::atomic<bool> g_stopRequested{false};

void Stoppable(gmMachine* machine) {
    pthread_mutex_lock(&g_stopLock);
    g_stoppable = machine;
    if (machine && g_stopRequested.load()) machine->RequestStop();
    pthread_mutex_unlock(&g_stopLock);
}

void NotStoppable(gmMachine* machine) {
    pthread_mutex_lock(&g_stopLock);
    if (g_stoppable == machine) g_stoppable = nullptr;
    pthread_mutex_unlock(&g_stopLock);
}

// The host stops being current before its machine goes, so that objects the machine's teardown
// destroys (vectors) already see their script references as stale.
void Release(qv_script* host, gmMachine*& machine) {
    if (_qv_script == host) {
        _qv_script = nullptr;
        qv_scr_object::LiveGeneration(0);
    }
    NotStoppable(machine);
    delete machine;
    machine = nullptr;
}

bool MachineCallback(gmMachine* machine, gmMachineCommand command, const void*) {
    if (command == MC_THREAD_EXCEPTION || command == MC_THREAD_STOPPED) {
        if (qv_script* host = static_cast<qv_script*>(machine->GetUserData())) host->HandleErrors();
    }
    return false;
}

// Each print is one log line: a text without a line end of its own is given one.
void PrintCallback(gmMachine*, const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        qv::LogWrite(qv_string(text));
    else
        qv::LogWrite(qv_string(text) + "\n");
}

void TableText(gmMachine* machine, gmTableObject* table, char* buffer, int length, int depth) {
    if (length <= 0) return;
    std::memset(buffer, 0, size_t(length));
    if (length < 3) return;
    if (depth >= kMaxTableDepth) {
        qv::LogWrite(qv_string("table text: tables nested too deep\n"));
        std::strncpy(buffer, length > 5 ? "{...}" : "{}", size_t(length - 1));
        return;
    }
    buffer[0] = '{';
    int used = 1;
    int left = length - 2;
    gmTableIterator it;
    for (gmTableNode* node = table->GetFirst(it); node; node = table->GetNext(it)) {
        std::string piece;
        char text[kPieceBuffer];
        if (node->m_key.IsString()) {
            piece += node->m_key.AsString(machine, text, kPieceBuffer);
            piece += '=';
        }
        gmVariable const& value = node->m_value;
        if (value.IsTable()) {
            TableText(machine, value.GetTableObjectSafe(), text, kPieceBuffer, depth + 1);
            piece += text;
        } else if (value.IsString()) {
            piece += '"';
            piece += value.AsString(machine, text, kPieceBuffer);
            piece += '"';
        } else {
            piece += value.AsString(machine, text, kPieceBuffer);
        }
        piece += ',';
        left -= int(piece.size());
        if (left < 1) break;
        std::memcpy(buffer + used, piece.data(), piece.size());
        used += int(piece.size());
    }
    buffer[used] = '}';
}

}  // namespace

qv_script::qv_script() : m_machine(nullptr), m_generation(++g_lastGeneration) {
    _qv_script = this;
    qv_scr_object::LiveGeneration(m_generation);
    m_machine = new gmMachine();
    m_machine->SetDebugMode(false);
    m_machine->SetUserData(this);
    m_machine->SetMachineCallback(MachineCallback);
    m_machine->SetPrintCallback(PrintCallback);
    m_machine->RegisterUserCallbacks(GM_TABLE, nullptr, nullptr, TableToText);
    gmBindMathLib(m_machine);
    for (qv::script_type const& type : qv::kScriptTypes) {
        int number = type.init(m_machine);
        if (number != type.number)
            qv::LogWrite(qv_string("script type ") + type.name + " got number " + number +
                         " instead of " + type.number + "\n");
    }
    // The data root's one user object, so that every way scripts reach the root yields the same.
    m_machine->GetGlobals()->Set(m_machine, "Data", gmVariable(qv::data.User()));
    Stoppable(m_machine);
}

// A host whose Delete() was never called still frees its machine.
qv_script::~qv_script() { Release(this, m_machine); }

namespace qv {

void RequestScriptStop() {
    pthread_mutex_lock(&g_stopLock);
    g_stopRequested = true;
    if (g_stoppable) g_stoppable->RequestStop();
    pthread_mutex_unlock(&g_stopLock);
}

}  // namespace qv

unsigned long qv_script::Generation() { return qv_scr_object::LiveGeneration(); }

int qv_script::Create(qv_scr_object* owner) {
    qv_pro_object::Create(owner);
    return 1;
}

void qv_script::Delete() {
    qv_scr_object::Delete();
    Release(this, m_machine);
}

void qv_script::Update() {
    if (m_machine && m_machine->Execute(1) != 0) HandleErrors();
}

void qv_script::HandleErrors() {
    if (!m_machine) return;
    gmLog& log = m_machine->GetLog();
    // Called after every call the engine makes, which almost never logs anything.
    if (log.GetCount() == 0) return;
    qv::LogEntries(log);
    log.Reset();
}

int qv_script::ExecuteFunction(gmFunctionObject* function, gmVariable* self, bool now) {
    if (!function) {
        HandleErrors();
        return 0;
    }
    m_machine->ExecuteFunction(function, nullptr, now, self);
    return 1;
}

int qv_script::CompileFile(char const*) { return 0; }

int qv_script::ExecuteByteCodeFile(char const*) { return 0; }

int qv_script::ExecuteFile(char const*, bool) { return 0; }

void qv_script::TableToText(gmMachine* machine, gmObject* table, char* buffer, int length) {
    if (!table || table->GetType() != GM_TABLE) {
        if (length > 0) buffer[0] = 0;
        return;
    }
    TableText(machine, static_cast<gmTableObject*>(table), buffer, length, 0);
}
