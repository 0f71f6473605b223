// The panel kit on the program's description: a panel that binds a control its frame lacks
// fails the bound-controls check and says so, and the table's handlers run only for their ids;
// a disabled button looks disabled, caption included, and does nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "measure/target_curve_list.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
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

// A docked panel on the equaliser's frame with one row of each kind the two-frame panels need:
// a number with slider, text and box, rows of elements the frame lacks, a click row with its
// caption, a button that acts on any release and one behind a guard, and a timer.
constexpr int32_t kAbsent = 0xFF0; // no element of the equaliser's frame
constexpr uintptr_t kProbeTimer = 0x505;
class RowProbe : public app::DockedPanelUI {
public:
    RowProbe(app::Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000501"}) {
        Kit().ValueEdit(eq::FrequencyText, 1,
                        {.slider = eq::Frequency,
                         .box = eq::ValueEdit,
                         .boxStep = 10.0,
                         .keyStep = 1.0,
                         .format = "%.0f",
                         .get = [this](int) { return frequency; },
                         .set = [this](int, double v) { frequency = v, ++sets; },
                         .available = [this](int) { return available; }});
        // A row with every option away from its default.
        Kit().ValueEdit(eq::MasterVolumeText, 1,
                        {.slider = eq::MasterVolume,
                         .box = eq::ValueEdit2,
                         .boxStep = 0.5,
                         .get = [this](int) { return level; },
                         .set = [this](int, double v) { level = v, ++levelSets; },
                         .makesCurrent = false,
                         .clamped = false,
                         .open = [this](int) { return opensWith; },
                         .ready = [this](int) { return ready; }});
        Kit().IfPresent().Click(kAbsent, 2, [this](const app::ControlEvent&) { ++absentClicks; });
        Kit().IfPresent().Button(eq::EqLink, 1, [this](const app::ControlEvent&) { ++links; },
                                 {.caption = eq::EqLinkCaption, .anyRelease = true});
        Kit().IfPresent().Button(kAbsent, 1, [this](const app::ControlEvent&) { ++absentClicks; });
        Kit().IfPresent().Captions(eq::CopyRight, kAbsent, 1);
        Kit().Click(
            eq::EqEnable, 1,
            [this](const app::ControlEvent& e) {
                enables.push_back(e.id);
                Log("row", e.id - Kit().Base(), e.detail);
            },
            app::ClickOptions{.caption = eq::EqEnableCaption});
        Kit().EveryClick(
            [this](const app::ControlEvent& e) { Log("before", e.id - Kit().Base(), e.detail); });
        Kit().AfterEveryClick(
            [this](const app::ControlEvent& e) { Log("after", e.id - Kit().Base(), e.detail); });
        Kit().EveryPointSelect([this](const app::ControlEvent& e) {
            Log("every select", e.id - Kit().Base(), e.detail, static_cast<int>(e.value));
        });
        Kit().PointSelect(eq::InputPoints, 1, [this](const app::ControlEvent& e) {
            Log("select", e.id - Kit().Base(), e.detail, static_cast<int>(e.value));
        });
        Kit().PointClick(eq::InputPoints, 1, [this](const app::ControlEvent& e) {
            Log("point click", e.id - Kit().Base(), e.detail, static_cast<int>(e.value));
        });
        Kit().Add<toolkit::CtrlPointsCtrl>(eq::OutputPoints); // a point set without rows
        Kit().Key([this](const app::ControlEvent& e) {
            keys.push_back({e.detail, static_cast<int>(e.value)});
        });
        Kit().Button(
            eq::CopyLeft, 1, [this](const app::ControlEvent&) { ++guarded; },
            {.caption = eq::CopyLeftCaption, .accept = [this](const app::ControlEvent&) { return open; }});
        Kit().EveryButton([this](const app::ControlEvent& e) {
            buttonsMet.push_back({e.id, e.detail, guarded});
        });
        Kit().DoubleClick(
            eq::GainRange, 1, [this](const app::ControlEvent&) { ++rangeDefaults; }, toolkit::kElementSlider);
        Kit().Captions(eq::Gain, eq::GainSlot, 1);
        Kit().Timer(kProbeTimer, [this] {
            ++ticks;
            if (ticks == 2)
                Kit().StopTimer(kProbeTimer);
        });
        for (int32_t offset : {eq::Frequency, eq::FrequencyText, eq::MasterVolume, eq::MasterVolumeText,
                               eq::EqEnable, eq::EqEnableCaption, eq::EqLink, eq::CopyLeft, eq::GainRange})
            Kit().Find(offset)->SetVisible(1);
    }
    double frequency = 1000.0, level = 0.0;
    std::optional<double> opensWith = 0.0;
    int levelSets = 0;
    bool ready = true;
    int sets = 0, absentClicks = 0, links = 0, guarded = 0, ticks = 0, rangeDefaults = 0;
    bool available = true, open = false;
    std::vector<int32_t> enables;
    // What the every-button handler met: the view, pressed, and how often the guarded row had
    // fired by then.
    struct Met {
        int32_t id, pressed, guardedBefore;
        bool operator==(const Met&) const = default;
    };
    std::vector<Met> buttonsMet;
    // The hooks' and point rows' events in order: what, the view's offset, and the details.
    std::vector<std::string> log;
    void Log(const char* what, int32_t offset, int32_t detail, int value = 0) {
        log.push_back(std::string(what) + " " + std::to_string(offset) + " " + std::to_string(detail) + " " +
                      std::to_string(value));
    }
    struct KeyMet {
        int32_t key, down;
        bool operator==(const KeyMet&) const = default;
    };
    std::vector<KeyMet> keys;
};

toolkit::InterfaceCtrl* MakeRowProbe(app::Quenta2App* application, const app::PanelEntry& entry) {
    return new RowProbe(application, entry.id);
}

const app::AppFactories& RowProbeFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        f.panels[app::kEqMain] = &MakeRowProbe;
        return f;
    }();
    return factories;
}

// A docked panel on the equaliser's frame with one value row that moves by the model's own
// step, shows in a unit the panel switches, and opens its box from the panel's own click (which
// also activates the value).
class UnitProbe : public app::DockedPanelUI {
public:
    UnitProbe(app::Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000501"}) {
        Kit().ValueEdit(eq::FrequencyText, 1,
                        {.box = eq::ValueEdit,
                         .boxStep = 100.0,
                         .format = "%.0f",
                         .get = [this](int) { return ms ? value / 10.0 : value; },
                         .set = [this](int, double v) { value = ms ? v * 10.0 : v, ++sets; },
                         .available = [this](int) { return available; },
                         .formatOf = [this](int) { return ms ? "%.2f" : "%.1f"; },
                         .step =
                             [this](int, int dir, double typed) {
                                 steps.push_back({dir, typed});
                                 value += dir * 0.5;
                             },
                         .clickOpens = false});
        Kit().Click(
            eq::FrequencyText, 1,
            [this](const app::ControlEvent&) {
                ++activations;
                if (opens)
                    opened = Kit().OpenValue(eq::FrequencyText);
            },
            toolkit::kElementTextLine);
        Kit().Find(eq::FrequencyText)->SetVisible(1);
    }
    double value = 10.0; // in the model's unit
    bool ms = false, available = true, opens = true, opened = false;
    int sets = 0, activations = 0;
    struct Step {
        int dir;
        double typed;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> steps;
};

toolkit::InterfaceCtrl* MakeUnitProbe(app::Quenta2App* application, const app::PanelEntry& entry) {
    return new UnitProbe(application, entry.id);
}

const app::AppFactories& UnitProbeFactories() {
    static const app::AppFactories factories = [] {
        app::AppFactories f = app::BuiltInFactories();
        f.engineHost = nullptr;
        f.panels[app::kEqMain] = &MakeUnitProbe;
        return f;
    }();
    return factories;
}

class PanelKitTest : public paneltest::PanelFixture {
protected:
    RowProbe& StartRowProbe() {
        Start({.factories = &RowProbeFactories()});
        auto* probe = dynamic_cast<RowProbe*>(App().Panel(app::kEqMain));
        EXPECT_NE(probe, nullptr);
        App().Panel(app::kEqMain)->SetVisible(1);
        plat::headless::Pump();
        return *probe;
    }
    toolkit::EditboxCtrl* Box(RowProbe& probe) {
        return probe.Kit().Find<toolkit::EditboxCtrl>(eq::ValueEdit);
    }
    UnitProbe& StartUnitProbe() {
        Start({.factories = &UnitProbeFactories()});
        auto* probe = dynamic_cast<UnitProbe*>(App().Panel(app::kEqMain));
        EXPECT_NE(probe, nullptr);
        App().Panel(app::kEqMain)->SetVisible(1);
        plat::headless::Pump();
        return *probe;
    }
    static std::u16string BoxText(app::PanelKit& kit) {
        const char16_t* shown = nullptr;
        kit.Find<toolkit::EditboxCtrl>(eq::ValueEdit)->GetText(&shown);
        return shown ? shown : u"";
    }
    // The text of the open box, typed over and entered.
    void Enter(const std::u16string& text) {
        Type(text);
        Key(plat::vk::Return);
    }
    void DoubleClick(int32_t id) {
        toolkit::BaseObject* view = View(id);
        ASSERT_NE(view, nullptr);
        const plat::RectF r = view->GetRect();
        plat::Point p{static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
        plat::ClientToScreen(view->GetFrame()->GetHwnd(), &p);
        plat::headless::RunFor(plat::GetDoubleClickTime() + 1);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Click(1, p.x, p.y);
        plat::headless::Pump();
    }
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

// A value row reads typed text one way (no number and "inf" alike are 0, then the range), steps
// the open box by its step on the wheel and Up/Down, takes the slider's default on a double
// click and the slider's value when dragged, and makes its slider the current one.
TEST_F(PanelKitTest, AValueRowEditsOneNumberEveryWay) {
    RowProbe& probe = StartRowProbe();
    const int32_t text = eq::kFrame + eq::FrequencyText, slider = eq::kFrame + eq::Frequency;
    auto* s = probe.Kit().Find<toolkit::SliderCtrl>(eq::Frequency);
    ASSERT_NE(s, nullptr);
    ASSERT_LT(s->GetMin(), s->GetMax());
    const struct {
        std::u16string typed;
        double want;
    } cases[] = {
        {u"2500", 2500.0},          {u"abc", s->GetMin()},
        {u"inf", s->GetMin()},      {u"1e400", s->GetMin()},
        {u"-1e400", s->GetMin()},   {u"4.5q", std::clamp(4.5, s->GetMin(), s->GetMax())},
        {u"99999999", s->GetMax()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        probe.frequency = 1000.0;
        Click(text);
        ASSERT_TRUE(Box(probe)->IsOpen());
        const char16_t* shown = nullptr;
        Box(probe)->GetText(&shown);
        EXPECT_EQ(std::u16string(shown ? shown : u""), u"1000");
        Enter(c.typed);
        EXPECT_DOUBLE_EQ(probe.frequency, c.want);
    }
    EXPECT_EQ(probe.Kit().Current(), eq::FrequencyText) << "opening the box made its slider current";

    probe.frequency = 1000.0;
    Click(text);
    Wheel(eq::kFrame + eq::ValueEdit, 1);
    EXPECT_DOUBLE_EQ(probe.frequency, 1010.0);
    Key(plat::vk::Down);
    Key(plat::vk::Down);
    EXPECT_DOUBLE_EQ(probe.frequency, 990.0);
    const char16_t* shown = nullptr;
    Box(probe)->GetText(&shown);
    EXPECT_EQ(std::u16string(shown ? shown : u""), u"990") << "the box shows what was set";
    Key(plat::vk::Escape);
    ASSERT_FALSE(Box(probe)->IsOpen());
    EXPECT_DOUBLE_EQ(probe.frequency, 1000.0) << "Escape puts back the value the box opened with";
    const int setsBefore = probe.sets;
    Key(plat::vk::Up);
    EXPECT_EQ(probe.sets, setsBefore) << "a closed box takes no step";

    EXPECT_TRUE(probe.Kit().StepCurrent(1));
    EXPECT_DOUBLE_EQ(probe.frequency, 1001.0);

    DoubleClick(slider);
    EXPECT_DOUBLE_EQ(probe.frequency, s->GetDefaultValue());

    probe.frequency = 1000.0;
    Drag(slider, 20, 0);
    EXPECT_NE(probe.frequency, 1000.0) << "the slider sets the value";
    EXPECT_GE(probe.frequency, s->GetMin());
    EXPECT_LE(probe.frequency, s->GetMax());

    // Without a value to edit the text opens no box.
    probe.available = false;
    Click(text);
    EXPECT_FALSE(Box(probe)->IsOpen());
}

// A row's options: its slider is never the current one, its values reach set unclamped, its box
// opens with the row's own opening value (or stays shut without one), and while the panel is not
// ready no way of editing reaches set.
TEST_F(PanelKitTest, ValueRowOptionsChangeOnlyWhatTheyName) {
    RowProbe& probe = StartRowProbe();
    const int32_t text = eq::kFrame + eq::MasterVolumeText, slider = eq::kFrame + eq::MasterVolume;
    auto* s = probe.Kit().Find<toolkit::SliderCtrl>(eq::MasterVolume);
    auto* box = probe.Kit().Find<toolkit::EditboxCtrl>(eq::ValueEdit2);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(box, nullptr);
    auto shown = [&] {
        const char16_t* t = nullptr;
        box->GetText(&t);
        return std::u16string(t ? t : u"");
    };

    Click(eq::kFrame + eq::FrequencyText);
    Key(plat::vk::Escape);
    ASSERT_EQ(probe.Kit().Current(), eq::FrequencyText);
    probe.level = 2.0;
    probe.opensWith = -7.5;
    Click(slider);
    Click(text);
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(shown(), u"-7.5") << "the box opens with the row's opening value, not get's";
    EXPECT_EQ(probe.Kit().Current(), eq::FrequencyText) << "neither the press nor the box made it current";
    EXPECT_EQ(s->GetState(), 0);
    ASSERT_LT(s->GetMax(), 99999.0);
    Enter(u"99999");
    EXPECT_DOUBLE_EQ(probe.level, 99999.0) << "no clamp to the slider";
    probe.frequency = 1000.0;
    EXPECT_TRUE(probe.Kit().StepCurrent(1));
    EXPECT_DOUBLE_EQ(probe.frequency, 1001.0) << "the keys still step the current row";
    EXPECT_DOUBLE_EQ(probe.level, 99999.0);

    probe.opensWith = std::nullopt;
    Click(text);
    EXPECT_FALSE(box->IsOpen()) << "no opening value: the box stays shut";

    probe.opensWith = 1.0;
    Click(text);
    ASSERT_TRUE(box->IsOpen());
    probe.ready = false;
    const int sets = probe.levelSets;
    Wheel(eq::kFrame + eq::ValueEdit2, 1);
    Key(plat::vk::Up);
    Enter(u"3");
    DoubleClick(slider);
    Drag(slider, 20, 0);
    Click(text);
    EXPECT_EQ(probe.levelSets, sets) << "not ready: nothing reaches set";
    EXPECT_FALSE(box->IsOpen()) << "not ready: the text opens no box";
    probe.ready = true;
    DoubleClick(slider);
    EXPECT_DOUBLE_EQ(probe.level, s->GetDefaultValue());
}

// Escape sets a value only to undo what the open box stepped, and then to the exact value it
// opened with: the text it gives back shows that value clamped or rounded. A value below the
// slider's range, a fractional one and a row's own opening value stay as they are.
TEST_F(PanelKitTest, EscapeSetsOnlyToUndoTheBoxsOwnSteps) {
    RowProbe& probe = StartRowProbe();
    const auto* s = probe.Kit().Find<toolkit::SliderCtrl>(eq::Frequency);
    ASSERT_NE(s, nullptr);
    const int32_t text = eq::kFrame + eq::FrequencyText;
    for (double start : {s->GetMin() - 5.0, 1000.4}) {
        SCOPED_TRACE(start);
        probe.frequency = start;
        const int sets = probe.sets;
        Click(text);
        ASSERT_TRUE(Box(probe)->IsOpen());
        Key(plat::vk::Escape);
        EXPECT_FALSE(Box(probe)->IsOpen());
        EXPECT_EQ(probe.sets, sets);
        EXPECT_EQ(probe.frequency, start);
    }
    Click(text);
    Wheel(eq::kFrame + eq::ValueEdit, 1);
    EXPECT_DOUBLE_EQ(probe.frequency, 1010.0) << "the box steps from the value it shows";
    Key(plat::vk::Escape);
    EXPECT_EQ(probe.frequency, 1000.4);
    // Return on the text as opened takes it: the value as the box shows it.
    Click(text);
    Key(plat::vk::Return);
    EXPECT_EQ(probe.frequency, 1000.0);

    probe.level = 2.0;
    probe.opensWith = -7.5;
    const int levelSets = probe.levelSets;
    Click(eq::kFrame + eq::MasterVolumeText);
    ASSERT_TRUE(probe.Kit().Find<toolkit::EditboxCtrl>(eq::ValueEdit2)->IsOpen());
    Key(plat::vk::Escape);
    EXPECT_EQ(probe.levelSets, levelSets);
    EXPECT_EQ(probe.level, 2.0);
}

// A double-click row takes what no value row does; a caption may be a picture (a slider's
// track), bound by its own type, that comes and goes with its control.
TEST_F(PanelKitTest, DoubleClickRowsAndPictureCaptions) {
    RowProbe& probe = StartRowProbe();
    DoubleClick(eq::kFrame + eq::GainRange);
    EXPECT_EQ(probe.rangeDefaults, 1);
    DoubleClick(eq::kFrame + eq::Frequency);
    EXPECT_EQ(probe.rangeDefaults, 1) << "the value row keeps its own slider's double click";

    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kEqMain));
    for (int shown : {0, 1}) {
        probe.Kit().Show(eq::Gain, shown);
        plat::headless::Pump();
        EXPECT_EQ(Visible(eq::kFrame + eq::GainSlot), shown != 0);
    }
}

// Rows of elements the frame lacks bind nothing and report nothing; Optional gives a silent
// stand-in that Find does not; Find<T> is typed.
TEST_F(PanelKitTest, OptionalRowsOfAbsentElementsAreSilent) {
    testing::internal::CaptureStderr();
    RowProbe& probe = StartRowProbe();
    auto* standIn = probe.Kit().Optional<toolkit::MultiStateCtrl>(kAbsent + 5);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(probe.Kit().Has(kAbsent));
    EXPECT_EQ(said.find("has no element"), std::string::npos) << said;
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kEqMain));
    EXPECT_EQ(probe.Kit().Find(kAbsent), nullptr);
    ASSERT_NE(standIn, nullptr);
    standIn->SetState(1); // reaches no view, and does not fail
    EXPECT_EQ(probe.Kit().Optional<toolkit::MultiStateCtrl>(kAbsent + 5), standIn);
    EXPECT_EQ(probe.Kit().Find(kAbsent + 5), nullptr);
    EXPECT_EQ(probe.Kit().Optional<toolkit::MultiStateCtrl>(eq::EqLink), probe.Kit().Find(eq::EqLink));

    EXPECT_NE(probe.Kit().Find<toolkit::SliderCtrl>(eq::Frequency), nullptr);
    EXPECT_EQ(probe.Kit().Find<toolkit::TextLineCtrl>(eq::Frequency), nullptr) << "a slider is no text line";

    EXPECT_EQ(probe.Kit().CaptionOf(eq::CopyRight), 0) << "an absent caption is no caption";
    // The present button acts, here on any release.
    DragFrom(eq::kFrame + eq::EqLink, 0, 0, 0, 200);
    EXPECT_EQ(probe.links, 1);
    EXPECT_EQ(probe.absentClicks, 0);
}

// A click on a Click row's caption counts for its control, but not while the control is
// disabled; the caption comes and goes with the control.
TEST_F(PanelKitTest, AClickRowsCaptionCountsForItsControl) {
    RowProbe& probe = StartRowProbe();
    const int32_t control = eq::kFrame + eq::EqEnable, caption = eq::kFrame + eq::EqEnableCaption;
    ASSERT_TRUE(Visible(caption));
    Click(caption);
    Click(control);
    EXPECT_EQ(probe.enables, (std::vector<int32_t>{control, control}));
    EXPECT_EQ(probe.Kit().CaptionOf(eq::EqEnable), eq::EqEnableCaption);

    probe.Kit().Find(eq::EqEnable)->SetEnable(0);
    plat::headless::Pump();
    Click(caption);
    EXPECT_EQ(probe.enables.size(), 2u);

    probe.Kit().Show(eq::EqEnable, 0);
    plat::headless::Pump();
    EXPECT_FALSE(Visible(caption));
    probe.Kit().Show(eq::EqEnable, 1);
    plat::headless::Pump();
    EXPECT_TRUE(Visible(caption));
}

// A guarded button drops what its guard refuses, pressed look included; the press/release
// helper acts once per release and, where asked, only after its own press.
TEST_F(PanelKitTest, ButtonsPressAndReleaseOnce) {
    RowProbe& probe = StartRowProbe();
    const int32_t guardedId = eq::kFrame + eq::CopyLeft;
    Click(guardedId);
    EXPECT_EQ(probe.guarded, 0);
    probe.open = true;
    Click(guardedId);
    EXPECT_EQ(probe.guarded, 1);
    Drag(guardedId, 0, 300); // released off the button
    EXPECT_EQ(probe.guarded, 1);
    EXPECT_EQ(State(guardedId), 0) << "the pressed look goes with the release";

    auto* button = probe.Kit().Find(eq::CopyLeft);
    const struct {
        int32_t pressed, inside;
        app::PressOptions options;
        int32_t stateBefore;
        bool acts;
        int32_t stateAfter;
    } cases[] = {
        {1, 1, {}, 0, false, 1},
        {0, 1, {}, 1, true, 0},
        {0, 0, {}, 1, false, 0},
        {0, 0, {.anyRelease = true}, 1, true, 0},
        {1, 1, {.rest = 2}, 2, false, 3},
        {0, 1, {.rest = 2}, 3, true, 2},
        {0, 1, {.afterPress = true}, 0, false, 0}, // a stray release
        {0, 1, {.afterPress = true}, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressed << c.inside << " from " << c.stateBefore);
        button->SetState(c.stateBefore);
        EXPECT_EQ(app::PressRelease(button, c.pressed, c.inside, c.options), c.acts);
        EXPECT_EQ(button->GetState(), c.stateAfter);
    }
    button->SetEnable(0);
    button->SetState(0);
    EXPECT_FALSE(app::PressRelease(button, 0, 1));
    EXPECT_FALSE(app::PressRelease(button, 1, 1));
    EXPECT_EQ(button->GetState(), 0) << "disabled: no pressed look";
    EXPECT_FALSE(app::PressRelease(nullptr, 0, 1));
}

// The every-button handler meets each press and release on the panel first: of a button row
// before its handler, and of a view no button row holds.
TEST_F(PanelKitTest, EveryButtonEventMeetsThePanelsHandlerFirst) {
    RowProbe& probe = StartRowProbe();
    probe.open = true;
    Click(eq::kFrame + eq::CopyLeft);
    EXPECT_EQ(probe.guarded, 1);
    // The caption lies over the button and takes the pointer: either is the button's view.
    ASSERT_EQ(probe.buttonsMet.size(), 2u);
    for (const RowProbe::Met& met : probe.buttonsMet)
        EXPECT_TRUE(met.id == probe.Kit().Id(eq::CopyLeft) || met.id == probe.Kit().Id(eq::CopyLeftCaption));
    EXPECT_EQ(probe.buttonsMet[0].pressed, 1);
    EXPECT_EQ(probe.buttonsMet[1].pressed, 0);
    EXPECT_EQ(probe.buttonsMet[1].guardedBefore, 0) << "met before the row's handler";
    probe.buttonsMet.clear();
    Click(eq::kFrame + eq::Frequency);
    ASSERT_FALSE(probe.buttonsMet.empty());
    EXPECT_EQ(probe.buttonsMet.front(), (RowProbe::Met{probe.Kit().Id(eq::Frequency), 1, 1}));
}

// The kit starts the panel's timer on the main window, the application's routing hands it to
// its handler, and the handler can stop it.
TEST_F(PanelKitTest, APanelsTimerRunsItsHandlerUntilStopped) {
    RowProbe& probe = StartRowProbe();
    EXPECT_FALSE(probe.Kit().TimerRunning(kProbeTimer));
    probe.Kit().StartTimer(kProbeTimer, 50);
    EXPECT_TRUE(probe.Kit().TimerRunning(kProbeTimer));
    for (int i = 0; i < 100 && probe.ticks < 2; ++i)
        RunFor(50);
    EXPECT_EQ(probe.ticks, 2);
    EXPECT_FALSE(probe.Kit().TimerRunning(kProbeTimer));
    RunFor(500);
    EXPECT_EQ(probe.ticks, 2) << "stopped";
    probe.Kit().StartTimer(0x5FF, 50); // no row: nothing starts
    EXPECT_FALSE(probe.Kit().TimerRunning(0x5FF));
}

// A row that moves by its model's own step: the wheel and Up/Down in the open box hand the step
// its direction and the typed text read, set nothing themselves, and the box then shows what the
// model holds, in the format of the unit shown.
TEST_F(PanelKitTest, AValueRowsOwnStepAndUnitFormat) {
    UnitProbe& probe = StartUnitProbe();
    auto* box = probe.Kit().Find<toolkit::EditboxCtrl>(eq::ValueEdit);
    ASSERT_NE(box, nullptr);
    for (bool ms : {false, true}) {
        SCOPED_TRACE(ms ? "ms" : "cm");
        probe.ms = ms;
        probe.value = 10.0;
        probe.steps.clear();
        probe.sets = 0;
        Click(eq::kFrame + eq::FrequencyText);
        ASSERT_TRUE(box->IsOpen());
        EXPECT_EQ(BoxText(probe.Kit()), ms ? u"1.00" : u"10.0");
        Type(u"7");
        Wheel(eq::kFrame + eq::ValueEdit, 1);
        Key(plat::vk::Down);
        EXPECT_EQ(probe.steps, (std::vector<UnitProbe::Step>{{1, 7.0}, {-1, ms ? 1.05 : 10.5}}));
        EXPECT_DOUBLE_EQ(probe.value, 10.0) << "the row's step, not typed + boxStep";
        EXPECT_EQ(BoxText(probe.Kit()), ms ? u"1.00" : u"10.0");
        EXPECT_EQ(probe.sets, 0);
        Key(plat::vk::Escape);
    }
}

// A row whose text line's click is the panel's own: the click runs the panel's handler once,
// which opens the box through OpenValue; without that call the box stays shut. OpenValue opens
// nothing without a value to edit or for a line that is no row's.
TEST_F(PanelKitTest, APanelsOwnClickOpensTheValueBox) {
    UnitProbe& probe = StartUnitProbe();
    auto* box = probe.Kit().Find<toolkit::EditboxCtrl>(eq::ValueEdit);
    ASSERT_NE(box, nullptr);
    probe.opens = false;
    Click(eq::kFrame + eq::FrequencyText);
    EXPECT_EQ(probe.activations, 1);
    EXPECT_FALSE(box->IsOpen()) << "the kit binds no click of its own";

    probe.opens = true;
    Click(eq::kFrame + eq::FrequencyText);
    EXPECT_EQ(probe.activations, 2);
    EXPECT_TRUE(probe.opened);
    ASSERT_TRUE(box->IsOpen());
    EXPECT_EQ(probe.Kit().Editing(), eq::FrequencyText);
    Enter(u"4");
    EXPECT_DOUBLE_EQ(probe.value, 4.0);

    probe.available = false;
    Click(eq::kFrame + eq::FrequencyText);
    EXPECT_FALSE(probe.opened);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(probe.Kit().OpenValue(eq::GainText)) << "no row";
}

// The floating panel base binds its drag handle as rows of the kit: a left-button drag of a
// panel's handle, or of the message box's or the equaliser editor's title row, moves the frame
// the pointer's way; a right-button drag moves nothing. Close (the box's OK) still hides them.
TEST_F(PanelKitTest, ADragHandleMovesItsFloatingFrame) {
    namespace delay = ids::PowerDelay;
    namespace box = ids::MessageBox;
    namespace editor = ids::EqEditor;
    Start();
    struct Case {
        const char* name;
        std::function<void()> show;
        int32_t frame;
        int32_t handle;
        int32_t close;
    };
    const Case cases[] = {
        {"power delay", [this] { App().ShowPowerDelay(); }, delay::kFrame, delay::kFrame + delay::DragHandle,
         delay::kFrame + delay::Close},
        {"message box", [this] { App().ShowMessage(1, app::kIconError, 0, u"Moved", {}); }, box::kFrame,
         box::kFrame + box::DragHandle, box::kFrame + box::OkButton},
        {"equaliser editor", [this] { App().ShowEqEditor(); }, editor::kFrame,
         editor::kFrame + editor::DragHandle, editor::kFrame + editor::Close},
    };
    const auto at = [this](int32_t frame) {
        plat::Rect r{};
        plat::GetWindowRect(Frame(frame)->GetHwnd(), &r);
        return plat::Point{r.left, r.top};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        plat::headless::Pump();
        ASSERT_TRUE(Visible(c.frame));
        const plat::Point from = at(c.frame);
        Drag(c.handle, 30, 20, 2);
        EXPECT_EQ(at(c.frame).x, from.x);
        EXPECT_EQ(at(c.frame).y, from.y);
        Drag(c.handle, 30, 20);
        EXPECT_EQ(at(c.frame).x, from.x + 30);
        EXPECT_EQ(at(c.frame).y, from.y + 20);
        Click(c.close);
        EXPECT_FALSE(Visible(c.frame));
    }
}

// Every click on the panel meets the every-click handlers: before its row and after it, and
// for a view no row holds, before and after the base. A click with no view meets only the
// handlers that run first.
TEST_F(PanelKitTest, EveryClickHandlersRunAroundTheRowInOrder) {
    RowProbe& probe = StartRowProbe();
    const auto line = [](const char* what, int32_t offset, int32_t detail = 0) {
        return std::string(what) + " " + std::to_string(offset) + " " + std::to_string(detail) + " 0";
    };
    // The caption lies over the control and takes the click: the handlers see the view clicked,
    // the row its control.
    Click(eq::kFrame + eq::EqEnable);
    ASSERT_EQ(probe.enables.size(), 1u);
    const int32_t caption = probe.Kit().CaptionOf(eq::EqEnable);
    EXPECT_EQ(probe.log, (std::vector<std::string>{line("before", caption, 1), line("row", eq::EqEnable, 1),
                                                   line("after", caption, 1)}));
    probe.log.clear();
    Click(eq::kFrame + eq::CopyLeft); // a button row: its click goes to the base
    ASSERT_EQ(probe.log.size(), 2u);
    EXPECT_EQ(probe.log[0].rfind("before ", 0), 0u);
    EXPECT_EQ(probe.log[1].rfind("after ", 0), 0u);
    probe.log.clear();
    probe.OnClick(nullptr, 0, 0);
    EXPECT_EQ(probe.log, (std::vector<std::string>{line("before", -eq::kFrame)}));
}

// A point set's selection meets the every-select handler first, then its PointSelect row; a
// press or release on or beside its handles goes to its PointClick row. Point sets without a
// row reach only the every-select handler.
TEST_F(PanelKitTest, PointSelectAndPointClickRowsTakeTheirPointSets) {
    RowProbe& probe = StartRowProbe();
    toolkit::BaseObject* input = View(eq::kFrame + eq::InputPoints);
    toolkit::BaseObject* output = View(eq::kFrame + eq::OutputPoints);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(App().OnPointSelected(input, 3, 1), 1);
    EXPECT_EQ(App().OnPointSelected(output, 2, 1), 1);
    EXPECT_EQ(App().OnPointButton(input, -1, 1), 1);
    EXPECT_EQ(App().OnPointButton(input, 4, 0), 1);
    EXPECT_EQ(App().OnPointButton(output, 2, 1), 1);
    const auto line = [](const char* what, int32_t offset, int32_t detail, int value) {
        return std::string(what) + " " + std::to_string(offset) + " " + std::to_string(detail) + " " +
               std::to_string(value);
    };
    EXPECT_EQ(probe.log, (std::vector<std::string>{line("every select", eq::InputPoints, 3, 1),
                                                   line("select", eq::InputPoints, 3, 1),
                                                   line("every select", eq::OutputPoints, 2, 1),
                                                   line("point click", eq::InputPoints, -1, 1),
                                                   line("point click", eq::InputPoints, 4, 0)}));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kEqMain));
}

// A Key row takes the panel's keys down and up; Up and Down in an open value box still step
// the value once, before the row sees them.
TEST_F(PanelKitTest, AKeyRowTakesThePanelsKeysDownAndUp) {
    RowProbe& probe = StartRowProbe();
    Click(eq::kFrame + eq::EqEnable);
    probe.keys.clear();
    Key(plat::vk::Left);
    EXPECT_EQ(probe.keys, (std::vector<RowProbe::KeyMet>{{static_cast<int32_t>(plat::vk::Left), 1},
                                                         {static_cast<int32_t>(plat::vk::Left), 0}}));
    probe.frequency = 1000.0;
    Click(eq::kFrame + eq::FrequencyText);
    ASSERT_TRUE(Box(probe)->IsOpen());
    Key(plat::vk::Up);
    EXPECT_DOUBLE_EQ(probe.frequency, 1010.0);
}
