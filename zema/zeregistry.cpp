/*
 * Opens the named shared memory and its mutex and hands them to a StationMap, which reaches the
 * memory, the lock and the station windows through the two adapters here. The name is process-wide
 * state read at each open, so SetStationRegistryName has to come before OpenStationRegistry.
 */
#include "zema/zeregistry.h"

#include "platform/process/shared_memory.h"
#include "platform/process/station_endpoint.h"

namespace {

std::string g_registryName = "ZEMA.ID.GENERATOR";

// Station windows are named by their endpoint tokens, which other processes can post to.
class EndpointWindows : public StationWindows {
public:
    // Token 0 counts as no station and is never looked up.
    bool IsLive(uint32_t token) override { return token != 0 && plat::IsStationAlive(token); }
    void Post(uint32_t token, uint32_t message, uint32_t wParam, uint32_t lParam) override {
        plat::PostToStation(token, message, wParam, static_cast<plat::LParam>(lParam));
    }
};

// The map gets a bare pointer to this object, which holds no state, so one serves every map.
EndpointWindows g_windows;

class RegistryBlock : public SharedBlock {
public:
    RegistryBlock(std::unique_ptr<plat::SharedMemory> memory, std::unique_ptr<plat::NamedMutex> mutex)
        : memory_(std::move(memory)), mutex_(std::move(mutex)) {}
    // A lock whose holder died is taken over: every operation checks the layout before using it.
    bool Lock() override {
        plat::LockResult r = mutex_->Lock(0xFFFFFFFFu);
        // After Abandoned this caller owns the mutex too, so it has to report success or nobody
        // would unlock it.
        return r == plat::LockResult::Acquired || r == plat::LockResult::Abandoned;
    }
    void Unlock() override { mutex_->Unlock(); }
    uint8_t* View() override { return static_cast<uint8_t*>(memory_->Data()); }
    size_t Size() const override { return memory_->Size(); }
    void Flush() override { memory_->Flush(); }

private:
    std::unique_ptr<plat::SharedMemory> memory_;
    std::unique_ptr<plat::NamedMutex> mutex_;
};

} // namespace

void SetStationRegistryName(const std::string& name) {
    g_registryName = name;
}

std::unique_ptr<StationMap> OpenStationRegistry(uint32_t slots) {
    auto memory = plat::SharedMemory::Open(g_registryName, StationMapSize(slots));
    auto mutex = plat::NamedMutex::Open(g_registryName + ".MUTEX");
    if (!memory || !mutex)
        return nullptr;
    return std::make_unique<StationMap>(std::make_unique<RegistryBlock>(std::move(memory), std::move(mutex)),
                                        &g_windows, &GetHostId);
}
