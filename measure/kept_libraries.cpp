#include "measure/kept_libraries.h"

#include <mutex>
#include <vector>

namespace measure {

void KeepLoaded(std::unique_ptr<plat::Library> library) {
    if (!library)
        return;
    // Reachable from a static, so leak checks see it as kept, not lost.
    static std::mutex mu;
    static auto* kept = new std::vector<std::unique_ptr<plat::Library>>;
    std::lock_guard lock(mu);
    kept->push_back(std::move(library));
}

} // namespace measure
