// Working modes and the link to the unit: the start in each mode against simulated units over
// TCP (and one over the fake HID device), the firmware check, the status poll on the link
// timer noticing a lost unit, reconnecting, the routing of main-window timers, the
// pass-through switch and the version rules.
#include "app/admin_config.h"
#include "app/message_box_ui.h"
#include "app/program_version.h"
#include "base/utf16.h"
#include "device/link_status.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unit_network.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

using namespace apptest;

namespace {

// Routes the main window's timers to the application, as the start-up code's window does.
app::Quenta2App* g_timerTarget = nullptr;

// Timer messages go to the application only while g_timerTarget is set, and are then consumed.
// With the pointer cleared they fall through to the default procedure, so a timer still queued
// during teardown can't reach a destroyed application.
plat::LResult TimerRoutingProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w, plat::LParam l) {
    if (msg == plat::wm::Timer && g_timerTarget) {
        g_timerTarget->OnTimer(w, l);
        return 0;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

plat::Hwnd MakeTimerWindow() {
    plat::WindowClass cls;
    cls.name = "test.app.connection";
    cls.proc = &TimerRoutingProc;
    plat::RegisterClass(cls);
    return plat::CreateWindowEx(0, cls.name, "Quenta HD", plat::ws::OverlappedWindow, 100, 50, 1020, 600, 0,
                                0, nullptr);
}

// Puts the two hooks a connection start calls under the test's control: the update check becomes a
// recorded event carrying its argument, and the second protocol of twin mode is pointed at
// secondPort. That port must be filled in before a start in mode 3, which the Connection fixture
// does in SetUp.
class ConnApp : public RecordingApp {
public:
    using RecordingApp::RecordingApp;
    void CheckForUpdate(int automatic) override { events.push_back({"updateCheck", automatic}); }
    void PrepareSecondProtocol(device::DeviceProtocol& p) override { p.SetUnitPort(secondPort); }
    uint16_t secondPort = 0;
};

// The service configuration with InfiniteTimeout, published for the test's life.
class ScopedInfiniteTimeout {
public:
    // Keeps the configuration published before, so the destructor can put it back. The file has to
    // be on disk before AdminConfig is built from the folder, hence the order of the steps.
    ScopedInfiniteTimeout() : previous_(app::GetAdminConfig()) {
        std::filesystem::create_directories(folder_ / "Config");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the configuration is built from the folder.
        std::ofstream(folder_ / "Config/VOZuzi_admin.info")
            << R"(<VOZuziAdmin><AdminFlag InfiniteTimeout="1"/></VOZuziAdmin>)";
        config_ = std::make_unique<app::AdminConfig>(Utf8ToUtf16(folder_.path()));
        app::SetAdminConfig(config_.get());
    }
    // The body runs before the members are destroyed, so the global pointer has already left
    // config_ when that object goes away.
    ~ScopedInfiniteTimeout() { app::SetAdminConfig(previous_); }
    bool Loaded() const { return config_->GetInfiniteTimeout() != 0; }

private:
    // Declared first and therefore destroyed last: the folder outlives the configuration built
    // from it.
    TempFolder folder_;
    app::AdminConfig* previous_;
    std::unique_ptr<app::AdminConfig> config_;
};

// One simulated unit on its own loopback port.
struct SimulatedUnit {
    // Port 0 lets the system pick a free port; tests read the chosen one from server.Port(), so
    // two units can run side by side.
    SimulatedUnit() { EXPECT_TRUE(server.Start(0)); }
    ~SimulatedUnit() { server.Stop(); }
    bool Asked(uint8_t opcode) const {
        for (const Bytes& q : unit.Requests())
            if (!q.empty() && q[0] == opcode)
                return true;
        return false;
    }
    // Counts requests by their first byte, the opcode, over everything the unit has logged so far.
    // Tests that look at one step therefore take the count before it and compare the difference.
    size_t Count(uint8_t opcode) const {
        size_t n = 0;
        for (const Bytes& q : unit.Requests())
            n += !q.empty() && q[0] == opcode ? 1 : 0;
        return n;
    }
    // The other members are built with references to unit, so it must stay declared first: it is
    // constructed before them and destroyed after them.
    sim::SimUnit unit;
    sim::UnitReads reads{unit};
    sim::UnitWrites writes{unit, reads};
    sim::SimUnitTcpServer server{unit};
};

// The application built but not started, the unit's WiFi network in sight.
class Connection : public ::testing::Test {
protected:
    // The simulated network is in place before the application is built, and both ports are set
    // before any test calls Start. Each unit has its own port, so the connection counts tell which
    // of the two was reached.
    void SetUp() override {
        testnet::UseSimulatedUnitNetwork();
        mainWindow = MakeTimerWindow();
        application = std::make_unique<ConnApp>(mainWindow, Options(home));
        ASSERT_EQ(application->StartupResult(), 0);
        g_timerTarget = application.get();
        application->GetProtocol()->SetUnitPort(first.server.Port());
        application->secondPort = second.server.Port();
    }
    // The order matters: first the timer route is cut, then the application goes while its window
    // still exists, then the window, and the pump drains what is left in the queue. The fake
    // network is process-wide, so it is reset for the next test.
    void TearDown() override {
        g_timerTarget = nullptr;
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
        plat::net::SetFakeNetwork(std::nullopt);
    }

    // The argument order differs from the application's Start, which takes the firmware type
    // second and the link last. Link 1 is the network and 0 is USB. Pumping afterwards delivers
    // the messages the start queued, so tests can check results at once.
    void Start(int mode, int link = 1, int firmwareType = 1) {
        application->Start(mode, firmwareType, 0, link);
        plat::headless::Pump();
    }
    // Gives the ids of the messages recorded since events was last cleared, whether or not they
    // were answered. An answered box stays in the list, which is why tests clear events before
    // looking for new ones.
    std::vector<int> Messages() const {
        std::vector<int> out;
        for (const Event& e : application->Named("message"))
            out.push_back(e.a);
        return out;
    }
    // Answers the message box shown.
    void Answer(int answer) {
        // The ASSERT macros leave this helper, not the calling test. The pump after Close lets the
        // reaction to the answer run, so a reconnect is finished by the time Answer returns.
        app::MessageBoxUI* box = application->GetMessageBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->IsShown());
        box->Close(answer);
        plat::headless::Pump();
    }
    device::DeviceProtocol& protocol() { return *application->GetProtocol(); }
    SetupModel& model() { return *application->GetModel(); }
    std::string Title() const { return plat::GetWindowText(mainWindow); }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    SimulatedUnit first;
    SimulatedUnit second;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<ConnApp> application;
};

TEST_F(Connection, OfflineStartChecksForUpdatesAndLeavesTheLinkAlone) {
    Start(0);
    // The 1 is the argument passed to CheckForUpdate, marking the check as an automatic one.
    EXPECT_EQ(application->Named("updateCheck"), (std::vector<Event>{{"updateCheck", 1}}));
    EXPECT_EQ(first.server.Connections(), 0);
    EXPECT_EQ(application->LinkTimer(), 0u);
    EXPECT_EQ(application->GetSwMode(), 0);
    // Offline work starts from the default setup.
    EXPECT_TRUE(model().outputs[0]->used);
    // Even an explicit request doesn't arm the timer in mode 0. The 1000 ms that follow would hold
    // five polls at the 200 ms pace of mode 1, yet the unit must see no request at all.
    application->StartLinkTimer(0);
    EXPECT_EQ(application->LinkTimer(), 0u);
    plat::headless::RunFor(1000);
    EXPECT_TRUE(first.unit.Requests().empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(Connection, TargetStartSynchronisesAMatchingUnitAndPolls) {
    Start(1);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_TRUE(protocol().IsSetupRead());
    EXPECT_EQ(application->GetSwMode(), 1);
    // Message 28 is what a successful start in mode 1 shows: the unit matched and its setup was
    // read.
    EXPECT_EQ(Messages(), (std::vector<int>{28}));
    EXPECT_EQ(application->GetLinkChoice(), 1);
    EXPECT_TRUE(application->Named("updateCheck").empty());
    ASSERT_NE(application->LinkTimer(), 0u);

    // One-shot every 200 ms, armed again after each poll.
    const size_t before = first.Count(0xD4);
    // 199 ms and then 1 ms more pin the period from both sides: no 0xD4 poll before 200 ms,
    // exactly one at 200.
    plat::headless::RunFor(199);
    EXPECT_EQ(first.Count(0xD4), before);
    plat::headless::RunFor(1);
    EXPECT_EQ(first.Count(0xD4), before + 1);
    EXPECT_NE(application->LinkTimer(), 0u);
    // Two more periods bring the polls at 400 and 600 ms, three since the count was taken. A timer
    // that was not armed again would have stopped at one.
    plat::headless::RunFor(400);
    EXPECT_EQ(first.Count(0xD4), before + 3);
}

TEST_F(Connection, StartOverUsbReachesTheUnitOnTheHidDevice) {
    // The HID device fronts the same simulated unit as the TCP server and must exist before the
    // start. Zero TCP connections below then prove that the traffic took the USB route.
    sim::SimUnitHidDevice hid(first.unit);
    Start(1, 0);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_EQ(protocol().LinkKind(), device::kLinkUsb);
    EXPECT_EQ(first.server.Connections(), 0);
    EXPECT_EQ(Messages(), (std::vector<int>{28}));
    EXPECT_EQ(application->GetLinkChoice(), 0);
}

TEST_F(Connection, RescueStartMarksTheTitleAndPollsSlowly) {
    first.unit.State().statusFlags = 0x21; // boot loader, FIR firmware
    // Mode 2, the network link and firmware type 2. The firmware type is what the firMode of 1 in
    // each memory, checked below, goes with.
    Start(2, 1, 2);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Title().ends_with(" - Rescue")) << Title();
    // No default setup and no setup read for a unit in its boot loader.
    EXPECT_FALSE(model().outputs[0]->used);
    EXPECT_FALSE(protocol().IsSetupRead());
    for (auto& memory : model().bank->memories)
        EXPECT_EQ(memory->firMode, 1);
    EXPECT_EQ(application->Named("reload").size(), 2u); // the start's and the rescue's
    EXPECT_GE(application->Named("battery").size(), 1u);

    const size_t before = first.Count(0xF2);
    // The rescue poll is ten times slower than the one in target mode: nothing after 1999 ms, one
    // 0xF2 read at 2000 ms.
    plat::headless::RunFor(1999);
    EXPECT_EQ(first.Count(0xF2), before);
    plat::headless::RunFor(1);
    // In the boot loader the poll only proves the link with a status read.
    EXPECT_EQ(first.Count(0xF2), before + 1);
    // Counted over the unit's whole life, so the start itself sent no 0xD4 either.
    EXPECT_EQ(first.Count(0xD4), 0u);
}

TEST_F(Connection, TwinStartConnectsBothUnitsWithoutMessages) {
    second.unit.State().firmwareVersion = {1, 9, 0, 400}; // not compared in twin mode
    Start(3);
    ASSERT_NE(application->GetSecondProtocol(), nullptr);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_TRUE(application->GetSecondProtocol()->IsConnected());
    EXPECT_EQ(first.server.Connections(), 1);
    EXPECT_EQ(second.server.Connections(), 1);
    // The version was read although it raised no message. Against program 1.2 a unit with 1.9 has
    // the newer minor number, which in mode 1 would give message 54 and a disconnect.
    EXPECT_EQ(application->GetSecondProtocol()->GetVersion()[1], 9);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(protocol().IsSetupRead());
    EXPECT_EQ(application->GetSwMode(), 3);
    EXPECT_EQ(application->Named("reload").size(), 2u);
    // Each unit keeps its own network link.
    EXPECT_NE(protocol().Socket(), application->GetSecondProtocol()->Socket());
    const size_t before = first.Count(0xD4);
    plat::headless::RunFor(200);
    EXPECT_EQ(first.Count(0xD4), before + 1);

    // The main unit lost and reconnected: twin mode again, still without messages.
    first.unit.InjectFault(sim::UnitFault::PeerClose);
    // The closed connection is noticed by the next poll, due within this period; until then the
    // application still believes the link is up.
    plat::headless::RunFor(200);
    EXPECT_EQ(Messages(), (std::vector<int>{27}));
    EXPECT_EQ(application->GetSwMode(), 0);
    // Cleared before the answer, because the reconnect runs inside Answer. The empty message list
    // below then speaks for the reconnect alone.
    application->events.clear();
    Answer(app::kAnswerOk);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_TRUE(application->GetSecondProtocol()->IsConnected());
    // The main unit is connected a second time, while the second unit's link was never dropped and
    // still counts one connection.
    EXPECT_EQ(first.server.Connections(), 2);
    EXPECT_EQ(second.server.Connections(), 1);
    EXPECT_EQ(application->GetSwMode(), 3);
    EXPECT_TRUE(Messages().empty());
    EXPECT_NE(application->LinkTimer(), 0u);
}

// Twin units number their channels from 0 each. Left speakers on the main unit and right ones
// on the second share channel numbers; every job that sends the channel map gives each unit
// the map of its own outputs.
TEST_F(Connection, TwinUnitsEachReceiveTheirOwnChannelMap) {
    // Mode 3 with both units connected is needed, since each map is checked in the request log of
    // the unit that received it.
    Start(3);
    ASSERT_TRUE(application->GetSecondProtocol()->IsConnected());
    struct Speaker {
        int channel, group, role, unit;
    };
    // Channels 0 and 1 occur on both units. A map merged over all outputs, or sent to the wrong
    // unit, would carry an extra or different entry and fail the comparison.
    const Speaker speakers[] = {{0, 0, 1, 0}, {1, 0, 20, 0}, {0, 32, 1, 1}, {1, 32, 20, 1}, {2, 160, 23, 1}};
    // Clears every output first, so the five speakers below are the only ones that can show up in
    // a map.
    for (auto& o : model().outputs)
        o->ResetAssignment();
    for (size_t i = 0; i < std::size(speakers); ++i) {
        const Speaker& s = speakers[i];
        const int roles[1] = {s.role};
        model().outputs[i]->AssignSpeaker(-1, s.channel, s.group, s.role, roles, 1, s.unit);
    }
    // Bytes 1-13 of the map (speaker codes) and 16-28 (roles, 31 for none).
    auto expected = [&](int unit) {
        Bytes map(26, 0);
        std::fill(map.begin() + 13, map.end(), 31);
        for (const Speaker& s : speakers)
            if (s.unit == unit) {
                int code = 0, flag = 0;
                device::DeviceProtocol::SpeakerToDeviceCode(s.group, s.role, &code, &flag);
                map[size_t(s.channel)] = uint8_t(code);
                map[13 + size_t(s.channel)] = uint8_t(s.role);
            }
        return map;
    };
    // Cuts the last 0xC5 request in the log down to the layout expected() builds: bytes 1-13
    // followed by 16-28. Bytes 14 and 15 are left out of the comparison. A request shorter than 29
    // bytes is passed over, and with no match the result is empty, which equals no expected map.
    auto lastMap = [](const SimulatedUnit& u) {
        Bytes map;
        for (const Bytes& q : u.unit.Requests())
            if (q.size() >= 29 && q[0] == 0xC5) {
                map.assign(q.begin() + 1, q.begin() + 14);
                map.insert(map.end(), q.begin() + 16, q.begin() + 29);
            }
        return map;
    };
    struct Job {
        const char* name;
        int code, channel, arg;
    };
    const Job jobs[] = {
        {"channel map", 0xFF22, 0, 0}, {"output wizard", 0xFF04, 0, 4}, {"whole setup", 0xFF05, -1, 0}};
    // The three commands reach the channel map by different ways. Each has to send exactly one map
    // to each unit, so the counts are taken afresh for every job.
    for (const Job& j : jobs) {
        SCOPED_TRACE(j.name);
        const size_t main = first.Count(0xC5), other = second.Count(0xC5);
        EXPECT_EQ(application->SendCommand(0, j.code, j.channel, nullptr, j.arg, nullptr), 0);
        EXPECT_EQ(first.Count(0xC5), main + 1);
        EXPECT_EQ(second.Count(0xC5), other + 1);
        EXPECT_EQ(lastMap(first), expected(0));
        EXPECT_EQ(lastMap(second), expected(1));
    }
    EXPECT_TRUE(Messages().empty());
}

// A second unit that is not there leaves the main unit's map alone; one that fails its map is
// reported like the main unit, and both units connect again.
TEST_F(Connection, TwinSecondUnitTroubleWithTheChannelMap) {
    Start(3);
    device::DeviceProtocol& other = *application->GetSecondProtocol();
    // Only the second link is closed, without telling the application. The command must still
    // succeed with the main unit alone.
    other.Disconnect(0);
    EXPECT_EQ(application->SendCommand(0, 0xFF22, 0, nullptr, 0, nullptr), 0);
    // The absolute count works because the twin start sends no channel map of its own.
    EXPECT_EQ(first.Count(0xC5), 1u);
    EXPECT_TRUE(Messages().empty());

    ASSERT_EQ(other.Connect(1), 0);
    // The second unit now answers with an error. The main unit still gets its map, its second in
    // this test, but the command as a whole returns a failure and the reconnect question, message
    // 27, appears.
    second.unit.InjectErrorReply(0x5F);
    EXPECT_NE(application->SendCommand(0, 0xFF22, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(first.Count(0xC5), 2u);
    EXPECT_EQ(second.Count(0xC5), 1u);
    EXPECT_EQ(Messages(), (std::vector<int>{27}));
    EXPECT_FALSE(other.IsConnected());
    // One OK brings back both units and mode 3, not just the unit that failed.
    Answer(app::kAnswerOk);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_TRUE(other.IsConnected());
    EXPECT_EQ(application->GetSwMode(), 3);
}

// What the firmware check makes of the unit (program 1.2.0.330).
TEST_F(Connection, ConnectReportsWhatTheUnitIs) {
    struct Case {
        const char* name;
        int mode;
        std::array<uint16_t, 4> version;
        uint8_t type;
        uint8_t flags; // bit 0 boot loader, bit 5 FIR (from build 231)
        int message;   // 0: none
        bool connected;
        bool setupRead;
        const char16_t* text; // a part of the message's text
    };
    const Case cases[] = {
        {"same release, other build", 1, {1, 2, 9, 999}, 1, 0, 28, true, true, nullptr},
        {"older minor", 1, {1, 1, 7, 500}, 1, 0, 55, true, false, u"(FW ver: 1.1.7.500)"},
        {"older major", 1, {0, 9, 0, 1}, 1, 0, 55, true, false, u"(FW ver: 0.9.0.1)"},
        {"newer minor", 1, {1, 3, 0, 1}, 1, 0, 54, false, false, u"(FW ver: 1.3.0.1)"},
        {"unknown firmware type (old build)",
         1,
         {1, 2, 0, 200},
         3,
         0,
         69,
         false,
         false,
         u"FW Type mismatch."},
        {"boot loader in target mode", 1, {1, 2, 0, 330}, 1, 1, 39, true, false, u"in Rescue mode."},
        {"running unit in rescue mode", 2, {1, 2, 0, 330}, 1, 0, 40, true, false, u"in Target mode."},
        {"boot loader in rescue mode", 2, {0, 1, 0, 5}, 1, 1, 0, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one application, so the link, the recorded events and the texts of the
        // previous case are cleared before the unit changes its identity.
        protocol().Disconnect(1);
        application->events.clear();
        application->texts.clear();
        first.unit.UpdateState([&](sim::UnitState& s) {
            s.firmwareVersion = c.version;
            s.type = c.type;
            s.statusFlags = c.flags;
        });
        // Connect takes only the link; the working mode comes from the model and must be set
        // before it. This goes past Start, so each case exercises the connection alone.
        model().SetMode(c.mode, 1);
        // The result is 0 in every case, also where the unit is disconnected again for its version
        // or type. Whether it was kept shows in IsConnected, not here.
        EXPECT_EQ(application->Connect(1), 0);
        EXPECT_EQ(Messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
        if (c.text && !application->texts.empty()) {
            EXPECT_NE(application->texts.back().find(c.text), std::u16string::npos)
                << Utf16ToUtf8(application->texts.back());
        }
        EXPECT_EQ(protocol().IsConnected() != 0, c.connected);
        EXPECT_EQ(protocol().IsSetupRead() != 0, c.setupRead);
        // A unit sent away is offline: the poll stops.
        EXPECT_EQ(application->GetSwMode(), c.connected ? c.mode : 0);
        EXPECT_EQ(application->LinkTimer() != 0, c.connected);
        // The panel that names the unit tells what came of it, a unit kept without a setup
        // read too.
        EXPECT_FALSE(application->Named("deviceInfo").empty());
        // The boxes stay unanswered (queued): their answers would end the program or disconnect.
    }
}

TEST_F(Connection, ConnectionFailuresAreReported) {
    // No unit on the network.
    plat::net::FakeNetwork none;
    // Replaces the network SetUp provided, before anything has tried to connect.
    plat::net::SetFakeNetwork(none);
    Start(1);
    EXPECT_EQ(Messages(), (std::vector<int>{81}));
    EXPECT_FALSE(protocol().IsConnected());
    Answer(app::kAnswerOk);

    // No unit on USB: the reconnect question.
    application->events.clear();
    // No simulated HID device exists yet at this point, so the USB attempt finds nothing to open.
    EXPECT_EQ(application->Connect(0), device::UnitNotConnected);
    EXPECT_EQ(Messages(), (std::vector<int>{27}));
    Answer(app::kAnswerCancel);

    // A unit this user may not open says so.
    application->events.clear();
    application->texts.clear();
    sim::SimUnitHidDevice hid(first.unit);
    // The device is present now, but opening it fails with EACCES. That separates a refused unit
    // from an absent one: the result is NoPermission instead of UnitNotConnected, although the
    // message id is 27 both times.
    protocol().Session().Link().SetUsbOpener([](const std::string&, int* error) {
        *error = EACCES;
        return std::unique_ptr<plat::hid::Device>();
    });
    EXPECT_EQ(application->Connect(0), device::NoPermission);
    EXPECT_EQ(Messages(), (std::vector<int>{27}));
    ASSERT_EQ(application->texts.size(), 1u);
    // The text has to hold both parts: the usual reconnect question and the hint at udev, the
    // Linux service that sets device permissions.
    EXPECT_NE(application->texts[0].find(u"Try to reconnect."), std::u16string::npos);
    EXPECT_NE(application->texts[0].find(u"udev"), std::u16string::npos);
}

// A setup read that fails is reported once, by the dispatcher's link-loss handling.
TEST_F(Connection, FailedSetupReadAsksToReconnectOnce) {
    // The link itself comes up; it is the setup read, through 0xD5, that gets an unusable one-byte
    // reply.
    first.unit.SetHandler(0xD5, [](const Bytes&) { return Bytes{0x7F}; });
    Start(1);
    EXPECT_EQ(Messages(), (std::vector<int>{27}));
    // Messages() proves one box was raised, and the empty queue proves that no second one waits
    // behind it.
    EXPECT_EQ(application->QueuedMessages(), 0u);
    EXPECT_FALSE(protocol().IsConnected());
    EXPECT_EQ(application->GetSwMode(), 0);
    EXPECT_EQ(application->LinkTimer(), 0u);
}

TEST_F(Connection, PollNoticesALostUnitAndTheAnswerReconnects) {
    Start(1);
    ASSERT_TRUE(protocol().IsConnected());
    // The box must be gone before the link is lost; otherwise the later Answer would close this
    // one instead of the reconnect question.
    Answer(app::kAnswerOk); // message 28
    application->events.clear();

    // The unit goes away between two polls.
    first.unit.InjectFault(sim::UnitFault::PeerClose);
    plat::headless::RunFor(200);
    EXPECT_EQ(Messages(), (std::vector<int>{27}));
    EXPECT_FALSE(protocol().IsConnected());
    EXPECT_EQ(application->GetSwMode(), 0);
    EXPECT_EQ(application->LinkTimer(), 0u);
    EXPECT_EQ(application->IsLinkLost(), 1);
    // Taken after the loss was noticed. 1000 ms without another 0xD4 shows that the poll doesn't
    // go on behind the open question.
    const size_t polls = first.Count(0xD4);
    plat::headless::RunFor(1000);
    EXPECT_EQ(first.Count(0xD4), polls);

    // OK reconnects with the start's mode and link.
    application->events.clear();
    Answer(app::kAnswerOk);
    EXPECT_TRUE(protocol().IsConnected());
    EXPECT_EQ(application->GetSwMode(), 1);
    EXPECT_EQ(application->IsLinkLost(), 0);
    EXPECT_EQ(first.server.Connections(), 2);
    EXPECT_EQ(Messages(), (std::vector<int>{28}));
    EXPECT_NE(application->LinkTimer(), 0u);
    plat::headless::RunFor(200);
    // One more than the count taken while offline: the reconnect sends no 0xD4 of its own, and the
    // poll resumes at its normal pace.
    EXPECT_EQ(first.Count(0xD4), polls + 1);

    // Cancel stays offline.
    Answer(app::kAnswerOk);
    first.unit.InjectFault(sim::UnitFault::PeerClose);
    plat::headless::RunFor(200);
    EXPECT_FALSE(protocol().IsConnected());
    Answer(app::kAnswerCancel);
    EXPECT_EQ(application->GetSwMode(), 0);
    // Cancel sets the current mode to 0 but keeps the mode chosen at the start, the one an OK
    // would have reconnected with.
    EXPECT_EQ(model().startSwMode, 1);
    EXPECT_EQ(application->LinkTimer(), 0u);
    EXPECT_FALSE(protocol().IsConnected());
}

TEST_F(Connection, InfiniteTimeoutLeavesTheLinkTimerIdle) {
    // Published before the start, so the setting is in force from the first timer tick.
    ScopedInfiniteTimeout infinite;
    ASSERT_TRUE(infinite.Loaded());
    Start(1);
    ASSERT_TRUE(protocol().IsConnected());
    const size_t polls = first.Count(0xD4);
    plat::headless::RunFor(1000);
    EXPECT_EQ(first.Count(0xD4), polls);
    // The timer exists all the same; what the setting suppresses is the request to the unit. At
    // the normal pace five polls would have gone out in this time.
    EXPECT_NE(application->LinkTimer(), 0u);
}

// ---- with the stub panels and pages, connected in mode 1 ----

class ConnectedApp : public AppTest {
protected:
    const app::AppFactories* Factories() override { return &StubFactories(); }
    // Returns the requests sent while polling count times. Each poll must also return 0, which
    // covers the disconnected case below: there it succeeds without sending anything.
    std::vector<Bytes> Polls(int count = 1) {
        return Requests([&] {
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(application->PollStatus(), 0);
        });
    }
};

TEST_F(ConnectedApp, PollAsksForTheInputBitUnlessTheSensitivityIsMeasured) {
    // Hides every page first, since a visible 0x20600 or 0x20700 turns the second byte of the poll
    // from 1 to 0. The loop below then shows each of the two alone, proving that either one is
    // enough.
    for (int slot = 0; slot < app::kPageCount; ++slot)
        application->Page(static_cast<app::PageSlot>(slot))->SetVisible(0);
    EXPECT_EQ(Polls(), (std::vector<Bytes>{{0xD4, 0x01}}));
    for (int32_t page : {0x20600, 0x20700}) {
        application->FindPage(page)->SetVisible(1);
        EXPECT_EQ(Polls(), (std::vector<Bytes>{{0xD4, 0x00}})) << std::hex << page;
        application->FindPage(page)->SetVisible(0);
    }
    protocol().Disconnect(0);
    EXPECT_TRUE(Polls().empty());
}

TEST_F(ConnectedApp, OldUnitsLoseTheDelayCompensationPages) {
    // Counts how many entries of one page sequence carry one of the four delay compensation ids.
    // The test relies on finding eight in kinds 0 and 1 together before any removal.
    const auto count = [&](int kind) {
        int n = 0;
        for (toolkit::InterfaceCtrl* page : application->PageSequence(kind))
            for (int32_t id : {0x29000, 0x29100, 0x29200, 0x2A000})
                n += page->GetId() == id ? 1 : 0;
        return n;
    };
    const int io = count(0), input = count(1);
    ASSERT_EQ(io + input, 8);
    // Builds 147 and 146 lie on the two sides of the limit: the first keeps all pages, the second
    // loses them in both sequences while its setup is still read successfully.
    SetBuild(147);
    application->ReadSetupFromUnit(0);
    EXPECT_EQ(count(0), io);
    EXPECT_EQ(count(1), input);
    // Sequence 2 serves as the control: its length must not change when the pages are taken out of
    // the others.
    const size_t otherKinds = application->PageSequence(2).size();
    SetBuild(146);
    EXPECT_EQ(application->ReadSetupFromUnit(0), 0);
    EXPECT_TRUE(protocol().IsSetupRead());
    EXPECT_EQ(count(0), 0);
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(application->PageSequence(2).size(), otherKinds);
    // They stay away when a newer unit comes.
    SetBuild(330);
    application->ReadSetupFromUnit(0);
    EXPECT_EQ(count(0) + count(1), 0);
}

TEST_F(ConnectedApp, PassThroughSwitch) {
    MemoryBank& bank = *model().bank;
    // The last normal memory is deliberately the pass-through memory itself. Switching on must
    // then move lastNormalMemory away from 3, or there would be no other memory to go back to.
    bank.passThroughMemory = 3;
    model().lastNormalMemory = 3;
    model().SetActiveSource(0);
    ASSERT_EQ(application->GetActiveSourceIndex(), 0);

    // Master source: the pass-through memory becomes current.
    auto q = Requests([&] { application->SetPassThrough(1); });
    // Two requests in fixed order: the memory table with the new flag, then 0xE6 with memory index
    // 3 to make it current.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0][0], 0xED);
    EXPECT_EQ(q[1], (Bytes{0xE6, 3}));
    EXPECT_EQ(bank.passThroughFlag, 1);
    EXPECT_EQ(model().currentMemory, 3);
    EXPECT_NE(model().lastNormalMemory, 3);

    // The value it has already: nothing.
    EXPECT_TRUE(Requests([&] { application->SetPassThrough(1); }).empty());

    // Off: the memory table only.
    q = Requests([&] { application->SetPassThrough(0); });
    // Switching off sends no 0xE6, so this call alone doesn't change the current memory on the
    // unit.
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][0], 0xED);
    EXPECT_EQ(bank.passThroughFlag, 0);

    // Another source: the master source is asked for (which picks the memory itself).
    for (auto& source : model().sources)
        source->active = source->sourceIndex == 2 ? 1 : 0;
    ASSERT_NE(application->GetActiveSourceIndex(), 0);
    application->events.clear();
    application->SetPassThrough(1);
    EXPECT_EQ(application->Named("activeSource"), (std::vector<Event>{{"activeSource", 0, 0.0}}));
}

// ---- timer routing with recording panels ----

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Writes name, timer id and lParam, so a lost or altered lParam shows up in the comparison.
class TimerPanel : public toolkit::InterfaceCtrl, public app::FloatingPanelService {
public:
    TimerPanel(toolkit::MainView* host, int32_t id, std::string name)
        : InterfaceCtrl(host, id, nullptr), name_(std::move(name)) {}
    void OnTimer(uintptr_t timerId, plat::LParam lParam) override {
        Calls().push_back(name_ + ":" + std::to_string(timerId) + ":" + std::to_string(lParam));
    }

private:
    std::string name_;
};

class TimerPage : public toolkit::InterfaceCtrl, public app::WizardPageService {
public:
    TimerPage(toolkit::MainView* host, int32_t id, std::string name)
        : InterfaceCtrl(host, id, nullptr), name_(std::move(name)) {}
    void OnTimer(uintptr_t timerId, plat::LParam) override {
        Calls().push_back(name_ + ":" + std::to_string(timerId));
    }
    // The progress entry carries its own marker, so a page called through OnTimer by mistake can't
    // pass for one called through OnProgressTimer.
    void OnProgressTimer(uintptr_t timerId, plat::LParam) override {
        Calls().push_back(name_ + ":progress:" + std::to_string(timerId));
    }

private:
    std::string name_;
};

// Fills each slot with the same captureless lambda; the table entry handed in at creation supplies
// the id, and the name is made from it. The result is a static, built once, so the pointer given
// to Options stays valid for every test.
const app::AppFactories& TimerFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        for (auto& p : f.panels)
            p = [](app::Quenta2App* a, const app::PanelEntry& e) -> toolkit::InterfaceCtrl* {
                return new TimerPanel(a, e.id, "panel" + std::to_string(e.id));
            };
        for (auto& p : f.pages)
            p = [](app::Quenta2App* a, const app::PageEntry& e) -> toolkit::InterfaceCtrl* {
                return new TimerPage(a, e.id, "page" + std::to_string(e.id));
            };
        return f;
    }();
    return factories;
}

class RoutingApp : public RecordingApp {
public:
    using RecordingApp::RecordingApp;
    void FlushEqRefresh() override { Calls().push_back("FlushEqRefresh"); }
};

class TimerRouting : public ::testing::Test {
protected:
    // The application is built but never started, and no timer route is set: these tests call
    // OnTimer directly.
    void SetUp() override {
        mainWindow = MakeMainWindow();
        application = std::make_unique<RoutingApp>(mainWindow, Options(home, &TimerFactories()));
        ASSERT_EQ(application->StartupResult(), 0);
    }
    void TearDown() override {
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    // Shows exactly the listed panels and pages.
    void ShowOnly(std::initializer_list<int> panels, std::initializer_list<int> pages) {
        // Visibility carries over from the previous case, so everything is hidden before the
        // listed ones are shown.
        for (int s = 0; s < app::kPanelCount; ++s)
            application->Panel(static_cast<app::PanelSlot>(s))->SetVisible(0);
        for (int s = 0; s < app::kPageCount; ++s)
            application->Page(static_cast<app::PageSlot>(s))->SetVisible(0);
        for (int s : panels)
            application->Panel(static_cast<app::PanelSlot>(s))->SetVisible(1);
        for (int s : pages)
            application->Page(static_cast<app::PageSlot>(s))->SetVisible(1);
    }
    // Rebuilds the name the factory gave the panel in this slot. Both sides print the id in
    // decimal, so they match without any conversion.
    static std::string Name(app::PanelSlot s) { return "panel" + std::to_string(app::kPanelTable[s].id); }
    static std::string PageName(app::PageSlot s) { return "page" + std::to_string(app::kPageTable[s].id); }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RoutingApp> application;
};

TEST_F(TimerRouting, EachTimerReachesItsOwners) {
    using namespace app;
    // An initializer_list doesn't own its elements. The copies in the cases point at this list's
    // array, which therefore has to live as long as they do.
    const std::initializer_list<int> allPanels = {
        kCarMap, kFilterEditor, kEqDynamic, kAutoEq,       kBassBoost,     kFlattener,
        kEqMain, kEqEditor,     kAnalyzer,  kAsioSettings, kInputAnalysis, kTargetCurveManager};
    const std::initializer_list<int> calcPages = {kSensitivityCalcPage, kDelayCompCalcPage,
                                                  kFlattenerPhCompCalcPage, kAutocommCalcPage,
                                                  kFlattenerResultPage};
    const std::string eqEditor = Name(kEqEditor), eqMain = Name(kEqMain), flattener = Name(kFlattener);
    struct Case {
        uintptr_t id;
        std::initializer_list<int> panels; // shown
        std::initializer_list<int> pages;  // shown
        std::vector<std::string> expected; // receivers in order
    };
    // Two kinds of rule are pinned here. Some timers reach their owner even while it is hidden,
    // such as 0x101, 0x502 and 0x1E00, listed with nothing shown. Others, such as 0xB00 and
    // 0x1001, go to visible receivers and vanish when there is none. Where a timer has several
    // receivers, as 0x500 has, the order is part of the rule.
    const Case cases[] = {
        {0x101, {}, {}, {Name(kCarMap)}},
        {0x500, allPanels, {}, {eqEditor, flattener}},
        {0x503, {kEqMain}, {}, {eqMain}},
        {0x502, {}, {}, {eqMain}},
        {0xB00, allPanels, {}, {Name(kEqDynamic)}},
        {0xB00, {}, {}, {}},
        {0xE00, {kAutoEq}, {}, {Name(kAutoEq)}},
        {0xE01, {}, {}, {}},
        {0x1000, allPanels, {}, {flattener, Name(kInputAnalysis)}},
        {0x1000, {kInputAnalysis}, {}, {Name(kInputAnalysis)}},
        {0x1001, allPanels, calcPages, {flattener, PageName(kFlattenerResultPage)}},
        {0x1001, {}, {}, {}},
        {0x1601, {kBassBoost}, {}, {Name(kBassBoost)}},
        {0x1E00, {}, {}, {Name(kAnalyzer)}},
        {0x1E03, allPanels, {}, {Name(kAnalyzer)}},
        {0x1F00, {kAsioSettings}, {}, {Name(kAsioSettings)}},
        {0x3000, {kTargetCurveManager}, {}, {Name(kTargetCurveManager)}},
        {0x3001, {}, {}, {}},
        {0xF001, allPanels, {}, {Name(kFilterEditor), eqEditor}},
        {0xF001, {kEqEditor}, {}, {eqEditor}},
        {0xF002, {}, {}, {"FlushEqRefresh"}},
        {0x2000,
         allPanels,
         calcPages,
         {PageName(kSensitivityCalcPage) + ":progress", PageName(kDelayCompCalcPage) + ":progress",
          PageName(kFlattenerPhCompCalcPage) + ":progress", PageName(kAutocommCalcPage) + ":progress"}},
        {0x2000, {}, {kDelayCompCalcPage}, {PageName(kDelayCompCalcPage) + ":progress"}},
        // Ids nobody owns.
        {0x102, allPanels, calcPages, {}},
        {0x504, allPanels, calcPages, {}},
        {0x1E04, allPanels, calcPages, {}},
        {0xF003, allPanels, calcPages, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "timer 0x" << c.id);
        ShowOnly(c.panels, c.pages);
        Calls().clear();
        // 77 is an arbitrary lParam that must come back unchanged in the panels' entries.
        application->OnTimer(c.id, 77);
        std::vector<std::string> expected;
        // Completes each name to the entry its kind of receiver writes. Timer 0x500 on a panel
        // ends in ":1280:77", timer 0x2000 on a page in ":progress:8192", without lParam because
        // pages don't log it. FlushEqRefresh logs its bare name.
        for (const std::string& who : c.expected) {
            if (who == "FlushEqRefresh")
                expected.push_back(who);
            else if (who.ends_with(":progress") || who == PageName(kFlattenerResultPage))
                expected.push_back(who + ":" + std::to_string(c.id));
            else
                expected.push_back(who + ":" + std::to_string(c.id) + ":77");
        }
        // Comparing the whole list also catches a receiver too many and a wrong order, not just an
        // absent one.
        EXPECT_EQ(Calls(), expected);
    }
}

TEST_F(TimerRouting, InfiniteTimeoutSilencesTheBatteryBlink) {
    ScopedInfiniteTimeout infinite;
    Calls().clear();
    // The same timer reaches the car map panel even when hidden, as the first routing case shows,
    // so an empty log can only come from the setting.
    application->OnTimer(0x101, 0);
    EXPECT_TRUE(Calls().empty());
}

// ---- pure rules ----

TEST(ProgramVersion, ReadsTheVersionText) {
    struct Case {
        const char16_t* text;
        int result;
        std::array<int, 4> version;
    };
    // Dots and commas both separate, and a field counts up to its first non-digit: "2 beta" gives
    // 2. Empty, negative or non-numeric fields become 0, a fifth field is dropped, and a number
    // too large stops at 2147483647. The result is 0 for text that is empty or blank.
    const Case cases[] = {
        {u"1.2.0.330", 1, {1, 2, 0, 330}},
        {u"1, 2, 0, 330", 1, {1, 2, 0, 330}},
        {u"3,1.0,334", 1, {3, 1, 0, 334}},
        {u"2.5", 1, {2, 5, 0, 0}},
        {u"7", 1, {7, 0, 0, 0}},
        {u"1.2.3.4.5", 1, {1, 2, 3, 4}},
        {u"1.-2.3.4", 1, {1, 0, 3, 4}},
        {u"1..3.4", 1, {1, 0, 3, 4}},
        {u"1.2 beta.3.4", 1, {1, 2, 3, 4}},
        {u"x.2.3.4", 1, {0, 2, 3, 4}},
        {u"99999999999.1.0.0", 1, {2147483647, 1, 0, 0}},
        {u"", 0, {0, 0, 0, 0}},
        {u"   ", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        // Starts from nines so that a number left unwritten shows: "2.5" must turn the last two
        // into zeros, and the blank texts all four, although they return 0.
        std::array<int, 4> out{9, 9, 9, 9};
        EXPECT_EQ(app::Quenta2App::ReadProgramVersion(c.text, &out), c.result);
        EXPECT_EQ(out, c.version);
    }
    // Only the first 120 units count.
    std::array<int, 4> out{};
    // 118 blanks plus "12" fill the 120 units exactly; the dot and "34" lie beyond them. So 12 is
    // read as the major number and the rest stays 0, where a longer limit would give 34 as the
    // minor.
    const std::u16string longText = std::u16string(118, u' ') + u"12.34";
    EXPECT_EQ(app::Quenta2App::ReadProgramVersion(longText, &out), 1);
    EXPECT_EQ(out, (std::array<int, 4>{12, 0, 0, 0}));
}

TEST(ProgramVersion, TheBuildStampsTheProgramsVersion) {
    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    const plat::Hwnd window = MakeMainWindow();
    {
        // The inner block ends the application's life before its window is destroyed.
        app::Quenta2App a(window, Options(home, &StubFactories()));
        EXPECT_EQ(a.ProgramVersion(),
                  (std::array<int, 4>{app::kProgramVersionMajor, app::kProgramVersionMinor,
                                      app::kProgramVersionPart, app::kProgramVersionBuild}));
    }
    plat::DestroyWindow(window);
    plat::headless::Pump();
}

TEST(ProgramVersion, FirmwareComparesByMajorAndMinor) {
    const std::array<int, 4> program{3, 1, 0, 334};
    struct Case {
        std::array<int, 4> unit;
        int expected;
    };
    const Case cases[] = {
        {{3, 0, 5, 999}, -1}, {{2, 9, 9, 999}, -1}, {{3, 1, 9, 999}, 0}, {{3, 1, 0, 1}, 0},
        {{3, 2, 0, 1}, 1},    {{4, 0, 0, 0}, 1},    {{3, 1, 0, 334}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::Quenta2App::CompareFirmwareWithProgram(program, c.unit), c.expected)
            << c.unit[0] << "." << c.unit[1] << "." << c.unit[2] << "." << c.unit[3];
}

} // namespace
