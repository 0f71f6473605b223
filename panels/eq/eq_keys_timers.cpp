// Keyboard, hover hints and timers of the equaliser editor, with the periodic send that
// carries curve and graphic-gain edits to the unit.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "model/peq_curve.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace eqpanel {

namespace ui = ids::EqSettings;
namespace unit = app::unit;

// Packs frequency, gain and Q of one band into the triple that SendCurveEdits compares with its
// snapshots and TakeSnapshots stores in them, so both must build it through here. The gain is read
// with 1 as second argument, while CurrentValueOf reads it with 0, so a value from there is no
// substitute in a comparison.
EqSettingsUI::BandValues EqSettingsUI::CurveBand(const PeqCurve& curve, int band) {
    return {curve.GetBandFrequency(band), curve.GetBandGain(band, 1), curve.GetBandQ(band)};
}

// ---- keys ----

void EqSettingsUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                             int32_t data) {
    (void)data;
    // The kit gets the key first, and whatever it reports as handled ends here. The null tests
    // stand before the call, so without an application or model the kit is not offered the key
    // either.
    if (!app_ || !Model() || Kit().OnKey(frame, focused, key))
        return;
    const uint32_t k = static_cast<uint32_t>(key);
    const int32_t focus = OffsetOf(focused);
    // An open strip box keeps every key, an open value box its Up and Down: the kit stepped the
    // box on its own copy of the key, and this is the frame's copy of the same press.
    toolkit::EditboxCtrl* strip = Kit().Optional<toolkit::EditboxCtrl>(ui::StripEdit);
    if (strip->HasElement() && strip->IsOpen())
        return;
    if ((k == plat::vk::Up || k == plat::vk::Down) &&
        (Kit().Optional<toolkit::EditboxCtrl>(ui::ValueEdit)->IsOpen() ||
         Kit().Optional<toolkit::EditboxCtrl>(ui::ValueEdit2)->IsOpen()))
        return;
    // Tab is taken before Ctrl is looked at, so it walks the band values with or without Ctrl, and
    // in strip mode it is swallowed.
    if (k == plat::vk::Tab) {
        if (stripMode_)
            return;
        // The band values by their text lines, as the kit knows its rows.
        auto firstVisible = [this](std::initializer_list<int32_t> list, int32_t fallback) {
            // The list order is the order of preference; the fallback is returned when none of the
            // listed sliders is shown.
            for (int32_t text : list)
                if (BandSliderShown(text))
                    return text;
            return fallback;
        };
        // The walk is a ring over what is shown: with gain and Q shown it runs frequency, gain, Q,
        // frequency; with phase and width shown, frequency, phase, width, frequency. With nothing
        // current it starts at frequency, and a current row outside these lines stays where it is.
        const int32_t current = Kit().Current();
        if (current == ui::FrequencyText)
            Kit().MakeCurrent(
                firstVisible({ui::GainText, ui::PhaseText, ui::QText, ui::WidthText}, ui::FrequencyText));
        else if ((current == ui::GainText || current == ui::PhaseText) && BandSliderShown(current))
            Kit().MakeCurrent(firstVisible({ui::QText, ui::WidthText, ui::FrequencyText}, ui::GainText));
        else if ((current == ui::QText || current == ui::WidthText) && BandSliderShown(current))
            Kit().MakeCurrent(ui::FrequencyText);
        else if (current == 0)
            Kit().MakeCurrent(ui::FrequencyText);
        return;
    }
    // A negative key state means the key is down. The latch from an earlier key press counts as
    // well, so Ctrl holds until OnKeyUp sees its release.
    const bool ctrlDown = plat::GetKeyState(plat::vk::Control) < 0 || ctrlHeld_;
    if (!ctrlDown) {
        // Thirteen strip levels follow each other from Strip0Level. While one of them, or the
        // master or second level, has the focus, the arrow keys below must not change the gain
        // range or the selected band.
        const bool levelFocus = focus == ui::MasterVolume || focus == ui::SecondLevel ||
                                (focus >= ui::Strip0Level && focus < ui::Strip0Level + 13);
        switch (k) {
        case plat::vk::Return: {
            // Return acts on the row last reached with Up and Down, and only while that row's
            // marker is visible; a row without an output or with a hidden marker ignores the key.
            OutputChannel* out = app_->FindOutputChannel(selectedRow_);
            if (out &&
                Kit().Optional<toolkit::MultiStateCtrl>(ui::Column0Marker + selectedRow_)->IsVisible()) {
                if (ctrlHeld_ || Kit().Optional<toolkit::MultiStateCtrl>(ui::MultiSelect)->GetState() != 0)
                    app_->ToggleOutputSelection(out->speakerCode, 1);
                else
                    app_->SelectOnlyOutput(out->speakerCode, 1);
            }
            return;
        }
        case plat::vk::Control:
            ctrlHeld_ = 1;
            return;
        case plat::vk::Up:
        case plat::vk::Down: {
            const int d = k == plat::vk::Up ? -1 : 1;
            // This stands before the level focus test on purpose of order: while row keys are
            // active in view 2, Up and Down move the row even if a level has the focus.
            if (View() == 2 && Kit().Has(ui::Column0Marker) && rowKeysActive_) {
                // Rows run from 0 at the top to 12, so Up subtracts. Up on row 0 clamps back to 0
                // and takes the branch that just shows the marker again.
                const int row = std::clamp(selectedRow_ + d, 0, 12);
                if (row != selectedRow_) {
                    Kit().Optional<toolkit::MultiStateCtrl>(ui::Column0Marker + selectedRow_)->SetVisible(0);
                    selectedRow_ = row;
                    // The marker appears only where the row's column 0 button is hidden. Return
                    // tests this same marker, so a row that shows its button does not answer to
                    // it.
                    Kit()
                        .Optional<toolkit::MultiStateCtrl>(ui::Column0Marker + row)
                        ->SetVisible(
                            Kit().Optional<toolkit::MultiStateCtrl>(ui::Column0Button + row)->IsVisible()
                                ? 0
                                : 1);
                } else {
                    Kit().Optional<toolkit::MultiStateCtrl>(ui::Column0Marker + row)->SetVisible(1);
                }
                return;
            }
            if (levelFocus || stripMode_)
                return;
            // Here Up adds one, the reverse of the row step. The limits come from the slider
            // itself, so the clamp is possible only when that slider exists in the layout.
            toolkit::SliderCtrl* range = gainRange_;
            double g = State(kGainRange) + (k == plat::vk::Up ? 1 : -1);
            if (range->HasElement())
                g = std::clamp(g, range->GetMin(), range->GetMax());
            SetState(kGainRange, static_cast<int>(g));
            RefreshGainRange();
            RefreshCurves();
            return;
        }
        case plat::vk::Delete: {
            if (stripMode_)
                return;
            // The band to reset is the selected point of the first visible point view, in the
            // order input, master, output. With none visible, -1 goes to ResetBand.
            int point = -1;
            for (toolkit::CtrlPointsCtrl* p : {inputPoints_, masterPoints_, outputPoints_})
                if (p->IsVisible()) {
                    point = p->GetSelectedPoint();
                    break;
                }
            ResetBand(point);
            return;
        }
        case plat::vk::Left:
        case plat::vk::Right: {
            if (levelFocus || stripMode_)
                return;
            toolkit::CtrlPointsCtrl* points = ViewPoints();
            const int count = points->GetPointCount();
            const bool right = k == plat::vk::Right;
            int b = Band();
            if (View() == 2) {
                // View 2 steps from the current band over hidden points: from 6 with 7 and 8
                // hidden, Right tries 7, 8 and lands on 9. The clamp holds the candidate at the
                // ends and the loop makes at most count tries, so when no shown point lies that
                // way the band stays as it was.
                int candidate = b;
                bool found = false;
                for (int i = 0; i < count && !found; ++i) {
                    candidate = std::clamp(candidate + (right ? 1 : -1), 0, count - 1);
                    found = points->IsPointShown(candidate) != 0;
                }
                if (found)
                    b = candidate;
            } else {
                // Bands are 0 to n-1, and index n is the extra point that CurrentValueOf reads
                // from the section outside graphic mode. With n = 5, Right goes from 5 to 0, from
                // 3 to 4, and stays at 4. Left stays at 5, and from 0 it wraps to 4 only if the
                // build has the pass-through feature.
                const int n = GraphicMode() ? kGraphicBands : View() == 1 ? 5 : 9;
                const int p = points->GetSelectedPoint();
                if (right)
                    b = p == n ? 0 : std::min(p + 1, n - 1);
                else if (p < n)
                    b = p > 0 ? p - 1 : (BuildReaches(device::feature::kOverallPassThrough) ? n - 1 : 0);
                else
                    b = p;
                if (View() == 0) {
                    while (b >= 0 && b < count && !points->IsPointShown(b))
                        b = right ? std::min(b + 1, count - 1) : std::max(b - 1, 0);
                }
            }
            SetState(kSelectedBand, b);
            points->SelectPoint(b);
            RefreshBandValues(0);
            RefreshCurves();
            return;
        }
        default:
            return;
        }
    }
    // Reached with Ctrl down, whichever key came with it. Setting the latch here covers a Ctrl
    // press whose own key-down did not arrive at this method.
    ctrlHeld_ = 1;
    if (stripMode_ || (k != plat::vk::Left && k != plat::vk::Right))
        return;
    // With Ctrl, Left and Right move between the kit's rows instead of between bands.
    Kit().StepCurrent(k == plat::vk::Right ? 1 : -1);
}

// Ends the latch that OnKeyDown sets; without this, Left and Right would go on stepping rows after
// Ctrl is released.
void EqSettingsUI::OnKeyUp(toolkit::ObjectsWnd*, toolkit::ObjectsWnd*, int32_t key, int32_t) {
    if (static_cast<uint32_t>(key) == plat::vk::Control)
        ctrlHeld_ = 0;
}

// Reads from the model the value that a slider stands for, for the selected band of the current
// view. A missing object, or a slider the band has no value for, gives 0.0, so a caller can't tell
// that from a real zero.
double EqSettingsUI::CurrentValueOf(int32_t slider) {
    InputChannelEq* position = app_ ? app_->GetCurrentInputChannelEq() : nullptr;
    const int memory = Memory();
    const int b = Band();
    const int v = View();
    if (v == 0 || v == 1) {
        // The curve bands end at 9 for the input and 5 for the master, and the index just past
        // them stands for the separate section.
        const int lf = v == 0 ? 9 : 5;
        PeqCurve* curve = v == 0            ? InputCurve()
                          : CurrentPreset() ? CurrentPreset()->masterCurve.get()
                                            : nullptr;
        EqSection* section = v == 0            ? InputSection()
                             : CurrentPreset() ? CurrentPreset()->masterSection.get()
                                               : nullptr;
        GraphicEq31* graphic = v == 0            ? InputGraphic()
                               : CurrentPreset() ? CurrentPreset()->masterGraphic.get()
                                                 : nullptr;
        // Graphic bands carry only a gain, so the other sliders read 0.0. The clamp keeps a band
        // index left from another mode inside the 31 entries.
        if (GraphicMode())
            return slider == ui::Gain && graphic ? graphic->bands[std::clamp(b, 0, 30)].gain : 0.0;
        if (b == lf && section)
            return slider == ui::Frequency ? section->section.frequency
                   : slider == ui::Gain    ? section->section.gain
                   : slider == ui::Q       ? section->section.q
                                           : 0.0;
        // Also catches the section's index when there is no section and the curve has no such
        // band.
        if (!curve || b < 0 || b >= curve->GetBandCount())
            return 0.0;
        return slider == ui::Frequency ? curve->GetBandFrequency(b)
               : slider == ui::Gain    ? curve->GetBandGain(b, 0)
               : slider == ui::Q       ? curve->GetBandQ(b)
                                       : 0.0;
    }
    if (!position)
        return 0.0;
    PositionSlot& slot = position->slots[memory];
    // In FIR mode the points 0 to 6 are sections and those from 7 on are curve bands, so point 9
    // is curve band 2. The send snapshot has the opposite order, curve first, so its indexes must
    // not be mixed with these. This test comes before the graphic one and so wins for those
    // points.
    if (IsFirMode(memory) && b > 6 && slot.curve) {
        const int d = b - 7;
        return slider == ui::Frequency ? slot.curve->GetBandFrequency(d)
               : slider == ui::Gain    ? slot.curve->GetBandGain(d, 0)
               : slider == ui::Q       ? slot.curve->GetBandQ(d)
                                       : 0.0;
    }
    if (GraphicMode())
        return slider == ui::Gain ? slot.graphic->bands[std::clamp(b, 0, 30)].gain : 0.0;
    const SectionRecord* s = Section(position, memory, b);
    if (!s)
        return 0.0;
    // Phase and width have a value only on this path; the input and master branches answer 0.0 for
    // them.
    return slider == ui::Frequency ? s->frequency
           : slider == ui::Gain    ? s->gain
           : slider == ui::Phase   ? s->phase
           : slider == ui::Q       ? s->q
           : slider == ui::Width   ? s->bandwidth
                                   : 0.0;
}

// ---- hover ----

void EqSettingsUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) {
    if (!view || !app_)
        return;
    const int32_t offset = OffsetOf(view);
    const bool pointView =
        offset == ui::InputPoints || offset == ui::MasterPoints || offset == ui::OutputPoints;
    // The rest detection runs only over a point view and only if the layout has one of the two
    // hints.
    if ((Kit().Has(ui::CtrlHint) || Kit().Has(ui::SecondHint)) && pointView) {
        const int point = ViewPoints()->GetPointAtCursor();
        // Resting means the same point and less than 5 units from the stored position on both
        // axes: from (100, 50), (104, 46) still rests and (105, 50) does not. The early return
        // leaves the hints as they are.
        if (point >= 0 && point == lastHover_[2] && std::abs(x - lastHover_[0]) < 5 &&
            std::abs(y - lastHover_[1]) < 5) {
            // The stored position moves only when the timer is started, so a slow drift during the
            // two seconds is measured from where the rest began.
            if (IsDocked() && !Kit().TimerRunning(kRestTimer)) {
                lastHover_[0] = x, lastHover_[1] = y, lastHover_[2] = point;
                Kit().StartTimer(kRestTimer, 2000);
            }
            return;
        }
        lastHover_[0] = x, lastHover_[1] = y, lastHover_[2] = point;
        if (!PhaseCurveShown())
            SetVisible(ui::SecondHint, 0);
    }
    // Any movement that was not a rest, or a hover over another view, cancels the pending hint and
    // hides one already shown.
    Kit().StopTimer(kRestTimer);
    SetVisible(ui::CtrlHint, 0);
    if (!Kit().Has(ui::TimedHint) || keys == 1)
        return;
    // Zero means no hint for this control; the other numbers are label ids passed to LabelText.
    int label = 0;
    if (pointView && ViewPoints()->GetPointAtCursor() >= 0)
        label = 67;
    else if (offset == ui::Frequency || offset == ui::Gain || offset == ui::Q || offset == ui::Phase ||
             offset == ui::Width)
        label = 118;
    else {
        // Clearing the low byte gives the base id shared by a family of buttons, so 0x1234 belongs
        // to 0x1200. The type constants must therefore be multiples of 256.
        const int32_t group = offset & ~0xFF;
        const int state = Kit().Optional<toolkit::MultiStateCtrl>(offset)->GetState();
        if ((group == kBellType || group == kFirBellType) && state == 0)
            label = 133;
        else if ((group == kWidthType || group == kFirWidthType) && state == 0)
            label = 134;
        else if ((group == kAllPassType || group == kFirAllPassType) && state == 0)
            label = 135;
        else if ((group == kAllPassType || group == kFirAllPassType) && (state == 1 || state == 2))
            label = 138;
        else if (offset == ui::FirAllPass1 && state == 0)
            label = 136;
        else if (offset == ui::FirAllPass2 && state == 0)
            label = 137;
    }
    // A hint with a label replaces the text at once. Without one, the line is hidden only if
    // hintShown_ is not set, so a text held by that flag stays.
    if (label) {
        Kit().Optional<toolkit::TextLineCtrl>(ui::TimedHint)->SetText(app_->LabelText(label));
        SetVisible(ui::TimedHint, 1);
    } else if (!hintShown_) {
        SetVisible(ui::TimedHint, 0);
    }
}

// ---- timers ----

// The application's timer routing hands each tick to the editor shown (the docked one when the
// floating one is not), and the kit to the row.
void EqSettingsUI::BindTimers() {
    // The timer ends itself at its first tick in view 2, hiding series 27 and redrawing; ticks in
    // other views change nothing and leave it running.
    Kit().Timer(kFlashTimer, [this] {
        if (View() == 2) {
            Kit().StopTimer(kFlashTimer);
            outputChart_->ShowSeries(27, 0);
            RefreshCurves();
        }
    });
    // One shot: OnHover starts it again at the next small movement on the point.
    Kit().Timer(kRestTimer, [this] {
        Kit().StopTimer(kRestTimer);
        if (Kit().Has(ui::CtrlHint)) {
            toolkit::TextLineCtrl* hint = Kit().Optional<toolkit::TextLineCtrl>(ui::CtrlHint);
            // Hidden while it is resized and moved, so it doesn't show at its old place. The size
            // must be fitted before the move, because the height puts its lower edge at the
            // cursor: at y 200 with height 18, the top is 182.
            hint->SetVisible(0);
            plat::Point p{};
            plat::GetCursorPos(&p);
            plat::ScreenToClient(GetWindowHandle(), &p);
            hint->FitToText();
            hint->Move(static_cast<float>(p.x), static_cast<float>(p.y) - hint->GetSize().height);
            hint->SetVisible(1);
        }
    });
    Kit().Timer(kCurveSendTimer, [this] { SendCurveEdits(); });
    // A tick that found an edit resets the idle count, even if the send failed, so retries keep
    // the fast pace. After kGraphicIdleTicks ticks without an edit the timer is restarted once at
    // the slower interval.
    Kit().Timer(kGraphicSendTimer, [this] {
        if (SendGraphicGains()) {
            GraphicGainsEdited();
        } else if (!graphicIdlePace_ && ++graphicIdleTicks_ >= kGraphicIdleTicks) {
            graphicIdlePace_ = true;
            Kit().StartTimer(kGraphicSendTimer, kGraphicIdleSendMs);
        }
    });
    Kit().Timer(kHintTimer, [this] { HideHintText(); });
    Kit().Timer(kOpeningTimer, [this] {
        Kit().StopTimer(kOpeningTimer);
        openingGuard_ = 0;
    });
}

// A changed curve is sent once; the snapshot takes the new values only when the unit took
// them, so a failed send is tried again on the next tick.
void EqSettingsUI::SendCurveEdits() {
    SetupModel* m = Model();
    if (!m)
        return;
    const int memory = Memory();
    if (View() == 0) {
        PeqCurve* curve = InputCurve();
        if (!curve)
            return;
        std::array<BandValues, 9> now{};
        for (int b = 0; b < 9; ++b)
            now[b] = CurveBand(*curve, b);
        const bool magnitudeChanged = now != inputSnapshot_;
        // The write runs only on a change, and 0 is its success code.
        if (magnitudeChanged &&
            unit::WriteOn(*app_, unit::JobWriteInputCurve, 0, ActiveSourceIndex(), Input(), curve) == 0)
            inputSnapshot_ = now;
        // The phase curve goes out on its own change, and with every magnitude change.
        if (PeqCurve* phase = PhaseCurve()) {
            // Bands beyond the phase curve's own count stay at their zero value, so the arrays can
            // be compared whole.
            std::array<BandValues, kPhaseBands> bands{};
            for (int b = 0; b < std::min(kPhaseBands, phase->GetBandCount()); ++b)
                bands[b] = CurveBand(*phase, b);
            auto& sent = phaseSnapshot_[static_cast<size_t>(Input())];
            // magnitudeChanged was worked out before the snapshot was updated, so the phase curve
            // still follows a magnitude write that has just succeeded. The sent values are kept
            // per input.
            if ((magnitudeChanged || bands != sent) &&
                unit::WriteOn(*app_, unit::JobWriteInputAllPass, 0, ActiveSourceIndex(), Input(), phase) == 0)
                sent = bands;
        }
    } else if (View() == 1) {
        MemoryPreset* p = CurrentPreset();
        if (!p)
            return;
        std::array<BandValues, 5> now{};
        for (int b = 0; b < 5; ++b)
            now[b] = CurveBand(*p->masterCurve, b);
        // One changed band sends the whole master curve of this memory.
        if (now != masterSnapshot_ &&
            unit::Write(*app_, unit::JobWriteMasterCurveBands, p->masterCurve.get(), memory) == 0)
            masterSnapshot_ = now;
    } else if (View() == 2 && IsFirMode(memory)) {
        InputChannelEq* position = app_->GetCurrentInputChannelEq();
        if (!position || !position->slots[memory].curve)
            return;
        PositionSlot& slot = position->slots[memory];
        // Places 0 to 8 hold the curve bands and 9 to 15 the seven sections; TakeSnapshots must
        // fill outputSnapshot_ in the same layout.
        std::array<BandValues, 16> now{};
        for (int b = 0; b < 9; ++b)
            now[b] = CurveBand(*slot.curve, b);
        for (int s = 0; s < 7; ++s) {
            const SectionRecord& r = slot.peq->sections[s];
            // The triple holds the values the section type works with: types 5 and 6 put the phase
            // in the gain's place, type 7 the bandwidth in Q's place. Section type 7 thus gives
            // frequency, gain, bandwidth.
            now[9 + s] = {r.frequency, (r.type == 5 || r.type == 6) ? r.phase : r.gain,
                          r.type == 7 ? r.bandwidth : r.q};
        }
        const bool curveChanged = !std::equal(now.begin(), now.begin() + 9, outputSnapshot_.begin());
        const bool sectionsChanged = !std::equal(now.begin() + 9, now.end(), outputSnapshot_.begin() + 9);
        if (!curveChanged && !sectionsChanged)
            return;
        // Tells the write which part changed: 1 for the sections, 2 for the curve, 3 for both.
        const int arg = (sectionsChanged ? 1 : 0) + (curveChanged ? 2 : 0);
        int rc = unit::WriteOn(*app_, unit::WritePositionPeq, memory, position->positionIndex, arg, position);
        // The mirror position is written only after the first write succeeded, and the snapshot
        // moves only when both did. If the mirror fails, the next tick sends both again.
        if (InputChannelEq* mirror = Mirror(position, memory))
            rc =
                rc ? rc
                   : unit::WriteOn(*app_, unit::WritePositionPeq, memory, mirror->positionIndex, arg, mirror);
        if (rc == 0)
            outputSnapshot_ = now;
    }
}

// The idle count and pace belong to the docked editor, so a call on the floating one is passed on
// to it; without a docked editor nothing happens.
void EqSettingsUI::GraphicGainsEdited() {
    EqSettingsUI* ticking = IsDocked() ? this : docked_;
    if (!ticking)
        return;
    ticking->graphicIdleTicks_ = 0;
    // The fast pace is restored only for a timer that is running, so an edit doesn't start one
    // that was stopped.
    if (ticking->graphicIdlePace_ && ticking->Kit().TimerRunning(kGraphicSendTimer)) {
        ticking->graphicIdlePace_ = false;
        ticking->Kit().StartTimer(kGraphicSendTimer, kGraphicSendMs);
    }
}

// Returns whether an edit was found, not whether the unit took it. The timer uses this to keep its
// pace while a failed send is tried again.
bool EqSettingsUI::SendGraphicGains() {
    SetupModel* m = Model();
    if (!m)
        return false;
    const int memory = Memory();
    // gainCopy is the gain last accepted, so any difference is an unsent edit; a missing equaliser
    // counts as unchanged.
    auto changed = [](const GraphicEq31* g) {
        if (!g)
            return false;
        for (const GraphicBand& b : g->bands)
            if (b.gain != b.gainCopy)
                return true;
        return false;
    };
    // To be called only after a successful send, since it marks every band as sent.
    auto accept = [](GraphicEq31* g) {
        if (g)
            for (GraphicBand& b : g->bands)
                b.gainCopy = b.gain;
    };
    if (View() == 0) {
        GraphicEq31* g = InputGraphic();
        if (!changed(g))
            return false;
        if (unit::SendItem(*app_, unit::WriteSourceInputGeq, 0, ActiveSourceIndex(), Input()) == 0)
            accept(g);
    } else if (View() == 1) {
        MemoryPreset* p = CurrentPreset();
        GraphicEq31* g = p ? p->masterGraphic.get() : nullptr;
        if (!changed(g))
            return false;
        if (unit::SendOn(*app_, unit::WriteMemoryGeq, memory) == 0)
            accept(g);
    } else if (View() == 2) {
        InputChannelEq* position = app_->GetCurrentInputChannelEq();
        if (!position)
            return false;
        GraphicEq31* g = position->slots[memory].graphic.get();
        InputChannelEq* mirror = Mirror(position, memory);
        GraphicEq31* mg = mirror ? mirror->slots[memory].graphic.get() : nullptr;
        // A change on either side sends both, which brings position and mirror to the unit
        // together.
        if (!changed(g) && !changed(mg))
            return false;
        int rc = unit::WriteOn(*app_, unit::WritePositionGeq, memory, position->positionIndex, 0, g);
        if (mirror)
            rc = rc ? rc : unit::WriteOn(*app_, unit::WritePositionGeq, memory, mirror->positionIndex, 0, mg);
        // Both copies are accepted together or not at all, so a failed mirror write leaves the
        // edit pending.
        if (rc == 0) {
            accept(g);
            accept(mg);
        }
    } else {
        return false;
    }
    return true;
}

// Takes the model's present curve values as already sent, without writing to the unit, so that the
// next tick of SendCurveEdits finds no change. It covers input, master and output whatever the
// view; a part whose object is missing keeps its old snapshot. Graphic gains are not included, as
// they carry their own gainCopy.
void EqSettingsUI::TakeSnapshots() {
    const int memory = Memory();
    if (PeqCurve* c = InputCurve())
        for (int b = 0; b < 9; ++b)
            inputSnapshot_[b] = CurveBand(*c, b);
    // Covers the phase curves of all inputs of the source, not just the current one, because the
    // snapshot is kept per input.
    if (InputEq* source = ActiveSource())
        for (size_t i = 0; i < phaseSnapshot_.size(); ++i)
            if (const PeqCurve* phase = source->allPassCurves[i].get())
                for (int b = 0; b < std::min(kPhaseBands, phase->GetBandCount()); ++b)
                    phaseSnapshot_[i][static_cast<size_t>(b)] = CurveBand(*phase, b);
    if (MemoryPreset* p = CurrentPreset())
        for (int b = 0; b < 5; ++b)
            masterSnapshot_[b] = CurveBand(*p->masterCurve, b);
    InputChannelEq* position = app_ ? app_->GetCurrentInputChannelEq() : nullptr;
    if (position && position->slots[memory].curve) {
        PositionSlot& slot = position->slots[memory];
        for (int b = 0; b < 9; ++b)
            outputSnapshot_[b] = CurveBand(*slot.curve, b);
        for (int s = 0; s < 7; ++s) {
            const SectionRecord& r = slot.peq->sections[s];
            // Must choose phase and bandwidth by type exactly as SendCurveEdits does, or an
            // untouched section would look changed and be sent.
            outputSnapshot_[9 + s] = {r.frequency, (r.type == 5 || r.type == 6) ? r.phase : r.gain,
                                      r.type == 7 ? r.bandwidth : r.q};
        }
    }
}

} // namespace eqpanel
