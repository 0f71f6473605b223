/*
 * Edits the BellPair of the current memory: two filter sections that share frequency and Q but
 * have separate gains, plus a level. Sliders, text boxes and chart handles all lead to the same
 * setters, which limit the value, store it, redesign the sections it affects, update the controls
 * and send the whole record. RefreshCurves then draws from the stored coefficients, so a setter
 * must finish the design before calling it. It also reads the mode from the mode button, so
 * LayoutMode has to run first whenever the mode changes. Hide switches the boost off when its
 * gains are flat.
 */
#include "panels/config/bass_boost_ui.h"

#include <algorithm>
#include <cmath>

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "device/protocol/firmware_features.h"
#include "model/eq_design.h"
#include "model/response_plot.h"
#include "panels/config/pointer_hint.h"
#include "panels/config/typed_values.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

namespace {

constexpr int kLabelHint = 67;
// Gains below this many dB count as zero. The setters cut gains to tenths, so the smallest other
// value they can produce is about 0.1.
constexpr double kFlat = 0.001;
enum : int32_t { kBassCurve = 0, kTargetCurve = 1 };

// Toward 0 to a whole tenth of a dB.
double CutToTenth(double v) {
    // The tiny nudge away from 0 repairs values that rounding left just under a tenth:
    // 0.7999999999999999 becomes 0.8 instead of 0.7. Real fractions are still cut, so 2.39 gives
    // 2.3 and -2.37 gives -2.3.
    const double s = v >= 0 ? 1.0 : -1.0;
    return std::trunc(10.0 * v + s * 1e-8) / 10.0;
}

plat::Argb Argb(int a, int r, int g, int b) {
    return static_cast<plat::Argb>(static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                   static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b));
}

// The slider's own limits are the limits of the stored value, so typed and dragged input obeys the
// same range as the slider. The minimum must not exceed the maximum, as std::clamp requires.
double Clamp(const toolkit::SliderCtrl* slider, double v) {
    return std::clamp(v, slider->GetMin(), slider->GetMax());
}

} // namespace

BassBoostUI::BassBoostUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      frequency_(Kit().Add<toolkit::SliderCtrl>(ids::BassBoost::Frequency)),
      gain_(Kit().Add<toolkit::SliderCtrl>(ids::BassBoost::Gain)),
      q_(Kit().Add<toolkit::SliderCtrl>(ids::BassBoost::Q)),
      level_(Kit().Add<toolkit::SliderCtrl>(ids::BassBoost::Level)),
      secondGain_(Kit().Add<toolkit::SliderCtrl>(ids::BassBoost::SecondGain)),
      frequencyText_(Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::FrequencyText)),
      gainText_(Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::GainText)),
      qText_(Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::QText)),
      levelText_(Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::LevelText)),
      secondGainText_(Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::SecondGainText)),
      hint_(Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::Hint)),
      pointHint_(Kit(), hint_, kHintTimer, kHintDelayMs),
      edit_(Kit().Add<toolkit::EditboxCtrl>(ids::BassBoost::ValueEdit)),
      chart_(Kit().Add<toolkit::ChartCtrl>(ids::BassBoost::Chart)),
      points_(Kit().Add<toolkit::CtrlPointsCtrl>(ids::BassBoost::Points)),
      switch_(Kit().Add<toolkit::MultiStateCtrl>(ids::BassBoost::Switch)),
      mode0_(Kit().Add<toolkit::MultiStateCtrl>(ids::BassBoost::Mode0)),
      mode1_(Kit().Add<toolkit::MultiStateCtrl>(ids::BassBoost::Mode1)),
      range_(chart_, points_, Kit().Add<toolkit::SliderCtrl>(ids::BassBoost::Range),
             Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::RangeTop),
             Kit().Add<toolkit::TextLineCtrl>(ids::BassBoost::RangeBottom)) {
    Kit().Click(ids::BassBoost::Switch, 1, [this](const app::ControlEvent&) { ToggleSwitch(); });
    // The mode buttons and their captions share one handler, and SelectMode ignores a click on the
    // mode already set.
    Kit().Click(ids::BassBoost::Mode0, 1, [this](const app::ControlEvent&) { SelectMode(0); });
    Kit().Click(ids::BassBoost::Mode1, 1, [this](const app::ControlEvent&) { SelectMode(1); });
    Kit().Click(
        ids::BassBoost::Mode0Caption, 1, [this](const app::ControlEvent&) { SelectMode(0); },
        toolkit::kElementTextLine);
    Kit().Click(
        ids::BassBoost::Mode1Caption, 1, [this](const app::ControlEvent&) { SelectMode(1); },
        toolkit::kElementTextLine);
    // The five values: slider, text and the shared edit box each; a press on either makes the
    // slider the highlighted one.
    const auto field = [this](int32_t slider, double BellPair::*value, double step, const char* format,
                              std::function<void(double)> set) {
        // The pointer to member lets one description serve all five values. Writes go through the
        // given setter, never straight into the record, because limits, filter design and sending
        // happen there.
        return app::ValueField{.slider = slider,
                               .box = ids::BassBoost::ValueEdit,
                               .boxStep = step,
                               .format = format,
                               .get =
                                   [this, value](int) {
                                       // Looked up on every read, so the field follows a change of
                                       // memory; 0.0 stands in when there is no record.
                                       const BellPair* bell = Record();
                                       return bell ? bell->*value : 0.0;
                                   },
                               .set = [set = std::move(set)](int, double v) { set(v); },
                               .available = [this](int) { return Record() != nullptr; }};
    };
    Kit().ValueEdit(ids::BassBoost::FrequencyText, 1,
                    field(ids::BassBoost::Frequency, &BellPair::frequency, 10.0, "%.0f",
                          [this](double v) { SetFrequency(v, true); }));
    Kit().ValueEdit(
        ids::BassBoost::GainText, 1,
        field(ids::BassBoost::Gain, &BellPair::gain, 0.5, "%.1f", [this](double v) { SetGain(v); }));
    Kit().ValueEdit(ids::BassBoost::QText, 1,
                    field(ids::BassBoost::Q, &BellPair::q, 0.1, "%.1f", [this](double v) { SetQ(v); }));
    Kit().ValueEdit(
        ids::BassBoost::LevelText, 1,
        field(ids::BassBoost::Level, &BellPair::level, 0.5, "%.1f", [this](double v) { SetLevel(v); }));
    Kit().ValueEdit(ids::BassBoost::SecondGainText, 1,
                    field(ids::BassBoost::SecondGain, &BellPair::secondGain, 0.5, "%.1f",
                          [this](double v) { SetSecondGain(v, true); }));
    Kit().TabOrder({ids::BassBoost::FrequencyText, ids::BassBoost::GainText, ids::BassBoost::QText,
                    ids::BassBoost::LevelText, ids::BassBoost::SecondGainText});
    Kit().Value(ids::BassBoost::Range, 1,
                [this](const app::ControlEvent& e) { SetRange(range_.ValueAt(e.value)); });

    Kit().Timer(kHintTimer, [this] { pointHint_.Show(GetWindowHandle()); });
    hint_->SetVisible(0);
    if (application_)
        hint_->SetText(application_->LabelText(kLabelHint));
    // The plot takes its x range from the chart, so chart_ must exist first. Show relies on plot_
    // for the point count and x values.
    plot_ = std::make_unique<ResponsePlot>(chart_->GetXMin(), chart_->GetXMax(), kGridPoints);
    // Selecting handle 0 from the start gives the Delete key a target before the user has touched
    // the chart.
    points_->SelectPoint(0);
    SetVisible(0);
}

BassBoostUI::~BassBoostUI() = default;

// Returns null without an application, model, bank or memory, and when the memory has no such
// record. A result other than null therefore proves that application_ and the whole path to the
// memory exist, which the setters rely on when they use them unchecked.
BellPair* BassBoostUI::Record() const {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    const int m = application_ ? application_->GetCurrentMemory() : 0;
    if (!model || !model->bank || m < 0 || m >= MemoryBank::kMemories || !model->bank->memories[m])
        return nullptr;
    return model->bank->memories[m]->bassBoost.get();
}

// Compares the unit's firmware build with the least build that has the feature; without an
// application the answer is no.
bool BassBoostUI::ModeOneAvailable() const {
    return application_ && application_->UnitFirmwareBuild(-1) >=
                               application_->MinFirmwareBuild(device::feature::kAdvancedModes, -1);
}

void BassBoostUI::Show(float x, float y, void*, int32_t) {
    // The two curves, hidden until computed.
    chart_->RemoveAllSeries();
    chart_->AddSeries(kBassCurve, u"bass", plot_->PointCount(), Argb(255, 255, 229, 193),
                      Argb(120, 248, 177, 64), 1.0f, 0, 3);
    chart_->AddSeries(kTargetCurve, u"target", plot_->PointCount(), Argb(255, 181, 72, 0),
                      Argb(120, 248, 177, 64), 1.0f, 0, 1);
    // The x values are set once here; Plot later supplies y and shows the series.
    for (int32_t series : {kBassCurve, kTargetCurve}) {
        chart_->SetSeriesData(series, plot_->X(), nullptr, plot_->PointCount());
        chart_->ShowSeries(series, 0);
    }
    points_->ShowPoint(0, 1);
    // The second handle stays hidden until RefreshCurves finds mode 1 active.
    points_->ShowPoint(1, 0);
    GenericChildUI::Show(x, y, nullptr, 1);
}

// Loads the controls from the record without going through the setters, so opening the panel
// neither sends anything nor marks the setup as modified.
void BassBoostUI::OnShow() {
    BellPair* bell = Record();
    if (!bell || !application_)
        return;
    const int m = application_->GetCurrentMemory();
    switch_->SetState(application_->GetModel()->bank->memories[m]->bassBoostEnable ? 1 : 0);
    // A stored mode 1 is reset in the model itself before the layout, so that controls and record
    // agree on a unit without that mode.
    if (!ModeOneAvailable())
        bell->modeValue = 0;
    // Must precede RefreshCurves, which takes the mode from the button state set here.
    LayoutMode(bell->modeValue);
    gain_->SetValue(bell->gain);
    gainText_->SetText(FormatValue("%.1f", bell->gain));
    frequency_->SetValue(bell->frequency);
    frequencyText_->SetText(FormatValue("%.0f", bell->frequency));
    q_->SetValue(bell->q);
    qText_->SetText(FormatValue("%.1f", bell->q));
    secondGain_->SetValue(bell->secondGain);
    secondGainText_->SetText(FormatValue("%.1f", bell->secondGain));
    level_->SetValue(bell->level);
    levelText_->SetText(FormatValue("%.1f", bell->level));
    RefreshCurves();
}

void BassBoostUI::Hide() {
    BellPair* bell = Record();
    if (bell && application_) {
        // Either gain is enough to keep the boost on, and the second one counts in both modes.
        // With both at 0 an enabled boost is switched off and the unit is told; with 0 and -0.5 it
        // stays on. Nothing here ever switches it on.
        const bool set = ((bell->modeValue == 0 || bell->modeValue == 1) && std::fabs(bell->gain) >= kFlat) ||
                         std::fabs(bell->secondGain) >= kFlat;
        const int m = application_->GetCurrentMemory();
        int& enabled = application_->GetModel()->bank->memories[m]->bassBoostEnable;
        if (!set && enabled) {
            enabled = 0;
            application_->OnBassBoostChanged();
            app::unit::SendOn(*application_, app::unit::JobWriteBassBoostSwitch, m);
        }
    }
    pointHint_.Stop();
    GenericChildUI::Hide();
}

// Brings the mode buttons and the mode 1 controls in line with the mode and the firmware. Without
// mode 1 support the first button shows as chosen whatever mode is passed, and the second is
// disabled.
void BassBoostUI::LayoutMode(int mode) {
    const bool available = ModeOneAvailable();
    const bool one = available && mode == 1;
    mode0_->SetState(available ? (mode == 0 ? 1 : 0) : 1);
    mode1_->SetEnable(available ? 1 : 0);
    mode1_->SetState(one ? 1 : 0);
    for (toolkit::ObjectCtrl* c :
         std::initializer_list<toolkit::ObjectCtrl*>{level_, secondGain_, levelText_, secondGainText_})
        c->SetVisible(one ? 1 : 0);
    // The rest of the level and target row goes with them: an empty track and a unit without
    // its value read as a broken control.
    for (int32_t offset : {ids::BassBoost::LevelCaption, ids::BassBoost::SecondGainCaption,
                           ids::BassBoost::LevelUnit, ids::BassBoost::SecondGainUnit})
        Kit().Add<toolkit::TextLineCtrl>(offset)->SetVisible(one ? 1 : 0);
    for (int32_t offset : {ids::BassBoost::LevelSlot, ids::BassBoost::SecondGainSlot})
        Kit().Add<toolkit::MultiStateCtrl>(offset)->SetVisible(one ? 1 : 0);
}

// The unit gets the complete record each time, so several changed fields need one call made after
// the last of them.
void BassBoostUI::Send() {
    if (BellPair* bell = Record())
        app::unit::Write(*application_, app::unit::WriteBassBoost, bell, application_->GetCurrentMemory());
}

// Derives the curve from the section's coefficients instead of from gain and Q: the section is run
// over kImpulseLength samples and plot_ converts the result into y values. What is drawn is
// therefore the filter as designed.
void BassBoostUI::Plot(int32_t series, const BiquadSection& section) {
    double* impulse = plot_->Impulse();
    FilterSections(impulse, ResponsePlot::kImpulseLength, &section, 1);
    const double* y = plot_->Plot(impulse, ResponsePlot::kImpulseLength, false);
    chart_->ShowSeries(series, 1);
    chart_->SetSeriesData(series, nullptr, y, plot_->PointCount());
}

void BassBoostUI::RefreshCurves() {
    const BellPair* bell = Record();
    if (!bell)
        return;
    // Both conditions are needed to show the target; LayoutMode sets them together.
    const bool target = mode1_->IsEnabled() && mode1_->GetState() == 1;
    Plot(kBassCurve, bell->coefficients1);
    if (target)
        Plot(kTargetCurve, bell->coefficients2);
    else
        chart_->ShowSeries(kTargetCurve, 0);
    chart_->Refresh(0);
    // Placing the handles from the record moves a handle dragged beyond a limit back to the stored
    // value. Both use the same frequency, so dragging one sideways carries the other along.
    points_->SetPoint(0, bell->frequency, bell->gain);
    points_->ShowPoint(1, target ? 1 : 0);
    if (target)
        points_->SetPoint(1, bell->frequency, bell->secondGain);
    points_->Refresh(1);
}

void BassBoostUI::SetFrequency(double f, bool send) {
    BellPair* bell = Record();
    if (!bell)
        return;
    bell->frequency = Clamp(frequency_, f);
    // Both sections depend on the frequency, so both are redesigned, even when the second is not
    // shown.
    DesignEqSection(bell->type, bell->frequency, bell->gain, bell->q, 0.0, 0.0, &bell->coefficients1,
                    kUnitSampleRate);
    DesignEqSection(bell->type, bell->frequency, bell->secondGain, bell->q, 0.0, 0.0, &bell->coefficients2,
                    kUnitSampleRate);
    frequency_->SetValue(bell->frequency);
    frequencyText_->SetText(FormatValue("%.0f", bell->frequency));
    // MoveHandle passes false, because the gain setter it calls next sends the record with the new
    // frequency in it.
    if (send)
        Send();
    RefreshCurves();
    application_->MarkModified();
}

void BassBoostUI::SetGain(double g) {
    BellPair* bell = Record();
    if (!bell)
        return;
    // The value is cut to a tenth first and limited afterwards, so the slider's end points are
    // reached exactly. This gain enters the first section alone.
    bell->gain = Clamp(gain_, CutToTenth(g));
    DesignEqSection(bell->type, bell->frequency, bell->gain, bell->q, 0.0, 0.0, &bell->coefficients1,
                    kUnitSampleRate);
    gain_->SetValue(bell->gain);
    gainText_->SetText(FormatValue("%.1f", bell->gain));
    // The target never lies above the bell.
    if (bell->secondGain > bell->gain)
        SetSecondGain(bell->gain, false);
    // Sent after the target was lowered, so one write carries both gains. If the gain drops from
    // 6.0 to 3.27, it is stored as 3.2 and a target of 5.0 follows to 3.2, as far as its slider's
    // minimum allows.
    Send();
    RefreshCurves();
    application_->MarkModified();
}

void BassBoostUI::SetSecondGain(double g, bool send) {
    BellPair* bell = Record();
    if (!bell)
        return;
    // The upper limit is the bell's gain, not the slider's maximum. Taking the larger of that gain
    // and the slider's minimum keeps the bounds in order, as std::clamp needs: with a minimum of 0
    // and a gain of -2 the range shrinks to 0.
    bell->secondGain =
        std::clamp(CutToTenth(g), secondGain_->GetMin(), std::max(secondGain_->GetMin(), bell->gain));
    DesignEqSection(bell->type, bell->frequency, bell->secondGain, bell->q, 0.0, 0.0, &bell->coefficients2,
                    kUnitSampleRate);
    secondGain_->SetValue(bell->secondGain);
    secondGainText_->SetText(FormatValue("%.1f", bell->secondGain));
    // With send false the caller does the sending, redrawing and marking; SetGain does all three
    // right after this returns.
    if (!send)
        return;
    Send();
    RefreshCurves();
    application_->MarkModified();
}

void BassBoostUI::SetQ(double q) {
    BellPair* bell = Record();
    if (!bell)
        return;
    // Unlike the gains, Q is limited but not cut to tenths; the text shows it rounded to one
    // decimal.
    bell->q = Clamp(q_, q);
    DesignEqSection(bell->type, bell->frequency, bell->gain, bell->q, 0.0, 0.0, &bell->coefficients1,
                    kUnitSampleRate);
    DesignEqSection(bell->type, bell->frequency, bell->secondGain, bell->q, 0.0, 0.0, &bell->coefficients2,
                    kUnitSampleRate);
    q_->SetValue(bell->q);
    qText_->SetText(FormatValue("%.1f", bell->q));
    Send();
    RefreshCurves();
    application_->MarkModified();
}

// The level takes no part in the filter design, so no section is recomputed and the curves need no
// redraw.
void BassBoostUI::SetLevel(double l) {
    BellPair* bell = Record();
    if (!bell)
        return;
    bell->level = Clamp(level_, CutToTenth(l));
    level_->SetValue(bell->level);
    levelText_->SetText(FormatValue("%.1f", bell->level));
    Send();
    application_->MarkModified();
}

void BassBoostUI::SetRange(double value) {
    range_.Set(value);
    RefreshCurves();
}

void BassBoostUI::ToggleSwitch() {
    if (!application_ || !Record())
        return;
    const int m = application_->GetCurrentMemory();
    int& enabled = application_->GetModel()->bank->memories[m]->bassBoostEnable;
    // Both lambdas hold references to locals, so they are valid only while this call runs. The
    // first changes model and display; the second sends the value already toggled and returns the
    // outcome to the kit.
    Kit().Change(
        [&] {
            enabled = enabled == 0 ? 1 : 0;
            switch_->SetState(enabled);
            application_->OnBassBoostChanged();
        },
        [&] { return app::unit::SendOn(*application_, app::unit::JobWriteBassBoostSwitch, m, enabled); });
}

// Does nothing when the mode is already set or the unit lacks mode 1. The record changes first,
// then the layout, because Send transmits the record and RefreshCurves reads the buttons.
void BassBoostUI::SelectMode(int mode) {
    BellPair* bell = Record();
    if (!bell || bell->modeValue == mode || (mode == 1 && !ModeOneAvailable()))
        return;
    bell->modeValue = mode;
    LayoutMode(mode);
    Send();
    RefreshCurves();
}

// A drag changes two values. The frequency goes first without a send, then the gain setter
// transmits both in one write, and the redraw lock spans the pair.
void BassBoostUI::MoveHandle(int index, double f, double y) {
    SetRedrawLock(1);
    SetFrequency(f, false);
    if (index == 0)
        SetGain(y);
    else
        SetSecondGain(y, true);
    SetRedrawLock(0);
}

void BassBoostUI::OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
    const BellPair* bell = Record();
    if (!bell || !Kit().Is(view, ids::BassBoost::Points) || index < 0 || index > 1)
        return;
    // With Ctrl held, each move changes Q by 1.0, ten times the wheel step, and SetQ keeps it
    // inside the slider's range.
    if (static_cast<uint32_t>(keys) & plat::mk::Control) {
        // The handle stays; Q follows the pointer's direction.
        SetQ(bell->q + (points_->GetPointNormY(index) > y ? -1.0 : 1.0));
        return;
    }
    // The control converts the position into frequency and gain, which are then read back from it.
    // The setters may still limit them, and RefreshCurves corrects the handle.
    points_->SetPointFromPosition(index, x, y);
    MoveHandle(index, points_->GetPointX(index), points_->GetPointY(index));
}

void BassBoostUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                          const void* data, int32_t zero) {
    const BellPair* bell = Record();
    if (!bell || !data)
        return;
    if (!Kit().Is(view, ids::BassBoost::Points)) {
        BoundPanel::OnWheel(view, x, y, wheelData, data, zero); // the open value box
        return;
    }
    const int16_t delta = plat::GetWheelDelta(static_cast<plat::WParam>(static_cast<uint32_t>(wheelData)));
    // One event moves Q by 0.1 whatever the size of the delta, so 1.0 becomes 1.1 or 0.9.
    SetQ(bell->q + (delta > 0 ? 0.1 : -0.1));
}

// The value sliders go back to their defaults through the kit.
void BassBoostUI::OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) {
    // The default range is cut to a whole number before it is set, so 12.6 would become 12.
    if (Kit().Is(view, ids::BassBoost::Range))
        SetRange(std::trunc(range_.Default()));
    else if (Kit().Is(view, ids::BassBoost::Points))
        ResetHandle(value);
    else if (view)
        BoundPanel::OnDoubleClick(view, x, y, value);
}

// Resets the gain of a handle and leaves its frequency alone. Other indexes, such as -1, do
// nothing. The second gain is still held at or below the first: a default of 6 with a bell gain of
// 4 gives 4.
void BassBoostUI::ResetHandle(int index) {
    if (index == 0)
        SetGain(gain_->GetDefaultValue());
    else if (index == 1)
        SetSecondGain(secondGain_->GetDefaultValue(), true);
}

void BassBoostUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                            int32_t data) {
    // The kit steps the open box on the box's own Up/Down; the box keeps every key while open.
    if (Kit().OnKey(frame, focused, key) || edit_->IsOpen())
        return;
    // Reached only while the edit box is closed, so Delete inside the box edits text and does not
    // reset a handle.
    if (static_cast<uint32_t>(key) == plat::vk::Delete)
        ResetHandle(points_->GetSelectedPoint());
    else
        app::GenericChildUI::OnKeyDown(frame, focused, key, data); // Escape closes the panel
}

void BassBoostUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t) {
    if (application_)
        plat::SetCursor(application_->Cursor(app::kArrowCursor));
    if (!view)
        return;
    if (Kit().Is(view, ids::BassBoost::Points) && !pointHint_.Armed()) {
        const int point = points_->GetPointAtCursor();
        // The comparison uses the point and position of the previous event, so Remember must come
        // after it. A pointer that still moves hides the hint; one that rests arms the timer,
        // which shows it.
        const bool resting = pointHint_.Rests(point, x, y);
        pointHint_.Remember(point, x, y);
        if (resting)
            pointHint_.Arm();
        else
            pointHint_.Hide();
        return;
    }
    pointHint_.Stop();
}

} // namespace panels

namespace app {

// The new panel is hidden until shown, and this function keeps no pointer to it.
toolkit::InterfaceCtrl* MakeBassBoost(Quenta2App* app, const PanelEntry& entry) {
    return new panels::BassBoostUI(app, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
