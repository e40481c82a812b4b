#pragma once
// The test-only call recorder: engine parts whose call order a test must see report each call
// here by name. The recorder is null outside tests, so recording costs one test of a pointer.
// Set and read on the thread that runs the engine frame.

namespace qv {

typedef void (*recorder_function)(char const* call);

// Null unless a test installs one.
extern recorder_function recorder;

// Hands the call's name to the recorder when one is installed.
inline void Record(char const* call) {
    if (recorder) recorder(call);
}

}  // namespace qv
