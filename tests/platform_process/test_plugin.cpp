// A loadable library for the loader tests. The counter is a global with default
// visibility, so a library loaded into the global scope would share it with the other.

#include <cstdint>

extern "C" {
__attribute__((visibility("default"))) int qhd_test_counter = 0;
__attribute__((visibility("default"))) int Bump() { return ++qhd_test_counter; }

// A window procedure living in the library; it answers 7 to everything.
__attribute__((visibility("default"))) int64_t PluginProc(uint32_t, uint32_t, uint64_t, int64_t) { return 7; }
}
