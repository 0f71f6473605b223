// The input sensitivity panels (2, 6 and 12 inputs): a level meter per source, whose sliders
// hold the unit's raw sensitivity and show it in volts through the source's table.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "panels/config/config_panels_a.h"
#include "platform/window/window.h"
#include "toolkit/views/objects_wnd.h"

namespace app {
namespace {

// Offsets from the panel's id; the same in all three frames.
constexpr int32_t kEdit = 3, kWarning = 4, kLink = 5, kRange0 = 6, kRange3 = 7, kRange6 = 8, kVariant = 9,
                  kRangeCaption = 0xB;
constexpr int32_t kSlider = 0x100, kVolts = 0x200, kStatus = 0x300, kName = 0x400;
constexpr int kNoInput = 255;
constexpr double kVoltsStep = 0.1;
// Builds that first know the input ranges.
constexpr int kRangeFeature = 220;

// Seven points of volts against raw sensitivity.
struct SensitivityTable {
    double volts[7];
    double raw[7];
};
constexpr SensitivityTable kTableA{{22.0, 16.0, 13.5, 10.0, 6.5, 4.75, 3.0},
                                   {0, 47, 103, 153, 213, 234, 255}};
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

class SourceSensUI : public BoundPanel<GenericChildUI>, public SourceSensService {
public:
    SourceSensUI(Quenta2App* application, int32_t id, int inputs, int32_t closeId, int32_t dragId)
        : BoundPanel(application, id, closeId, dragId), count_(inputs) {
        edit_ = Kit().Add<toolkit::EditboxCtrl>(kEdit);
        warning_ = Kit().Add<toolkit::MultiStateCtrl>(kWarning);
        link_ = Kit().Add<toolkit::MultiStateCtrl>(kLink);
        range_ = Kit().AddRange<toolkit::MultiStateCtrl>(kRange0, 3);
        rangeCaption_ = Kit().Add<toolkit::TextLineCtrl>(kRangeCaption);
        variant_ = Kit().Add<toolkit::MultiStateCtrl>(kVariant);
        slider_ = Kit().AddRange<toolkit::SliderCtrl>(kSlider, count_);
        volts_ = Kit().AddRange<toolkit::TextLineCtrl>(kVolts, count_);
        status_ = Kit().AddRange<toolkit::MultiStateCtrl>(kStatus, count_);
        name_ = Kit().AddRange<toolkit::TextLineCtrl>(kName, count_);
        warning_->SetVisible(0);

        Kit().Click(
            kVolts, count_, [this](const ControlEvent& e) { OpenEdit(e.index); }, toolkit::kElementTextLine);
        Kit().Click(kLink, 1,
                    [this](const ControlEvent&) { link_->SetState(link_->GetState() == 1 ? 0 : 1); });
        Kit().Click(kRange0, 3, [this](const ControlEvent& e) { SetGainMode(e.index * 3); });
        Kit().Value(kSlider, count_, [this](const ControlEvent& e) {
            SetSensitivity(e.index, slider_[static_cast<size_t>(e.index)]->PositionToValue(e.value));
        });
        Kit().Text(kEdit, 1, [this](const ControlEvent& e) {
            if (e.text && e.text[0] && editInput_ >= 0)
                SetSensitivity(editInput_, FromVolts(Read(e.text)));
        });
        // Hidden until opened, whatever the description says.
        SetVisible(0);
    }

    void Show(float x, float y, void* extra, int32_t modal) override {
        if (extra)
            source_ = std::clamp(*static_cast<const int*>(extra), 0, SetupModel::kSources - 1);
        GenericChildUI::Show(x, y, extra, modal);
    }
    void OnShow() override { Refresh(); }
    void Hide() override {
        GenericChildUI::Hide();
        if (application_)
            application_->EnableEqEditor(1);
    }

    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t) override {
        const int i = view ? view->GetId() - Kit().Id(kSlider) : -1;
        if (i < 0 || i >= count_ || !Source())
            return;
        // This input alone, whatever the link.
        Apply(i, slider_[static_cast<size_t>(i)]->GetDefaultValue());
        application_->MarkModified();
    }

    void OnWheel(toolkit::ObjectsWnd* view, int32_t, int32_t, int32_t wheelData, const void* data,
                 int32_t) override {
        if (!view || view->GetId() != Kit().Id(kEdit) || editInput_ < 0)
            return;
        Step(static_cast<const char16_t*>(data), plat::GetWheelDelta(static_cast<plat::WParam>(wheelData)));
    }

    void OnKeyDown(toolkit::ObjectsWnd* from, toolkit::ObjectsWnd*, int32_t key, int32_t) override {
        // The open box passes its keys on, and its frame does too: take the box's own.
        if (!from || from->GetId() != Kit().Id(kEdit) || !edit_->IsOpen() || editInput_ < 0)
            return;
        const auto k = static_cast<uint32_t>(key);
        if (k != plat::vk::Up && k != plat::vk::Down)
            return;
        const char16_t* text = nullptr;
        edit_->GetText(&text);
        Step(text, k == plat::vk::Up ? 1 : -1);
    }

    void RefreshSignalIndicators(const int* first, const int* second) override {
        if (!first || !second)
            return;
        const int locked = SetRedrawLock(1);
        warning_->SetVisible(0);
        for (int i = 0; i < count_; ++i)
            if (status_[static_cast<size_t>(i)]->IsEnabled())
                status_[static_cast<size_t>(i)]->SetState(first[i]);
        if (locked)
            SetRedrawLock(0);
    }

private:
    InputEq* Source() const {
        return application_ && application_->GetModel() ? application_->GetModel()->sources[source_].get()
                                                        : nullptr;
    }
    bool IsMaster() const { return source_ == 0; }
    const SensitivityTable& Table() const {
        const InputEq& s = *Source();
        if (!IsMaster())
            return kTableD;
        // The unit's variant picks table B; the protocol does not report it, so it is A.
        return s.inputMode == 1 ? kTableA : kTableC;
    }
    bool Present(int i) const {
        if (i >= count_)
            return false;
        if (!IsMaster())
            return i < 2;
        const InputEq& s = *Source();
        return (s.inputMode == 1 ? s.table12[i] : (i < 6 ? s.table6[i] : kNoInput)) != kNoInput;
    }
    std::u16string InputLabel(int i) const {
        if (!IsMaster())
            return i == 0 ? application_->LabelText(105) : i == 1 ? application_->LabelText(106) : u"";
        const InputEq& s = *Source();
        const int code = s.inputMode == 1 ? s.table12[i] : s.table6[i];
        if (code >= 0 && code <= 17)
            return application_->LabelText(75 + code);
        if (code == 18 || code == 19)
            return application_->LabelText(154 + code - 18);
        return u"";
    }
    static double Read(const char16_t* text) {
        return text ? std::strtod(Utf16ToUtf8(text).c_str(), nullptr) : 0.0;
    }

    double ToVolts(double raw) const {
        const SensitivityTable& t = Table();
        int k = 1;
        while (k < 6 && t.raw[k] < raw)
            ++k;
        return t.volts[k] + (t.raw[k] - raw) / (t.raw[k] - t.raw[k - 1]) * (t.volts[k - 1] - t.volts[k]);
    }
    double FromVolts(double volts) const {
        const SensitivityTable& t = Table();
        int k = 1;
        while (k < 6 && t.volts[k] > volts)
            ++k;
        const double raw = t.raw[k - 1] + (volts - t.volts[k - 1]) / (t.volts[k] - t.volts[k - 1]) *
                                              (t.raw[k] - t.raw[k - 1]);
        return std::floor(raw + 0.5);
    }

    // One input to a raw value: model, slider, volts text and the unit.
    void Apply(int i, double raw) {
        InputEq& s = *Source();
        s.sensitivities[i] = raw;
        slider_[static_cast<size_t>(i)]->SetValue(raw);
        volts_[static_cast<size_t>(i)]->SetText(OneDecimal(ToVolts(raw)));
        int input = i;
        application_->SendCommand(0, 0xA0, 0, &input, source_, &s.sensitivities[i]);
    }

    void SetSensitivity(int i, double raw) {
        InputEq* s = Source();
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
        raw = std::clamp(raw, own - (lowest - low), high - highest + own);
        const double step = raw - own;
        for (int k = 0; k < count_; ++k)
            if (k == i || (linked && Present(k)))
                Apply(k, s->sensitivities[k] + step);
        application_->MarkModified();
    }

    void SetGainMode(int range) {
        InputEq* s = Source();
        if (!s)
            return;
        s->rangeCode = range;
        ShowRange(range);
        int value = range;
        application_->SendCommand(0, 0xFF1B, 0, nullptr, source_, &value);
    }
    void ShowRange(int range) {
        range_[0]->SetState(range != 3 && range != 6 ? 1 : 0);
        range_[1]->SetState(range == 3 ? 1 : 0);
        range_[2]->SetState(range == 6 ? 1 : 0);
    }

    void OpenEdit(int i) {
        if (!Source() || !Present(i))
            return;
        editInput_ = i;
        const std::u16string text = OneDecimal(ToVolts(Source()->sensitivities[i]));
        edit_->ShowOver(1, text.c_str(), volts_[static_cast<size_t>(i)], 1);
    }

    // A higher raw value means fewer volts: a step up makes the input more sensitive.
    void Step(const char16_t* text, int delta) {
        SetSensitivity(editInput_, FromVolts(Read(text) + (delta > 0 ? -kVoltsStep : kVoltsStep)));
        if (Source())
            edit_->SendText(OneDecimal(ToVolts(Source()->sensitivities[editInput_])));
    }

    void Refresh() {
        InputEq* s = Source();
        if (!s)
            return;
        for (int i = 0; i < count_; ++i) {
            const auto k = static_cast<size_t>(i);
            const bool present = Present(i);
            if (present) {
                slider_[k]->SetValue(s->sensitivities[i]);
                volts_[k]->SetText(OneDecimal(ToVolts(s->sensitivities[i])));
                name_[k]->SetText(InputLabel(i));
                status_[k]->SetEnabled(1);
                status_[k]->SetState(0);
            } else {
                status_[k]->SetEnabled(0);
            }
            for (toolkit::ObjectCtrl* c :
                 {static_cast<toolkit::ObjectCtrl*>(slider_[k]), static_cast<toolkit::ObjectCtrl*>(volts_[k]),
                  static_cast<toolkit::ObjectCtrl*>(name_[k])})
                c->SetVisible(present ? 1 : 0);
        }
        link_->SetState(0);
        for (toolkit::ObjectCtrl* c : range_)
            c->SetVisible(IsMaster() ? 1 : 0);
        rangeCaption_->SetVisible(IsMaster() ? 1 : 0);
        if (application_->UnitFirmwareBuild(-1) < application_->MinFirmwareBuild(kRangeFeature, -1)) {
            ShowRange(0);
            range_[1]->SetEnabled(0);
            range_[2]->SetEnabled(0);
        } else {
            range_[1]->SetEnabled(1);
            range_[2]->SetEnabled(1);
            ShowRange(s->rangeCode);
        }
        variant_->SetState(0);
    }

    int count_;
    int source_ = 0;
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
    std::vector<toolkit::TextLineCtrl*> name_;
};

} // namespace

toolkit::InterfaceCtrl* MakeSourceSens(Quenta2App* application, const PanelEntry& entry) {
    return new SourceSensUI(application, entry.id, entry.inputs, entry.closeId, entry.dragId);
}

} // namespace app
