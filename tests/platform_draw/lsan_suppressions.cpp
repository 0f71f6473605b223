// Fontconfig leaks a little while it parses the system's configuration (Pango loads it on a
// thread of its own even when we give it another configuration). Not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
