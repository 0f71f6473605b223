#include "base/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25; // Linux 6.1 on; older kernels refuse it
#endif
// About twice what the heap holds once the main window is up.
constexpr size_t kRoom = size_t{24} << 20;

// Never freed nor touched: the part of the program's heap below its first huge page.
void* g_belowHugePages = nullptr;

struct Room {
    uintptr_t at = 0;   // where the room began
    uintptr_t from = 0; // where its huge pages begin; 0: none asked for
};

// A block of room bytes is taken and given back at once: it stays in the heap as free room, whose
// 2 MB pages are asked for as huge pages: those wholly inside it, and with wholePage also the one
// it begins in.
Room GiveRoom(size_t room, bool wholePage) {
    void* block = std::malloc(room);
    if (!block)
        return {};
    const auto at = reinterpret_cast<uintptr_t>(block);
    const uintptr_t from = wholePage ? at & ~(kHugePage - 1) : (at + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = (at + room) & ~(kHugePage - 1);
    // A kernel without huge pages refuses, and the heap stays as it was.
    const bool asked = to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
    // The page the room begins in holds pages of 4 KB already (the heap's bookkeeping), so no
    // fault there brings a huge one, and the first allocations fall there: it is made one now.
    if (asked && wholePage)
        madvise(reinterpret_cast<void*>(from), kHugePage, kCollapse);
    std::free(block);
    return Room{at, asked ? from : 0};
}

} // namespace

void PrepareHeap() {
    // glibc moves its threshold up to 32 MB by itself once a block that large has been freed; the
    // free room at the top is kept up to twice the room, so that the room is not given back and
    // asked for again.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kRoom));
    // The heap follows the program's data and does not begin on a 2 MB boundary: the next
    // allocations would fill its pages of 4 KB below the first huge page (a few hundred faults
    // before the first paint). A block there that is never touched takes them instead.
    const Room given = GiveRoom(kRoom, false);
    if (given.from > given.at && !g_belowHugePages)
        g_belowHugePages = std::malloc(given.from - given.at);
}

void PrepareThreadHeap(size_t room) {
    // A thread's heap is a mapping of its own aligned to 64 MB, which begins with the heap's
    // bookkeeping: the 2 MB page the room begins in is the heap's too. The program's first heap
    // (which a thread shares once there are many) follows the program's data, which the page
    // below its start may hold: there only the pages wholly inside the room.
    void* probe = std::malloc(1);
    const bool ownHeap = reinterpret_cast<uintptr_t>(probe) >= reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(probe);
    GiveRoom(room, ownHeap);
}
