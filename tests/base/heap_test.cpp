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

// What the start's allocations get after PrepareHeap, in a child (the allocator's settings are the
// process's): blocks of a few MB from the heap, not mapped apart, and the heap's room on request
// in huge pages. Each failed check is an exit code of its own.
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
    if (HugePagesOnRequest() && (" " + m.flags + " ").find(" hg ") == std::string::npos)
        return 12; // no huge pages asked for
    for (char* b : blocks)
        std::free(b);
    return 0;
}

TEST(Heap, PreparedHeapHoldsLargeBlocksInHugePages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own";
#endif
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(CheckedInChild());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no memory, 11: mapped apart, 12: no huge pages asked for";
}

} // namespace
