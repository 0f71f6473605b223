#pragma once
// EqSettingsUI: the equaliser editor. One class serves the docked panel (EqSettings, part of the
// main window) and the floating editor (EqEditor, opened beside the analyzer); both show the
// same data, because the view, the selected band and input and the display toggles live in
// the application (EqViewState below), not in the panel.
//
// Three views: 0 the selected input of the active source (9-band curve and its low-frequency
// section), 1 the master curve and section of the current memory, 2 the position equaliser of
// the current output (13 sections, or 3 sections + 4 all-pass sections + a 9-band curve in a
// FIR memory). In graphic-EQ mode each view edits a 31-band graphic equaliser instead.
//
// The code is split by concern: construction and small operations (eq_settings_ui.cpp),
// response curves and points (eq_curves.cpp), mouse and value input (eq_input.cpp), band
// operations (eq_bands.cpp), refresh and layout (eq_refresh.cpp), keys, hints and timers
// (eq_keys_timers.cpp), automatic results (eq_results.cpp), channel columns (eq_columns.cpp).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/docked_panel_ui.h"
#include "app/panel_services.h"
#include "model/output_responses.h"
#include "model/response_plot.h"
#include "model/setup/speaker_codes.h"
#include "resources/gui_ids.h"

class InputChannelEq;
struct PositionSlot;
class OutputChannel;
class PeqCurve;
class EqSection;
class GraphicEq31;
class ParametricEq13;
struct SectionRecord;
struct MemoryPreset;
class InputEq;
class SetupModel;

namespace eqpanel {

// The application's shared editor state (Quenta2App::EqEditorState), by index.
enum EqViewState : int {
    kView = 0,
    kSelectedBand = 1,
    kShowCrossover = 2,
    kShowTotal = 3,
    kShowPhase = 4,
    kSelectedInput = 5,
    kGainRange = 6,
    kShowEq = 7,
};

// The control classes the editor holds most of.
using MultiState = toolkit::MultiStateCtrl;
using TextLine = toolkit::TextLineCtrl;
using Slider = toolkit::SliderCtrl;

// Main-window timers of the panel.
inline constexpr uintptr_t kFlashTimer = 1280;
inline constexpr uintptr_t kRestTimer = 1281;
inline constexpr uintptr_t kCurveSendTimer = 1282;
inline constexpr uintptr_t kGraphicSendTimer = 1283;
// Graphic gains go out every 50 ms while they are edited; after a second without an edit the
// tick comes once a second, and an edit brings the short one back at once. At the status poll's
// pace (200 ms) it still woke the idle program as often as the poll, between its ticks.
inline constexpr uint32_t kGraphicSendMs = 50;
inline constexpr uint32_t kGraphicIdleSendMs = 1000;
inline constexpr int kGraphicIdleTicks = 20;
inline constexpr uintptr_t kHintTimer = 1285;
inline constexpr uintptr_t kOpeningTimer = 61441;

// Offsets of the grouped controls (index added); a type button's index is its section's number.
inline constexpr int32_t kSectionButton = ids::EqSettings::SectionN.first;
inline constexpr int32_t kFirSectionButton = ids::EqSettings::FirSectionN.first;
inline constexpr int32_t kBellType = ids::EqSettings::SectionNType0[0];
inline constexpr int32_t kWidthType = ids::EqSettings::SectionNType1[0];
inline constexpr int32_t kAllPassType = ids::EqSettings::SectionNType2[0];
inline constexpr int32_t kFirBellType = ids::EqSettings::FirSectionNType0[0];
inline constexpr int32_t kFirWidthType = ids::EqSettings::FirSectionNType1[0];
inline constexpr int32_t kFirAllPassType = ids::EqSettings::FirSectionNType2[0];
inline constexpr int32_t kViewButton = ids::EqSettings::ViewInput;
inline constexpr int32_t kInputName = ids::EqSettings::InputNameN.first;
// The colour of a band point whose band is switched off.
inline constexpr plat::Argb kGrey = plat::MakeArgb(255, 120, 120, 120);

// The section and band numbers of an output slot.
inline constexpr int kSections = 13;
inline constexpr int kGraphicBands = 31;
inline constexpr int kGridPoints = 400;

// How far a band edit goes: Complete shows the value, sends it, makes it in the mirror of a
// linked slot, redraws and marks the setup modified; Part only changes the model (a mirror's
// copy, or one of several values that a Complete edit then finishes).
enum class Edit { Complete, Part };
// Whether a section edit goes to the unit at once or with the edit that follows it.
enum class Sending { Now, WithNext };
// The output whose all-pass slot a section takes: a free one, or the one that holds it already.
enum class AllPassHolder { Claim, Existing };
// A curve band's gain: its level on the curve, or the band's own gain.
enum class CurveGain { OnCurve, OwnGain };

// The state of a section button: 0 off, else 1..6 by kind and bypass.
int BandButtonState(int on, int type, int flag);
// Twice the crossover's low-pass frequency within 100..20000 Hz (20000 without a low pass).
double CrossoverUpperLimit(int passType, double lowPassFrequency);
// Gains and phases are cut (toward zero) to a tenth.
double CutToTenth(double value);

class EqSettingsUI : public app::DockedPanelUI, public app::EqPanelService {
public:
    EqSettingsUI(app::Quenta2App* application, int32_t id);
    ~EqSettingsUI() override;

    // ---- service ----
    void Refresh() override;
    void RefreshCurves() override;
    void RefreshBandValues(int which) override;
    void RefreshGainRange() override;
    void RefreshBandButtons() override;
    void RefreshPolarity() override;
    void RefreshSwitchA() override;
    void RefreshSwitchB() override;
    void RefreshEqLink() override;
    void RedrawChart() override;
    void RecomputeAllCoefficients() override;
    void MarkForReload() override { seriesDirty_ = true; }
    void HideModeControls(int unused) override;
    void SetMultiSelect(int flag) override;
    void ClearChannelSelection() override { channelSelected_.fill(0); }
    void RefreshSignalIndicators(const int* first13, const int* second13) override;
    void ShowMasterVolume(double db) override;
    void ShowSecondLevel(double db) override;
    void HideHints() override { HideHintText(); }
    void ResetToFlat() override;
    void SetFrontsLink(int on) override;
    void ShowAt(float x, float y) override;
    void PlaceAt(int mode, float x, float y) override;
    Placement PlacedBy() const override { return placedBy_; }
    void Close() override;
    void ApplyBandEdit(int band, double frequency, double gain, double q, int send) override;
    void SetGraphicBandGain(int band, double gain) override;
    void SetParametricBand(int section, int enabled, int type, const double* frequency, const double* gain,
                           const double* q) override;
    int OnMenuCommand(uint32_t command) override;

    // ---- input events ----
    void OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) override;
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;
    void OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                 int32_t data) override;

    // ---- layout and refresh ----
    void SetView(int view);
    void ShowModeControls(int view);
    void SetStripMode(int on);
    void ShowChannelColumns();
    void HideChannelColumns();
    void ShowColumnCaptions(int on);
    void ShowPositionIcon(const InputChannelEq* position, int link);
    void ShowChannelStrips(int on);
    void RefreshChannelLevels(int column);
    void ShowSourceRows();
    void HideSourceRows();
    void ShowHintText();
    void HideHintText();
    void CloseEditBoxes();

    // ---- band operations (position: the container; memory: its slot) ----
    void SetBandFrequency(InputChannelEq* position, int memory, int band, double hz, Edit edit,
                          Sending sending = Sending::Now);
    void SetBandGain(InputChannelEq* position, int memory, int band, double db, Edit edit);
    void SetBandQ(InputChannelEq* position, int memory, int band, double q, Edit edit);
    void SetBandPhase(InputChannelEq* position, int memory, int band, double degrees, Edit edit);
    void SetSectionWidth(InputChannelEq* position, int memory, int section, double width, Edit edit);
    void AdjustSectionGain(InputChannelEq* position, int memory, int section, double step, Edit edit);
    void AdjustSectionQ(int section, double step);
    void MoveSection(int section, double hz, double step);
    int SetSectionType(InputChannelEq* position, int memory, int section, int type, AllPassHolder holder,
                       Edit edit);
    // on: 1, 0, or -1 to toggle.
    void SetSectionEnabled(InputChannelEq* position, int memory, int section, int on, Edit edit);
    // A free output takes the section's frequency from its high pass.
    OutputChannel* FindAllPassOutput(InputChannelEq* position, OutputChannel* output, int memory, int section,
                                     AllPassHolder holder);
    void ResetBand(int band);
    void SetCurveEnabled(InputChannelEq* position, int memory, int on, Edit edit);
    void SetLastCurveBandEnabled(int memory, int on);
    void SetEqBypass(InputChannelEq* position, int memory, int on, Edit edit);
    void MoveCurveBand(int band, double hz, double db, CurveGain gain);
    void AdjustCurveBandQ(int band, double step);
    void SelectBand(int band);
    void FlashResponseSeries();
    void SetSourceInputMode(InputEq* source, int value);

    // How a band value edit reaches its band (eq_bands.cpp).
    struct BandValueEdit;

    // ---- queries ----
    int IsFirMode(int memory) const;
    int IsAllPassAllowed(const OutputChannel* output, int memory) const;
    int CountSectionsOfType(const InputChannelEq* position, int memory, int type) const;
    int GetSelectedRoleIndex() const;
    OutputChannel* FindRowOutput(int column) const;
    int CountSelectableColumns() const;
    int CrossoverCurveShown() const { return State(kShowCrossover) && !State(kShowTotal); }
    int EqCurveShown() const { return State(kShowEq) && !State(kShowTotal); }
    int TotalCurveShown() const { return State(kShowTotal); }
    int PhaseCurveShown() const { return State(kShowPhase); }
    bool IsDocked() const { return Kit().Base() == ids::EqSettings::kFrame; }
    // The level at which each output point was last drawn.
    double PointLevel(int point) const { return pointLevels_[static_cast<size_t>(point)]; }
    int StripModeOn() const { return stripMode_; }

private:
    void RefreshSwitchRow(int32_t columnFirst, int32_t stripFirst, int OutputChannel::*flag);

    struct BandValues {
        double frequency = 0.0, gain = 0.0, q = 0.0;
        bool operator==(const BandValues&) const = default;
    };

    // Application state.
    int State(EqViewState which) const;
    void SetState(EqViewState which, int value);
    int View() const { return State(kView); }
    int Band() const { return State(kSelectedBand); }
    int Input() const { return State(kSelectedInput); }
    SetupModel* Model() const;
    int Memory() const;
    bool GraphicMode() const;
    bool BuildReaches(int feature) const;
    MemoryPreset* CurrentPreset() const;
    InputEq* ActiveSource() const;
    InputEq* FirstSource() const;
    PeqCurve* InputCurve() const;
    // The all-pass (phase) curve of the input shown.
    PeqCurve* PhaseCurve() const;
    // The curve of the current position in the current memory, drawn on the output chart.
    const PeqCurve* PositionCurve() const;
    EqSection* InputSection() const;
    GraphicEq31* InputGraphic() const;
    SectionRecord* Section(InputChannelEq* position, int memory, int section) const;
    InputChannelEq* Mirror(InputChannelEq* position, int memory) const;
    int ActiveSourceIndex() const;
    void SendSourceFlags();

    // Controls.
    using toolkit::ObjectCtrl::SetVisible;
    // The controller of any type, made by the element's own type.
    toolkit::ObjectCtrl* Any(int32_t offset);
    toolkit::CtrlPointsCtrl* ViewPoints();
    void ShowValue(int32_t slider, int32_t text, double value, const char* format);
    void ShowText(int32_t text, double value, const char* format);
    double ClampToSlider(int32_t slider, double value);
    void SetVisible(int32_t offset, int flag);
    void SetEnabledState(int32_t offset, int enabled, int state);
    // The slider of the band value whose text line is at text is shown.
    bool BandSliderShown(int32_t text);
    bool Has(int32_t offset);
    int32_t OffsetOf(toolkit::ObjectsWnd* view) const;

    // The section rows' captions, shown while a control of their row is.
    void ShowSectionRowCaptions();

    // Construction: the binding table by area (eq_input.cpp).
    void BindControls();
    void BindSectionButtons();
    void BindTypeButtons();
    void BindViewToggles();
    void BindSourceControls();
    void BindCaptions();
    void BindValueControls();
    void BindChannelColumns();
    void BindChannelStrips();
    void BindPushButtons();
    // The floating editor moved by its title row, the left button held since the press on it.
    void DragEditor(const app::ControlEvent& e);
    void BindPointSets();
    app::ControlHandler WithSetup(app::ControlHandler handler);
    app::ControlHandler WithOutput(app::ControlHandler handler);
    // HideModeControls without its return to band 0.
    void HideViewControls();

    // Band edits (eq_bands.cpp). The band of the current view an index stands for: a section
    // of the position, a graphic band (gains in graphic-EQ mode), the LF section of views 0
    // and 1, or a curve band; all null for an index without one.
    struct BandTarget {
        SectionRecord* section = nullptr;
        GraphicEq31* graphic = nullptr;
        EqSection* lf = nullptr;
        PeqCurve* curve = nullptr;
        int index = 0; // of the curve band
    };
    BandTarget BandOf(InputChannelEq* position, int memory, int band, bool gain) const;
    // Sets one value of a band, shows it, sends and mirrors it, and redraws.
    void EditBandValue(const BandValueEdit& how, InputChannelEq* position, int memory, int band, double value,
                       Edit edit, Sending sending);
    void SendLfSection(EqSection* section, int memory);
    bool SwitchSlot(InputChannelEq* position, int memory, int PositionSlot::*flag, int& on, Edit edit,
                    const std::function<void(InputChannelEq*)>& send);
    // One section of the position's 13-section EQ to the unit.
    void SendSection(InputChannelEq* position, int memory, int section);
    // A section edit sent to the unit (IIR memories) and made in the mirror of a linked slot.
    void ShareSectionEdit(InputChannelEq* position, int memory, int band, Sending sending,
                          const std::function<void(SectionRecord&)>& set);

    // Curves (eq_curves.cpp).
    void DefineOutputSeries();
    void DefineCurveSeries(toolkit::ChartCtrl* chart, const PeqCurve* curve);
    void ComputeCurveView(toolkit::ChartCtrl* chart, const PeqCurve* curve, const EqSection* section,
                          const GraphicEq31* graphic);
    void ComputeOutputCurves(int memory);
    void PlaceCurvePoints(toolkit::CtrlPointsCtrl* points, const PeqCurve* curve, int bands,
                          const EqSection* section, const GraphicEq31* graphic);
    void PlaceOutputPoints(int memory);
    void DrawOutputCurves(toolkit::ChartCtrl* chart, const OutputResponses::Request& request,
                          const OutputResponses::Shown& output, int other);
    void PlotImpulse(toolkit::ChartCtrl* chart, int series, const double* response, int length, bool phase);
    int OutputPointCount(const InputChannelEq* position, int memory) const;

    // The value rows (eq_input.cpp): the selected band's values, the master levels and the
    // strips' output levels.
    void BindBandValue(int32_t text, int32_t slider, const char* format, double boxStep,
                       std::function<void(double)> set, std::optional<double> (EqSettingsUI::*opensWith)());
    // The band's values as the edit box opens with them; none where the band has none.
    std::optional<double> FrequencyToEdit();
    std::optional<double> GainToEdit();
    std::optional<double> PhaseToEdit();
    std::optional<double> QToEdit();
    std::optional<double> WidthToEdit();
    struct SelectedSection {
        SectionRecord* section;
        PositionSlot* slot;
        bool curveBand;
    };
    SelectedSection SelectedOutputSection() const;
    std::pair<PeqCurve*, EqSection*> CurveBandOfView() const;

    // Input helpers (eq_input.cpp).
    void ClickAllPass(int section, int32_t button);
    void ClickRoleAllPass();
    void ClickWidth(int section);
    void ClickBypass();
    void ClickFrontsLink();
    void OnRowClick(int32_t group, int index, int32_t keys);
    // A handle of the shown view's point set dragged to (x, y) as the view gives it.
    void DragPoint(int32_t index, double x, double y, int32_t keys);
    // A point of the panel selected: its band becomes the edited one.
    void SelectPoint(int32_t index);
    void PointStep(int view, int point, int dir, bool wheel);
    double CurrentValueOf(int32_t slider);
    void ShowInputMenu();

    // Refresh helpers (eq_refresh.cpp).
    void ShowSectionTypeButtons(int section, int type, const OutputChannel* output, int memory);
    void ShowFirSectionTypeButtons(int section, int type);
    void ShowFirAllPassButtons(int type, const OutputChannel* output, int memory);
    void RefreshSectionTypeButtons();
    void PlaceTypeMarker(int on);
    void RefreshCurveBandValues(PeqCurve* curve, EqSection* section, GraphicEq31* graphic, int lfBand);
    void ReselectOutputBand();
    void StartPeriodicTimers(bool on);

    // The timer rows, and the periodic send (eq_keys_timers.cpp).
    void BindTimers();
    void SendCurveEdits();
    // True when an edit was waiting (sent, or kept for the next tick).
    bool SendGraphicGains();
    // The gain tick at its drag pace, from an edit in either editor.
    void GraphicGainsEdited();
    void TakeSnapshots();
    static BandValues CurveBand(const PeqCurve& curve, int band);

    ResponsePlot plot_;
    OutputResponses responses_;
    std::array<double, ResponsePlot::kFirImpulseLength> impulse_{};
    std::array<double, ResponsePlot::kFftLength> shadeWork_{};
    std::array<double, ResponsePlot::kFftLength> shadeOut_{};
    std::array<double, kSections + 7> pointLevels_{};
    std::array<int, 13> channelSelected_{};
    std::array<BandValues, 9> inputSnapshot_{};
    // The phase curve of each input of the active source, as the unit last took it.
    static constexpr int kPhaseBands = 4;
    std::array<std::array<BandValues, kPhaseBands>, 6> phaseSnapshot_{};
    std::array<BandValues, 5> masterSnapshot_{};
    std::array<BandValues, 16> outputSnapshot_{};
    // Ticks of the gain send that found nothing to send; past a second of them it ticks at the
    // idle pace.
    int graphicIdleTicks_ = 0;
    bool graphicIdlePace_ = false;
    // The docked editor, whose ticks send what the floating one edits.
    static EqSettingsUI* docked_;
    int lastHover_[3] = {0, 0, -1};
    int lastReadout_[3] = {0, 0, 0};
    bool seriesDirty_ = true;
    int placingGuard_ = 0;
    int openingGuard_ = 0;
    // The floating editor's title row moves it: the press point within the frame, or -1.
    plat::Point dragFrom_{-1, -1};
    Placement placedBy_ = Placement::OverMainWindow;
    int stripMode_ = 0;
    int selectedRow_ = 0;
    int ctrlHeld_ = 0;
    int rowKeysActive_ = 0;
    int hintShown_ = 0;
    // A value row: its caption dims while the row shows neither its slider nor its text.
    struct ValueRow {
        int32_t slider, text, caption;
    };
    std::vector<ValueRow> valueRows_;
    void DimEmptyValueRow(int32_t offset);
    toolkit::SliderCtrl *frequency_, *gain_, *q_, *phase_, *width_, *gainRange_;
    toolkit::ChartCtrl *outputChart_, *inputChart_, *masterChart_;
    toolkit::CtrlPointsCtrl *outputPoints_, *inputPoints_, *masterPoints_;
};

} // namespace eqpanel
