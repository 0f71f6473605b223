// Linked into every executable of the sanitizer build.
//
// The sanitizer runtime's __tls_get_addr hook takes a dynamic TLS block that lands 16 bytes
// past a page boundary for one with a glibc 2.18 header, and reads the allocator's chunk header
// in front of it as that block's address and size. The leak check at exit then scans that
// bogus range and dies ("Tracer caught signal 11") after every test has passed: about one run
// in a hundred of a program that loads libraries with thread-local data by dlopen (the
// analyzer, and system libraries the engine's modules bring). glibc has allocated those blocks
// with malloc since 2.19, so the leak check reaches them through the thread's vector of blocks
// without the hook.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "intercept_tls_get_addr=0";
}

// libjack cancels its client threads when a client closes, so their last frames never return
// and leave their stack shadow poisoned; the runtime's own sigaltstack call as such a thread
// ends then writes into that shadow and reports a stack overflow of nobody's making (seen with
// the JACK driver once the library code was optimised). Without the alternate signal stack a
// real stack overflow still ends the program, only without the runtime's report of it.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "use_sigaltstack=0";
}
