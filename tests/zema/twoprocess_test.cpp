// Two stations in two processes meet through the registry: the second process runs this test
// binary again with only ZemaChild.Station selected.

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/process/shared_memory.h"
#include "platform/process/station_endpoint.h"
#include "tests/zema/engine_fixture.h"

namespace {

std::string TempPath(const char* what) {
    return "/tmp/zema_test_" + std::to_string(getpid()) + "_" + what;
}

bool FileExistsNow(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

pid_t SpawnChild(const std::string& registry, const std::string& out, const std::string& stop) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("ZEMA_CHILD_REGISTRY", registry.c_str(), 1);
        setenv("ZEMA_CHILD_OUT", out.c_str(), 1);
        setenv("ZEMA_CHILD_STOP", stop.c_str(), 1);
        execl("/proc/self/exe", "zema_tests", "--gtest_filter=ZemaChild.Station",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Messages that reach the stand-in for a live station of another process.
std::vector<std::pair<uint32_t, uint64_t>>& PeerMessages() {
    static std::vector<std::pair<uint32_t, uint64_t>> messages;
    return messages;
}

plat::LResult PeerProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg >= MSG_STATION_BIRTH && msg <= MSG_DISCOVERER_CHANGE)
        PeerMessages().push_back({msg, MakeId(static_cast<uint32_t>(l), static_cast<uint32_t>(w))});
    return plat::DefWindowProc(hwnd, msg, w, l);
}

// Ends the child when the test stops early, so that no process outlives it.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

// The second station; does nothing unless started by the test below.
TEST(ZemaChild, Station) {
    const char* registry = getenv("ZEMA_CHILD_REGISTRY");
    if (!registry)
        GTEST_SKIP() << "runs only as the second process of a test";
    SetStationRegistryName(registry);
    ZeModuleId id = ZEMa_Start({8, &RecordingHostCallback});
    {
        std::ofstream f(std::string(getenv("ZEMA_CHILD_OUT")) + ".tmp");
        f << id.station;
    }
    std::rename((std::string(getenv("ZEMA_CHILD_OUT")) + ".tmp").c_str(), getenv("ZEMA_CHILD_OUT"));
    std::string stop = getenv("ZEMA_CHILD_STOP");
    PumpUntil([&] { return FileExistsNow(stop); }, 20000);
    ZEMa_Stop(0);
}

TEST(ZemaTwoProcesses, StationsNumberEachOtherAndSeeBirthAndDeath) {
    UseOwnRegistry();
    std::string registry = "ZEMA.TEST." + std::to_string(getpid());
    HostEvents().clear();
    ZeModuleId first = ZEMa_Start({8, &RecordingHostCallback});
    ASSERT_EQ(LowPart(first.station), 1u);
    uint64_t host = HighPart(first.station);

    std::string out = TempPath("out"), stop = TempPath("stop");
    std::remove(out.c_str());
    std::remove(stop.c_str());
    pid_t child = SpawnChild(registry, out, stop);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(PumpUntil([&] { return FileExistsNow(out); }, 10000));
    uint64_t second = 0;
    std::ifstream(out) >> second;
    EXPECT_EQ(second, (uint64_t{host} << 32) | 2);

    // Our station window got the birth of the second station: it made a link to it.
    ASSERT_TRUE(PumpUntil([&] { return g_station->FindClient(second) != nullptr; }));

    // The second station stops: its death reaches us and ends the link.
    HostEvents().clear();
    std::ofstream(stop) << 1;
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(PumpUntil([&] { return g_station->FindClient(second) == nullptr; }));
    // The host module hears of it as NTF_STATION_DEATH.
    EXPECT_TRUE(PumpUntil([&] {
        for (const HostEvent& e : HostEvents())
            if (e.kind == KIND_NOTIFY && e.code == static_cast<int32_t>(NTF_STATION_DEATH) &&
                GetU64(e.bytes.data(), 40) == second)
                return true;
        return false;
    }));
    ZEMa_Stop(0);

    // Every station of the computer has ended: numbering starts again at 1.
    ZeModuleId again = ZEMa_Start({8, &RecordingHostCallback});
    EXPECT_EQ(again.station, first.station);
    ZEMa_Stop(0);
    std::remove(out.c_str());
    std::remove(stop.c_str());
}

TEST(ZemaTwoProcesses, WhenTheDiscovererEndsTheNextStationTakesOver) {
    UseOwnRegistry();
    std::string registry = "ZEMA.TEST." + std::to_string(getpid());
    std::string out = TempPath("out2"), stop = TempPath("stop2");
    std::remove(out.c_str());
    std::remove(stop.c_str());
    // The other process starts first and so speaks for the computer.
    pid_t child = SpawnChild(registry, out, stop);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(PumpUntil([&] { return FileExistsNow(out); }, 10000));
    uint64_t first = 0;
    std::ifstream(out) >> first;
    EXPECT_EQ(LowPart(first), 1u);

    ZeModuleId own = ZEMa_Start({8, &RecordingHostCallback});
    EXPECT_EQ(LowPart(own.station), 2u);
    EXPECT_EQ(g_station->registry()->IsDiscoverer(own.station, 1), 0u);
    ASSERT_TRUE(PumpUntil([&] { return g_station->FindClient(first) != nullptr; }));

    std::ofstream(stop) << 1;
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_station->FindClient(first) == nullptr; }));
    EXPECT_EQ(g_station->registry()->IsDiscoverer(own.station, 1), 1u);
    char title[64];
    std::snprintf(title, sizeof title, "ZEMa - (%" PRIX64 ") Discoverer", own.station);
    EXPECT_TRUE(PumpUntil([&] { return plat::GetWindowText(plat::FindWindow("ZEMA")) == title; }));
    ZEMa_Stop(0);
    std::remove(out.c_str());
    std::remove(stop.c_str());
}

// A station whose process is killed sends no death notice. Its link, with its threads, goes
// when the next station is born, rather than staying for the rest of the program's life.
TEST(ZemaTwoProcesses, TheLinkToAKilledStationEndsAtTheNextBirth) {
    UseOwnRegistry();
    std::string registry = "ZEMA.TEST." + std::to_string(getpid());
    ZEMa_Start({8, &RecordingHostCallback});
    auto spawn = [&](const char* name, uint64_t* station) {
        std::string out = TempPath(name), stop = TempPath((std::string(name) + "_stop").c_str());
        std::remove(out.c_str());
        std::remove(stop.c_str());
        pid_t child = SpawnChild(registry, out, stop);
        EXPECT_GT(child, 0);
        EXPECT_TRUE(PumpUntil([&] { return FileExistsNow(out); }, 10000));
        std::ifstream(out) >> *station;
        std::remove(out.c_str());
        return std::make_pair(child, stop);
    };
    uint64_t killed = 0, next = 0;
    auto [victim, victimStop] = spawn("killed", &killed);
    ASSERT_TRUE(PumpUntil([&] { return g_station->FindClient(killed) != nullptr; }));
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
    // Nothing tells the station; the link stays until something looks.
    PumpUntil([] { return false; }, 300);

    auto [survivor, survivorStop] = spawn("next", &next);
    ASSERT_TRUE(PumpUntil([&] { return g_station->FindClient(next) != nullptr; }));
    EXPECT_TRUE(PumpUntil([&] { return g_station->FindClient(killed) == nullptr; }, 2000));
    std::ofstream(survivorStop) << 1;
    waitpid(survivor, nullptr, 0);
    ZEMa_Stop(0);
}

// Writes a registry whose every slot is a station of this host numbered from 1, with the
// discoverer given and each slot's endpoint token from windowOf(id, slot).
void FillRegistry(uint8_t* bytes, uint32_t host, uint64_t discoverer,
                  const std::function<uint32_t(uint64_t, uint32_t)>& windowOf) {
    const uint32_t count = stationmap::kDefaultSlots;
    bytes[0] = stationmap::kMarker;
    std::memcpy(bytes + stationmap::kHeaderCount, &count, 4);
    std::memcpy(bytes + stationmap::kHeaderHostId, &host, 4);
    for (uint32_t i = 0; i < count; ++i) {
        StationSlot s{};
        s.inUse = stationmap::kMarker;
        s.id = MakeId(host, i + 1);
        s.port = 0xFFFF;
        s.addressKnown = 1;
        s.discoverer = s.id == discoverer ? 1 : 0;
        s.window = windowOf(s.id, i);
        std::memcpy(bytes + stationmap::kHeaderSize + stationmap::kSlotSize * i, &s, sizeof s);
    }
}

// Killed stations leave their slots: here they fill the table, the discoverer among them, beside
// one live station. A new station must still start, and frees the slots of the lost ones.
TEST(ZemaTwoProcesses, StationStartsWhenKilledStationsFilledTheRegistry) {
    std::string registry = "ZEMA.TEST." + std::to_string(getpid()) + ".LOST";
    SetStationRegistryName(registry);
    PeerMessages().clear();
    plat::RegisterClass({"ZEMA.TEST.PEER", 0, &PeerProc, 0});
    plat::Hwnd peerWindow =
        plat::CreateWindowEx(0, "ZEMA.TEST.PEER", "", 0, 0, 0, 0, 0, plat::kHwndMessage, 0, nullptr);
    auto peer = plat::StationEndpoint::Open(peerWindow);
    ASSERT_TRUE(peer);
    auto memory = plat::SharedMemory::Open(registry, StationMapSize(stationmap::kDefaultSlots));
    ASSERT_TRUE(memory);
    auto* bytes = static_cast<uint8_t*>(memory->Data());
    const uint32_t host = GetHostId();
    const uint32_t count = stationmap::kDefaultSlots;
    const uint64_t peerId = MakeId(host, 1), lostDiscoverer = MakeId(host, 2);
    // Above any process id and below the random range: no endpoint has the tokens of the others.
    FillRegistry(bytes, host, lostDiscoverer,
                 [&](uint64_t id, uint32_t i) { return id == peerId ? peer->Token() : 0x7FFF0000u + i; });

    std::string out = TempPath("out3"), stop = TempPath("stop3");
    std::remove(out.c_str());
    std::remove(stop.c_str());
    ChildGuard child{SpawnChild(registry, out, stop)};
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(PumpUntil([&] { return FileExistsNow(out); }, 15000)) << "the station's start hangs";
    uint64_t started = 0;
    std::ifstream(out) >> started;
    EXPECT_EQ(started, MakeId(host, count + 1));

    // Only the live station and the new one are left; the role went to the live one.
    auto map = OpenStationRegistry(stationmap::kDefaultSlots);
    ASSERT_TRUE(map);
    std::vector<StationSlot> left = map->GetAllSlots();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(map->FindHostDiscoverer(), peerId);
    EXPECT_EQ(map->GetSlot(started, nullptr), 1u);
    auto heard = [&](uint32_t msg, uint64_t id) {
        for (const auto& m : PeerMessages())
            if (m.first == msg && m.second == id)
                return true;
        return false;
    };
    // One death for each lost slot: a burst larger than a socket queue.
    auto deaths = [] {
        return std::count_if(PeerMessages().begin(), PeerMessages().end(),
                             [](const auto& m) { return m.first == MSG_STATION_DEATH; });
    };
    EXPECT_TRUE(PumpUntil(
        [&] {
            return heard(MSG_DISCOVERER_CHANGE, peerId) && heard(MSG_STATION_DEATH, lostDiscoverer) &&
                   heard(MSG_STATION_BIRTH, started) && deaths() == count - 1;
        },
        10000))
        << PeerMessages().size() << " notices heard";

    std::ofstream(stop) << 1;
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    peer.reset();
    plat::DestroyWindow(peerWindow);
    std::remove(out.c_str());
    std::remove(stop.c_str());
}

// A table full of live stations leaves no slot: the start reports failure instead of waiting.
TEST(ZemaTwoProcesses, StartFailsWhenTheRegistryIsFullOfLiveStations) {
    std::string registry = "ZEMA.TEST." + std::to_string(getpid()) + ".FULL";
    plat::RegisterClass({"ZEMA.TEST.PEER", 0, &PeerProc, 0});
    plat::Hwnd peerWindow =
        plat::CreateWindowEx(0, "ZEMA.TEST.PEER", "", 0, 0, 0, 0, 0, plat::kHwndMessage, 0, nullptr);
    auto peer = plat::StationEndpoint::Open(peerWindow);
    ASSERT_TRUE(peer);
    auto memory = plat::SharedMemory::Open(registry, StationMapSize(stationmap::kDefaultSlots));
    ASSERT_TRUE(memory);
    auto* bytes = static_cast<uint8_t*>(memory->Data());
    const uint32_t host = GetHostId();
    // Every slot answers as alive.
    FillRegistry(bytes, host, MakeId(host, 1), [&](uint64_t, uint32_t) { return peer->Token(); });

    std::string out = TempPath("out4"), stop = TempPath("stop4");
    std::remove(out.c_str());
    std::remove(stop.c_str());
    std::ofstream(stop) << 1; // the child ends as soon as it has reported
    ChildGuard child{SpawnChild(registry, out, stop)};
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(PumpUntil([&] { return FileExistsNow(out); }, 15000)) << "the station's start hangs";
    uint64_t started = 1;
    std::ifstream(out) >> started;
    EXPECT_EQ(started, 0u);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    peer.reset();
    plat::DestroyWindow(peerWindow);
    std::remove(out.c_str());
    std::remove(stop.c_str());
}
