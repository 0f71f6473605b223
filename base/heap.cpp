#include "base/heap.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
// About twice what the heap holds once the main window is up.
constexpr size_t kRoom = size_t{24} << 20;

} // namespace

void PrepareHeap() {
    // glibc moves its threshold up to 32 MB by itself once a block that large has been freed; the
    // free room at the top is kept up to twice the room, so that the room is not given back and
    // asked for again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kRoom));
    void* room = std::malloc(kRoom);
    if (!room)
        return;
    const auto at = reinterpret_cast<uintptr_t>(room);
    const uintptr_t from = (at + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = (at + kRoom) & ~(kHugePage - 1);
    // A kernel without huge pages refuses, and the heap stays as it was.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(room);
}
