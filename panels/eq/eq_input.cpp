// Mouse, button, value and menu input of the equaliser editor: the binding table and the
// handlers of the point sets, the wheel, double clicks and typed values.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/menus.h"
#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace eqpanel {

namespace ui = ids::EqSettings;
namespace unit = app::unit;
using app::ControlEvent;

namespace {

// Bit of the mouse key flags that stands for a held Ctrl key. The flags can hold several bits at
// once, so it is tested with &: OnRowClick uses it to add a row to the selection, DragPoint to
// turn a drag into Q steps.
constexpr int32_t kMouseCtrl = 8;
// Limit on sections of type 7 in one memory of a position. ClickWidth counts the existing ones
// before it converts another section, so with two present a third is accepted, and with three the
// user gets a hint instead.
constexpr int kMaxWidthSections = 3;
// Limit on all-pass sections in one memory of a position, with types 5 and 6 counted together.
// ClickAllPass applies it only when a click would add an all-pass, not when it changes the type of
// an existing one.
constexpr int kMaxAllPassSections = 11;
// The six inputs have consecutive command ids from here, 0x8500 to 0x8505. BindSourceControls
// binds this range and ShowInputMenu greys and checks entries in it, so the menu resource and both
// places must agree on the order.
constexpr uint32_t kInputMenuFirst = 0x8500;
constexpr int32_t kInputMenu = 141;

// Splits a control offset into a group, the bits above the low byte, and a row index, the low
// byte. This works because a group's rows start at an offset whose low byte is zero and run from 0
// to 12. Offset Column0Trim + 5 gives index 5 and is accepted, while Column0Trim + 13 is refused
// although its group matches.
bool InRowGroup(int32_t offset) {
    const int32_t group = offset & ~0xFF;
    const int index = offset & 0xFF;
    // These two are single controls rather than rows, so they are compared whole and before the
    // index test, which could otherwise refuse them for their low byte.
    if (offset == ui::ViewIndicator || offset == ui::MultiSelect)
        return true;
    if (index > 12)
        return false;
    for (int32_t g : {ui::Column0Name, ui::Column0SwitchA, ui::Column0Trim, ui::Column0Edit,
                      ui::Column0SwitchB, ui::Column0Polarity, ui::Column0Button, ui::Column0Marker})
        if (group == g)
            return true;
    return false;
}

} // namespace

// Edits need a setup and a position to edit.
app::ControlHandler EqSettingsUI::WithSetup(app::ControlHandler handler) {
    // The condition is checked when the event arrives, not when the control is bound, because the
    // setup and the position can change in between. Handlers wrapped here may therefore use app_,
    // Model() and the current position without testing them again. When one of them is missing the
    // event is dropped without a message.
    return [this, handler = std::move(handler)](const ControlEvent& e) {
        if (app_ && Model() && app_->GetCurrentInputChannelEq())
            handler(e);
    };
}

void EqSettingsUI::BindControls() {
    // A click, before its row, tells whether the row keys act: only after one in the row group.
    Kit().EveryClick([this](const ControlEvent& e) {
        // An event without an id becomes offset -1, whose low byte is 255, so InRowGroup refuses
        // it and the row keys go off. Without a current position the flag keeps its last value.
        // OnRowClick reads the flag later in the same click, which is why it has to be set before
        // the row's own handler runs.
        if (app_ && app_->GetCurrentInputChannelEq())
            rowKeysActive_ = InRowGroup(e.id ? e.id - Kit().Base() : -1) ? 1 : 0;
    });
    BindPointSets();
    BindSectionButtons();
    BindTypeButtons();
    BindViewToggles();
    BindSourceControls();
    BindCaptions();
    BindValueControls();
    BindChannelColumns();
    BindChannelStrips();
    BindPushButtons();
}

// The section buttons of the output view, IIR and FIR, and the switches beside them.
void EqSettingsUI::BindSectionButtons() {
    Kit().IfPresent().Click(ui::EqEnable, 1, WithSetup([this](const ControlEvent&) {
                                MemoryPreset* p = CurrentPreset();
                                if (!p)
                                    return;
                                // The record is changed first because the button's state and the
                                // value written to the unit are both read back from it. Setting
                                // the button earlier would show the old value.
                                p->eqEnable = p->eqEnable ? 0 : 1;
                                Kit().Optional<toolkit::MultiStateCtrl>(ui::EqEnable)->SetState(p->eqEnable);
                                unit::Write(*app_, unit::WriteEqEnable, &p->eqMode, Memory(), p->eqEnable);
                                app_->MarkModified();
                            }),
                            {.caption = ui::EqEnableCaption});
    // A section this unit or layout lacks is shown disabled and takes no click.
    for (auto [first, caption, count] : {std::tuple{kSectionButton, ui::Section0Caption, kSections},
                                         {kFirSectionButton, ui::FirSection0Caption, 3}})
        Kit().IfPresent().Click(first, count, WithSetup([this, first](const ControlEvent& e) {
                                    if (Kit().Optional<toolkit::MultiStateCtrl>(first + e.index)->IsEnabled())
                                        SetSectionEnabled(app_->GetCurrentInputChannelEq(), Memory(), e.index,
                                                          -1, Edit::Complete);
                                }),
                                {.caption = caption});
    Kit().IfPresent().Click(ui::FirRoleAllPass, 1,
                            WithSetup([this](const ControlEvent&) { ClickRoleAllPass(); }),
                            {.caption = ui::FirRoleAllPassCaption});
    Kit().IfPresent().Click(ui::FirLastBand, 1,
                            WithSetup([this](const ControlEvent&) { SetLastCurveBandEnabled(Memory(), -1); }),
                            {.caption = ui::FirLastBandCaption});
}

// Switches the section of the selected role and then settles which all-pass entry the outputs
// keep. The steps depend on each other: the section is switched first, the button is read after
// that, the outputs' entries are moved if it reads 0, and a section that is enabled at the end has
// its own type set again so that the holder is worked out from the moved entries.
void EqSettingsUI::ClickRoleAllPass() {
    const int r = GetSelectedRoleIndex();
    if (r < 0)
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    SetSectionEnabled(position, memory, r, -1, Edit::Complete);
    if (Kit().Optional<toolkit::MultiStateCtrl>(ui::FirRoleAllPass)->GetState() == 0) {
        OutputChannel* current = app_->GetCurrentOutput(0);
        // The stereo partner is looked up only when this memory's slot is linked; otherwise it
        // stays null and the loop below changes the current output alone.
        OutputChannel* partner =
            position->slots[memory].linkFlag ? app_->FindStereoPartner(current) : nullptr;
        for (OutputChannel* out : {current, partner})
            if (out) {
                OutputMemoryBlock& b = out->blocks[memory];
                // The entry is copied to allPassB before allPassA is cleared, since the other
                // order would store -1 in both. With allPassA at 4, the block ends with allPassB
                // at 4 and allPassA at -1.
                b.allPassB = b.allPassA;
                b.allPassA = -1;
            }
    }
    // The section is fetched again after the changes above and may be null. Its type is passed
    // back unchanged, and Existing is used because this click does not make a new all-pass.
    if (SectionRecord* s = Section(position, memory, r); s && s->enabled)
        SetSectionType(position, memory, r, s->type, AllPassHolder::Existing, Edit::Complete);
}

// The type buttons below the section buttons: bell, width and all-pass, IIR and FIR.
void EqSettingsUI::BindTypeButtons() {
    // The buttons start at group + 1, so there is none for section 0 here. The IIR group has
    // eleven and the FIR group two. Event indexes count from 0, hence the + 1 in the handler: a
    // click on the third button arrives as index 2 and addresses section 3.
    for (int32_t group : {kBellType, kFirBellType})
        Kit().IfPresent().Click(group + 1, group == kBellType ? 11 : 2,
                                WithSetup([this](const ControlEvent& e) {
                                    SetSectionType(app_->GetCurrentInputChannelEq(), Memory(), e.index + 1, 2,
                                                   AllPassHolder::Claim, Edit::Complete);
                                }));
    for (auto [button, caption, type] : {std::tuple{ui::FirAllPass1, ui::FirAllPass1Caption, 5},
                                         {ui::FirAllPass2, ui::FirAllPass2Caption, 6}})
        Kit().IfPresent().Click(button, 1, WithSetup([this, type](const ControlEvent&) {
                                    const int r = GetSelectedRoleIndex();
                                    // A negative index means that no role is selected, and there
                                    // is then no section whose type could be set. The first button
                                    // asks for type 5, the second for type 6.
                                    if (r >= 0)
                                        SetSectionType(app_->GetCurrentInputChannelEq(), Memory(), r, type,
                                                       AllPassHolder::Existing, Edit::Complete);
                                }),
                                {.caption = caption});
    for (int32_t group : {kWidthType, kFirWidthType})
        Kit().IfPresent().Click(group + 1, group == kWidthType ? 11 : 2,
                                WithSetup([this](const ControlEvent& e) { ClickWidth(e.index + 1); }));
    // The group is captured along with the event because ClickAllPass needs two things: the
    // section number, and the offset of the very button clicked, whose state tells it what the
    // section is now. The IIR and FIR buttons of one section have the same number but different
    // offsets.
    for (int32_t group : {kAllPassType, kFirAllPassType})
        Kit().IfPresent().Click(group + 1, group == kAllPassType ? 11 : 2,
                                WithSetup([this, group](const ControlEvent& e) {
                                    ClickAllPass(e.index + 1, group + e.index + 1);
                                }));
    // The marker lies over the selected band's type button and stands for its all-pass button.
    Kit().IfPresent().Click(
        ui::TypeMarker, 1, WithSetup([this](const ControlEvent&) {
            const int b = Band();
            // Looks for the all-pass button of the selected band that the layout has, that is
            // visible and whose state is above 0, and passes the click on as if that button had
            // been hit. The return after the first match keeps one click from being handled for
            // both the IIR and the FIR group.
            for (int32_t group : {kAllPassType, kFirAllPassType}) {
                toolkit::MultiStateCtrl* button = Kit().Optional<toolkit::MultiStateCtrl>(group + b);
                if (button->HasElement() && button->IsVisible() && button->GetState() > 0) {
                    ClickAllPass(b, group + b);
                    return;
                }
            }
        }));
}

// The view buttons, the curve toggles and the view's own switches.
void EqSettingsUI::BindViewToggles() {
    // The button's index is used directly as the view number, so the three buttons must lie in the
    // order input (0), master (1), output (2). The rest of the editor compares View() with these
    // numbers.
    Kit().IfPresent().Click(kViewButton, 3, WithSetup([this](const ControlEvent& e) { SetView(e.index); }),
                            {.caption = ui::ViewInputCaption});
    // Flips a view flag and lets its button show the new value. It leaves the redraw to the
    // callers, because some must adjust other controls first. The handlers below capture it by
    // value: they outlive this function, and a reference to this local would dangle.
    auto toggle = [this](EqViewState flag, int32_t button) {
        SetState(flag, State(flag) ? 0 : 1);
        Kit().Optional<toolkit::MultiStateCtrl>(button)->SetState(State(flag));
    };
    Kit().IfPresent().Click(ui::ShowEq, 1, WithSetup([this, toggle](const ControlEvent&) {
                                toggle(kShowEq, ui::ShowEq);
                                RefreshCurves();
                            }),
                            {.caption = ui::ShowEqCaption});
    Kit().IfPresent().Click(ui::ShowCrossover, 1, WithSetup([this, toggle](const ControlEvent&) {
                                toggle(kShowCrossover, ui::ShowCrossover);
                                RefreshCurves();
                            }),
                            {.caption = ui::ShowCrossoverCaption});
    Kit().IfPresent().Click(ui::ShowPhase, 1, WithSetup([this, toggle](const ControlEvent&) {
                                toggle(kShowPhase, ui::ShowPhase);
                                // The two labels of the phase scale follow the flag, so the scale
                                // is visible exactly when the phase curve is asked for.
                                SetVisible(ui::PhaseTop, State(kShowPhase));
                                SetVisible(ui::PhaseBottom, State(kShowPhase));
                                RefreshCurves();
                            }),
                            {.caption = ui::ShowPhaseCaption});
    Kit().IfPresent().Click(ui::ShowTotal, 1, WithSetup([this, toggle](const ControlEvent&) {
                                toggle(kShowTotal, ui::ShowTotal);
                                // While the total is shown, the two partial toggles are disabled
                                // and put in state 2. Their own flags are left untouched, so
                                // switching the total off restores what was chosen before: with
                                // kShowEq at 1, the button goes from 1 to 2 and back to 1.
                                const int on = State(kShowTotal);
                                SetEnabledState(ui::ShowEq, !on, on ? 2 : State(kShowEq));
                                SetEnabledState(ui::ShowCrossover, !on, on ? 2 : State(kShowCrossover));
                                RefreshCurves();
                            }),
                            {.caption = ui::ShowTotalCaption});
    Kit().IfPresent().Click(ui::Bypass, 1, WithSetup([this](const ControlEvent&) { ClickBypass(); }),
                            {.caption = ui::BypassCaption});
    Kit().IfPresent().Click(ui::FirCurveOn, 1, WithSetup([this](const ControlEvent&) {
                                if (View() == 2)
                                    SetCurveEnabled(app_->GetCurrentInputChannelEq(), Memory(), -1,
                                                    Edit::Complete);
                            }),
                            {.caption = ui::FirCurveOnCaption});
    Kit().IfPresent().Click(ui::EqLink, 1, WithSetup([this](const ControlEvent&) {
                                app_->RequestEqLink(app_->GetCurrentInputChannelEq(), Memory(), -1, 1);
                            }),
                            {.caption = ui::EqLinkCaption});
    Kit().IfPresent().Click(
        ui::GlobalEq1, 2, WithSetup([this](const ControlEvent& e) {
            // The two buttons act as one choice, so both must exist and be enabled before either
            // may change it. Has is tested before IsEnabled, so a layout with only one of them
            // leaves the switch alone.
            if (!Kit().Has(ui::GlobalEq1) || !Kit().Has(ui::GlobalEq2) ||
                !Kit().Optional<toolkit::MultiStateCtrl>(ui::GlobalEq1)->IsEnabled() ||
                !Kit().Optional<toolkit::MultiStateCtrl>(ui::GlobalEq2)->IsEnabled())
                return;
            const int value = e.index;
            app_->SetEqSwitch(value);
            // Exactly one of the pair is lit. Index 0 gives states 1 and 0, index 1 gives 0 and 1.
            Kit().Optional<toolkit::MultiStateCtrl>(ui::GlobalEq1)->SetState(value == 0 ? 1 : 0);
            Kit().Optional<toolkit::MultiStateCtrl>(ui::GlobalEq2)->SetState(value == 0 ? 0 : 1);
        }),
        {.caption = ui::GlobalEq1Caption});
}

// The input view's sources, inputs and their switches.
void EqSettingsUI::BindSourceControls() {
    for (int32_t flag : {ui::SourceFlag2, ui::SourceFlag3})
        Kit().IfPresent().Click(flag, 1, WithSetup([this, flag](const ControlEvent&) {
                                    InputEq* s = ActiveSource();
                                    if (View() != 0 || !s)
                                        return;
                                    // One handler serves both buttons, and the reference picks the
                                    // field that belongs to the clicked one. A third button added
                                    // to the loop would need its own case here, since anything
                                    // other than SourceFlag2 falls to allPassSwitch.
                                    int& f = flag == ui::SourceFlag2 ? s->switch2 : s->allPassSwitch;
                                    f = f ? 0 : 1;
                                    // The button shows the flag inverted: a field that has just
                                    // become 1 gives state 0. Code that refreshes these buttons
                                    // has to use the same inversion, or a click would seem to do
                                    // nothing.
                                    Kit().Optional<toolkit::MultiStateCtrl>(flag)->SetState(f ? 0 : 1);
                                    SendSourceFlags();
                                }));
    Kit().IfPresent().Click(ui::InputMode0, 3, WithSetup([this](const ControlEvent& e) {
                                // The three buttons stand for the input modes 0, 3 and 6, which is
                                // the button's index times 3.
                                SetSourceInputMode(ActiveSource(), e.index * 3);
                            }),
                            {.caption = ui::InputMode0Caption});
    Kit().IfPresent().Click(ui::FrontsLinkLeft, 1,
                            WithSetup([this](const ControlEvent&) { ClickFrontsLink(); }),
                            {.caption = ui::FrontsLinkLeftCaption});
    // Shared by the input names and the popup menu's commands. An unused input is refused here as
    // well as greyed in the menu, because a name can be clicked without the menu being opened.
    // Choosing the input already shown returns early and spares a full refresh.
    auto selectInput = [this](int input) {
        InputEq* first = FirstSource();
        if (input != Input() && first && first->inputs[input].used) {
            SetState(kSelectedInput, input);
            Refresh();
        }
    };
    Kit().IfPresent().Click(kInputName, 6,
                            WithSetup([selectInput](const ControlEvent& e) { selectInput(e.index); }),
                            {.type = toolkit::kElementTextLine});
    // The commands of the popup menu arrive here with the id's distance from the first one as
    // index, so 0x8503 selects input 3.
    Kit().Command(kInputMenuFirst, 6, [selectInput](const ControlEvent& e) { selectInput(e.index); });
    // A source's name lies over its sensitivity button and is the button's caption while the
    // button shows; a source without one is made active by its name alone.
    Kit().IfPresent().Click(
        ui::Source0Name, 4, WithSetup([this](const ControlEvent& e) {
            SetupModel* m = Model();
            // When the button is visible the click belongs to it and its own handler opens the
            // sensitivity panel. Going on here would handle the same click a second time.
            if (Kit().Optional<toolkit::MultiStateCtrl>(ui::Source0 + e.index)->IsVisible())
                return;
            if (View() == 0 && !stripMode_ && m->sources[e.index] && m->sources[e.index]->available)
                app_->SetActiveSource(e.index, 0);
        }),
        {.type = toolkit::kElementTextLine});
    // Opens the sensitivity panel that fits a source: SourceSens2 for sources above 0, and for
    // source 0 SourceSens12 in input mode 1 or SourceSens6 in the others. The range is tested
    // before the array is read because one caller passes ActiveSourceIndex() as it comes. Opening
    // also makes the source the active one and marks the setup as modified, even if nothing is
    // then changed in the panel.
    auto openSensitivity = [this](int source) {
        SetupModel* m = Model();
        if (source < 0 || source >= SetupModel::kSources || !m->sources[source])
            return;
        const int32_t panel = source > 0                      ? ids::SourceSens2::kFrame
                              : m->sources[0]->inputMode == 1 ? ids::SourceSens12::kFrame
                                                              : ids::SourceSens6::kFrame;
        app_->OpenPanel({panel, source, 1});
        app_->SetActiveSource(source, 0);
        app_->MarkModified();
    };
    Kit().IfPresent().Button(
        ui::Source0, 4, WithSetup([this, openSensitivity](const ControlEvent& e) {
            if (Kit().Optional<toolkit::MultiStateCtrl>(ui::Source0 + e.index)->IsVisible())
                openSensitivity(e.index);
        }),
        {.caption = ui::Source0Name});
    Kit().IfPresent().Button(ui::OpenSensitivity, 1, WithSetup([this, openSensitivity](const ControlEvent&) {
                                 openSensitivity(ActiveSourceIndex());
                             }));
    Kit().IfPresent().Button(ui::OpenFlattener, 1,
                             WithSetup([this](const ControlEvent&) { app_->ShowFlattener(1); }),
                             {.caption = ui::OpenFlattenerCaption});
    Kit().IfPresent().Button(ui::InputMenu, 1, WithSetup([this](const ControlEvent&) { ShowInputMenu(); }),
                             {.caption = ui::InputMenuCaption});
}

// Captions of labels and indicators, the sliders' tracks and the value rows' captions.
void EqSettingsUI::BindCaptions() {
    Kit().IfPresent().Captions(ui::GainIndicator, ui::GainIndicatorCaption, 1);
    Kit().IfPresent().Captions(ui::PhaseIndicator, ui::PhaseIndicatorCaption, 1);
    // The floating editor has only the indicators of these.
    if (IsDocked())
        for (auto [offset, caption] : {std::pair{ui::FrontsLinkRight, ui::FrontsLinkRightCaption},
                                       {ui::MasterLabel, ui::MasterLabelCaption},
                                       {ui::InputSelector, ui::InputSelectorCaption},
                                       {ui::InputModeLabel, ui::InputModeLabelCaption},
                                       {ui::FirLabel, ui::FirLabelCaption},
                                       {ui::FirMemoryIndicator, ui::FirMemoryIndicatorCaption},
                                       {ui::FirIndicator, ui::FirIndicatorCaption},
                                       {ui::StripMode, ui::StripModeCaption},
                                       {ui::StripModeSwitches, ui::StripModeSwitchesCaption},
                                       {ui::StripSelectAll, ui::StripSelectAllCaption}})
            Kit().IfPresent().Captions(offset, caption, 1);
    // A slider rides a track picture of its own, shown only with it: a row whose slider a band
    // type hides showed an empty track.
    Kit().IfPresent().Captions(ui::Strip0Level, ui::Strip0LevelSlot, 13);
    for (auto [slider, track] : {std::pair{ui::Frequency, ui::FrequencySlot},
                                 {ui::Gain, ui::GainSlot},
                                 {ui::Q, ui::QSlot},
                                 {ui::Phase, ui::PhaseSlot},
                                 {ui::Width, ui::WidthSlot},
                                 {ui::GainRange, ui::GainRangeSlot}})
        Kit().IfPresent().Captions(slider, track, 1);
    if (IsDocked())
        for (auto [slider, track] :
             {std::pair{ui::MasterVolume, ui::MasterVolumeSlot}, {ui::SecondLevel, ui::SecondLevelSlot}})
            Kit().IfPresent().Captions(slider, track, 1);
    // A value row is recorded only if its slider, text and caption all exist in this layout, so a
    // row in valueRows_ stands for a complete set of controls. A layout lacking one of the three
    // simply has no such row.
    for (auto [slider, text, caption] : {std::tuple{ui::Frequency, ui::FrequencyText, ui::FrequencyCaption},
                                         {ui::Gain, ui::GainText, ui::GainCaption},
                                         {ui::Q, ui::QText, ui::QCaption},
                                         {ui::Phase, ui::PhaseText, ui::PhaseCaption},
                                         {ui::Width, ui::WidthText, ui::WidthCaption}})
        if (Kit().Has(slider) && Kit().Has(text) && Kit().Has(caption))
            valueRows_.push_back({slider, text, caption});
}

// The band's values, the master levels and the strips' output levels, each a slider, a text and
// the box the text opens; the gain range.
void EqSettingsUI::BindValueControls() {
    // The setters of these five bindings read the position, memory and band when the value is
    // entered, not when it is bound, so one binding serves whatever band is selected at that time.
    // The box step must not be finer than the text format can show: a step of 0.1 under "%.0f"
    // would often leave the text unchanged.
    BindBandValue(
        ui::FrequencyText, ui::Frequency, "%.0f", 10.0,
        [this](double v) {
            SetBandFrequency(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::FrequencyToEdit);
    BindBandValue(
        ui::GainText, ui::Gain, "%.1f", 0.5,
        [this](double v) {
            SetBandGain(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::GainToEdit);
    BindBandValue(
        ui::PhaseText, ui::Phase, "%.0f", 1.0,
        [this](double v) {
            SetBandPhase(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::PhaseToEdit);
    BindBandValue(
        ui::QText, ui::Q, "%.1f", 0.1,
        [this](double v) { SetBandQ(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete); },
        &EqSettingsUI::QToEdit);
    BindBandValue(
        ui::WidthText, ui::Width, "%.0f", 1.0,
        [this](double v) {
            SetSectionWidth(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::WidthToEdit);
    // The levels are never the keys' current value; their setters take the slider's range.
    auto ready = [this](int) { return app_ && Model() && app_->GetCurrentInputChannelEq(); };
    // The docked panel edits the master levels in a box of their own.
    const int32_t levelBox = IsDocked() ? ui::ValueEdit2 : ui::ValueEdit;
    // Common binding of the two master levels. The getter and setter take no row index since each
    // level has a single row. The slider is looked up at the moment of the edit, so the setter
    // receives the range the slider has then, and limiting the value is left to that setter
    // because clamped is off.
    const auto levelRow = [&](int32_t text, int32_t slider, std::function<double()> get,
                              std::function<void(double value, double min, double max)> set) {
        Kit().IfPresent().ValueEdit(text, 1,
                                    {.slider = slider,
                                     .box = levelBox,
                                     .boxStep = 0.5,
                                     .get = [get](int) { return get(); },
                                     .set =
                                         [this, slider, set](int, double v) {
                                             const auto* s = Kit().Optional<Slider>(slider);
                                             set(v, s->GetMin(), s->GetMax());
                                         },
                                     .makesCurrent = false,
                                     .clamped = false,
                                     .ready = ready});
    };
    levelRow(
        ui::MasterVolumeText, ui::MasterVolume, [this] { return Model()->bank->masterLevel1; },
        [this](double v, double lo, double hi) { app_->SetMasterVolume(v, lo, hi); });
    levelRow(
        ui::SecondLevelText, ui::SecondLevel, [this] { return Model()->bank->masterLevel2; },
        [this](double v, double lo, double hi) { app_->SetSecondLevel(v, lo, hi); });
    // A strip's level goes to every selected output with it.
    Kit().IfPresent().ValueEdit(ui::Strip0LevelText, 13,
                                {.slider = ui::Strip0Level,
                                 .box = ui::StripEdit,
                                 .boxStep = 0.5,
                                 .get =
                                     [this](int i) {
                                         // A column may have no output in this setup. It then
                                         // reads as 0.0, and the available condition below uses
                                         // the same lookup to tell that there is nothing to edit.
                                         const OutputChannel* out = FindRowOutput(i);
                                         return out ? out->blocks[Memory()].level : 0.0;
                                     },
                                 .set =
                                     [this](int i, double v) {
                                         app_->SetOutputLevel(i, v, 0, channelSelected_.data());
                                         // The flags are 0 or 1, so their sum is the number of
                                         // selected strips. With strips 2 and 5 selected the sum
                                         // is 2 and -1 is passed in place of an index, because
                                         // more levels than the edited one may have changed; with
                                         // at most one selected, strip i alone is refreshed.
                                         int n = 0;
                                         for (int f : channelSelected_)
                                             n += f;
                                         RefreshChannelLevels(n > 1 ? -1 : i);
                                         app_->MarkModified();
                                     },
                                 .available = [this](int i) { return FindRowOutput(i) != nullptr; },
                                 .makesCurrent = false,
                                 .clamped = false,
                                 .ready = ready});
    // In reading order; the strip levels show only in strip mode, the band values only outside it.
    std::vector<int32_t> tabOrder = {ui::FrequencyText, ui::GainText, ui::QText, ui::PhaseText,
                                     ui::WidthText};
    // The strip texts have consecutive offsets, so the list is five band values, thirteen strip
    // levels and then the two master levels. Adding a value row means placing it here too, or the
    // Tab key will not reach it in reading order.
    for (int i = 0; i < 13; ++i)
        tabOrder.push_back(ui::Strip0LevelText + i);
    tabOrder.insert(tabOrder.end(), {ui::MasterVolumeText, ui::SecondLevelText});
    Kit().TabOrder(std::move(tabOrder));
    Kit().IfPresent().Value(ui::GainRange, 1, WithSetup([this](const ControlEvent& e) {
                                toolkit::SliderCtrl* s = gainRange_;
                                // The small addition guards the truncation below against a
                                // position that converts to just under a step. With a step of 6,
                                // 11.999 becomes 12.009 and is cut to 12; without it the same
                                // position would drop to 6.
                                double v = s->PositionToValue(e.value) + 0.01;
                                // A slider without a step counts in whole units, which also keeps
                                // the division below from dividing by zero.
                                const double step = s->GetStep() > 0 ? s->GetStep() : 1.0;
                                // The value is cut to a whole number of steps first and limited
                                // afterwards, so the range holds even if its ends are not
                                // multiples of the step.
                                v = std::clamp(std::trunc(v / step) * step, s->GetMin(), s->GetMax());
                                // The range is kept as a whole number in the view state, so a
                                // fraction left by a fractional step is lost here.
                                // RefreshGainRange and RefreshCurves run after the state is
                                // stored, as both are there to show it.
                                SetState(kGainRange, static_cast<int>(v));
                                RefreshGainRange();
                                RefreshCurves();
                            }));
    // A double click on the slider sets its default.
    Kit().DoubleClick(ui::GainRange, 1, WithOutput([this](const ControlEvent&) {
                          // Takes the same path as a drag of the slider, state first and then both
                          // refreshes, but with the slider's default value instead of a position.
                          SetState(kGainRange, static_cast<int>(gainRange_->GetDefaultValue()));
                          RefreshGainRange();
                          RefreshCurves();
                      }),
                      toolkit::kElementSlider);
}

// The output view's channel columns and the multiple selection.
void EqSettingsUI::BindChannelColumns() {
    // All these cells report to OnRowClick with their group and row. The event's detail carries
    // the mouse key flags there, which is how a click with Ctrl is told from a plain one. Buttons
    // and markers are multi-state elements and the others text lines, so the type has to be given
    // to match.
    for (int32_t group : {ui::Column0Edit, ui::Column0Name, ui::Column0Trim, ui::Column0Button,
                          ui::Column0Marker, ui::Column0Polarity})
        Kit().IfPresent().Click(
            group, 13,
            WithSetup([this, group](const ControlEvent& e) { OnRowClick(group, e.index, e.detail); }),
            {.type = group == ui::Column0Button || group == ui::Column0Marker ? toolkit::kElementMultiState
                                                                              : toolkit::kElementTextLine});
    for (int32_t group : {ui::Column0SwitchA, ui::Column0SwitchB})
        Kit().IfPresent().Click(group, 13, WithSetup([this, group](const ControlEvent& e) {
                                    OnRowClick(group, e.index, e.detail);
                                }));
    Kit().IfPresent().Click(
        ui::MultiSelect, 1, WithSetup([this](const ControlEvent&) {
            // The new value is the opposite of what the button shows. It is handed to
            // RefreshLinkButtons rather than set on the button here. Leaving multiple selection
            // reduces the selection to the current output, if there is one, so that several
            // outputs are not left selected in single mode.
            const int on = Kit().Optional<toolkit::MultiStateCtrl>(ui::MultiSelect)->GetState() ? 0 : 1;
            const int locked = SetRedrawLock(1);
            app_->RefreshLinkButtons(on);
            if (!on)
                if (OutputChannel* out = app_->GetCurrentOutput(0))
                    app_->SelectOnlyOutput(out->speakerCode, 1);
            // The result of the first SetRedrawLock call decides whether the lock is released
            // here. OnRowClick pairs the calls in the same way, and an early return between the
            // two would leave drawing locked.
            if (locked)
                SetRedrawLock(0);
        }));
}

// The channel strips: selection, switches and levels of every output.
void EqSettingsUI::BindChannelStrips() {
    Kit().IfPresent().Click(
        ui::StripSelectAll, 1, WithSetup([this](const ControlEvent&) {
            const int on = Kit().Optional<toolkit::MultiStateCtrl>(ui::StripSelectAll)->GetState() ? 0 : 1;
            Kit().Optional<toolkit::MultiStateCtrl>(ui::StripSelectAll)->SetState(on);
            // Strips whose button is disabled are passed over, so their flag keeps its value and
            // the button its look. The flag and the button are changed together because
            // SetOutputLevel is later given the flags, not the button states.
            for (int i = 0; i < 13; ++i)
                if (Kit().Optional<toolkit::MultiStateCtrl>(ui::Strip0Select + i)->IsEnabled()) {
                    channelSelected_[i] = on;
                    Kit().Optional<toolkit::MultiStateCtrl>(ui::Strip0Select + i)->SetState(on);
                }
        }));
    Kit().IfPresent().Click(
        ui::Strip0Select, 13, WithSetup([this](const ControlEvent& e) {
            channelSelected_[e.index] = channelSelected_[e.index] ? 0 : 1;
            if (Kit().Optional<toolkit::MultiStateCtrl>(ui::Strip0Select + e.index)->IsEnabled())
                Kit()
                    .Optional<toolkit::MultiStateCtrl>(ui::Strip0Select + e.index)
                    ->SetState(channelSelected_[e.index]);
            // Select All lights up by itself once as many strips are selected as can be selected,
            // and goes dark when one is taken out. With five selectable columns, four flags give
            // state 0 and five give state 1.
            int n = 0;
            for (int f : channelSelected_)
                n += f;
            Kit()
                .Optional<toolkit::MultiStateCtrl>(ui::StripSelectAll)
                ->SetState(n >= CountSelectableColumns() ? 1 : 0);
        }));
    for (int32_t group : {ui::Strip0SwitchA, ui::Strip0SwitchB})
        Kit().IfPresent().Click(group, 13, WithSetup([this, group](const ControlEvent& e) {
                                    // Both switches work on the output of the row, and a row
                                    // without one ignores the click. The new value is derived from
                                    // the output and not from the button, so the record decides
                                    // even if the two differ.
                                    OutputChannel* out = FindRowOutput(e.index);
                                    if (!out)
                                        return;
                                    if (group == ui::Strip0SwitchA)
                                        app_->SetOutputSwitchA(out, out->switchA ? 0 : 1, 1);
                                    else
                                        app_->SetOutputSwitchB(out, out->switchB ? 0 : 1, 1);
                                }));
    Kit().IfPresent().Button(ui::StripModeLevels, 1,
                             WithSetup([this](const ControlEvent&) { SetStripMode(stripMode_ ? 0 : 1); }),
                             {.caption = ui::StripModeLevelsCaption});
}

// Reset, copy, the analyzer and, in the floating editor, its own close and title row.
void EqSettingsUI::BindPushButtons() {
    Kit().IfPresent().Button(ui::ResetFlat, 1, WithSetup([this](const ControlEvent&) {
                                 // An answer of -1 leads to the question, message 96, and nothing
                                 // is reset in this handler. Any other value skips the question
                                 // and goes straight to the handler of the answer with kAnswerOk.
                                 // ClickFrontsLink uses the same pattern with message 91.
                                 if (app_->GetAskAnswer(app::kAskEqFlat) == -1)
                                     app_->ShowMessage(96, 0, 3, app_->MessageText(96));
                                 else
                                     app_->OnAnswerEqFlat(app::kAnswerOk, 0);
                             }),
                             {.caption = ui::ResetFlatCaption});
    if (!IsDocked()) {
        // The title row's drag handle shows no press: its press and release only mark where a
        // move of the editor starts and ends; a move with the left button held moves the editor.
        Kit().IfPresent().Button(ids::EqEditor::DragHandle, 1, {}, {.accept = [this](const ControlEvent& e) {
                                     // A press stores the point where the title row was grabbed
                                     // and a release stores (-1, -1). DragEditor takes a negative
                                     // x as no drag in progress, so both events must pass through
                                     // here.
                                     dragFrom_ = e.detail ? plat::Point{e.x, e.y} : plat::Point{-1, -1};
                                     return false;
                                 }});
        // This binding is made without IfPresent(), so the handle's presence is tested beforehand.
        if (Kit().Has(ids::EqEditor::DragHandle))
            Kit().MouseMove(ids::EqEditor::DragHandle, 1, [this](const ControlEvent& e) { DragEditor(e); });
        // Closing is not wrapped in WithSetup, so the editor can be closed when there is no setup
        // or position. The opening timer is stopped and its guard cleared before Close, so that
        // the timer does not fire for an editor that is already closed.
        Kit().IfPresent().Button(ids::EqEditor::Close, 1, [this](const ControlEvent&) {
            Kit().StopTimer(kOpeningTimer);
            openingGuard_ = 0;
            Close();
        });
        Kit().IfPresent().Button(ids::EqEditor::OpenEditor, 1,
                                 [this](const ControlEvent&) { app_->ShowEqEditor(); },
                                 {.caption = ids::EqEditor::OpenEditorCaption});
    }
    // The analyzer lies beside the floating editor: from the docked panel that editor opens
    // first, or the button would do nothing.
    Kit().IfPresent().Button(ui::OpenAnalyzer, 1,
                             [this](const ControlEvent&) {
                                 if (IsDocked())
                                     app_->ShowEqEditor();
                                 app_->ShowAnalyzerBesideEq();
                             },
                             {.caption = ui::OpenAnalyzerCaption});
    for (auto [copy, caption] :
         {std::pair{ui::CopyLeft, ui::CopyLeftCaption}, {ui::CopyRight, ui::CopyRightCaption}})
        Kit().IfPresent().Button(copy, 1, WithSetup([this, copy](const ControlEvent&) {
                                     // Both copy buttons share this handler, and the id passed
                                     // along is what tells the request which of the two was
                                     // clicked. Without a current output nothing is requested.
                                     if (app_->GetCurrentOutput(0))
                                         app_->RequestChannelCopy(app_->GetCurrentInputChannelEq(), Memory(),
                                                                  Kit().Id(copy), 1);
                                 }),
                                 {.caption = caption});
}

// A click on a section's width button has three outcomes. A section that is already of type 7 is
// only selected, another one is converted while the limit allows it, and beyond the limit a timed
// hint appears if the layout has a place for it.
void EqSettingsUI::ClickWidth(int section) {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    SectionRecord* s = Section(position, memory, section);
    if (!s)
        return;
    // This case comes before the count, so an existing width section can still be selected when
    // the limit is reached.
    if (s->type == 7) {
        SetState(kSelectedBand, section);
        SelectBand(section);
        RefreshBandValues(0);
    } else if (CountSectionsOfType(position, memory, 7) < kMaxWidthSections) {
        SetSectionType(position, memory, section, 7, AllPassHolder::Claim, Edit::Complete);
    } else if (Kit().Has(ui::TimedHint)) {
        Kit().Optional<toolkit::TextLineCtrl>(ui::TimedHint)->SetText(app_->LabelText(131));
        ShowHintText();
    }
}

// A click on an all-pass button selects the section, adds an all-pass or changes its type,
// depending on the button's state and the current band. State 0 means the section is no all-pass
// yet. The checks run from the harmless to the lasting: select and leave, refuse for the limit,
// show the phase, and only then change the section.
void EqSettingsUI::ClickAllPass(int section, int32_t button) {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int state = Kit().Optional<toolkit::MultiStateCtrl>(button)->GetState();
    // The first click on an all-pass section other than the selected one just selects it. Its type
    // changes with the next click, so a user can look at a section without altering it.
    if (section != Band() && state != 0) {
        SetState(kSelectedBand, section);
        SelectBand(section);
        RefreshCurves();
        RefreshBandValues(0);
        return;
    }
    // From state 1 the section gets type 6, from states 0 and 2 type 5. A new all-pass therefore
    // starts as type 5.
    const int type = state == 1 ? 6 : 5;
    // A section that is an all-pass already keeps the output holding it.
    const AllPassHolder holder = state == 1 || state == 2 ? AllPassHolder::Existing : AllPassHolder::Claim;
    // Both types share one limit. It is applied to Claim alone because changing an existing
    // all-pass from one type to the other leaves the count as it is: with eleven present, a click
    // in state 1 still goes through and one in state 0 gets the hint.
    const int n = CountSectionsOfType(position, memory, 5) + CountSectionsOfType(position, memory, 6);
    if (holder == AllPassHolder::Claim && n >= kMaxAllPassSections) {
        Kit().Optional<toolkit::TextLineCtrl>(ui::TimedHint)->SetText(app_->LabelText(176));
        ShowHintText();
        return;
    }
    // An all-pass leaves the magnitude flat and alters only the phase, so the first one would have
    // no visible effect with the phase curve hidden. The flag, its button and the two scale labels
    // are switched on together here, as in the ShowPhase handler. With an all-pass already
    // present, a user's choice to hide the phase is respected.
    if (n == 0 && !State(kShowPhase)) {
        SetState(kShowPhase, 1);
        Kit().Optional<toolkit::MultiStateCtrl>(ui::ShowPhase)->SetState(1);
        SetVisible(ui::PhaseTop, 1);
        SetVisible(ui::PhaseBottom, 1);
    }
    // The section type can be refused even below the limit. The result is tested so that the user
    // sees a hint rather than a click without effect.
    if (!SetSectionType(position, memory, section, type, holder, Edit::Complete)) {
        Kit().Optional<toolkit::TextLineCtrl>(ui::TimedHint)->SetText(app_->LabelText(132));
        ShowHintText();
    }
}

void EqSettingsUI::ClickBypass() {
    switch (View()) {
    case 0:
        if (InputEq* s = ActiveSource()) {
            s->switch1 = s->switch1 ? 0 : 1;
            // In the input view the button uses states 3 and 4 instead of 0 and 1: switch1 at 1
            // gives 3, and at 0 gives 4.
            Kit().Optional<toolkit::MultiStateCtrl>(ui::Bypass)->SetState(3 + (s->switch1 ? 0 : 1));
            SendSourceFlags();
        }
        break;
    case 1:
        if (MemoryPreset* p = CurrentPreset()) {
            p->enabled = p->enabled ? 0 : 1;
            // The button means bypass while the field means enabled, so the state is the opposite:
            // a curve that is switched on shows 0. The unit receives the field itself, not the
            // button's state.
            Kit().Optional<toolkit::MultiStateCtrl>(ui::Bypass)->SetState(p->enabled ? 0 : 1);
            unit::SendOn(*app_, unit::JobWriteMasterCurveSwitch, Memory(), p->enabled);
        }
        break;
    case 2:
        SetEqBypass(app_->GetCurrentInputChannelEq(), Memory(), -1, Edit::Complete);
        break;
    default:
        break;
    }
}

void EqSettingsUI::ClickFrontsLink() {
    InputEq* first = FirstSource();
    if (!first)
        return;
    // Unlinking takes effect at once. Only linking goes through the question below.
    if (first->switch3) {
        SetFrontsLink(0);
        return;
    }
    if (app_->GetAskAnswer(app::kAskFrontsLink) == -1)
        app_->ShowMessage(91, 0, 3, app_->MessageText(91));
    else
        app_->OnAnswerFrontsLink(app::kAnswerOk, 0);
}

// A value of the selected band: the one the keys step once its text was opened. Every edit needs a
// setup and a position; the band's setters keep its limits.
void EqSettingsUI::BindBandValue(int32_t text, int32_t slider, const char* format, double boxStep,
                                 std::function<void(double)> set,
                                 std::optional<double> (EqSettingsUI::*opensWith)()) {
    // Joins a slider, its text and the shared edit box for one band value. The setter is moved
    // into a closure that drops the row index, as there is one row. Reading comes in two forms:
    // get returns a plain number for the slider's value, while open can also answer that there is
    // nothing to edit. The limits are left to the band's setters, hence clamped is off.
    Kit().IfPresent().ValueEdit(
        text, 1,
        {.slider = slider,
         .box = ui::ValueEdit,
         .boxStep = boxStep,
         .format = format,
         .get = [this, slider](int) { return CurrentValueOf(slider); },
         .set = [set = std::move(set)](int, double v) { set(v); },
         .clamped = false,
         .open = [this, opensWith](int) { return (this->*opensWith)(); },
         .ready = [this](int) { return app_ && Model() && app_->GetCurrentInputChannelEq(); }});
}

// The band's values as the edit box opens with them; none where the band has none.
std::optional<double> EqSettingsUI::FrequencyToEdit() {
    // A hidden slider means the selected band has no such value, so the box gets none. The other
    // four functions of this kind start from the same test.
    if (!frequency_->IsVisible())
        return std::nullopt;
    if (View() != 2) {
        auto [curve, section] = CurveBandOfView();
        // The low-frequency section takes precedence over the curve, because for its band
        // CurveBandOfView returns both. With neither present the box opens at 0.
        return section ? section->section.frequency : curve ? curve->GetBandFrequency(Band()) : 0.0;
    }
    const SelectedSection sel = SelectedOutputSection();
    // In a FIR memory the bands from 7 on belong to the curve, whose own numbering starts at 0, so
    // band 9 of the editor is curve band 2.
    if (sel.curveBand && sel.slot->curve)
        return sel.slot->curve->GetBandFrequency(Band() - 7);
    // While the setup's all-pass switch is on, the frequency of an all-pass section is not open to
    // editing. DragPoint keeps to the same rule by putting such a point back in place.
    if (sel.section && !((sel.section->type == 5 || sel.section->type == 6) && Model()->allPassEnabled))
        return sel.section->frequency;
    return std::nullopt;
}

std::optional<double> EqSettingsUI::GainToEdit() {
    if (!gain_->IsVisible())
        return std::nullopt;
    const int b = Band();
    if (View() == 2) {
        const SelectedSection sel = SelectedOutputSection();
        // The order of the tests matters: a FIR curve band comes first, then the graphic
        // equaliser, then the section. SelectedOutputSection returns a section even for a curve
        // band, so testing the section first would show the gain of the wrong band.
        return sel.curveBand && sel.slot->curve ? sel.slot->curve->GetBandGain(b - 7, 0)
               : GraphicMode()                  ? sel.slot->graphic->bands[std::clamp(b, 0, 30)].gain
               : sel.section                    ? sel.section->gain
                                                : 0.0;
    }
    // The graphic equaliser has 31 bands, and the selected band is limited to 0 to 30 before it is
    // used as an index, since the view state may still hold a number from another view or mode.
    if (GraphicMode())
        return View() == 0 ? (InputGraphic() ? InputGraphic()->bands[std::clamp(b, 0, 30)].gain : 0.0)
                           : CurrentPreset()->masterGraphic->bands[std::clamp(b, 0, 30)].gain;
    auto [curve, section] = CurveBandOfView();
    return section ? section->section.gain : curve ? curve->GetBandGain(b, 0) : 0.0;
}

std::optional<double> EqSettingsUI::PhaseToEdit() {
    const SelectedSection sel = SelectedOutputSection();
    // Phase exists only for sections of the output view, so the view is tested as well as the
    // slider. WidthToEdit applies the same three conditions.
    if (!phase_->IsVisible() || View() != 2 || !sel.section)
        return std::nullopt;
    return sel.section->phase;
}

std::optional<double> EqSettingsUI::QToEdit() {
    if (!q_->IsVisible())
        return std::nullopt;
    if (View() == 2) {
        const SelectedSection sel = SelectedOutputSection();
        // The curve band is tested before the section, as in GainToEdit, because a section is
        // returned in both cases.
        return sel.curveBand && sel.slot->curve ? sel.slot->curve->GetBandQ(Band() - 7)
               : sel.section                    ? sel.section->q
                                                : 0.0;
    }
    auto [curve, section] = CurveBandOfView();
    return section ? section->section.q : curve ? curve->GetBandQ(Band()) : 0.0;
}

std::optional<double> EqSettingsUI::WidthToEdit() {
    const SelectedSection sel = SelectedOutputSection();
    if (!width_->IsVisible() || View() != 2 || !sel.section)
        return std::nullopt;
    return sel.section->bandwidth;
}

// The output view's selected section (the last one for a band past them) and whether the band
// is one of a FIR memory's curve bands.
EqSettingsUI::SelectedSection EqSettingsUI::SelectedOutputSection() const {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int b = Band();
    // Bands past the last section are limited to it so that the lookup stays within the sections;
    // curveBand then tells callers that the section is not the one meant. The slot is null without
    // a position, and callers read it untested, relying on the ready condition of BindBandValue.
    return {Section(position, memory, std::min(b, kSections - 1)),
            position ? &position->slots[memory] : nullptr, IsFirMode(memory) && b > 6};
}

// The curve of the input or master view and, for its low-frequency band, that section.
std::pair<PeqCurve*, EqSection*> EqSettingsUI::CurveBandOfView() const {
    // The low-frequency section is band 9 in the input view and band 5 in the master view.
    // DragPoint and PointStep hold the same two numbers, so they must change together. Any view
    // other than 0 is treated as the master view here, which is why callers deal with view 2
    // before they ask.
    const int b = Band();
    if (View() == 0)
        return {InputCurve(), b == 9 ? InputSection() : nullptr};
    MemoryPreset* p = CurrentPreset();
    return {p ? p->masterCurve.get() : nullptr, b == 5 && p ? p->masterSection.get() : nullptr};
}

void EqSettingsUI::OnRowClick(int32_t group, int index, int32_t keys) {
    OutputChannel* out = app_->FindOutputChannel(index);
    const int memory = Memory();
    // Row clicks count only in the output view or in strip mode. The groups with an action of
    // their own are handled first, and what remains (name, trim, button and marker) selects the
    // output.
    if (View() == 2 || stripMode_) {
        if (group == ui::Column0Edit) {
            // Only an output that is selected and not off in this memory can become the current
            // one. A click on the edit cell of another row is ignored and does not select it.
            if (out && out->selected && !out->blocks[memory].off)
                app_->SetCurrentOutput(out->speakerCode, 1);
        } else if (group == ui::Column0SwitchA) {
            if (out)
                app_->SetOutputSwitchA(out, out->switchA ? 0 : 1, 1);
        } else if (group == ui::Column0SwitchB) {
            if (out)
                app_->SetOutputSwitchB(out, out->switchB ? 0 : 1, 1);
        } else if (group == ui::Column0Polarity) {
            if (out) {
                const int locked = SetRedrawLock(1);
                app_->ToggleOutputPolarity(out, memory);
                if (locked)
                    SetRedrawLock(0);
            }
        } else if (rowKeysActive_ && Kit().Has(ui::MultiSelect) && out) {
            // Selecting can redraw many cells, so drawing is locked around it. With Ctrl or the
            // multiple selection button the clicked output is added or taken out and the others
            // stay; a plain click leaves it as the only one selected.
            const int locked = SetRedrawLock(1);
            if ((keys & kMouseCtrl) ||
                Kit().Optional<toolkit::MultiStateCtrl>(ui::MultiSelect)->GetState() != 0) {
                app_->ToggleOutputSelection(out->speakerCode, 1);
                app_->RefreshLinkButtons(-1);
            } else {
                app_->SelectOnlyOutput(out->speakerCode, 1);
            }
            if (locked)
                SetRedrawLock(0);
        }
    }
}

// ---- point sets ----

// The point sets of the three views: a drag moves a band, a wheel notch or a drag with Ctrl steps
// its Q, a double click resets it. A point set takes these only while its view is shown.
void EqSettingsUI::BindPointSets() {
    const std::pair<int32_t, int> sets[] = {
        {ui::InputPoints, 0}, {ui::MasterPoints, 1}, {ui::OutputPoints, 2}};
    for (auto [points, view] : sets) {
        Kit().PointDrag(points, 1, [this, view](const ControlEvent& e) {
            // The view and the setup are tested here, while the position is left to DragPoint,
            // which needs it only for the output view.
            if (view == View() && app_ && Model())
                DragPoint(e.detail, e.pointX, e.pointY, e.keys);
        });
        Kit().PointWheel(points, 1, [this, view](const ControlEvent& e) {
            if (!app_ || !Model() || (view == 2 && !app_->GetCurrentInputChannelEq()))
                return;
            PointStep(view, e.detail, e.value > 0 ? 1 : -1, true);
        });
        Kit().DoubleClick(points, 1, WithOutput([this](const ControlEvent& e) { ResetBand(e.detail); }),
                          toolkit::kElementCtrlPoints);
    }
    // Selection events with value 0 are ignored, so the band stays selected until another point
    // takes over.
    Kit().EveryPointSelect([this](const ControlEvent& e) {
        if (e.value != 0)
            SelectPoint(e.detail);
    });
}

// Double clicks need a setup and an output to edit.
app::ControlHandler EqSettingsUI::WithOutput(app::ControlHandler handler) {
    return [this, handler = std::move(handler)](const ControlEvent& e) {
        if (app_ && Model() && app_->GetCurrentOutput(0) && app_->GetCurrentInputChannelEq())
            handler(e);
    };
}

// Applies one drag event to the point's band. The pointer position goes to the point control first
// and comes back as frequency and gain, which are then limited and stored in whatever the view
// edits: graphic band, low-frequency section, curve band or output section. The input and master
// views refresh here and return; the output view hands over to the functions that move its bands.
void EqSettingsUI::DragPoint(int32_t index, double x, double y, int32_t keys) {
    const int v = View();
    toolkit::CtrlPointsCtrl* points = ViewPoints();
    SetState(kSelectedBand, index);
    if (keys & kMouseCtrl) {
        // With Ctrl held the point stays where it is, and each drag event changes Q by one step.
        // The direction comes from comparing the pointer's height with the point's, so it turns
        // when the pointer crosses the point.
        PointStep(v, index, y >= points->GetPointNormY(index) ? 1 : -1, false);
        return;
    }
    // The control translates the pointer position into chart units, and reading the point back
    // gives the frequency and the gain. Reading before this call would return the values from
    // before the move.
    points->SetPointFromPosition(index, x, y);
    double f = points->GetPointX(index);
    const double g = points->GetPointY(index);
    if (v == 0 || v == 1) {
        const int lf = v == 0 ? 9 : 5;
        if (GraphicMode()) {
            // Graphic bands have fixed frequencies, so only the vertical part of the drag is used.
            SetGraphicBandGain(index, g);
        } else if (index == lf) {
            EqSection* s = v == 0 ? InputSection() : CurrentPreset()->masterSection.get();
            if (s) {
                s->SetFrequencyGain(f, g);
                SendLfSection(s, Memory());
            }
        } else if (v == 0) {
            if (PeqCurve* curve = InputCurve()) {
                // Input 5 ignores the horizontal part of the drag and keeps 100 as the frequency.
                // For the other inputs the frequency is held between the neighbouring points so
                // that bands cannot change places.
                if (Input() == 5)
                    f = 100.0;
                else
                    app_->ClampBetweenNeighbours(points, 9, index, 0, &f);
                curve->SetBandFrequencyGain(index, f, g, 0, 0);
            }
        } else if (index < 5) {
            // Keeps the five master bands in ascending order. Band 2 stays between points 1 and 3,
            // while bands 0 and 4 have a neighbour on one side only. Without this a band could
            // pass its neighbour and the point numbers would no longer follow the frequency.
            if (index > 0)
                f = std::max(f, points->GetPointX(index - 1));
            if (index < 4)
                f = std::min(f, points->GetPointX(index + 1));
            CurrentPreset()->masterCurve->SetBandFrequencyGain(index, f, g, 0, 0);
        }
        // While the fronts are linked (switch3 of source 0), the other inputs take over the curve
        // and the low-frequency section of the edited one after each move. The edited input is
        // skipped, since it is the origin of the copy.
        if (v == 0 && !GraphicMode()) {
            InputEq* s = ActiveSource();
            if (s && ActiveSourceIndex() == 0 && s->switch3)
                for (int i = 0; i < InputEq::kInputs; ++i)
                    if (i != Input()) {
                        s->inputCurves[i]->CopyBandsFrom(s->inputCurves[Input()].get(), 0);
                        s->sections[i]->CopyFrom(s->sections[Input()].get());
                    }
        }
        app_->MarkModified();
        RefreshBandValues(0);
        RefreshCurves();
        return;
    }
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    if (!position)
        return;
    // In a FIR memory points 7 and above are curve bands, counted from 0 after subtracting 7. This
    // has to come before the section lookup, which would otherwise be asked for a section by a
    // curve band's number.
    if (IsFirMode(memory) && index > 6) {
        MoveCurveBand(index - 7, f, g, CurveGain::OnCurve);
        return;
    }
    if (GraphicMode()) {
        SetGraphicBandGain(index, g);
        return;
    }
    SectionRecord* s = Section(position, memory, index);
    if (!s)
        return; // a point without a section moves nothing
    // The control has already moved the point above, so it has to be put back: to the section's
    // stored frequency at the level of -6. The section itself is not changed.
    if (Model()->allPassEnabled && (s->type == 5 || s->type == 6)) {
        points->SetPoint(index, s->frequency, -6.0);
        return;
    }
    // Every move takes the gain step from where the point was last drawn; a notch or an
    // all-pass point is drawn at a fixed level, so only its frequency follows the pointer.
    const double step = (s->type == 7 || s->type == 5 || s->type == 6) ? 0.0 : g - PointLevel(index);
    // The frequency is passed as an absolute value and the gain as a difference. A point drawn at
    // 2.0 and dragged to 3.5 gives a step of 1.5.
    MoveSection(index, f, step);
}

// Changes the Q of a point's band by one step up or down, for the wheel and for a drag with Ctrl.
// The input and master views are finished in the first block; the output view goes to its own
// functions. The wheel flag matters only for output sections, where a notch moves Q by 0.1 and a
// drag event by 1.
void EqSettingsUI::PointStep(int v, int point, int dir, bool wheel) {
    if (v == 0 || v == 1) {
        const int lf = v == 0 ? 9 : 5;
        if (point == lf) {
            EqSection* s = v == 0 ? InputSection() : CurrentPreset()->masterSection.get();
            if (!s)
                return;
            // The low-frequency section takes a whole step, so a Q of 3 becomes 4 or 2. It is then
            // written to the unit here, addressed by source and input in the input view and by
            // memory in the master view.
            s->SetQ(s->section.q + dir);
            if (v == 0)
                unit::WriteOn(*app_, unit::JobWriteInputSection, 0, ActiveSourceIndex(), Input(), s);
            else
                unit::Write(*app_, unit::JobWriteMasterSection, s, Memory());
        } else {
            PeqCurve* curve = v == 0 ? InputCurve() : CurrentPreset()->masterCurve.get();
            if (curve)
                curve->AdjustBandQ(point, dir);
        }
        app_->MarkModified();
        RefreshBandValues(0);
        RefreshCurves();
        return;
    }
    // Point 8 of a FIR memory adjusts curve band 1. In graphic mode the other points have no Q,
    // and the step is ignored.
    if (IsFirMode(Memory()) && point > 6)
        AdjustCurveBandQ(point - 7, dir);
    else if (!GraphicMode())
        AdjustSectionQ(point, wheel ? 0.1 * dir : dir);
}

// Makes a point's band the selected one. Choosing the same band again returns at once, which
// spares the refresh and the flash of the curve.
void EqSettingsUI::SelectPoint(int32_t index) {
    if (index == Band() || !app_)
        return;
    SetState(kSelectedBand, index);
    RefreshBandValues(0);
    // The values are refreshed first because the new band may have other sliders. If the value the
    // keys were stepping is no longer shown, they move to the frequency, or to the gain if that is
    // hidden too; with neither visible the current value stays.
    if (!BandSliderShown(Kit().Current())) {
        if (frequency_->IsVisible())
            Kit().MakeCurrent(ui::FrequencyText);
        else if (gain_->IsVisible())
            Kit().MakeCurrent(ui::GainText);
    }
    FlashResponseSeries();
}

// The title row follows the pointer while held, kept on the screen.
void EqSettingsUI::DragEditor(const ControlEvent& e) {
    // The key flags must equal the left button alone. With Ctrl also held they are 1 + 8 = 9 and
    // the editor does not move.
    if (dragFrom_.x < 0 || e.keys != 1)
        return;
    // The distance is measured from the point where the row was grabbed, and that point is not
    // updated during the move, so the same spot of the title row stays under the pointer.
    const plat::Point to = app::ClampedDragPositionOnScreen(GetRect(1), e.x - dragFrom_.x, e.y - dragFrom_.y);
    Move(static_cast<float>(to.x), static_cast<float>(to.y));
    // Records that the user chose this place, so that the position can be told from one set by the
    // program.
    placedBy_ = Placement::ByUser;
}

// Adds nothing to the base class. The commands of the input menu are bound in BindSourceControls.
int EqSettingsUI::OnMenuCommand(uint32_t command) {
    return DockedPanelUI::OnMenuCommand(command);
}

void EqSettingsUI::ShowInputMenu() {
    InputEq* first = FirstSource();
    if (!first || !app_)
        return;
    // The menu of the six inputs, the unusable ones greyed and the shown one checked.
    plat::Menu menu;
    // If the menu resource cannot be loaded, no menu appears and the selected input stays as it
    // is.
    if (!app::LoadMenuResource(kInputMenu, nullptr, &menu))
        return;
    // Takes the entry with id 0x85FF out before the menu is shown. It lies outside the six input
    // ids that are bound to a handler.
    menu.Remove(kInputMenuFirst + 0xFF);
    for (int i = 0; i < 6; ++i) {
        const uint32_t id = kInputMenuFirst + static_cast<uint32_t>(i);
        // Greys the inputs that selectInput would refuse, so the menu and the handler follow the
        // same field.
        menu.SetGreyed(id, !first->inputs[i].used);
        menu.SetChecked(id, i == Input());
    }
    // The menu opens at the lower edge of the first input name, five units to its left, with both
    // coordinates rounded up: an x of 100.2 gives 96. The application's window is named as the
    // owner, so the chosen command is sent there.
    const plat::RectF r = Kit().Optional<toolkit::TextLineCtrl>(kInputName)->GetRect(1);
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, static_cast<int32_t>(std::ceil(r.x - 5)),
                         static_cast<int32_t>(std::ceil(r.y + r.height)), app_->GetHwnd());
}

} // namespace eqpanel
