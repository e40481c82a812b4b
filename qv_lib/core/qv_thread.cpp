#include "core/qv_thread.h"

#include <cassert>

int qv_critical_section::Init() {
    pthread_mutex_init(&m_mutex, nullptr);
    return 1;
}

void qv_critical_section::Enter() { pthread_mutex_lock(&m_mutex); }

void qv_critical_section::Leave() { pthread_mutex_unlock(&m_mutex); }

void qv_critical_section::Delete() { pthread_mutex_destroy(&m_mutex); }

qv_thread::qv_thread()
    : m_run(false), m_alive(false), m_body(nullptr), m_attributesReady(false), m_handle() {
    m_lock.Init();
}

qv_thread::~qv_thread() {
    if (m_attributesReady) pthread_attr_destroy(&m_attributes);
    m_lock.Delete();
}

void qv_thread::PrepareAttributes() {
    if (m_attributesReady) return;
    int returnVal = pthread_attr_init(&m_attributes);
    assert(!returnVal);
    returnVal = pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_DETACHED);
    assert(!returnVal);
    (void)returnVal;
    m_attributesReady = true;
}

void qv_thread::Init(void (*body)(void*)) {
    m_body = body;
    PrepareAttributes();
    m_lock.Enter();
    m_alive = false;
    m_lock.Leave();
    m_params.clear();
}

void qv_thread::AddParam(void* parameter) { m_params.push_back(parameter); }

void* qv_thread::GetParam() {
    if (m_params.empty()) return nullptr;
    void* parameter = m_params.front();
    m_params.pop_front();
    return parameter;
}

int qv_thread::Start() {
    m_lock.Enter();
    m_run = true;
    m_alive = true;
    m_lock.Leave();
    PrepareAttributes();  // nothing joins: the thread is always detached
    int const error = pthread_create(&m_handle, &m_attributes, &qv_thread::ThreadBody, this);
    if (error != 0) {
        // No body will ever clear alive: an owner waiting for the end would wait forever.
        m_lock.Enter();
        m_run = false;
        m_alive = false;
        m_lock.Leave();
    }
    return error;
}

void* qv_thread::ThreadBody(void* thread) {
    qv_thread* self = static_cast<qv_thread*>(thread);
    if (self->m_body) self->m_body(self);
    // The very last touch of the object (an atomic store, so no unlock follows it): an owner
    // that sees alive false may destroy the thread object at once.
    self->m_alive.store(false);
    return nullptr;
}

bool qv_thread::isRun() {
    m_lock.Enter();
    bool const run = m_run;
    m_lock.Leave();
    return run;
}

bool qv_thread::isAlive() {
    m_lock.Enter();
    bool const alive = m_alive;
    m_lock.Leave();
    return alive;
}

void qv_thread::SetRunning(bool run) {
    m_lock.Enter();
    m_run = run;
    m_lock.Leave();
}
