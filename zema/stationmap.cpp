/*
 * Keeps the station table in a raw byte block and answers queries on it. Each operation opens one
 * Access object, which locks and checks the block, works on copies of slots, and flushes and
 * unlocks when it goes out of scope. NewStationId has to run first on a fresh block, since it
 * alone accepts a block without the marker and writes the header. An id carries the host id in its
 * upper 32 bits and a counter in the lower 32, which is how stations of this computer are told
 * from remote ones. Births, deaths and role changes are posted to the live local windows while the
 * lock is still held.
 */
#include "zema/stationmap.h"

#include <cstring>

using namespace stationmap;

namespace {

// Private memory in the role of the mapped block. It starts zeroed, so it has no marker until
// NewStationId initialises it. Lock excludes nobody here, so use from several threads needs a
// guard outside.
class LocalBlock : public SharedBlock {
public:
    explicit LocalBlock(size_t size) : bytes_(size, 0) {}
    bool Lock() override { return true; }
    void Unlock() override {}
    uint8_t* View() override { return bytes_.data(); }
    size_t Size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace

// The size must be the header plus whole slots, as StationMapSize computes it; Access refuses
// other sizes.
std::unique_ptr<SharedBlock> MakeLocalBlock(size_t size) {
    return std::make_unique<LocalBlock>(size);
}

// One lock-map-check-work-flush-unlock cycle. Slots are copied in and out because they do not
// sit on 8-byte boundaries in the block.
class StationMap::Access {
public:
    // Ends in one of three states: not locked, locked but unusable, or ok. Callers test ok()
    // before they touch the view, as the other members do not check it.
    Access(StationMap& map, bool acceptUninitialised) : map_(map) {
        if (!map.block_ || !map.block_->Lock())
            return;
        locked_ = true;
        view_ = map.block_->View();
        size_ = map.block_->Size();
        // The size is compared with the header first because the unsigned subtraction would wrap.
        // 316 bytes pass, since 316 - 12 is two slots of 152; 300 bytes do not.
        if (!view_ || size_ < kHeaderSize || (size_ - kHeaderSize) % kSlotSize != 0)
            return;
        if (!acceptUninitialised && view_[kHeaderMarker] != kMarker)
            return;
        ok_ = true;
    }
    ~Access() {
        // A block that was locked but failed the checks must still be unlocked, or other users
        // would wait for it. The flush comes before the unlock so that it happens while the table
        // is still held.
        if (!locked_)
            return;
        if (ok_)
            map_.block_->Flush();
        map_.block_->Unlock();
    }
    bool ok() const { return ok_; }
    uint8_t* view() { return view_; }
    uint32_t slots() const { return static_cast<uint32_t>((size_ - kHeaderSize) / kSlotSize); }
    uint32_t hostId() const {
        uint32_t v;
        std::memcpy(&v, view_ + kHeaderHostId, 4);
        return v;
    }
    // The host id compared against is the one stored in the header, so all processes sharing the
    // block agree on it. Id 0x0000000A00000003 belongs to host 0xA.
    bool OfThisHost(uint64_t id) const { return static_cast<uint32_t>(id >> 32) == hostId(); }

    StationSlot Get(uint32_t i) const {
        StationSlot s;
        // Slot i starts at 12 + 152 * i, so slot 2 starts at byte 316. The index is not checked;
        // callers keep it below slots().
        std::memcpy(&s, view_ + kHeaderSize + kSlotSize * i, kSlotSize);
        return s;
    }
    void Put(uint32_t i, const StationSlot& s) {
        std::memcpy(view_ + kHeaderSize + kSlotSize * i, &s, kSlotSize);
    }
    // inUse is the slot's first byte, so this test needs no copy of the whole slot.
    bool InUse(uint32_t i) const { return view_[kHeaderSize + kSlotSize * i] == kMarker; }

    // First in-use slot with the id, or -1.
    int Find(uint64_t id) const {
        for (uint32_t i = 0; i < slots(); ++i)
            if (InUse(i) && Get(i).id == id)
                return static_cast<int>(i);
        return -1;
    }
    int FreeSlot() const {
        for (uint32_t i = 0; i < slots(); ++i)
            if (!InUse(i))
                return static_cast<int>(i);
        return -1;
    }
    // Posts to every live station window of this computer.
    void PostToHost(uint32_t message, uint64_t id) {
        for (uint32_t i = 0; i < slots(); ++i) {
            if (!InUse(i))
                continue;
            StationSlot s = Get(i);
            if (!OfThisHost(s.id) || s.window == 0 || !map_.windows_->IsLive(s.window))
                continue;
            // The id travels as two 32-bit halves, low half first, and the receiver has to join
            // them again.
            map_.windows_->Post(s.window, message, static_cast<uint32_t>(id),
                                static_cast<uint32_t>(id >> 32));
        }
    }
    // Frees the slots of this computer's stations whose process ended without leaving (its
    // endpoint is gone, or its token now names the station being registered). Otherwise they
    // fill the table and keep the discoverer role, and no new station can start. The others
    // hear of each as of a station that ended, and the role passes on as it does then.
    void ReleaseLostStations(uint32_t newWindow) {
        for (uint32_t i = 0; i < slots(); ++i) {
            if (!InUse(i))
                continue;
            StationSlot lost = Get(i);
            if (!OfThisHost(lost.id) || lost.window == 0 ||
                (lost.window != newWindow && map_.windows_->IsLive(lost.window)))
                continue;
            // The slot is emptied before the role is passed and the messages go out, so the lost
            // station can be neither chosen nor notified.
            Put(i, StationSlot{});
            // A slot carrying newWindow is stale although the window is live, and it will be freed
            // in this same loop, so the role must not land on it. If nobody qualifies, the posted
            // id is 0 and the station being registered takes the role afterwards.
            if (lost.discoverer)
                PostToHost(MSG_DISCOVERER_CHANGE, PassDiscovererRole(newWindow));
            PostToHost(MSG_STATION_DEATH, lost.id);
        }
    }
    // Gives the role to the first live station of this computer but the one whose window is
    // skipped; its id, or 0 for none.
    uint64_t PassDiscovererRole(uint32_t skipWindow = 0) {
        // Sets the flag on the new holder but clears no other, so callers empty the old holder's
        // slot first.
        for (uint32_t i = 0; i < slots(); ++i) {
            if (!InUse(i))
                continue;
            StationSlot o = Get(i);
            if (!OfThisHost(o.id) || o.window == 0 || o.window == skipWindow ||
                !map_.windows_->IsLive(o.window))
                continue;
            o.discoverer = 1;
            Put(i, o);
            return o.id;
        }
        return 0;
    }
    // Counts local slots whether or not their window is live. NewStationId pairs it with
    // AnyLiveLocal to tell an empty table from one full of dead stations.
    bool AnyLocal() const {
        for (uint32_t i = 0; i < slots(); ++i)
            if (InUse(i) && OfThisHost(Get(i).id))
                return true;
        return false;
    }
    bool AnyLiveLocal() const {
        for (uint32_t i = 0; i < slots(); ++i) {
            if (!InUse(i))
                continue;
            StationSlot s = Get(i);
            if (OfThisHost(s.id) && s.window != 0 && map_.windows_->IsLive(s.window))
                return true;
        }
        return false;
    }

private:
    StationMap& map_;
    bool locked_ = false;
    bool ok_ = false;
    uint8_t* view_ = nullptr;
    size_t size_ = 0;
};

// Takes ownership of the block, but windows is a plain pointer that must outlive the map. A null
// hostId is allowed and gives host id 0.
StationMap::StationMap(std::unique_ptr<SharedBlock> block, StationWindows* windows, uint32_t (*hostId)())
    : block_(std::move(block)), windows_(windows), hostId_(hostId) {}

StationMap::~StationMap() = default;

uint64_t StationMap::NewStationId() {
    Access a(*this, true);
    if (!a.ok())
        return 0;
    uint8_t* v = a.view();
    // A table whose stations all ended without leaving (their processes died) starts afresh,
    // as a mapping that lost its last user would. A table without slots is not one of them: a
    // station may hold its id and not be registered yet.
    if (v[kHeaderMarker] != kMarker || (a.AnyLocal() && !a.AnyLiveLocal())) {
        // Clears the counter and all slots, those of remote stations included, so ids start again
        // from 1 for this host.
        std::memset(v, 0, block_->Size());
        v[kHeaderMarker] = kMarker;
        uint32_t host = hostId_ ? hostId_() : 0;
        std::memcpy(v + kHeaderHostId, &host, 4);
    }
    uint32_t count;
    std::memcpy(&count, v + kHeaderCount, 4);
    // Incremented before use, so the first id after a reset has low half 1 and cannot be mistaken
    // for the failure result 0. With host 0xA it is 0x0000000A00000001.
    ++count;
    std::memcpy(v + kHeaderCount, &count, 4);
    return (uint64_t{a.hostId()} << 32) | count;
}

// Returns 1 only if the new station became this computer's discoverer. 0 stands both for a refusal
// and for a normal registration beside an existing discoverer, so use GetSlot to tell them apart.
uint32_t StationMap::RegisterStation(uint64_t id, uint32_t window, uint16_t port, uint32_t local) {
    if (!windows_->IsLive(window) || port == 0)
        return 0;
    Access a(*this, false);
    if (!a.ok() || !a.OfThisHost(id))
        return 0;
    // Must come before the search for a free slot, since it may free one in a full table, and
    // before the search for a discoverer, since it may move the role.
    a.ReleaseLostStations(window);
    int free = a.FreeSlot();
    if (free < 0)
        return 0;
    StationSlot s{};
    s.inUse = kMarker;
    s.id = id;
    s.port = port;
    s.window = window;
    if (local) {
        s.addressKnown = 1;
        s.discoverer = 0;
    }
    uint32_t result = 0;
    int disc = -1;
    for (uint32_t i = 0; i < a.slots(); ++i) {
        if (!a.InUse(i))
            continue;
        StationSlot o = a.Get(i);
        if (a.OfThisHost(o.id) && o.discoverer) {
            disc = static_cast<int>(i);
            break;
        }
    }
    if (disc < 0) {
        s.discoverer = 1;
        result = 1;
    } else {
        StationSlot d = a.Get(static_cast<uint32_t>(disc));
        // Stations of one computer share its address, so a newcomer takes over what the discoverer
        // already knows instead of waiting for SetHostIP.
        if (d.addressKnown) {
            std::memcpy(s.address, d.address, 4);
            s.addressKnown = 1;
        }
    }
    a.Put(static_cast<uint32_t>(free), s);
    // Posted after the slot is written, so the new station also receives its own birth message.
    a.PostToHost(MSG_STATION_BIRTH, id);
    return result;
}

uint32_t StationMap::RegisterRemoteStation(const StationSlot& record, uint32_t discoverer) {
    Access a(*this, false);
    if (!a.ok() || a.OfThisHost(record.id))
        return 0;
    uint32_t host = static_cast<uint32_t>(record.id >> 32);
    // A host has one discoverer at a time, so the flags of its other stations are cleared before
    // the new one is stored with the role.
    if (discoverer) {
        for (uint32_t i = 0; i < a.slots(); ++i) {
            if (!a.InUse(i))
                continue;
            StationSlot o = a.Get(i);
            if (static_cast<uint32_t>(o.id >> 32) == host) {
                o.discoverer = 0;
                a.Put(i, o);
            }
        }
    }
    int free = a.FreeSlot();
    if (free < 0)
        return 0;
    StationSlot s{};
    s.inUse = kMarker;
    s.id = record.id;
    s.port = record.port;
    // Window 0 marks a station of another computer; the posting and liveness checks skip it.
    s.window = 0;
    std::memcpy(s.address, record.address, 4);
    s.addressKnown = 1;
    s.discoverer = discoverer;
    a.Put(static_cast<uint32_t>(free), s);
    a.PostToHost(MSG_STATION_BIRTH, record.id);
    return 1;
}

// Returns the id of the station that took over the role, or 0 if the role did not move or nobody
// could take it. Whether a station was removed is told by *removed alone.
uint64_t StationMap::RemoveStation(uint64_t id, uint32_t* removed) {
    if (removed)
        *removed = 0;
    Access a(*this, false);
    if (!a.ok())
        return 0;
    int at = a.Find(id);
    if (at < 0)
        return 0;
    StationSlot gone = a.Get(static_cast<uint32_t>(at));
    // Only the local role is passed on here; for another host, SetRemoteDiscoverer or
    // RegisterRemoteStation names the new holder.
    bool wasDiscoverer = gone.discoverer && a.OfThisHost(id);
    // Emptied first, so that PassDiscovererRole cannot pick the leaving station, whose window may
    // still be live. If A leaves and B is live, B gets the flag, then the role message, then A's
    // death message.
    a.Put(static_cast<uint32_t>(at), StationSlot{});
    uint64_t newDiscoverer = 0;
    if (wasDiscoverer) {
        newDiscoverer = a.PassDiscovererRole();
        a.PostToHost(MSG_DISCOVERER_CHANGE, newDiscoverer);
    }
    a.PostToHost(MSG_STATION_DEATH, id);
    if (removed)
        *removed = 1;
    return newDiscoverer;
}

// out may be null when the caller only asks whether the id is present.
uint32_t StationMap::GetSlot(uint64_t id, StationSlot* out) {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    int at = a.Find(id);
    if (at < 0)
        return 0;
    if (out)
        *out = a.Get(static_cast<uint32_t>(at));
    return 1;
}

std::vector<StationSlot> StationMap::GetAllSlots() {
    std::vector<StationSlot> all;
    Access a(*this, false);
    if (!a.ok())
        return all;
    for (uint32_t i = 0; i < a.slots(); ++i)
        if (a.InUse(i))
            all.push_back(a.Get(i));
    return all;
}

// out is left untouched when 0 is returned, which covers both an unknown station and one whose
// address is not known yet.
uint32_t StationMap::GetStationIP(uint64_t id, uint8_t out[4]) {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    for (uint32_t i = 0; i < a.slots(); ++i) {
        if (!a.InUse(i))
            continue;
        StationSlot s = a.Get(i);
        if (s.id == id && s.addressKnown == 1) {
            std::memcpy(out, s.address, 4);
            return 1;
        }
    }
    return 0;
}

// Returns 1 when the station exists, even if the address was the same. *changed is only ever set
// to 1, not cleared, so the caller has to zero it beforehand.
uint32_t StationMap::SetStationIP(uint64_t id, const uint8_t address[4], uint32_t* changed) {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    int at = a.Find(id);
    if (at < 0)
        return 0;
    StationSlot s = a.Get(static_cast<uint32_t>(at));
    if (!s.addressKnown || std::memcmp(s.address, address, 4) != 0) {
        s.addressKnown = 1;
        std::memcpy(s.address, address, 4);
        a.Put(static_cast<uint32_t>(at), s);
        if (changed)
            *changed = 1;
    }
    return 1;
}

// Returns the number of the host's slots, whether or not their address differed. Each live local
// station is told with its own id, not with a common one.
uint32_t StationMap::SetHostIP(uint32_t hostId, const uint8_t address[4]) {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < a.slots(); ++i) {
        if (!a.InUse(i))
            continue;
        StationSlot s = a.Get(i);
        if (static_cast<uint32_t>(s.id >> 32) != hostId)
            continue;
        s.addressKnown = 1;
        std::memcpy(s.address, address, 4);
        a.Put(i, s);
        ++n;
        if (s.window && windows_->IsLive(s.window))
            windows_->Post(s.window, MSG_MY_IP, static_cast<uint32_t>(s.id),
                           static_cast<uint32_t>(s.id >> 32));
    }
    return n;
}

uint32_t StationMap::SetRemoteDiscoverer(uint64_t id) {
    Access a(*this, false);
    if (!a.ok() || a.OfThisHost(id))
        return 0;
    uint32_t host = static_cast<uint32_t>(id >> 32);
    uint32_t set = 0;
    for (uint32_t i = 0; i < a.slots(); ++i) {
        if (!a.InUse(i))
            continue;
        StationSlot s = a.Get(i);
        if (static_cast<uint32_t>(s.id >> 32) != host)
            continue;
        // The named station gets the flag and its host's others lose it: naming the second of
        // three gives 0, 1, 0 and a result of 1. If the id is not in the table, the host is left
        // without a discoverer and the result is 0.
        s.discoverer = s.id == id ? 1 : 0;
        set |= s.discoverer;
        a.Put(i, s);
    }
    return set;
}

uint32_t StationMap::IsDiscoverer(uint64_t id, uint32_t sameHostOnly) {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    int at = a.Find(id);
    if (at < 0 || !a.Get(static_cast<uint32_t>(at)).discoverer)
        return 0;
    // The conditional applies to the whole && expression: only a remote id asked for with
    // sameHostOnly gives 0.
    return sameHostOnly && !a.OfThisHost(id) ? 0 : 1;
}

uint32_t StationMap::IsStationReachable(uint64_t id) {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    int at = a.Find(id);
    if (at < 0)
        return 0;
    StationSlot s = a.Get(static_cast<uint32_t>(at));
    // A remote station has no window to test, so a port and a known address are enough. A local
    // one must also have a live window, which rules out a station whose process died.
    if (!a.OfThisHost(id))
        return s.port != 0 && s.addressKnown ? 1 : 0;
    return s.port != 0 && s.addressKnown && s.window != 0 && windows_->IsLive(s.window) ? 1 : 0;
}

uint64_t StationMap::FindHostDiscoverer() {
    Access a(*this, false);
    if (!a.ok())
        return 0;
    for (uint32_t i = 0; i < a.slots(); ++i) {
        if (!a.InUse(i))
            continue;
        StationSlot s = a.Get(i);
        if (a.OfThisHost(s.id) && s.discoverer)
            return s.id;
    }
    return 0;
}
