/*
 * Now and Sleep forward to two function pointers that start out at the system clock and nanosleep.
 * The virtual pair shares one microsecond counter: its sleep advances the counter, counts the
 * call, then runs the hook on the sleeping thread. The pointers are stored one after the other, so
 * a swap is not atomic as a pair.
 */
#include "core/qv_time.h"

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cmath>

namespace {

double RealNow() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) / 1000000.0;
}

void RealSleep(double seconds) {
    if (!(seconds > 0.0) || !std::isfinite(seconds)) return;
    timespec ts;
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec > 999999999L) ts.tv_nsec = 999999999L;
    // When a signal interrupts it, nanosleep leaves the remaining time in ts, so the next pass
    // sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// Virtual time in whole microseconds, so repeated small sleeps add up exactly.
std::atomic<long long> g_virtualMicros{0};
std::atomic<unsigned long> g_virtualSleeps{0};
std::atomic<qv::time_sleep_hook> g_sleepHook{nullptr};

double VirtualNow() { return double(g_virtualMicros.load()) / 1000000.0; }

void VirtualSleep(double seconds) {
    long long micros = 1;
    if (seconds > 0.0 && std::isfinite(seconds)) {
        double wanted = std::ceil(seconds * 1000000.0);
        // A request of 2.5 us adds 3; the cap keeps the conversion to long long in range.
        micros = wanted < 1.0 ? 1 : wanted > 1e15 ? 1000000000000000LL : (long long)wanted;
    }
    g_virtualMicros += micros;
    ++g_virtualSleeps;
    if (qv::time_sleep_hook hook = g_sleepHook.load()) hook(VirtualNow());
}

std::atomic<qv::time_now_function> g_now{RealNow};
std::atomic<qv::time_sleep_function> g_sleep{RealSleep};

}  // namespace

namespace qv {

double Now() { return g_now.load()(); }

void Sleep(double seconds) { g_sleep.load()(seconds); }

void SetTimeSource(time_now_function now, time_sleep_function sleep) {
    g_now = now ? now : RealNow;
    g_sleep = sleep ? sleep : RealSleep;
}

// A hook set earlier stays installed here, whereas UseRealClock clears it.
void UseVirtualClock(double start) {
    g_virtualMicros = (long long)std::llround(start * 1000000.0);
    g_virtualSleeps = 0;
    SetTimeSource(VirtualNow, VirtualSleep);
}

void UseRealClock() {
    SetTimeSource(nullptr, nullptr);
    g_sleepHook = nullptr;
}

void SetVirtualSleepHook(time_sleep_hook hook) { g_sleepHook = hook; }

unsigned long VirtualSleepCount() { return g_virtualSleeps.load(); }

}  // namespace qv
