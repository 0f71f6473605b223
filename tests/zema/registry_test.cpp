// The station registry on a block of this process, with windows that record their posts.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "zema/stationmap.h"
#include "zema/zemessages.h"

namespace {

constexpr uint32_t kHost = 0x0A00A8C0; // 192.168.0.10 in network order, read little-endian

struct Post {
    uint32_t window, message;
    uint64_t id;
};

class FakeWindows : public StationWindows {
public:
    bool IsLive(uint32_t window) override { return live.count(window) > 0; }
    void Post(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) override {
        posts.push_back({window, message, (uint64_t{lParam} << 32) | wParam});
    }
    std::vector<uint64_t> IdsPosted(uint32_t message, uint32_t window) const {
        std::vector<uint64_t> ids;
        for (const ::Post& p : posts)
            if (p.message == message && p.window == window)
                ids.push_back(p.id);
        return ids;
    }
    std::set<uint32_t> live;
    std::vector<::Post> posts;
};

uint32_t HostId() {
    return kHost;
}

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        auto b = MakeLocalBlock(StationMapSize(stationmap::kDefaultSlots));
        block = b.get();
        map = std::make_unique<StationMap>(std::move(b), &windows, &HostId);
    }
    // A station of this computer with a live window.
    uint64_t AddStation(uint32_t window) {
        windows.live.insert(window);
        uint64_t id = map->NewStationId();
        map->RegisterStation(id, window, 0xFFFF, 1);
        return id;
    }
    const uint8_t* Bytes() { return block->View(); }

    FakeWindows windows;
    SharedBlock* block = nullptr;
    std::unique_ptr<StationMap> map;
};

} // namespace

TEST_F(RegistryTest, IdsCountUpFromOneOnThisHost) {
    windows.live.insert(7);
    uint64_t first = map->NewStationId();
    EXPECT_EQ(first, (uint64_t{kHost} << 32) | 1);
    EXPECT_EQ(map->RegisterStation(first, 7, 0xFFFF, 1), 1u); // the first becomes the discoverer
    EXPECT_EQ(map->NewStationId(), (uint64_t{kHost} << 32) | 2);
    // The table is byte-exact: header, then the first slot.
    const uint8_t* b = Bytes();
    EXPECT_EQ(b[0], 0xAA);
    uint32_t count, host;
    std::memcpy(&count, b + 4, 4);
    std::memcpy(&host, b + 8, 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(host, kHost);
    const uint8_t* slot = b + 12;
    EXPECT_EQ(slot[0], 0xAA);
    uint64_t id;
    std::memcpy(&id, slot + 8, 8);
    EXPECT_EQ(id, first);
    EXPECT_EQ(slot[20], 0xFF);
    EXPECT_EQ(slot[21], 0xFF);
    EXPECT_EQ(slot[24], 1);  // discoverer
    EXPECT_EQ(slot[28], 7);  // window
    EXPECT_EQ(slot[140], 1); // local: address known
}

TEST_F(RegistryTest, BirthIsPostedToEveryLiveStationOfTheHost) {
    uint64_t a = AddStation(10);
    windows.posts.clear();
    uint64_t b = AddStation(11);
    EXPECT_EQ(windows.IdsPosted(MSG_STATION_BIRTH, 10), std::vector<uint64_t>{b});
    EXPECT_EQ(windows.IdsPosted(MSG_STATION_BIRTH, 11), std::vector<uint64_t>{b});
    EXPECT_EQ(map->IsDiscoverer(a, 1), 1u);
    EXPECT_EQ(map->IsDiscoverer(b, 1), 0u);
}

TEST_F(RegistryTest, SecondStationTakesTheDiscoverersKnownAddress) {
    uint64_t a = AddStation(10);
    const uint8_t ip[4] = {192, 168, 0, 10};
    uint32_t changed = 0;
    EXPECT_EQ(map->SetStationIP(a, ip, &changed), 1u);
    EXPECT_EQ(changed, 1u);
    windows.live.insert(11);
    uint64_t b = map->NewStationId();
    EXPECT_EQ(map->RegisterStation(b, 11, 0xFFFF, 0), 0u);
    uint8_t out[4] = {};
    ASSERT_EQ(map->GetStationIP(b, out), 1u);
    EXPECT_EQ(std::memcmp(out, ip, 4), 0);
}

TEST_F(RegistryTest, RefusedRegistrationsLeaveTheTableAlone) {
    windows.live.insert(10);
    uint64_t id = map->NewStationId();
    std::vector<uint8_t> before(Bytes(), Bytes() + block->Size());
    EXPECT_EQ(map->RegisterStation(id, 10, 0, 1), 0u);                            // port 0
    EXPECT_EQ(map->RegisterStation(id, 99, 0xFFFF, 1), 0u);                       // no such window
    EXPECT_EQ(map->RegisterStation(id + (uint64_t{1} << 32), 10, 0xFFFF, 1), 0u); // another host
    EXPECT_EQ(std::vector<uint8_t>(Bytes(), Bytes() + block->Size()), before);
    EXPECT_TRUE(windows.posts.empty());
}

TEST_F(RegistryTest, RemovingTheDiscovererHandsTheRoleOn) {
    uint64_t a = AddStation(10);
    uint64_t b = AddStation(11);
    uint64_t c = AddStation(12);
    windows.live.erase(11); // b's window is gone: it is skipped
    windows.posts.clear();
    uint32_t removed = 0;
    EXPECT_EQ(map->RemoveStation(a, &removed), c);
    EXPECT_EQ(removed, 1u);
    EXPECT_EQ(windows.IdsPosted(MSG_DISCOVERER_CHANGE, 12), std::vector<uint64_t>{c});
    EXPECT_EQ(windows.IdsPosted(MSG_STATION_DEATH, 12), std::vector<uint64_t>{a});
    EXPECT_TRUE(windows.IdsPosted(MSG_STATION_DEATH, 11).empty());
    EXPECT_EQ(map->IsDiscoverer(c, 1), 1u);
    // b still counts as in use but cannot be reached.
    EXPECT_EQ(map->GetSlot(b, nullptr), 1u);
    EXPECT_EQ(map->IsStationReachable(b), 0u);
    EXPECT_EQ(map->IsStationReachable(c), 1u);

    EXPECT_EQ(map->RemoveStation(a, &removed), 0u);
    EXPECT_EQ(removed, 0u);
}

TEST_F(RegistryTest, RemovingTheLastStationPostsToNobody) {
    uint64_t a = AddStation(10);
    windows.live.clear();
    windows.posts.clear();
    uint32_t removed = 0;
    EXPECT_EQ(map->RemoveStation(a, &removed), 0u);
    EXPECT_EQ(removed, 1u);
    EXPECT_TRUE(windows.posts.empty());
}

TEST_F(RegistryTest, FullTableRefusesWithoutPosting) {
    for (uint32_t i = 0; i < stationmap::kDefaultSlots; ++i)
        AddStation(100 + i);
    windows.posts.clear();
    windows.live.insert(999);
    uint64_t extra = map->NewStationId();
    EXPECT_EQ(map->RegisterStation(extra, 999, 0xFFFF, 1), 0u);
    EXPECT_TRUE(windows.posts.empty());
    EXPECT_EQ(map->GetAllSlots().size(), stationmap::kDefaultSlots);
}

TEST_F(RegistryTest, NumberingRestartsWhenNoStationOfTheHostIsAlive) {
    AddStation(10);
    AddStation(11);
    // Both processes died without leaving the table.
    windows.live.clear();
    windows.live.insert(12);
    uint64_t id = map->NewStationId();
    EXPECT_EQ(LowPart(id), 1u);
    EXPECT_TRUE(map->GetAllSlots().empty());
}

TEST_F(RegistryTest, IdsTakenButNotYetRegisteredAreNotHandedOutAgain) {
    EXPECT_EQ(LowPart(map->NewStationId()), 1u);
    EXPECT_EQ(LowPart(map->NewStationId()), 2u);
}

TEST_F(RegistryTest, RemoteStationsAndDiscoverers) {
    uint64_t own = AddStation(10);
    StationSlot remote{};
    remote.id = (uint64_t{0x0B00A8C0} << 32) | 1;
    remote.port = 10000;
    remote.address[0] = 192;
    windows.posts.clear();
    EXPECT_EQ(map->RegisterRemoteStation(remote, 1), 1u);
    EXPECT_EQ(windows.IdsPosted(MSG_STATION_BIRTH, 10), std::vector<uint64_t>{remote.id});
    EXPECT_EQ(map->IsStationReachable(remote.id), 1u);
    EXPECT_EQ(map->IsDiscoverer(remote.id, 0), 1u);
    EXPECT_EQ(map->IsDiscoverer(remote.id, 1), 0u);
    StationSlot other = remote;
    other.id = remote.id + 1;
    EXPECT_EQ(map->RegisterRemoteStation(other, 0), 1u);
    EXPECT_EQ(map->SetRemoteDiscoverer(other.id), 1u);
    EXPECT_EQ(map->IsDiscoverer(remote.id, 0), 0u);
    EXPECT_EQ(map->SetRemoteDiscoverer(own), 0u); // only for another computer
    // This computer's stations cannot be registered as remote ones.
    StationSlot mine{};
    mine.id = own;
    EXPECT_EQ(map->RegisterRemoteStation(mine, 0), 0u);
    const uint8_t ip[4] = {10, 0, 0, 1};
    windows.posts.clear();
    EXPECT_EQ(map->SetHostIP(kHost, ip), 1u);
    EXPECT_EQ(windows.IdsPosted(MSG_MY_IP, 10), std::vector<uint64_t>{own});
}

TEST(Registry, BlockWithAWrongLayoutIsLeftAlone) {
    FakeWindows windows;
    windows.live.insert(1);
    // 12 + 152 * 2 + 1 bytes: not a whole number of slots.
    StationMap bad(MakeLocalBlock(12 + 2 * 152 + 1), &windows, &HostId);
    EXPECT_EQ(bad.NewStationId(), 0u);
    // Without the marker only NewStationId works, and it sets the table up.
    StationMap fresh(MakeLocalBlock(StationMapSize(2)), &windows, &HostId);
    EXPECT_EQ(fresh.GetAllSlots().size(), 0u);
    EXPECT_EQ(fresh.RegisterStation((uint64_t{kHost} << 32) | 1, 1, 0xFFFF, 1), 0u);
    EXPECT_EQ(fresh.NewStationId(), (uint64_t{kHost} << 32) | 1);
}

// Stations whose processes were killed leave their slots behind: a new station frees them, and
// the discoverer role of a lost station passes on as if it had ended.
TEST_F(RegistryTest, NewStationFreesTheSlotsOfLostStations) {
    struct Case {
        const char* what;
        bool livePeer;    // a station of another live process stays
        bool tokenReused; // the new station's token is the lost discoverer's
    };
    const Case cases[] = {
        {"live peer", true, false},
        {"live peer, token reused", true, true},
        // Only the reused token looks alive: the table is kept, the new station takes the role.
        {"no peer, token reused", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        windows = FakeWindows{};
        map = std::make_unique<StationMap>(MakeLocalBlock(StationMapSize(stationmap::kDefaultSlots)),
                                           &windows, &HostId);
        // The lost discoverer first, then a full table.
        std::vector<uint64_t> lost{AddStation(100)};
        uint64_t peer = c.livePeer ? AddStation(50) : 0;
        for (uint32_t w = 101; map->GetAllSlots().size() < stationmap::kDefaultSlots; ++w)
            lost.push_back(AddStation(w));
        for (uint32_t w = 100; w < 100 + lost.size(); ++w)
            windows.live.erase(w);
        windows.posts.clear();

        uint32_t window = c.tokenReused ? 100 : 300;
        windows.live.insert(window);
        uint64_t id = map->NewStationId();
        EXPECT_EQ(LowPart(id), lost.size() + (c.livePeer ? 2 : 1));
        uint32_t role = map->RegisterStation(id, window, 0xFFFF, 1);
        EXPECT_EQ(map->GetSlot(id, nullptr), 1u);
        EXPECT_EQ(map->GetAllSlots().size(), c.livePeer ? 2u : 1u);
        for (uint64_t l : lost)
            EXPECT_EQ(map->GetSlot(l, nullptr), 0u);
        EXPECT_EQ(role, c.livePeer ? 0u : 1u);
        EXPECT_EQ(map->FindHostDiscoverer(), c.livePeer ? peer : id);
        if (!c.livePeer)
            continue;
        // The peer hears of the role and of each death, all before the new station's birth.
        EXPECT_EQ(windows.IdsPosted(MSG_DISCOVERER_CHANGE, 50), std::vector<uint64_t>{peer});
        EXPECT_EQ(windows.IdsPosted(MSG_STATION_DEATH, 50), lost);
        EXPECT_EQ(windows.IdsPosted(MSG_STATION_BIRTH, 50), std::vector<uint64_t>{id});
        bool born = false;
        for (const Post& p : windows.posts) {
            born = born || p.message == MSG_STATION_BIRTH;
            EXPECT_TRUE(!born || p.message == MSG_STATION_BIRTH);
        }
    }
}
