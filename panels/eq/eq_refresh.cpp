// Layout of the equaliser editor's views and the refreshes that bring its controls up to
// date from the setup model.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/firmware_features.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "resources/gui_ids.h"

namespace eqpanel {

namespace ui = ids::EqSettings;

namespace {} // namespace

// Switches between the input (0), master (1) and output (2) views, and does nothing when the view
// is already shown. The old view's controls are hidden while View() still names it, then the state
// changes and the new layout is built. Refresh, called near the end, fills that layout from the
// model.
void EqSettingsUI::SetView(int view) {
    if (view == View())
        return;
    // Refresh and RefreshBandValues take the same lock inside this call. The result is kept so
    // that the release at the end runs only when it was nonzero, which leaves the lock alone for
    // an outer holder.
    const int locked = SetRedrawLock(1);
    HideModeControls(View());
    SetState(kView, view);
    // The three view buttons have consecutive ids in view order, so ViewInput + v addresses the
    // button of view v. A disabled button keeps whatever picture it has.
    for (int v = 0; v < 3; ++v)
        if (Kit().Optional<MultiState>(ui::ViewInput + v)->IsEnabled())
            Kit().Optional<MultiState>(ui::ViewInput + v)->SetState(v == view ? 1 : 0);
    ShowModeControls(view);
    ViewPoints()->SelectPoint(Band());
    // While the series are out of date the new view gets its layout but no values here. The next
    // Refresh passes through RefreshCurves, which recomputes the responses and clears the flag.
    if (!seriesDirty_)
        Refresh();
    if (app_)
        app_->StartAnalyzer();
    if (locked)
        SetRedrawLock(0);
}

// Builds the layout of one view from a hidden start: everything is taken down first, then each
// block shows and enables what the view needs. A negative view stands for the strips and stops
// early with the chart controls hidden. Enable states set here matter later, because
// RefreshBandButtons only gives pictures to section buttons that are enabled.
void EqSettingsUI::ShowModeControls(int view) {
    HideViewControls();
    // The strips take the place of the chart and the value rows: the fixed captions of those
    // rows go with them (the floating editor has no strips); the tracks follow their sliders.
    if (IsDocked()) {
        for (int32_t c :
             {ui::ChartBackground, ui::FrequencyCaption, ui::GainCaption, ui::QCaption, ui::PhaseCaption,
              ui::WidthCaption, ui::FrequencyUnit, ui::GainUnit, ui::PhaseUnit, ui::WidthUnit})
            if (Has(c))
                SetVisible(c, view >= 0);
        // The chart's frequency labels go with the chart.
        for (int32_t c = ui::FrequencyAxis0; Has(c) && c <= ui::FrequencyAxis9; ++c)
            SetVisible(c, view >= 0);
    }
    // The indicator has no picture for the strips, so their view of -1 is shown as 0.
    if (Has(ui::ViewIndicator))
        Kit().Optional<MultiState>(ui::ViewIndicator)->SetState(std::max(view, 0));
    if (view < 0 || !Model())
        return;
    const int memory = Memory();
    // A pass-through memory counts as not FIR for the layout, even when IsFirMode says otherwise.
    // The FIR memory indicator further down uses the raw IsFirMode answer instead, so the two can
    // differ.
    const bool fir = IsFirMode(memory) && !(app_ && app_->IsPassThroughMemory(memory));
    const bool graphic = GraphicMode();
    for (int32_t c :
         {ui::ShowTotal, ui::ShowEq, ui::ShowCrossover, ui::ShowPhase, ui::PhaseIndicator, ui::GainIndicator,
          ui::EqLink, ui::Bypass, ui::CopyLeft, ui::CopyRight, ui::GainBottom, ui::GainTop, ui::GainRange,
          ui::ResetFlat, ui::Frequency, ui::FrequencyText, ui::BandLabel, ui::BandState})
        SetVisible(c, 1);
    for (int v = 0; v < 3; ++v)
        SetVisible(ui::ViewInput + v, 1);
    // Curve toggles belong to the output view.
    if (view == 2) {
        // Total excludes the separate EQ and crossover curves. With Total at 1, both of their
        // buttons are disabled and show picture 2; with Total at 0, they are enabled and show
        // their own stored states, which were never overwritten.
        SetEnabledState(ui::ShowTotal, 1, State(kShowTotal));
        SetEnabledState(ui::ShowPhase, 1, State(kShowPhase));
        const int total = State(kShowTotal);
        SetEnabledState(ui::ShowEq, !total, total ? 2 : State(kShowEq));
        SetEnabledState(ui::ShowCrossover, !total, total ? 2 : State(kShowCrossover));
        SetVisible(ui::PhaseTop, State(kShowPhase));
        SetVisible(ui::PhaseBottom, State(kShowPhase));
    } else {
        // Outside the output view the toggles are disabled with picture 2, but the stored kShow
        // states stay as they are, so the choice comes back with the output view.
        for (int32_t c : {ui::ShowTotal, ui::ShowPhase, ui::ShowEq, ui::ShowCrossover})
            SetEnabledState(c, 0, 2);
    }
    SetVisible(ui::PositionIcon, view == 2);
    SetVisible(ui::InputSelector, view == 0);
    // The slider's travel is fixed at -15 to 12 and does not follow the chart's vertical range,
    // which RefreshGainRange sets separately from kGainRange.
    gain_->SetRange(-15.0, 12.0);
    SetVisible(ui::Gain, 1);
    SetVisible(ui::GainText, 1);
    // Both indicators start from 0. RefreshBandValues raises the phase one again when the selected
    // output section is an all-pass.
    Kit().Optional<MultiState>(ui::PhaseIndicator)->SetState(0);
    Kit().Optional<MultiState>(ui::GainIndicator)->SetState(0);
    InputEq* active = ActiveSource();
    // True only when the first source is the one shown, exists, and its inputMode is not 2. The
    // six separate inputs and the two source flags are offered in this case alone.
    const bool firstActive = ActiveSourceIndex() == 0 && active && active->inputMode != 2;
    // The selected input survives in a single case: the input view of an active first source on a
    // build that has both kAllPass and kMainInput. In the other cases it falls back to input 0, so
    // that no curve stays selected which the view gives no way to pick.
    if (view == 2 || view == 1 ||
        (view == 0 && (!BuildReaches(device::feature::kAllPass) ||
                       !BuildReaches(device::feature::kMainInput) || !firstActive)))
        SetState(kSelectedInput, 0);
    if (view == 0) {
        if (BuildReaches(device::feature::kAllPass) && firstActive) {
            SetVisible(ui::OpenFlattener, 1);
            SetVisible(ui::SourceFlag2, 1);
            SetVisible(ui::SourceFlag3, 1);
            // These pictures run opposite to the model: a set switch shows picture 0 and a cleared
            // one shows 1. RefreshBandButtons uses the same mapping, so the two places must change
            // together.
            Kit().Optional<MultiState>(ui::SourceFlag2)->SetState(active->switch2 ? 0 : 1);
            Kit().Optional<MultiState>(ui::SourceFlag3)->SetState(active->allPassSwitch ? 0 : 1);
        }
        if (BuildReaches(device::feature::kMainInput) && firstActive) {
            for (int32_t c : {ui::FrontsLinkLeft, ui::FrontsLinkRight, ui::InputMenu})
                if (Has(c))
                    SetVisible(c, 1);
            for (int i = 0; i < 6; ++i)
                if (Has(ui::InputNameN[i]))
                    SetVisible(ui::InputNameN[i], 1);
        }
        SetVisible(ui::OpenSensitivity, 1);
        // With both control arguments null, the call serves here as a query: its result says
        // whether the source's settings may be chosen. Refresh calls the same method with a
        // caption to fill in and ignores the result.
        const int choosable = app_ && active ? app_->ShowSourceRow(ActiveSourceIndex(), nullptr, nullptr) : 0;
        Kit().Optional<MultiState>(ui::OpenSensitivity)->SetEnable(choosable);
        if (ActiveSourceIndex() == 0 && active && Has(ui::InputModeLabel)) {
            for (int32_t c : {ui::InputModeLabel, ui::InputMode0, ui::InputMode1, ui::InputMode2})
                SetVisible(c, 1);
            // Three cases: a source that cannot be chosen disables all three buttons; a build
            // without kInputRange offers the first one alone, shown as chosen; otherwise rangeCode
            // decides.
            if (!choosable) {
                for (int32_t c : {ui::InputMode0, ui::InputMode1, ui::InputMode2})
                    Kit().Optional<MultiState>(c)->SetEnable(0);
            } else if (!BuildReaches(device::feature::kInputRange)) {
                SetEnabledState(ui::InputMode0, 1, 1);
                Kit().Optional<MultiState>(ui::InputMode1)->SetEnable(0);
                Kit().Optional<MultiState>(ui::InputMode2)->SetEnable(0);
            } else {
                const int mode = active->rangeCode;
                // Code 3 lights the second button, code 6 the third, and any other code the first,
                // so one button is lit whatever the model holds. For example, rangeCode 6 gives
                // the pictures 0, 0, 1.
                SetEnabledState(ui::InputMode0, 1, mode != 3 && mode != 6);
                SetEnabledState(ui::InputMode1, 1, mode == 3);
                SetEnabledState(ui::InputMode2, 1, mode == 6);
            }
        }
    }
    if (view == 1) {
        for (int32_t c : {ui::MasterLabel, ui::GlobalEq1, ui::GlobalEq2})
            if (Has(c))
                SetVisible(c, 1);
        Kit().Optional<MultiState>(ui::GlobalEq1)->SetEnable(BuildReaches(device::feature::kAllPass));
        Kit().Optional<MultiState>(ui::GlobalEq2)->SetEnable(1);
    }
    if (view == 0)
        ShowSourceRows();
    else
        HideSourceRows();
    if (view == 2)
        ShowChannelColumns();
    else
        HideChannelColumns();
    if (view == 2) {
        // State and visibility are separate here: the picture tells whether the memory is FIR,
        // while graphic mode hides the indicator altogether.
        SetEnabledState(ui::FirMemoryIndicator, 1, IsFirMode(memory));
        SetVisible(ui::FirMemoryIndicator, !graphic);
        if (Has(ui::FirLabel)) {
            // The label is placed against the second button of the row in use, so the anchor comes
            // from the FIR row or the ordinary row depending on the layout.
            toolkit::ObjectCtrl* anchor =
                Kit().Optional<MultiState>(fir ? ui::FirSectionNType1[1] : ui::SectionNType1[1]);
            const plat::RectF r = anchor->GetRect(0);
            const plat::RectF own = Kit().Optional<MultiState>(ui::FirLabel)->GetRect(0);
            // The gap is the design's 12 pixels at the frame's present scale: unscaled, it put
            // the label past the frame's left edge in a small window.
            const toolkit::GuiElement* design = app_->FindElement(anchor->GetId());
            // Scale is the anchor's present width over its design width. A button designed 40 wide
            // and now drawn 20 wide gives 0.5, so the 12 pixel gap becomes 6. Without a design
            // element, or with a zero design width, the scale is 1, which also avoids dividing by
            // zero.
            const float scale = design && design->rect.width > 0 ? r.width / design->rect.width : 1.0f;
            // The label is right-aligned to the gap: its own width is subtracted too, so its right
            // edge ends up at the gap's distance from the anchor whatever the text's length.
            Kit().MoveWithCaption(ui::FirLabel, r.x - 12 * scale - own.width, own.y);
            SetVisible(ui::FirLabel, !fir && !graphic);
        }
        if (Has(ui::FirIndicator))
            SetVisible(ui::FirIndicator, fir);
    }
    // Section buttons of the output view.
    if (view == 2) {
        InputChannelEq* position = app_ ? app_->GetCurrentInputChannelEq() : nullptr;
        if (!fir) {
            // The subwoofer's 5 bands hold on old builds too: only other positions lose two.
            int count = kSections;
            if (position && position->group == kSubwooferGroup)
                count = 5;
            else if (!BuildReaches(device::feature::kAllPass))
                count = 11;
            if (graphic)
                count = kSections;
            for (int i = 0; i < kSections; ++i) {
                // Count includes the last section, 12, which is always usable; the rest fill up
                // from 0. A count of 5 gives sections 0 to 3 and 12, and a count of 11 gives 0 to
                // 9 and 12, leaving 10 and 11 disabled.
                const bool usable = i <= count - 2 || i == 12;
                toolkit::MultiStateCtrl* b = Kit().Optional<MultiState>(ui::SectionN[i]);
                if (graphic) {
                    SetVisible(ui::SectionN[i], 0);
                    // Hiding is not enough: the button is also disabled, so that
                    // RefreshBandButtons passes over it and ShowSectionTypeButtons treats the
                    // section's type buttons as unavailable.
                    b->SetEnable(0);
                    continue;
                }
                SetVisible(ui::SectionN[i], 1);
                b->SetEnable(usable);
                // Picture 7 marks an unavailable section. It stays in place because
                // RefreshBandButtons skips disabled buttons.
                if (!usable)
                    b->SetState(7);
                // Sections 0 and 12 have no type buttons, so the type runs are used for 1 to 11
                // only.
                if (i >= 1 && i <= 11)
                    for (const ids::IdRun& g : {ui::SectionNType0, ui::SectionNType1, ui::SectionNType2})
                        SetVisible(g[i], 1);
            }
        } else {
            // A FIR memory shows three ordinary sections, of which 1 and 2 have type buttons. Its
            // all-pass controls follow when the build has kAllPass.
            for (int i = 0; i < 3; ++i) {
                SetVisible(ui::FirSectionN[i], 1);
                Kit().Optional<MultiState>(ui::FirSectionN[i])->SetEnable(1);
                if (i >= 1)
                    for (const ids::IdRun& g :
                         {ui::FirSectionNType0, ui::FirSectionNType1, ui::FirSectionNType2})
                        SetVisible(g[i], 1);
            }
            if (BuildReaches(device::feature::kAllPass))
                for (int32_t c : {ui::FirRoleAllPass, ui::FirLastBand, ui::FirAllPass1, ui::FirAllPass2})
                    if (Has(c)) {
                        SetVisible(c, 1);
                        Kit().Optional<MultiState>(c)->SetEnable(1);
                    }
            SetVisible(ui::FirCurveOn, 1);
        }
    }
    // Link and bypass.
    Kit().Optional<MultiState>(ui::EqLink)->SetEnable(view == 2);
    // The copy buttons are enabled for the output view as a first step. RefreshEqLink, called
    // below, disables them again when the position is linked.
    Kit().Optional<MultiState>(ui::CopyLeft)->SetEnable(view == 2);
    Kit().Optional<MultiState>(ui::CopyRight)->SetEnable(view == 2);
    if (view == 2) {
        InputChannelEq* position = app_ ? app_->GetCurrentInputChannelEq() : nullptr;
        // Bypass is one control whose pictures are numbered differently per view. The output view
        // passes enableValue straight through, the master view shows 0 for enabled and 1 for not,
        // and the input view shows 3 with switch1 set and 4 without.
        if (position)
            Kit().Optional<MultiState>(ui::Bypass)->SetState(position->slots[memory].enableValue);
        RefreshEqLink();
    } else if (view == 1) {
        if (MemoryPreset* p = CurrentPreset())
            Kit().Optional<MultiState>(ui::Bypass)->SetState(p->enabled ? 0 : 1);
    } else if (active) {
        Kit().Optional<MultiState>(ui::Bypass)->SetState(3 + (active->switch1 ? 0 : 1));
    }
    // Each view has its own chart and point layer. HideViewControls has cleared the layout at the
    // top, and just the pair belonging to this view is shown here.
    const int32_t chart = view == 2 ? ui::OutputChart : view == 1 ? ui::MasterChart : ui::InputChart;
    const int32_t points = view == 2 ? ui::OutputPoints : view == 1 ? ui::MasterPoints : ui::InputPoints;
    SetVisible(chart, 1);
    SetVisible(points, 1);
    ShowSectionRowCaptions();
}

// Brings the whole editor up to date, in an order that matters: view and layout first, then button
// states, then gain range and curves, and last the band selection and value rows that depend on
// the placed points. Without a model it does nothing; without a current position it stops after
// the timers and the hint.
void EqSettingsUI::Refresh() {
    SetupModel* m = Model();
    if (!m)
        return;
    // This path returns before the position, memory or curves are touched. It hides the value
    // controls, disables the view buttons and toggles, and takes down the channel columns and
    // source rows.
    if (app_->GetSwMode() == 2) {
        // Rescue mode: nothing reads the setup.
        for (int32_t c : {ui::InputSelector, ui::Frequency, ui::FrequencyText, ui::Gain, ui::GainText, ui::Q,
                          ui::QText, ui::Phase, ui::PhaseText, ui::Width, ui::WidthText, ui::BandLabel,
                          ui::GainTop, ui::GainBottom, ui::GainRange, ui::PhaseTop, ui::PhaseBottom})
            SetVisible(c, 0);
        SetEnabledState(ui::Bypass, 0, 2);
        for (int v = 0; v < 3; ++v)
            Kit().Optional<MultiState>(ui::ViewInput + v)->SetEnable(0);
        for (int32_t c : {ui::ShowCrossover, ui::ShowEq, ui::ShowTotal, ui::ShowPhase})
            SetEnabledState(c, 0, 2);
        for (int32_t c : {ui::ResetFlat, ui::EqLink, ui::CopyLeft, ui::CopyRight, ui::EqEnable})
            Kit().Optional<MultiState>(c)->SetEnable(0);
        HideChannelColumns();
        HideSourceRows();
        return;
    }
    device::DeviceProtocol* protocol = app_->GetProtocol();
    // Sending timers run only with a connected protocol and a nonzero software mode; otherwise
    // they are stopped. This stands before the position check, so a missing position cannot leave
    // them running after a disconnect.
    StartPeriodicTimers(app_->GetSwMode() != 0 && protocol && protocol->IsConnected());
    HideHintText();
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    if (!position)
        return;
    const int locked = SetRedrawLock(1);
    const int memory = Memory();
    // A pass-through memory has no input view. If that view is showing, its controls are hidden
    // before the state moves to the output view, and ShowModeControls below then lays out the
    // output view.
    if (app_->IsPassThroughMemory(memory)) {
        if (View() == 0) {
            HideModeControls(0);
            SetState(kView, 2);
        }
        Kit().Optional<MultiState>(ui::ViewInput)->SetEnable(0);
    } else {
        Kit().Optional<MultiState>(ui::ViewInput)->SetEnable(1);
    }
    Kit().Optional<MultiState>(ui::StripMode)->SetState(stripMode_);
    // The layout has to come before the values: it enables the section buttons whose pictures
    // RefreshBandButtons sets next, and it resets indicators that RefreshBandValues later
    // corrects.
    ShowModeControls(View());
    Kit().Optional<MultiState>(ui::OpenFlattener)->SetState(0);
    for (int v = 0; v < 3; ++v)
        if (Kit().Optional<MultiState>(ui::ViewInput + v)->IsEnabled())
            Kit().Optional<MultiState>(ui::ViewInput + v)->SetState(v == View() ? 1 : 0);
    if (View() == 2) {
        ShowPositionIcon(position, position->slots[memory].linkFlag);
        RefreshBandButtons();
        RefreshEqLink();
        InputChannelEq* mirror = app_->FindPairedInputChannelEq(position);
        // Position 4 can never be linked, and position 5 cannot while its mirror exists but is not
        // in use. The link button is then disabled and shows 0 whatever the stored flag says.
        const bool noLink =
            position->positionIndex == 4 || (position->positionIndex == 5 && mirror && !mirror->inUse);
        // This comes after RefreshEqLink on purpose: that method sets the picture from the link
        // flag alone and does not know about positions that cannot be linked.
        SetEnabledState(ui::EqLink, !noLink, noLink ? 0 : position->slots[memory].linkFlag);
        Kit().Optional<MultiState>(ui::CopyLeft)->SetEnable(!position->slots[memory].linkFlag);
        Kit().Optional<MultiState>(ui::CopyRight)->SetEnable(!position->slots[memory].linkFlag);
    } else if (View() == 0) {
        Kit().Optional<MultiState>(ui::InputSelector)->SetState(ActiveSourceIndex());
        // The selector is a label: its caption names the source whose inputs are shown.
        if (Has(ui::InputSelectorCaption) && Kit().Optional<MultiState>(ui::InputSelector)->IsVisible())
            app_->ShowSourceRow(ActiveSourceIndex(), Kit().Optional<TextLine>(ui::InputSelectorCaption),
                                nullptr);
        SelectBand(Band());
        // The link and the input names are read from the first source, not from the one currently
        // shown, which may be another.
        InputEq* first = FirstSource();
        if (first) {
            const int link = first->switch3;
            // Two layouts are handled. If the sixth name control exists, all six names are shown
            // and marked; if there is only the first, it serves as a single label for the shown
            // input.
            if (Has(ui::InputNameN[5])) {
                // The input whose curve is shown stays marked while the names cannot be picked
                // (fronts link on, or the input not in use): only the others grey out.
                for (int i = 0; i < 6; ++i) {
                    const bool usable = first->inputs[i].used && !link;
                    Kit().Optional<TextLine>(ui::InputNameN[i])->SetEnable(usable);
                    Kit()
                        .Optional<TextLine>(ui::InputNameN[i])
                        ->SetTextColor(i == Input() ? 0x3B96DD
                                       : !usable    ? 0x787878
                                                    : 0);
                }
            } else if (Has(ui::InputNameN[0])) {
                static constexpr const char16_t* kNames[6] = {u"Front Left", u"Front Right", u"Rear Left",
                                                              u"Rear Right", u"Center",      u"Subwoofer"};
                // With the link on, the single label shows the common caption. Otherwise it names
                // the selected input, so Input() 2 reads Rear Left; the clamp keeps an index
                // outside 0 to 5 from reading past the table.
                Kit()
                    .Optional<TextLine>(ui::InputNameN[0])
                    ->SetText(link ? app_->LabelText(156) : kNames[std::clamp(Input(), 0, 5)]);
            }
            // The link button's picture is inverted and the button is disabled while the link is
            // on. The input menu is disabled along with it, since the names cannot be picked then.
            SetEnabledState(ui::FrontsLinkLeft, !link, link ? 0 : 1);
            Kit().Optional<MultiState>(ui::InputMenu)->SetEnable(!link);
        }
    } else if (View() == 1) {
        // The two buttons act as a pair: eqSwitch 0 lights the first, any other value the second.
        // A disabled button keeps its picture, which happens to the first one on builds without
        // kAllPass.
        const int sw = m->bank->eqSwitch;
        if (Has(ui::GlobalEq1) && Kit().Optional<MultiState>(ui::GlobalEq1)->IsEnabled())
            Kit().Optional<MultiState>(ui::GlobalEq1)->SetState(sw == 0 ? 1 : 0);
        if (Has(ui::GlobalEq2) && Kit().Optional<MultiState>(ui::GlobalEq2)->IsEnabled())
            Kit().Optional<MultiState>(ui::GlobalEq2)->SetState(sw == 0 ? 0 : 1);
        SelectBand(Band());
    }
    if (MemoryPreset* p = CurrentPreset())
        Kit().Optional<MultiState>(ui::EqEnable)->SetState(p->eqEnable);
    ShowValue(ui::MasterVolume, ui::MasterVolumeText, m->bank->masterLevel1, "%.1f");
    ShowValue(ui::SecondLevel, ui::SecondLevelText, m->bank->masterLevel2, "%.1f");
    // The vertical range goes to charts and point layers before the curves are computed and the
    // points placed, so that both use the same scale.
    RefreshGainRange();
    // The points are placed first: the band to select again depends on where they are.
    RefreshCurves();
    // Only the output view needs this step, because its points can be hidden or grey. The other
    // two views have already selected their band above.
    if (View() == 2)
        ReselectOutputBand();
    // The value rows come after the reselection, since that may have moved the selected band and
    // the rows must describe the new one.
    RefreshBandValues(0);
    // The type limits come after RefreshBandButtons, because they look at the buttons' present
    // pictures to tell used sections from free ones.
    RefreshSectionTypeButtons();
    // The layout above has brought the ordinary controls back, so strip mode has to be entered
    // again. The flag is cleared first so that SetStripMode starts from the off state.
    if (stripMode_) {
        stripMode_ = 0;
        SetStripMode(1);
    }
    if (locked)
        SetRedrawLock(0);
}

// The selected output band again: the nearest shown point in colour when it is hidden or grey.
void EqSettingsUI::ReselectOutputBand() {
    toolkit::CtrlPointsCtrl* points = outputPoints_;
    // A band is kept as it is only if its point is shown and not grey; a search for a replacement
    // starts otherwise.
    auto good = [&](int i) { return points->IsPointShown(i) && points->GetPointColor(i) != kGrey; };
    int b = Band();
    if (!good(b)) {
        int next = -1;
        // The search goes down first and stops at the nearest shown point, grey or not. If there
        // is none, or it is grey, the search goes up and a point found there wins. With band 5
        // hidden, point 4 grey and point 6 shown, the result is 6.
        for (int i = b - 1; i >= 0 && next < 0; --i)
            if (points->IsPointShown(i))
                next = i;
        if (next < 0 || !good(next))
            for (int i = b + 1; i <= 12 && i < points->GetPointCount(); ++i)
                if (points->IsPointShown(i)) {
                    next = i;
                    break;
                }
        // If no other point is shown at all, next stays -1 and the band is left unchanged.
        if (next >= 0)
            b = next;
        SetState(kSelectedBand, b);
    }
    SelectBand(b);
    // In a FIR memory with its curve switched on, the selection must lie in the curve's bands,
    // which start at 7. A selected point below that, such as section 2, is moved to band 7.
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    if (IsFirMode(Memory()) && position && position->slots[Memory()].curveEnable &&
        points->GetSelectedPoint() < 7)
        SelectBand(7);
}

// Safe to call at each refresh: a timer that is already running is left alone, so frequent
// refreshes do not disturb its pace.
void EqSettingsUI::StartPeriodicTimers(bool on) {
    if (on) {
        if (!Kit().TimerRunning(kCurveSendTimer))
            Kit().StartTimer(kCurveSendTimer, 600);
        if (!Kit().TimerRunning(kGraphicSendTimer)) {
            // Starting the graphic timer afresh also clears the idle count and the slow pace, so
            // sending begins at the full kGraphicSendMs rate instead of carrying on from an
            // earlier idle spell.
            graphicIdleTicks_ = 0;
            graphicIdlePace_ = false;
            Kit().StartTimer(kGraphicSendTimer, kGraphicSendMs);
        }
    } else {
        Kit().StopTimer(kCurveSendTimer);
        Kit().StopTimer(kGraphicSendTimer);
    }
}

// Fills the value rows for the input and master views, which differ in lfBand: 9 and 5. Bands
// below lfBand belong to the curve, the one just before it being the high-pass, and lfBand itself
// is the separate LF section. With lfBand 5, bands 0 to 3 read 1 to 4, band 4 reads HP and band 5
// reads LF. Null pointers are allowed; the affected rows are then left as they were.
void EqSettingsUI::RefreshCurveBandValues(PeqCurve* curve, EqSection* section, GraphicEq31* graphic,
                                          int lfBand) {
    const int b = Band();
    if (GraphicMode()) {
        // A graphic band's centre frequency and Q are fixed, so both appear as text without a
        // slider. Gain is the one value that can be edited.
        SetVisible(ui::Frequency, 0);
        ShowText(ui::FrequencyText, GraphicEq31::kCentres[std::clamp(b, 0, 30)], "%.0f");
        if (graphic)
            ShowValue(ui::Gain, ui::GainText, graphic->bands[std::clamp(b, 0, 30)].gain, "%.1f");
        SetVisible(ui::Q, 0);
        SetVisible(ui::QText, 1);
        ShowText(ui::QText, 4.32, "%.1f");
        SetVisible(ui::Width, 0);
        SetVisible(ui::WidthText, 0);
        // Graphic bands are numbered from one with a B in front, so band 0 reads B1. The clamp
        // above keeps table reads within 0 to 30.
        ShowText(ui::BandLabel, b + 1, "B%.0f");
    } else if (b == lfBand && section) {
        ShowValue(ui::Gain, ui::GainText, section->section.gain, "%.1f");
        ShowValue(ui::Frequency, ui::FrequencyText, section->section.frequency, "%.0f");
        ShowValue(ui::Q, ui::QText, section->section.q, "%.1f");
        for (int32_t c : {ui::Q, ui::QText, ui::Frequency, ui::FrequencyText})
            SetVisible(c, 1);
        Kit().Optional<TextLine>(ui::BandLabel)->SetText(u"LF");
        SetVisible(ui::Width, 0);
        SetVisible(ui::WidthText, 0);
        Kit().Optional<MultiState>(ui::BandState)->SetState(0);
    } else if (curve && b >= 0 && b < curve->GetBandCount()) {
        ShowValue(ui::Gain, ui::GainText, curve->GetBandGain(b, 0), "%.1f");
        // The subwoofer input, number 5 of the input view, has no frequency or Q to set: both rows
        // are hidden and the gain remains.
        const bool sub = Input() == 5 && View() == 0;
        ShowValue(ui::Frequency, ui::FrequencyText, curve->GetBandFrequency(b), "%.0f");
        SetVisible(ui::Frequency, !sub);
        SetVisible(ui::FrequencyText, !sub);
        if (b + 1 == lfBand)
            Kit().Optional<TextLine>(ui::BandLabel)->SetText(u"HP");
        else
            ShowText(ui::BandLabel, b + 1, "%.0f");
        // The high-pass band has no Q row either. The value is still written first, so hiding is a
        // matter of visibility alone.
        const bool noQ = b + 1 == lfBand || sub;
        ShowValue(ui::Q, ui::QText, curve->GetBandQ(b), "%.1f");
        SetVisible(ui::Q, !noQ);
        SetVisible(ui::QText, !noQ);
        Kit().Optional<MultiState>(ui::BandState)->SetState(1);
        SetVisible(ui::Width, 0);
        SetVisible(ui::WidthText, 0);
    }
    // Section types exist in the output view only, so the marker is taken down here.
    PlaceTypeMarker(0);
}

// Shows the selected band's values in the slider rows and hides the rows its kind does not use.
// The sliders are shared by all views and section types, so every branch has to set both the value
// and the visibility; otherwise rows from the previous band would remain.
void EqSettingsUI::RefreshBandValues(int) {
    SetupModel* m = Model();
    InputChannelEq* position = m ? app_->GetCurrentInputChannelEq() : nullptr;
    if (!position)
        return;
    const int locked = SetRedrawLock(1);
    const int memory = Memory();
    const int b = Band();
    const bool graphic = GraphicMode();
    PositionSlot& slot = position->slots[memory];
    // In a FIR memory the bands from 7 up belong to the slot's curve, whose own index is b - 7.
    // Band 7 is curve band 0 and reads 1; band 15 is curve band 8, the high-pass, and has no Q
    // row.
    if (View() == 2 && IsFirMode(memory) && b > 6 && slot.curve) {
        PeqCurve& curve = *slot.curve;
        const int d = b - 7;
        const bool sub = position->group == kSubwooferGroup;
        ShowValue(ui::Frequency, ui::FrequencyText, curve.GetBandFrequency(d), "%.0f");
        SetVisible(ui::Frequency, !sub);
        SetVisible(ui::FrequencyText, !sub);
        SetVisible(ui::Phase, 0);
        SetVisible(ui::PhaseText, 0);
        Kit().Optional<MultiState>(ui::PhaseIndicator)->SetState(0);
        ShowValue(ui::Gain, ui::GainText, curve.GetBandGain(d, 0), "%.1f");
        SetVisible(ui::Gain, 1);
        SetVisible(ui::GainText, 1);
        Kit().Optional<MultiState>(ui::BandState)->SetState(1);
        if (b == 15) {
            Kit().Optional<TextLine>(ui::BandLabel)->SetText(u"HP");
            SetVisible(ui::Q, 0);
            SetVisible(ui::QText, 0);
        } else {
            ShowText(ui::BandLabel, b - 6, "%.0f");
            ShowValue(ui::Q, ui::QText, curve.GetBandQ(d), "%.1f");
            SetVisible(ui::Q, !sub);
            SetVisible(ui::QText, !sub);
        }
        SetVisible(ui::Width, 0);
        SetVisible(ui::WidthText, 0);
        // The curves and points are drawn again, as this branch shows values of the FIR curve
        // rather than of a section record.
        RefreshCurves();
    } else if (View() == 2) {
        // In graphic mode the band runs up to 30, beyond the section records, so the index is
        // clamped. The record's values are not shown in that mode.
        const SectionRecord* s = Section(position, memory, std::clamp(b, 0, kSections - 1));
        // Types as used below: 0 and 3 are low-pass, 1 and 4 high-pass, 5 and 6 all-pass, 7 is set
        // by its bandwidth, and the rest are ordinary bands with gain and Q. A missing record
        // counts as type 2, and the checks on s then leave the rows untouched.
        const int type = s ? s->type : 2;
        const bool allPass = !graphic && (type == 5 || type == 6);
        if (graphic) {
            ShowText(ui::FrequencyText, GraphicEq31::kCentres[std::clamp(b, 0, 30)], "%.0f");
            SetVisible(ui::Frequency, 0);
        } else if (s) {
            ShowValue(ui::Frequency, ui::FrequencyText, s->frequency, "%.0f");
            // With allPassEnabled, an all-pass section's frequency can be read but not dragged:
            // the slider goes and the text stays.
            SetVisible(ui::Frequency, !(allPass && m->allPassEnabled));
            SetVisible(ui::FrequencyText, 1);
        }
        if (graphic) {
            ShowValue(ui::Gain, ui::GainText, slot.graphic->bands[std::clamp(b, 0, 30)].gain, "%.1f");
            SetVisible(ui::Gain, 1), SetVisible(ui::GainText, 1);
            SetVisible(ui::Phase, 0), SetVisible(ui::PhaseText, 0);
            Kit().Optional<MultiState>(ui::PhaseIndicator)->SetState(0);
        } else if (allPass) {
            // Type 5 turns the phase by up to 180 degrees and type 6 by up to 360. The range is
            // set before the value so that the slider is positioned on the right scale.
            phase_->SetRange(type == 5 ? -180.0 : -360.0, 0.0);
            ShowValue(ui::Phase, ui::PhaseText, s->phase, "%.0f");
            SetVisible(ui::Phase, 1), SetVisible(ui::PhaseText, 1);
            SetVisible(ui::Gain, 0), SetVisible(ui::GainText, 0);
            Kit().Optional<MultiState>(ui::PhaseIndicator)->SetState(1);
        } else if (type == 7) {
            SetVisible(ui::Gain, 0), SetVisible(ui::GainText, 0);
            SetVisible(ui::Phase, 0), SetVisible(ui::PhaseText, 0);
            Kit().Optional<MultiState>(ui::PhaseIndicator)->SetState(0);
        } else if (s) {
            ShowValue(ui::Gain, ui::GainText, s->gain, "%.1f");
            SetVisible(ui::Gain, 1), SetVisible(ui::GainText, 1);
            SetVisible(ui::Phase, 0), SetVisible(ui::PhaseText, 0);
            Kit().Optional<MultiState>(ui::PhaseIndicator)->SetState(0);
        }
        if (graphic) {
            SetVisible(ui::Q, 0);
            SetVisible(ui::QText, 1);
            ShowText(ui::QText, 4.32, "%.1f");
            SetVisible(ui::Width, 0), SetVisible(ui::WidthText, 0);
            Kit().Optional<MultiState>(ui::BandState)->SetState(0);
        } else if (type == 0 || type == 1 || type == 3 || type == 4 || type == 5) {
            SetVisible(ui::Q, 0), SetVisible(ui::QText, 0);
            SetVisible(ui::Width, 0), SetVisible(ui::WidthText, 0);
            Kit().Optional<MultiState>(ui::BandState)->SetState(0);
        } else if (type == 7) {
            SetVisible(ui::Q, 0), SetVisible(ui::QText, 0);
            ShowValue(ui::Width, ui::WidthText, s->bandwidth, "%.0f");
            SetVisible(ui::Width, 1), SetVisible(ui::WidthText, 1);
            Kit().Optional<MultiState>(ui::BandState)->SetState(2);
        } else if (s) {
            SetVisible(ui::Width, 0), SetVisible(ui::WidthText, 0);
            // The Q slider is shared, so its range is set again for each band: 0.4 to 50 for
            // all-pass type 6, and 0.1 to 16 for ordinary bands. Leaving it out would keep the
            // range of the band selected before.
            if (type == 6)
                q_->SetRange(0.4, 50.0);
            else
                q_->SetRange(0.1, 16.0);
            ShowValue(ui::Q, ui::QText, s->q, "%.1f");
            SetVisible(ui::Q, 1), SetVisible(ui::QText, 1);
            Kit().Optional<MultiState>(ui::BandState)->SetState(0);
        }
        // Section bands are labelled with their own index and graphic bands from one: index 3
        // reads B3 as a section and B4 in graphic mode.
        if (graphic)
            ShowText(ui::BandLabel, b + 1, "B%.0f");
        else if (type == 0 || type == 3)
            Kit().Optional<TextLine>(ui::BandLabel)->SetText(u"LP");
        else if (type == 1 || type == 4)
            Kit().Optional<TextLine>(ui::BandLabel)->SetText(u"HP");
        else if (allPass)
            Kit().Optional<TextLine>(ui::BandLabel)->SetText(u"AP");
        else
            ShowText(ui::BandLabel, b, "B%.0f");
        PlaceTypeMarker(1);
    } else if (View() == 1) {
        MemoryPreset* p = CurrentPreset();
        // The 5 here, and the 9 for the input view below, must match the numbers RefreshCurves
        // hands to PlaceCurvePoints; otherwise the rows would describe another point than the
        // selected one.
        if (p)
            RefreshCurveBandValues(p->masterCurve.get(), p->masterSection.get(), p->masterGraphic.get(), 5);
    } else if (View() == 0) {
        RefreshCurveBandValues(InputCurve(), InputSection(), InputGraphic(), 9);
    }
    if (locked)
        SetRedrawLock(0);
}

// Sets the pictures of the section, type and bypass buttons from the model. It does not decide
// which sections are usable: that comes from the enable states set by ShowModeControls, which
// therefore has to run first.
void EqSettingsUI::RefreshBandButtons() {
    SetupModel* m = Model();
    if (!m)
        return;
    const int memory = Memory();
    if (View() == 2) {
        InputChannelEq* position = app_->GetCurrentInputChannelEq();
        if (!position)
            return;
        PositionSlot& slot = position->slots[memory];
        OutputChannel* out = app_->GetCurrentOutput(0);
        if (IsFirMode(memory)) {
            // In a FIR memory the sections are drawn in their flagged form both when the slot's
            // enableValue is set and when its FIR curve is on.
            const int flag = slot.enableValue || slot.curveEnable;
            for (int i = 0; i < 3; ++i) {
                const SectionRecord& s = slot.peq->sections[i];
                if (Kit().Optional<MultiState>(ui::FirSectionN[i])->IsEnabled())
                    Kit()
                        .Optional<MultiState>(ui::FirSectionN[i])
                        ->SetState(BandButtonState(s.enabled, s.type, flag));
                if (i >= 1)
                    ShowFirSectionTypeButtons(i, s.type);
            }
            // The role index is also the index of the section record that holds that role's
            // all-pass. It can be negative, which is why it is checked before each use.
            const int r = GetSelectedRoleIndex();
            if (Has(ui::FirRoleAllPass) && Kit().Optional<MultiState>(ui::FirRoleAllPass)->IsEnabled() &&
                r >= 0) {
                const SectionRecord& s = slot.peq->sections[r];
                // A section that is off shows 0 whatever the flag. One that is on shows 1, or 3
                // when the flag adds its 2.
                Kit()
                    .Optional<MultiState>(ui::FirRoleAllPass)
                    ->SetState(!s.enabled ? 0 : s.enabled + (flag ? 2 : 0));
            }
            if (Has(ui::FirLastBand) && Kit().Optional<MultiState>(ui::FirLastBand)->IsEnabled()) {
                // The last band is curve band 8, the high-pass. It is not offered for the
                // subwoofer group or on builds without kMainInput; elsewhere its picture is the on
                // state plus 2 times enableValue, so 1 becomes 3.
                if (!BuildReaches(device::feature::kMainInput) || position->group == kSubwooferGroup)
                    SetEnabledState(ui::FirLastBand, 0, 2);
                else if (slot.curve)
                    Kit()
                        .Optional<MultiState>(ui::FirLastBand)
                        ->SetState(slot.curve->IsBandEnabled(8) + 2 * slot.enableValue);
            }
            if (r >= 0)
                ShowFirAllPassButtons(slot.peq->sections[r].type, out, memory);
            // The picture is inverted: 0 means the FIR curve is on.
            Kit().Optional<MultiState>(ui::FirCurveOn)->SetState(slot.curveEnable ? 0 : 1);
        } else {
            for (int i = 0; i < kSections; ++i) {
                const SectionRecord& s = slot.peq->sections[i];
                if (Kit().Optional<MultiState>(ui::SectionN[i])->IsEnabled())
                    Kit()
                        .Optional<MultiState>(ui::SectionN[i])
                        ->SetState(BandButtonState(s.enabled, s.type, slot.enableValue));
                if (i >= 1 && i <= 11)
                    ShowSectionTypeButtons(i, s.type, out, memory);
            }
        }
        // The marker looks for the lit type button, so it is placed after the loops above have set
        // the pictures.
        PlaceTypeMarker(1);
        Kit().Optional<MultiState>(ui::Bypass)->SetState(slot.enableValue);
    } else if (View() == 1) {
        if (MemoryPreset* p = CurrentPreset())
            Kit().Optional<MultiState>(ui::Bypass)->SetState(p->enabled ? 0 : 1);
    } else if (InputEq* s = ActiveSource()) {
        Kit().Optional<MultiState>(ui::Bypass)->SetState(3 + (s->switch1 ? 0 : 1));
        Kit().Optional<MultiState>(ui::SourceFlag2)->SetState(s->switch2 ? 0 : 1);
        Kit().Optional<MultiState>(ui::SourceFlag3)->SetState(s->allPassSwitch ? 0 : 1);
    }
}

// Sets one section's three type buttons, which work as a radio group: ordinary, width (type 7) and
// all-pass, whose button shows 1 for type 5 and 2 for type 6. If one of the three is missing, the
// group is left alone. The disabled picture is 2 for the first two but 3 for the all-pass button,
// where 2 already has a meaning.
void EqSettingsUI::ShowSectionTypeButtons(int section, int type, const OutputChannel* output, int memory) {
    toolkit::MultiStateCtrl* normal = Kit().Optional<MultiState>(ui::SectionNType0[section]);
    toolkit::MultiStateCtrl* width = Kit().Optional<MultiState>(ui::SectionNType1[section]);
    toolkit::MultiStateCtrl* allPass = Kit().Optional<MultiState>(ui::SectionNType2[section]);
    if (!normal->HasElement() || !width->HasElement() || !allPass->HasElement())
        return;
    if (!Kit().Optional<MultiState>(ui::SectionN[section])->IsEnabled()) {
        normal->SetEnable(0), normal->SetState(2);
        width->SetEnable(0), width->SetState(2);
        allPass->SetEnable(0), allPass->SetState(3);
        return;
    }
    // Without kAllPass in the build, a section can only be ordinary, so that button is lit
    // whatever type the record holds.
    if (!BuildReaches(device::feature::kAllPass)) {
        normal->SetEnable(1), normal->SetState(1);
        width->SetEnable(0), width->SetState(2);
        allPass->SetEnable(0), allPass->SetState(3);
        return;
    }
    const int allowed = IsAllPassAllowed(output, memory);
    normal->SetEnable(1);
    width->SetEnable(1);
    allPass->SetEnable(allowed);
    normal->SetState(type == 5 || type == 6 || type == 7 ? 0 : 1);
    width->SetState(type == 7 ? 1 : 0);
    allPass->SetState(!allowed ? 3 : type == 5 ? 1 : type == 6 ? 2 : 0);
}

// The FIR layout's version of the group, for sections 1 and 2. It depends on the build's kAllPass
// feature and does not ask IsAllPassAllowed.
void EqSettingsUI::ShowFirSectionTypeButtons(int section, int type) {
    toolkit::MultiStateCtrl* normal = Kit().Optional<MultiState>(ui::FirSectionNType0[section]);
    toolkit::MultiStateCtrl* width = Kit().Optional<MultiState>(ui::FirSectionNType1[section]);
    toolkit::MultiStateCtrl* allPass = Kit().Optional<MultiState>(ui::FirSectionNType2[section]);
    const bool f = BuildReaches(device::feature::kAllPass);
    if (!Kit().Optional<MultiState>(ui::FirSectionN[section])->IsEnabled()) {
        for (toolkit::MultiStateCtrl* c : {normal, width, allPass})
            c->SetEnable(0), c->SetState(2);
        return;
    }
    normal->SetEnable(1);
    // The ordinary button is lit for any type outside 5 to 7, and always when the build lacks the
    // feature.
    normal->SetState(!f || type < 5 || type > 7 ? 1 : 0);
    width->SetEnable(f);
    allPass->SetEnable(f);
    width->SetState(f ? (type == 7 ? 1 : 0) : 2);
    allPass->SetState(f ? (type == 5 ? 1 : type == 6 ? 2 : 0) : 2);
}

// A FIR memory chooses its all-pass through one button for the role and two for the types, 5 and
// 6. If the output does not allow an all-pass, all three are disabled with picture 2; if it does,
// the two type buttons still need the build's kAllPass.
void EqSettingsUI::ShowFirAllPassButtons(int type, const OutputChannel* output, int memory) {
    if (!Has(ui::FirRoleAllPass))
        return;
    if (IsAllPassAllowed(output, memory)) {
        Kit().Optional<MultiState>(ui::FirRoleAllPass)->SetEnable(1);
        if (Has(ui::FirAllPass1) && Has(ui::FirAllPass2)) {
            const bool f = BuildReaches(device::feature::kAllPass);
            SetEnabledState(ui::FirAllPass1, f, f ? type == 5 : 2);
            SetEnabledState(ui::FirAllPass2, f, f ? type == 6 : 2);
        }
    } else {
        SetEnabledState(ui::FirRoleAllPass, 0, 2);
        SetEnabledState(ui::FirAllPass1, 0, 2);
        SetEnabledState(ui::FirAllPass2, 0, 2);
    }
}

// Applies the limits on how many sections may be of a special type. Buttons of sections already
// using the type stay enabled at the limit, so they can still be changed back; only those showing
// 0, the free ones, are disabled.
void EqSettingsUI::RefreshSectionTypeButtons() {
    SetupModel* m = Model();
    InputChannelEq* position = m ? app_->GetCurrentInputChannelEq() : nullptr;
    if (!position)
        return;
    const int memory = Memory();
    if (!BuildReaches(device::feature::kAllPass)) {
        for (int i = 1; i <= 11; ++i) {
            if (Has(ui::SectionNType1[i]))
                Kit().Optional<MultiState>(ui::SectionNType1[i])->SetEnable(0);
            if (Has(ui::SectionNType2[i]))
                SetEnabledState(ui::SectionNType2[i], 0, 3);
        }
        return;
    }
    // Frees buttons once the count is below the limit again. Only disabled buttons of usable
    // sections are touched: setting picture 0 on an enabled one would wipe the mark of a section
    // that uses the type.
    auto enableFree = [&](const ids::IdRun& group) {
        for (int i = 1; i <= 11; ++i) {
            toolkit::MultiStateCtrl* c = Kit().Optional<MultiState>(group[i]);
            if (c->HasElement() && Kit().Optional<MultiState>(ui::SectionN[i])->IsEnabled() &&
                !c->IsEnabled())
                SetEnabledState(group[i], 1, 0);
        }
    };
    // At most three sections may be of type 7. With two in use, the free buttons are enabled; with
    // three, the buttons still at 0 are disabled.
    if (CountSectionsOfType(position, memory, 7) < 3)
        enableFree(ui::SectionNType1);
    else
        for (int i = 1; i <= 11; ++i)
            if (Has(ui::SectionNType1[i]) &&
                Kit().Optional<MultiState>(ui::SectionNType1[i])->GetState() == 0)
                Kit().Optional<MultiState>(ui::SectionNType1[i])->SetEnable(0);
    bool full = false;
    // With allPassEnabled the limit is counted per output: the type is full unless some output of
    // the position allows an all-pass and its allPassA is still -1. At most four roles are looked
    // at.
    if (m->allPassEnabled) {
        full = true;
        for (int r = 0; r < position->roleCount && r < 4; ++r) {
            OutputChannel* o = m->FindOutputByCode(position->group + position->roles[r]);
            if (o && o->blocks[memory].allPassA == -1 && IsAllPassAllowed(o, memory))
                full = false;
        }
    } else {
        // Otherwise types 5 and 6 are counted together. The limit is reached at 11, when every
        // section from 1 to 11 is an all-pass; at 10 one can still be added.
        full = CountSectionsOfType(position, memory, 5) + CountSectionsOfType(position, memory, 6) > 10;
    }
    if (full) {
        for (int i = 1; i <= 11; ++i)
            if (Has(ui::SectionNType2[i]) &&
                Kit().Optional<MultiState>(ui::SectionNType2[i])->GetState() == 0)
                SetEnabledState(ui::SectionNType2[i], 0, 3);
    } else {
        enableFree(ui::SectionNType2);
    }
}

// Moves a single marker over the lit type button of the selected band, or hides it when there is
// none. It reads the buttons' pictures and not the model, so it must run after they have been set.
void EqSettingsUI::PlaceTypeMarker(int on) {
    toolkit::MultiStateCtrl* marker = Kit().Optional<MultiState>(ui::TypeMarker);
    int32_t candidate = 0;
    const int b = Band();
    if (on && View() == 2) {
        const bool fir = IsFirMode(Memory());
        // In a FIR memory, bands 0 to 2 are sections with type buttons, bands 3 to 6 use the two
        // separate all-pass buttons, and from 7 up there is no type to mark.
        if (!fir || b <= 2) {
            const ids::IdRun bell = fir ? ui::FirSectionNType0 : ui::SectionNType0;
            const ids::IdRun width = fir ? ui::FirSectionNType1 : ui::SectionNType1;
            const ids::IdRun allPass = fir ? ui::FirSectionNType2 : ui::SectionNType2;
            // Sections 0 and 12 have no type buttons, so the type runs are not looked up for them.
            if (b >= 1 && b <= 11) {
                if (Kit().Optional<MultiState>(bell[b])->HasElement() &&
                    Kit().Optional<MultiState>(bell[b])->GetState() == 1)
                    candidate = bell[b];
                else if (Kit().Optional<MultiState>(width[b])->HasElement() &&
                         Kit().Optional<MultiState>(width[b])->GetState() == 1)
                    candidate = width[b];
                else if (Kit().Optional<MultiState>(allPass[b])->HasElement() &&
                         (Kit().Optional<MultiState>(allPass[b])->GetState() == 1 ||
                          Kit().Optional<MultiState>(allPass[b])->GetState() == 2))
                    candidate = allPass[b];
            }
        } else if (b <= 6) {
            // Picture 1 means chosen here for both buttons, unlike the section groups, where one
            // button shows both types.
            if (Kit().Optional<MultiState>(ui::FirAllPass1)->GetState() == 1)
                candidate = ui::FirAllPass1;
            else if (Kit().Optional<MultiState>(ui::FirAllPass2)->GetState() == 1)
                candidate = ui::FirAllPass2;
        }
    }
    if (candidate) {
        // The marker takes over the button's placement, so it follows the button after a move or a
        // change of scale. Zero serves as no candidate.
        CopyChildPlacement(Kit().Id(candidate), Kit().Id(ui::TypeMarker));
        marker->SetVisible(1);
    } else {
        marker->SetVisible(0);
    }
}

// Recomputes what is out of date, then draws the view shown. The costly part runs for all three
// views at once and only when seriesDirty_ is set, so a later change of view needs no new
// responses.
void EqSettingsUI::RefreshCurves() {
    if (!Model() || !app_)
        return;
    if (seriesDirty_) {
        seriesDirty_ = false;
        MemoryPreset* p = CurrentPreset();
        PeqCurve* master = p ? p->masterCurve.get() : nullptr;
        // Each out-of-date curve is a long filter run and transform: the three run side by side.
        PeqCurve::ComputeResponses({PositionCurve(), InputCurve(), master});
        DefineOutputSeries();
        DefineCurveSeries(inputChart_, InputCurve());
        DefineCurveSeries(masterChart_, master);
        char label[16];
        // Point labels count from one. This covers the input and master layers; the output points
        // are not labelled here.
        for (toolkit::CtrlPointsCtrl* c : {inputPoints_, masterPoints_}) {
            for (int i = 0; i < c->GetPointCount(); ++i) {
                std::snprintf(label, sizeof label, "%d", i + 1);
                c->SetPointLabel(i, Utf8ToUtf16(label));
            }
        }
    }
    // Only the view on screen is computed and placed. The strips' view of -1 falls through to the
    // default and leads to a redraw alone.
    const int memory = Memory();
    switch (View()) {
    case 0: {
        InputEq* s = ActiveSource();
        // The curves were defined for the first input; the series follow the shown one.
        ComputeCurveView(inputChart_, InputCurve(), InputSection(), InputGraphic());
        PlaceCurvePoints(inputPoints_, InputCurve(), 9, InputSection(), InputGraphic());
        (void)s;
        break;
    }
    case 1: {
        MemoryPreset* p = CurrentPreset();
        if (p) {
            ComputeCurveView(masterChart_, p->masterCurve.get(), p->masterSection.get(),
                             p->masterGraphic.get());
            // The 5 is the index of the separate LF point after the master curve's bands, and the
            // input view above uses 9 in the same way.
            PlaceCurvePoints(masterPoints_, p->masterCurve.get(), 5, p->masterSection.get(),
                             p->masterGraphic.get());
        }
        break;
    }
    case 2:
        ComputeOutputCurves(memory);
        PlaceOutputPoints(memory);
        break;
    default:
        break;
    }
    RedrawChart();
}

void EqSettingsUI::RedrawChart() {
    // The redraw goes through the cover control, and a hidden cover is left alone.
    toolkit::MultiStateCtrl* cover = Kit().Optional<MultiState>(ui::Cover);
    if (cover->IsVisible())
        cover->Invalidate();
}

// Applies the chosen gain range to all three charts and their point layers together, so the points
// stay on their curves and a change of view finds the scale already set. A range of 12 gives -12
// to 12, with the two captions to match.
void EqSettingsUI::RefreshGainRange() {
    const double g = State(kGainRange);
    for (toolkit::ChartCtrl* chart : {outputChart_, inputChart_, masterChart_})
        chart->SetYRange(-g, g, 0);
    for (toolkit::CtrlPointsCtrl* points : {outputPoints_, inputPoints_, masterPoints_})
        points->SetYRange(-g, g);
    gainRange_->SetValue(g);
    ShowText(ui::GainBottom, -g, "%.0f");
    ShowText(ui::GainTop, g, "%.0f");
    for (int32_t c : {ui::GainRange, ui::GainBottom, ui::GainTop})
        SetVisible(c, 1);
}

// Shows the position's link flag on everything that depends on it: link button, copy buttons,
// position picture, channel columns and channel map. Copying between the sides is offered only
// while they are not linked. Nothing happens while the series are out of date; Refresh brings it
// up to date later.
void EqSettingsUI::RefreshEqLink() {
    if (seriesDirty_ || !Model())
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    if (!position)
        return;
    const int link = position->slots[Memory()].linkFlag;
    Kit().Optional<MultiState>(ui::EqLink)->SetState(link);
    Kit().Optional<MultiState>(ui::CopyLeft)->SetEnable(!link);
    Kit().Optional<MultiState>(ui::CopyRight)->SetEnable(!link);
    ShowPositionIcon(position, link);
    ShowChannelColumns();
    app_->RefreshChannelMap();
}

// The first half of the pictures shows the positions alone, the second half linked with their
// mirror. A single subwoofer (role 24) has a picture of its own after the nine positions: 7
// would be Surround Left's.
void EqSettingsUI::ShowPositionIcon(const InputChannelEq* position, int link) {
    constexpr int kSingleSubwooferPicture = 9;
    toolkit::MultiStateCtrl* icon = Kit().Optional<MultiState>(ui::PositionIcon);
    const OutputChannel* out = app_->GetCurrentOutput(0);
    // With 20 pictures each half has 10: position 3 shows picture 3 alone and 13 linked, and the
    // single subwoofer shows 9 or 19. The lower bound of 1 keeps the linked offset from becoming
    // zero when there are fewer than two pictures.
    const int half = std::max(icon->GetStateCount() / 2, 1);
    icon->SetState(half * link +
                   (out && out->role == 24 ? kSingleSubwooferPicture : position->positionIndex));
}

// Opens the floating editor at the given place; a docked one ignores the call. A window that is
// already open is not moved, so it stays where it is and is just refreshed.
void EqSettingsUI::ShowAt(float x, float y) {
    if (IsDocked())
        return;
    if (!IsVisible()) {
        Move(x, y);
        placedBy_ = Placement::OverMainWindow;
    }
    // All charts and point layers are hidden first, so that Refresh, through ShowModeControls,
    // leaves just the current view's pair showing.
    for (int32_t c : {ui::OutputChart, ui::OutputPoints, ui::InputChart, ui::InputPoints, ui::MasterChart,
                      ui::MasterPoints, ui::InputPhaseChart, ui::InputPhasePoints})
        SetVisible(c, 0);
    // The contents are brought up to date before the window becomes visible, so old values are not
    // shown first.
    Refresh();
    SetVisible(1);
    Kit().StartTimer(kOpeningTimer, 1000);
    openingGuard_ = 1;
}

// Takes down an earlier hint before showing the new one, which also stops its timer; otherwise the
// old timer could end the new hint early. The docked editor limits the hint to five seconds.
void EqSettingsUI::ShowHintText() {
    if (hintShown_ || Kit().Optional<MultiState>(ui::StripModeSwitches)->IsVisible())
        HideHintText();
    hintShown_ = 1;
    SetVisible(ui::TimedHint, 1);
    if (IsDocked())
        Kit().StartTimer(kHintTimer, 5000);
}

// Acts only while the hint timer is running, so Refresh can call it each time without any check of
// its own.
void EqSettingsUI::HideHintText() {
    if (Kit().TimerRunning(kHintTimer)) {
        Kit().StopTimer(kHintTimer);
        hintShown_ = 0;
        SetVisible(ui::TimedHint, 0);
    }
}

} // namespace eqpanel
