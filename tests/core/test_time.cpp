// The core's time source: the virtual clock that tests use moves only when somebody sleeps, by
// the requested time rounded up to whole microseconds and at least one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/qv_time.h"

namespace {

TEST(TimeTest, VirtualClockAdvancesByEachSleepRoundedUpToAMicrosecond) {
    struct Case {
        double seconds;
        double advance;
    };
    Case const cases[] = {
        {0.0015, 0.0015},
        {0.0000004, 0.000001},
        {0.0, 0.000001},
        {-3.0, 0.000001},
        {std::numeric_limits<double>::quiet_NaN(), 0.000001},
        {1.0 / 60.0, 0.016667},
    };
    qv::UseVirtualClock(10.0);
    EXPECT_EQ(10.0, qv::Now());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.seconds);
        double before = qv::Now();
        qv::Sleep(c.seconds);
        EXPECT_NEAR(c.advance, qv::Now() - before, 1e-9);
    }
    EXPECT_EQ(6ul, qv::VirtualSleepCount());
    qv::UseRealClock();
    EXPECT_GT(qv::Now(), 1e9);
}

}  // namespace
