// The panel kit on the program's description: a panel that binds a control its frame lacks
// fails the bound-controls check and says so, and the table's handlers run only for their ids;
// a disabled button looks disabled, caption included, and does nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/docked_panel_ui.h"
#include "app/generic_child_ui.h"
#include "app/quenta2_app.h"
#include "measure/target_curve_list.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/views/multi_state_object.h"
#include "toolkit/views/text_line_object.h"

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

// A docked panel on the equaliser's frame that binds only its link toggle, with the caption
// that lies over it.
namespace eq = ids::EqSettings;
class LinkProbe : public app::DockedPanelUI {
public:
    LinkProbe(app::Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000501"}),
          link(Kit().Add<toolkit::MultiStateCtrl>(eq::EqLink)) {
        Kit().Button(eq::EqLink, 1, [this](const app::ControlEvent&) { ++presses; },
                     {.caption = eq::EqLinkCaption});
    }
    toolkit::MultiStateCtrl* link;
    int presses = 0;
};

toolkit::InterfaceCtrl* MakeLinkProbe(app::Quenta2App* application, const app::PanelEntry& entry) {
    return new LinkProbe(application, entry.id);
}

const app::AppFactories& LinkProbeFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        f.panels[app::kEqMain] = &MakeLinkProbe;
        return f;
    }();
    return factories;
}

class PanelKitTest : public paneltest::PanelFixture {
protected:
    // The brightest channel of the text pixels in the view's rectangle of its frame's picture:
    // what differs from the picture without the text.
    static int BrightestText(toolkit::TextLineObject* caption) {
        toolkit::InterfaceUI* frame = caption->GetFrame();
        const plat::Surface* picture = frame ? frame->GetMemDC() : nullptr;
        if (!picture)
            return -1;
        const plat::RectF r = caption->GetRect();
        int brightest = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                const uint32_t c = picture->ColorAt(x, y);
                brightest = std::max({brightest, static_cast<int>((c >> 16) & 255),
                                      static_cast<int>((c >> 8) & 255), static_cast<int>(c & 255)});
            }
        return brightest;
    }
};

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

// The link toggle switched on, then disabled: the disabled picture instead of the on look, its
// caption drawn in the disabled text colour, and neither a click on the caption nor one on the
// button reaches the handler or changes the picture. Enabled again, it is on and acts.
TEST_F(PanelKitTest, ADisabledButtonLooksDisabledWithItsCaptionAndDoesNothing) {
    Start({.factories = &LinkProbeFactories()});
    auto* probe = dynamic_cast<LinkProbe*>(App().Panel(app::kEqMain));
    ASSERT_NE(probe, nullptr);
    App().Panel(app::kEqMain)->SetVisible(1);
    const int32_t link = eq::kFrame + eq::EqLink, caption = eq::kFrame + eq::EqLinkCaption;
    probe->link->SetVisible(1);
    auto* button = dynamic_cast<toolkit::MultiStateObject*>(View(link));
    auto* text = dynamic_cast<toolkit::TextLineObject*>(View(caption));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_TRUE(Visible(link) && Visible(caption));

    probe->link->SetState(1);
    plat::headless::Pump();
    EXPECT_EQ(button->ShownCell(), 1);
    const int bright = BrightestText(text);
    EXPECT_GE(bright, 0xC0) << "the caption of an enabled button is bright";

    probe->link->SetEnable(0);
    plat::headless::Pump();
    EXPECT_EQ(button->ShownCell(), 2) << "the disabled picture, not the on look";
    EXPECT_EQ(text->CurrentTextColor(), toolkit::kDisabledCaptionColor);
    EXPECT_LE(BrightestText(text), 0x60) << "the caption is drawn dimmed";
    Hover(link);
    EXPECT_EQ(button->ShownCell(), 2) << "no hover picture while disabled";
    Click(caption);
    Click(link);
    EXPECT_EQ(probe->presses, 0);
    EXPECT_EQ(State(link), 1) << "no pressed look either";
    EXPECT_EQ(button->ShownCell(), 2);

    probe->link->SetEnable(1);
    plat::headless::Pump();
    EXPECT_EQ(button->ShownCell(), 1) << "its state comes back with it";
    EXPECT_EQ(BrightestText(text), bright);
    Click(caption);
    Click(link);
    EXPECT_EQ(probe->presses, 2);
}

// A control whose strip holds more than four pictures has no disabled picture at a fixed place:
// the current memory's button (twelve pictures, the on look in the accent) disabled in rescue
// mode must still look disabled, not current, and show its look again once enabled.
TEST_F(PanelKitTest, ADisabledButtonOfALongStripLooksDisabled) {
    Start({.simulatedUnit = true});
    const int32_t id = ids::MenuBar::kFrame + ids::MenuBar::Memory1;
    auto* button = dynamic_cast<toolkit::MultiStateObject*>(View(id));
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->GetStateCount(), 12);
    // The brightest channel and the most colour (channel spread) in the button's pixels.
    auto look = [&] {
        const plat::Surface* picture = button->GetFrame()->GetMemDC();
        const plat::RectF r = button->GetRect();
        int bright = 0, colour = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                const uint32_t c = picture->ColorAt(x, y);
                const int red = (c >> 16) & 255, green = (c >> 8) & 255, blue = c & 255;
                bright = std::max({bright, red, green, blue});
                colour = std::max(colour, std::max({red, green, blue}) - std::min({red, green, blue}));
            }
        return std::pair{bright, colour};
    };
    ASSERT_EQ(State(id), 1) << "memory 1 is current";
    EXPECT_GE(look().second, 0x40) << "the current memory's accent";

    App().SetSwMode(2);
    App().ReloadPanels();
    plat::headless::Pump();
    ASSERT_FALSE(button->IsEnabled());
    const auto [bright, colour] = look();
    EXPECT_LE(bright, 0x60) << "no brighter than the disabled caption over it";
    EXPECT_LE(colour, 0x08) << "grey like the art's disabled picture, not the accent";
    Click(id);
    EXPECT_EQ(App().GetCurrentMemory(), 0);

    App().SetSwMode(1);
    App().ReloadPanels();
    plat::headless::Pump();
    EXPECT_GE(look().second, 0x40) << "its look comes back with it";
}

// The target-curve editor's name is fixed (disabled) for a user curve and drawn dimmed, as a
// disabled text reads; for a copy of a built-in curve it is typed (enabled) and bright.
TEST_F(PanelKitTest, TheTargetCurveEditorDimsAFixedName) {
    Start({});
    const int32_t name = ids::TargetCurveManager::kFrame + ids::TargetCurveManager::CurveName;
    auto* text = dynamic_cast<toolkit::TextLineObject*>(View(name));
    ASSERT_NE(text, nullptr);
    struct Case {
        measure::TargetCurveEntry entry;
        bool dimmed;
    };
    const Case cases[] = {{{"Mine", 1, 0}, true}, {{"KTR - U", 37121, 1}, false}};
    for (const Case& c : cases) {
        measure::TargetCurveEntry entry = c.entry;
        App().ShowTargetCurveManager(&entry, entry.readOnly);
        plat::headless::Pump();
        ASSERT_TRUE(Visible(name)) << c.entry.name;
        EXPECT_EQ(text->IsEnabled() == 0, c.dimmed) << c.entry.name;
        if (c.dimmed)
            EXPECT_LE(BrightestText(text), 0x60) << c.entry.name;
        else
            EXPECT_GE(BrightestText(text), 0xC0) << c.entry.name;
        dynamic_cast<app::GenericChildUI&>(*App().Panel(app::kTargetCurveManager)).Hide();
        plat::headless::Pump();
    }
}

} // namespace
