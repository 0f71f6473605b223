// The master delay compensation: the unit's measured input delays and polarities on a car
// picture, and the switch that turns the compensation on. Its content is a speaker selection
// map, which shows a speaker for every position a master input carries.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "app/speaker_icon_map.h"
#include "base/utf16.h"
#include "panels/config/config_panels_a.h"
#include "resources/gui_ids.h"

namespace app {
namespace {

namespace ui = ids::DelayCompensation;

constexpr int kButtons = 20;
constexpr int kNoInput = 255;
// Delays up to this many samples need no compensation.
constexpr int kNecessaryDelay = 48;
// The build that first reports the inputs' polarity.
constexpr int kPolarityFeature = 214;
constexpr int kMsgNecessary = 62, kMsgNotNecessary = 63, kMsgPolarityTitle = 75, kMsgNoPolarity = 76;
constexpr int kMsgAutoPolarity = 73, kMsgManualPolarity = 74, kLabelEnable = 97;

// The speaker position of each master input code.
constexpr int kSpeakerOfInput[20] = {14, 46, 80, 112, 144, 184, 1,   33,  3,   35,
                                     20, 52, 65, 97,  84,  116, 129, 148, 212, 244};
// The speaker buttons in their order.
constexpr int kButtonCodes[kButtons] = {1,  3,  20,  14,  33,  35,  52,  46,  65,  84,
                                        80, 97, 116, 112, 129, 148, 144, 184, 212, 244};

int SpeakerCodeAt(int inputCode) {
    return inputCode >= 0 && inputCode < 20 ? kSpeakerOfInput[inputCode] : -1;
}
int IndexOfSpeakerCode(int32_t idOrCode) {
    for (int i = 0; i < kButtons; ++i)
        if (kButtonCodes[i] == (idOrCode & 0xFF))
            return i;
    return -1;
}
// Groups whose buttons sit to the right of their icons.
bool ButtonOnTheRight(int code) {
    const int group = code & 0xE0;
    return group == 32 || group == 96 || group == 160 || group == 224 || code == 148;
}

class DelayCompensationUI : public BoundPanel<GenericChildUI> {
public:
    DelayCompensationUI(Quenta2App* application, int32_t id, int32_t closeId, int32_t dragId)
        : BoundPanel(application, id, closeId, dragId) {
        const plat::SizeF size = GetSize();
        const float offset = 32;
        const plat::PointF points[8] = {{123 + offset, 295}, {317 + offset, 295}, {123 + offset, 421},
                                        {317 + offset, 421}, {220 + offset, 195}, {220 + offset, 535},
                                        {123 + offset, 495}, {317 + offset, 495}};
        plat::PointF anchors[8];
        for (int g = 0; g < 8; ++g)
            anchors[g] = {size.width > 0 ? points[g].x / size.width : 0,
                          size.height > 0 ? points[g].y / size.height : 0};
        icons_ = std::make_unique<SpeakerIconMap>(Kit().Id(0x100), this, anchors, [this](int32_t iconId) {
            return Kit().Add<toolkit::MultiStateCtrl>(iconId - Kit().Base());
        });
        compensation_ = Kit().Add<toolkit::MultiStateCtrl>(ui::Compensation);
        auto_ = Kit().Add<toolkit::MultiStateCtrl>(ui::AutoPolarity);
        manual_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ManualPolarity);
        area_ = Kit().Add<toolkit::MultiStateCtrl>(ui::PolarityArea);
        delayText_ = Kit().Add<toolkit::TextLineCtrl>(ui::DelayResult);
        polarityTitle_ = Kit().Add<toolkit::TextLineCtrl>(ui::PolarityTitle);
        if (application) {
            Kit()
                .Add<toolkit::TextLineCtrl>(ui::AutoPolarityText)
                ->SetText(application->MessageText(kMsgAutoPolarity));
            Kit()
                .Add<toolkit::TextLineCtrl>(ui::ManualPolarityText)
                ->SetText(application->MessageText(kMsgManualPolarity));
            Kit()
                .Add<toolkit::TextLineCtrl>(ui::EnableCaption)
                ->SetText(application->LabelText(kLabelEnable));
        }
        for (int i = 0; i < kButtons; ++i) {
            buttons_[static_cast<size_t>(i)] = Kit().Add<toolkit::MultiStateCtrl>(0x200 + kButtonCodes[i]);
            texts_[static_cast<size_t>(i)] = Kit().Add<toolkit::TextLineCtrl>(0x500 + kButtonCodes[i]);
            buttons_[static_cast<size_t>(i)]->SetVisible(0);
            texts_[static_cast<size_t>(i)]->SetVisible(0);
        }
        Kit().Click(ui::Compensation, 1, [this](const ControlEvent&) { ToggleCompensation(); });
        // The panel shows the unit's results: the polarity choice and the speakers take no clicks.
        Kit().Click(ui::AutoPolarity, 2, [](const ControlEvent&) {});
        for (int code : kButtonCodes)
            Kit().Click(0x200 + code, 1, [](const ControlEvent&) {});
        // Hidden until opened, whatever the description says.
        SetVisible(0);
    }

    void Show(float x, float y, void*, int32_t) override { GenericChildUI::Show(x, y, nullptr, 1); }

    void OnShow() override {
        if (Master())
            ShowResult(*Master());
    }

private:
    InputEq* Master() const {
        return application_ && application_->GetModel() ? application_->GetModel()->sources[0].get()
                                                        : nullptr;
    }
    int InputCount(const InputEq& m) const { return m.inputMode == 1 ? 12 : 6; }
    const int* InputCodes(const InputEq& m) const { return m.inputMode == 1 ? m.table12 : m.table6; }
    bool PolarityKnown() const {
        return application_->UnitFirmwareBuild(-1) >= application_->MinFirmwareBuild(kPolarityFeature, -1);
    }

    void ToggleCompensation() {
        InputEq* master = Master();
        if (!master)
            return;
        master->delayFlagA = master->delayFlagA ? 0 : 1;
        compensation_->SetState(master->delayFlagA);
        application_->SendCommand(0, 0xFF14, 0, nullptr, 0, master);
    }

    void ShowResult(InputEq& m) {
        const int n = InputCount(m);
        const int largest = *std::max_element(m.delayA, m.delayA + n);
        if (largest > kNecessaryDelay) {
            delayText_->SetText(application_->MessageText(kMsgNecessary));
            compensation_->SetEnabled(1);
            compensation_->SetState(m.delayFlagA);
        } else {
            // Nothing to compensate: the flag and the delays go, in the unit as in the setup, so
            // that the two never disagree silently.
            const bool changed = m.delayFlagA != 0 || std::any_of(m.delayA, m.delayA + InputEq::kChannels,
                                                                  [](int d) { return d != 0; });
            m.delayFlagA = 0;
            std::fill(m.delayA, m.delayA + InputEq::kChannels, 0);
            m.UpdateInputAlignment();
            delayText_->SetText(application_->MessageText(kMsgNotNecessary));
            compensation_->SetEnabled(0);
            if (changed) {
                application_->SendCommand(0, 0xCB, 0, nullptr, 0, &m);
                application_->MarkModified();
            }
        }
        if (!PolarityKnown()) {
            polarityTitle_->SetText(application_->MessageText(kMsgNoPolarity));
            area_->SetVisible(0);
            auto_->SetEnabled(0);
            manual_->SetEnabled(0);
        } else {
            polarityTitle_->SetText(application_->MessageText(kMsgPolarityTitle));
            area_->SetVisible(1);
            if (std::any_of(m.delayB, m.delayB + n, [](int p) { return p != 0; })) {
                auto_->SetEnabled(1);
                manual_->SetEnabled(1);
                auto_->SetState(m.delayFlagB == 0 ? 1 : 0);
                manual_->SetState(m.delayFlagB == 1 ? 1 : 0);
            } else {
                auto_->SetEnabled(0);
                manual_->SetEnabled(0);
            }
        }
        Refresh(m);
    }

    void Refresh(const InputEq& m) {
        const int locked = SetRedrawLock(1);
        const int n = InputCount(m);
        const int* codes = InputCodes(m);
        std::vector<int32_t> present;
        for (int i = 0; i < n; ++i)
            if (codes[i] != kNoInput && SpeakerCodeAt(codes[i]) >= 0)
                present.push_back(Kit().Id(0x100 + SpeakerCodeAt(codes[i])));
        icons_->HideAll();
        for (size_t i = 0; i < buttons_.size(); ++i) {
            buttons_[i]->SetVisible(0);
            texts_[i]->SetVisible(0);
            texts_[i]->SetTextColor(0);
        }
        std::vector<int32_t> arranged = present;
        icons_->ArrangeGroups(arranged.data(), nullptr, static_cast<int>(arranged.size()));
        for (int32_t iconId : present)
            if (toolkit::ObjectCtrl* icon = icons_->ControlOfCode(iconId)) {
                icon->SetEnable(1);
                icon->SetState(0);
                icon->SetVisible(1);
                PlaceButtonBeside(*icon, iconId & 0xFF);
            }
        const bool known = PolarityKnown();
        for (int i = 0; i < n; ++i) {
            const int code = codes[i] == kNoInput ? -1 : SpeakerCodeAt(codes[i]);
            const int b = code < 0 ? -1 : IndexOfSpeakerCode(code);
            if (b < 0)
                continue;
            buttons_[static_cast<size_t>(b)]->SetState(known ? (m.delayB[i] ? 1 : 0) : 2);
            buttons_[static_cast<size_t>(b)]->SetVisible(1);
            char text[16];
            std::snprintf(text, sizeof text, "%d", i + 1);
            texts_[static_cast<size_t>(b)]->SetText(Utf8ToUtf16(text));
            texts_[static_cast<size_t>(b)]->SetVisible(1);
        }
        if (locked)
            SetRedrawLock(0);
    }

    // The input's button 5 points beside its icon, centred on it; its number on the far side.
    void PlaceButtonBeside(toolkit::ObjectCtrl& icon, int code) {
        const int b = IndexOfSpeakerCode(code);
        if (b < 0)
            return;
        toolkit::MultiStateCtrl* button = buttons_[static_cast<size_t>(b)];
        toolkit::TextLineCtrl* text = texts_[static_cast<size_t>(b)];
        const plat::RectF r = icon.GetRect(0);
        const plat::SizeF bs = button->GetSize(), ts = text->GetSize();
        const bool right = ButtonOnTheRight(code);
        const float bx = right ? r.x + r.width + 5 : r.x - 5 - bs.width;
        const float by = r.y + (r.height - bs.height) / 2;
        button->Move(bx, by);
        text->Move(right ? bx + bs.width : bx - ts.width, by + (bs.height - ts.height) / 2);
    }

    std::unique_ptr<SpeakerIconMap> icons_;
    toolkit::MultiStateCtrl* compensation_;
    toolkit::MultiStateCtrl* auto_;
    toolkit::MultiStateCtrl* manual_;
    toolkit::MultiStateCtrl* area_;
    toolkit::TextLineCtrl* delayText_;
    toolkit::TextLineCtrl* polarityTitle_;
    std::array<toolkit::MultiStateCtrl*, kButtons> buttons_{};
    std::array<toolkit::TextLineCtrl*, kButtons> texts_{};
};

} // namespace

toolkit::InterfaceCtrl* MakeDelayCompensation(Quenta2App* application, const PanelEntry& entry) {
    return new DelayCompensationUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
