#pragma once
// Start-up phase marks for the start-up benchmark: with QHD_STARTUP_TRACE set in the
// environment, each mark writes "quentaHD: phase NAME MICROSECONDS" to stderr, the time on the
// monotonic clock, so a parent that noted the clock at its fork can take the phases apart.
// Without the variable a mark costs one test of a cached flag.

namespace app {

void StartupPhase(const char* name);

} // namespace app
