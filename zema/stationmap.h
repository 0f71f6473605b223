#pragma once
// Station registry: the table that every engine station of this computer shares, whatever
// process it runs in. It hands out station ids, records each station's window, port and address,
// elects the computer's discoverer and wakes the other stations with posted window messages.
// The byte layout is shared between processes and fixed: a 12-byte header and 152-byte slots.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace stationmap {
constexpr size_t kHeaderSize = 12;
constexpr size_t kSlotSize = 152;
constexpr uint32_t kDefaultSlots = 128;
constexpr uint8_t kMarker = 0xAA;
// header
constexpr size_t kHeaderMarker = 0, kHeaderCount = 4, kHeaderHostId = 8;
} // namespace stationmap

// One 152-byte slot as it is copied out of or into the table.
struct StationSlot {
    uint8_t inUse; // 0xAA = in use
    uint8_t reserved0[7];
    uint64_t id;
    uint8_t address[4]; // IPv4, network order
    uint16_t port;      // 0xFFFF for a station in local mode
    uint16_t reserved1;
    uint32_t discoverer;
    uint32_t window; // station window of a station of this computer, 0 for another computer
    uint8_t reserved2[8];
    char name[100]; // printed as text by the log's station table
    uint32_t addressKnown;
    uint8_t reserved3[8];
};
static_assert(sizeof(StationSlot) == 152);
static_assert(offsetof(StationSlot, id) == 8);
static_assert(offsetof(StationSlot, address) == 16);
static_assert(offsetof(StationSlot, port) == 20);
static_assert(offsetof(StationSlot, discoverer) == 24);
static_assert(offsetof(StationSlot, window) == 28);
static_assert(offsetof(StationSlot, name) == 40);
static_assert(offsetof(StationSlot, addressKnown) == 140);

// Window messages the registry posts to station windows (wParam = id low, lParam = id high).
enum : uint32_t {
    MSG_STATION_BIRTH = 0x8080,
    MSG_STATION_DEATH = 0x8081,
    MSG_DISCOVERER_CHANGE = 0x8082,
    MSG_MY_IP = 0x8084,
};

// The mapped block and its cross-process lock. Lock returns false when the lock cannot be
// taken; the view is valid between Lock and Unlock.
class SharedBlock {
public:
    virtual ~SharedBlock() = default;
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual uint8_t* View() = 0;
    virtual size_t Size() const = 0;
    virtual void Flush() {}
};

// Station windows as the registry sees them: 32-bit handles that may belong to other processes.
class StationWindows {
public:
    virtual ~StationWindows() = default;
    virtual bool IsLive(uint32_t window) = 0;
    virtual void Post(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) = 0;
};

class StationMap {
public:
    // hostId resolves this computer's host id on the first initialisation of the table.
    StationMap(std::unique_ptr<SharedBlock> block, StationWindows* windows, uint32_t (*hostId)());
    ~StationMap();

    bool Valid() const { return block_ != nullptr; }

    uint64_t NewStationId();
    uint32_t RegisterStation(uint64_t id, uint32_t window, uint16_t port, uint32_t local);
    uint32_t RegisterRemoteStation(const StationSlot& record, uint32_t discoverer);
    uint64_t RemoveStation(uint64_t id, uint32_t* removed);
    uint32_t GetSlot(uint64_t id, StationSlot* out);
    std::vector<StationSlot> GetAllSlots();
    uint32_t GetStationIP(uint64_t id, uint8_t out[4]);
    uint32_t SetStationIP(uint64_t id, const uint8_t address[4], uint32_t* changed);
    uint32_t SetHostIP(uint32_t hostId, const uint8_t address[4]);
    uint32_t SetRemoteDiscoverer(uint64_t id);
    uint32_t IsDiscoverer(uint64_t id, uint32_t sameHostOnly);
    uint32_t IsStationReachable(uint64_t id);
    uint64_t FindHostDiscoverer();

private:
    class Access;
    std::unique_ptr<SharedBlock> block_;
    StationWindows* windows_;
    uint32_t (*hostId_)();
};

// The 19468-byte block of this computer's registry under the name "ZEMA.ID.GENERATOR".
constexpr size_t StationMapSize(uint32_t slots) {
    return stationmap::kHeaderSize + stationmap::kSlotSize * slots;
}
static_assert(StationMapSize(stationmap::kDefaultSlots) == 19468);

// A process-local block for tests and for a registry nobody else shares.
std::unique_ptr<SharedBlock> MakeLocalBlock(size_t size);
