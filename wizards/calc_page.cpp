/*
 * Runs a unit job behind a wizard page, and holds the helpers for wrapped text, car icons and
 * error codes that such pages share. OnEnter starts the job and then the progress timer, and from
 * there the running timer is the mark that a job is open: without it Animate does nothing, and
 * neither does Finish while a unit is connected. Finish passes through the derived page's
 * ReadResults and ends in ShowDone or ShowError, which turn Next on or off. Leaving the page stops
 * the timer, so a result that comes in later is dropped.
 */
#include "wizards/calc_page.h"

#include "app/unit_commands.h"

#include "base/utf16.h"
#include "platform/window/window.h"
#include "toolkit/views/objects_wnd.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace app::wizard {

// Every calculation page's frame has the bars, the instruction and the status at these offsets.

InputEq& Master(Quenta2App& app) {
    // The model must already hold at least one source, because element 0 is dereferenced here.
    return *app.GetModel()->configSources[0];
}

bool Connected(Quenta2App& app) {
    return app.GetSwMode() != 0;
}

bool AnalysisMode(Quenta2App& app) {
    return app.WizardOptions()[kWizardPassThrough] != 0;
}

// Existing line breaks are kept and each line between them is folded separately. With lineLength
// 8, "input level check" becomes "input", "level" and "check". lineLength must be above zero, or a
// cut might take nothing off the line and the loop would not end.
std::u16string Wrapped(const std::u16string& text, size_t lineLength) {
    std::u16string out;
    size_t lineStart = 0;
    // The index runs one past the last character so that the end of the text closes the last line
    // just as a newline does.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\n')
            continue;
        std::u16string_view line(text.data() + lineStart, i - lineStart);
        while (line.size() > lineLength) {
            // The search includes index lineLength itself, so a word ending exactly at the limit
            // still fits. A line without a usable space is cut hard at the limit.
            size_t cut = line.rfind(u' ', lineLength);
            if (cut == std::u16string_view::npos || cut == 0)
                cut = lineLength;
            out.append(line.substr(0, cut));
            out.push_back(u'\n');
            // The space at the cut is dropped, since the line break takes its place.
            line.remove_prefix(std::min(line.size(), cut + (line[cut] == u' ' ? 1 : 0)));
        }
        out.append(line);
        if (i < text.size())
            out.push_back(u'\n');
        lineStart = i + 1;
    }
    return out;
}

// The results are fractions of the page, so they hold at any drawing scale: 417 on a page 800 wide
// at scale 1 gives 0.521, and so does 1200 wide at scale 1.5. A page without a size yet counts as
// 800 x 520.
void CarAnchors(plat::SizeF page, float scale, plat::PointF anchors[8]) {
    // In design units of an 800 x 520 page.
    constexpr plat::PointF kDesign[8] = {{417, 180}, {611, 180}, {417, 306}, {611, 306},
                                         {514, 80},  {514, 420}, {417, 380}, {611, 380}};
    const float w = page.width > 0 ? page.width : 800, h = page.height > 0 ? page.height : 520;
    for (int g = 0; g < 8; ++g)
        anchors[g] = {kDesign[g].x * scale / w, kDesign[g].y * scale / h};
}

std::unique_ptr<SpeakerIconMap> MakeCarIcons(KitPage& page, const plat::PointF anchors[8]) {
    PanelKit& kit = page.Kit();
    // The map asks for controls by full id while the kit adds them by offset, hence the
    // subtraction. The lambda holds a reference to the page's kit and must not be called once the
    // page is gone.
    return std::make_unique<SpeakerIconMap>(kit.Id(0x100), &page, anchors, [&kit](int32_t id) {
        return kit.Add<toolkit::MultiStateCtrl>(id - kit.Base());
    });
}

void ShowOutputIcons(KitPage& page, const SetupModel& model, SpeakerIconMap& icons) {
    std::vector<int32_t> ids;
    for (const auto& output : model.configOutputs) {
        // Used outputs come first in the list, so the first unused one ends it.
        if (!output->used)
            break;
        ids.push_back(page.Kit().Id(0x100) + ((output->group + output->role) & 0xFF));
    }
    icons.ArrangeGroups(ids.data(), nullptr, static_cast<int>(ids.size()));
    for (int32_t id : ids)
        if (toolkit::ObjectCtrl* icon = icons.ControlOfCode(id)) {
            icon->SetEnable(1);
            icon->SetState(1);
            icon->SetVisible(1);
        }
}

// The code is cut to 16 bits and padded to two digits: 5 shows as 0x05 and -1 as 0xFFFF.
std::u16string WithCode(const std::u16string& text, int code) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "\n[CODE 0x%02X]", static_cast<unsigned>(code) & 0xFFFFu);
    return text + Utf8ToUtf16(tail);
}

CalcPage::CalcPage(Quenta2App* application, const PageEntry& entry, unit::Code jobCode, int instruction)
    : KitPage(application, entry.id, entry.step, entry.back, entry.next), jobCode_(jobCode),
      instruction_(instruction) {
    bars_[0] = Kit().Add<toolkit::PrgBarCtrl>(ids::WizardSensitivityCalc::Bar1);
    bars_[1] = Kit().Add<toolkit::PrgBarCtrl>(ids::WizardSensitivityCalc::Bar2);
    instructionText_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSensitivityCalc::Instruction);
    status_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSensitivityCalc::Status);
    for (toolkit::PrgBarCtrl* bar : bars_)
        bar->SetRange(0, 100);
    // A virtual call would not reach a derived page from this constructor, so the plain argument
    // is used here; OnOpen asks InstructionMessage.
    instructionText_->SetText(Wrapped(application->MessageText(instruction)));
    status_->SetText(application->LabelText(kLabelWait));
    Kit().Timer(kProgressTimer, [this] { Animate(); });
}

CalcPage::~CalcPage() = default;

void CalcPage::OnOpen() {
    bars_[0]->SetValue(0);
    bars_[0]->SetVisible(1);
    bars_[1]->SetVisible(0);
    instructionText_->SetText(Wrapped(application_->MessageText(InstructionMessage())));
}

void CalcPage::ResetProgress() {
    toggle_ = 1;
    progress_ = 0.0;
    animated_ = 0;
}

void CalcPage::ShowWaiting() {
    EnableNext(0);
    // An earlier ShowError may have left the error colour on the status line.
    if (const toolkit::TextLineProps* props = status_->GetProps())
        status_->SetTextColor(props->textColor);
    status_->SetText(application_->LabelText(kLabelWait));
    status_->SetVisible(1);
}

void CalcPage::OnEnter() {
    KitPage::OnEnter();
    ResetProgress();
    ShowWaiting();
    if (!Connected(*application_)) {
        // Nothing to measure: the page completes with what the wizard copy holds.
        Finish(0);
        return;
    }
    if (StartJob() != 0) {
        ShowStartRefused();
        return;
    }
    // Started last, after the job was accepted: a refused job leaves the timer off, and Finish
    // then ignores any report.
    Kit().StartTimer(kProgressTimer, kProgressPeriodMs);
}

int CalcPage::StartJob() {
    return unit::Send(*application_, jobCode_);
}

void CalcPage::OnProgressTimer(uintptr_t timerId, plat::LParam) {
    Kit().OnTimer(timerId);
}

void CalcPage::Animate() {
    // The pages share the timer's id: a tick while this page runs none is another's.
    if (!TimerRunning())
        return;
    // The value is drawn before it grows, so a bar takes 21 ticks from 0 to 100, about 2.1
    // seconds, before the other bar takes over.
    bars_[animated_]->SetValue(progress_);
    progress_ += 5.0;
    if (progress_ > 100.0) {
        progress_ = 0.0;
        bars_[animated_]->SetVisible(0);
        toggle_ = !toggle_;
        animated_ = 1 - animated_;
        bars_[animated_]->SetValue(0);
        bars_[animated_]->SetVisible(1);
    }
}

void CalcPage::StopTimer() {
    Kit().StopTimer(kProgressTimer);
}

void CalcPage::ShowFull() {
    // Either bar may have been the moving one, so the first is shown full and the second hidden.
    bars_[0]->SetValue(100);
    bars_[0]->SetVisible(1);
    bars_[1]->SetVisible(0);
}

void CalcPage::ShowDone() {
    if (const toolkit::TextLineProps* props = status_->GetProps())
        status_->SetTextColor(props->textColor);
    status_->SetText(application_->LabelText(kLabelGoOn));
    EnableNext(1);
}

void CalcPage::ShowError(const std::u16string& text) {
    status_->SetTextColor(kErrorColour);
    status_->SetText(text);
    status_->SetVisible(1);
    EnableNext(0);
}

void CalcPage::ShowStartRefused() {
    StopTimer();
    bars_[0]->SetValue(0);
    bars_[1]->SetVisible(0);
    ShowWaiting();
}

// failed is passed on as it is, because each page decides what it means: the levels page stops on
// it, the delay page ignores it. Offline there is no timer, so the call from OnEnter gets past the
// check below.
void CalcPage::Finish(int failed) {
    // A job this page did not start, or one already finished.
    if (Connected(*application_) && !TimerRunning())
        return;
    std::u16string error;
    const bool ok = ReadResults(failed, &error);
    StopTimer();
    ShowFull();
    if (ok)
        ShowDone();
    else
        ShowError(error);
}

} // namespace app::wizard
