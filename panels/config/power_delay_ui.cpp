/*
 * Keeps two delays in pending_ between the model and the screen. OnShow fills the copies from the
 * bank, OpenEditor and TakeText work on the copies alone, and Confirm puts them back into the bank
 * and sends both to the unit. Cancel only hides the panel, as the next OnShow overwrites whatever
 * was typed.
 */
#include "panels/config/power_delay_ui.h"

#include <algorithm>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "panels/config/typed_values.h"
#include "resources/gui_ids.h"

namespace panels {

PowerDelayUI::PowerDelayUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      edit_(Kit().Add<toolkit::EditboxCtrl>(ids::PowerDelay::ValueEdit)),
      values_{Kit().Add<toolkit::TextLineCtrl>(ids::PowerDelay::FirstDelay),
              Kit().Add<toolkit::TextLineCtrl>(ids::PowerDelay::SecondDelay)} {
    Kit().Click(
        ids::PowerDelay::FirstDelay, 1, [this](const app::ControlEvent&) { OpenEditor(0); },
        toolkit::kElementTextLine);
    Kit().Click(
        ids::PowerDelay::SecondDelay, 1, [this](const app::ControlEvent&) { OpenEditor(1); },
        toolkit::kElementTextLine);
    Kit().Text(ids::PowerDelay::ValueEdit, 1, [this](const app::ControlEvent& e) { TakeText(e.text); });
    Kit().TabOrder({ids::PowerDelay::FirstDelay, ids::PowerDelay::SecondDelay});
    Kit().Button(ids::PowerDelay::Ok, 1, [this](const app::ControlEvent&) { Confirm(); },
                 {.caption = ids::PowerDelay::OkCaption});
    Kit().Button(ids::PowerDelay::Cancel, 1, [this](const app::ControlEvent&) { Hide(); },
                 {.caption = ids::PowerDelay::CancelCaption});
    SetVisible(0);
}

// Every showing starts from the stored values: edits not confirmed are dropped.
void PowerDelayUI::OnShow() {
    const SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (!model || !model->bank)
        return;
    pending_[0] = model->bank->powerOnDelay1;
    pending_[1] = model->bank->powerOnDelay2;
    for (int k = 0; k < 2; ++k)
        values_[k]->SetText(FormatValue("%d", pending_[k]));
}

void PowerDelayUI::OpenEditor(int which) {
    // Opens with the pending value, so a second edit before OK continues from the first.
    const std::u16string text = FormatValue("%d", pending_[which]);
    edit_->ShowOver(1, text.c_str(), values_[which], 0);
}

void PowerDelayUI::TakeText(const char16_t* text) {
    if (!text || !*text)
        return;
    const toolkit::TextLineCtrl* target = edit_->GetTarget();
    // The box serves both texts; its target gives the index, and -1 means it belongs to neither
    // and the entry is dropped.
    const int which = target == values_[0] ? 0 : target == values_[1] ? 1 : -1;
    if (which < 0)
        return;
    // Clamped as a long before the cast, so a large number cannot overflow int: 70000 becomes
    // 60000, and a negative result becomes 0.
    pending_[which] = static_cast<int>(std::clamp<long>(LeadingInteger(text), 0, kMaxDelay));
    values_[which]->SetText(FormatValue("%d", pending_[which]));
}

void PowerDelayUI::Confirm() {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (model && model->bank) {
        MemoryBank& bank = *model->bank;
        bank.powerOnDelay1 = pending_[0];
        bank.powerOnDelay2 = pending_[1];
        // One write carries both delays, the first one at index 0.
        const int delays[2] = {bank.powerOnDelay1, bank.powerOnDelay2};
        app::unit::Write(*application_, app::unit::WritePowerDelay, delays);
    }
    // The panel closes even when there was no bank to store into.
    Hide();
}

} // namespace panels

namespace app {

toolkit::InterfaceCtrl* MakePowerDelay(Quenta2App* app, const PanelEntry& entry) {
    return new panels::PowerDelayUI(app, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
