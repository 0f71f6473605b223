// The credits and device information panels through the fixture: the credits show the
// program's version and close on a press; the device line follows the connection and the
// unit's firmware kind, and its connected texts fit their fields.
#include <gtest/gtest.h>

#include "app/panel_table.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"
#include "toolkit/frame/main_window_geometry.h"
#include "toolkit/views/text_line_object.h"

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

// A move the pointer made over the main window just before the credits opened (as a closing
// menu leaves one) does not close them: the main window takes no input while they show.
TEST_F(CreditsTest, AMoveQueuedForTheMainWindowLeavesThemOpen) {
    Start();
    QueueHover(ids::GainChannel::kFrame + ids::GainChannel::LevelText1);
    App().ShowCredits();
    plat::headless::Pump();
    EXPECT_TRUE(Visible(C));
    Hover(ids::GainChannel::kFrame + ids::GainChannel::LevelText3);
    EXPECT_TRUE(Visible(C));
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

// Connected to the simulated unit (which has no remote): every line of the status bar
// holds its whole text (none cut at its field's edge, none running as a marquee), at the
// design size and at the smallest window, where the frames and their fonts shrink together.
TEST_F(DeviceInfoTest, TheConnectedTextsFitTheirFieldsAtTheDesignAndTheSmallestSize) {
    Start({.simulatedUnit = true});
    const auto fitting = [&](const char* when) {
        for (int32_t line : {info::IirLine1, info::IirLine2, info::IirLine3, info::IirLine4}) {
            auto* view = dynamic_cast<toolkit::TextLineObject*>(View(D + line));
            ASSERT_NE(view, nullptr);
            SCOPED_TRACE(::testing::Message()
                         << when << ", line " << line << ": " << Utf16ToUtf8(view->GetRecord().text));
            EXPECT_LE(view->GetTextWidth(), view->GetRect().width);
            EXPECT_FALSE(view->IsScrolling());
            // Inside the frame, and the fields apart.
            EXPECT_LE(view->GetRect().Right(), view->GetFrame()->GetRect().width);
        }
        auto* second = View(D + info::IirLine2);
        EXPECT_LT(View(D + info::IirLine1)->GetRect().Right(), second->GetRect().x);
        EXPECT_LT(second->GetRect().Right(), View(D + info::IirLine3)->GetRect().x);
        EXPECT_LT(View(D + info::IirLine3)->GetRect().Right(), View(D + info::IirLine4)->GetRect().x);
    };
    App().RefreshDeviceInfo();
    ASSERT_EQ(Text(D + info::IirLine2), u"Vemo is disconnected.");
    fitting("design size");

    const float designWidth = Frame(D)->GetRect().width;
    plat::SetWindowPos(App().GetHwnd(), 0, 0, 0, toolkit::kMinWindowWidth, toolkit::kMinWindowHeight,
                       plat::swp::NoMove | plat::swp::NoZOrder);
    plat::Rect client;
    plat::GetClientRect(App().GetHwnd(), &client);
    App().OnSize(plat::sizeType::Restored, client.Width(), client.Height());
    plat::headless::Pump();
    ASSERT_LT(Frame(D)->GetRect().width, designWidth * 0.75f) << "the frames did not shrink";
    App().RefreshDeviceInfo();
    fitting("smallest window");
}

} // namespace
