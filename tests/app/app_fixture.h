/*
 * Runs the application object in tests without a real display or unit and records what it does.
 * AppTest starts a simulated unit on a loopback port, builds a RecordingApp over a headless main
 * window and connects the two, so a test can call the application and then compare the requests
 * that reached the unit. RecordingApp logs panel services as events, and the stub factories log
 * which panels are created and deleted in lists shared by the whole test program. ScopedHome keeps
 * settings and data in a temporary folder. Set-up and teardown depend on order: the server must
 * run before the application connects, and the application must go before its window and the
 * server.
 */
#pragma once
// The application object on the headless display, its protocol connected over TCP loopback
// to the simulated unit, with the panel services it calls recorded.

#include "app/quenta2_app.h"
#include "platform/controls/message_box.h"
#include "platform/net/net.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/sim/unit/sim_unit.h"
#include "tests/sim/unit_reads/unit_reads.h"
#include "tests/sim/unit_writes/unit_writes.h"
#include "tests/support/app_harness.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unit_network.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

using Bytes = std::vector<uint8_t>;

// One recorded call of a panel service or message.
struct Event {
    std::string what;
    int a = 0;
    double value = 0.0;
    // Lets whole event lists be compared with EXPECT_EQ. It also compares value exactly, so
    // recorded levels must match to the last bit.
    bool operator==(const Event&) const = default;
};

// Logs the overridden calls. ShowMessage and SetActiveSource also run the real code, while the
// others stand in for it, so the refresh, finish and reload calls have no effect beyond the log.
class RecordingApp : public app::Quenta2App {
public:
    using Quenta2App::Quenta2App;
    using Quenta2App::ShowMessage;

    int ShowMessage(int message, int icon, int buttons, const std::u16string& text,
                    const std::u16string& caption) override {
        events.push_back({"message", message});
        texts.push_back(text);
        (void)icon, (void)buttons;
        return Quenta2App::ShowMessage(message, icon, buttons, text, caption);
    }
    void RefreshDeviceInfo() override { events.push_back({"deviceInfo"}); }
    void RefreshBatteryVoltage() override { events.push_back({"battery"}); }
    void ShowMasterVolume(app::PanelSlot panel, double db) override {
        events.push_back({"masterVolume", static_cast<int>(panel), db});
    }
    void ResetFlattenerLevel() override { events.push_back({"flattenerLevel"}); }
    // Hides the page instead of running the real close, and leaves out the force flag from the
    // log.
    void ClosePage(toolkit::InterfaceCtrl* page, int force) override {
        events.push_back({"closePage", page->GetId()});
        page->SetVisible(0);
        (void)force;
    }
    void FinishPage(toolkit::InterfaceCtrl* page, int failed) override {
        events.push_back({"finish", page->GetId(), static_cast<double>(failed)});
    }
    void HidePanel(toolkit::InterfaceCtrl* panel) override {
        events.push_back({"hide", panel->GetId()});
        panel->SetVisible(0);
    }
    int SetActiveSource(int source, int force) override {
        events.push_back({"activeSource", source, static_cast<double>(force)});
        return Quenta2App::SetActiveSource(source, force);
    }
    void ReloadPanels() override { events.push_back({"reload"}); }

    // Copies the events with this name in the order they happened, so tests can ignore unrelated
    // ones.
    std::vector<Event> Named(const std::string& what) const {
        std::vector<Event> out;
        for (const Event& e : events)
            if (e.what == what)
                out.push_back(e);
        return out;
    }

    std::vector<Event> events;
    std::vector<std::u16string> texts;
};

// A page or panel of the tables: a plain panel controller with the table's id.
class StubPanel : public toolkit::InterfaceCtrl {
public:
    StubPanel(toolkit::MainView* host, int32_t id, std::vector<int32_t>* deaths)
        : InterfaceCtrl(host, id, nullptr), deaths_(deaths) {}
    // GetId still works here because the base part of the object is destroyed after this body. The
    // list may be null for panels whose end is of no interest.
    ~StubPanel() override {
        if (deaths_)
            deaths_->push_back(GetId());
    }

private:
    std::vector<int32_t>* deaths_;
};

// Where the stub factories record creation and deletion.
inline std::vector<int32_t>& Created() {
    // One list for the whole program, made on first use. It outlives each test, so a fixture that
    // checks it has to clear it first.
    static std::vector<int32_t> list;
    return list;
}
inline std::vector<int32_t>& Deleted() {
    static std::vector<int32_t> list;
    return list;
}

inline toolkit::InterfaceCtrl* MakeStubPanel(app::Quenta2App* a, const app::PanelEntry& entry) {
    Created().push_back(entry.id);
    return new StubPanel(a, entry.id, &Deleted());
}
inline toolkit::InterfaceCtrl* MakeStubPage(app::Quenta2App* a, const app::PageEntry& entry) {
    Created().push_back(entry.id);
    return new StubPanel(a, entry.id, &Deleted());
}

// Every slot filled with a stub.
inline const app::AppFactories& StubFactories() {
    // Filled once by the lambda and then shared, so the returned reference stays valid for an
    // application that keeps it. Tests that need other slots change a copy.
    static const app::AppFactories factories = [] {
        app::AppFactories f;
        for (auto& p : f.panels)
            p = &MakeStubPanel;
        for (auto& p : f.pages)
            p = &MakeStubPage;
        return f;
    }();
    return factories;
}

// Settings and data folders in a temporary folder for the test's life.
class ScopedHome {
public:
    ScopedHome() {
        // Remembers whether the variable existed at all, not just its text. The destructor can
        // then restore an empty value as empty and remove one that was not set.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            saved_ = old, hadSaved_ = true;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    ~ScopedHome() {
        if (hadSaved_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string DataHome() const { return folder_ / "data"; }
    const std::string& Path() const { return folder_.path(); }

private:
    TempFolder folder_;
    std::string saved_;
    bool hadSaved_ = false;
};

// The result of RegisterClass is not looked at, because the class may be left from an earlier
// test; the window just needs the name to be known.
inline plat::Hwnd MakeMainWindow() {
    plat::WindowClass cls;
    cls.name = "test.app.main";
    cls.proc = &plat::DefWindowProc;
    plat::RegisterClass(cls);
    return plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 100, 50,
                                1020, 600, 0, 0, nullptr);
}

// Null factories: the program's classes without the engine host.
inline app::AppOptions Options(const ScopedHome& home, const app::AppFactories* factories = nullptr,
                               device::LinkClock* clock = nullptr) {
    app::AppOptions o;
    o.view.readDescription = false;
    // A folder that does not exist, together with the description switched off, keeps start-up
    // independent of files on the machine that runs the tests.
    o.view.programFolder = u"/nonexistent-program-folder";
    o.dataHome = home.DataHome();
    o.factories = factories ? factories : &NoEngineFactories();
    o.clock = clock;
    return o;
}

// The application connected to the simulated unit in working mode 1.
class AppTest : public ::testing::Test {
protected:
    // Hooks for derived fixtures. They are called from SetUp and not from the constructor, so the
    // overrides take effect.
    virtual device::LinkClock* Clock() { return nullptr; }
    virtual const app::AppFactories* Factories() { return nullptr; }

    void SetUp() override {
        server = std::make_unique<sim::SimUnitTcpServer>(unit);
        // Port 0 lets the system choose a free port; the chosen one is read back with Port when
        // connecting.
        ASSERT_TRUE(server->Start(0));
        testnet::UseSimulatedUnitNetwork();
        mainWindow = MakeMainWindow();
        application = std::make_unique<RecordingApp>(mainWindow, Options(home, Factories(), Clock()));
        ASSERT_EQ(application->StartupResult(), 0);
        ASSERT_TRUE(ConnectToSimulatedUnit(*application, server->Port()));
        // Drops the events of start-up and connection, so each test begins with an empty log.
        application->events.clear();
    }
    void TearDown() override {
        // The application goes first, while its window and the server still exist. The pump then
        // handles messages left by the window, and the simulated network is removed last.
        application.reset();
        plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
        server->Stop();
        plat::net::SetFakeNetwork(std::nullopt);
    }

    device::DeviceProtocol& protocol() { return *application->GetProtocol(); }
    SetupModel& model() { return *application->GetModel(); }

    // Sets the unit's build and lets the protocol learn it.
    void SetBuild(unsigned build) {
        // The build is the fourth number of the version. Changing it in the unit alone would leave
        // the protocol with the old value, hence the status read that follows.
        unit.State().firmwareVersion[3] = static_cast<uint16_t>(build);
        ASSERT_EQ(protocol().ReadDeviceStatus(), 0);
    }
    size_t RequestCount() const { return unit.Requests().size(); }
    std::vector<Bytes> RequestsSince(size_t from) const { return apptest::RequestsSince(unit, from); }
    // Reduces each request to its first byte. Empty requests are skipped, so the result can be
    // shorter than the list of requests.
    std::vector<uint8_t> OpcodesSince(size_t from) const {
        std::vector<uint8_t> out;
        for (const Bytes& q : RequestsSince(from))
            if (!q.empty())
                out.push_back(q[0]);
        return out;
    }
    // The requests a call makes.
    template <typename F> std::vector<Bytes> Requests(F&& call) {
        // Compares the count before and after, so it catches requests that reached the unit before
        // call returned.
        const size_t before = RequestCount();
        call();
        return RequestsSince(before);
    }

    ScopedHome home;
    plat::RecordingMessageBoxes boxes;
    // Declared before reads and writes, which are built on it. Members are destroyed in reverse
    // order, so the unit also outlives both.
    sim::SimUnit unit;
    sim::UnitReads reads{unit};
    sim::UnitWrites writes{unit, reads};
    std::unique_ptr<sim::SimUnitTcpServer> server;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<RecordingApp> application;
};

using testbytes::PutF32;

} // namespace apptest
