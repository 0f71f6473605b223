/*
 * Binds three value texts, a switch and one shared edit box to the chime block in the model's
 * bank. A click on a text opens the box over it with the stored value; the entry then reaches
 * TakeText, which tells from the box's target which field to change. Toggle and TakeText change
 * the model first and call Send last, so the unit gets the block as the model holds it. Settings
 * looks the block up again on every use, and its callers do nothing when it is null.
 */
#include "panels/config/gong_signal_ui.h"

#include <algorithm>
#include <cmath>

#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "model/spectrum.h"
#include "panels/config/typed_values.h"
#include "resources/gui_ids.h"

namespace panels {

namespace {

// Bounds in dB for a typed level: TakeText turns 5 into 0.0 and -120 into -96.0.
constexpr double kMinLevel = -96.0;
constexpr double kMaxLevel = 0.0;

} // namespace

GongSignalUI::GongSignalUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      edit_(Kit().Add<toolkit::EditboxCtrl>(ids::GongSignal::ValueEdit)),
      switch_(Kit().Add<toolkit::MultiStateCtrl>(ids::GongSignal::Switch)),
      firstTime_(Kit().Add<toolkit::TextLineCtrl>(ids::GongSignal::FirstTime)),
      secondTime_(Kit().Add<toolkit::TextLineCtrl>(ids::GongSignal::SecondTime)),
      level_(Kit().Add<toolkit::TextLineCtrl>(ids::GongSignal::Level)) {
    Kit().Click(ids::GongSignal::Switch, 1, [this](const app::ControlEvent&) { Toggle(); });
    // Each handler copies offset, since the loop variable is gone by the time a click arrives;
    // OpenEditor picks the field by it.
    for (int32_t offset : {ids::GongSignal::FirstTime, ids::GongSignal::SecondTime, ids::GongSignal::Level})
        Kit().Click(
            offset, 1, [this, offset](const app::ControlEvent&) { OpenEditor(offset); },
            toolkit::kElementTextLine);
    Kit().Text(ids::GongSignal::ValueEdit, 1, [this](const app::ControlEvent& e) { TakeText(e.text); });
    Kit().TabOrder({ids::GongSignal::FirstTime, ids::GongSignal::SecondTime, ids::GongSignal::Level});
    // Labels the language lacks leave the description's captions.
    if (application_) {
        const std::pair<int32_t, int> labels[] = {{ids::GongSignal::Title, 184},
                                                  {ids::GongSignal::SwitchCaption, 186},
                                                  {ids::GongSignal::FirstTimeCaption, 187},
                                                  {ids::GongSignal::SecondTimeCaption, 188},
                                                  {ids::GongSignal::LevelCaption, 102}};
        for (const auto& [offset, label] : labels) {
            const std::u16string text = application_->LabelText(label);
            // Blank covers an empty string as well as one made of spaces: both give npos.
            if (text.find_first_not_of(u' ') != std::u16string::npos)
                Kit().Add<toolkit::TextLineCtrl>(offset)->SetText(text);
        }
    }
    SetVisible(0);
}

GongSignalSettings* GongSignalUI::Settings() const {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    return model && model->bank ? &model->bank->gong : nullptr;
}

void GongSignalUI::OnShow() {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (!model || !model->bank)
        return;
    // With the master input of kind 2 the second optical switch on OPTICAL 2 takes the chime.
    const bool unavailable =
        model->sources[0] && model->sources[0]->inputMode == 2 && model->bank->autoAux.type == 2;
    // The stored block is left as it is. Hiding the texts takes away the way into the edit box,
    // and the disabled switch makes Toggle return early.
    if (unavailable) {
        switch_->SetEnable(0);
        for (toolkit::TextLineCtrl* text : {firstTime_, secondTime_, level_})
            text->SetVisible(0);
        return;
    }
    // Needed at every showing, because an earlier one may have disabled the switch.
    switch_->SetEnable(1);
    switch_->SetState(model->bank->gong.on ? 1 : 0);
    for (toolkit::TextLineCtrl* text : {firstTime_, secondTime_, level_})
        text->SetVisible(1);
    ShowValues();
}

void GongSignalUI::ShowValues() {
    const GongSignalSettings* gong = Settings();
    if (!gong)
        return;
    // The texts are formatted from the stored step counts, so after an entry they show the time
    // those steps amount to, which can differ from the digits typed.
    firstTime_->SetText(FormatValue("%.2f", StepsToMs(gong->byteA, gong->stepE)));
    secondTime_->SetText(FormatValue("%.2f", StepsToMs(gong->byteB, gong->stepF)));
    level_->SetText(FormatValue("%.1f", gong->level));
}

void GongSignalUI::Send() {
    if (GongSignalSettings* gong = Settings())
        app::unit::Write(*application_, app::unit::WriteGongSignal, gong);
}

void GongSignalUI::Toggle() {
    GongSignalSettings* gong = Settings();
    if (!gong || !switch_->IsEnabled())
        return;
    // Any non-zero flag counts as on: 0 becomes 1, everything else becomes 0.
    gong->on = gong->on == 0 ? 1 : 0;
    switch_->SetState(gong->on);
    Send();
}

void GongSignalUI::OpenEditor(int32_t offset) {
    const GongSignalSettings* gong = Settings();
    if (!gong)
        return;
    std::u16string text;
    if (offset == ids::GongSignal::FirstTime)
        text = FormatValue("%.2f", StepsToMs(gong->byteA, gong->stepE));
    else if (offset == ids::GongSignal::SecondTime)
        text = FormatValue("%.2f", StepsToMs(gong->byteB, gong->stepF));
    else
        text = FormatValue("%.1f", gong->level);
    // TakeText compares the box's target with the pointers kept by the constructor, so the control
    // passed here has to be the same object as firstTime_, secondTime_ or level_.
    edit_->ShowOver(1, text.c_str(), Kit().Add<toolkit::TextLineCtrl>(offset), 0);
}

void GongSignalUI::TakeText(const char16_t* text) {
    GongSignalSettings* gong = Settings();
    toolkit::TextLineCtrl* target = edit_->GetTarget();
    // An empty entry keeps the stored value and sends nothing.
    if (!gong || !text || !*text || !target)
        return;
    const double v = app::ParseValue(text);
    // Each time is converted with its own field's step length, stepE or stepF, the same one
    // ShowValues uses for the way back.
    if (target == firstTime_)
        gong->byteA = StepsForMs(v, gong->stepE, 5);
    else if (target == secondTime_)
        gong->byteB = StepsForMs(v, gong->stepF, 1);
    else if (target == level_)
        gong->level = std::clamp(v, kMinLevel, kMaxLevel);
    else
        return;
    ShowValues();
    Send();
}

} // namespace panels

namespace app {

toolkit::InterfaceCtrl* MakeGongSignal(Quenta2App* app, const PanelEntry& entry) {
    return new panels::GongSignalUI(app, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
