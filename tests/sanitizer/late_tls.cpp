// Loads a library with thread-local data and places the main thread's block of it 16 bytes past
// a page boundary, then exits so that the leak check runs with it in place. Exit status 77: the
// allocator did not hand out the block there, so nothing was shown.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    void* module = dlopen(argv[1], RTLD_NOW);
    auto slot = module ? reinterpret_cast<long* (*)()>(dlsym(module, "Slot")) : nullptr;
    if (!slot)
        return 2;
    // The block is a 16-byte allocation: blocks of that size follow one another 32 bytes apart,
    // so the next one lands at the offset once the last one taken sits 16 bytes before a page.
    static void* kept[4096];
    for (void*& p : kept) {
        p = std::malloc(16);
        if (reinterpret_cast<uintptr_t>(p) % 4096 == 4096 - 16)
            break;
    }
    long* block = slot();
    block[0] = 1;
    std::printf("thread-local block at %p\n", static_cast<void*>(block));
    return reinterpret_cast<uintptr_t>(block) % 4096 == 16 ? 0 : 77;
}
