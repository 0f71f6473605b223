// The typed sends against the simulated unit: each shape puts its values where the dispatcher
// reads them, so a typed send and the dispatcher call it stands for send the same bytes; and
// Change() runs model, send, modified mark and refresh in that order.
#include "tests/app/app_fixture.h"

#include "app/unit_commands.h"

#include <functional>
#include <string>
#include <vector>

using namespace apptest;
namespace unit = app::unit;

namespace {

// Compares typed sends with the SendCommand calls they stand for by running both against the
// simulated unit and comparing the recorded requests. It also checks that a typed read fills the
// caller's record, and that Change edits the model, sends, marks the setup modified and refreshes,
// in that order. The default setup is applied before each test.
class UnitCommands : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        model().ApplyDefaultSetup(1);
        application->events.clear();
    }
};

// The pairs show where each shape puts its values. SendOn(3, 1) fills the third and fifth
// arguments of SendCommand; SendItem(0, 1, 4) passes 1 through the pointer in between; Write puts
// its trailing 2 third and its record last.
TEST_F(UnitCommands, EachShapeSendsWhatTheDispatcherCallSends) {
    struct Case {
        const char* name;
        std::function<int(app::Quenta2App&, SetupModel&)> typed;
        std::function<int(app::Quenta2App&, SetupModel&)> raw;
    };
    // Static, so that the lambdas can use them without a capture.
    static int changed[13] = {1, 0, 1};
    static double level = -6.5;
    const std::vector<Case> cases = {
        {"Send", [](auto& a, auto&) { return unit::Send(a, unit::SelectActiveSource, 2); },
         [](auto& a, auto&) { return a.SendCommand(0, 0xC3, 0, nullptr, 2, nullptr); }},
        {"SendOn", [](auto& a, auto&) { return unit::SendOn(a, unit::SelectPreset, 3, 1); },
         [](auto& a, auto&) { return a.SendCommand(0, 0xE7, 3, nullptr, 1, nullptr); }},
        {"SendItem", [](auto& a, auto&) { return unit::SendItem(a, unit::WriteSourceInputGeq, 0, 1, 4); },
         [](auto& a, auto&) {
             int source = 1;
             return a.SendCommand(0, 0x29, 0, &source, 4, nullptr);
         }},
        {"Write",
         [](auto& a, auto& m) {
             return unit::Write(a, unit::WriteBassBoost, m.bank->memories[2]->bassBoost.get(), 2);
         },
         [](auto& a, auto& m) {
             return a.SendCommand(0, 0xCE, 2, nullptr, 0, m.bank->memories[2]->bassBoost.get());
         }},
        {"WriteOn",
         [](auto& a, auto& m) {
             return unit::WriteOn(a, unit::WriteEqBand, 1, 3, 5, m.positions[3]->slots[1].peq.get());
         },
         [](auto& a, auto& m) {
             int position = 3;
             return a.SendCommand(0, 0x80, 1, &position, 5, m.positions[3]->slots[1].peq.get());
         }},
        {"WriteOnItems",
         [](auto& a, auto&) { return unit::WriteOnItems(a, unit::WriteOutputGain, 0, changed, 1, &level); },
         [](auto& a, auto&) { return a.SendCommand(0, 0x82, 0, changed, 1, &level); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raw = Requests([&] { EXPECT_EQ(c.raw(*application, model()), 0); });
        const auto typed = Requests([&] { EXPECT_EQ(c.typed(*application, model()), 0); });
        // Two empty request lists would compare equal, so something must have been sent.
        ASSERT_FALSE(raw.empty());
        EXPECT_EQ(typed, raw);
    }
}

TEST_F(UnitCommands, ReadsFillTheCallersRecord) {
    // The two records start with different values, so a read that leaves both untouched fails the
    // comparison.
    int delays[2] = {-1, -1};
    ASSERT_EQ(unit::Read(*application, unit::ReadPowerDelay, delays), 0);
    int raw[2] = {-2, -2};
    ASSERT_EQ(application->SendCommand(0, 0xFE, 0, nullptr, 0, raw), 0);
    EXPECT_EQ(delays[0], raw[0]);
    EXPECT_EQ(delays[1], raw[1]);
}

TEST_F(UnitCommands, ChangeRunsModelSendMarkRefreshInOrder) {
    std::vector<std::string> order;
    MemoryBank& bank = *model().bank;
    ASSERT_FALSE(application->IsModified());
    const size_t before = RequestCount();
    const int rc = unit::Change(
        *application,
        [&] {
            order.push_back("change");
            bank.powerOnDelay1 = 250;
        },
        [&] {
            // The modified mark is read inside each step, so a mark set too early or too late
            // changes the recorded word.
            order.push_back(application->IsModified() ? "send after mark" : "send");
            // Built inside the send step, after the edit, so it carries the new 250.
            const int delays[2] = {bank.powerOnDelay1, bank.powerOnDelay2};
            return unit::Write(*application, unit::WritePowerDelay, delays);
        },
        [&] { order.push_back(application->IsModified() ? "refresh" : "refresh before mark"); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"change", "send", "refresh"}));
    EXPECT_TRUE(application->IsModified());
    EXPECT_EQ(OpcodesSince(before), (std::vector<uint8_t>{0xEE}));
}

TEST_F(UnitCommands, ChangeReturnsTheFailedSendAndStillMarksTheChangedModel) {
    // The model holds the edit whatever the unit said, so the setup to save has changed.
    const int rc = unit::Change(
        *application, [] {}, [] { return 0x11; });
    // The failed send's code comes back unchanged. No refresh step is passed here, so that
    // argument is optional.
    EXPECT_EQ(rc, 0x11);
    EXPECT_TRUE(application->IsModified());
}

} // namespace
