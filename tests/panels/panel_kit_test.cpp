// The panel kit on the program's description: a panel that binds a control its frame lacks
// fails the bound-controls check and says so, and the table's handlers run only for their ids.
#include <gtest/gtest.h>

#include "app/docked_panel_ui.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"

namespace {

// A docked panel on the car map's frame, which holds its cover and one help area, but no
// second help area and no control at +0xEE.
class ProbePanel : public app::DockedPanelUI {
public:
    ProbePanel(app::Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000301", u"0000000000000301"}) {
        Kit().Click(0xEE, 1, [this](const app::ControlEvent&) { ++clicks; });
    }
    int clicks = 0;
};

toolkit::InterfaceCtrl* MakeProbe(app::Quenta2App* application, const app::PanelEntry& entry) {
    return new ProbePanel(application, entry.id);
}

const app::AppFactories& ProbeFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        f.panels[app::kCarMap] = &MakeProbe;
        return f;
    }();
    return factories;
}

class PanelKitTest : public paneltest::PanelFixture {};

TEST_F(PanelKitTest, AControlBoundWithoutItsElementFailsTheCheck) {
    testing::internal::CaptureStderr();
    Start({.factories = &ProbeFactories()});
    const std::string said = testing::internal::GetCapturedStderr();
    const ::testing::AssertionResult check = EveryBoundControlHasItsElement(app::kCarMap);
    EXPECT_FALSE(check);
    EXPECT_NE(std::string(check.message()).find("0x10f2"), std::string::npos) << check.message();
    EXPECT_NE(std::string(check.message()).find("0x10ee"), std::string::npos) << check.message();
    EXPECT_NE(said.find("control 0x10f2 has no element"), std::string::npos) << said;
    // The cover and the first help area are there: they are not reported.
    EXPECT_EQ(std::string(check.message()).find("0x10f0"), std::string::npos) << check.message();
    EXPECT_EQ(std::string(check.message()).find("0x10f1"), std::string::npos) << check.message();
    // The program's own panels pass.
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kMenuBar));
}

// A docked panel's cover shows while it is busy and, transparent, in help mode.
TEST_F(PanelKitTest, TheCoverFollowsBusyAndHelpMode) {
    Start({.factories = &ProbeFactories()});
    const int32_t cover = ids::CarMap::kFrame + ids::CarMap::Cover;
    EXPECT_FALSE(Visible(cover));
    App().UpdatePanels(1);
    EXPECT_TRUE(Visible(cover));
    App().UpdatePanels(0);
    EXPECT_FALSE(Visible(cover));
    App().SetHelpMode(1);
    EXPECT_TRUE(Visible(cover));
    App().SetHelpMode(0);
    EXPECT_FALSE(Visible(cover));
}

} // namespace
