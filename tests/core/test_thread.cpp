// qv_thread and qv_critical_section: the parameter queue, the run and alive flags over a body's
// life, a failed start, and mutual exclusion. The bodies are held on gates, never on sleeps.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "core/qv_thread.h"

namespace {

// Waits (without sleeping) until the body has returned.
bool WaitUntilEnded(qv_thread& thread) {
    for (long i = 0; i < 200000000L; ++i) {
        if (!thread.isAlive()) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(qv_thread, ParametersComeOutInTheOrderAdded) {
    qv_thread thread;
    EXPECT_EQ(nullptr, thread.GetParam());
    int a, b, c;
    thread.AddParam(&a);
    thread.AddParam(&b);
    thread.AddParam(&c);
    EXPECT_EQ(&a, thread.GetParam());
    EXPECT_EQ(&b, thread.GetParam());
    EXPECT_EQ(&c, thread.GetParam());
    EXPECT_EQ(nullptr, thread.GetParam());
    // Init empties what an earlier run left.
    thread.AddParam(&a);
    thread.Init([](void*) {});
    EXPECT_EQ(nullptr, thread.GetParam());
}

struct Worker {
    std::promise<void> gate;
    std::shared_future<void> open{gate.get_future().share()};
    std::vector<void*> received;
    void* self = nullptr;
    bool sawRun = false;
};
Worker* g_worker = nullptr;

void WorkerBody(void* thread) {
    qv_thread* self = static_cast<qv_thread*>(thread);
    g_worker->self = thread;
    g_worker->sawRun = self->isRun();
    for (void* p = self->GetParam(); p; p = self->GetParam()) g_worker->received.push_back(p);
    g_worker->open.wait();
}

TEST(qv_thread, AliveFromStartUntilTheBodyReturns) {
    qv_thread thread;
    EXPECT_FALSE(thread.isAlive());
    EXPECT_FALSE(thread.isRun());
    for (int round = 0; round < 2; ++round) {  // a thread object may be started again
        Worker worker;
        g_worker = &worker;
        int first, second;
        thread.Init(&WorkerBody);
        thread.AddParam(&first);
        thread.AddParam(&second);
        ASSERT_EQ(0, thread.Start());
        EXPECT_TRUE(thread.isAlive());
        EXPECT_TRUE(thread.isRun());
        worker.gate.set_value();
        ASSERT_TRUE(WaitUntilEnded(thread));
        EXPECT_EQ(&thread, worker.self);
        EXPECT_TRUE(worker.sawRun);
        EXPECT_EQ((std::vector<void*>{&first, &second}), worker.received);
        EXPECT_TRUE(thread.isRun()) << "only the owner clears run";
        thread.SetRunning(false);
        EXPECT_FALSE(thread.isRun());
    }
    g_worker = nullptr;
}

std::atomic<int> g_loops{0};

void LoopWhileRunning(void* thread) {
    qv_thread* self = static_cast<qv_thread*>(thread);
    while (self->isRun()) {
        ++g_loops;
        std::this_thread::yield();
    }
}

TEST(qv_thread, OwnerStopsALoopingBody) {
    qv_thread thread;
    thread.Init(&LoopWhileRunning);
    ASSERT_EQ(0, thread.Start());
    while (g_loops.load() == 0) std::this_thread::yield();
    thread.SetRunning(false);
    EXPECT_TRUE(WaitUntilEnded(thread));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_UNDER_SANITIZER 1
#endif
#endif

TEST(qv_thread, FailedStartLeavesNothingMarkedAlive) {
#ifdef QV_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizer runtime needs the address space this test takes away";
#else
    // In a child process with no address space left: stacks that earlier threads left in the
    // C library's cache still serve a few starts, so start bodies that never end until one fails.
    pid_t const child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        int const kThreads = 256;
        std::vector<qv_thread> threads(kThreads);
        for (qv_thread& thread : threads) thread.Init([](void*) { pause(); });
        rlimit const none = {0, 0};
        setrlimit(RLIMIT_AS, &none);
        for (qv_thread& thread : threads) {
            if (thread.Start() == 0) continue;
            _exit(!thread.isAlive() && !thread.isRun() ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
#endif
}

TEST(qv_critical_section, KeepsOthersOutWhileEntered) {
    qv_critical_section lock;
    EXPECT_EQ(1, lock.Init());
    long counter = 0;
    auto add = [&] {
        for (int i = 0; i < 20000; ++i) {
            lock.Enter();
            long const seen = counter;
            std::this_thread::yield();
            counter = seen + 1;
            lock.Leave();
        }
    };
    std::thread other(add);
    add();
    other.join();
    EXPECT_EQ(40000, counter);
    lock.Delete();
}

}  // namespace
