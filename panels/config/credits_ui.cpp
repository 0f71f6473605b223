#include "panels/config/credits_ui.h"

#include <array>

#include "app/quenta2_app.h"
#include "panels/config/typed_values.h"
#include "resources/gui_ids.h"

namespace panels {

CreditsUI::CreditsUI(app::Quenta2App* application, int32_t panelId)
    : BoundPanel(application, panelId, -1, -1) {
    toolkit::TextLineCtrl* version = Kit().Add<toolkit::TextLineCtrl>(ids::Credits::Version);
    if (application_) {
        const std::array<int, 4> v = application_->GetProgramVersion();
        char text[48];
        std::snprintf(text, sizeof text, "ver. %d.%d", v[0], v[1]);
        version->SetText(Utf8ToUtf16(text));
    }
    // The whole panel is a button (the application routes only its panels' controls' events):
    // any button event on it closes it, the press already.
    const app::ButtonOptions closes{.accept = [this](const app::ControlEvent&) {
        Hide();
        return false;
    }};
    Kit().Button(
        ids::Credits::CloseArea, 1, [](const app::ControlEvent&) {}, closes);
    Kit().Button(
        ids::Credits::Version, 1, [](const app::ControlEvent&) {}, closes);
    SetVisible(0);
}

// Another panel took an event: the credits step aside without Hide's bookkeeping.
void CreditsUI::OnOtherPanelEvent() {
    if (!IsVisible())
        return;
    if (application_)
        application_->EnableMainWindow(1);
    SetVisible(0);
}

} // namespace panels

namespace app {

toolkit::InterfaceCtrl* MakeCredits(Quenta2App* app, const PanelEntry& entry) {
    return new panels::CreditsUI(app, entry.id);
}

} // namespace app
