// The floating editor: its speaker map with a value cell beside every speaker, its unit and
// reference buttons, and how it opens and closes.
#include "panels/crossover/filter_settings_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/quenta2_app.h"
#include "model/setup/setup_model.h"
#include "model/setup/speaker_codes.h"
#include "panels/crossover/filter_settings_layout.h"
#include "platform/window/window.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"

namespace panels {

using namespace crossover;

// Gives each visible icon the cell for its place within its group and calls visit with both.
// Placing and refilling the cells both go through here, so they agree on which cell belongs to
// which icon.
void FilterSettingsUI::ForEachIconCell(const std::function<void(toolkit::ObjectCtrl*, int)>& visit) {
    int counters[8] = {};
    for (int32_t id : iconList_) {
        const int index = iconMap_->IndexOfCode(id);
        toolkit::ObjectCtrl* icon = iconMap_->ControlOfCode(id);
        if (index < 0 || !icon || !icon->IsVisible())
            continue;
        // The top three bits of the low byte are the group, in steps of 32; shifted down by 5 they
        // give 0 to 7, an index into counters.
        const int group = (id & 0xFF) & 0xE0;
        int& counter = counters[group >> 5];
        int code = 0;
        // Places are counted from 0. The second icon of group 0 gets code 2, the second of group
        // 32 gets 35, and the third of group 160 gets 162. Group 128 is left for the last branch
        // and runs backwards: 129, then 128.
        if (group == 0 || group == 64 || group == 192)
            code = group + 2 * counter;
        else if (group == 32 || group == 96 || group == 224)
            code = group + 2 * counter + 1;
        else if (group == 160)
            code = group + counter;
        else
            code = group - counter + 1;
        // Advanced even when the code has no cell, so the icons after it keep their places. Hidden
        // icons were skipped earlier and take up no place.
        ++counter;
        const int cell = CellIndexOfCode(code);
        if (cell >= 0)
            visit(icon, cell);
    }
}

// Serves the floating editor only. Icons are arranged before the cells, because PlaceMapCells
// works from the icons' final rectangles.
void FilterSettingsUI::Refresh() {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (IsDocked() || !model)
        return;
    const int memory = CurrentMemory();
    State(ed::SharedFlag)->SetState(model->bank->secondE8Flag);
    ArrangeIcons(memory);
    if (page_ == 2)
        return;
    PlaceMapCells(memory);
}

void FilterSettingsUI::ArrangeIcons(int memory) {
    SetupModel* model = app_->GetModel();
    iconMap_->HideAll();
    // Cells of every slot are hidden first; PlaceMapCells shows again those whose speaker is on
    // the map, so a speaker no longer used leaves nothing behind.
    for (int32_t code : kSpeakerSlotCodes)
        for (int32_t part : {ed::Cell00DelayFrame, ed::Cell00Delay, ed::Cell00CrossoverFrame,
                             ed::Cell00Crossover, ed::Cell00PassType, ed::Cell00Polarity})
            Show(part + code, false);
    iconList_.clear();
    // At most 20 used outputs get an icon. The low byte of the id carries group plus role, which
    // later code uses to find the group and the output.
    for (auto& o : model->outputs)
        if (o->used && iconList_.size() < 20)
            iconList_.push_back(Id(ed::Speaker00Icon) + o->group + o->role);
    iconMap_->ArrangeGroups(iconList_.data(), nullptr, static_cast<int>(iconList_.size()));
    for (int32_t id : iconList_) {
        toolkit::ObjectCtrl* icon = iconMap_->ControlOfCode(id);
        if (iconMap_->IndexOfCode(id) < 0 || !icon)
            continue;
        OutputChannel* o = app_->FindOutputByCode(kSpeakerCodeBase + (id & 0xFF));
        // An output switched off in this memory has its icon disabled; the others show whether
        // they are selected. An icon without an output stays enabled and unselected.
        if (o && o->blocks[memory].off) {
            icon->SetEnable(0);
        } else {
            icon->SetEnable(1);
            icon->SetState(o && o->selected ? 1 : 0);
        }
        icon->SetVisible(1);
    }
}

// Works in two passes: the first measures how far the icons reach, the second places, shows and
// fills each cell beside them. The extremes have to be complete before the first cell is placed.
void FilterSettingsUI::PlaceMapCells(int memory) {
    float leftmost = 99999.f, rightmost = 0.f;
    // The centre and subwoofer icons stand side by side: their cells go beyond the group's
    // outer icons, never over a neighbouring icon.
    float groupLeft[8], groupRight[8];
    // The start values lie beyond the expected positions on the wrong side, so the first icon
    // measured replaces them.
    std::fill(std::begin(groupLeft), std::end(groupLeft), 99999.f);
    std::fill(std::begin(groupRight), std::end(groupRight), 0.f);
    for (int32_t id : iconList_) {
        toolkit::ObjectCtrl* icon = iconMap_->ControlOfCode(id);
        const int group = (id & 0xFF) & 0xE0;
        if (!icon || !icon->IsVisible())
            continue;
        const plat::RectF r = icon->GetRect(0);
        groupLeft[group >> 5] = std::min(groupLeft[group >> 5], r.x);
        groupRight[group >> 5] = std::max(groupRight[group >> 5], r.x + r.width);
        const bool side =
            group == 0 || group == 64 || group == 192 || group == 32 || group == 96 || group == 224;
        if (!side)
            continue;
        leftmost = std::min(leftmost, r.x);
        rightmost = std::max(rightmost, r.x + r.width);
    }
    ForEachIconCell([&](toolkit::ObjectCtrl* icon, int cell) {
        const int32_t code = kSpeakerSlotCodes[cell];
        // Odd codes stand on the right and even ones on the left, which matches the codes
        // ForEachIconCell builds for the side groups.
        const bool right = code % 2 == 1;
        const int group = code & 0xE0;
        // Side groups share one column edge across the whole map; groups 128 and 160 use the edges
        // of their own icons.
        const bool side = group != 128 && group != 160;
        const plat::RectF r = icon->GetRect(0);
        toolkit::ObjectCtrl* frame = State(ed::Cell00DelayFrame + code);
        toolkit::ObjectCtrl* xframe = State(ed::Cell00CrossoverFrame + code);
        const plat::SizeF size = frame->GetSize();
        const plat::SizeF xsize = xframe->GetSize();
        const double w = size.width, h = size.height;
        // Centres the frame on the icon's height: an icon at 100 with height 40 and a frame of
        // height 20 gives 110. Fractions are rounded up to a whole position.
        const double y = std::ceil(r.y + (r.height - h) / 2);
        const double outerLeft = side ? leftmost : groupLeft[group >> 5];
        const double outerRight = side ? rightmost : groupRight[group >> 5];
        // A left cell also subtracts its own width, so that its right edge, not its left one,
        // keeps the gap to the icons.
        const double x = right ? outerRight + kMapGap : outerLeft - kMapGap - w;
        const double xx = right ? outerRight + kMapGap : outerLeft - kMapGap - xsize.width;
        auto place = [&](int32_t part, double px, double py) {
            Cell(part, code)->Move(static_cast<float>(std::ceil(px)), static_cast<float>(std::ceil(py)));
        };
        // Texts and states stand centred in the frame's height, whatever their own heights.
        auto middle = [&](int32_t part) { return y + (h - Cell(part, code)->GetSize().height) / 2; };
        place(ed::Cell00DelayFrame, x, y);
        // Offsets are given for a frame 79 wide and scale with the real width: at 158 the text
        // starts 6 from the frame's edge.
        place(ed::Cell00Delay, x + 3.0 / 79 * w, middle(ed::Cell00Delay));
        place(ed::Cell00CrossoverFrame, xx, y);
        // The states sit at the icon's end of the crossover frame and the text beyond them: on
        // the left of a right cell, mirrored on the right of a left one (whose frame may be
        // wider than its delay frame), so that a long text never runs under a state.
        const double passAt = 1.0 / 79 * w, polarityAt = 19.0 / 79 * w, textAt = 38.0 / 79 * w;
        const double stateWidth = State(ed::Cell00PassType + code)->GetSize().width;
        const double textWidth = Line(ed::Cell00Crossover + code)->GetSize().width;
        place(ed::Cell00Crossover, right ? xx + textAt : xx + xsize.width - textAt - textWidth,
              middle(ed::Cell00Crossover));
        place(ed::Cell00PassType, right ? xx + passAt : xx + xsize.width - passAt - stateWidth,
              middle(ed::Cell00PassType));
        place(ed::Cell00Polarity, right ? xx + polarityAt : xx + xsize.width - polarityAt - stateWidth,
              middle(ed::Cell00Polarity));
        ShowCellPage(code);
        // Emptied before filling, because FillMapCell returns early without an output and would
        // otherwise leave the previous text standing.
        SetTextOf(ed::Cell00Delay + code, u"");
        SetTextOf(ed::Cell00Crossover + code, u"");
        FillMapCell(memory, cell, FindOutputBySpeakerCode(icon->GetId()));
    });
}

// A map cell shows its crossover parts on the crossover page and its delay parts on the delay page.
void FilterSettingsUI::ShowCellPage(int32_t code) {
    // Any page other than 0 counts as the delay page here. Page 2 shows no cells, so Refresh and
    // RefreshMapCells return before they get this far.
    const bool crossoverPage = page_ == 0;
    for (int32_t part :
         {ed::Cell00CrossoverFrame, ed::Cell00Crossover, ed::Cell00PassType, ed::Cell00Polarity})
        Show(part + code, crossoverPage);
    for (int32_t part : {ed::Cell00DelayFrame, ed::Cell00Delay})
        Show(part + code, !crossoverPage);
}

toolkit::ObjectCtrl* FilterSettingsUI::Cell(int32_t part, int32_t code) {
    if (part == ed::Cell00Delay || part == ed::Cell00Crossover)
        return Line(part + code);
    return State(part + code);
}

void FilterSettingsUI::RefreshMapCells(int memory) {
    // A panel without the map's cells has nothing to update; this lets ApplyFilter call here
    // without checking which form of the panel it has.
    if (!Has(ed::Cell00Delay))
        return;
    if (page_ == 2) {
        for (int32_t code : kSpeakerSlotCodes)
            for (int32_t part : {ed::Cell00DelayFrame, ed::Cell00Delay, ed::Cell00CrossoverFrame,
                                 ed::Cell00Crossover, ed::Cell00PassType, ed::Cell00Polarity})
                Show(part + code, false);
        return;
    }
    // Updates the contents and the page without moving anything; positions change only through
    // Refresh.
    ForEachIconCell([&](toolkit::ObjectCtrl* icon, int cell) {
        const int32_t code = kSpeakerSlotCodes[cell];
        FillMapCell(memory, cell, FindOutputBySpeakerCode(icon->GetId()));
        ShowCellPage(code);
    });
}

// Writes both the delay and the crossover parts whichever page is open, so changing the page only
// has to show or hide them.
void FilterSettingsUI::FillMapCell(int memory, int cell, OutputChannel* output) {
    if (!output || cell < 0 || cell >= kSpeakerSlots || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    const int32_t code = kSpeakerSlotCodes[cell];
    const OutputMemoryBlock& block = output->blocks[memory];
    if (block.delay) {
        const OutputDelay& d = *block.delay;
        // Reference 1 shows the distance, any other value the delay, both converted to the map's
        // unit.
        const double value = reference_ == 1 ? d.GetDistance(mapUnit_) : d.GetDelay(mapUnit_);
        toolkit::TextLineCtrl* text = Line(ed::Cell00Delay + code);
        if (mapUnit_ == kInches) {
            text->SetText(Format("%.1f inch", value));
            text->SetTextColor(kDefaultColour);
        } else if (mapUnit_ == kMilliseconds) {
            // Only milliseconds include the trim: a value of 2.50 with a trim of 0.10 shows "2.60
            // ms" in the active colour. Inches and centimetres leave it out and keep the default
            // colour.
            text->SetText(Format("%.2f ms", value + (d.trim ? d.GetTrim(kMilliseconds) : 0.0)));
            text->SetTextColor(d.trim ? kActiveColour : kDefaultColour);
        } else {
            text->SetText(Format("%.1f cm", value));
            text->SetTextColor(kDefaultColour);
        }
    }
    const bool fir = IsFirMemory(memory);
    const int passType = fir ? block.fir->passType : block.iir->passType;
    const double low = fir ? block.fir->lowPassFrequency : block.iir->lowPassFrequency;
    const double high = fir ? block.fir->highPassFrequency : block.iir->highPassFrequency;
    std::u16string text;
    char buffer[64];
    switch (passType) {
    case kPassNone:
        text = u"Full Range";
        break;
    case kPassLowPass:
        text = Format("%.0f Hz", low);
        break;
    case kPassHighPass:
        text = Format("%.0f Hz", high);
        break;
    case kPassBandPass:
        // The high-pass comes first because it is the lower edge of the band: 80 and 3000 give
        // "80-3000 Hz".
        std::snprintf(buffer, sizeof buffer, "%.0f-%.0f Hz", high, low);
        text = Utf8ToUtf16(buffer);
        break;
    default:
        break;
    }
    SetTextOf(ed::Cell00Crossover + code, text);
    State(ed::Cell00Polarity + code)->SetState(fir ? block.fir->invert : block.iir->invert);
    State(ed::Cell00PassType + code)->SetState(passType);
}

// Only the low byte matters, so a full control id works as well as a bare code. Callers take a
// negative result to mean that there is no cell.
int32_t FilterSettingsUI::CellIndexOfCode(int32_t id) const {
    return SpeakerSlotOf(id & 0xFF);
}

// Compares low bytes only, which lets the map pass an icon's id directly. The first match wins,
// and the result is null when there is none.
OutputChannel* FilterSettingsUI::FindOutputBySpeakerCode(int32_t code) const {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (!model)
        return nullptr;
    for (auto& o : model->outputs)
        if ((o->speakerCode & 0xFF) == (code & 0xFF))
            return o.get();
    return nullptr;
}

void FilterSettingsUI::ClickSpeaker(int code, int32_t keys) {
    if (!app_->GetModel())
        return;
    // With Control held or multi-select on, the click toggles this speaker and keeps the rest of
    // the selection; otherwise it becomes the only one selected.
    if ((keys & kControlKey) || multiSelect_) {
        SetRedrawLock(1);
        app_->ToggleOutputSelection(code, 1);
        app_->RefreshLinkButtons(-1);
        SetRedrawLock(0);
    } else {
        app_->SelectOnlyOutput(code, 1);
    }
}

void FilterSettingsUI::SetMapUnit(int unit) {
    if (mapUnit_ == unit)
        return;
    // Set before the refresh below, since FillMapCell reads mapUnit_ to choose the conversion and
    // the format.
    mapUnit_ = unit;
    State(ed::UnitCm)->SetState(unit == kCentimetres);
    State(ed::UnitInch)->SetState(unit == kInches);
    State(ed::UnitMs)->SetState(unit == kMilliseconds);
    RefreshDelayTextsAndMap();
    const bool ms = unit == kMilliseconds;
    ShowDistanceTexts(true);
    Show(ed::FarthestMark, ms);
    SetTextOf(ed::ValueTitle, app_->LabelText(ms ? 163 : 165));
    SetTextOf(ed::MapTitle, app_->LabelText(ms ? 164 : 166));
}

void FilterSettingsUI::SetReference(int reference) {
    if (reference_ == reference)
        return;
    reference_ = reference;
    // The two buttons are opposites, so reference has to be 0 or 1: with 1, the listening button
    // is on and both the farthest button and its mark are off.
    State(ed::ReferenceListening)->SetState(reference);
    State(ed::ReferenceFarthest)->SetState(1 - reference);
    State(ed::FarthestMark)->SetState(1 - reference);
    RefreshDelayTextsAndMap();
    RefreshSourceButtons();
}

// ---- opening and closing ----

void FilterSettingsUI::ShowAt(float x, float y) {
    if (IsDocked() || !app_)
        return;
    // The main window stays disabled while the editor is open; CloseEditor enables it again, so
    // closing must go through there.
    app_->EnableMainWindow(0);
    // An editor that is already visible stays where it is; the given position is used only when it
    // opens.
    if (!IsVisible())
        Move(x, y);
    RefreshChannel();
    SetVisible(1);
    Kit().StartTimer(kGuardTimer, 1000);
    openingGuard_ = 1;
}

// Does nothing while openingGuard_ is set, so a request that comes just after ShowAt is ignored.
// The edit boxes are closed first, while the panel is still visible and the model is not yet
// reloaded into the other panels.
void FilterSettingsUI::CloseEditor() {
    if (IsDocked() || openingGuard_ || !app_)
        return;
    CloseEditBoxes();
    // The earlier cursor is kept and put back at the end, after the panels have been updated and
    // reloaded.
    const plat::Hcursor previous = plat::SetCursor(app_->Cursor(0));
    app_->UpdatePanels(0);
    app_->EnableMainWindow(1);
    SetVisible(0);
    app_->ReloadPanels();
    plat::SetCursor(previous);
}

// Clears the guard before calling CloseEditor, which would otherwise return at once and leave the
// editor open.
void FilterSettingsUI::CloseNow() {
    Kit().StopTimer(kGuardTimer);
    openingGuard_ = 0;
    CloseEditor();
}

} // namespace panels
