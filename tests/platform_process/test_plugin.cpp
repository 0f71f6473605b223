// A loadable library for the loader tests. The counter is a global with default
// visibility, so a library loaded into the global scope would share it with the other.

extern "C" {
__attribute__((visibility("default"))) int qhd_test_counter = 0;
__attribute__((visibility("default"))) int Bump() { return ++qhd_test_counter; }
}
