#pragma once
// FilterSettingsUI: the crossover and delay panel of the current output. One class serves the
// docked panel (the FilterSettings frame, both pages at once) and the floating editor (the
// FilterEditor frame: a page tab and a speaker map with a value cell beside every speaker);
// what an instance shows follows from the elements its frame has. Every crossover change ends
// in ApplyFilter, which designs the filter and sends it to the unit.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/panel_services.h"
#include "app/speaker_icon_map.h"
#include "panels/crossover/filter_menus.h"
#include "resources/gui_ids.h"

class OutputChannel;
struct OutputDelay;

namespace plat {
struct Menu;
}

namespace toolkit {
class ButtonCtrl;
class MultiStateCtrl;
class TextLineCtrl;
} // namespace toolkit

namespace panels {

class FilterSettingsUI : public app::DockedPanelUI, public app::FilterPanelService {
public:
    static constexpr int32_t kDockedId = ids::FilterSettings::kFrame;
    static constexpr int32_t kEditorId = ids::FilterEditor::kFrame;
    static constexpr uintptr_t kGuardTimer = 61441;
    // Config menu entries that put the crossover or the equaliser in the main window's centre.
    static constexpr int32_t kShowCrossoverCommand = 0x8030;
    static constexpr int32_t kShowEqualiserCommand = 0x8031;
    static constexpr int32_t kEqualiserId = ids::EqSettings::kFrame;
    // Text colours (0 is the element's own).
    static constexpr int32_t kActiveColour = 0x3C3CC8;
    static constexpr int32_t kGreyColour = 0x787878;
    static constexpr int32_t kDefaultColour = 0;

    FilterSettingsUI(app::Quenta2App* application, int32_t id);
    ~FilterSettingsUI() override;

    // ---- FilterPanelService ----
    void Refresh() override;
    void RefreshChannel() override;
    void RefreshOverview(int hide) override;
    void RefreshDelayAndMemory() override;
    void RefreshSwitchA() override;
    void RecomputeAllFilters() override;
    void Redraw() override;
    void SetMultiSelect(int flag) override;
    void ShowAt(float x, float y) override;

    // ---- input ----
    void OnOtherPanelEvent() override;
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override;
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;
    void OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                 int32_t data) override;
    int OnMenuCommand(uint32_t command) override;

    void CloseEditor();
    void ShowInCentre(bool crossover);
    // 1 while the crossover is the centre's top panel.
    int InCentre() const { return centre_; }
    // Closes the value box that is open.
    void CloseEditBoxes();
    int StepActiveValue(int step);

    // ---- editing ----
    // 1 when the frequency was set; a refused frequency changes no output of the chain. Set
    // warns of a frequency above the hearing range; Step leaves that to its caller.
    int SetCrossoverFrequency(OutputChannel* output, int memory, double frequency, int lowPass);
    int StepCrossoverFrequency(OutputChannel* output, int memory, double frequency, int lowPass);
    void SetFilterType(OutputChannel* output, int memory, int type);
    void SetFamily(int family);
    void SetSlope(OutputChannel* output, int slope, int lowPass, OutputChannel* origin);
    void ToggleInvert(OutputChannel* output, int memory) override;
    void AdjustTrim(int steps);
    int IsPassTypeAllowed(int32_t command, int role, const int permissions[4]) const;
    void ApplyFilter(OutputChannel* output, int memory, int fir, int refresh) override;
    // ApplyFilter with the design of the memory's kind, refreshing what the panel shows or not.
    void ApplyAndRefresh(OutputChannel* output, int memory);
    void ApplyUnrefreshed(OutputChannel* output, int memory);
    void AlignAllPassFrequency(OutputChannel* output, int memory, int fir);
    // Pass-type changes: without a high-pass side the output's all-pass section goes; a
    // band-pass puts its sides in order.
    void DropAllPass(OutputChannel* output, int memory);
    void OrderBandPass(OutputChannel* output, OutputChannel* partner, int memory);

    const FilterMenus& Menus() const { return menus_; }
    int Page() const { return page_; }
    bool IsDocked() const { return Base() == kDockedId; }

private:
    using Event = app::ControlEvent;

    // ---- the binding table, by area ----
    void BindFrameButtons();
    void BindCrossoverValues();
    void BindDelayValues();
    void BindMapButtons();
    void BindOverview();
    void AddMapCells();
    void BindSpeakerIcons();
    void BindPopupCommands();
    void AddDecorations();
    // The typed values: the frequencies, the distance in each unit and the trim.
    void BindValueBoxes();

    int32_t Base() const { return Kit().Base(); }
    int32_t Id(int32_t offset) const { return Kit().Id(offset); }
    bool Has(int32_t offset) const { return Kit().Has(offset); }
    // The state or text line of the offset; a stand-in where the frame lacks it. Never null.
    toolkit::MultiStateCtrl* State(int32_t offset);
    toolkit::TextLineCtrl* Line(int32_t offset);
    // Shows, hides or sets the text of the control of the offset where the frame has it.
    void Show(int32_t offset, bool visible);
    void Decoration(int32_t offset);
    void SetTextOf(int32_t offset, const std::u16string& text);

    // ---- model shortcuts ----
    // The current output as it is, and the output an edit goes to: outside the pass-through
    // memory a surround output stands for the output it maps to.
    OutputChannel* ShownOutput() const;
    OutputChannel* EditedOutput() const;
    int CurrentMemory() const;
    bool IsFirMemory(int memory) const;
    bool IsExpert() const;
    OutputChannel* LinkedPartner(OutputChannel* output, int memory, int linkFlag) const;
    int LinkFlagFor(OutputChannel* output, int memory, int lowPass) const;
    // The output of the next higher (up) or lower way of the output's position; null for none.
    OutputChannel* AdjacentWay(OutputChannel* output, bool higher) const;
    bool IsFloatingEditorShown() const;
    bool IsEditorShown() const;
    // The edited output's crossover frequency of a side, and its delay (null: none).
    double EditedFrequency(bool lowSide) const;
    const OutputDelay* EditedDelay() const;
    // The delay texts show the distance from the listening position (the docked panel always),
    // or the delay from the farthest speaker.
    bool ShowsDistance() const { return reference_ == 1 || IsDocked(); }
    double DelayValue(const OutputDelay& delay, int unit) const;
    // The docked trim follows the unit button; the editor's is in milliseconds.
    int TrimUnit() const;

    // ---- refresh ----
    void ShowPageControls();
    void HideValueTexts();
    void HideOverview();
    void ShowOverview();
    void ShowDistanceTexts(bool shown);
    void RefreshFilterValues();
    // The low and high side of a value (frequency or slope) as far as the pass type has them,
    // each button enabled where its permission allows; a side it lacks forgets its command.
    void ShowSides(int lowValue, const int* permissions, int passType, int32_t& lowCommand,
                   int32_t& highCommand);
    void EnableValueControl(int memory, int allowed, int32_t button, int32_t text);
    void RefreshValueColours();
    void RefreshDelayTexts();
    void RefreshDelayTextsAndMap();
    // The chain of ways sharing the crossover point, from origin on; no warning, no mark.
    int MoveCrossoverPoint(OutputChannel* output, int memory, double frequency, int lowPass,
                           OutputChannel* origin);
    void RefreshSourceButtons();
    void RefreshLinkState();
    void RefreshMapCells(int memory);
    // The floating editor's speaker icons for the used outputs, and the value cell beside each.
    void ArrangeIcons(int memory);
    void PlaceMapCells(int memory);
    void ShowCellPage(int32_t code);
    void FillMapCell(int memory, int cell, OutputChannel* output);
    // A part of the value cell beside the speaker code: its texts are lines, the rest states.
    toolkit::ObjectCtrl* Cell(int32_t part, int32_t code);
    // The cell of each visible icon, counting as the map places them; calls visit(icon, cell).
    void ForEachIconCell(const std::function<void(toolkit::ObjectCtrl* icon, int cell)>& visit);

    // ---- input ----
    void ClickSpeaker(int code, int32_t keys);
    void ToggleLink();
    void SetMapUnit(int unit);
    void ToggleDelayTextUnit();
    void SetReference(int reference);
    void ToggleMultiSelect();
    void ActivateValue(int n);
    void SelectSource(int source);
    void MakeRowCurrent(int row);
    void ToggleRowSwitchA(int row);
    void SelectRow(int row, int32_t keys);
    void StepDistance(int step);
    // Up and Down without an active value: the overview's cursor row.
    void MoveOverviewCursor(bool up);
    void CloseNow();
    void SelectPageAt(int32_t x, int32_t y);
    void OpenPassTypeMenu();
    void OpenFamilyMenu();
    void OpenFrequencyMenu();
    void OpenSlopeMenu();
    void TrackMenu(plat::Menu& menu, int32_t textOffset);
    // ---- the typed values ----
    bool ValueBoxOpen() const;
    // The distance and trim take a typed value or a step while their step buttons are enabled.
    bool DistanceEditable();
    bool TrimEditable();
    // A typed distance or trim moves by the nearest number of the unit's steps.
    void TypeDistance(int unit, double value);
    void TypeTrim(double value);
    // A step of the frequency box to the frequency typed plus or minus 1 Hz; one above the
    // hearing range is warned of by WarnAboveHearingRange, once the box shows it.
    void StepFrequencyBox(bool lowSide, double frequency);
    void WarnAboveHearingRange();
    int32_t CellIndexOfCode(int32_t id) const;
    OutputChannel* FindOutputBySpeakerCode(int32_t code) const;

    FilterMenus menus_;
    int32_t passTypeCommand_ = -1, familyCommand_ = -1, lowFrequencyCommand_ = -1, highFrequencyCommand_ = -1,
            lowSlopeCommand_ = -1, highSlopeCommand_ = -1;
    int page_ = 2;
    int firstOverviewIndex_ = 0;
    int overviewCursor_ = 0;
    int ctrlHeld_ = 0;
    int multiSelect_ = 0;
    int centre_ = 0;
    int mapUnit_ = 3;
    int delayTextUnit_ = 3;
    int lowPassSelected_ = 1;
    int openingGuard_ = 0;
    int reference_ = 1;
    int valuesNotLoaded_ = 1;
    bool rangeWarningDue_ = false;
    toolkit::TextLineCtrl* activeValue_ = nullptr;
    std::unique_ptr<app::SpeakerIconMap> iconMap_;
    std::vector<int32_t> iconList_;

    toolkit::MultiStateCtrl* valueButtons_[7] = {};
    toolkit::TextLineCtrl* valueTexts_[7] = {};
};

} // namespace panels
