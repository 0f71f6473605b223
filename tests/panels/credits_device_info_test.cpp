// The credits and device information panels through the fixture: the credits show the
// program's version and close on a press; the device line follows the connection and the
// unit's firmware kind.
#include <gtest/gtest.h>

#include "app/panel_table.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"

namespace {

namespace credits = ids::Credits;
namespace info = ids::DeviceInfo;
constexpr int32_t C = credits::kFrame;
constexpr int32_t D = info::kFrame;

class CreditsTest : public configtest::ConfigPanelTest {};

TEST_F(CreditsTest, ShowsTheVersionAndClosesOnAPress) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kCredits));
    const std::array<int, 4> v = App().GetProgramVersion();
    EXPECT_EQ(Text(C + credits::Version),
              Utf8ToUtf16("ver. " + std::to_string(v[0]) + "." + std::to_string(v[1])));
    App().ShowCredits();
    ASSERT_TRUE(Visible(C));
    Click(C + credits::CloseArea);
    EXPECT_FALSE(Visible(C));
}

class DeviceInfoTest : public configtest::ConfigPanelTest {};

TEST_F(DeviceInfoTest, OfflineConnectedAndFirmwareKind) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kDeviceInfo));
    App().RefreshDeviceInfo();
    EXPECT_EQ(Text(D + info::IirLine1), u"Offline Mode");
    EXPECT_EQ(Text(D + info::IirLine2), u" ");
    EXPECT_EQ(Text(D + info::IirLine4), u"Quenta HD disconnected.");
    EXPECT_FALSE(Visible(D + info::FirLine1));
    Stop();

    Start({.simulatedUnit = true});
    App().RefreshDeviceInfo();
    EXPECT_EQ(Text(D + info::IirLine1), u"FW v. 1.2.0.330");
    EXPECT_EQ(Text(D + info::IirLine2), u"Vemo is disconnected.");
    EXPECT_EQ(Text(D + info::IirLine3), u"Serial: SIM00000000001");
    EXPECT_EQ(Text(D + info::IirLine4), u"Quenta HD connected.");
    EXPECT_EQ(State(D + info::FirmwareKind), 0);
    // The FIR kind uses the other four lines.
    App().GetProtocol()->SetFirmwareType(2);
    App().RefreshDeviceInfo();
    EXPECT_FALSE(Visible(D + info::IirLine1));
    EXPECT_EQ(Text(D + info::FirLine1), u"FW v. 1.2.0.330");
    EXPECT_EQ(State(D + info::FirmwareKind), 1);
}

} // namespace
