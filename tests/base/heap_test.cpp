#include "base/heap.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The mapping of /proc/self/smaps holding address a: its first line and its VmFlags.
struct Mapping {
    std::string head, flags;
};
Mapping MappingOf(uintptr_t a) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping found;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = a >= from && a < to;
            if (inside)
                found.head = line;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            found.flags = line;
        }
    }
    return found;
}

bool HugePagesOnRequest() {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(in, modes);
    return modes.find("[madvise]") != std::string::npos || modes.find("[always]") != std::string::npos;
}

bool AskedForHugePages(const Mapping& m) {
    return (" " + m.flags + " ").find(" hg ") != std::string::npos;
}

// What the start's allocations get after PrepareHeap, in a child (the allocator's settings are the
// process's): blocks of a few MB from the heap, not mapped apart, and the heap's room on request
// in huge pages from the first block on (the heap's pages of 4 KB below its first 2 MB boundary
// are kept from use). Each failed check is an exit code of its own.
int CheckedInChild() {
    PrepareHeap();
    std::vector<char*> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(size_t{3} << 20)));
        if (!blocks.back())
            return 10;
        std::memset(blocks.back(), 1, size_t{3} << 20);
    }
    const Mapping m = MappingOf(reinterpret_cast<uintptr_t>(blocks[1]));
    if (m.head.find("[heap]") == std::string::npos)
        return 11; // mapped apart
    if (HugePagesOnRequest() && !AskedForHugePages(m))
        return 12; // no huge pages asked for
    if (HugePagesOnRequest() && !AskedForHugePages(MappingOf(reinterpret_cast<uintptr_t>(blocks[0]))))
        return 13; // the first block below the huge pages
    for (char* b : blocks)
        std::free(b);
    return 0;
}

// A thread's heap prepared with room: its first allocations fall on pages asked for as huge ones,
// the one the room begins in included.
int CheckedThreadInChild() {
    PrepareHeap();
    int result = 0;
    std::thread([&result] {
        PrepareThreadHeap(size_t{4} << 20);
        // Larger than anything the allocator keeps for reuse: it comes from the room's start.
        char* block = static_cast<char*>(std::malloc(size_t{512} << 10));
        if (!block) {
            result = 20;
            return;
        }
        std::memset(block, 1, size_t{512} << 10);
        if (HugePagesOnRequest() && !AskedForHugePages(MappingOf(reinterpret_cast<uintptr_t>(block))))
            result = 21;
        std::free(block);
    }).join();
    return result;
}

int ExitCodeOfChild(int (*check)()) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(check());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -2;
    return WEXITSTATUS(status);
}

TEST(Heap, PreparedHeapHoldsLargeBlocksInHugePages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own";
#endif
    EXPECT_EQ(ExitCodeOfChild(CheckedInChild), 0)
        << "10: no memory, 11: mapped apart, 12: no huge pages asked for, 13: first block below them";
    EXPECT_EQ(ExitCodeOfChild(CheckedThreadInChild), 0) << "20: no memory, 21: no huge pages asked for";
}

} // namespace
