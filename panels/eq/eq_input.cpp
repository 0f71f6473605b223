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
using app::ControlEvent;

namespace {

constexpr int32_t kMouseCtrl = 8;
constexpr int kMaxWidthSections = 3;
constexpr int kMaxAllPassSections = 11;
constexpr uint32_t kInputMenuFirst = 0x8500;
constexpr int32_t kInputMenu = 141;

bool InRowGroup(int32_t offset) {
    const int32_t group = offset & ~0xFF;
    const int index = offset & 0xFF;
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

// A caption lies over its button and passes its clicks on, but not while the button is disabled.
app::ControlHandler EqSettingsUI::OnlyWhenEnabled(int32_t first, app::ControlHandler handler) {
    return [this, first, handler = std::move(handler)](const ControlEvent& e) {
        if (Any(first + e.index)->IsEnabled())
            handler(e);
    };
}

// Only what the frame holds is bound: the floating editor lacks the rows and strips.
void EqSettingsUI::BindClick(int32_t offset, int count, app::ControlHandler handler, int32_t type) {
    if (Exists(offset))
        Kit().Click(offset, count, std::move(handler), type);
}

void EqSettingsUI::BindButton(int32_t offset, int count, app::ControlHandler handler,
                              app::ButtonOptions options) {
    if (!Exists(offset))
        return;
    if (options.caption && !Exists(options.caption))
        options = app::ButtonOptions{.anyRelease = options.anyRelease};
    if (options.caption)
        handler = OnlyWhenEnabled(offset, std::move(handler));
    Kit().Button(offset, count, std::move(handler), options);
}

void EqSettingsUI::BindValue(int32_t offset, int count, app::ControlHandler handler) {
    if (Exists(offset))
        Kit().Value(offset, count, std::move(handler));
}

void EqSettingsUI::BindText(int32_t offset, int count, app::ControlHandler handler) {
    if (Exists(offset))
        Kit().Text(offset, count, std::move(handler));
}

// A click row whose caption (a text line over the control) clicks as the control does.
void EqSettingsUI::BindClickWithCaption(int32_t offset, int32_t caption, int count,
                                        app::ControlHandler handler) {
    BindClick(offset, count, handler);
    if (caption && Exists(offset) && Exists(caption)) {
        BindClick(caption, count, OnlyWhenEnabled(offset, handler), toolkit::kElementTextLine);
        Kit().Captions(offset, caption, count);
    }
}

// Labels, buttons without an action of their own and sliders' tracks still carry their captions.
void EqSettingsUI::FollowCaption(int32_t offset, int32_t caption, int count) {
    if (!Exists(offset) || !Exists(caption))
        return;
    // Bound by their own type first: a track is a picture, not a text line.
    for (int i = 0; i < count; ++i)
        Any(caption + i);
    Kit().Captions(offset, caption, count);
}

// Edits need a setup and a position to edit.
app::ControlHandler EqSettingsUI::WithSetup(app::ControlHandler handler) {
    return [this, handler = std::move(handler)](const ControlEvent& e) {
        if (app_ && Model() && app_->GetCurrentInputChannelEq())
            handler(e);
    };
}

void EqSettingsUI::BindControls() {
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
    BindClickWithCaption(ui::EqEnable, ui::EqEnableCaption, 1, WithSetup([this](const ControlEvent&) {
                             MemoryPreset* p = CurrentPreset();
                             if (!p)
                                 return;
                             p->eqEnable = p->eqEnable ? 0 : 1;
                             M(ui::EqEnable)->SetState(p->eqEnable);
                             Send(198, Memory(), nullptr, p->eqEnable, &p->eqMode);
                             app_->MarkModified();
                         }));
    // A section this unit or layout lacks is shown disabled and takes no click.
    for (auto [first, caption, count] : {std::tuple{kSectionButton, ui::Section0Caption, kSections},
                                         {kFirSectionButton, ui::FirSection0Caption, 3}})
        BindClickWithCaption(first, caption, count, WithSetup([this, first](const ControlEvent& e) {
                                 if (M(first + e.index)->IsEnabled())
                                     SetSectionEnabled(app_->GetCurrentInputChannelEq(), Memory(), e.index,
                                                       -1, Edit::Complete);
                             }));
    BindClickWithCaption(ui::FirRoleAllPass, ui::FirRoleAllPassCaption, 1,
                         WithSetup([this](const ControlEvent&) { ClickRoleAllPass(); }));
    BindClickWithCaption(ui::FirLastBand, ui::FirLastBandCaption, 1,
                         WithSetup([this](const ControlEvent&) { SetLastCurveBandEnabled(Memory(), -1); }));
}

void EqSettingsUI::ClickRoleAllPass() {
    const int r = GetSelectedRoleIndex();
    if (r < 0)
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    SetSectionEnabled(position, memory, r, -1, Edit::Complete);
    if (M(ui::FirRoleAllPass)->GetState() == 0) {
        OutputChannel* current = app_->GetCurrentOutput(0);
        OutputChannel* partner =
            position->slots[memory].linkFlag ? app_->FindStereoPartner(current) : nullptr;
        for (OutputChannel* out : {current, partner})
            if (out) {
                OutputMemoryBlock& b = out->blocks[memory];
                b.allPassB = b.allPassA;
                b.allPassA = -1;
            }
    }
    if (SectionRecord* s = Section(position, memory, r); s && s->enabled)
        SetSectionType(position, memory, r, s->type, AllPassHolder::Existing, Edit::Complete);
}

// The type buttons below the section buttons: bell, width and all-pass, IIR and FIR.
void EqSettingsUI::BindTypeButtons() {
    for (int32_t group : {kBellType, kFirBellType})
        BindClick(group + 1, group == kBellType ? 11 : 2, WithSetup([this](const ControlEvent& e) {
                      SetSectionType(app_->GetCurrentInputChannelEq(), Memory(), e.index + 1, 2,
                                     AllPassHolder::Claim, Edit::Complete);
                  }));
    for (auto [button, caption, type] : {std::tuple{ui::FirAllPass1, ui::FirAllPass1Caption, 5},
                                         {ui::FirAllPass2, ui::FirAllPass2Caption, 6}})
        BindClickWithCaption(button, caption, 1, WithSetup([this, type](const ControlEvent&) {
                                 const int r = GetSelectedRoleIndex();
                                 if (r >= 0)
                                     SetSectionType(app_->GetCurrentInputChannelEq(), Memory(), r, type,
                                                    AllPassHolder::Existing, Edit::Complete);
                             }));
    for (int32_t group : {kWidthType, kFirWidthType})
        BindClick(group + 1, group == kWidthType ? 11 : 2,
                  WithSetup([this](const ControlEvent& e) { ClickWidth(e.index + 1); }));
    for (int32_t group : {kAllPassType, kFirAllPassType})
        BindClick(group + 1, group == kAllPassType ? 11 : 2, WithSetup([this, group](const ControlEvent& e) {
                      ClickAllPass(e.index + 1, group + e.index + 1);
                  }));
    // The marker lies over the selected band's type button and stands for its all-pass button.
    BindClick(ui::TypeMarker, 1, WithSetup([this](const ControlEvent&) {
                  const int b = Band();
                  for (int32_t group : {kAllPassType, kFirAllPassType}) {
                      toolkit::MultiStateCtrl* button = M(group + b);
                      if (button->HasElement() && button->IsVisible() && button->GetState() > 0) {
                          ClickAllPass(b, group + b);
                          return;
                      }
                  }
              }));
}

// The view buttons, the curve toggles and the view's own switches.
void EqSettingsUI::BindViewToggles() {
    BindClickWithCaption(kViewButton, ui::ViewInputCaption, 3,
                         WithSetup([this](const ControlEvent& e) { SetView(e.index); }));
    auto toggle = [this](EqViewState flag, int32_t button) {
        SetState(flag, State(flag) ? 0 : 1);
        M(button)->SetState(State(flag));
    };
    BindClickWithCaption(ui::ShowEq, ui::ShowEqCaption, 1, WithSetup([this, toggle](const ControlEvent&) {
                             toggle(kShowEq, ui::ShowEq);
                             RefreshCurves();
                         }));
    BindClickWithCaption(ui::ShowCrossover, ui::ShowCrossoverCaption, 1,
                         WithSetup([this, toggle](const ControlEvent&) {
                             toggle(kShowCrossover, ui::ShowCrossover);
                             RefreshCurves();
                         }));
    BindClickWithCaption(ui::ShowPhase, ui::ShowPhaseCaption, 1,
                         WithSetup([this, toggle](const ControlEvent&) {
                             toggle(kShowPhase, ui::ShowPhase);
                             SetVisible(ui::PhaseTop, State(kShowPhase));
                             SetVisible(ui::PhaseBottom, State(kShowPhase));
                             RefreshCurves();
                         }));
    BindClickWithCaption(ui::ShowTotal, ui::ShowTotalCaption, 1,
                         WithSetup([this, toggle](const ControlEvent&) {
                             toggle(kShowTotal, ui::ShowTotal);
                             const int on = State(kShowTotal);
                             SetEnabledState(ui::ShowEq, !on, on ? 2 : State(kShowEq));
                             SetEnabledState(ui::ShowCrossover, !on, on ? 2 : State(kShowCrossover));
                             RefreshCurves();
                         }));
    BindClickWithCaption(ui::Bypass, ui::BypassCaption, 1,
                         WithSetup([this](const ControlEvent&) { ClickBypass(); }));
    BindClickWithCaption(ui::FirCurveOn, ui::FirCurveOnCaption, 1, WithSetup([this](const ControlEvent&) {
                             if (View() == 2)
                                 SetCurveEnabled(app_->GetCurrentInputChannelEq(), Memory(), -1,
                                                 Edit::Complete);
                         }));
    BindClickWithCaption(ui::EqLink, ui::EqLinkCaption, 1, WithSetup([this](const ControlEvent&) {
                             app_->RequestEqLink(app_->GetCurrentInputChannelEq(), Memory(), -1, 1);
                         }));
    BindClickWithCaption(ui::GlobalEq1, ui::GlobalEq1Caption, 2, WithSetup([this](const ControlEvent& e) {
                             if (!Has(ui::GlobalEq1) || !Has(ui::GlobalEq2) ||
                                 !M(ui::GlobalEq1)->IsEnabled() || !M(ui::GlobalEq2)->IsEnabled())
                                 return;
                             const int value = e.index;
                             app_->SetEqSwitch(value);
                             M(ui::GlobalEq1)->SetState(value == 0 ? 1 : 0);
                             M(ui::GlobalEq2)->SetState(value == 0 ? 0 : 1);
                         }));
}

// The input view's sources, inputs and their switches.
void EqSettingsUI::BindSourceControls() {
    for (int32_t flag : {ui::SourceFlag2, ui::SourceFlag3})
        BindClick(flag, 1, WithSetup([this, flag](const ControlEvent&) {
                      InputEq* s = ActiveSource();
                      if (View() != 0 || !s)
                          return;
                      int& f = flag == ui::SourceFlag2 ? s->switch2 : s->allPassSwitch;
                      f = f ? 0 : 1;
                      M(flag)->SetState(f ? 0 : 1);
                      SendSourceFlags();
                  }));
    BindClickWithCaption(ui::InputMode0, ui::InputMode0Caption, 3, WithSetup([this](const ControlEvent& e) {
                             SetSourceInputMode(ActiveSource(), e.index * 3);
                         }));
    BindClickWithCaption(ui::FrontsLinkLeft, ui::FrontsLinkLeftCaption, 1,
                         WithSetup([this](const ControlEvent&) { ClickFrontsLink(); }));
    auto selectInput = [this](int input) {
        InputEq* first = FirstSource();
        if (input != Input() && first && first->inputs[input].used) {
            SetState(kSelectedInput, input);
            Refresh();
        }
    };
    BindClick(kInputName, 6, WithSetup([selectInput](const ControlEvent& e) { selectInput(e.index); }),
              toolkit::kElementTextLine);
    Kit().Command(kInputMenuFirst, 6, [selectInput](const ControlEvent& e) { selectInput(e.index); });
    // A source's name lies over its sensitivity button and is the button's caption while the
    // button shows; a source without one is made active by its name alone.
    BindClick(ui::Source0Name, 4, WithSetup([this](const ControlEvent& e) {
                  SetupModel* m = Model();
                  if (M(ui::Source0 + e.index)->IsVisible())
                      return;
                  if (View() == 0 && !stripMode_ && m->sources[e.index] && m->sources[e.index]->available)
                      app_->SetActiveSource(e.index, 0);
              }),
              toolkit::kElementTextLine);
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
    BindButton(ui::Source0, 4, WithSetup([this, openSensitivity](const ControlEvent& e) {
                   if (M(ui::Source0 + e.index)->IsVisible())
                       openSensitivity(e.index);
               }),
               {.caption = ui::Source0Name});
    BindButton(ui::OpenSensitivity, 1, WithSetup([this, openSensitivity](const ControlEvent&) {
                   openSensitivity(ActiveSourceIndex());
               }));
    BindButton(ui::OpenFlattener, 1, WithSetup([this](const ControlEvent&) { app_->ShowFlattener(1); }),
               {.caption = ui::OpenFlattenerCaption});
    BindButton(ui::InputMenu, 1, WithSetup([this](const ControlEvent&) { ShowInputMenu(); }),
               {.caption = ui::InputMenuCaption});
}

// Captions of labels and indicators, the sliders' tracks and the value rows' captions.
void EqSettingsUI::BindCaptions() {
    FollowCaption(ui::GainIndicator, ui::GainIndicatorCaption);
    FollowCaption(ui::PhaseIndicator, ui::PhaseIndicatorCaption);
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
            FollowCaption(offset, caption);
    // A slider rides a track picture of its own, shown only with it: a row whose slider a band
    // type hides showed an empty track.
    FollowCaption(ui::Strip0Level, ui::Strip0LevelSlot, 13);
    for (auto [slider, track] : {std::pair{ui::Frequency, ui::FrequencySlot},
                                 {ui::Gain, ui::GainSlot},
                                 {ui::Q, ui::QSlot},
                                 {ui::Phase, ui::PhaseSlot},
                                 {ui::Width, ui::WidthSlot},
                                 {ui::GainRange, ui::GainRangeSlot}})
        FollowCaption(slider, track);
    if (IsDocked())
        for (auto [slider, track] :
             {std::pair{ui::MasterVolume, ui::MasterVolumeSlot}, {ui::SecondLevel, ui::SecondLevelSlot}})
            FollowCaption(slider, track);
    for (auto [slider, text, caption] : {std::tuple{ui::Frequency, ui::FrequencyText, ui::FrequencyCaption},
                                         {ui::Gain, ui::GainText, ui::GainCaption},
                                         {ui::Q, ui::QText, ui::QCaption},
                                         {ui::Phase, ui::PhaseText, ui::PhaseCaption},
                                         {ui::Width, ui::WidthText, ui::WidthCaption}})
        if (Exists(slider) && Exists(text) && Exists(caption))
            valueRows_.push_back({slider, text, caption});
}

// The band's value sliders and texts, the gain range and the master levels.
void EqSettingsUI::BindValueControls() {
    // Value texts open the in-place edit box; sliders' positions are turned into values by the
    // slider's own scale.
    for (const ValueField& f : fields_) {
        BindClick(f.text, 1, WithSetup([this, text = f.text](const ControlEvent&) { OpenValueEdit(text); }),
                  toolkit::kElementTextLine);
        BindValue(f.slider, 1, WithSetup([this, slider = f.slider, set = f.set](const ControlEvent& e) {
                      set(S(slider)->PositionToValue(e.value));
                  }));
    }
    // In reading order; the strip levels show only in strip mode, the band values only outside it.
    std::vector<int32_t> tabOrder = {ui::FrequencyText, ui::GainText, ui::QText, ui::PhaseText,
                                     ui::WidthText};
    for (int i = 0; i < 13; ++i)
        tabOrder.push_back(ui::Strip0LevelText + i);
    tabOrder.insert(tabOrder.end(), {ui::MasterVolumeText, ui::SecondLevelText});
    Kit().TabOrder(std::move(tabOrder));
    BindValue(ui::GainRange, 1, WithSetup([this](const ControlEvent& e) {
                  toolkit::SliderCtrl* s = gainRange_;
                  double v = s->PositionToValue(e.value) + 0.01;
                  const double step = s->GetStep() > 0 ? s->GetStep() : 1.0;
                  v = std::clamp(std::trunc(v / step) * step, s->GetMin(), s->GetMax());
                  SetState(kGainRange, static_cast<int>(v));
                  RefreshGainRange();
                  RefreshCurves();
              }));
    // Typed values.
    for (int32_t box : {ui::ValueEdit, ui::ValueEdit2, ui::StripEdit})
        BindText(box, 1, WithSetup([this](const ControlEvent& e) {
                     if (!e.text || !*e.text)
                         return;
                     ApplyTypedValue(editTarget_, app::ParseValue(e.text));
                 }));
}

// The output view's channel columns and the multiple selection.
void EqSettingsUI::BindChannelColumns() {
    for (int32_t group : {ui::Column0Edit, ui::Column0Name, ui::Column0Trim, ui::Column0Button,
                          ui::Column0Marker, ui::Column0Polarity})
        BindClick(group, 13,
                  WithSetup([this, group](const ControlEvent& e) { OnRowClick(group, e.index, e.detail); }),
                  group == ui::Column0Button || group == ui::Column0Marker ? toolkit::kElementMultiState
                                                                           : toolkit::kElementTextLine);
    for (int32_t group : {ui::Column0SwitchA, ui::Column0SwitchB})
        BindClick(group, 13,
                  WithSetup([this, group](const ControlEvent& e) { OnRowClick(group, e.index, e.detail); }));
    BindClick(ui::MultiSelect, 1, WithSetup([this](const ControlEvent&) {
                  const int on = M(ui::MultiSelect)->GetState() ? 0 : 1;
                  const int locked = SetRedrawLock(1);
                  app_->RefreshLinkButtons(on);
                  if (!on)
                      if (OutputChannel* out = app_->GetCurrentOutput(0))
                          app_->SelectOnlyOutput(out->speakerCode, 1);
                  if (locked)
                      SetRedrawLock(0);
              }));
}

// The channel strips: selection, switches and levels of every output.
void EqSettingsUI::BindChannelStrips() {
    BindClick(ui::StripSelectAll, 1, WithSetup([this](const ControlEvent&) {
                  const int on = M(ui::StripSelectAll)->GetState() ? 0 : 1;
                  M(ui::StripSelectAll)->SetState(on);
                  for (int i = 0; i < 13; ++i)
                      if (M(ui::Strip0Select + i)->IsEnabled()) {
                          channelSelected_[i] = on;
                          M(ui::Strip0Select + i)->SetState(on);
                      }
              }));
    BindClick(ui::Strip0Select, 13, WithSetup([this](const ControlEvent& e) {
                  channelSelected_[e.index] = channelSelected_[e.index] ? 0 : 1;
                  if (M(ui::Strip0Select + e.index)->IsEnabled())
                      M(ui::Strip0Select + e.index)->SetState(channelSelected_[e.index]);
                  int n = 0;
                  for (int f : channelSelected_)
                      n += f;
                  M(ui::StripSelectAll)->SetState(n >= CountSelectableColumns() ? 1 : 0);
              }));
    for (int32_t group : {ui::Strip0SwitchA, ui::Strip0SwitchB})
        BindClick(group, 13, WithSetup([this, group](const ControlEvent& e) {
                      OutputChannel* out = FindRowOutput(e.index);
                      if (!out)
                          return;
                      if (group == ui::Strip0SwitchA)
                          app_->SetOutputSwitchA(out, out->switchA ? 0 : 1, 1);
                      else
                          app_->SetOutputSwitchB(out, out->switchB ? 0 : 1, 1);
                  }));
    BindButton(ui::StripModeLevels, 1,
               WithSetup([this](const ControlEvent&) { SetStripMode(stripMode_ ? 0 : 1); }),
               {.caption = ui::StripModeLevelsCaption});
}

// Reset, copy, the analyzer and, in the floating editor, its own close and title row.
void EqSettingsUI::BindPushButtons() {
    BindButton(ui::ResetFlat, 1, WithSetup([this](const ControlEvent&) {
                   if (app_->GetAskAnswer(app::kAskEqFlat) == -1)
                       app_->ShowMessage(96, 0, 3, app_->MessageText(96));
                   else
                       app_->OnAnswerEqFlat(app::kAnswerOk, 0);
               }),
               {.caption = ui::ResetFlatCaption});
    if (!IsDocked()) {
        // The title row's drag handle reaches the panel as its control (see OnMouseMove).
        if (Exists(ids::EqEditor::DragHandle))
            M(ids::EqEditor::DragHandle);
        BindButton(ids::EqEditor::Close, 1, [this](const ControlEvent&) {
            Kit().StopTimer(kOpeningTimer);
            openingGuard_ = 0;
            Close();
        });
        BindButton(ids::EqEditor::OpenEditor, 1, [this](const ControlEvent&) { app_->ShowEqEditor(); },
                   {.caption = ids::EqEditor::OpenEditorCaption});
    }
    // The analyzer lies beside the floating editor: from the docked panel that editor opens
    // first, or the button would do nothing.
    BindButton(ui::OpenAnalyzer, 1,
               [this](const ControlEvent&) {
                   if (IsDocked())
                       app_->ShowEqEditor();
                   app_->ShowAnalyzerBesideEq();
               },
               {.caption = ui::OpenAnalyzerCaption});
    for (auto [copy, caption] :
         {std::pair{ui::CopyLeft, ui::CopyLeftCaption}, {ui::CopyRight, ui::CopyRightCaption}})
        BindButton(copy, 1, WithSetup([this, copy](const ControlEvent&) {
                       if (app_->GetCurrentOutput(0))
                           app_->RequestChannelCopy(app_->GetCurrentInputChannelEq(), Memory(),
                                                    Kit().Id(copy), 1);
                   }),
                   {.caption = caption});
}

void EqSettingsUI::OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) {
    const int32_t offset = OffsetOf(view);
    if (app_ && app_->GetCurrentInputChannelEq())
        rowKeysActive_ = InRowGroup(offset) ? 1 : 0;
    DockedPanelUI::OnClick(view, zero, value);
}

void EqSettingsUI::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                            int32_t keys) {
    if (!IsDocked() && view && view->GetId() == Kit().Id(ids::EqEditor::DragHandle)) {
        dragFrom_ = pressed ? plat::Point{x, y} : plat::Point{-1, -1};
        return;
    }
    // A press on a value slider or its text makes that slider the one the keys step.
    const int32_t offset = OffsetOf(view);
    const std::pair<int32_t, int32_t> pairs[] = {{ui::Frequency, ui::FrequencyText},
                                                 {ui::Gain, ui::GainText},
                                                 {ui::Phase, ui::PhaseText},
                                                 {ui::Q, ui::QText},
                                                 {ui::Width, ui::WidthText}};
    for (const auto& [slider, text] : pairs)
        if (offset == slider || offset == text)
            MakeCurrentSlider(slider);
    DockedPanelUI::OnButton(view, pressed, inside, x, y, keys);
}

void EqSettingsUI::ClickWidth(int section) {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    SectionRecord* s = Section(position, memory, section);
    if (!s)
        return;
    if (s->type == 7) {
        SetState(kSelectedBand, section);
        SelectBand(section);
        RefreshBandValues(0);
    } else if (CountSectionsOfType(position, memory, 7) < kMaxWidthSections) {
        SetSectionType(position, memory, section, 7, AllPassHolder::Claim, Edit::Complete);
    } else if (Has(ui::TimedHint)) {
        T(ui::TimedHint)->SetText(app_->LabelText(131));
        ShowHintText();
    }
}

void EqSettingsUI::ClickAllPass(int section, int32_t button) {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int state = M(button)->GetState();
    if (section != Band() && state != 0) {
        SetState(kSelectedBand, section);
        SelectBand(section);
        RefreshCurves();
        RefreshBandValues(0);
        return;
    }
    const int type = state == 1 ? 6 : 5;
    // A section that is an all-pass already keeps the output holding it.
    const AllPassHolder holder = state == 1 || state == 2 ? AllPassHolder::Existing : AllPassHolder::Claim;
    const int n = CountSectionsOfType(position, memory, 5) + CountSectionsOfType(position, memory, 6);
    if (holder == AllPassHolder::Claim && n >= kMaxAllPassSections) {
        T(ui::TimedHint)->SetText(app_->LabelText(176));
        ShowHintText();
        return;
    }
    if (n == 0 && !State(kShowPhase)) {
        SetState(kShowPhase, 1);
        M(ui::ShowPhase)->SetState(1);
        SetVisible(ui::PhaseTop, 1);
        SetVisible(ui::PhaseBottom, 1);
    }
    if (!SetSectionType(position, memory, section, type, holder, Edit::Complete)) {
        T(ui::TimedHint)->SetText(app_->LabelText(132));
        ShowHintText();
    }
}

void EqSettingsUI::ClickBypass() {
    switch (View()) {
    case 0:
        if (InputEq* s = ActiveSource()) {
            s->switch1 = s->switch1 ? 0 : 1;
            M(ui::Bypass)->SetState(3 + (s->switch1 ? 0 : 1));
            SendSourceFlags();
        }
        break;
    case 1:
        if (MemoryPreset* p = CurrentPreset()) {
            p->enabled = p->enabled ? 0 : 1;
            M(ui::Bypass)->SetState(p->enabled ? 0 : 1);
            Send(0xFF0E, Memory(), nullptr, p->enabled, nullptr);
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
    if (first->switch3) {
        SetFrontsLink(0);
        return;
    }
    if (app_->GetAskAnswer(app::kAskFrontsLink) == -1)
        app_->ShowMessage(91, 0, 3, app_->MessageText(91));
    else
        app_->OnAnswerFrontsLink(app::kAnswerOk, 0);
}

// The values the editor shows in a slider and a text: the selected band's, the master levels
// and the strips' output levels.
// A value of the selected band: the keys step it once its text was opened.
void EqSettingsUI::AddBandField(int32_t slider, int32_t text, const char* format, double step,
                                std::function<void(double)> set, bool (EqSettingsUI::*toEdit)(double&)) {
    fields_.push_back({slider, text, ui::ValueEdit, format, step, true, std::move(set),
                       [this, slider] { return CurrentValueOf(slider); },
                       [this, toEdit](double& v) { return (this->*toEdit)(v); }});
}

void EqSettingsUI::DefineValueFields() {
    AddBandField(
        ui::Frequency, ui::FrequencyText, "%.0f", 10.0,
        [this](double v) {
            SetBandFrequency(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::FrequencyToEdit);
    AddBandField(
        ui::Gain, ui::GainText, "%.1f", 0.5,
        [this](double v) {
            SetBandGain(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::GainToEdit);
    AddBandField(
        ui::Phase, ui::PhaseText, "%.0f", 1.0,
        [this](double v) {
            SetBandPhase(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::PhaseToEdit);
    AddBandField(
        ui::Q, ui::QText, "%.1f", 0.1,
        [this](double v) { SetBandQ(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete); },
        &EqSettingsUI::QToEdit);
    AddBandField(
        ui::Width, ui::WidthText, "%.0f", 1.0,
        [this](double v) {
            SetSectionWidth(app_->GetCurrentInputChannelEq(), Memory(), Band(), v, Edit::Complete);
        },
        &EqSettingsUI::WidthToEdit);
    // The docked panel edits the master levels in a box of their own.
    const int32_t levelBox = IsDocked() ? ui::ValueEdit2 : ui::ValueEdit;
    fields_.push_back({ui::MasterVolume, ui::MasterVolumeText, levelBox, "%.1f", 0.5, false,
                       [this](double v) {
                           toolkit::SliderCtrl* s = S(ui::MasterVolume);
                           app_->SetMasterVolume(v, s->GetMin(), s->GetMax());
                       },
                       [this] { return Model()->bank->masterLevel1; },
                       [this](double& v) {
                           v = Model()->bank->masterLevel1;
                           return true;
                       }});
    fields_.push_back({ui::SecondLevel, ui::SecondLevelText, levelBox, "%.1f", 0.5, false,
                       [this](double v) {
                           toolkit::SliderCtrl* s = S(ui::SecondLevel);
                           app_->SetSecondLevel(v, s->GetMin(), s->GetMax());
                       },
                       [this] { return Model()->bank->masterLevel2; },
                       [this](double& v) {
                           v = Model()->bank->masterLevel2;
                           return true;
                       }});
    for (int i = 0; i < 13; ++i)
        fields_.push_back({ui::Strip0Level + i, ui::Strip0LevelText + i, ui::StripEdit, "%.1f", 0.5, false,
                           [this, i](double v) {
                               app_->SetOutputLevel(i, v, 0, channelSelected_.data());
                               int n = 0;
                               for (int f : channelSelected_)
                                   n += f;
                               RefreshChannelLevels(n > 1 ? -1 : i);
                               app_->MarkModified();
                           },
                           [this, i] {
                               const OutputChannel* out = FindRowOutput(i);
                               return out ? out->blocks[Memory()].level : 0.0;
                           },
                           [this, i](double& v) {
                               const OutputChannel* out = FindRowOutput(i);
                               if (out)
                                   v = out->blocks[Memory()].level;
                               return out != nullptr;
                           }});
}

const EqSettingsUI::ValueField* EqSettingsUI::FieldOf(int32_t offset) const {
    for (const ValueField& f : fields_)
        if (f.slider == offset || f.text == offset)
            return &f;
    return nullptr;
}

// The band's values as the edit box opens with them; false where the band has none.
bool EqSettingsUI::FrequencyToEdit(double& v) {
    if (!frequency_->IsVisible())
        return false;
    if (View() != 2) {
        auto [curve, section] = CurveBandOfView();
        v = section ? section->section.frequency : curve ? curve->GetBandFrequency(Band()) : 0.0;
        return true;
    }
    const SelectedSection sel = SelectedOutputSection();
    if (sel.curveBand && sel.slot->curve)
        v = sel.slot->curve->GetBandFrequency(Band() - 7);
    else if (sel.section && !((sel.section->type == 5 || sel.section->type == 6) && Model()->allPassEnabled))
        v = sel.section->frequency;
    else
        return false;
    return true;
}

bool EqSettingsUI::GainToEdit(double& v) {
    if (!gain_->IsVisible())
        return false;
    const int b = Band();
    if (View() == 2) {
        const SelectedSection sel = SelectedOutputSection();
        v = sel.curveBand && sel.slot->curve ? sel.slot->curve->GetBandGain(b - 7, 0)
            : GraphicMode()                  ? sel.slot->graphic->bands[std::clamp(b, 0, 30)].gain
            : sel.section                    ? sel.section->gain
                                             : 0.0;
    } else if (GraphicMode()) {
        v = View() == 0 ? (InputGraphic() ? InputGraphic()->bands[std::clamp(b, 0, 30)].gain : 0.0)
                        : CurrentPreset()->masterGraphic->bands[std::clamp(b, 0, 30)].gain;
    } else {
        auto [curve, section] = CurveBandOfView();
        v = section ? section->section.gain : curve ? curve->GetBandGain(b, 0) : 0.0;
    }
    return true;
}

bool EqSettingsUI::PhaseToEdit(double& v) {
    const SelectedSection sel = SelectedOutputSection();
    v = sel.section ? sel.section->phase : 0.0;
    return phase_->IsVisible() && View() == 2 && sel.section;
}

bool EqSettingsUI::QToEdit(double& v) {
    if (!q_->IsVisible())
        return false;
    if (View() == 2) {
        const SelectedSection sel = SelectedOutputSection();
        v = sel.curveBand && sel.slot->curve ? sel.slot->curve->GetBandQ(Band() - 7)
            : sel.section                    ? sel.section->q
                                             : 0.0;
    } else {
        auto [curve, section] = CurveBandOfView();
        v = section ? section->section.q : curve ? curve->GetBandQ(Band()) : 0.0;
    }
    return true;
}

bool EqSettingsUI::WidthToEdit(double& v) {
    const SelectedSection sel = SelectedOutputSection();
    v = sel.section ? sel.section->bandwidth : 0.0;
    return width_->IsVisible() && View() == 2 && sel.section;
}

// The output view's selected section (the last one for a band past them) and whether the band
// is one of a FIR memory's curve bands.
EqSettingsUI::SelectedSection EqSettingsUI::SelectedOutputSection() const {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int b = Band();
    return {Section(position, memory, std::min(b, kSections - 1)),
            position ? &position->slots[memory] : nullptr, IsFirMode(memory) && b > 6};
}

// The curve of the input or master view and, for its low-frequency band, that section.
std::pair<PeqCurve*, EqSection*> EqSettingsUI::CurveBandOfView() const {
    const int b = Band();
    if (View() == 0)
        return {InputCurve(), b == 9 ? InputSection() : nullptr};
    MemoryPreset* p = CurrentPreset();
    return {p ? p->masterCurve.get() : nullptr, b == 5 && p ? p->masterSection.get() : nullptr};
}

void EqSettingsUI::OpenValueEdit(int32_t text) {
    const ValueField* field = FieldOf(text);
    double v = 0.0;
    if (!field || !field->toEdit(v))
        return;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, field->format, v);
    editTarget_ = text;
    C<toolkit::EditboxCtrl>(field->box)->ShowOver(1, Utf8ToUtf16(buffer).c_str(), T(text), 0);
    if (field->keyStepped)
        MakeCurrentSlider(field->slider);
}

void EqSettingsUI::ApplyTypedValue(int32_t target, double value) {
    if (const ValueField* field = FieldOf(target))
        field->set(value);
}

void EqSettingsUI::OnRowClick(int32_t group, int index, int32_t keys) {
    OutputChannel* out = app_->FindOutputChannel(index);
    const int memory = Memory();
    if (View() == 2 || stripMode_) {
        if (group == ui::Column0Edit) {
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
        } else if (rowKeysActive_ && Has(ui::MultiSelect) && out) {
            const int locked = SetRedrawLock(1);
            if ((keys & kMouseCtrl) || M(ui::MultiSelect)->GetState() != 0) {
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

void EqSettingsUI::OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
    const int32_t offset = OffsetOf(view);
    const int v = View();
    const int32_t own = v == 0 ? ui::InputPoints : v == 1 ? ui::MasterPoints : ui::OutputPoints;
    if (offset != own || !app_ || !Model())
        return;
    toolkit::CtrlPointsCtrl* points = C<toolkit::CtrlPointsCtrl>(own);
    SetState(kSelectedBand, index);
    if (keys & kMouseCtrl) {
        PointStep(v, index, y >= points->GetPointNormY(index) ? 1 : -1, false);
        return;
    }
    points->SetPointFromPosition(index, x, y);
    double f = points->GetPointX(index);
    const double g = points->GetPointY(index);
    if (v == 0 || v == 1) {
        const int lf = v == 0 ? 9 : 5;
        if (GraphicMode()) {
            SetGraphicBandGain(index, g);
        } else if (index == lf) {
            EqSection* s = v == 0 ? InputSection() : CurrentPreset()->masterSection.get();
            if (s) {
                s->SetFrequencyGain(f, g);
                if (v == 0)
                    Send(0xFF1C, 0, ActiveSourceIndex(), Input(), s);
                else
                    Send(0xFF1E, Memory(), nullptr, 0, s);
            }
        } else if (v == 0) {
            if (PeqCurve* curve = InputCurve()) {
                if (Input() == 5)
                    f = 100.0;
                else
                    app_->ClampBetweenNeighbours(points, 9, index, 0, &f);
                curve->SetBandFrequencyGain(index, f, g, 0, 0);
            }
        } else if (index < 5) {
            if (index > 0)
                f = std::max(f, points->GetPointX(index - 1));
            if (index < 4)
                f = std::min(f, points->GetPointX(index + 1));
            CurrentPreset()->masterCurve->SetBandFrequencyGain(index, f, g, 0, 0);
        }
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
    if (Model()->allPassEnabled && (s->type == 5 || s->type == 6)) {
        points->SetPoint(index, s->frequency, -6.0);
        return;
    }
    // Every move takes the gain step from where the point was last drawn; a notch or an
    // all-pass point is drawn at a fixed level, so only its frequency follows the pointer.
    const double step = (s->type == 7 || s->type == 5 || s->type == 6) ? 0.0 : g - PointLevel(index);
    MoveSection(index, f, step);
}

void EqSettingsUI::PointStep(int v, int point, int dir, bool wheel) {
    if (v == 0 || v == 1) {
        const int lf = v == 0 ? 9 : 5;
        if (point == lf) {
            EqSection* s = v == 0 ? InputSection() : CurrentPreset()->masterSection.get();
            if (!s)
                return;
            s->SetQ(s->section.q + dir);
            if (v == 0)
                Send(0xFF1C, 0, ActiveSourceIndex(), Input(), s);
            else
                Send(0xFF1E, Memory(), nullptr, 0, s);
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
    if (IsFirMode(Memory()) && point > 6)
        AdjustCurveBandQ(point - 7, dir);
    else if (!GraphicMode())
        AdjustSectionQ(point, wheel ? 0.1 * dir : dir);
}

void EqSettingsUI::OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t flag) {
    (void)view;
    if (!flag || index == Band() || !app_)
        return;
    SetState(kSelectedBand, index);
    RefreshBandValues(0);
    bool current = false;
    for (int32_t s : {ui::Frequency, ui::Gain, ui::Phase, ui::Q, ui::Width})
        current = current || (S(s)->IsVisible() && S(s)->GetState() != 0);
    if (!current) {
        if (frequency_->IsVisible())
            MakeCurrentSlider(ui::Frequency);
        else if (gain_->IsVisible())
            MakeCurrentSlider(ui::Gain);
    }
    FlashResponseSeries();
}

// The title row follows the pointer while held, kept on the screen.
void EqSettingsUI::OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys, int32_t zero) {
    if (IsDocked() || !view || view->GetId() != Kit().Id(ids::EqEditor::DragHandle)) {
        DockedPanelUI::OnMouseMove(view, x, y, keys, zero);
        return;
    }
    if (dragFrom_.x < 0 || keys != 1)
        return;
    const plat::Point to = app::ClampedDragPositionOnScreen(GetRect(1), x - dragFrom_.x, y - dragFrom_.y);
    Move(static_cast<float>(to.x), static_cast<float>(to.y));
    placedBy_ = Placement::ByUser;
}

void EqSettingsUI::OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) {
    (void)x, (void)y;
    if (!app_ || !Model() || !app_->GetCurrentOutput(0) || !app_->GetCurrentInputChannelEq())
        return;
    const int32_t offset = OffsetOf(view);
    const ValueField* field = FieldOf(offset);
    if (offset == ui::GainRange) {
        SetState(kGainRange, static_cast<int>(gainRange_->GetDefaultValue()));
        RefreshGainRange();
        RefreshCurves();
    } else if (offset == ui::InputPoints || offset == ui::MasterPoints || offset == ui::OutputPoints) {
        ResetBand(value);
    } else if (offset >= ui::Strip0Level && offset < ui::Strip0Level + 13) {
        app_->SetOutputLevel(offset - ui::Strip0Level, S(offset)->GetDefaultValue(), 0,
                             channelSelected_.data());
        RefreshChannelLevels(-1);
        app_->MarkModified();
    } else if (field && field->slider == offset) {
        field->set(S(offset)->GetDefaultValue());
    }
}

void EqSettingsUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                           const void* data, int32_t zero) {
    (void)x, (void)y, (void)zero;
    if (!data || !app_ || !Model())
        return;
    const int dir = wheelData < 1 ? -1 : 1;
    const int32_t offset = OffsetOf(view);
    if (offset == ui::InputPoints || offset == ui::MasterPoints || offset == ui::OutputPoints) {
        const int point = *static_cast<const int32_t*>(data);
        const int v = offset == ui::InputPoints ? 0 : offset == ui::MasterPoints ? 1 : 2;
        if (v == 2 && !app_->GetCurrentInputChannelEq())
            return;
        PointStep(v, point, dir, true);
        return;
    }
    if (offset == ui::ValueEdit || offset == ui::ValueEdit2 || offset == ui::StripEdit)
        StepValueEdit(C<toolkit::EditboxCtrl>(offset), dir, static_cast<const char16_t*>(data));
}

void EqSettingsUI::StepValueEdit(toolkit::EditboxCtrl* box, int dir, const char16_t* text) {
    const ValueField* field = FieldOf(editTarget_);
    if (!field)
        return;
    field->set(app::ParseValue(text) + (dir > 0 ? 1.0 : -1.0) * field->step);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, field->format, field->value());
    box->SendText(Utf8ToUtf16(buffer));
}

void EqSettingsUI::OnTextEntered(toolkit::ObjectsWnd* view, const char16_t* text) {
    DockedPanelUI::OnTextEntered(view, text);
}

int EqSettingsUI::OnMenuCommand(uint32_t command) {
    return DockedPanelUI::OnMenuCommand(command);
}

void EqSettingsUI::ShowInputMenu() {
    InputEq* first = FirstSource();
    if (!first || !app_)
        return;
    // The menu of the six inputs, the unusable ones greyed and the shown one checked.
    plat::Menu menu;
    if (!app::LoadMenuResource(kInputMenu, nullptr, &menu))
        return;
    menu.Remove(kInputMenuFirst + 0xFF);
    for (int i = 0; i < 6; ++i) {
        const uint32_t id = kInputMenuFirst + static_cast<uint32_t>(i);
        menu.SetGreyed(id, !first->inputs[i].used);
        menu.SetChecked(id, i == Input());
    }
    const plat::RectF r = T(kInputName)->GetRect(1);
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, static_cast<int32_t>(std::ceil(r.x - 5)),
                         static_cast<int32_t>(std::ceil(r.y + r.height)), app_->GetHwnd());
}

} // namespace eqpanel
