/*
 * Shows the delay and polarity measured for the master inputs beside the speaker positions they
 * carry, and takes the user's choices about them. ShowResult is the entry: it decides from the
 * record whether compensation is needed, sets up the switch and the polarity choice, then has
 * Refresh place icons, marks and numbers before ApplyPolarityMode settles what the marks show or
 * accept. Clicks arrive in ToggleCompensation and ChoosePolarity, which fetch the record anew
 * through master_. Input codes become speaker codes and then button indices, and that index is
 * shared by marks_, numbers_ and markable_.
 */
#include "panels/config/speaker_selection_map.h"

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "model/setup/input_eq.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace app {
namespace {

// A table entry with this value carries no input and is skipped.
constexpr int kNoInput = 255;
// Delays up to this many samples need no compensation.
constexpr int kNecessaryDelay = 48;
// The build that first reports the inputs' polarity.
constexpr int kMsgNecessary = 62, kMsgNotNecessary = 63, kMsgPolarityTitle = 75, kMsgNoPolarity = 76;
constexpr int kMsgAutoPolarity = 73, kMsgManualPolarity = 74, kLabelEnable = 97;

// The speaker position of each master input code.
constexpr int kSpeakerOfInput[20] = {14, 46, 80, 112, 144, 184, 1,   33,  3,   35,
                                     20, 52, 65, 97,  84,  116, 129, 148, 212, 244};
// The wizard's result page hosts the map with the same offsets.
static_assert(ids::WizardDelayCompResult::Enable == SpeakerSelectionMap::kCompensation &&
              ids::WizardDelayCompResult::AutoPolarity == SpeakerSelectionMap::kAutoPolarity &&
              ids::WizardDelayCompResult::ManualPolarity == SpeakerSelectionMap::kManualPolarity &&
              ids::WizardDelayCompResult::DelayResult == SpeakerSelectionMap::kDelayText &&
              ids::WizardDelayCompResult::PolarityCaption == SpeakerSelectionMap::kPolarityTitle &&
              ids::WizardDelayCompResult::PolarityArea == SpeakerSelectionMap::kPolarityArea &&
              ids::WizardDelayCompResult::AutoPolarityLabel == SpeakerSelectionMap::kAutoText &&
              ids::WizardDelayCompResult::ManualPolarityLabel == SpeakerSelectionMap::kManualText &&
              ids::WizardDelayCompResult::EnableLabel == SpeakerSelectionMap::kEnableText &&
              ids::WizardDelayCompResult::Speaker0 == SpeakerSelectionMap::kIcons);
// The speaker buttons in their order.
constexpr int kButtonCodes[SpeakerSelectionMap::kButtons] = {1,  3,  20,  14,  33,  35,  52,  46,  65,  84,
                                                             80, 97, 116, 112, 129, 148, 144, 184, 212, 244};

// Groups whose buttons sit to the right of their icons.
bool ButtonOnTheRight(int code) {
    // The top three bits of a code select its group: 46 & 0xE0 is 32, so its mark goes to the
    // right, while 144 & 0xE0 is 128 and its mark goes to the left. Code 148 also falls in group
    // 128 and therefore has to be named on its own.
    const int group = code & 0xE0;
    return group == 32 || group == 96 || group == 160 || group == 224 || code == 148;
}

} // namespace

int SpeakerSelectionMap::SpeakerCodeAt(int inputCode) {
    // Codes outside 0..19 give -1, kNoInput among them; code 6 gives speaker 1.
    return inputCode >= 0 && inputCode < 20 ? kSpeakerOfInput[inputCode] : -1;
}

// Only the low byte is compared, so the bits above it in a control id do not matter. Code 14 gives
// index 3; -1 turns into 255, matches no button and comes back as -1.
int SpeakerSelectionMap::IndexOfSpeakerCode(int32_t idOrCode) {
    for (int i = 0; i < kButtons; ++i)
        if (kButtonCodes[i] == (idOrCode & 0xFF))
            return i;
    return -1;
}

// Must test the mode exactly as InputCodes does, because this count bounds the loops over the
// table returned there.
int SpeakerSelectionMap::InputCount(const InputEq& m) {
    return m.inputMode == 1 ? 12 : 6;
}

const int* SpeakerSelectionMap::InputCodes(const InputEq& m) {
    return m.inputMode == 1 ? m.table12 : m.table6;
}

SpeakerSelectionMap::SpeakerSelectionMap(Quenta2App* application, PanelKit& kit, toolkit::InterfaceCtrl& host,
                                         const plat::PointF anchors[8], bool live, MasterFn master,
                                         TextFn fit)
    : app_(application), kit_(kit), host_(host), live_(live), master_(std::move(master)),
      fit_(std::move(fit)) {
    // The icon map asks for controls by full id while the kit adds them by offset, hence the
    // subtraction of the base.
    icons_ = std::make_unique<SpeakerIconMap>(kit_.Id(kIcons), &host_, anchors, [this](int32_t iconId) {
        return kit_.Add<toolkit::MultiStateCtrl>(iconId - kit_.Base());
    });
    compensation_ = kit_.Add<toolkit::MultiStateCtrl>(kCompensation);
    auto_ = kit_.Add<toolkit::MultiStateCtrl>(kAutoPolarity);
    manual_ = kit_.Add<toolkit::MultiStateCtrl>(kManualPolarity);
    area_ = kit_.Add<toolkit::MultiStateCtrl>(kPolarityArea);
    delayText_ = kit_.Add<toolkit::TextLineCtrl>(kDelayText);
    polarityTitle_ = kit_.Add<toolkit::TextLineCtrl>(kPolarityTitle);
    autoText_ = kit_.Add<toolkit::TextLineCtrl>(kAutoText);
    manualText_ = kit_.Add<toolkit::TextLineCtrl>(kManualText);
    enableText_ = kit_.Add<toolkit::TextLineCtrl>(kEnableText);
    if (app_) {
        autoText_->SetText(Fitted(kMsgAutoPolarity));
        manualText_->SetText(Fitted(kMsgManualPolarity));
        enableText_->SetText(app_->LabelText(kLabelEnable));
    }
    // The order of kButtonCodes fixes what an index means in marks_, numbers_ and markable_. Marks
    // and numbers stay hidden until Refresh finds an input for them.
    for (int i = 0; i < kButtons; ++i) {
        const auto k = static_cast<size_t>(i);
        marks_[k] = kit_.Add<toolkit::MultiStateCtrl>(kMarks + kButtonCodes[i]);
        numbers_[k] = kit_.Add<toolkit::TextLineCtrl>(kNumbers + kButtonCodes[i]);
        marks_[k]->SetVisible(0);
        numbers_[k]->SetVisible(0);
    }
    kit_.Click(kCompensation, 1, [this](const ControlEvent&) { ToggleCompensation(); });
    // The live map shows the unit's results: its polarity choice and marks take no clicks.
    kit_.Click(kAutoPolarity, 1, [this](const ControlEvent&) {
        if (!live_)
            ChoosePolarity(false);
    });
    kit_.Click(kManualPolarity, 1, [this](const ControlEvent&) {
        if (!live_)
            ChoosePolarity(true);
    });
    for (int i = 0; i < kButtons; ++i)
        kit_.Click(kMarks + kButtonCodes[i], 1, [this, i](const ControlEvent&) {
            // In manual mode a mark takes clicks only if ApplyPolarityMode found its speaker
            // measured inverted; a click then flips it between 1 and 0.
            const auto k = static_cast<size_t>(i);
            if (!live_ && IsManualPolarity() && markable_[k])
                marks_[k]->SetState(marks_[k]->GetState() ? 0 : 1);
        });
}

// Decides whether delayB may be presented as polarity at all. When the build is too low, the title
// changes, the area is hidden, the choice is dimmed and the marks take state 2.
bool SpeakerSelectionMap::PolarityKnown() const {
    return app_->UnitFirmwareBuild(-1) >= app_->MinFirmwareBuild(device::feature::kAllPass, -1);
}

std::u16string SpeakerSelectionMap::Fitted(int message) const {
    const std::u16string text = app_->MessageText(message);
    return fit_ ? fit_(text) : text;
}

// The enabled test matters: a dimmed button can still hold state 1 from an earlier result, and
// that must not count as a choice.
bool SpeakerSelectionMap::IsManualPolarity() const {
    return manual_->IsEnabled() && manual_->GetState() == 1;
}

// The state can also be 2 while the polarity is unknown, so a caller looking for inverted speakers
// must compare with 1. An index out of range gives 0.
int SpeakerSelectionMap::IsSpeakerMarked(int index) const {
    if (index < 0 || index >= kButtons)
        return 0;
    const toolkit::MultiStateCtrl* mark = marks_[static_cast<size_t>(index)];
    return mark->IsVisible() ? mark->GetState() : 0;
}

// A choice not offered is dimmed, its caption too.
void SpeakerSelectionMap::Offer(toolkit::MultiStateCtrl* control, toolkit::TextLineCtrl* caption, bool on) {
    control->SetEnabled(on ? 1 : 0);
    caption->SetDimmed(!on);
}

void SpeakerSelectionMap::ToggleCompensation() {
    InputEq* m = master_();
    if (!m || !compensation_->IsEnabled())
        return;
    // The record changes first, and both the switch and the unit are then set from it.
    m->delayFlagA = m->delayFlagA ? 0 : 1;
    compensation_->SetState(m->delayFlagA);
    if (live_)
        unit::Write(*app_, unit::JobWriteDelayFlags, m);
}

void SpeakerSelectionMap::ChoosePolarity(bool manual) {
    InputEq* m = master_();
    if (!m || !auto_->IsEnabled())
        return;
    // The two buttons act as a pair, and both must be set before ApplyPolarityMode, which reads
    // the mode back from manual_. The record's delayModeB is left alone here; the choice lives in
    // the controls.
    auto_->SetState(manual ? 0 : 1);
    manual_->SetState(manual ? 1 : 0);
    ApplyPolarityMode(*m);
}

void SpeakerSelectionMap::ShowResult(InputEq& m, bool fromCalculation) {
    const int n = InputCount(m);
    // Only the inputs in use count, and the limit itself still passes: a largest delay of 48 needs
    // nothing, 49 needs compensation. The count is at least 6, so the range is never empty.
    if (*std::max_element(m.delayA, m.delayA + n) > kNecessaryDelay) {
        delayText_->SetText(Fitted(kMsgNecessary));
        Offer(compensation_, enableText_, true);
        if (fromCalculation)
            m.delayFlagA = 1;
        compensation_->SetState(m.delayFlagA);
    } else {
        // Must be worked out before the record is cleared below. It looks at all channels, beyond
        // the n in use, so that a leftover delay on any of them also counts as a change to send.
        const bool changed = m.delayFlagA != 0 || std::any_of(m.delayA, m.delayA + InputEq::kChannels,
                                                              [](int d) { return d != 0; });
        m.delayFlagA = 0;
        std::fill(m.delayA, m.delayA + InputEq::kChannels, 0);
        m.UpdateInputAlignment();
        delayText_->SetText(Fitted(kMsgNotNecessary));
        // Disabled, the switch shows its dimmed state.
        Offer(compensation_, enableText_, false);
        // The panel shows the unit's own setting: nothing to compensate goes to the unit and the
        // setup at once, so that the two never disagree silently. The wizard writes its decision
        // when it is left.
        if (live_ && changed)
            unit::Change(*app_, {}, [&] { return unit::Write(*app_, unit::WriteDelays, &m); });
    }
    const bool known = PolarityKnown();
    const bool anyReversed = std::any_of(m.delayB, m.delayB + n, [](int p) { return p != 0; });
    polarityTitle_->SetText(Fitted(known ? kMsgPolarityTitle : kMsgNoPolarity));
    area_->SetVisible(known ? 1 : 0);
    // With no input measured inverted there is nothing to correct, so neither mode is offered.
    const bool choice = known && anyReversed;
    Offer(auto_, autoText_, choice);
    Offer(manual_, manualText_, choice);
    if (choice) {
        auto_->SetState(m.delayModeB ? 0 : 1);
        manual_->SetState(m.delayModeB ? 1 : 0);
    }
    // Refresh has to come first: ApplyPolarityMode skips marks that are not visible, and Refresh
    // is what shows them.
    Refresh(m);
    if (choice)
        ApplyPolarityMode(m);
}

// Manual correction lets the user mark the speakers measured inverted; otherwise the marks show
// the measurement.
void SpeakerSelectionMap::ApplyPolarityMode(const InputEq& m) {
    // Permissions from an earlier result or mode must not survive; automatic mode leaves them all
    // false.
    markable_.fill(false);
    const bool manual = PolarityKnown() && IsManualPolarity();
    const int n = InputCount(m);
    const int* codes = InputCodes(m);
    for (int i = 0; i < n; ++i) {
        const int b = codes[i] == kNoInput ? -1 : IndexOfSpeakerCode(SpeakerCodeAt(codes[i]));
        if (b < 0 || SpeakerCodeAt(codes[i]) < 0 || !marks_[static_cast<size_t>(b)]->IsVisible())
            continue;
        // Manual mode leaves the mark states as they are and only opens marks for clicking. If two
        // inputs share a speaker and only one is inverted, the mark stays open whichever comes
        // first. Going back to automatic overwrites the user's marks with the measurement.
        if (manual)
            markable_[static_cast<size_t>(b)] = markable_[static_cast<size_t>(b)] || m.delayB[i] != 0;
        else
            marks_[static_cast<size_t>(b)]->SetState(m.delayB[i] ? 1 : 0);
    }
}

void SpeakerSelectionMap::Refresh(const InputEq& m) {
    // The lock is released at the end only if this call returned non-zero.
    const int locked = host_.SetRedrawLock(1);
    const int n = InputCount(m);
    const int* codes = InputCodes(m);
    std::vector<int32_t> present;
    for (int i = 0; i < n; ++i)
        if (codes[i] != kNoInput && SpeakerCodeAt(codes[i]) >= 0)
            present.push_back(kit_.Id(kIcons + SpeakerCodeAt(codes[i])));
    icons_->HideAll();
    for (size_t i = 0; i < marks_.size(); ++i) {
        marks_[i]->SetVisible(0);
        numbers_[i]->SetVisible(0);
        numbers_[i]->SetTextColor(0);
    }
    // The arranging works on a copy, so the list used below keeps its contents. It must precede
    // the loop, since marks are placed from the icons' final rectangles.
    std::vector<int32_t> arranged = present;
    icons_->ArrangeGroups(arranged.data(), nullptr, static_cast<int>(arranged.size()));
    for (int32_t iconId : present)
        if (toolkit::ObjectCtrl* icon = icons_->ControlOfCode(iconId)) {
            icon->SetEnable(1);
            icon->SetState(0);
            icon->SetVisible(1);
            PlaceMarkBeside(*icon, iconId & 0xFF);
        }
    const bool known = PolarityKnown();
    for (int i = 0; i < n; ++i) {
        // Unused entries and codes without a speaker both end as -1 and show nothing.
        const int code = codes[i] == kNoInput ? -1 : SpeakerCodeAt(codes[i]);
        const int b = code < 0 ? -1 : IndexOfSpeakerCode(code);
        if (b < 0)
            continue;
        const auto k = static_cast<size_t>(b);
        // State 0 is normal, 1 inverted and 2 not known. The number shown is the input's place in
        // the table counted from 1, so entry 0 reads "1".
        marks_[k]->SetState(known ? (m.delayB[i] ? 1 : 0) : 2);
        marks_[k]->SetVisible(1);
        char text[16];
        std::snprintf(text, sizeof text, "%d", i + 1);
        numbers_[k]->SetText(Utf8ToUtf16(text));
        numbers_[k]->SetVisible(1);
    }
    if (locked)
        host_.SetRedrawLock(0);
}

// The input's mark 5 points beside its icon, centred on it; its number on the far side.
void SpeakerSelectionMap::PlaceMarkBeside(toolkit::ObjectCtrl& icon, int code) {
    const int b = IndexOfSpeakerCode(code);
    if (b < 0)
        return;
    toolkit::MultiStateCtrl* mark = marks_[static_cast<size_t>(b)];
    toolkit::TextLineCtrl* number = numbers_[static_cast<size_t>(b)];
    const plat::RectF r = icon.GetRect(0);
    const plat::SizeF ms = mark->GetSize(), ns = number->GetSize();
    const bool right = ButtonOnTheRight(code);
    // For an icon at x 100, 40 wide, with a mark 10 wide and a number 12 wide, the mark goes to
    // 145 and the number to 155 on the right, or to 85 and 73 on the left.
    const float mx = right ? r.x + r.width + 5 : r.x - 5 - ms.width;
    const float my = r.y + (r.height - ms.height) / 2;
    mark->Move(mx, my);
    number->Move(right ? mx + ms.width : mx - ns.width, my + (ms.height - ns.height) / 2);
}

} // namespace app
