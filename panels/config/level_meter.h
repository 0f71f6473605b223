#pragma once
// LevelMeter: the input sensitivity editor of one source, shared by the sensitivity panels and
// the wizard's sensitivity result pages. It lives in its host's frame (ids from the host's id)
// and binds its controls on the host's kit; per input a slider of the unit's raw sensitivity
// (0..255), shown in volts through the source's table, the input's name and a status lamp, and
// for the master source the choice of three ranges. Changes go to the unit at once.

#include "app/panel_kit.h"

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

    // Offsets from the host's id.
    static constexpr int32_t kEdit = 3, kWarning = 4, kLink = 5, kRange0 = 6, kVariant = 9,
                             kRangeCaption = 0xB;
    static constexpr int32_t kSlider = 0x100, kVolts = 0x200, kStatus = 0x300, kName = 0x400,
                             kSecondStatus = 0x500;

    // extraRow: the second lamp row (the wizard's pages).
    LevelMeter(Quenta2App* application, PanelKit& kit, toolkit::InterfaceCtrl& host, int inputs,
               bool extraRow, SourceFn source);

    // ---- the host's events the kit does not route ----
    void OnDoubleClick(toolkit::ObjectsWnd* view);
    void OnWheel(toolkit::ObjectsWnd* view, int32_t wheelData, const void* text);
    void OnKeyDown(toolkit::ObjectsWnd* from, int32_t key);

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
    void OpenEdit(int i);
    void Step(const char16_t* text, int delta);

    Quenta2App* app_;
    PanelKit& kit_;
    toolkit::InterfaceCtrl& host_;
    int count_;
    SourceFn source_;
    int editInput_ = -1;
    toolkit::EditboxCtrl* edit_;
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
