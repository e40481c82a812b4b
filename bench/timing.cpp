/*
 * Reads the calling thread's CPU clock and finds medians by sorting a copy, leaving the caller's
 * order alone.
 */
#include "timing.h"

#include <time.h>

#include <algorithm>

namespace qv_bench {

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace qv_bench
