// Two stations in two processes meet through the registry: the second process runs this test
// binary again with only ZemaChild.Station selected.

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
