/*
 * Edits the raw sensitivities of one source and shows them as volts. Slider moves and typed or
 * stepped volts all end in SetSensitivity, which limits the change, spreads it over linked inputs
 * and calls Apply for each; Apply updates the record, the controls and the unit. The record is
 * fetched through source_ at each use, so the host can switch sources, but it must call Refresh
 * afterwards to bring the controls in line. Refresh also enables or disables the lamps, and
 * RefreshSignalIndicators updates only the enabled ones.
 */
#include "panels/config/level_meter.h"

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace app {
namespace {

// Marks an entry of the master's routing tables that has no input on it.
constexpr int kNoInput = 255;
constexpr double kVoltsStep = 0.1;
// Builds that first know the input ranges, and the second lamp row.

// Seven points of volts against raw sensitivity.
struct SensitivityTable {
    double volts[7];
    double raw[7];
};
constexpr SensitivityTable kTableA{{22.0, 16.0, 13.5, 10.0, 6.5, 4.75, 3.0},
                                   {0, 47, 103, 153, 213, 234, 255}};
// The variant's high-level inputs take higher voltages.
constexpr SensitivityTable kTableB{{32.0, 27.0, 23.5, 17.667, 11.0, 7.9167, 5.0},
                                   {0, 47, 103, 152, 213, 234, 255}};
constexpr SensitivityTable kTableC{{9.0, 8.0, 7.0, 5.8, 4.4, 2.8, 1.3}, {0, 35, 75, 124, 168, 208, 255}};
constexpr SensitivityTable kTableD{{5.8, 4.75, 4.15, 3.55, 2.875, 2.2, 0.73},
                                   {0, 64, 96, 128, 160, 192, 255}};

std::u16string OneDecimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return Utf8ToUtf16(text);
}

// Only the master in input mode 1 depends on the variant; its other modes share kTableC, and the
// remaining sources use kTableD.
const SensitivityTable& TableOf(const InputEq& s, bool master, bool variant) {
    if (!master)
        return kTableD;
    if (s.inputMode != 1)
        return kTableC;
    return variant ? kTableB : kTableA;
}

} // namespace

// The handlers bound here capture this, and kit and host are kept as references: the meter must
// stay at its address, and both must outlive it. Without extraRow secondStatus_ stays empty, which
// is why the other methods test its size before indexing it.
LevelMeter::LevelMeter(Quenta2App* application, PanelKit& kit, toolkit::InterfaceCtrl& host, int inputs,
                       bool extraRow, SourceFn source)
    : app_(application), kit_(kit), host_(host), count_(inputs), source_(std::move(source)) {
    kit_.Add<toolkit::EditboxCtrl>(kEdit);
    warning_ = kit_.Add<toolkit::MultiStateCtrl>(kWarning);
    link_ = kit_.Add<toolkit::MultiStateCtrl>(kLink);
    range_ = kit_.AddRange<toolkit::MultiStateCtrl>(kRange0, 3);
    rangeCaption_ = kit_.Add<toolkit::TextLineCtrl>(kRangeCaption);
    variant_ = kit_.Add<toolkit::MultiStateCtrl>(kVariant);
    slider_ = kit_.AddRange<toolkit::SliderCtrl>(kSlider, count_);
    volts_ = kit_.AddRange<toolkit::TextLineCtrl>(kVolts, count_);
    status_ = kit_.AddRange<toolkit::MultiStateCtrl>(kStatus, count_);
    if (extraRow)
        secondStatus_ = kit_.AddRange<toolkit::MultiStateCtrl>(kSecondStatus, count_);
    name_ = kit_.AddRange<toolkit::TextLineCtrl>(kName, count_);
    warning_->SetVisible(0);

    // The box edits volts, and a higher raw value means fewer volts: a step up is a tenth of a
    // volt less, a more sensitive input. It opens with the volts as its text shows them, rounded
    // to a tenth: a cancel after a step puts those back. The group's range is SetSensitivity's.
    kit_.ValueEdit(kVolts, count_,
                   {.box = kEdit,
                    .boxStep = -kVoltsStep,
                    .get =
                        [this](int i) {
                            const Source s = source_();
                            return s.record ? ToVolts(s.record->sensitivities[i]) : 0.0;
                        },
                    .set = [this](int i, double volts) { SetSensitivity(i, FromVolts(volts)); },
                    // Where a tenth of a volt is less than one raw step (0.13 V near 22 V) the
                    // stepped text can round back to the same raw value, and the key would stick
                    // there: the step then moves one raw unit, fewer volts for a step up.
                    .step =
                        [this](int i, int dir, double typed) {
                            const InputEq* s = source_().record;
                            if (!s)
                                return;
                            const double now = s->sensitivities[i];
                            // Example on kTableA: raw 5 is 21.36 V and shows as 21.4. A step up
                            // asks for 21.3 V, which is raw 5.48 and rounds back to 5, so the
                            // input goes to 6 instead.
                            const double raw = FromVolts(typed + dir * -kVoltsStep);
                            SetSensitivity(i, raw == now ? now + dir : raw);
                        },
                    .clamped = false,
                    .open = [this](int i) -> std::optional<double> {
                        const Source s = source_();
                        if (!s.record || !Present(i))
                            return std::nullopt;
                        return ParseValue(OneDecimal(ToVolts(s.record->sensitivities[i])).c_str());
                    },
                    .ready = [this](int) { return source_().record != nullptr; },
                    .ownFont = true});
    kit_.Click(kLink, 1, [this](const ControlEvent&) { link_->SetState(link_->GetState() == 1 ? 0 : 1); });
    // The three buttons stand for the range codes 0, 3 and 6, the ones ShowRange tells apart.
    kit_.Click(kRange0, 3, [this](const ControlEvent& e) { SetGainMode(e.index * 3); });
    kit_.Value(kSlider, count_, [this](const ControlEvent& e) {
        SetSensitivity(e.index, slider_[static_cast<size_t>(e.index)]->PositionToValue(e.value));
    });
    // The slider's default for this input alone, whatever the link.
    kit_.DoubleClick(
        kSlider, count_,
        [this](const ControlEvent& e) {
            if (!source_().record)
                return;
            // Apply is called directly to go round the link, so the record check above and the
            // modified mark below, otherwise done by SetSensitivity, have to be done here.
            Apply(e.index, slider_[static_cast<size_t>(e.index)]->GetDefaultValue());
            app_->MarkModified();
        },
        toolkit::kElementSlider);
}

// Both arrays must be given, even when there is no second lamp row, and first needs an entry for
// each enabled lamp. The warning is hidden first and comes back if any enabled second lamp is lit.
void LevelMeter::RefreshSignalIndicators(const int* first, const int* second) {
    if (!first || !second)
        return;
    const int locked = host_.SetRedrawLock(1);
    warning_->SetVisible(0);
    for (int i = 0; i < count_; ++i) {
        const auto k = static_cast<size_t>(i);
        if (status_[k]->IsEnabled())
            status_[k]->SetState(first[i]);
        if (k < secondStatus_.size() && secondStatus_[k]->IsEnabled()) {
            secondStatus_[k]->SetState(second[i]);
            if (second[i])
                warning_->SetVisible(1);
        }
    }
    // The lock is released only if the call above returned non-zero.
    if (locked)
        host_.SetRedrawLock(0);
}

// The index must not be negative. For the master the routing table depends on the input mode; the
// one with six entries is never read past its end, as higher inputs count as not routed.
bool LevelMeter::Present(int i) const {
    const Source s = source_();
    if (!s.record || i >= count_)
        return false;
    if (s.index != 0)
        return i < 2;
    const InputEq& m = *s.record;
    return (m.inputMode == 1 ? m.table12[i] : (i < 6 ? m.table6[i] : kNoInput)) != kNoInput;
}

// Reads the record without a null check for the master, so call it only for an input that is
// Present. Input code 3 gives label 78 and code 19 gives label 155; any other code outside 0 to 19
// gives an empty name.
std::u16string LevelMeter::InputLabel(int i) const {
    const Source s = source_();
    if (s.index != 0)
        return i == 0 ? app_->LabelText(105) : i == 1 ? app_->LabelText(106) : u"";
    const InputEq& m = *s.record;
    const int code = m.inputMode == 1 ? m.table12[i] : (i < 6 ? m.table6[i] : kNoInput);
    if (code >= 0 && code <= 17)
        return app_->LabelText(75 + code);
    if (code == 18 || code == 19)
        return app_->LabelText(154 + code - 18);
    return u"";
}

// Interpolates between the two table points around raw; the source must have a record. On kTableA
// raw 75 lies between 47 and 103, halfway from 16.0 to 13.5 V, which gives 14.75 V.
double LevelMeter::ToVolts(double raw) const {
    const SensitivityTable& t = TableOf(*source_().record, IsMaster(), Variant());
    int k = 1;
    while (k < 6 && t.raw[k] < raw)
        ++k;
    return t.volts[k] + (t.raw[k] - raw) / (t.raw[k] - t.raw[k - 1]) * (t.volts[k - 1] - t.volts[k]);
}

// The reverse of ToVolts, rounded to a whole raw value: 12.0 V on kTableA gives 124.43 and so 124.
// Volts beyond the table extend its end segment, so 23 V gives -8; SetSensitivity brings such
// results back into range.
double LevelMeter::FromVolts(double volts) const {
    const SensitivityTable& t = TableOf(*source_().record, IsMaster(), Variant());
    int k = 1;
    while (k < 6 && t.volts[k] > volts)
        ++k;
    const double raw =
        t.raw[k - 1] + (volts - t.volts[k - 1]) / (t.volts[k] - t.volts[k - 1]) * (t.raw[k] - t.raw[k - 1]);
    return std::floor(raw + 0.5);
}

// One input to a raw value: record, slider, volts text and the unit.
void LevelMeter::Apply(int i, double raw) {
    // No checks here: the caller makes sure that the record exists and raw is in range. The value
    // is stored first because the write to the unit takes its address in the record.
    const Source s = source_();
    s.record->sensitivities[i] = raw;
    slider_[static_cast<size_t>(i)]->SetValue(raw);
    volts_[static_cast<size_t>(i)]->SetText(OneDecimal(ToVolts(raw)));
    int input = i;
    unit::WriteOn(*app_, unit::WriteSensitivity, 0, input, s.index, &s.record->sensitivities[i]);
}

void LevelMeter::SetSensitivity(int i, double raw) {
    InputEq* s = source_().record;
    if (!s || !Present(i))
        return;
    const bool linked = link_->GetState() == 1;
    const double own = s->sensitivities[i];
    double lowest = own, highest = own;
    if (linked)
        for (int k = 0; k < count_; ++k)
            if (Present(k)) {
                lowest = std::min(lowest, s->sensitivities[k]);
                highest = std::max(highest, s->sensitivities[k]);
            }
    // The whole group stays inside the slider's range.
    const double low = slider_[0]->GetMin(), high = slider_[0]->GetMax();
    // Limits the step so that the outermost linked inputs stop at the slider's ends and the
    // differences survive. With a range of 0 to 255 and a group at 40, 100 and 200, the input at
    // 100 can go from 60 to 155; a request for 180 gives 95, 155 and 255.
    raw = std::clamp(raw, own - (lowest - low), high - highest + own);
    // Taken before the loop, which overwrites this input's own value on the way.
    const double step = raw - own;
    for (int k = 0; k < count_; ++k)
        if (k == i || (linked && Present(k)))
            Apply(k, s->sensitivities[k] + step);
    app_->MarkModified();
}

void LevelMeter::SetGainMode(int range) {
    const Source s = source_();
    if (!s.record)
        return;
    int value = range;
    // Both lambdas capture locals by reference, so Change has to run them before this method
    // returns.
    kit_.Change(
        [&] {
            s.record->rangeCode = range;
            ShowRange(range);
        },
        [&] { return unit::Write(*app_, unit::JobWriteSensitivityRange, &value, 0, s.index); });
}

void LevelMeter::ShowRange(int range) {
    // Any code other than 3 and 6 lights the first button, so one of the three is always on.
    range_[0]->SetState(range != 3 && range != 6 ? 1 : 0);
    range_[1]->SetState(range == 3 ? 1 : 0);
    range_[2]->SetState(range == 6 ? 1 : 0);
}

void LevelMeter::Refresh() {
    const Source s = source_();
    if (!s.record)
        return;
    // Counts as old only while GetSwMode is non-zero; otherwise the build is ignored and the
    // second lamps stay usable.
    const bool oldUnit =
        app_->GetSwMode() != 0 &&
        app_->UnitFirmwareBuild(-1) < app_->MinFirmwareBuild(device::feature::kSecondLamp, -1);
    for (int i = 0; i < count_; ++i) {
        const auto k = static_cast<size_t>(i);
        const bool present = Present(i);
        if (present) {
            slider_[k]->SetValue(s.record->sensitivities[i]);
            volts_[k]->SetText(OneDecimal(ToVolts(s.record->sensitivities[i])));
            name_[k]->SetText(InputLabel(i));
            status_[k]->SetEnabled(1);
            status_[k]->SetState(0);
        } else {
            // A disabled lamp is skipped by RefreshSignalIndicators, so an input that is not
            // routed cannot light up.
            status_[k]->SetEnabled(0);
        }
        if (k < secondStatus_.size()) {
            secondStatus_[k]->SetEnabled(present && !oldUnit ? 1 : 0);
            secondStatus_[k]->SetState(0);
        }
        // The casts give the three pointers one common type, which the braced list needs.
        for (toolkit::ObjectCtrl* c :
             {static_cast<toolkit::ObjectCtrl*>(slider_[k]), static_cast<toolkit::ObjectCtrl*>(volts_[k]),
              static_cast<toolkit::ObjectCtrl*>(name_[k])})
            c->SetVisible(present ? 1 : 0);
    }
    link_->SetState(0);
    for (toolkit::ObjectCtrl* c : range_)
        c->SetVisible(IsMaster() ? 1 : 0);
    rangeCaption_->SetVisible(IsMaster() ? 1 : 0);
    // On a build without input ranges the first range is shown and the other two are locked, while
    // the record keeps its own rangeCode.
    if (app_->UnitFirmwareBuild(-1) < app_->MinFirmwareBuild(device::feature::kInputRange, -1)) {
        ShowRange(0);
        range_[1]->SetEnabled(0);
        range_[2]->SetEnabled(0);
    } else {
        range_[1]->SetEnabled(1);
        range_[2]->SetEnabled(1);
        ShowRange(s.record->rangeCode);
    }
    variant_->SetState(Variant() ? 1 : 0);
}

// The state stays non-zero until a unit reports otherwise, offline too.
bool LevelMeter::Variant() const {
    return app_->GetOptionLevel(-1) != 0;
}

} // namespace app
