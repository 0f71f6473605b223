#pragma once
// How often this process's threads went to sleep and were woken: tests of what must rest while idle.

#include <filesystem>
#include <fstream>
#include <string>

namespace testwake {

// Voluntary context switches of every thread of this process so far.
inline long ProcessWakeups() {
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

} // namespace testwake
