#pragma once
// SorvikUI: the real-time analyzer above the floating equaliser editor. 31 third-octave bars
// with peak hold and release from the engine's analyzer node (polled every 100 ms, the
// microphone calibration subtracted), the overall level as a meter with low and high marks,
// the chosen target curve at a reference level with a trigger line at its mean (bars reaching
// it are highlighted), the solo of the speaker position being equalised, speed and weighting
// menus, the target curves (choose, new, edit, delete, import) and the automatic
// equalisation from the frozen levels. Its controls are the ids::Sorvik offsets; main-window
// timers 7680 to 7683 reach it through the application's timer table.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "dsp/fft.h"
#include "dsp/log_frequency_grid.h"
#include "measure/target_curve_list.h"
#include "platform/draw/geometry.h"

class ParametricEq13;

namespace measure {

class AudioEngineHost;
class RandomSource;

class SorvikUI : public app::BoundPanel<toolkit::InterfaceCtrl>, public app::AnalyzerService {
public:
    static constexpr int kBands = 31;
    static constexpr uintptr_t kPollTimer = 7680;
    static constexpr uintptr_t kSpareTimer = 7681;
    static constexpr uintptr_t kTipTimer = 7682;
    static constexpr uintptr_t kNoticeTimer = 7683;
    static constexpr uint32_t kPollMs = 100;
    static constexpr uint32_t kTipMs = 1000;
    static constexpr uint32_t kNoticeMs = 200;
    static constexpr int kFftLength = 32768;
    static constexpr int kGridPoints = 400;
    static constexpr double kFloor = -120.0;
    static constexpr uint32_t kSpeedCommand = 0x8E00;
    static constexpr uint32_t kWeightingCommand = 0x8F00;
    static constexpr uint32_t kTargetCommand = 0x9100;
    // Nominal band centres in Hz (3200, not 3150).
    static const std::array<double, kBands> kBandCentres;

    SorvikUI(app::Quenta2App* application, int32_t id);
    ~SorvikUI() override;

    // AnalyzerService
    void Start(float x, float y) override;
    void Stop() override;
    void Refresh() override;
    void RequestSolo() override;
    void UpdateSoloButton() override { UpdateAutoEqButton(); }
    void ApplySoloOutputs() override;
    void SelectTargetCurveByName(const std::string& name) override;
    void DeleteSelectedTargetCurve() override;
    int OnMenuCommand(uint32_t command) override;

    // One poll's levels into the display; levels null redraws the meter only.
    void UpdateDisplay(double overall, const double* levels);
    void DrawTargetCurve();
    // target minus held level per band, from the target curve at the reference level.
    void ComputeBandDeviations(double out[kBands]);
    void SetSpeed(int speed);
    void SetWeighting(int weighting);
    void SelectTargetCurve(int id);
    void UpdateTargetButtons();
    void UpdateAutoEqButton();
    // 1 when the bands were handed to the equaliser.
    int AutoEqualise(RandomSource* random = nullptr);

    static double LevelToPercent(double level);
    static double PercentToLevel(double percent);
    static std::u16string SpeedName(int speed);
    static std::u16string WeightingName(int weighting);
    // The level per band as if every band were as wide as the first (sqrt(20 / f) in amplitude).
    static void NormaliseBandwidth(const double in[kBands], double out[kBands]);

    // What the display holds, for tests and the benchmark.
    int IsHeld() const { return held_; }
    double OverallPercent() const { return overallPercent_; }
    double TriggerLevel() const { return triggerLevel_; }
    double WindowCentre() const { return windowCentre_; }
    const std::array<double, kBands>& HeldLevels() const { return heldLevels_; }
    const std::array<double, kBands>& Deviations() const { return deviations_; }
    const std::vector<double>& BarY() const { return barY_; }
    const std::vector<double>& TargetValues() const { return target_; }
    const std::array<int32_t, kBands>& Highlight() const { return highlight_; }
    const TargetCurveEntry& CurrentTarget() const { return targets_.Current(); }
    int Speed() const { return speed_; }
    int Weighting() const { return weighting_; }

private:
    AudioEngineHost* Host() const;
    int EditorView() const;
    void Poll();
    void RedrawTriggerLine();
    // The bars' window: centre +- kWindowHalf dB on the chart and its level axis.
    void ShowWindow();
    void SetTriggerLevel(double level);
    void OnReferenceMoved(double position);
    void ToggleHold();
    void ShowMenu(int32_t resource, toolkit::TextLineCtrl* label, uint32_t checked);
    void ShowTargetMenu();
    void NewTargetCurve();
    void EditTargetCurve();
    void ImportTargetCurve();
    void ImportRewFilterSettingsToEq();
    // An open dialog listing files of `extension`, and of `otherExtension` when given, in which
    // case the path comes back as chosen.
    std::optional<std::string> ChooseFile(const char* filterName, const char* extension,
                                          const char* otherExtension);
    void ShowTarget();
    // The target curve at the reference level as an impulse of n samples.
    std::vector<double> TargetImpulse(int n);

    toolkit::ChartCtrl* chart_;
    toolkit::TextLineCtrl* levelText_;
    toolkit::TextLineCtrl* speedLabel_;
    toolkit::TextLineCtrl* weightingLabel_;
    toolkit::TextLineCtrl* targetName_;
    toolkit::MultiStateCtrl* newTarget_;
    toolkit::MultiStateCtrl* editTarget_;
    toolkit::MultiStateCtrl* deleteTarget_;
    toolkit::MultiStateCtrl* importTarget_;
    toolkit::MultiStateCtrl* autoEq_;
    toolkit::MultiStateCtrl* hold_;
    toolkit::MultiStateCtrl* inputLed_;
    toolkit::PrgBarCtrl* meter_;
    toolkit::MultiStateCtrl* lowMark_;
    toolkit::MultiStateCtrl* highMark_;
    toolkit::SliderCtrl* reference_;
    toolkit::MultiStateCtrl* normalise_;
    toolkit::TextLineCtrl* referenceTip_;
    std::array<toolkit::TextLineCtrl*, 3> levelAxis_; // top, middle, bottom

    app::Quenta2App* app_;
    int held_ = 0;
    double overallPercent_ = kFloor;
    double triggerLevel_ = -20.0;
    std::array<double, kBands> heldLevels_;
    std::array<double, kBands> deviations_{};
    std::array<int32_t, kBands> highlight_{};
    double windowCentre_ = -100.0;
    bool noticeDue_ = false; // the first-show notice was started since the last Stop
    int speed_ = 0;
    int weighting_ = 0;
    std::vector<double> barX_, barY_;
    dsp::LogFrequencyGrid grid_;
    dsp::RealFft fft_;
    std::vector<double> target_;
    std::vector<double> spectrum_;
    TargetCurveList targets_;
};

} // namespace measure
