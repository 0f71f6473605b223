#pragma once
// LevelMeter: the input sensitivity editor of one source, shared by the sensitivity panels and
// the wizard's sensitivity result pages. It lives in its host's frame (ids from the host's id)
// and binds its controls on the host's kit; per input a slider of the unit's raw sensitivity
// (0..255), shown in volts through the source's table, the input's name and a status lamp, and
// for the master source the choice of three ranges. Changes go to the unit at once.

#include "app/panel_kit.h"
#include "resources/gui_ids.h"

#include <functional>
#include <string>
#include <vector>

class InputEq;

namespace app {

class LevelMeter {
public:
    // The record the meter shows and edits now, and its source index (0: MASTER); null record:
    // nothing to show.
    struct Source {
        InputEq* record = nullptr;
        int index = 0;
    };
    using SourceFn = std::function<Source()>;

    // Offsets from the host's id: the sensitivity panels and the wizard's result pages hold
    // the meter's controls where the twelve-input panel does; the second lamps only the pages.
    static constexpr int32_t kEdit = ids::SourceSens12::VoltsEdit, kWarning = ids::SourceSens12::Warning,
                             kLink = ids::SourceSens12::Link, kRange0 = ids::SourceSens12::Range0,
                             kVariant = ids::SourceSens12::Variant,
                             kRangeCaption = ids::SourceSens12::RangeCaption;
    static constexpr int32_t kSlider = ids::SourceSens12::SensitivityN.first,
                             kVolts = ids::SourceSens12::VoltsN.first,
                             kStatus = ids::SourceSens12::StatusN.first,
                             kName = ids::SourceSens12::NameN.first,
                             kSecondStatus = ids::WizardSensitivityResult12::ClipN.first;

    // extraRow: the second lamp row (the wizard's pages).
    LevelMeter(Quenta2App* application, PanelKit& kit, toolkit::InterfaceCtrl& host, int inputs,
               bool extraRow, SourceFn source);

    // Every control from the source's sensitivity data; the link starts off.
    void Refresh();
    // The lamps from the unit's input status: first[i] the status lamps, second[i] the second
    // row, any of which lights the warning.
    void RefreshSignalIndicators(const int* first, const int* second);

    // Volts of a raw sensitivity and back, through the source's table.
    double ToVolts(double raw) const;
    double FromVolts(double volts) const;
    // The input is routed on the source (the other sources have two).
    bool Present(int i) const;

private:
    bool IsMaster() const { return source_().index == 0; }
    bool Variant() const;
    std::u16string InputLabel(int i) const;
    void Apply(int i, double raw);
    void SetSensitivity(int i, double raw);
    void SetGainMode(int range);
    void ShowRange(int range);

    Quenta2App* app_;
    PanelKit& kit_;
    toolkit::InterfaceCtrl& host_;
    int count_;
    SourceFn source_;
    toolkit::MultiStateCtrl* warning_;
    toolkit::MultiStateCtrl* link_;
    std::vector<toolkit::MultiStateCtrl*> range_;
    toolkit::TextLineCtrl* rangeCaption_;
    toolkit::MultiStateCtrl* variant_;
    std::vector<toolkit::SliderCtrl*> slider_;
    std::vector<toolkit::TextLineCtrl*> volts_;
    std::vector<toolkit::MultiStateCtrl*> status_;
    std::vector<toolkit::MultiStateCtrl*> secondStatus_;
    std::vector<toolkit::TextLineCtrl*> name_;
};

} // namespace app
