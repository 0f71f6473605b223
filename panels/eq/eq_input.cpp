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

void EqSettingsUI::BindControls() {
    // Only what the frame holds is bound: the floating editor lacks the rows and strips.
    struct Binder {
        EqSettingsUI* self;
        app::PanelKit& kit;
        void Click(int32_t offset, int count, app::ControlHandler h,
                   int32_t type = toolkit::kElementMultiState) {
            if (self->Exists(offset))
                kit.Click(offset, count, std::move(h), type);
        }
        void Button(int32_t offset, int count, app::ControlHandler h, app::ButtonOptions o = {}) {
            if (!self->Exists(offset))
                return;
            if (o.caption && !self->Exists(o.caption))
                o = app::ButtonOptions{.anyRelease = o.anyRelease};
            if (o.caption) {
                self->captions_.push_back({offset, o.caption, count});
                h = self->OnlyWhenEnabled(offset, std::move(h));
            }
            kit.Button(offset, count, std::move(h), o);
        }
        void Value(int32_t offset, int count, app::ControlHandler h) {
            if (self->Exists(offset))
                kit.Value(offset, count, std::move(h));
        }
        void Text(int32_t offset, int count, app::ControlHandler h) {
            if (self->Exists(offset))
                kit.Text(offset, count, std::move(h));
        }
        void Command(uint32_t first, int count, app::ControlHandler h) {
            kit.Command(first, count, std::move(h));
        }
    } bind{this, Kit()};
    auto clickWith = [this, &bind](int32_t offset, int32_t caption, int count, app::ControlHandler handler) {
        bind.Click(offset, count, handler);
        if (caption && Exists(offset) && Exists(caption)) {
            bind.Click(caption, count, OnlyWhenEnabled(offset, handler), toolkit::kElementTextLine);
            captions_.push_back({offset, caption, count});
        }
    };
    auto need = [this](auto body) {
        return [this, body](const ControlEvent& e) {
            if (app_ && Model() && app_->GetCurrentInputChannelEq())
                body(e);
        };
    };

    clickWith(ui::EqEnable, ui::EqEnableCaption, 1, need([this](const ControlEvent&) {
                  MemoryPreset* p = CurrentPreset();
                  if (!p)
                      return;
                  p->eqEnable = p->eqEnable ? 0 : 1;
                  M(ui::EqEnable)->SetState(p->eqEnable);
                  Send(198, Memory(), nullptr, p->eqEnable, &p->eqMode);
                  app_->MarkModified();
              }));
    // A section this unit or layout lacks is shown disabled and takes no click.
    clickWith(kSectionButton, ui::Section0Caption, kSections, need([this](const ControlEvent& e) {
                  if (M(kSectionButton + e.index)->IsEnabled())
                      SetSectionEnabled(app_->GetCurrentInputChannelEq(), Memory(), e.index, -1, 1);
              }));
    clickWith(kFirSectionButton, ui::FirSection0Caption, 3, need([this](const ControlEvent& e) {
                  if (M(kFirSectionButton + e.index)->IsEnabled())
                      SetSectionEnabled(app_->GetCurrentInputChannelEq(), Memory(), e.index, -1, 1);
              }));
    clickWith(ui::FirRoleAllPass, ui::FirRoleAllPassCaption, 1, need([this](const ControlEvent&) {
                  const int r = GetSelectedRoleIndex();
                  if (r < 0)
                      return;
                  InputChannelEq* position = app_->GetCurrentInputChannelEq();
                  const int memory = Memory();
                  SetSectionEnabled(position, memory, r, -1, 1);
                  if (M(ui::FirRoleAllPass)->GetState() == 0) {
                      for (OutputChannel* out : {app_->GetCurrentOutput(0),
                                                 position->slots[memory].linkFlag
                                                     ? app_->FindStereoPartner(app_->GetCurrentOutput(0))
                                                     : nullptr})
                          if (out) {
                              OutputMemoryBlock& b = out->blocks[memory];
                              b.allPassB = b.allPassA;
                              b.allPassA = -1;
                          }
                  }
                  if (SectionRecord* s = Section(position, memory, r); s && s->enabled)
                      SetSectionType(position, memory, r, s->type, 1, 1);
              }));
    clickWith(ui::FirLastBand, ui::FirLastBandCaption, 1,
              need([this](const ControlEvent&) { SetLastCurveBandEnabled(Memory(), -1); }));
    for (int32_t group : {kBellType, kFirBellType})
        bind.Click(group + 1, group == kBellType ? 11 : 2, need([this](const ControlEvent& e) {
                       SetSectionType(app_->GetCurrentInputChannelEq(), Memory(), e.index + 1, 2, 0, 1);
                   }));
    for (int32_t button : {ui::FirAllPass1, ui::FirAllPass2})
        clickWith(button, button == ui::FirAllPass1 ? ui::FirAllPass1Caption : ui::FirAllPass2Caption, 1,
                  need([this, button](const ControlEvent&) {
                      const int r = GetSelectedRoleIndex();
                      if (r >= 0)
                          SetSectionType(app_->GetCurrentInputChannelEq(), Memory(), r,
                                         button == ui::FirAllPass1 ? 5 : 6, 1, 1);
                  }));
    for (int32_t group : {kWidthType, kFirWidthType})
        bind.Click(group + 1, group == kWidthType ? 11 : 2,
                   need([this](const ControlEvent& e) { ClickWidth(e.index + 1); }));
    for (int32_t group : {kAllPassType, kFirAllPassType})
        bind.Click(group + 1, group == kAllPassType ? 11 : 2, need([this, group](const ControlEvent& e) {
                       ClickAllPass(e.index + 1, group + e.index + 1);
                   }));
    // The marker lies over the selected band's type button and stands for its all-pass button.
    bind.Click(ui::TypeMarker, 1, need([this](const ControlEvent&) {
                   const int b = Band();
                   for (int32_t group : {kAllPassType, kFirAllPassType}) {
                       toolkit::MultiStateCtrl* button = M(group + b);
                       if (button->HasElement() && button->IsVisible() && button->GetState() > 0) {
                           ClickAllPass(b, group + b);
                           return;
                       }
                   }
               }));
    clickWith(kViewButton, ui::ViewInputCaption, 3,
              need([this](const ControlEvent& e) { SetView(e.index); }));
    auto toggle = [this](EqViewState flag, int32_t button) {
        SetState(flag, State(flag) ? 0 : 1);
        M(button)->SetState(State(flag));
    };
    clickWith(ui::ShowEq, ui::ShowEqCaption, 1, need([this, toggle](const ControlEvent&) {
                  toggle(kShowEq, ui::ShowEq);
                  RefreshCurves();
              }));
    clickWith(ui::ShowCrossover, ui::ShowCrossoverCaption, 1, need([this, toggle](const ControlEvent&) {
                  toggle(kShowCrossover, ui::ShowCrossover);
                  RefreshCurves();
              }));
    clickWith(ui::ShowPhase, ui::ShowPhaseCaption, 1, need([this, toggle](const ControlEvent&) {
                  toggle(kShowPhase, ui::ShowPhase);
                  SetVisible(ui::PhaseTop, State(kShowPhase));
                  SetVisible(ui::PhaseBottom, State(kShowPhase));
                  RefreshCurves();
              }));
    clickWith(ui::ShowTotal, ui::ShowTotalCaption, 1, need([this, toggle](const ControlEvent&) {
                  toggle(kShowTotal, ui::ShowTotal);
                  const int on = State(kShowTotal);
                  SetEnabledState(ui::ShowEq, !on, on ? 2 : State(kShowEq));
                  SetEnabledState(ui::ShowCrossover, !on, on ? 2 : State(kShowCrossover));
                  RefreshCurves();
              }));
    clickWith(ui::Bypass, ui::BypassCaption, 1, need([this](const ControlEvent&) { ClickBypass(); }));
    for (int32_t flag : {ui::SourceFlag2, ui::SourceFlag3})
        bind.Click(flag, 1, need([this, flag](const ControlEvent&) {
                       InputEq* s = ActiveSource();
                       if (View() != 0 || !s)
                           return;
                       int& f = flag == ui::SourceFlag2 ? s->switch2 : s->allPassSwitch;
                       f = f ? 0 : 1;
                       M(flag)->SetState(f ? 0 : 1);
                       SendSourceFlags();
                   }));
    clickWith(ui::FirCurveOn, ui::FirCurveOnCaption, 1, need([this](const ControlEvent&) {
                  if (View() == 2)
                      SetCurveEnabled(app_->GetCurrentInputChannelEq(), Memory(), -1, 1);
              }));
    clickWith(ui::EqLink, ui::EqLinkCaption, 1, need([this](const ControlEvent&) {
                  app_->RequestEqLink(app_->GetCurrentInputChannelEq(), Memory(), -1, 1);
              }));
    clickWith(ui::GlobalEq1, ui::GlobalEq1Caption, 2, need([this](const ControlEvent& e) {
                  if (!Has(ui::GlobalEq1) || !Has(ui::GlobalEq2) || !M(ui::GlobalEq1)->IsEnabled() ||
                      !M(ui::GlobalEq2)->IsEnabled())
                      return;
                  const int value = e.index;
                  app_->SetEqSwitch(value);
                  M(ui::GlobalEq1)->SetState(value == 0 ? 1 : 0);
                  M(ui::GlobalEq2)->SetState(value == 0 ? 0 : 1);
              }));
    bind.Click(ui::MultiSelect, 1, need([this](const ControlEvent&) {
                   const int on = M(ui::MultiSelect)->GetState() ? 0 : 1;
                   const int locked = SetRedrawLock(1);
                   app_->RefreshLinkButtons(on);
                   if (!on)
                       if (OutputChannel* out = app_->GetCurrentOutput(0))
                           app_->SelectOnlyOutput(out->speakerCode, 1);
                   if (locked)
                       SetRedrawLock(0);
               }));
    clickWith(ui::InputMode0, ui::InputMode0Caption, 3,
              need([this](const ControlEvent& e) { SetSourceInputMode(ActiveSource(), e.index * 3); }));
    clickWith(ui::FrontsLinkLeft, ui::FrontsLinkLeftCaption, 1,
              need([this](const ControlEvent&) { ClickFrontsLink(); }));
    // Labels and buttons without an action of their own still carry their captions (the
    // floating editor has only the indicators of these).
    auto follow = [this](int32_t offset, int32_t caption) {
        if (Exists(offset) && Exists(caption))
            captions_.push_back({offset, caption, 1});
    };
    follow(ui::GainIndicator, ui::GainIndicatorCaption);
    follow(ui::PhaseIndicator, ui::PhaseIndicatorCaption);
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
            follow(offset, caption);
    // A slider rides a track picture of its own, shown only with it: a row whose slider a band
    // type hides showed an empty track.
    if (Exists(ui::Strip0Level) && Exists(ui::Strip0LevelSlot))
        captions_.push_back({ui::Strip0Level, ui::Strip0LevelSlot, 13});
    for (auto [slider, track] : {std::pair{ui::Frequency, ui::FrequencySlot},
                                 {ui::Gain, ui::GainSlot},
                                 {ui::Q, ui::QSlot},
                                 {ui::Phase, ui::PhaseSlot},
                                 {ui::Width, ui::WidthSlot},
                                 {ui::GainRange, ui::GainRangeSlot}})
        follow(slider, track);
    if (IsDocked())
        for (auto [slider, track] :
             {std::pair{ui::MasterVolume, ui::MasterVolumeSlot}, {ui::SecondLevel, ui::SecondLevelSlot}})
            follow(slider, track);
    for (auto [slider, text, caption] : {std::tuple{ui::Frequency, ui::FrequencyText, ui::FrequencyCaption},
                                         {ui::Gain, ui::GainText, ui::GainCaption},
                                         {ui::Q, ui::QText, ui::QCaption},
                                         {ui::Phase, ui::PhaseText, ui::PhaseCaption},
                                         {ui::Width, ui::WidthText, ui::WidthCaption}})
        if (Exists(slider) && Exists(text) && Exists(caption))
            valueRows_.push_back({slider, text, caption});
    bind.Click(kInputName, 6, need([this](const ControlEvent& e) {
                   InputEq* first = FirstSource();
                   if (e.index != Input() && first && first->inputs[e.index].used) {
                       SetState(kSelectedInput, e.index);
                       Refresh();
                   }
               }),
               toolkit::kElementTextLine);
    // Value texts open the in-place edit box.
    for (int32_t text : {ui::FrequencyText, ui::GainText, ui::PhaseText, ui::QText, ui::WidthText,
                         ui::MasterVolumeText, ui::SecondLevelText})
        bind.Click(text, 1, need([this, text](const ControlEvent&) { OpenValueEdit(text); }),
                   toolkit::kElementTextLine);
    // Channel rows.
    for (int32_t group : {ui::Column0Edit, ui::Column0Name, ui::Column0Trim, ui::Column0Button,
                          ui::Column0Marker, ui::Column0Polarity})
        bind.Click(group, 13,
                   need([this, group](const ControlEvent& e) { OnRowClick(group, e.index, e.detail); }),
                   group == ui::Column0Button || group == ui::Column0Marker ? toolkit::kElementMultiState
                                                                            : toolkit::kElementTextLine);
    for (int32_t group : {ui::Column0SwitchA, ui::Column0SwitchB})
        bind.Click(group, 13,
                   need([this, group](const ControlEvent& e) { OnRowClick(group, e.index, e.detail); }));
    // Strips.
    bind.Click(ui::StripSelectAll, 1, need([this](const ControlEvent&) {
                   const int on = M(ui::StripSelectAll)->GetState() ? 0 : 1;
                   M(ui::StripSelectAll)->SetState(on);
                   for (int i = 0; i < 13; ++i)
                       if (M(ui::Strip0Select + i)->IsEnabled()) {
                           channelSelected_[i] = on;
                           M(ui::Strip0Select + i)->SetState(on);
                       }
               }));
    bind.Click(ui::Strip0Select, 13, need([this](const ControlEvent& e) {
                   channelSelected_[e.index] = channelSelected_[e.index] ? 0 : 1;
                   if (M(ui::Strip0Select + e.index)->IsEnabled())
                       M(ui::Strip0Select + e.index)->SetState(channelSelected_[e.index]);
                   int n = 0;
                   for (int f : channelSelected_)
                       n += f;
                   M(ui::StripSelectAll)->SetState(n >= CountSelectableColumns() ? 1 : 0);
               }));
    for (int32_t group : {ui::Strip0SwitchA, ui::Strip0SwitchB})
        bind.Click(group, 13, need([this, group](const ControlEvent& e) {
                       OutputChannel* out = FindRowOutput(e.index);
                       if (!out)
                           return;
                       if (group == ui::Strip0SwitchA)
                           app_->SetOutputSwitchA(out, out->switchA ? 0 : 1, 1);
                       else
                           app_->SetOutputSwitchB(out, out->switchB ? 0 : 1, 1);
                   }));
    bind.Click(
        ui::Strip0LevelText, 13, need([this](const ControlEvent& e) {
            OutputChannel* out = FindRowOutput(e.index);
            if (!out)
                return;
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", out->blocks[Memory()].level);
            editTarget_ = ui::Strip0LevelText + e.index;
            C<toolkit::EditboxCtrl>(ui::StripEdit)->ShowOver(1, Utf8ToUtf16(text).c_str(), T(editTarget_), 0);
        }),
        toolkit::kElementTextLine);
    // In reading order; the strip levels show only in strip mode, the band values only outside it.
    std::vector<int32_t> tabOrder = {ui::FrequencyText, ui::GainText, ui::QText, ui::PhaseText,
                                     ui::WidthText};
    for (int i = 0; i < 13; ++i)
        tabOrder.push_back(ui::Strip0LevelText + i);
    tabOrder.insert(tabOrder.end(), {ui::MasterVolumeText, ui::SecondLevelText});
    Kit().TabOrder(std::move(tabOrder));
    // Sources.
    // A source's name lies over its sensitivity button and is the button's caption while the
    // button shows; a source without one is made active by its name alone.
    bind.Click(ui::Source0Name, 4, need([this](const ControlEvent& e) {
                   SetupModel* m = Model();
                   if (M(ui::Source0 + e.index)->IsVisible())
                       return;
                   if (View() == 0 && !stripMode_ && m->sources[e.index] && m->sources[e.index]->available)
                       app_->SetActiveSource(e.index, 0);
               }),
               toolkit::kElementTextLine);

    // Push buttons.
    bind.Button(ui::ResetFlat, 1, need([this](const ControlEvent&) {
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
        bind.Button(ids::EqEditor::Close, 1, [this](const ControlEvent&) {
            KillTimer(kOpeningTimer);
            openingGuard_ = 0;
            Close();
        });
        bind.Button(ids::EqEditor::OpenEditor, 1, [this](const ControlEvent&) { app_->ShowEqEditor(); },
                    {.caption = ids::EqEditor::OpenEditorCaption});
    }
    // The analyzer lies beside the floating editor: from the docked panel that editor opens
    // first, or the button would do nothing.
    bind.Button(ui::OpenAnalyzer, 1,
                [this](const ControlEvent&) {
                    if (IsDocked())
                        app_->ShowEqEditor();
                    app_->ShowAnalyzerBesideEq();
                },
                {.caption = ui::OpenAnalyzerCaption});
    for (int32_t copy : {ui::CopyLeft, ui::CopyRight})
        bind.Button(copy, 1, need([this, copy](const ControlEvent&) {
                        if (app_->GetCurrentOutput(0))
                            app_->RequestChannelCopy(app_->GetCurrentInputChannelEq(), Memory(),
                                                     Kit().Id(copy), 1);
                    }),
                    {.caption = copy == ui::CopyLeft ? ui::CopyLeftCaption : ui::CopyRightCaption});
    auto openSensitivity = [this](int source) {
        SetupModel* m = Model();
        if (source < 0 || source >= SetupModel::kSources || !m->sources[source])
            return;
        const int32_t panel = source > 0 ? 0xA000 : m->sources[0]->inputMode == 1 ? 0x13000 : 0x12000;
        app_->OpenPanel({panel, source, 1});
        app_->SetActiveSource(source, 0);
        app_->MarkModified();
    };
    bind.Button(ui::Source0, 4, need([this, openSensitivity](const ControlEvent& e) {
                    if (M(ui::Source0 + e.index)->IsVisible())
                        openSensitivity(e.index);
                }),
                {.caption = ui::Source0Name});
    bind.Button(ui::OpenSensitivity, 1,
                need([this, openSensitivity](const ControlEvent&) { openSensitivity(ActiveSourceIndex()); }));
    bind.Button(ui::OpenFlattener, 1, need([this](const ControlEvent&) { app_->ShowFlattener(1); }),
                {.caption = ui::OpenFlattenerCaption});
    bind.Button(ui::InputMenu, 1, need([this](const ControlEvent&) { ShowInputMenu(); }),
                {.caption = ui::InputMenuCaption});
    bind.Button(ui::StripModeLevels, 1,
                need([this](const ControlEvent&) { SetStripMode(stripMode_ ? 0 : 1); }),
                {.caption = ui::StripModeLevelsCaption});
    bind.Command(kInputMenuFirst, 6, [this](const ControlEvent& e) {
        InputEq* first = FirstSource();
        if (first && first->inputs[e.index].used && e.index != Input()) {
            SetState(kSelectedInput, e.index);
            Refresh();
        }
    });

    // Sliders: positions are turned into values by the slider's own scale.
    auto sliderValue = [this](int32_t slider, double position) {
        return S(slider)->PositionToValue(position);
    };
    bind.Value(ui::GainRange, 1, need([this, sliderValue](const ControlEvent& e) {
                   toolkit::SliderCtrl* s = S(ui::GainRange);
                   double v = sliderValue(ui::GainRange, e.value) + 0.01;
                   const double step = s->GetStep() > 0 ? s->GetStep() : 1.0;
                   v = std::clamp(std::trunc(v / step) * step, s->GetMin(), s->GetMax());
                   SetState(kGainRange, static_cast<int>(v));
                   RefreshGainRange();
                   RefreshCurves();
               }));
    bind.Value(ui::Frequency, 1, need([this, sliderValue](const ControlEvent& e) {
                   SetBandFrequency(app_->GetCurrentInputChannelEq(), Memory(), Band(),
                                    sliderValue(ui::Frequency, e.value), 1, 1);
               }));
    bind.Value(ui::Gain, 1, need([this, sliderValue](const ControlEvent& e) {
                   SetBandGain(app_->GetCurrentInputChannelEq(), Memory(), Band(),
                               sliderValue(ui::Gain, e.value), 1);
               }));
    bind.Value(ui::Phase, 1, need([this, sliderValue](const ControlEvent& e) {
                   SetBandPhase(app_->GetCurrentInputChannelEq(), Memory(), Band(),
                                sliderValue(ui::Phase, e.value), 1);
               }));
    bind.Value(ui::Q, 1, need([this, sliderValue](const ControlEvent& e) {
                   SetBandQ(app_->GetCurrentInputChannelEq(), Memory(), Band(), sliderValue(ui::Q, e.value),
                            1);
               }));
    bind.Value(ui::Width, 1, need([this, sliderValue](const ControlEvent& e) {
                   SetSectionWidth(app_->GetCurrentInputChannelEq(), Memory(), Band(),
                                   sliderValue(ui::Width, e.value), 1);
               }));
    bind.Value(ui::MasterVolume, 1, need([this, sliderValue](const ControlEvent& e) {
                   toolkit::SliderCtrl* s = S(ui::MasterVolume);
                   app_->SetMasterVolume(sliderValue(ui::MasterVolume, e.value), s->GetMin(), s->GetMax());
               }));
    bind.Value(ui::SecondLevel, 1, need([this, sliderValue](const ControlEvent& e) {
                   toolkit::SliderCtrl* s = S(ui::SecondLevel);
                   app_->SetSecondLevel(sliderValue(ui::SecondLevel, e.value), s->GetMin(), s->GetMax());
               }));
    bind.Value(ui::Strip0Level, 13, need([this, sliderValue](const ControlEvent& e) {
                   app_->SetOutputLevel(e.index, sliderValue(ui::Strip0Level + e.index, e.value), 0,
                                        channelSelected_.data());
                   int n = 0;
                   for (int f : channelSelected_)
                       n += f;
                   RefreshChannelLevels(n > 1 ? -1 : e.index);
                   app_->MarkModified();
               }));
    // Typed values.
    for (int32_t box : {ui::ValueEdit, ui::ValueEdit2, ui::StripEdit})
        bind.Text(box, 1, need([this](const ControlEvent& e) {
                      if (!e.text || !*e.text)
                          return;
                      ApplyTypedValue(editTarget_, ParseNumber(e.text));
                  }));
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
        SetSectionType(position, memory, section, 7, 0, 1);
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
    const int find = state == 1 || state == 2 ? 1 : 0;
    const int n = CountSectionsOfType(position, memory, 5) + CountSectionsOfType(position, memory, 6);
    if (find == 0 && n >= kMaxAllPassSections) {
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
    if (!SetSectionType(position, memory, section, type, find, 1)) {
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
        SetEqBypass(app_->GetCurrentInputChannelEq(), Memory(), -1, 1);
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

void EqSettingsUI::OpenValueEdit(int32_t text) {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int b = Band();
    const bool fir = IsFirMode(memory) && b > 6;
    SectionRecord* s = Section(position, memory, std::min(b, kSections - 1));
    PositionSlot* slot = position ? &position->slots[memory] : nullptr;
    double v = 0.0;
    bool has = true;
    const char* format = "%.1f";
    int32_t slider = 0;
    auto curveBand = [&](int which) -> std::pair<PeqCurve*, EqSection*> {
        if (View() == 0)
            return {InputCurve(), which == 9 ? InputSection() : nullptr};
        MemoryPreset* p = CurrentPreset();
        return {p ? p->masterCurve.get() : nullptr, which == 5 && p ? p->masterSection.get() : nullptr};
    };
    switch (text) {
    case ui::FrequencyText: {
        slider = ui::Frequency;
        format = "%.0f";
        if (!S(ui::Frequency)->IsVisible())
            has = false;
        else if (View() == 2) {
            if (fir && slot->curve)
                v = slot->curve->GetBandFrequency(b - 7);
            else if (s && !((s->type == 5 || s->type == 6) && Model()->allPassEnabled))
                v = s->frequency;
            else
                has = false;
        } else {
            auto [curve, section] = curveBand(b);
            v = section ? section->section.frequency : curve ? curve->GetBandFrequency(b) : 0.0;
        }
        break;
    }
    case ui::GainText: {
        slider = ui::Gain;
        if (!S(ui::Gain)->IsVisible())
            has = false;
        else if (View() == 2)
            v = fir && slot->curve ? slot->curve->GetBandGain(b - 7, 0)
                : GraphicMode()    ? slot->graphic->bands[std::clamp(b, 0, 30)].gain
                : s                ? s->gain
                                   : 0.0;
        else if (GraphicMode())
            v = View() == 0 ? (InputGraphic() ? InputGraphic()->bands[std::clamp(b, 0, 30)].gain : 0.0)
                            : CurrentPreset()->masterGraphic->bands[std::clamp(b, 0, 30)].gain;
        else {
            auto [curve, section] = curveBand(b);
            v = section ? section->section.gain : curve ? curve->GetBandGain(b, 0) : 0.0;
        }
        break;
    }
    case ui::PhaseText:
        slider = ui::Phase;
        format = "%.0f";
        has = S(ui::Phase)->IsVisible() && View() == 2 && s;
        v = s ? s->phase : 0.0;
        break;
    case ui::QText: {
        slider = ui::Q;
        if (!S(ui::Q)->IsVisible())
            has = false;
        else if (View() == 2)
            v = fir && slot->curve ? slot->curve->GetBandQ(b - 7) : s ? s->q : 0.0;
        else {
            auto [curve, section] = curveBand(b);
            v = section ? section->section.q : curve ? curve->GetBandQ(b) : 0.0;
        }
        break;
    }
    case ui::WidthText:
        slider = ui::Width;
        format = "%.0f";
        has = S(ui::Width)->IsVisible() && View() == 2 && s;
        v = s ? s->bandwidth : 0.0;
        break;
    case ui::MasterVolumeText:
        v = Model()->bank->masterLevel1;
        break;
    case ui::SecondLevelText:
        v = Model()->bank->masterLevel2;
        break;
    default:
        return;
    }
    if (!has)
        return;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, v);
    const int32_t box = IsDocked() && (text == ui::MasterVolumeText || text == ui::SecondLevelText)
                            ? ui::ValueEdit2
                            : ui::ValueEdit;
    editTarget_ = text;
    C<toolkit::EditboxCtrl>(box)->ShowOver(1, Utf8ToUtf16(buffer).c_str(), T(text), 0);
    if (slider)
        MakeCurrentSlider(slider);
}

void EqSettingsUI::ApplyTypedValue(int32_t target, double value) {
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    switch (target) {
    case ui::FrequencyText:
        SetBandFrequency(position, memory, Band(), value, 1, 1);
        break;
    case ui::GainText:
        SetBandGain(position, memory, Band(), value, 1);
        break;
    case ui::PhaseText:
        SetBandPhase(position, memory, Band(), value, 1);
        break;
    case ui::QText:
        SetBandQ(position, memory, Band(), value, 1);
        break;
    case ui::WidthText:
        SetSectionWidth(position, memory, Band(), value, 1);
        break;
    case ui::MasterVolumeText:
        app_->SetMasterVolume(value, S(ui::MasterVolume)->GetMin(), S(ui::MasterVolume)->GetMax());
        break;
    case ui::SecondLevelText:
        app_->SetSecondLevel(value, S(ui::SecondLevel)->GetMin(), S(ui::SecondLevel)->GetMax());
        break;
    default:
        if (target >= ui::Strip0LevelText && target < ui::Strip0LevelText + 13) {
            const int i = target - ui::Strip0LevelText;
            app_->SetOutputLevel(i, value, 0, channelSelected_.data());
            int n = 0;
            for (int f : channelSelected_)
                n += f;
            RefreshChannelLevels(n > 1 ? -1 : i);
            app_->MarkModified();
        }
        break;
    }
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
        MoveCurveBand(index - 7, f, g, 0);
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
        if (S(ui::Frequency)->IsVisible())
            MakeCurrentSlider(ui::Frequency);
        else if (S(ui::Gain)->IsVisible())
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
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int32_t offset = OffsetOf(view);
    auto def = [this](int32_t slider) { return S(slider)->GetDefaultValue(); };
    switch (offset) {
    case ui::GainRange: {
        SetState(kGainRange, static_cast<int>(def(ui::GainRange)));
        RefreshGainRange();
        RefreshCurves();
        return;
    }
    case ui::Frequency:
        SetBandFrequency(position, memory, Band(), def(ui::Frequency), 1, 1);
        return;
    case ui::Gain:
        SetBandGain(position, memory, Band(), def(ui::Gain), 1);
        return;
    case ui::Phase:
        SetBandPhase(position, memory, Band(), def(ui::Phase), 1);
        return;
    case ui::Q:
        SetBandQ(position, memory, Band(), def(ui::Q), 1);
        return;
    case ui::Width:
        SetSectionWidth(position, memory, Band(), def(ui::Width), 1);
        return;
    case ui::MasterVolume:
        app_->SetMasterVolume(def(ui::MasterVolume), S(ui::MasterVolume)->GetMin(),
                              S(ui::MasterVolume)->GetMax());
        return;
    case ui::SecondLevel:
        app_->SetSecondLevel(def(ui::SecondLevel), S(ui::SecondLevel)->GetMin(),
                             S(ui::SecondLevel)->GetMax());
        return;
    case ui::InputPoints:
    case ui::MasterPoints:
    case ui::OutputPoints:
        ResetBand(value);
        return;
    default:
        if (offset >= ui::Strip0Level && offset < ui::Strip0Level + 13) {
            app_->SetOutputLevel(offset - ui::Strip0Level, def(offset), 0, channelSelected_.data());
            RefreshChannelLevels(-1);
            app_->MarkModified();
        }
        return;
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
        StepValueEdit(C<toolkit::EditboxCtrl>(offset), dir > 0, static_cast<const char16_t*>(data));
}

void EqSettingsUI::StepValueEdit(toolkit::EditboxCtrl* box, int up, const char16_t* text) {
    const double v = ParseNumber(text);
    const double s = up ? 1.0 : -1.0;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    const int memory = Memory();
    const int b = Band();
    double shown = 0.0;
    const char* format = "%.1f";
    switch (editTarget_) {
    case ui::FrequencyText:
        SetBandFrequency(position, memory, b, v + 10 * s, 1, 1);
        shown = CurrentValueOf(ui::Frequency);
        format = "%.0f";
        break;
    case ui::GainText:
        SetBandGain(position, memory, b, v + 0.5 * s, 1);
        shown = CurrentValueOf(ui::Gain);
        break;
    case ui::PhaseText:
        SetBandPhase(position, memory, b, v + s, 1);
        shown = CurrentValueOf(ui::Phase);
        format = "%.0f";
        break;
    case ui::QText:
        SetBandQ(position, memory, b, v + 0.1 * s, 1);
        shown = CurrentValueOf(ui::Q);
        break;
    case ui::WidthText:
        SetSectionWidth(position, memory, b, v + s, 1);
        shown = CurrentValueOf(ui::Width);
        format = "%.0f";
        break;
    case ui::MasterVolumeText:
        app_->SetMasterVolume(v + 0.5 * s, S(ui::MasterVolume)->GetMin(), S(ui::MasterVolume)->GetMax());
        shown = Model()->bank->masterLevel1;
        break;
    case ui::SecondLevelText:
        app_->SetSecondLevel(v + 0.5 * s, S(ui::SecondLevel)->GetMin(), S(ui::SecondLevel)->GetMax());
        shown = Model()->bank->masterLevel2;
        break;
    default:
        if (editTarget_ >= ui::Strip0LevelText && editTarget_ < ui::Strip0LevelText + 13) {
            const int i = editTarget_ - ui::Strip0LevelText;
            ApplyTypedValue(editTarget_, v + 0.5 * s);
            if (OutputChannel* out = FindRowOutput(i))
                shown = out->blocks[memory].level;
            break;
        }
        return;
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, shown);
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
