// What the crossover panel shows of the model: the values of the current output, the delay
// texts, the source buttons and the overview of the outputs.
#include "panels/crossover/filter_settings_ui.h"

#include "app/quenta2_app.h"
#include "model/setup/setup_model.h"
#include "panels/crossover/filter_settings_layout.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"

namespace panels {

using namespace crossover;

// Reloads the whole panel for the shown output in two passes. The first enables the controls and
// fills them from the model; the second disables them again if there is nothing to edit or the
// software mode forbids it. The second pass must stay last, because the first one enables
// everything without looking at those conditions.
void FilterSettingsUI::RefreshChannel() {
    if (!app_ || !app_->GetModel())
        return;
    OutputChannel* output = ShownOutput();
    const int memory = CurrentMemory();
    const bool passThrough = app_->IsPassThroughMemory(-1);
    int hideAll = output ? 0 : 1;
    // Outputs at positions 7 and 8 have values to show only in a pass-through memory; elsewhere
    // they are treated as if everything were hidden.
    if (output && (output->positionIndex == 7 || output->positionIndex == 8) && !passThrough)
        hideAll = 1;
    const int32_t controls[] = {ui::Polarity,     ui::Link,         kValueButton + 1, kValueButton + 2,
                                kValueButton + 3, kValueButton + 4, kValueButton + 5, kValueButton + 6,
                                ui::DistanceUp,   ui::DistanceDown, ui::TrimUp,       ui::TrimDown};
    if (output) {
        // The lock holds back drawing while the controls change in many small steps. It has to be
        // released at the end of this block, so don't leave the block early.
        SetRedrawLock(1);
        // An earlier call may have disabled these controls, and the steps that follow only narrow
        // what is enabled, so each refresh has to start from the enabled state.
        for (int32_t c : controls)
            if (toolkit::ObjectCtrl* ctrl = Kit().Find(c))
                ctrl->SetEnable(1);
        State(ui::Link)->SetEnable(passThrough ? 0 : 1);
        if (Has(ui::DelayUnit))
            State(ui::DelayUnit)->SetState(delayTextUnit_ == kCentimetres ? 1 : 0);
        if (hideAll)
            HideValueTexts();
        else
            ShowPageControls();
        if (!hideAll) {
            Show(ui::OpenEditor, true);
            // Linking needs a partner output, marked by a code of 0 or more, and isn't offered in
            // a pass-through memory. This must precede RefreshFilterValues, which sets the link
            // state only while the button is enabled.
            State(ui::Link)->SetEnable(output->partnerCode >= 0 && !passThrough ? 1 : 0);
            // -1 means "not known yet". RefreshFilterValues fills only commands that are -1, so
            // without this reset the previous channel's commands would remain.
            passTypeCommand_ = familyCommand_ = lowFrequencyCommand_ = highFrequencyCommand_ =
                lowSlopeCommand_ = highSlopeCommand_ = -1;
            RefreshFilterValues();
            RefreshDelayTexts();
            RefreshSourceButtons();
        }
        ShowOverview();
        Refresh();
        Invalidate();
        SetRedrawLock(0);
    }
    // In software mode 2 the values have been filled in above and stay readable, but none of the
    // listed controls can be operated.
    if (hideAll || app_->GetSwMode() == 2) {
        Show(ui::OpenEditor, false);
        for (int32_t c : controls) {
            if (toolkit::ObjectCtrl* ctrl = Kit().Find(c)) {
                ctrl->ReadBack();
                ctrl->SetEnable(0);
            }
        }
        if (Has(ui::DelayUnit)) {
            State(ui::DelayUnit)->ReadBack();
            State(ui::DelayUnit)->SetEnable(0);
        }
    }
    (void)memory;
    Redraw();
}

// Hides the six filter values and the distance, delay and trim texts. The value buttons stay
// visible; RefreshChannel disables them in its second pass.
void FilterSettingsUI::HideValueTexts() {
    for (int n = 1; n <= 6; ++n)
        valueTexts_[n]->SetVisible(0);
    for (int32_t c : {ui::DistanceCm, ui::DistanceInch, ui::DistanceMs, ui::ResultingDelay, ui::Trim})
        Show(c, false);
}

// Sets visibility by page: 0 shows the crossover values, 1 the delay values, 2 both together.
// Other page numbers change nothing. It shows both filter sides, and ShowSides later hides the one
// the pass type doesn't use.
void FilterSettingsUI::ShowPageControls() {
    const bool ms = mapUnit_ == kMilliseconds;
    // With both groups on one page there is nothing to switch between, so the tabs go, along with
    // the unit, reference and map controls.
    if (page_ == 2) {
        for (int32_t c : {ed::PageTab, ed::PageTabBackground, ed::FarthestMark, ed::UnitCm, ed::UnitCmLabel,
                          ed::UnitInch, ed::UnitInchLabel, ed::UnitMs, ed::UnitMsLabel,
                          ed::ReferenceListening, ed::ReferenceListeningLabel, ed::ReferenceFarthest,
                          ed::ReferenceFarthestLabel, ed::MapTitle, ed::ValueTitle})
            Show(c, false);
        for (int n = 1; n <= 6; ++n) {
            valueButtons_[n]->SetVisible(1);
            valueTexts_[n]->SetVisible(1);
        }
        for (int32_t c : {ui::DistanceUp, ui::DistanceDown, ui::TrimUp, ui::TrimDown, ui::DistanceCm,
                          ui::DistanceInch, ui::DistanceMs, ui::Trim})
            Show(c, true);
        Show(ui::ResultingDelay, IsDocked());
        return;
    }
    if (page_ != 0 && page_ != 1)
        return;
    const bool delayPage = page_ == 1;
    for (int32_t c : {ed::PageTab, ed::PageTabBackground}) {
        State(c)->SetVisible(1);
        State(c)->SetState(page_);
    }
    // The farthest mark belongs to the millisecond view of the delay page only.
    Show(ed::FarthestMark, delayPage && ms);
    SetTextOf(ed::ValueTitle, app_->LabelText(ms ? 163 : 165));
    SetTextOf(ed::MapTitle, app_->LabelText(ms ? 164 : 166));
    for (int n = 1; n <= 6; ++n) {
        valueButtons_[n]->SetVisible(delayPage ? 0 : 1);
        valueTexts_[n]->SetVisible(delayPage ? 0 : 1);
    }
    for (int32_t c : {ui::DistanceUp, ui::DistanceDown, ui::TrimUp, ui::TrimDown, ui::Trim, ed::UnitCm,
                      ed::UnitCmLabel, ed::UnitInch, ed::UnitInchLabel, ed::UnitMs, ed::UnitMsLabel,
                      ed::ReferenceListening, ed::ReferenceListeningLabel, ed::ReferenceFarthest,
                      ed::ReferenceFarthestLabel, ed::ValueTitle, ed::MapTitle})
        Show(c, delayPage);
    Show(ui::ResultingDelay, delayPage && IsDocked());
    for (int32_t c : kCrossoverDecor)
        Show(c, !delayPage);
    for (int32_t c : {ui::Polarity, ui::Link})
        Show(c, !delayPage);
    for (int32_t c : kDelayDecor)
        Show(c, delayPage);
    // The distance texts depend on the unit as well as on the page, so they have their own method.
    ShowDistanceTexts(delayPage);
    // Runs last, so that in the floating editor these controls end up hidden whatever the loops
    // above did with them.
    for (int32_t c : kDockedOnly)
        Show(c, delayPage && IsDocked());
}

// Shows each distance text together with its unit label. With inches as the map unit, the docked
// panel shows centimetres and inches side by side while the floating editor shows inches alone.
// With milliseconds, both show only that text.
void FilterSettingsUI::ShowDistanceTexts(bool shown) {
    const bool ms = mapUnit_ == kMilliseconds;
    // The floating editor keeps its three distance texts in one place: only the map unit's shows.
    const bool cm = !ms && (IsDocked() || mapUnit_ == kCentimetres);
    const bool inch = !ms && (IsDocked() || mapUnit_ == kInches);
    Show(ui::DistanceCm, shown && cm);
    Show(ui::DistanceCmUnit, shown && cm);
    Show(ui::DistanceInch, shown && inch);
    Show(ui::DistanceInchUnit, shown && inch);
    Show(ui::DistanceMs, shown && ms);
    Show(ui::DistanceMsUnit, shown && ms);
}

// Copies the shown output's crossover values into the controls. The order matters: the commands
// are filled first, ShowSides then clears those of an unused side and sets the buttons, and
// EnableValueControl finally reads the button states that ShowSides left.
void FilterSettingsUI::RefreshFilterValues() {
    OutputChannel* output = ShownOutput();
    if (!output)
        return;
    const int memory = CurrentMemory();
    OutputMemoryBlock& block = output->blocks[memory];
    if (State(ui::Link)->IsEnabled())
        State(ui::Link)->SetState(block.eqLink);
    const bool fir = IsFirMemory(memory);
    // Four flags, one for each pass type.
    const int* permissions = block.crossoverFlags2;
    const int* values = block.crossoverFlags3; // low, high frequency; low, high slope
    int passType = 0, lowSlope = 0, highSlope = 0, invert = 0;
    double low = 0.0, high = 0.0;
    // A FIR crossover has no selectable family: the text reads "FIR", the button is disabled and
    // no family command is kept.
    if (fir) {
        const FirCrossover& x = *block.fir;
        passType = x.passType, lowSlope = x.lowPassSlope, highSlope = x.highPassSlope, invert = x.invert;
        low = x.lowPassFrequency, high = x.highPassFrequency;
        valueButtons_[kFamily]->SetEnable(0);
        valueTexts_[kFamily]->SetText(u"FIR");
        familyCommand_ = -1;
    } else {
        const IirCrossover& x = *block.iir;
        passType = x.passType, lowSlope = x.lowPassSlope, highSlope = x.highPassSlope, invert = x.invert;
        low = x.lowPassFrequency, high = x.highPassFrequency;
        valueTexts_[kFamily]->SetText(menus_.FamilyText(x.family));
        // A command that is already set is kept. RefreshChannel resets it to -1 when it has to be
        // derived again.
        if (familyCommand_ == -1)
            familyCommand_ = FilterMenus::FamilyCommand(x.family);
        valueButtons_[kFamily]->SetEnable(1);
    }
    State(ui::Polarity)->SetState(invert ? 1 : 0);
    valueTexts_[kPassType]->SetText(menus_.PassTypeText(passType));
    // The text is rounded to whole hertz, but the menu lookup below uses the exact value: 1000.4
    // reads "1000" and still matches no entry.
    valueTexts_[kLowFrequency]->SetText(Format("%.0f", low));
    valueTexts_[kHighFrequency]->SetText(Format("%.0f", high));
    valueTexts_[kLowSlope]->SetText(menus_.SlopeText(lowSlope));
    valueTexts_[kHighSlope]->SetText(menus_.SlopeText(highSlope));
    if (passTypeCommand_ == -1)
        passTypeCommand_ = FilterMenus::PassTypeCommand(passType);
    // A frequency outside the menu stores 0 here, which differs from -1 and so isn't looked up
    // again until the next reset.
    if (lowFrequencyCommand_ == -1)
        lowFrequencyCommand_ = menus_.FindFrequencyItem(low);
    if (highFrequencyCommand_ == -1)
        highFrequencyCommand_ = menus_.FindFrequencyItem(high);
    if (lowSlopeCommand_ == -1)
        lowSlopeCommand_ = FilterMenus::SlopeCommand(lowSlope);
    if (highSlopeCommand_ == -1)
        highSlopeCommand_ = FilterMenus::SlopeCommand(highSlope);
    // The first two flags belong to the frequencies, the last two to the slopes. The commands are
    // passed by reference because ShowSides may clear them.
    ShowSides(kLowFrequency, values, passType, lowFrequencyCommand_, highFrequencyCommand_);
    ShowSides(kLowSlope, values + 2, passType, lowSlopeCommand_, highSlopeCommand_);

    // The pass type can be changed as soon as one of the four types is permitted.
    const int anyType = permissions[0] || permissions[1] || permissions[2] || permissions[3];
    EnableValueControl(memory, anyType, kValueButton + kPassType, kValueText + kPassType);
    EnableValueControl(memory, block.crossoverFlag && !fir, kValueButton + kFamily, kValueText + kFamily);
    // Subtracting kLowFrequency turns the value number into an index from 0 to 3 in the flags.
    for (int n = kLowFrequency; n <= kHighSlope; ++n)
        EnableValueControl(memory, values[n - kLowFrequency], kValueButton + n, kValueText + n);
    // Cleared only after the calls above, so that EnableValueControl does nothing during the first
    // load and takes effect from the next refresh on.
    valuesNotLoaded_ = 0;

    // The unit buttons act as a radio group driven by mapUnit_. Each is looked up first because
    // not every instance has it.
    if (Has(ed::UnitCm))
        State(ed::UnitCm)->SetState(mapUnit_ == kCentimetres ? 1 : 0);
    if (Has(ed::UnitInch))
        State(ed::UnitInch)->SetState(mapUnit_ == kInches ? 1 : 0);
    if (Has(ed::UnitMs))
        State(ed::UnitMs)->SetState(mapUnit_ == kMilliseconds ? 1 : 0);
    // reference_ is 1 for the listening position and 0 for the farthest speaker, so the two
    // buttons always show opposite states.
    if (Has(ed::ReferenceListening))
        State(ed::ReferenceListening)->SetState(reference_);
    if (Has(ed::ReferenceFarthest))
        State(ed::ReferenceFarthest)->SetState(1 - reference_);
    if (Has(ed::FarthestMark))
        State(ed::FarthestMark)->SetState(1 - reference_);
}

// Shows the low-pass and high-pass halves of one value pair, frequency or slope, as the pass type
// requires. For Low Pass the high text is hidden, its button disabled and its command set to -1;
// Band Pass uses both halves. A missing permission disables the button but leaves the text
// visible.
void FilterSettingsUI::ShowSides(int lowValue, const int* permissions, int passType, int32_t& lowCommand,
                                 int32_t& highCommand) {
    // The delay page hides these values, and going on would make their texts visible again.
    if (page_ == 1)
        return;
    const bool lowSide = passType == kPassLowPass || passType == kPassBandPass;
    const bool highSide = passType == kPassHighPass || passType == kPassBandPass;
    valueTexts_[lowValue]->SetVisible(lowSide ? 1 : 0);
    valueTexts_[lowValue + 1]->SetVisible(highSide ? 1 : 0);
    valueButtons_[lowValue]->SetEnable(lowSide && permissions[0] ? 1 : 0);
    valueButtons_[lowValue + 1]->SetEnable(highSide && permissions[1] ? 1 : 0);
    if (!lowSide)
        lowCommand = -1;
    if (!highSide)
        highCommand = -1;
}

// Brings a value's text in line with its button. The permission counts only in a pass-through
// memory; elsewhere the text simply follows the button.
void FilterSettingsUI::EnableValueControl(int memory, int allowed, int32_t button, int32_t text) {
    if (valuesNotLoaded_)
        return;
    (void)memory;
    toolkit::MultiStateCtrl* b = State(button);
    toolkit::TextLineCtrl* t = Line(text);
    if (!app_->IsPassThroughMemory(-1)) {
        t->SetTextColor(kDefaultColour);
        t->SetEnable(b->IsEnabled());
        return;
    }
    // This can only take away: a button that is already disabled stays so even if permitted.
    // Enabling it again is left to RefreshChannel and ShowSides.
    allowed = allowed && b->IsEnabled() ? 1 : 0;
    if (b->IsVisible())
        b->SetEnable(allowed);
    if (t->IsVisible()) {
        t->SetTextColor(allowed ? kDefaultColour : kGreyColour);
        t->SetEnable(allowed);
    }
}

void FilterSettingsUI::RefreshValueColours() {
    for (int32_t offset : {kValueText + 1, kValueText + 2, kValueText + 3, kValueText + 4, kValueText + 5,
                           kValueText + 6, ui::DistanceCm, ui::Trim}) {
        toolkit::TextLineCtrl* t = Line(offset);
        // The active value keeps the colour it has; the others turn grey when disabled.
        if (t == activeValue_)
            continue;
        t->SetTextColor(t->IsEnabled() ? kDefaultColour : kGreyColour);
    }
}

void FilterSettingsUI::RefreshDelayTextsAndMap() {
    RefreshDelayTexts();
    RefreshMapCells(CurrentMemory());
}

// Writes the delay of the edited output in all three units at once, so changing the unit needs
// only a change of visibility. Without an output or delay data the old texts stay.
void FilterSettingsUI::RefreshDelayTexts() {
    OutputChannel* output = EditedOutput();
    const int memory = CurrentMemory();
    if (output && output->blocks[memory].delay) {
        const OutputDelay& d = *output->blocks[memory].delay;
        auto value = [&](int unit) { return DelayValue(d, unit); };
        SetTextOf(ui::DistanceCm, Format("%.1f", value(kCentimetres)));
        SetTextOf(ui::DistanceInch, Format("%.1f", value(kInches)));
        SetTextOf(ui::DistanceMs, Format("%.2f", value(kMilliseconds)));
        // The docked panel shows the resulting delay and the trim in the unit of its toggle; the
        // floating editor always gives the trim in milliseconds.
        if (IsDocked()) {
            SetTextOf(ui::ResultingDelay, UnitText(d.GetDelay(delayTextUnit_), delayTextUnit_));
            SetTextOf(ui::Trim, UnitText(d.GetTrim(delayTextUnit_), delayTextUnit_));
            // The trim follows the unit toggle; its unit label was fixed at "ms".
            SetTextOf(ui::TrimUnit, delayTextUnit_ == kCentimetres ? u"cm" : u"ms");
        } else {
            SetTextOf(ui::Trim, Format("%.2f", d.GetTrim(kMilliseconds)));
        }
    }
}

void FilterSettingsUI::RefreshDelayAndMemory() {
    RefreshDelayTextsAndMap();
    RefreshSourceButtons();
}

// Marks the current memory's source among the four buttons. They are hidden on the delay page
// while the farthest speaker is the reference.
void FilterSettingsUI::RefreshSourceButtons() {
    if (!Has(ui::Source0) || !app_->GetModel())
        return;
    const MemoryPreset& m = *app_->GetModel()->bank->memories[CurrentMemory()];
    const int group = app_->GetModel()->bank->secondE8Flag ? 1 : 0;
    const bool show = reference_ == 1 || page_ != 1;
    for (int s = 0; s < 4; ++s) {
        toolkit::MultiStateCtrl* b = State(ui::SourceN[s]);
        b->SetVisible(show ? 1 : 0);
        // The states come in groups of three, chosen by the bank's flag. With source 2 and the
        // flag set, button 2 gets state 4 and the others 3; with the flag clear, they get 1 and 0.
        if (show)
            b->SetState(group * 3 + (m.source == s ? 1 : 0));
    }
}

void FilterSettingsUI::RefreshOverview(int hide) {
    if (hide)
        HideOverview();
    else
        ShowOverview();
}

void FilterSettingsUI::HideOverview() {
    if (!Has(ui::RowNLabel.first) || !app_->GetModel())
        return;
    // The controls of a column have consecutive ids, so the row number is added to the first id.
    // The select column's count sets the number of rows for all columns.
    for (int j = 0; j < ui::RowNSelect.count; ++j)
        for (int32_t c : {ui::RowNSelect.first, ui::RowNSwitchA.first, ui::RowNLabel.first,
                          ui::RowNTrim.first, ui::RowNMarker.first, ui::RowNCursor.first})
            Show(c + j, false);
    Show(ui::MultiSelect, false);
}

// Fills each row with the output at firstOverviewIndex_ plus the row number, and remembers the row
// of the shown output. If that output isn't among the rows, overviewCursor_ keeps its old value.
void FilterSettingsUI::ShowOverview() {
    if (!Has(ui::RowNLabel.first) || !app_->GetModel())
        return;
    const int multi = multiSelect_;
    // The floating editor's delay page passes -1 as the row mode; all other cases pass 1.
    const int mode = !IsDocked() && page_ == 1 ? -1 : 1;
    OutputChannel* current = ShownOutput();
    for (int j = 0; j < ui::RowNSelect.count; ++j) {
        app_->ShowOutputChannelRow(j, firstOverviewIndex_, multi, mode, Line(ui::RowNLabel[j]),
                                   Line(ui::RowNTrim[j]), State(ui::RowNSwitchA[j]), Line(ui::RowNMarker[j]),
                                   nullptr, nullptr, State(ui::RowNSelect[j]));
        Show(ui::RowNCursor[j], false);
        if (current && app_->FindOutputChannel(firstOverviewIndex_ + j) == current)
            overviewCursor_ = j;
    }
    Show(ui::MultiSelect, true);
}

// Updates just the switch column, without refilling the rows; rows with no output are skipped.
void FilterSettingsUI::RefreshSwitchA() {
    if (!Has(ui::RowNSwitchA.first))
        return;
    for (int j = 0; j < ui::RowNSelect.count; ++j)
        if (OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + j))
            if (Has(ui::RowNSwitchA[j]))
                State(ui::RowNSwitchA[j])->SetState(o->switchA);
}

// The link state also appears outside this button, so the overview and the application's channel
// map are refreshed with it.
void FilterSettingsUI::RefreshLinkState() {
    if (OutputChannel* output = ShownOutput())
        State(ui::Link)->SetState(output->blocks[CurrentMemory()].eqLink);
    ShowOverview();
    app_->RefreshChannelMap();
}

// Pass 0 or 1: multiSelect_ is normalised, but the button states below are computed from the flag
// itself.
void FilterSettingsUI::SetMultiSelect(int flag) {
    multiSelect_ = flag ? 1 : 0;
    if (Has(ui::MultiSelect)) {
        State(ui::MultiSelect)->SetState(flag);
        ShowOverview();
    }
    for (int32_t c : {ui::TrimUp, ui::TrimDown}) {
        toolkit::MultiStateCtrl* b = State(c);
        // The trim buttons have three states for each mode. Dividing by 3 gives the mode and the
        // remainder the state within it, so state 2 becomes 5 when the flag turns 1, and 2 again
        // when it returns to 0.
        if (b->GetState() / 3 != flag)
            b->SetState(flag * 3 + b->GetState() % 3);
    }
}

// Redraws through the cover control, and does nothing when it is absent or hidden.
void FilterSettingsUI::Redraw() {
    if (toolkit::ObjectCtrl* cover = Kit().Find(kCover))
        if (cover->IsVisible())
            cover->Invalidate();
}

} // namespace panels
