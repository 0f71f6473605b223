#pragma once

// Monotonic time in microseconds since an arbitrary start; never jumps with the wall clock.
double GetTimeMicroseconds();
