// The desktop's run loop and accelerometer, turned with times of the test: timers tick one
// interval after their last scheduled tick and drop what they missed, callbacks posted from any
// thread run at the next turn in order, and the accelerometer's readings rest, tilt and shake.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "desktop/accelerometer.h"
#include "desktop/run_loop.h"

namespace {

TEST(RunLoop, TimersTickOnTheirScheduleAndDropMissedTicks) {
    desktop::RunLoop loop;
    std::vector<double> ticks;
    double now = 100;
    int const timer = loop.AddTimer(0.5, [&] { ticks.push_back(now); }, now);
    EXPECT_DOUBLE_EQ(loop.WaitTime(now), 0.5);
    loop.RunDue(100.4);
    EXPECT_TRUE(ticks.empty());
    now = 100.5;
    loop.RunDue(now);
    ASSERT_EQ(ticks.size(), 1u);
    // Late by three intervals: one tick, and the next one stays on the schedule.
    now = 102.2;
    loop.RunDue(now);
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(loop.WaitTime(now), 0.3, 1e-9);
    now = 102.5;
    loop.RunDue(now);
    EXPECT_EQ(ticks.size(), 3u);

    // A new interval starts from now; a removed timer never ticks again.
    loop.SetInterval(timer, 2, now);
    loop.RunDue(103);
    EXPECT_EQ(ticks.size(), 3u);
    loop.RunDue(104.5);
    EXPECT_EQ(ticks.size(), 4u);
    loop.RemoveTimer(timer);
    EXPECT_FALSE(loop.HasTimer(timer));
    loop.RunDue(200);
    EXPECT_EQ(ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(loop.WaitTime(200), 1.0);
}

TEST(RunLoop, ATickMayChangeTheTimers) {
    desktop::RunLoop loop;
    int first = 0, second = 0;
    int secondTimer = 0;
    int const firstTimer = loop.AddTimer(1, [&] {
        ++first;
        loop.RemoveTimer(secondTimer);
        loop.RemoveTimer(firstTimer);
        loop.AddTimer(1, [&] { ++second; }, 10);
    }, 0);
    secondTimer = loop.AddTimer(1, [&] { second += 100; }, 0);
    loop.RunDue(1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    loop.RunDue(11);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(RunLoop, PostedCallbacksRunAtTheNextTurnInOrder) {
    desktop::RunLoop loop;
    std::vector<int> order;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) loop.Post([&order, i] { order.push_back(i); });
    });
    other.join();
    loop.Post([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    loop.RunDue(0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    loop.RunDue(0);
    EXPECT_EQ(order.size(), 4u);
}

TEST(Accelerometer, RestsTiltsGentlyAndShakesOnce) {
    desktop::Accelerometer device;
    double x, y, z;
    device.Read(x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(z, 0);

    // At 60 readings a second the shell's shake threshold is 10 / 60 g squared.
    double const threshold = 10.0 / 60.0;
    auto readings = [&](int count) {
        int shakes = 0;
        double px = x, py = y, pz = z;
        for (int i = 0; i < count; ++i) {
            device.Read(x, y, z);
            if ((x - px) * (x - px) + (y - py) * (y - py) + (z - pz) * (z - pz) > threshold) ++shakes;
            px = x;
            py = y;
            pz = z;
        }
        return shakes;
    };
    device.Tilt(0, 0.5);
    EXPECT_EQ(readings(30), 0);
    EXPECT_NEAR(y, -0.5, 1e-9);
    device.Level();
    EXPECT_EQ(readings(30), 0);
    EXPECT_NEAR(y, -1, 1e-9);
    device.Shake();
    EXPECT_EQ(readings(30), 1);
    EXPECT_NEAR(x, 0, 1e-9);
}

}  // namespace
