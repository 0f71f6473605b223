/*
 * Two clock readings around a 20 ms sleep must lie 19,000 to 2,000,000 apart, which fixes the
 * unit.
 */
#include "base/timeutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(TimeMicroseconds, IsMonotonicAndInMicroseconds) {
    double a = GetTimeMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double b = GetTimeMicroseconds();
    EXPECT_GE(b - a, 19000.0);
    EXPECT_LT(b - a, 2'000'000.0);
}
