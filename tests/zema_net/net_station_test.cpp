// Stations in network mode, each in a network namespace that the test makes (iproute2): the
// stations run in child processes of this test binary, started inside those namespaces with
// only ZemaNetChild.Run selected; they report through files in a temporary folder. Every wait is
// bounded, and the namespaces go with the test whatever its outcome.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/settings.h"
#include "platform/net/net.h"
#include "tests/zema/engine_fixture.h"
#include "zema/broadcaster.h"
#include "zema/zestationserver.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kStepMs = 20000;

bool Sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string SelfExe() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

// Writes a value where the other process can read it whole.
void Report(const std::string& key, const std::string& value) {
    std::string path = std::string(getenv("ZEMA_NET_DIR")) + "/" + getenv("ZEMA_NET_ROLE") + "." + key;
    { std::ofstream(path + ".tmp") << value; }
    fs::rename(path + ".tmp", path);
}

bool WaitFor(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Namespaces and child processes of one test; everything is removed by the destructor.
class NetLab {
public:
    explicit NetLab(const std::vector<std::string>& names) {
        tag_ = "zq" + std::to_string(getpid());
        dir_ = (fs::temp_directory_path() / (tag_ + "_net")).string();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const std::string& n : names) {
            std::string ns = Ns(n);
            if (!Sh("ip netns add " + ns)) {
                why_ = "cannot make network namespaces here (ip netns add failed; needs root and iproute2)";
                return;
            }
            made_.push_back(ns);
            if (!Sh("ip -n " + ns + " link set lo up")) {
                why_ = "cannot bring up loopback in a namespace";
                return;
            }
        }
        ok_ = true;
    }
    ~NetLab() {
        for (pid_t p : children_) {
            kill(p, SIGKILL);
            waitpid(p, nullptr, 0);
        }
        for (const std::string& ns : made_)
            Sh("ip netns del " + ns);
        // A killed station leaves its registry behind.
        for (const std::string& role : roles_) {
            std::error_code ec;
            fs::remove("/dev/shm/" + Registry(role), ec);
            fs::remove("/dev/shm/" + Registry(role) + ".MUTEX", ec);
        }
        fs::remove_all(dir_);
    }

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    std::string Ns(const std::string& n) const { return tag_ + n; }

    // Joins namespaces a and b by a veth pair with fixed hardware addresses, so that each side
    // gets its own host id.
    bool Link(const std::string& a, const std::string& addressA, const std::string& b,
              const std::string& addressB) {
        std::string va = tag_ + "v" + a, vb = tag_ + "v" + b;
        ok_ = Sh("ip link add " + va + " address 02:00:0a:4d:00:01 type veth peer name " + vb +
                 " address 02:00:0a:4d:00:02") &&
              Sh("ip link set " + va + " netns " + Ns(a)) && Sh("ip link set " + vb + " netns " + Ns(b)) &&
              Sh("ip -n " + Ns(a) + " addr add " + addressA + "/24 dev " + va) &&
              Sh("ip -n " + Ns(b) + " addr add " + addressB + "/24 dev " + vb) &&
              Sh("ip -n " + Ns(a) + " link set " + va + " up") &&
              Sh("ip -n " + Ns(b) + " link set " + vb + " up");
        if (!ok_)
            why_ = "cannot make a veth pair between namespaces";
        return ok_;
    }

    // Runs the child test as `role` inside namespace n, in a UTS namespace of its own.
    // registryOf: the role whose station registry this one shares (its own when empty).
    pid_t Spawn(const std::string& n, const std::string& role, const std::string& interfaceAddress,
                const std::string& registryOf = "") {
        std::string exe = SelfExe(), ns = Ns(n), config = dir_ + "/" + role + ".config";
        fs::create_directories(config);
        roles_.push_back(role);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("ZEMA_NET_ROLE", role.c_str(), 1);
            setenv("ZEMA_NET_DIR", dir_.c_str(), 1);
            setenv("ZEMA_NET_IFACE", interfaceAddress.c_str(), 1);
            setenv("XDG_CONFIG_HOME", config.c_str(), 1);
            setenv("ZEMA_NET_REGISTRY", Registry(registryOf.empty() ? role : registryOf).c_str(), 1);
            std::string out = dir_ + "/" + role + ".out";
            freopen(out.c_str(), "w", stdout);
            execlp("ip", "ip", "netns", "exec", ns.c_str(), "unshare", "--uts", "--", exe.c_str(),
                   "--gtest_filter=ZemaNetChild.Run", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            children_.push_back(pid);
        return pid;
    }

    // Exit status of a child, or -1 when it did not end in time.
    int Wait(pid_t pid, int ms) {
        int status = 0;
        bool done = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!done)
            return -1;
        std::erase(children_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Kill(pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::erase(children_, pid);
    }

    std::string Path(const std::string& role, const std::string& key) const {
        return dir_ + "/" + role + "." + key;
    }
    bool Has(const std::string& role, const std::string& key, int ms) {
        return WaitFor([&] { return fs::exists(Path(role, key)); }, ms);
    }
    std::string Read(const std::string& role, const std::string& key) const {
        std::ifstream f(Path(role, key));
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // What a child printed, for failure messages.
    std::string Output(const std::string& role) const { return Read(role, "out"); }
    void Touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << 1; }

private:
    std::string tag_, dir_, why_;
    std::vector<std::string> made_;
    std::vector<pid_t> children_;
    std::vector<std::string> roles_;
    bool ok_ = false;

    std::string Registry(const std::string& role) const { return "ZEMA.NETTEST." + tag_ + "." + role; }
};

// ---- child side ----

std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

// Starts a station in network mode on the interface the parent named (loopback when empty).
ZeModuleId StartNetworkStation() {
    sethostname(getenv("ZEMA_NET_ROLE"), std::strlen(getenv("ZEMA_NET_ROLE")));
    SetRegistryInt(u"ZEMaNetworkMode", 1);
    std::string iface = getenv("ZEMA_NET_IFACE");
    if (!iface.empty())
        SetRegistryString(u"ZEMaNetInterface", std::u16string(iface.begin(), iface.end()).c_str());
    SetStationRegistryName(getenv("ZEMA_NET_REGISTRY"));
    return ZEMa_Start({8, &RecordingHostCallback});
}

ZeStationClient* ReadyRemoteLink() {
    for (ZeStationClient* c : g_station->clients())
        if (HighPart(c->stationId()) != HighPart(g_station->GetStationId()) && c->IsReady())
            return c;
    return nullptr;
}

// Station "A": runs until the parent stops or kills it.
void RunPlainStation() {
    ZeModuleId id = StartNetworkStation();
    ASSERT_NE(id.station, 0u);
    Report("id", Hex(id.station));
    std::string stop = std::string(getenv("ZEMA_NET_DIR")) + "/stop";
    PumpUntil([&] { return fs::exists(stop); }, 60000);
    ZEMa_Stop(0);
}

// Station "h2": the second station of its computer, which becomes the discoverer when the
// first ends and then runs discovery itself.
void RunHeirStation() {
    ZeModuleId id = StartNetworkStation();
    ASSERT_NE(id.station, 0u);
    EXPECT_EQ(g_station->broadcaster(), nullptr);
    EXPECT_EQ(g_station->registry()->IsDiscoverer(id.station, 1), 0u);
    Report("id", Hex(id.station));
    auto heir = [] { return dynamic_cast<MulticastBroadcaster*>(g_station->broadcaster()); };
    ASSERT_TRUE(PumpUntil([&] { return heir() != nullptr; }, kStepMs))
        << "no broadcaster after the hand-over";
    EXPECT_TRUE(heir()->ready());
    EXPECT_EQ(g_station->registry()->IsDiscoverer(id.station, 1), 1u);
    // It hears its own beacon and, the address being known already, goes on announcing.
    EXPECT_TRUE(PumpUntil([&] { return !heir()->learning(); }, 5000));
    ZEMa_Stop(0);
}

// Station "B": finds A, asks for A's module list over the link, then sees A's death.
void RunAskingStation() {
    ZeModuleId id = StartNetworkStation();
    ASSERT_NE(id.station, 0u);
    ASSERT_TRUE(PumpUntil([] { return ReadyRemoteLink() != nullptr; }, kStepMs))
        << "no other computer's station found";
    uint64_t remote = ReadyRemoteLink()->stationId();
    Report("found", Hex(remote));

    void* list = nullptr;
    uint32_t n = ZEMa_GetModuleList(ZEMa_GetZeModulePtr(), remote, &list, 1, 0, nullptr);
    ASSERT_EQ(n, 1u);
    ASSERT_NE(list, nullptr);
    auto* entry = static_cast<ZeModuleListEntry*>(list);
    EXPECT_EQ(entry->id.station, remote);
    EXPECT_EQ(entry->info.kind, ZEMODULE_KIND_HOST);
    ZEMa_ReleaseData(list);
    Report("list", std::to_string(n));

    EXPECT_TRUE(PumpUntil(
        [&] { return !g_station->registry()->GetSlot(remote, nullptr) && !g_station->FindClient(remote); },
        kStepMs))
        << "the dead station stayed";
    Report("removed", "1");
    ZEMa_Stop(0);
}

// A hand-made peer station speaking the wire protocol over loopback.
struct FakePeer {
    uint64_t id;
    std::unique_ptr<plat::net::TcpListener> listener;
    std::shared_ptr<plat::net::TcpSocket> fromStation; // the station's sending side
    std::shared_ptr<plat::net::TcpSocket> toStation;   // ours, registered at its server
    std::vector<std::string>* failures;
    std::mutex* lock;
    plat::net::Ipv4 address{127, 0, 0, 1};
    bool connectFromAddress = true; // false: our connection to the server leaves from 127.0.0.1

    void Fail(const std::string& what) {
        std::lock_guard<std::mutex> g(*lock);
        failures->push_back(what);
    }
    StationSlot Slot() const {
        StationSlot s{};
        s.inUse = stationmap::kMarker;
        s.id = id;
        std::memcpy(s.address, address.data(), 4);
        s.port = listener->Port();
        s.addressKnown = 1;
        return s;
    }
    bool Recv(plat::net::TcpSocket& socket, uint8_t* buffer, size_t size) {
        auto end = std::chrono::steady_clock::now() + 10s;
        size_t done = 0;
        while (done < size && std::chrono::steady_clock::now() < end) {
            if (socket.WaitReadable(100000) <= 0)
                continue;
            int r = socket.Receive(buffer + done, size - done);
            if (r <= 0)
                return false;
            done += static_cast<size_t>(r);
        }
        return done == size;
    }
    // Both connections: the station's to us (its registration checked), ours to its server.
    bool Join(StationMap* registry, uint64_t stationId, uint16_t serverPort, uint8_t firstFrame[16]) {
        listener = plat::net::TcpListener::Listen(address, 0);
        if (!listener)
            return Fail("no listener"), false;
        registry->RegisterRemoteStation(Slot(), 1);
        fromStation = listener->Accept(10000);
        if (!fromStation)
            return Fail("the station did not connect to " + Hex(id)), false;
        uint8_t registration[152];
        if (!Recv(*fromStation, registration, sizeof registration))
            return Fail("no registration"), false;
        uint64_t claimed;
        std::memcpy(&claimed, registration + 8, 8);
        if (registration[0] != 0xAA || claimed != stationId)
            Fail("registration is not the station's slot");
        // Nothing is ready yet, so the first frame is the idle sender's.
        if (firstFrame && !Recv(*fromStation, firstFrame, 16))
            Fail("no frame after the registration");
        return Register(serverPort);
    }
    bool Register(uint16_t serverPort) {
        toStation = plat::net::TcpSocket::Create();
        if (connectFromAddress && toStation->Bind(address, 0, false) != 0)
            return Fail("cannot bind"), false;
        if (toStation->Connect({127, 0, 0, 1}, serverPort, 2000) != 0)
            return Fail("cannot reach the server"), false;
        StationSlot s = Slot();
        return toStation->SendAll(reinterpret_cast<const uint8_t*>(&s), sizeof s) == sizeof s;
    }
    void SendFrame(uint32_t kind, uint32_t requestId, uint32_t code, const std::vector<uint8_t>& payload) {
        uint8_t h[16];
        SetU32(h, 0, kind);
        SetU32(h, 4, requestId);
        SetU32(h, 8, static_cast<uint32_t>(payload.size()));
        SetU32(h, 12, code);
        toStation->SendAll(h, 16);
        if (!payload.empty())
            toStation->SendAll(payload.data(), payload.size());
    }
    std::vector<uint8_t> Request(uint64_t station, size_t size) const {
        std::vector<uint8_t> p(size, 0);
        WriteRouting(p.data(), 0, {0, id}, {0, station}, {0, id});
        return p;
    }
    // Next frame that is not a keep-alive; false when the connection ended (or 10 s passed).
    bool NextFrame(uint8_t header[16], std::vector<uint8_t>* payload) {
        for (int i = 0; i < 20; ++i) {
            if (!Recv(*fromStation, header, 16))
                return false;
            if (GetU32(header, 8) == 0 && GetU32(header, 12) == 15)
                continue;
            payload->resize(GetU32(header, 8));
            return payload->empty() || Recv(*fromStation, payload->data(), payload->size());
        }
        return false;
    }
    // True when the station closes the connection we opened to it within ms.
    bool RegistrationRefused(int ms) {
        uint8_t b;
        return toStation->WaitReadable(ms * 1000) > 0 && toStation->Receive(&b, 1) <= 0;
    }
    // True when the station answers a module list request over the link.
    bool ListAnswered(uint64_t station, uint32_t requestId) {
        std::vector<uint8_t> ask = Request(station, 64);
        SetU32(ask.data(), 56, 1);
        SendFrame(KIND_ACTION, requestId, ACT_GET_MODULE_LIST, ask);
        uint8_t h[16];
        std::vector<uint8_t> answer;
        return NextFrame(h, &answer) && GetU32(h, 4) == requestId;
    }
    // True when the station closes its connection to us within ms.
    bool ClosedByStation(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        uint8_t b[64];
        while (std::chrono::steady_clock::now() < end) {
            if (fromStation->WaitReadable(100000) <= 0)
                continue;
            if (fromStation->Receive(b, sizeof b) <= 0)
                return true;
        }
        return false;
    }
};

// Station "S" on loopback with hand-made peers.
void RunStationWithFakePeers() {
    ZeModuleId me = StartNetworkStation();
    ASSERT_NE(me.station, 0u);
    StationMap* registry = g_station->registry();
    StationSlot own;
    ASSERT_TRUE(registry->GetSlot(me.station, &own));
    uint8_t ownAddress[4] = {};
    registry->GetStationIP(me.station, ownAddress);
    EXPECT_EQ(ownAddress[0], 127) << "the default interface is loopback";
    uint16_t serverPort = own.port;
    EXPECT_GE(serverPort, ZeStationServer::kFirstPort);

    std::vector<std::string> failures;
    std::mutex lock;
    std::atomic<bool> done{false};
    std::atomic<int> step{0};
    uint64_t goneId = (uint64_t{0x7A7A7A7A} << 32) | 1, silentId = (uint64_t{0x7B7B7B7B} << 32) | 1;
    std::thread peerThread([&] {
        FakePeer peer{goneId, nullptr, nullptr, nullptr, &failures, &lock};
        uint8_t first[16] = {};
        if (peer.Join(registry, me.station, serverPort, first)) {
            const uint8_t keepAlive[16] = {4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 15, 0, 0, 0};
            if (std::memcmp(first, keepAlive, 16) != 0)
                peer.Fail("the idle frame is not the keep-alive");

            // A library load from another computer is refused unanswered; the list after it
            // is answered and shows that nothing was loaded.
            std::vector<uint8_t> add = peer.Request(me.station, 600);
            std::string path = ZEMA_TEST_MODULE;
            std::u16string wide(path.begin(), path.end());
            std::memcpy(add.data() + 56, wide.c_str(), std::min<size_t>(wide.size(), 259) * 2);
            peer.SendFrame(KIND_ACTION, 100, ACT_ADD_ZEMODULE, add);
            std::vector<uint8_t> ask = peer.Request(me.station, 64);
            SetU32(ask.data(), 56, 1);
            peer.SendFrame(KIND_ACTION, 101, ACT_GET_MODULE_LIST, ask);
            uint8_t h[16];
            std::vector<uint8_t> answer;
            if (!peer.NextFrame(h, &answer)) {
                peer.Fail("no answer to the module list");
            } else {
                EXPECT_EQ(GetU32(h, 0) & 0xFF, KIND_ANSWER);
                EXPECT_EQ(GetU32(h, 4), 101u) << "only the list is answered";
                EXPECT_EQ(GetU32(h, 12), ACT_GET_MODULE_LIST);
                if (answer.size() < 72)
                    peer.Fail("short module list");
                else
                    EXPECT_EQ(GetU32(answer.data(), 60), 1u) << "only the host module";
            }

            // With the settings' consent the same request loads the library.
            SetRegistryInt(u"ZEMaAllowRemoteLoad", 1);
            peer.SendFrame(KIND_ACTION, 103, ACT_ADD_ZEMODULE, add);
            if (!peer.NextFrame(h, &answer) || GetU32(h, 4) != 103 || answer.size() < 76 ||
                GetU32(answer.data(), 72) != 1)
                peer.Fail("an allowed load from another computer failed");
            SetRegistryInt(u"ZEMaAllowRemoteLoad", 0);

            // A frame announcing more than the bound ends the link; the peer is dropped.
            uint8_t huge[16];
            SetU32(huge, 0, KIND_ACTION);
            SetU32(huge, 4, 102);
            SetU32(huge, 8, 64u << 20); // allocatable, but over the bound
            SetU32(huge, 12, ACT_GET_MODULE_LIST);
            peer.toStation->SendAll(huge, 16);
            // At once: a silent peer would also be dropped, but only after seconds.
            if (!peer.ClosedByStation(3000))
                peer.Fail("the link with an oversized frame stayed open");
        }
        step = 1;

        // A registration that is not a station slot: the server closes the connection at once.
        auto raw = plat::net::TcpSocket::Create();
        if (raw->Connect({127, 0, 0, 1}, serverPort, 2000) == 0) {
            std::vector<uint8_t> junk(152, 0x55);
            raw->SendAll(junk.data(), junk.size());
            uint8_t b;
            auto start = std::chrono::steady_clock::now();
            bool closed = raw->WaitReadable(3000000) > 0 && raw->Receive(&b, 1) == 0;
            if (!closed || std::chrono::steady_clock::now() - start > 2s)
                peer.Fail("a bad registration kept its connection");
        } else {
            peer.Fail("cannot reach the server");
        }

        // A registration in the name of a station whose address is 127.0.0.2 but sent from
        // 127.0.0.1 is refused; the same from 127.0.0.2 is taken.
        FakePeer impostor{(uint64_t{0x7C7C7C7C} << 32) | 1, nullptr, nullptr, nullptr, &failures, &lock};
        impostor.address = {127, 0, 0, 2};
        impostor.connectFromAddress = false;
        if (impostor.Join(registry, me.station, serverPort, nullptr)) {
            if (!impostor.RegistrationRefused(3000))
                impostor.Fail("a registration from the wrong address was taken");
            impostor.connectFromAddress = true;
            if (!impostor.Register(serverPort) || !impostor.ListAnswered(me.station, 200))
                impostor.Fail("the station's own address was refused");
        }

        // A peer that goes silent, not even keep-alives, is taken as gone.
        FakePeer silent{silentId, nullptr, nullptr, nullptr, &failures, &lock};
        if (silent.Join(registry, me.station, serverPort, nullptr) && !silent.ClosedByStation(15000))
            silent.Fail("the silent peer's link stayed open");
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 60000);
    if (!done) {
        // The peer thread's waits are bounded; let it finish before failing.
        PumpUntil([&] { return done.load(); }, 30000);
    }
    peerThread.join();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // The dropped peers left the registry (their deaths were handled).
    EXPECT_TRUE(PumpUntil(
        [&] { return !registry->GetSlot(goneId, nullptr) && !registry->GetSlot(silentId, nullptr); }, 5000));
    EXPECT_EQ(g_station->FindClient(goneId), nullptr);
    EXPECT_EQ(g_station->FindClient(silentId), nullptr);
    ZEMa_Stop(0);
}

// Station windows of a registry that only this test reads.
class QuietWindows : public StationWindows {
public:
    bool IsLive(uint32_t window) override { return window != 0; }
    void Post(uint32_t, uint32_t, uint32_t, uint32_t) override {}
};

uint32_t FixedHost() {
    return 0x01020304;
}

struct Posted {
    uint32_t message;
    uint64_t w;
    std::vector<uint8_t> beacon;
};
std::vector<Posted> g_posted;

plat::LResult RecordingProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == MSG_DISCOVERER_IP)
        g_posted.push_back({msg, static_cast<uint64_t>(w), {}});
    if (msg == MSG_REMOTE_DISCOVERER) {
        auto* beacon = reinterpret_cast<uint8_t*>(static_cast<intptr_t>(l));
        g_posted.push_back({msg, 0, std::vector<uint8_t>(beacon, beacon + kBeaconSize)});
        std::free(beacon);
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

size_t CountPosted(uint32_t message) {
    return static_cast<size_t>(std::count_if(g_posted.begin(), g_posted.end(),
                                             [&](const Posted& p) { return p.message == message; }));
}

// Broadcaster and server on their own, in a namespace with loopback only.
void RunDiscoveryAndServer() {
    QuietWindows windows;
    StationMap registry(MakeLocalBlock(StationMapSize(8)), &windows, &FixedHost);
    uint64_t id = registry.NewStationId();
    ASSERT_EQ(registry.RegisterStation(id, 7, 10000, 0), 1u) << "first station is the discoverer";
    plat::RegisterClass({"ZEMA.NETTEST.WND", 0, &RecordingProc, 0});
    plat::Hwnd window = plat::CreateWindowEx(0, "ZEMA.NETTEST.WND", "", plat::ws::Disabled, 0, 0, 0, 0,
                                             plat::kHwndMessage, 0, nullptr);
    ASSERT_NE(window, 0u);
    const plat::net::Ipv4 loopback{127, 0, 0, 1};

    MulticastBroadcaster idle(&registry, window, LowPart(id), HighPart(id), loopback);
    idle.Stop(); // never started: nothing to stop, nothing breaks

    {
        MulticastBroadcaster b(&registry, window, LowPart(id), HighPart(id), loopback);
        ASSERT_TRUE(b.ready());
        ASSERT_TRUE(b.Start());
        // Learning: the own beacon comes back once a second, but is reported once.
        PumpFor(3500);
        ASSERT_EQ(CountPosted(MSG_DISCOVERER_IP), 1u);
        uint32_t expected;
        std::memcpy(&expected, loopback.data(), 4);
        EXPECT_EQ(g_posted[0].w, expected);
        uint8_t address[4] = {127, 0, 0, 1};
        registry.SetStationIP(id, address, nullptr);
        b.EndIpLearning();

        // Announcing: of these beacons only the last is another computer's discoverer.
        auto peer = plat::net::UdpSocket::Create();
        auto otherPort = plat::net::UdpSocket::Create();
        ASSERT_EQ(peer->Bind({127, 0, 0, 2}, kDiscoveryPort, true), 0);
        ASSERT_EQ(otherPort->Bind({127, 0, 0, 2}, 0, false), 0);
        peer->SetMulticastInterface(loopback);
        otherPort->SetMulticastInterface(loopback);
        auto beacon = [](uint64_t who, uint8_t lastByte) {
            std::vector<uint8_t> d(kBeaconSize, 0);
            d[0] = 0xAA;
            std::memcpy(d.data() + 8, &who, 8);
            d[16] = 127;
            d[19] = lastByte;
            d[20] = 0x10;
            return d;
        };
        uint64_t remote = (uint64_t{0x0A0B0C0D} << 32) | 1;
        std::vector<uint8_t> own = beacon(id, 9), fromOtherPort = beacon(remote, 2),
                             noAddress = beacon(remote, 0), good = beacon(remote, 2);
        noAddress[16] = 0;
        std::vector<uint8_t> wrongMarker = good;
        wrongMarker[0] = 0x55;
        PumpFor(1200); // the sender has filled in the address
        size_t before = CountPosted(MSG_REMOTE_DISCOVERER);
        otherPort->SendTo(fromOtherPort.data(), fromOtherPort.size(), kDiscoveryGroup, kDiscoveryPort, false);
        for (const auto* d : {&own, &noAddress, &wrongMarker, &good})
            peer->SendTo(d->data(), d->size(), kDiscoveryGroup, kDiscoveryPort, false);
        PumpFor(1500);
        ASSERT_EQ(CountPosted(MSG_REMOTE_DISCOVERER) - before, 1u);
        EXPECT_EQ(g_posted.back().beacon, good);

        // Back to learning: the own beacon is reported once more.
        b.RestartIpLearning();
        PumpFor(2500);
        EXPECT_EQ(CountPosted(MSG_DISCOVERER_IP), 2u);
    }

    // The server takes the first free port of its range.
    auto taken0 = plat::net::TcpListener::Listen(loopback, ZeStationServer::kFirstPort);
    auto taken1 = plat::net::TcpListener::Listen(loopback, ZeStationServer::kFirstPort + 1);
    ASSERT_TRUE(taken0 && taken1);
    ZeStationServer server(&registry, window, LowPart(id), HighPart(id), loopback);
    EXPECT_EQ(server.Port(), ZeStationServer::kFirstPort + 2);
    EXPECT_EQ(server.Start(LowPart(id), HighPart(id)), 1);
    EXPECT_EQ(server.Start(LowPart(id), HighPart(id)), 0) << "one accept thread";
    server.Stop();
    plat::DestroyWindow(window);
}

} // namespace

TEST(ZemaNetChild, Run) {
    const char* role = getenv("ZEMA_NET_ROLE");
    if (!role)
        GTEST_SKIP() << "runs only as a station process of a network test";
    alarm(90); // a station that never comes up must not outlive the test
    std::string r = role;
    if (r == "a")
        RunPlainStation();
    else if (r == "b")
        RunAskingStation();
    else if (r == "s")
        RunStationWithFakePeers();
    else if (r == "d")
        RunDiscoveryAndServer();
    else if (r == "h2")
        RunHeirStation();
    else
        ADD_FAILURE() << "unknown role " << r;
    // A role that stopped at a failed assertion leaves its station running.
    if (g_station)
        ZEMa_Stop(0);
}

TEST(ZemaNetwork, StationsOfTwoComputersFindEachOtherTalkAndNoticeADeath) {
    NetLab lab({"a", "b"});
    if (!lab.ok())
        GTEST_SKIP() << lab.why();
    if (!lab.Link("a", "10.77.0.1", "b", "10.77.0.2"))
        GTEST_SKIP() << lab.why();
    pid_t a = lab.Spawn("a", "a", "10.77.0.1");
    ASSERT_GT(a, 0);
    ASSERT_TRUE(lab.Has("a", "id", kStepMs)) << lab.Output("a");
    pid_t b = lab.Spawn("b", "b", "10.77.0.2");
    ASSERT_GT(b, 0);
    ASSERT_TRUE(lab.Has("b", "list", 2 * kStepMs)) << lab.Output("b") << lab.Output("a");
    EXPECT_EQ(lab.Read("b", "found"), lab.Read("a", "id"));
    EXPECT_EQ(lab.Read("b", "list"), "1");

    lab.Kill(a);
    EXPECT_EQ(lab.Wait(b, 2 * kStepMs), 0) << lab.Output("b");
    EXPECT_TRUE(fs::exists(lab.Path("b", "removed")));
}

TEST(ZemaNetwork, SecondStationOfAComputerTakesOverDiscovery) {
    NetLab lab({"h"});
    if (!lab.ok())
        GTEST_SKIP() << lab.why();
    pid_t first = lab.Spawn("h", "a", "");
    ASSERT_GT(first, 0);
    ASSERT_TRUE(lab.Has("a", "id", kStepMs)) << lab.Output("a");
    pid_t second = lab.Spawn("h", "h2", "", "a");
    ASSERT_GT(second, 0);
    ASSERT_TRUE(lab.Has("h2", "id", kStepMs)) << lab.Output("h2");
    lab.Touch("stop");
    EXPECT_EQ(lab.Wait(first, kStepMs), 0) << lab.Output("a");
    EXPECT_EQ(lab.Wait(second, 2 * kStepMs), 0) << lab.Output("h2");
}

TEST(ZemaNetwork, LoopbackStationKeepsAliveAndRefusesBadPeers) {
    NetLab lab({"s"});
    if (!lab.ok())
        GTEST_SKIP() << lab.why();
    pid_t s = lab.Spawn("s", "s", "");
    ASSERT_GT(s, 0);
    EXPECT_EQ(lab.Wait(s, 100000), 0) << lab.Output("s");
}

TEST(ZemaNetwork, DiscoveryLearnsItsAddressAndReportsOnlyOtherDiscoverers) {
    NetLab lab({"d"});
    if (!lab.ok())
        GTEST_SKIP() << lab.why();
    pid_t d = lab.Spawn("d", "d", "");
    ASSERT_GT(d, 0);
    EXPECT_EQ(lab.Wait(d, 60000), 0) << lab.Output("d");
}
