// The status poll (code 212) against the simulated unit on a virtual clock: what each kind of
// reply makes the application do.
#include "tests/app/app_fixture.h"

#include "device/link_status.h"

#include <atomic>
#include <thread>

using namespace apptest;

namespace {

class StatusPoll : public AppTest {
protected:
    device::LinkClock* Clock() override { return &clock; }
    const app::AppFactories* Factories() override { return &StubFactories(); }

    void SetUp() override {
        AppTest::SetUp();
        // Every page hidden until a case shows one.
        for (int slot = 0; slot < app::kPageCount; ++slot)
            application->Page(static_cast<app::PageSlot>(slot))->SetVisible(0);
        application->Panel(app::kEqEditor)->SetVisible(0);
        application->events.clear();
    }

    // The 0xD4 reply bytes 1..20.
    void Reply(std::initializer_list<std::pair<int, uint8_t>> bytes) {
        Bytes body(20, 0);
        for (const auto& [index, value] : bytes)
            body[index - 1] = value;
        reads.SetDefault(0xD4, body);
    }
    int Poll(int arg = 1) { return application->SendCommand(0, 212, 0, nullptr, arg, nullptr); }
    void Show(int32_t pageId) { application->FindPage(pageId)->SetVisible(1); }

    device::VirtualLinkClock clock;
    std::unique_ptr<sim::UnitReads> restored;
};

} // namespace

TEST_F(StatusPoll, PlainReplyRefreshesAndSwitchesNothing) {
    Reply({{2, 0x05}, {16, 12 * 10}, {15, 2}});
    const auto q = Requests([&] { EXPECT_EQ(Poll(1), 0); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (Bytes{0xD4, 0x01}));
    EXPECT_EQ(application->events, (std::vector<Event>{{"battery"}}));
    EXPECT_EQ(protocol().StatusBlock().outputIndicatorA[0], 1);
    EXPECT_EQ(protocol().StatusBlock().outputIndicatorA[2], 1);
    EXPECT_DOUBLE_EQ(protocol().StatusBlock().batteryVoltage, 12.0);
    // The poll argument is the unit bit of the request.
    EXPECT_EQ(Requests([&] { Poll(0); }).at(0), (Bytes{0xD4, 0x00}));
}

// The calculation pages that are shown finish when the unit reports their job done.
TEST_F(StatusPoll, FinishesTheShownCalculationPages) {
    const struct {
        const char* name;
        int32_t page;
        std::initializer_list<std::pair<int, uint8_t>> reply;
        int failed; // -1: the page does not finish
    } cases[] = {
        {"sensitivity failed", 0x20700, {{5, 0xC0}}, 1}, {"sensitivity done", 0x20700, {{5, 0x80}}, 0},
        {"sensitivity running", 0x20700, {}, -1},        {"flattener", 0x20A00, {{1, 0x10}}, 0},
        {"phase compensation", 0x20F00, {{1, 0x10}}, 0}, {"delay compensation", 0x29200, {{3, 0x20}}, 0},
        {"input switch", 0x20E00, {{1, 0x08}}, 0},       {"input switch, page hidden", 0, {{1, 0x08}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int slot = 0; slot < app::kPageCount; ++slot)
            application->Page(static_cast<app::PageSlot>(slot))->SetVisible(0);
        if (c.page)
            Show(c.page);
        Reply(c.reply);
        application->events.clear();
        EXPECT_EQ(Poll(), 0);
        const std::vector<Event> finished = application->Named("finish");
        if (c.failed < 0) {
            EXPECT_TRUE(finished.empty());
        } else {
            ASSERT_EQ(finished.size(), 1u);
            EXPECT_EQ(finished[0].a, c.page);
            EXPECT_EQ(finished[0].value, c.failed);
        }
    }
}

// A poll looks only at the calculation pages made already: five polls a second while connected
// would otherwise make the pages of a wizard never started.
class StatusPollAtStart : public StatusPoll {
protected:
    void SetUp() override { AppTest::SetUp(); }
};

TEST_F(StatusPollAtStart, LeavesTheWaitingPagesUnmade) {
    ASSERT_EQ(application->MadePage(app::kSensitivityCalcPage), nullptr);
    const size_t waiting = application->WaitingPanelCount();
    Reply({{5, 0x80}, {1, 0x18}, {3, 0x20}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->WaitingPanelCount(), waiting);
    EXPECT_TRUE(application->Named("finish").empty());
}

// The automatic input switch: the unit's status value is the active source, forced; with
// the automatic gain the master volume shows the unit's gain offset while status flag 4 is
// set, and the plain master level once after it cleared.
TEST_F(StatusPoll, AutomaticInputSwitchAndGainOffset) {
    MemoryBank& bank = *model().bank;
    bank.autoAux.on = 1;
    bank.autoAux.switchA = 1;
    bank.masterLevel1 = -20.0;
    const uint8_t levelByte = 0x30;
    const double offset = device::DeviceProtocol::GainByteToDb(levelByte);
    for (auto& source : model().sources)
        source->available = 1;

    Reply({{15, 2}, {3, 0x80}, {8, levelByte}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->Named("activeSource"), (std::vector<Event>{{"activeSource", 2, 1}}));
    ASSERT_NE(model().GetActiveSource(), nullptr);
    EXPECT_EQ(model().GetActiveSource()->sourceIndex, 2);
    ASSERT_EQ(application->Named("masterVolume").size(), 1u);
    EXPECT_EQ(application->Named("masterVolume")[0].a, app::kEqMain);
    EXPECT_DOUBLE_EQ(application->Named("masterVolume")[0].value, -20.0 + offset);
    EXPECT_TRUE(application->GainOffsetShown());
    // Forced: no 0xC3 to the unit.
    EXPECT_EQ(OpcodesSince(RequestCount() - 1), (std::vector<uint8_t>{0xD4}));

    // Flag 4 cleared: the plain level once, on the EQ editor when it is shown.
    application->Panel(app::kEqEditor)->SetVisible(1);
    application->events.clear();
    Reply({{15, 2}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->Named("masterVolume"),
              (std::vector<Event>{{"masterVolume", app::kEqEditor, -20.0}}));
    EXPECT_FALSE(application->GainOffsetShown());
    application->events.clear();
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(application->Named("masterVolume").empty());
}

// Without the automatic input switch: an AUX type above 0 follows the unit's source too;
// status flag 3 switches and marks a pending switch, which is made once more after it clears.
TEST_F(StatusPoll, SourceSwitchesReportedByTheUnit) {
    MemoryBank& bank = *model().bank;
    bank.autoAux.on = 0;
    bank.autoAux.type = 1;
    Reply({{15, 1}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->Named("activeSource"), (std::vector<Event>{{"activeSource", 1, 1}}));

    bank.autoAux.type = 0;
    application->events.clear();
    Reply({{15, 3}, {3, 0x40}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->Named("activeSource"), (std::vector<Event>{{"activeSource", 3, 1}}));
    EXPECT_TRUE(application->SourceSwitchPending());
    application->events.clear();
    Reply({{15, 0}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->Named("activeSource"), (std::vector<Event>{{"activeSource", 0, 1}}));
    EXPECT_FALSE(application->SourceSwitchPending());
    application->events.clear();
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(application->Named("activeSource").empty());
}

TEST_F(StatusPoll, RemoteAppearingRefreshesTheDeviceInfo) {
    Reply({{11, 1}, {12, 4}});
    EXPECT_EQ(Poll(), 0);
    EXPECT_EQ(application->Named("deviceInfo").size(), 1u);
    application->events.clear();
    EXPECT_EQ(Poll(), 0);
    EXPECT_TRUE(application->Named("deviceInfo").empty());
}

// The unit in its boot loader: the poll only reads the device status and updates nothing.
TEST_F(StatusPoll, BootLoaderOnlyProvesTheLink) {
    protocol().bootLoader = 1;
    Show(0x20700);
    Reply({{5, 0x80}});
    const auto q = Requests([&] { EXPECT_EQ(Poll(), 0); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0][0], 0xF2);
    EXPECT_TRUE(application->events.empty());
}

// While a firmware update runs nothing is sent and the poll is silent.
TEST_F(StatusPoll, NothingSentDuringAFirmwareUpdate) {
    protocol().SetFirmwareUpdateFlag(1);
    EXPECT_TRUE(Requests([&] { EXPECT_EQ(Poll(), 0); }).empty());
    protocol().SetFirmwareUpdateFlag(0);
    EXPECT_FALSE(application->IsLinkLost());
}

// A unit that stops answering: the poll's time-out passes on the virtual clock and the link
// is given up with the disconnection message; a wrong reply does the same.
TEST_F(StatusPoll, SilenceAndBadRepliesDisconnect) {
    const struct {
        const char* name;
        std::function<void()> fault;
        int result;
    } cases[] = {
        {"silence", [&] { unit.SetHandler(0xD4, [](const Bytes&) { return Bytes{}; }); }, device::Timeout},
        {"error reply", [&] { unit.InjectErrorReply(0x7C); }, device::AsyncErrorAck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!protocol().IsConnected()) {
            application->SetSwMode(1);
            ASSERT_EQ(protocol().Connect(1), 0);
        }
        application->events.clear();
        c.fault();
        std::atomic<bool> done{false};
        // Time passes only while the poll waits.
        std::thread ticker([&] {
            while (!done) {
                clock.AdvanceAfterReadMs(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const int rc = Poll();
        done = true;
        ticker.join();
        EXPECT_EQ(rc, c.result);
        EXPECT_FALSE(protocol().IsConnected());
        EXPECT_TRUE(application->IsLinkLost());
        EXPECT_EQ(application->Named("message"), (std::vector<Event>{{"message", 27}}));
        // The unit answers its reads again.
        restored = std::make_unique<sim::UnitReads>(unit);
    }
}

// A failed command while a wizard page is shown closes the pages of the running wizard.
TEST_F(StatusPoll, FailureClosesTheShownWizardPages) {
    application->SetWizardKind(2);
    Show(0x20700);
    Show(0x21000); // not in the sequence of kind 2
    unit.InjectErrorReply(0x5F);
    EXPECT_EQ(Poll(), device::DspErrorAck);
    EXPECT_EQ(application->Named("closePage"), (std::vector<Event>{{"closePage", 0x20700}}));
    EXPECT_TRUE(application->FindPage(0x21000)->IsVisible());
}
