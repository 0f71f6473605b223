// The crossover panel, docked and floating, driven by element id against the simulated unit:
// each edit changes the model and sends the crossover the unit takes (0x81).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "app/panel_table.h"
#include "model/crossover_design.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"
#include "panels/crossover/filter_menus.h"
#include "panels/crossover/filter_settings_ui.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_panel_fixture.h"
#include "tests/support/le_bytes.h"

namespace crossover_panel_test {

namespace {

namespace ui = ids::FilterSettings;
namespace ed = ids::FilterEditor;
using panels::FilterMenus;
using testbytes::F32At;
using testbytes::I32At;

constexpr int32_t kDocked = ui::kFrame;
constexpr int32_t kEditor = ed::kFrame;

// The crossover a 0x81 request carries.
struct SentCrossover {
    int memory = 0, position = 0, index = 0, passCode = 0, family = 0;
    float low = 0, high = 0;
    int invert = 0, link = 0, lowSlope = 0;
};

class CrossoverPanelTest : public paneltest::ConfigPanelFixture {
protected:
    void StartOnUnit() {
        Start({.simulatedUnit = true});
        // Standard working mode: the role table decides the pass types and the ways link.
        Model().bank->firstE8Flag = 0;
        // The default car: front tweeter, midrange and woofer each side, rear two ways, centre
        // and subwoofer.
        Model().ApplyDefaultSetup(1);
        App().SetCurrentOutput(Output(2).speakerCode, 1);
        ShowCrossover();
    }
    // The Config menu's entry puts the crossover in the main window's centre.
    void ShowCrossover() {
        plat::ScriptedPopupMenus menus;
        menus.Choose(panels::FilterSettingsUI::kShowCrossoverCommand);
        Click(ids::MenuBar::kFrame + ids::MenuBar::ConfigMenu);
        RunFor(10);
        ASSERT_EQ(Panel(app::kFilterMain).InCentre(), 1);
    }
    SetupModel& Model() { return *App().GetModel(); }
    OutputChannel& Output(int i) { return *Model().outputs[static_cast<size_t>(i)]; }
    IirCrossover& Iir(int i) { return *Output(i).blocks[Model().currentMemory].iir; }
    panels::FilterSettingsUI& Panel(app::PanelSlot slot) {
        return *dynamic_cast<panels::FilterSettingsUI*>(App().Panel(slot));
    }
    std::vector<SentCrossover> CrossoversSince(size_t from) const {
        std::vector<SentCrossover> out;
        for (const paneltest::Bytes& q : RequestsSince(from)) {
            if (q.size() < 12 || q[0] != 0x81)
                continue;
            SentCrossover c;
            c.memory = q[1] >> 5, c.index = (q[1] >> 3) & 3, c.position = q[1] & 7;
            c.passCode = (q[2] >> 3) & 3, c.family = (q[2] >> 5) & 7;
            c.invert = q[3] >> 7, c.link = (q[3] >> 6) & 1, c.lowSlope = ((q[3] & 7) + 1) * 6;
            c.low = F32At(q, 4), c.high = F32At(q, 8);
            out.push_back(c);
        }
        return out;
    }
    // The message box shown last, answered with OK.
    void AnswerMessage() {
        ASSERT_TRUE(Visible(ids::MessageBox::kFrame));
        Click(ids::MessageBox::kFrame + ids::MessageBox::OkButton);
        EXPECT_FALSE(Visible(ids::MessageBox::kFrame));
    }
    // Shows what the model holds now on the instance, opening the floating editor from the
    // docked panel's button for base kEditor.
    void OpenInstance(int32_t base) {
        if (base == kEditor && !Visible(kEditor))
            Click(kDocked + ui::OpenEditor);
        ASSERT_EQ(Visible(kEditor), base == kEditor);
        Panel(base == kDocked ? app::kFilterMain : app::kFilterEditor).RefreshChannel();
    }
    // The front left midrange, the next higher way of the current woofer, as a band-pass.
    void MidrangeBandPass(double high, double low) {
        IirCrossover& mid = Iir(1);
        mid.passType = kPassBandPass;
        mid.highPassFrequency = high;
        mid.lowPassFrequency = low;
    }
    // Unlinks every output of the front positions in every memory, as a setup may hold them.
    void UnlinkFronts() {
        for (auto& o : Model().outputs)
            if (o->group == 0 || o->group == 32)
                for (auto& b : o->blocks)
                    b.eqLink = 0;
    }
    // Opens the value's popup with its button and answers it with command (0: dismiss).
    plat::PopupMenuRecord ChooseFromMenu(int32_t button, uint32_t command) {
        plat::ScriptedPopupMenus menus;
        menus.Choose(command);
        Click(button);
        RunFor(10);
        const auto records = menus.Records();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? plat::PopupMenuRecord{} : records.back();
    }
};

TEST(FilterMenusTest, LookupsMapValuesAndCommands) {
    const FilterMenus menus;
    EXPECT_EQ(menus.FindFrequencyItem(1000), 0x8420);
    EXPECT_EQ(menus.FindFrequencyItem(1001), 0);
    EXPECT_EQ(menus.FindFrequencyItem(44000), 0x844D);
    const struct {
        int32_t command;
        int frequency;
    } frequencies[] = {{0x844D, 44000}, {0x8400, 10}, {0x83FF, 10}, {0x844E, 44000}, {0x8420, 1000}};
    for (const auto& c : frequencies)
        EXPECT_EQ(menus.FrequencyFromCommand(c.command), c.frequency) << std::hex << c.command;
    EXPECT_EQ(FilterMenus::FamilyCommand(3), -1);
    EXPECT_EQ(FilterMenus::SlopeFromCommand(0x8307), 48);
    EXPECT_EQ(FilterMenus::SlopeCommand(48), 0x8307);
    EXPECT_EQ(menus.SlopeText(24), u"24 dB");
    EXPECT_EQ(menus.PassTypeText(3), u"Band Pass");
}

TEST_F(CrossoverPanelTest, TheConfigMenuSwitchesTheCentreBetweenCrossoverAndEqualiser) {
    StartOnUnit();
    // The crossover answers the pointer: its menu button opens its popup.
    ChooseFromMenu(kDocked + ui::PassTypeMenu, 0);
    // Raising one frame makes none of the frames still waiting to be made.
    const size_t waiting = App().GetUnbuiltFrameCount();
    ASSERT_GT(waiting, 0u);
    plat::ScriptedPopupMenus menus;
    menus.Choose(panels::FilterSettingsUI::kShowEqualiserCommand);
    Click(ids::MenuBar::kFrame + ids::MenuBar::ConfigMenu);
    RunFor(10);
    EXPECT_EQ(Panel(app::kFilterMain).InCentre(), 0);
    EXPECT_EQ(App().GetUnbuiltFrameCount(), waiting);
    // Now the equaliser lies above it and takes the click.
    plat::ScriptedPopupMenus none;
    Click(kDocked + ui::PassTypeMenu);
    EXPECT_TRUE(none.Records().empty());
}

TEST_F(CrossoverPanelTest, BothInstancesBindOnlyControlsTheirFramesHave) {
    Start();
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kFilterMain));
    EXPECT_TRUE(EveryBoundControlHasItsElement(app::kFilterEditor));
    EXPECT_EQ(Panel(app::kFilterMain).Page(), 2);
    EXPECT_EQ(Panel(app::kFilterEditor).Page(), 0);
}

TEST_F(CrossoverPanelTest, DockedPanelShowsTheCurrentOutputsCrossover) {
    StartOnUnit();
    Iir(2).passType = kPassLowPass;
    Iir(2).lowPassFrequency = 125;
    Iir(2).lowPassSlope = 24;
    Iir(2).family = kFamilyLinkwitzRiley;
    Panel(app::kFilterMain).RefreshChannel();
    EXPECT_EQ(Text(kDocked + ui::PassType), u"Low Pass");
    EXPECT_EQ(Text(kDocked + ui::Family), u"Linkwitz");
    EXPECT_EQ(Text(kDocked + ui::LowPassFrequency), u"125");
    EXPECT_EQ(Text(kDocked + ui::LowPassSlope), u"24 dB");
    EXPECT_TRUE(Visible(kDocked + ui::LowPassFrequency));
    EXPECT_FALSE(Visible(kDocked + ui::HighPassFrequency));
    EXPECT_FALSE(Visible(kDocked + ui::HighPassSlope));
}

// The pass-type popup greys what the role may not take and checks the current type; the
// chosen type reaches the model and the unit, and the linked partner follows.
TEST_F(CrossoverPanelTest, PassTypeFromThePopupReachesModelAndUnit) {
    StartOnUnit();
    Output(2).blocks[Model().currentMemory].eqLink = 1;
    Iir(2).passType = kPassLowPass;
    Panel(app::kFilterMain).RefreshChannel();
    const size_t before = RequestCount();
    const plat::PopupMenuRecord menu = ChooseFromMenu(kDocked + ui::PassTypeMenu, 0x8203);
    // A woofer (role 20) takes low-pass and band-pass only.
    ASSERT_NE(menu.menu.Find(0x8200), nullptr);
    EXPECT_TRUE(menu.menu.Find(0x8200)->greyed);
    EXPECT_FALSE(menu.menu.Find(0x8201)->greyed);
    EXPECT_TRUE(menu.menu.Find(0x8201)->checked);
    EXPECT_TRUE(menu.menu.Find(0x8202)->greyed);
    EXPECT_FALSE(menu.menu.Find(0x8203)->greyed);
    EXPECT_EQ(Iir(2).passType, kPassBandPass);
    EXPECT_EQ(Text(kDocked + ui::PassType), u"Band Pass");
    OutputChannel* partner = App().FindStereoPartner(&Output(2));
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->blocks[Model().currentMemory].iir->passType, kPassBandPass);
    const auto sent = CrossoversSince(before);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].passCode, sent[1].passCode);
    EXPECT_NE(sent[0].position, sent[1].position);
}

// The search for an allowed type runs in the request's direction and wraps; a role the
// table gives no type ends the search with the type unchanged.
TEST_F(CrossoverPanelTest, SetFilterTypeSearchesAndStops) {
    StartOnUnit();
    panels::FilterSettingsUI& panel = Panel(app::kFilterMain);
    const int memory = Model().currentMemory;
    const struct {
        int role;
        int from;
        int request;
        int expected;
    } cases[] = {
        {1, kPassHighPass, kPassNone, kPassBandPass},     // tweeter: downward, wraps to band-pass
        {1, kPassHighPass, kPassLowPass, kPassBandPass},  // tweeter: downward from high-pass
        {3, kPassBandPass, kPassLowPass, kPassBandPass},  // midrange: only band-pass
        {20, kPassBandPass, kPassHighPass, kPassLowPass}, // woofer: downward past high-pass
        {14, kPassLowPass, kPassNone, kPassNone},         // full range takes everything
        {7, kPassHighPass, kPassLowPass, kPassHighPass},  // a role outside the table: unchanged
        {30, kPassBandPass, kPassNone, kPassBandPass},
    };
    for (const auto& c : cases) {
        OutputChannel& o = Output(2);
        o.role = c.role;
        o.blocks[memory].eqLink = 0;
        o.blocks[memory].iir->passType = c.from;
        panel.SetFilterType(&o, memory, c.request);
        EXPECT_EQ(o.blocks[memory].iir->passType, c.expected)
            << "role " << c.role << " request " << c.request;
    }
}

// Typing a frequency into the edit box over the value text sets it and sends it.
// Typed text is read as every value box reads it: what is no finite number reads as 0, which the
// frequency's range then takes to its lowest; a "nan" never reaches the model or the unit.
TEST_F(CrossoverPanelTest, TypedFrequencyReachesModelAndUnit) {
    StartOnUnit();
    Iir(2).passType = kPassLowPass;
    const struct {
        const char16_t* typed;
        double frequency;
        const char16_t* shown;
    } cases[] = {
        {u"2345", 2345.0, u"2345"}, {u"nan", 10.0, u"10"}, {u"inf", 10.0, u"10"}, {u"1e400", 10.0, u"10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        Iir(2).lowPassFrequency = 100;
        Panel(app::kFilterMain).RefreshChannel();
        const size_t before = RequestCount();
        // The box opens with its text selected: typing replaces it.
        Click(kDocked + ui::LowPassFrequency);
        Type(c.typed);
        Key(plat::vk::Return);
        EXPECT_EQ(Iir(2).lowPassFrequency, c.frequency);
        EXPECT_EQ(Text(kDocked + ui::LowPassFrequency), c.shown);
        const auto sent = CrossoversSince(before);
        ASSERT_FALSE(sent.empty());
        EXPECT_FLOAT_EQ(sent.back().low, static_cast<float>(c.frequency));
    }
}

// Escape on an open value box changes nothing: a frequency the box can only show rounded or
// one below the range is not written back, nor is the trim.
TEST_F(CrossoverPanelTest, EscapeInAnOpenValueBoxChangesNothing) {
    StartOnUnit();
    Iir(2).passType = kPassLowPass;
    OutputDelay& d = *Output(2).blocks[Model().currentMemory].delay;
    const struct {
        const char* what;
        int32_t text;
        std::function<void()> set;
        std::function<double()> value;
    } cases[] = {
        {"frequency below the range", ui::LowPassFrequency, [&] { Iir(2).lowPassFrequency = 0.0; },
         [&] { return Iir(2).lowPassFrequency; }},
        {"fractional frequency", ui::LowPassFrequency, [&] { Iir(2).lowPassFrequency = 2345.4; },
         [&] { return Iir(2).lowPassFrequency; }},
        {"trim", ui::Trim, [&] { d.trim = 7; }, [&] { return static_cast<double>(d.trim); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        Panel(app::kFilterMain).RefreshChannel();
        App().SetModified(0);
        const double start = c.value();
        const std::u16string shown = Text(kDocked + c.text);
        const size_t before = RequestCount();
        Click(kDocked + c.text);
        Key(plat::vk::Escape);
        EXPECT_EQ(c.value(), start);
        EXPECT_EQ(Text(kDocked + c.text), shown);
        EXPECT_EQ(App().IsModified(), 0);
        // The unit's status polls run beside; nothing else may go out.
        for (const paneltest::Bytes& q : RequestsSince(before))
            EXPECT_EQ(q.at(0), 0xD4);
    }
}

// A step of the frequency box above the hearing range warns; answering the warning leaves the
// stepped frequency in the model and the text.
TEST_F(CrossoverPanelTest, AFrequencyBoxStepAboveTheHearingRangeWarnsAndKeepsTheStep) {
    StartOnUnit();
    Iir(2).passType = kPassLowPass;
    Iir(2).lowPassFrequency = 20000;
    MidrangeBandPass(20000, 30000); // the next higher way follows
    Panel(app::kFilterMain).RefreshChannel();
    Click(kDocked + ui::LowPassFrequency);
    Key(plat::vk::Up);
    EXPECT_EQ(Iir(2).lowPassFrequency, 20001.0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 98);
    AnswerMessage();
    EXPECT_EQ(Iir(2).lowPassFrequency, 20001.0);
    EXPECT_EQ(Text(kDocked + ui::LowPassFrequency), u"20001");
}

// A band-pass whose high-pass side lies at or above the new low-pass frequency refuses it, and
// the menu says so; a frequency above it is taken.
TEST_F(CrossoverPanelTest, BandPassRefusesALowSideBelowItsHighSide) {
    StartOnUnit();
    OutputChannel& tweeter = Output(0); // no higher way above it
    App().SetCurrentOutput(tweeter.speakerCode, 1);
    tweeter.blocks[Model().currentMemory].eqLink = 0;
    IirCrossover& x = *tweeter.blocks[Model().currentMemory].iir;
    x.passType = kPassBandPass;
    x.highPassFrequency = 500;
    x.lowPassFrequency = 5000;
    Panel(app::kFilterMain).RefreshChannel();
    const size_t before = RequestCount();
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x8417); // 400 Hz
    EXPECT_EQ(x.lowPassFrequency, 5000.0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 15);
    AnswerMessage();
    EXPECT_TRUE(CrossoversSince(before).empty());
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x8419); // 500 Hz: at the high side, refused
    EXPECT_EQ(x.lowPassFrequency, 5000.0);
    EXPECT_EQ(Messages().size(), 2u);
    AnswerMessage();
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x841A); // 550 Hz
    EXPECT_EQ(x.lowPassFrequency, 550.0);
    EXPECT_EQ(CrossoversSince(before).size(), 1u);
}

// The high-pass popup ends at 20000 Hz; the low-pass one reaches 44000 Hz. Each checks the
// current value.
TEST_F(CrossoverPanelTest, FrequencyMenusEndWhereTheirSideEnds) {
    StartOnUnit();
    Iir(1).passType = kPassBandPass;
    Iir(1).lowPassFrequency = 3000;
    Iir(1).highPassFrequency = 300;
    App().SetCurrentOutput(Output(1).speakerCode, 1);
    Panel(app::kFilterMain).RefreshChannel();
    const plat::PopupMenuRecord low = ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0);
    EXPECT_EQ(low.menu.items.size(), 6u);
    ASSERT_NE(low.menu.Find(0x844D), nullptr);
    EXPECT_TRUE(low.menu.Find(0x842B)->checked); // 3000
    const plat::PopupMenuRecord high = ChooseFromMenu(kDocked + ui::HighPassFrequencyMenu, 0);
    EXPECT_EQ(high.menu.items.size(), 5u);
    EXPECT_EQ(high.menu.Find(0x8446), nullptr);   // 20500
    EXPECT_NE(high.menu.Find(0x8445), nullptr);   // 20000
    EXPECT_TRUE(high.menu.Find(0x8415)->checked); // 300
}

// In standard mode the low-pass side of a way and the high-pass side of the next higher way
// are one crossover point: both move, with their linked partners, or neither does.
TEST_F(CrossoverPanelTest, LowPassOfAWayMovesTheNextHigherWay) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    OutputChannel& mid = Output(1);
    OutputChannel& woofer = Output(2);
    woofer.blocks[memory].eqLink = 1;
    mid.blocks[memory].eqLink = 1;
    IirCrossover& w = *woofer.blocks[memory].iir;
    IirCrossover& m = *mid.blocks[memory].iir;
    w.passType = kPassLowPass;
    w.lowPassFrequency = 200;
    m.passType = kPassBandPass;
    m.highPassFrequency = 200;
    m.lowPassFrequency = 3000;
    Panel(app::kFilterMain).RefreshChannel();
    size_t before = RequestCount();
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x8415); // 300 Hz
    EXPECT_EQ(w.lowPassFrequency, 300.0);
    EXPECT_EQ(m.highPassFrequency, 300.0);
    OutputChannel* midPartner = App().FindStereoPartner(&mid);
    OutputChannel* wooferPartner = App().FindStereoPartner(&woofer);
    ASSERT_TRUE(midPartner && wooferPartner);
    EXPECT_EQ(midPartner->blocks[memory].iir->highPassFrequency, 300.0);
    EXPECT_EQ(wooferPartner->blocks[memory].iir->lowPassFrequency, 300.0);
    EXPECT_EQ(CrossoversSince(before).size(), 4u);

    // The midrange refuses 3000 Hz and above for its high side: nothing changes anywhere.
    before = RequestCount();
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x842B); // 3000 Hz
    EXPECT_EQ(w.lowPassFrequency, 300.0);
    EXPECT_EQ(m.highPassFrequency, 300.0);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 15);
    AnswerMessage();
    EXPECT_TRUE(CrossoversSince(before).empty());

    // Expert mode: IIR ways move on their own.
    Model().bank->firstE8Flag = 1;
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x8416); // 350 Hz
    EXPECT_EQ(w.lowPassFrequency, 350.0);
    EXPECT_EQ(m.highPassFrequency, 300.0);
}

// Linkwitz-Riley takes even multiples of 6 only: the popup greys the others, the family
// change raises odd slopes, and stepping moves past them in its direction.
TEST_F(CrossoverPanelTest, FamilyAndSlopeFollowTheFamilysRules) {
    StartOnUnit();
    IirCrossover& x = Iir(2);
    x.passType = kPassLowPass;
    x.family = kFamilyButterworth;
    x.lowPassSlope = 18;
    Panel(app::kFilterMain).RefreshChannel();
    const size_t before = RequestCount();
    ChooseFromMenu(kDocked + ui::FamilyMenu, 0x8101);
    EXPECT_EQ(x.family, kFamilyLinkwitzRiley);
    EXPECT_EQ(x.lowPassSlope, 24);
    EXPECT_EQ(Text(kDocked + ui::LowPassSlope), u"24 dB");
    ASSERT_FALSE(CrossoversSince(before).empty());
    EXPECT_EQ(CrossoversSince(before).back().family, kFamilyLinkwitzRiley);

    const plat::PopupMenuRecord slopes = ChooseFromMenu(kDocked + ui::LowPassSlopeMenu, 0x8305);
    for (uint32_t greyed : {0x8300u, 0x8302u, 0x8304u, 0x8306u})
        EXPECT_TRUE(slopes.menu.Find(greyed)->greyed) << std::hex << greyed;
    EXPECT_TRUE(slopes.menu.Find(0x8303)->checked);
    EXPECT_EQ(x.lowPassSlope, 36);

    panels::FilterSettingsUI& panel = Panel(app::kFilterMain);
    const struct {
        int from, request, expected;
    } steps[] = {{24, 18, 12}, {24, 30, 36}, {12, 6, 12}, {48, 42, 36}};
    for (const auto& s : steps) {
        x.lowPassSlope = s.from;
        panel.SetSlope(&Output(2), s.request, 1, nullptr);
        EXPECT_EQ(x.lowPassSlope, s.expected) << s.from << " -> " << s.request;
    }
    ChooseFromMenu(kDocked + ui::FamilyMenu, 0x8102);
    EXPECT_EQ(x.family, kFamilyBessel);
    EXPECT_EQ(x.lowPassSlope, 36);
    const plat::PopupMenuRecord bessel = ChooseFromMenu(kDocked + ui::LowPassSlopeMenu, 0x8307);
    EXPECT_TRUE(bessel.menu.Find(0x8307)->greyed);
    EXPECT_FALSE(bessel.menu.Find(0x8302)->greyed);
    EXPECT_EQ(x.lowPassSlope, 36);
}

// Polarity toggles through its button and travels with the crossover.
TEST_F(CrossoverPanelTest, PolarityTogglesAndIsSent) {
    StartOnUnit();
    Iir(2).invert = 0;
    Output(2).blocks[Model().currentMemory].eqLink = 0;
    Panel(app::kFilterMain).RefreshChannel();
    const size_t before = RequestCount();
    Click(kDocked + ui::Polarity);
    EXPECT_EQ(Iir(2).invert, 1);
    EXPECT_EQ(State(kDocked + ui::Polarity), 1);
    const auto sent = CrossoversSince(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].invert, 1);
}

// The trim steps apply to every selected output and reach the unit.
TEST_F(CrossoverPanelTest, TrimButtonsStepTheSelectedOutputs) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    OutputChannel* partner = App().FindStereoPartner(&Output(2));
    ASSERT_NE(partner, nullptr);
    App().ToggleOutputSelection(partner->speakerCode, 1);
    ASSERT_TRUE(Output(2).selected && partner->selected);
    const int before = Output(2).blocks[memory].delay->trim;
    const int partnerBefore = partner->blocks[memory].delay->trim;
    const size_t sent = RequestCount();
    Click(kDocked + ui::TrimUp);
    Click(kDocked + ui::TrimUp);
    Click(kDocked + ui::TrimDown);
    EXPECT_EQ(Output(2).blocks[memory].delay->trim - before, 1);
    EXPECT_EQ(partner->blocks[memory].delay->trim - partnerBefore, 1);
    bool trimSent = false;
    for (const paneltest::Bytes& q : RequestsSince(sent))
        trimSent |= !q.empty() && (q[0] == 0x83 || q[0] == 0x8C);
    EXPECT_TRUE(trimSent);
    // The overview marks the rows whose outputs now carry a trim, at once.
    int marked = 0;
    for (int j = 0; j < 13; ++j) {
        const OutputChannel* o = App().FindOutputChannel(j);
        const bool trimmed = o && o->blocks[memory].delay->trim != 0;
        EXPECT_EQ(Visible(kDocked + ui::Row0Trim + j), trimmed) << "row " << j;
        marked += trimmed ? 1 : 0;
    }
    EXPECT_GE(marked, 2);
}

// The docked trim is shown in the unit the toggle chooses, and its unit label says which.
TEST_F(CrossoverPanelTest, DockedTrimUnitLabelFollowsTheUnitToggle) {
    StartOnUnit();
    Output(2).blocks[Model().currentMemory].delay->trim = 96; // 1 ms
    Panel(app::kFilterMain).RefreshChannel();
    const std::u16string inCm = Text(kDocked + ui::Trim);
    EXPECT_NE(inCm, u"1.00");
    EXPECT_EQ(Text(kDocked + ui::TrimUnit), u"cm");
    Click(kDocked + ui::DelayUnit);
    EXPECT_EQ(Text(kDocked + ui::Trim), u"1.00");
    EXPECT_EQ(Text(kDocked + ui::TrimUnit), u"ms");
    Click(kDocked + ui::DelayUnit);
    EXPECT_EQ(Text(kDocked + ui::Trim), inCm);
    EXPECT_EQ(Text(kDocked + ui::TrimUnit), u"cm");
}

// The overview: a row's label selects its output alone, its marker then makes it current and
// the panel shows its crossover.
TEST_F(CrossoverPanelTest, OverviewRowsSelectAndMakeCurrent) {
    StartOnUnit();
    OutputChannel* row1 = App().FindOutputChannel(1);
    ASSERT_NE(row1, nullptr);
    IirCrossover& x = *row1->blocks[Model().currentMemory].iir;
    x.passType = kPassLowPass;
    x.lowPassFrequency = 180;
    Click(kDocked + ui::Row0Label + 1);
    EXPECT_TRUE(row1->selected);
    EXPECT_FALSE(Output(2).selected);
    Click(kDocked + ui::Row0Marker + 1);
    EXPECT_EQ(App().GetCurrentOutput(0), row1);
    EXPECT_EQ(Text(kDocked + ui::LowPassFrequency), u"180");
}

// The editor button opens the floating editor; its page tab switches between the crossover
// values and the delay page, and its map cells show each output's crossover.
TEST_F(CrossoverPanelTest, FloatingEditorOpensWithItsPagesAndMap) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    IirCrossover& mid = *Output(1).blocks[memory].iir;
    mid.passType = kPassBandPass;
    mid.highPassFrequency = 80;
    mid.lowPassFrequency = 3000;
    Iir(2).passType = kPassLowPass;
    Iir(2).lowPassFrequency = 80;
    Panel(app::kFilterMain).RefreshChannel();
    Click(kDocked + ui::OpenEditor);
    ASSERT_TRUE(Visible(kEditor));
    EXPECT_TRUE(Visible(kEditor + ed::PassType));
    EXPECT_FALSE(Visible(kEditor + ed::UnitCm));
    bool bandPass = false, lowPass = false;
    for (int32_t cell :
         {ed::Cell00Crossover, ed::Cell02Crossover, ed::Cell04Crossover, ed::Cell06Crossover}) {
        bandPass |= Text(kEditor + cell) == u"80-3000 Hz";
        lowPass |= Text(kEditor + cell) == u"80 Hz";
    }
    EXPECT_TRUE(bandPass);
    EXPECT_TRUE(lowPass);

    // The delay page: a press on the tab's second half.
    const plat::RectF tab = View(kEditor + ed::PageTab)->GetRect();
    Click(kEditor + ed::PageTab, static_cast<int32_t>(tab.width / 4));
    EXPECT_EQ(Panel(app::kFilterEditor).Page(), 1);
    EXPECT_FALSE(Visible(kEditor + ed::PassType));
    EXPECT_TRUE(Visible(kEditor + ed::UnitCm));
    EXPECT_TRUE(Visible(kEditor + ed::DistanceCm));

    // The close button closes at once, even inside the opening guard.
    Click(kEditor + ed::Close);
    EXPECT_FALSE(Visible(kEditor));
}

// An edit in the floating editor reaches the model and the unit as the docked one does.
TEST_F(CrossoverPanelTest, FloatingEditorEditsReachTheUnit) {
    StartOnUnit();
    Iir(2).passType = kPassLowPass;
    Output(2).blocks[Model().currentMemory].eqLink = 0;
    Click(kDocked + ui::OpenEditor);
    ASSERT_TRUE(Visible(kEditor));
    const size_t before = RequestCount();
    ChooseFromMenu(kEditor + ed::LowPassFrequencyMenu, 0x8420); // 1000 Hz
    EXPECT_EQ(Iir(2).lowPassFrequency, 1000.0);
    EXPECT_EQ(Text(kEditor + ed::LowPassFrequency), u"1000");
    // The midrange above it (high-pass side) and its linked partner first, then the woofer.
    const auto sent = CrossoversSince(before);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FLOAT_EQ(sent[0].high, 1000.0f);
    EXPECT_FLOAT_EQ(sent[1].high, 1000.0f);
    EXPECT_FLOAT_EQ(sent[2].low, 1000.0f);
}

// The link button asks first, then links the stereo partner: the partner takes the crossover and
// both reach the unit; in the standard working mode the other ways of the position link too, in
// every memory. An edit then moves the partner as well, until the link is undone.
TEST_F(CrossoverPanelTest, LinkButtonLinksThePartnerAndTheWays) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    OutputChannel& woofer = Output(2);
    OutputChannel* partner = App().FindStereoPartner(&woofer);
    ASSERT_NE(partner, nullptr);
    IirCrossover& w = Iir(2);
    IirCrossover& p = *partner->blocks[memory].iir;
    for (int32_t base : {kDocked, kEditor}) {
        SCOPED_TRACE(base == kDocked ? "docked" : "floating");
        UnlinkFronts();
        w.passType = p.passType = kPassLowPass;
        w.lowPassFrequency = 200;
        p.lowPassFrequency = 400;
        MidrangeBandPass(200, 3000);
        OpenInstance(base);
        EXPECT_EQ(State(base + ui::Link), 0);

        // Declined: nothing changes and nothing is sent.
        size_t before = RequestCount();
        Click(base + ui::Link);
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), 16);
        Click(ids::MessageBox::kFrame + ids::MessageBox::CancelButton);
        EXPECT_FALSE(Visible(ids::MessageBox::kFrame));
        EXPECT_EQ(woofer.blocks[memory].eqLink, 0);
        EXPECT_EQ(p.lowPassFrequency, 400.0);
        EXPECT_TRUE(CrossoversSince(before).empty());

        before = RequestCount();
        Click(base + ui::Link);
        AnswerMessage();
        EXPECT_EQ(woofer.blocks[memory].eqLink, 1);
        EXPECT_EQ(partner->blocks[memory].eqLink, 1);
        EXPECT_EQ(p.lowPassFrequency, 200.0);
        EXPECT_EQ(State(base + ui::Link), 1);
        // Both woofers went to the unit with the one crossover.
        std::set<int> positions;
        for (const SentCrossover& c : CrossoversSince(before))
            if (c.memory == memory && c.low == 200.0f && c.link == 1)
                positions.insert(c.position);
        EXPECT_EQ(positions.size(), 2u);
        for (int i : {0, 1, 3, 4})
            for (int m = 0; m < MemoryBank::kMemories; ++m)
                EXPECT_EQ(Output(i).blocks[m].eqLink, 1) << "output " << i << " memory " << m;

        // Linked: the woofer's crossover point moves both woofers and both midranges.
        before = RequestCount();
        ChooseFromMenu(base + ui::LowPassFrequencyMenu, 0x8415); // 300 Hz
        EXPECT_EQ(w.lowPassFrequency, 300.0);
        EXPECT_EQ(p.lowPassFrequency, 300.0);
        auto sent = CrossoversSince(before);
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(
            std::count_if(sent.begin(), sent.end(), [](const SentCrossover& c) { return c.low == 300.0f; }),
            2);
        EXPECT_EQ(
            std::count_if(sent.begin(), sent.end(), [](const SentCrossover& c) { return c.high == 300.0f; }),
            2);

        // Undone without a question: the partner keeps its value from now on.
        const size_t shown = Messages().size();
        Click(base + ui::Link);
        EXPECT_EQ(Messages().size(), shown);
        EXPECT_EQ(woofer.blocks[memory].eqLink, 0);
        EXPECT_EQ(partner->blocks[memory].eqLink, 0);
        EXPECT_EQ(State(base + ui::Link), 0);
        before = RequestCount();
        ChooseFromMenu(base + ui::LowPassFrequencyMenu, 0x8416); // 350 Hz
        EXPECT_EQ(w.lowPassFrequency, 350.0);
        EXPECT_EQ(p.lowPassFrequency, 300.0);
        sent = CrossoversSince(before);
        ASSERT_EQ(sent.size(), 2u); // the woofer and its midrange
        EXPECT_EQ(sent[0].link + sent[1].link, 0);
    }
}

// The wheel and the arrow keys step the value text last clicked; over an open edit box they
// step what it edits by one and send it at once. With a frequency as the active value the
// arrows move the overview cursor instead, and Enter selects the row's output.
TEST_F(CrossoverPanelTest, WheelAndKeysStepTheActiveValue) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    UnlinkFronts();
    IirCrossover& x = Iir(2);
    IirCrossover& mid = Iir(1);
    for (int32_t base : {kDocked, kEditor}) {
        SCOPED_TRACE(base == kDocked ? "docked" : "floating");
        x.passType = kPassLowPass;
        x.family = kFamilyButterworth;
        x.lowPassSlope = 12;
        x.lowPassFrequency = 1000;
        MidrangeBandPass(1000, 5000);
        OpenInstance(base);

        size_t before = RequestCount();
        Click(base + ui::LowPassSlope);
        EXPECT_EQ(TextColour(base + ui::LowPassSlope),
                  static_cast<uint32_t>(panels::FilterSettingsUI::kActiveColour));
        Wheel(base + ui::LowPassSlope, 1);
        EXPECT_EQ(x.lowPassSlope, 18);
        Key(plat::vk::Down);
        EXPECT_EQ(x.lowPassSlope, 24);
        Key(plat::vk::Up);
        Key(plat::vk::Up);
        Key(plat::vk::Up); // already the first slope
        EXPECT_EQ(x.lowPassSlope, 6);
        EXPECT_EQ(Text(base + ui::LowPassSlope), u"6 dB");
        EXPECT_EQ(CrossoversSince(before).size(), 5u);

        // The pass type steps past the types a woofer may not take.
        Click(base + ui::PassType);
        Key(plat::vk::Down);
        EXPECT_EQ(x.passType, kPassBandPass);
        Key(plat::vk::Up);
        EXPECT_EQ(x.passType, kPassLowPass);

        // The frequency opens its box: a key and the wheel step the typed value by 1 Hz.
        before = RequestCount();
        Click(base + ui::LowPassFrequency);
        Key(plat::vk::Up);
        EXPECT_EQ(x.lowPassFrequency, 1001.0);
        EXPECT_EQ(mid.highPassFrequency, 1001.0);
        Wheel(base + ui::FrequencyEdit, -1);
        Wheel(base + ui::FrequencyEdit, -1);
        EXPECT_EQ(x.lowPassFrequency, 999.0);
        Key(plat::vk::Return);
        EXPECT_EQ(Text(base + ui::LowPassFrequency), u"999");
        const auto sent = CrossoversSince(before);
        ASSERT_FALSE(sent.empty());
        EXPECT_FLOAT_EQ(sent.back().low, 999.0f);
        (void)memory;

        if (base != kDocked)
            continue;
        // The box is closed, the frequency still active: the arrows move the overview cursor.
        int row = 0;
        while (row < 13 && App().FindOutputChannel(row) != &Output(2))
            ++row;
        ASSERT_LT(row, 11);
        App().SelectOnlyOutput(Output(2).speakerCode, 1);
        ASSERT_TRUE(Visible(kDocked + ui::Row0Select + row));
        ASSERT_FALSE(Visible(kDocked + ui::Row0Select + row + 1));
        Key(plat::vk::Down);
        EXPECT_TRUE(Visible(kDocked + ui::Row0Cursor + row + 1));
        Key(plat::vk::Up);
        EXPECT_FALSE(Visible(kDocked + ui::Row0Cursor + row + 1));
        EXPECT_FALSE(Visible(kDocked + ui::Row0Cursor + row)); // its selection mark shows instead
        Key(plat::vk::Down);
        EXPECT_EQ(x.lowPassFrequency, 999.0);
        Key(plat::vk::Return);
        EXPECT_EQ(Selected(), std::vector<int>{App().FindOutputChannel(row + 1)->speakerCode});
        App().SelectOnlyOutput(Output(2).speakerCode, 1);
    }
}

// A trim step is 0.01 ms, 0.96 of the sample the unit counts in: a typed trim lands on the
// nearest sample (not one sample a step), and each press of a step button moves one sample.
TEST_F(CrossoverPanelTest, TrimStepsAreHundredthsOfAMillisecond) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    OutputDelay& d = *Output(2).blocks[memory].delay;
    const int channel = Output(2).channelNumber;
    auto sentTrim = [&](size_t since) {
        int trim = -1;
        for (const paneltest::Bytes& q : RequestsSince(since)) {
            if (q.size() >= 14 && q[0] == 0x83)
                trim = I32At(q, 10);
            if (q.size() >= 54 && q[0] == 0x8C)
                trim = I32At(q, 2 + 4 * static_cast<size_t>(channel));
        }
        return trim;
    };
    for (int32_t base : {kDocked, kEditor}) {
        SCOPED_TRACE(base == kDocked ? "docked" : "floating");
        d.trim = 0;
        OpenInstance(base);
        if (base == kDocked) {
            Click(kDocked + ui::DelayUnit); // the docked trim in milliseconds
        } else {
            const plat::RectF tab = View(kEditor + ed::PageTab)->GetRect();
            Click(kEditor + ed::PageTab, static_cast<int32_t>(tab.width / 4)); // the delay page
        }
        Panel(base == kDocked ? app::kFilterMain : app::kFilterEditor).RefreshChannel();
        ASSERT_EQ(Text(base + ui::Trim), u"0.00");
        size_t before = RequestCount();
        Click(base + ui::Trim);
        TypeText(u"1.00");
        Key(plat::vk::Return);
        EXPECT_EQ(d.trim, 96);
        EXPECT_EQ(Text(base + ui::Trim), u"1.00");
        EXPECT_EQ(sentTrim(before), 96);

        before = RequestCount();
        Click(base + ui::Trim);
        Wheel(base + (base == kDocked ? ui::ValueEdit1 : ui::ValueEdit2), 1);
        EXPECT_EQ(d.trim, 97);
        Key(plat::vk::Return);
        EXPECT_EQ(Text(base + ui::Trim), u"1.01");
        Click(base + ui::TrimDown);
        Click(base + ui::TrimDown);
        EXPECT_EQ(d.trim, 95);
        EXPECT_EQ(Text(base + ui::Trim), u"0.99");
        EXPECT_EQ(sentTrim(before), 95);
    }
}

// A typed trim moves by the steps asked for, each to the nearest sample: 2 steps are 2 samples
// and -5 are -5, where rounding a truncated conversion fell one sample short.
TEST_F(CrossoverPanelTest, ATypedTrimMovesByTheNearestSampleOfItsSteps) {
    StartOnUnit();
    OutputDelay& d = *Output(2).blocks[Model().currentMemory].delay;
    OpenInstance(kDocked);
    Click(kDocked + ui::DelayUnit); // the docked trim in milliseconds
    const struct {
        int from;
        const char16_t* typed;
        int trim;
    } cases[] = {{0, u"0.02", 2}, {0, u"0.10", 10}, {96, u"0.95", 91}, {96, u"1.05", 101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        d.trim = c.from;
        Panel(app::kFilterMain).RefreshChannel();
        const size_t before = RequestCount();
        Click(kDocked + ui::Trim);
        TypeText(c.typed);
        Key(plat::vk::Return);
        EXPECT_EQ(d.trim, c.trim);
        int sent = -1;
        for (const paneltest::Bytes& q : RequestsSince(before)) {
            if (q.size() >= 14 && q[0] == 0x83)
                sent = I32At(q, 10);
            if (q.size() >= 54 && q[0] == 0x8C)
                sent = I32At(q, 2 + 4 * static_cast<size_t>(Output(2).channelNumber));
        }
        EXPECT_EQ(sent, c.trim) << "what the unit got";
    }
}

// The floating editor's map buttons: the unit buttons and the reference buttons change the
// titles, the distance texts and every speaker's cell; a trimmed output's millisecond cell adds
// the trim in the highlight colour. A Ctrl-click on a speaker icon adds it to the selection and
// lights the multi-selection, under which a plain click adds too.
TEST_F(CrossoverPanelTest, MapButtonsChooseUnitReferenceAndSpeakers) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    App().AdjustOutputDistance(&Output(2), 24); // 96 samples, 1 ms
    Output(2).blocks[memory].delay->trim = 24;  // 0.25 ms
    OpenInstance(kEditor);
    const plat::RectF tab = View(kEditor + ed::PageTab)->GetRect();
    Click(kEditor + ed::PageTab, static_cast<int32_t>(tab.width / 4));
    ASSERT_EQ(Panel(app::kFilterEditor).Page(), 1);
    constexpr int32_t kCodes[] = {0x00, 0x02, 0x04, 0x06, 0x21, 0x23, 0x25, 0x27, 0x40, 0x42,
                                  0x44, 0x61, 0x63, 0x65, 0x80, 0x81, 0xA0, 0xA1, 0xC0, 0xE1};
    // The delay cell that shows the text, or 0.
    auto cellWith = [&](const std::u16string& text) {
        for (int32_t code : kCodes)
            if (Visible(kEditor + ed::Cell00Delay + code) && Text(kEditor + ed::Cell00Delay + code) == text)
                return kEditor + ed::Cell00Delay + code;
        return 0;
    };
    auto format = [](const char* f, double v) {
        char text[32];
        std::snprintf(text, sizeof text, f, v);
        return Utf8ToUtf16(text);
    };
    const std::u16string cm = format("%.1f cm", ConvertDelayUnit(0, 96, 3));
    EXPECT_NE(cellWith(cm), 0);
    EXPECT_EQ(Text(kEditor + ed::MapTitle), u"Distance Map");
    EXPECT_EQ(Text(kEditor + ed::DistanceCm), format("%.1f", ConvertDelayUnit(0, 96, 3)));

    Click(kEditor + ed::UnitMs);
    EXPECT_EQ(State(kEditor + ed::UnitMs), 1);
    EXPECT_EQ(State(kEditor + ed::UnitCm), 0);
    EXPECT_EQ(Text(kEditor + ed::MapTitle), u"Delay Map");
    EXPECT_EQ(Text(kEditor + ed::ValueTitle), u"DELAY");
    EXPECT_TRUE(Visible(kEditor + ed::DistanceMs));
    EXPECT_FALSE(Visible(kEditor + ed::DistanceCm));
    const int32_t trimmed = cellWith(u"1.25 ms");
    ASSERT_NE(trimmed, 0);
    EXPECT_EQ(TextColour(trimmed), static_cast<uint32_t>(panels::FilterSettingsUI::kActiveColour));
    const int32_t plain = cellWith(u"0.00 ms");
    ASSERT_NE(plain, 0);
    EXPECT_EQ(TextColour(plain), 0xE8E8E8u); // the element's own

    Click(kEditor + ed::UnitInch);
    EXPECT_EQ(Text(kEditor + ed::MapTitle), u"Distance Map");
    EXPECT_NE(cellWith(format("%.1f inch", ConvertDelayUnit(0, 96, 4))), 0);

    // From the farthest speaker: the cells show delays, and a step up is a step closer.
    Click(kEditor + ed::ReferenceFarthest);
    EXPECT_EQ(State(kEditor + ed::ReferenceFarthest), 1);
    EXPECT_EQ(State(kEditor + ed::ReferenceListening), 0);
    EXPECT_EQ(State(kEditor + ed::FarthestMark), 1);
    EXPECT_NE(cellWith(u"0.0 inch"), 0); // the woofer is the farthest
    EXPECT_NE(cellWith(format("%.1f inch", ConvertDelayUnit(0, 96, 4))), 0);
    const size_t before = RequestCount();
    Click(kEditor + ed::DistanceUp);
    EXPECT_EQ(Output(2).blocks[memory].delay->distance, 92);
    EXPECT_TRUE(SentOpcode(before, 0x83));
    Click(kEditor + ed::ReferenceListening);

    // The speaker icons select.
    const auto icon = [](const OutputChannel& o) {
        return kEditor + ed::Speaker00Icon + (o.speakerCode & 0xFF);
    };
    ASSERT_TRUE(Visible(icon(Output(1))));
    CtrlClick(icon(Output(1)));
    EXPECT_TRUE(Output(1).selected);
    EXPECT_TRUE(Output(2).selected);
    // Two outputs selected light the multi-selection, under which a plain click adds too.
    EXPECT_EQ(State(kDocked + ui::MultiSelect), 1);
    Click(icon(Output(0)));
    EXPECT_EQ(Selected(),
              (std::vector<int>{Output(0).speakerCode, Output(1).speakerCode, Output(2).speakerCode}));
}

// Each family takes its slope and frequency from the popups and sends them with its own code.
TEST_F(CrossoverPanelTest, EveryFamilyTakesSlopeAndFrequency) {
    StartOnUnit();
    UnlinkFronts();
    IirCrossover& x = Iir(2);
    IirCrossover& mid = Iir(1);
    const struct {
        uint32_t family;
        int expected;
        uint32_t slope;
        uint32_t frequency;
        int slopeDb;
        double hz;
    } cases[] = {
        {0x8100, kFamilyButterworth, 0x8302, 0x8420, 18, 1000},
        {0x8101, kFamilyLinkwitzRiley, 0x8307, 0x8419, 48, 500},
        {0x8102, kFamilyBessel, 0x8305, 0x842B, 36, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        x.passType = kPassLowPass;
        x.family = c.expected == kFamilyButterworth ? kFamilyBessel : kFamilyButterworth;
        x.lowPassSlope = 12;
        x.lowPassFrequency = 200;
        MidrangeBandPass(200, 5000);
        OpenInstance(kDocked);
        const size_t before = RequestCount();
        ChooseFromMenu(kDocked + ui::FamilyMenu, c.family);
        ChooseFromMenu(kDocked + ui::LowPassSlopeMenu, c.slope);
        ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, c.frequency);
        EXPECT_EQ(x.family, c.expected);
        EXPECT_EQ(x.lowPassSlope, c.slopeDb);
        EXPECT_EQ(x.lowPassFrequency, c.hz);
        EXPECT_EQ(mid.highPassFrequency, c.hz);
        EXPECT_EQ(Text(kDocked + ui::Family), panels::FilterMenus().FamilyText(c.expected));
        const auto sent = CrossoversSince(before);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().family, c.expected);
        EXPECT_EQ(sent.back().lowSlope, c.slopeDb);
        EXPECT_FLOAT_EQ(sent.back().low, static_cast<float>(c.hz));
    }
}

// A FIR memory edits the FIR crossover: its family shows "FIR" and has no popup, and its ways
// move together even in the expert working mode, slopes included.
TEST_F(CrossoverPanelTest, FirMemoryEditsTheFirCrossoverAndItsWays) {
    StartOnUnit();
    const int memory = Model().currentMemory;
    UnlinkFronts();
    Model().bank->firstE8Flag = 1;
    Model().bank->memories[memory]->firMode = 1;
    FirCrossover& w = *Output(2).blocks[memory].fir;
    FirCrossover& mid = *Output(1).blocks[memory].fir;
    w.passType = kPassLowPass;
    w.lowPassFrequency = 200;
    w.lowPassSlope = 12;
    mid.passType = kPassBandPass;
    mid.highPassFrequency = 200;
    mid.highPassSlope = 12;
    mid.lowPassFrequency = 3000;
    const double iirBefore = Iir(2).lowPassFrequency;
    Panel(app::kFilterMain).RefreshChannel();
    EXPECT_EQ(Text(kDocked + ui::Family), u"FIR");
    plat::ScriptedPopupMenus none;
    Click(kDocked + ui::FamilyMenu);
    EXPECT_TRUE(none.Records().empty());

    const size_t before = RequestCount();
    ChooseFromMenu(kDocked + ui::LowPassFrequencyMenu, 0x8415); // 300 Hz
    ChooseFromMenu(kDocked + ui::LowPassSlopeMenu, 0x8303);     // 24 dB
    EXPECT_EQ(w.lowPassFrequency, 300.0);
    EXPECT_EQ(mid.highPassFrequency, 300.0);
    EXPECT_EQ(w.lowPassSlope, 24);
    EXPECT_EQ(mid.highPassSlope, 24);
    EXPECT_EQ(Iir(2).lowPassFrequency, iirBefore);
    EXPECT_EQ(Text(kDocked + ui::LowPassSlope), u"24 dB");
    const auto sent = CrossoversSince(before);
    ASSERT_FALSE(sent.empty());
    EXPECT_FLOAT_EQ(sent.back().low, 300.0f);
    EXPECT_EQ(sent.back().lowSlope, 24);
}

// On both pages of the floating editor no value cell lies over a speaker icon (the centre and
// subwoofer icons stand side by side), and no crossover text runs under its cell's states.
TEST_F(CrossoverPanelTest, MapCellsStayClearOfTheIcons) {
    StartOnUnit();
    OpenInstance(kEditor);
    auto overlap = [](const plat::RectF& a, const plat::RectF& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    std::vector<plat::RectF> icons;
    for (int32_t id = kEditor + ed::Speaker00Icon; id < kEditor + ed::Speaker00Icon + 0x100; ++id)
        if (View(id) && Visible(id))
            icons.push_back(View(id)->GetRect());
    ASSERT_GE(icons.size(), 11u);
    constexpr int32_t kCodes[] = {0x00, 0x02, 0x04, 0x06, 0x21, 0x23, 0x25, 0x27, 0x40, 0x42,
                                  0x44, 0x61, 0x63, 0x65, 0x80, 0x81, 0xA0, 0xA1, 0xC0, 0xE1};
    for (int page : {0, 1}) {
        if (page == 1) {
            const plat::RectF tab = View(kEditor + ed::PageTab)->GetRect();
            Click(kEditor + ed::PageTab, static_cast<int32_t>(tab.width / 4));
        }
        ASSERT_EQ(Panel(app::kFilterEditor).Page(), page);
        int cells = 0;
        for (int32_t code : kCodes) {
            const int32_t frame =
                kEditor + (page == 0 ? ed::Cell00CrossoverFrame : ed::Cell00DelayFrame) + code;
            if (!Visible(frame))
                continue;
            ++cells;
            for (const plat::RectF& icon : icons)
                EXPECT_FALSE(overlap(View(frame)->GetRect(), icon)) << "page " << page << " cell " << code;
            if (page != 0 || Text(kEditor + ed::Cell00Crossover + code).empty())
                continue;
            // The text's drawn extent: right-aligned in a left cell, left-aligned in a right one.
            const plat::RectF text = View(kEditor + ed::Cell00Crossover + code)->GetRect();
            const plat::RectF drawn{code % 2 ? text.x : text.x + text.width - 80, text.y, 80, text.height};
            for (int32_t state : {ed::Cell00PassType, ed::Cell00Polarity})
                EXPECT_FALSE(overlap(drawn, View(kEditor + state + code)->GetRect())) << "cell " << code;
        }
        EXPECT_EQ(cells, static_cast<int>(icons.size()));
    }
}

} // namespace

} // namespace crossover_panel_test
