#pragma once
// Timing figures shared by the benches: the CPU time of the calling thread (time spent waiting
// for a core on a shared machine counts against neither side of a comparison) and the median of
// a set of rounds. Any thread.

#include <vector>

namespace qv_bench {

// The CPU time of this thread, in seconds.
double ThreadSeconds();

// The middle value of a non-empty set (the upper one of an even count).
double Median(std::vector<double> values);

}  // namespace qv_bench
