/*
 * Folds the monotonic clock's seconds and nanoseconds into one microsecond count.
 */
#include "base/timeutil.h"

#include <time.h>

double GetTimeMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}
