#pragma once
// The core's process-wide time source and sleeper. Everything in the engine that reads the time
// or blocks for a while (the project clock's pacing, the wait of a failed per-frame update) goes
// through these two functions, so that tests can put a virtual clock in their place and never
// sleep for real. The real source is installed by default; a source is swapped only while no
// other thread reads the time (tests do it before starting anything).

namespace qv {

// The current time in seconds (wall time with microseconds, as a 64-bit float).
double Now();

// Blocks the calling thread for the given number of seconds; 0, negative and non-finite
// durations return at once on the real clock.
void Sleep(double seconds);

typedef double (*time_now_function)();
typedef void (*time_sleep_function)(double seconds);

// Installs a time source and sleeper; a null function puts back the real one.
void SetTimeSource(time_now_function now, time_sleep_function sleep);

// The virtual clock for tests: time stands still until somebody sleeps, and each sleep moves it
// on by the requested time rounded up to whole microseconds, at least 1 us, so a paced loop can
// never spin without time passing. Installing it starts it at `start` seconds.
void UseVirtualClock(double start = 1000.0);
void UseRealClock();

// Called by the virtual clock after each sleep (null: nothing), so a test can act at a given
// point of a wait (for example stop the engine after a few passes).
typedef void (*time_sleep_hook)(double now);
void SetVirtualSleepHook(time_sleep_hook hook);

// Number of sleeps the virtual clock has served since it was installed.
unsigned long VirtualSleepCount();

}  // namespace qv
