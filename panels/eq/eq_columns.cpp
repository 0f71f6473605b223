// The channel columns, channel strips, source rows and level read-outs below the chart.
#include <algorithm>
#include <cstdio>

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "resources/gui_ids.h"

namespace eqpanel {

namespace ui = ids::EqSettings;

namespace {
// Each group of column or strip controls is reached as its first id plus i, for i from 0 to 12.
// The ids within a group must therefore stay consecutive, and this count must match the group's
// size.
constexpr int kColumns = 13;

// A column is 32 pixels wide, too narrow for "1: Front Left Woofer": it shows the initials
// of the channel's name ("FLW"); the output list beside the panel gives the names in full.
std::u16string Initials(std::u16string_view name) {
    // Takes a character only where a run of letters or digits begins, so "Front Left Woofer" gives
    // "FLW" and "Sub2" gives just "S". Only ASCII counts: an accented letter acts as a separator,
    // and an empty name gives an empty string.
    std::u16string out;
    bool start = true;
    for (char16_t c : name) {
        const bool letterOrDigit =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        // Stops at four characters, so "A B C D E" gives "ABCD". Lower-case letters are raised by
        // hand, without any locale.
        if (letterOrDigit && start && out.size() < 4)
            out.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c);
        start = !letterOrDigit;
    }
    return out;
}
} // namespace

// The rows' captions go with the columns.
void EqSettingsUI::ShowColumnCaptions(int on) {
    for (int32_t c : {ui::ColumnRow1Caption, ui::ColumnRow2Caption, ui::ColumnRow3Caption})
        if (Has(c))
            SetVisible(c, on);
}

void EqSettingsUI::HideChannelColumns() {
    // The first name field stands for the whole block of columns: if the layout lacks it, none of
    // the column groups is touched.
    if (!Has(ui::Column0Name) || !app_ || !Model())
        return;
    ShowColumnCaptions(0);
    for (int32_t g : {ui::Column0Name, ui::Column0SwitchA, ui::Column0Trim, ui::Column0Edit,
                      ui::Column0SwitchB, ui::Column0Polarity, ui::Column0Button, ui::Column0Marker})
        for (int i = 0; i < kColumns; ++i)
            SetVisible(g + i, 0);
    SetVisible(ui::MultiSelect, 0);
}

// Fills all 13 columns, including those past the end of the channel list, and moves selectedRow_
// to the column of the current output. If no column matches, selectedRow_ keeps its earlier value.
void EqSettingsUI::ShowChannelColumns() {
    if (!Has(ui::Column0Name) || !app_ || !Model())
        return;
    ShowColumnCaptions(1);
    OutputChannel* current = app_->GetCurrentOutput(0);
    for (int i = 0; i < kColumns; ++i) {
        std::u16string initials;
        if (i < app_->GetChannelListSize(0)) {
            const OutputChannel* o = app_->FindOutputChannel(i);
            // A listed row that has no output takes its initials from the application's label text
            // instead of a channel name.
            initials = Initials(o ? std::u16string_view(o->name) : app_->LabelText(17));
        }
        // Columns beyond the list get a null initials pointer, which tells the callee that there
        // is no name to show. The multi-select state is read from the control each time, so it has
        // to be up to date before this loop.
        app_->ShowOutputChannelRow(
            0, i, Kit().Optional<MultiState>(ui::MultiSelect)->GetState(), 0,
            Kit().Optional<TextLine>(ui::Column0Name + i), Kit().Optional<TextLine>(ui::Column0Trim + i),
            Kit().Optional<MultiState>(ui::Column0SwitchA + i), Kit().Optional<TextLine>(ui::Column0Edit + i),
            Kit().Optional<MultiState>(ui::Column0SwitchB + i),
            Kit().Optional<TextLine>(ui::Column0Polarity + i),
            Kit().Optional<MultiState>(ui::Column0Button + i),
            i < app_->GetChannelListSize(0) ? &initials : nullptr);
        SetVisible(ui::Column0Marker + i, 0);
        if (current && app_->FindOutputChannel(i) == current)
            selectedRow_ = i;
    }
    SetVisible(ui::MultiSelect, 1);
}

void EqSettingsUI::SetMultiSelect(int flag) {
    if (!Has(ui::MultiSelect))
        return;
    // The state is set before the columns are rebuilt because ShowChannelColumns reads it back
    // from this control.
    Kit().Optional<MultiState>(ui::MultiSelect)->SetState(flag);
    ShowChannelColumns();
}

// Updates the band buttons, then the polarity texts, then the curves. The curves are refreshed
// even if there is no model or the layout has no columns.
void EqSettingsUI::RefreshPolarity() {
    RefreshBandButtons();
    SetupModel* m = Model();
    if (m && Has(ui::Column0Polarity)) {
        const int memory = Memory();
        const bool fir = IsFirMode(memory);
        for (int i = 0; i < kColumns; ++i) {
            OutputChannel* out = app_->FindOutputChannel(i);
            const OutputMemoryBlock* b = out ? &out->blocks[memory] : nullptr;
            // Each memory holds separate FIR and IIR settings, and only those of the active mode
            // count. A missing output or a missing settings block reads as not inverted, so its
            // column shows 0°.
            const int inverted = b ? (fir ? (b->fir && b->fir->invert) : (b->iir && b->iir->invert)) : 0;
            Kit().Optional<TextLine>(ui::Column0Polarity + i)->SetText(inverted ? u"180°" : u"0°");
            Kit().Optional<TextLine>(ui::Column0Polarity + i)->SetTextColor(inverted ? 0x0090FF : 0);
        }
    }
    RefreshCurves();
}

void EqSettingsUI::RefreshSwitchA() {
    RefreshSwitchRow(ui::Column0SwitchA, ui::Strip0SwitchA, &OutputChannel::switchA);
}

void EqSettingsUI::RefreshSwitchB() {
    RefreshSwitchRow(ui::Column0SwitchB, ui::Strip0SwitchB, &OutputChannel::switchB);
}

// One row of switches: the columns show every output, the strips only used, unmuted ones.
void EqSettingsUI::RefreshSwitchRow(int32_t columnFirst, int32_t stripFirst, int OutputChannel::*flag) {
    if (!Model())
        return;
    const int memory = Memory();
    for (int i = 0; i < kColumns; ++i) {
        // Columns and strips look up their outputs through different functions, so index i need
        // not mean the same output in both halves of this loop.
        if (OutputChannel* out = app_->FindOutputChannel(i))
            Kit().Optional<MultiState>(columnFirst + i)->SetState(out->*flag);
        OutputChannel* strip = FindRowOutput(i);
        // Strips of unused or muted outputs are left alone here; ShowChannelStrips has already
        // disabled their switches.
        if (Has(stripFirst) && strip && strip->used && !strip->blocks[memory].off)
            Kit().Optional<MultiState>(stripFirst + i)->SetState(strip->*flag);
    }
}

void EqSettingsUI::SetStripMode(int on) {
    if (stripMode_ == on)
        return;
    // Must be set before ShowChannelStrips, because RefreshChannelLevels reads it to decide
    // whether the level sliders are visible.
    stripMode_ = on;
    // The result says whether this call has to release the lock, so the unlock at the end runs
    // only when it is non-zero.
    const int locked = SetRedrawLock(1);
    Kit().Optional<MultiState>(ui::StripMode)->SetState(on);
    Kit().Optional<MultiState>(ui::StripModeLevels)->SetState(2 * on);
    SetVisible(ui::StripModeSwitches, on);
    ShowChannelStrips(on);
    if (on) {
        ShowModeControls(-1);
    } else {
        ShowModeControls(View());
        // The view's layout leaves the band's own values (Q, width, phase) to this refresh;
        // before the first refresh there is nothing to show yet.
        if (!seriesDirty_)
            RefreshBandValues(0);
    }
    if (locked)
        SetRedrawLock(0);
}

// Works in two passes: first every strip control is shown or hidden alike, then, when switching
// on, each strip is adjusted to its output. Calling it again with on set is how the strips pick up
// a changed output or memory.
void EqSettingsUI::ShowChannelStrips(int on) {
    if (!Has(ui::StripSelectAll) || !Model())
        return;
    SetVisible(ui::StripSelectAll, on);
    for (int32_t c :
         {ui::StripBackground, ui::StripRowACaption, ui::StripRowBCaption, ui::StripRowLevelCaption})
        if (Has(c))
            SetVisible(c, on);
    for (int i = 0; i < kColumns; ++i)
        for (int32_t g : {ui::Strip0Indicator, ui::Strip0SwitchA, ui::Strip0SwitchB, ui::Strip0Select,
                          ui::Strip0Level, ui::Strip0LevelText})
            SetVisible(g + i, on);
    // Hiding leaves channelSelected_ untouched, so the selection is still there when the strips
    // come back.
    if (!on)
        return;
    const int memory = Memory();
    int selected = 0;
    for (int i = 0; i < kColumns; ++i) {
        OutputChannel* out = FindRowOutput(i);
        const bool used = out && out->used && !out->blocks[memory].off;
        if (used) {
            SetEnabledState(ui::Strip0Indicator + i, 1, 0);
            SetEnabledState(ui::Strip0SwitchA + i, 1, out->switchA);
            SetEnabledState(ui::Strip0SwitchB + i, 1, out->switchB);
            SetEnabledState(ui::Strip0Select + i, 1, channelSelected_[i]);
        } else {
            // Dropped before the sum below, so an output that has become unused or muted neither
            // counts as selected nor stays selected.
            channelSelected_[i] = 0;
            SetEnabledState(ui::Strip0Indicator + i, 0, 3);
            Kit().Optional<MultiState>(ui::Strip0SwitchA + i)->SetEnable(0);
            Kit().Optional<MultiState>(ui::Strip0SwitchB + i)->SetEnable(0);
            Kit().Optional<MultiState>(ui::Strip0Select + i)->SetEnable(0);
        }
        selected += channelSelected_[i];
    }
    // Has to follow the pass that made all the level controls visible, since it hides those of
    // unused strips again.
    RefreshChannelLevels(-1);
    // Select-all is lit only once every selectable strip is chosen: with five selectable, four
    // selected give 0 and five give 1.
    Kit().Optional<MultiState>(ui::StripSelectAll)->SetState(selected >= CountSelectableColumns() ? 1 : 0);
}

// A negative column refreshes all strips; otherwise only that one is touched.
void EqSettingsUI::RefreshChannelLevels(int column) {
    if (!Has(ui::Strip0Level) || !Model())
        return;
    const int memory = Memory();
    for (int i = 0; i < kColumns; ++i) {
        if (column >= 0 && i != column)
            continue;
        OutputChannel* out = FindRowOutput(i);
        const bool used = out && out->used && !out->blocks[memory].off;
        if (used)
            ShowValue(ui::Strip0Level + i, ui::Strip0LevelText + i, out->blocks[memory].level, "%.1f");
        SetVisible(ui::Strip0Level + i, used && stripMode_);
        SetVisible(ui::Strip0LevelText + i, used && stripMode_);
    }
}

void EqSettingsUI::RefreshSignalIndicators(const int* first13, const int* second13) {
    // Both arrays must hold 13 entries. The strips' indicators are shown and hidden together, so
    // the first one's visibility speaks for the row and saves the work while the strips are
    // hidden.
    if (!first13 || !second13 || !Has(ui::Strip0Indicator) ||
        !Kit().Optional<MultiState>(ui::Strip0Indicator)->IsVisible() || !Model())
        return;
    const int memory = Memory();
    for (int i = 0; i < kColumns; ++i) {
        OutputChannel* out = FindRowOutput(i);
        const bool used = out && out->used && !out->blocks[memory].off;
        // The first match wins: an unusable strip shows 3 whatever the arrays say, and a column
        // flagged in both arrays shows 1, not 2.
        Kit()
            .Optional<MultiState>(ui::Strip0Indicator + i)
            ->SetState(!used         ? 3
                       : first13[i]  ? 1
                       : second13[i] ? 2
                                     : 0);
    }
}

void EqSettingsUI::ShowSourceRows() {
    if (!Has(ui::Source0Name) || !app_)
        return;
    for (int i = 0; i < 4; ++i)
        app_->ShowSourceRow(i, Kit().Optional<TextLine>(ui::Source0Name + i),
                            Kit().Optional<MultiState>(ui::Source0 + i));
}

void EqSettingsUI::HideSourceRows() {
    if (!Has(ui::Source0Name) || !app_)
        return;
    for (int i = 0; i < 4; ++i) {
        SetVisible(ui::Source0Name + i, 0);
        SetVisible(ui::Source0 + i, 0);
    }
}

void EqSettingsUI::ShowMasterVolume(double db) {
    if (!Has(ui::MasterVolume) || !Has(ui::MasterVolumeText))
        return;
    toolkit::SliderCtrl* s = Kit().Optional<Slider>(ui::MasterVolume);
    // The slider's ends are sorted first because std::clamp needs its lower bound to be no greater
    // than the upper one, and this way a slider with reversed ends works too. With ends of -60 and
    // 0, a value of 5 becomes 0.
    const double v = std::clamp(db, std::min(s->GetMin(), s->GetMax()), std::max(s->GetMin(), s->GetMax()));
    // An unchanged value is skipped, so the slider and its text are rewritten only when the
    // clamped volume differs.
    if (v != s->GetValue())
        ShowValue(ui::MasterVolume, ui::MasterVolumeText, v, "%.1f");
}

void EqSettingsUI::ShowSecondLevel(double db) {
    if (!Has(ui::SecondLevel) || !Has(ui::SecondLevelText))
        return;
    // Unlike the master volume, this value is passed on unclamped and written on every call.
    ShowValue(ui::SecondLevel, ui::SecondLevelText, db, "%.1f");
}

} // namespace eqpanel
