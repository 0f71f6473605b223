// Cairo's Xlib backend keeps a small block it makes while painting to a window past the
// display's close, and fontconfig its caches. Not ours to free. Cairo is built without frame
// pointers, so the fast unwinder cannot see which of our calls a block came from: the library
// as a whole is exempt, as in tests/support/lsan.supp. The full unwinder that could tell made
// every allocation, and with it a sanitizer run, three times slower.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcairo.so\nleak:libfontconfig.so\n";
}
