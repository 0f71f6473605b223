// A library with thread-local data of its own: loaded by dlopen, each thread's block of it is
// allocated on first use.
thread_local long slot[2];

extern "C" __attribute__((visibility("default"))) long* Slot() {
    return slot;
}
