#pragma once
// qv_thread: a detached POSIX thread with a parameter queue and two flags, run (the owner wants
// the body to keep going) and alive (the body has not returned). Its owner embeds it and learns
// that the body ended from isAlive(); nothing joins. The flags are shared by the owner's thread
// and the body; the queue is filled by the owner only while the thread is not alive.
// qv_critical_section: the engine's mutex, initialised and destroyed explicitly by its owner.

#include <pthread.h>

#include <atomic>
#include <deque>

class qv_critical_section {
public:
    int Init();
    void Enter();
    void Leave();
    void Delete();

private:
    pthread_mutex_t m_mutex;
};

class qv_thread {
public:
    qv_thread();
    ~qv_thread();
    qv_thread(qv_thread const&) = delete;
    qv_thread& operator=(qv_thread const&) = delete;

    // The body receives this qv_thread.
    void Init(void (*body)(void*));
    void AddParam(void* parameter);
    // The oldest queued value; null when none is left.
    void* GetParam();
    // 0 when the thread runs; otherwise pthread_create's error, with run and alive cleared.
    int Start();
    bool isRun();
    bool isAlive();
    void SetRunning(bool run);

private:
    static void* ThreadBody(void* thread);
    void PrepareAttributes();

    std::deque<void*> m_params;
    std::atomic<bool> m_run;
    std::atomic<bool> m_alive;
    qv_critical_section m_lock;
    void (*m_body)(void*);
    pthread_attr_t m_attributes;
    bool m_attributesReady;
    pthread_t m_handle;
};
