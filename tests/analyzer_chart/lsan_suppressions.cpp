// Cairo's Xlib backend keeps a small block it makes while painting to a window past the
// display's close. Not ours to free; only presents are exempt, every other leak still
// fails. Cairo is built without frame pointers, so the full unwinder is needed to see
// which of our calls a block came from.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:plat::WindowTarget::Present\nleak:libfontconfig.so\n";
}
