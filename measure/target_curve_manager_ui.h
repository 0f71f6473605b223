#pragma once
// TargetCurveManagerUI: the editor of one target curve, 13 bands (a low shelf, eleven bells, a
// high shelf) shown as their total response with a draggable point per band, and the selected
// band's frequency, gain and Q as sliders and typed values. A new curve gets the first free
// "NewCurve<n>" name, which the user may change; a built-in curve is edited as a copy under a
// new name; a user curve keeps its name. Save writes the curve file; closing unsaved changes
// asks first. Its controls are the ids::TargetCurveManager offsets.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "dsp/fft.h"
#include "dsp/log_frequency_grid.h"
#include "model/setup/eq_records.h"
#include "panels/config/chart_range.h"
#include "panels/config/pointer_hint.h"

namespace measure {

class TargetCurveManagerUI : public app::BoundPanel<app::GenericChildUI>,
                             public app::TargetCurveEditorService {
public:
    static constexpr uintptr_t kRedrawTimer = 0x3000;
    static constexpr uint32_t kRedrawMs = 1000;
    static constexpr uintptr_t kHintTimer = 0x3001;
    static constexpr uint32_t kHintDelayMs = 2000;
    static constexpr int kBands = ParametricEq13::kSections;
    static constexpr int kImpulseLength = 16384;
    static constexpr int kFftLength = 32768;
    static constexpr int kGridPoints = 400;
    enum Parameter { kNone = -1, kFrequency = 0, kGain = 1, kQ = 2 };

    TargetCurveManagerUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);
    ~TargetCurveManagerUI() override;

    // extra: {curve entry or null, read-only flag} as the application passes it.
    void Show(float x, float y, void* extra, int32_t modal) override;
    void Hide() override;
    void OnShow() override;

    // TargetCurveEditorService
    void ResetBands() override;
    void RevertBands() override;
    void CloseAfterAnswer(int close, int save) override;

    // The open value box's wheel steps its parameter from the typed text; the rest is the kit's.
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override;
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;
    void OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) override;

    void SetFrequency(int band, double f, bool refresh = true);
    void SetGain(int band, double g, bool refresh = true);
    void SetQ(int band, double q, bool refresh = true);
    // 1 when the curve file was written.
    int SaveCurve();
    std::string MakeNewCurveName() const;

    const ParametricEq13& EditedCurve() const { return edited_; }
    const std::string& CurveName() const { return name_; }
    int SelectedBand() const { return selected_; }
    int IsSaved() const { return saved_; }
    int Range() const { return range_.Value(); }
    const std::vector<double>& TotalResponse() const { return total_; }

private:
    // A handle of the points selected (or let go): the band shows.
    void SelectPoint(int32_t index, bool selected);
    // A band's point dragged; with Ctrl, its Q steps towards the drag.
    void MovePoint(int32_t index, double x, double y, int32_t keys);
    void ShowBand();
    void RefreshCurves();
    // The edited band's own curve shows for a while after an edit, then the total alone.
    void StartRedrawTimer();
    void RedrawWithoutBand();
    void Changed(bool refresh);
    void Redesign(int band);
    void SetRange(double value);
    void SetParameter(Parameter p, double value);
    double ParameterValue(Parameter p) const;
    void OpenValueEditor(Parameter p);
    void OnValueTyped(const char16_t* text);
    void OnNameTyped(const char16_t* text);
    void SelectBand(int band);
    void ResetPointGain(int point);
    void AskReset();
    void AskRevert();
    void ResponseOf(int band, std::vector<double>& out);

    toolkit::ChartCtrl* chart_;
    toolkit::CtrlPointsCtrl* points_;
    std::array<toolkit::SliderCtrl*, 3> sliders_;
    std::array<toolkit::TextLineCtrl*, 3> values_;
    toolkit::TextLineCtrl* type_;
    toolkit::TextLineCtrl* nameText_;
    toolkit::EditboxCtrl* valueEdit_;
    toolkit::EditboxCtrl* nameEdit_;
    toolkit::TextLineCtrl* hint_;
    panels::PointHint pointHint_;
    panels::ChartRange range_;

    ParametricEq13 edited_;
    ParametricEq13 savedCopy_;
    std::string name_;
    bool nameEditable_ = true;
    int selected_ = 1;
    Parameter active_ = kNone;
    Parameter editing_ = kNone;
    int saved_ = 0;
    int confirmationPending_ = 1;
    bool bandSeriesShown_ = false;
    bool built_ = false;
    std::array<double, kBands> pointLevels_{};
    dsp::RealFft fft_;
    dsp::LogFrequencyGrid grid_;
    std::vector<double> spectrum_;
    std::vector<double> total_;
    std::vector<double> band_;
};

} // namespace measure
