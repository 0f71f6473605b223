/*
 * Reads its environment switch once, on the first mark, then either returns at once or prints
 * whole microseconds; a variable set to an empty string counts as off.
 */
#include "app/startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace app {

void StartupPhase(const char* name) {
    static const bool enabled = [] {
        const char* value = std::getenv("QHD_STARTUP_TRACE");
        return value && *value;
    }();
    if (!enabled)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long us = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    std::fprintf(stderr, "quentaHD: phase %s %lld\n", name, us);
}

} // namespace app
