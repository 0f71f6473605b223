// Fontconfig leaks a little while it parses a configuration; not ours to free. Read only
// by the leak checker of sanitizer builds.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
