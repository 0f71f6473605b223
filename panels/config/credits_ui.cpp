#include "panels/config/credits_ui.h"

#include <array>

#include "app/quenta2_app.h"
#include "panels/config/typed_values.h"
#include "resources/gui_ids.h"

namespace panels {

CreditsUI::CreditsUI(app::Quenta2App* application, int32_t panelId)
    : BoundPanel(application, panelId, -1, -1) {
    if (application_) {
        const std::array<int, 4> version = application_->GetProgramVersion();
        char text[48];
        std::snprintf(text, sizeof text, "ver. %d.%d", version[0], version[1]);
        Kit().Add<toolkit::TextLineCtrl>(ids::Credits::Version)->SetText(Utf8ToUtf16(text));
    }
    // The whole panel is a button: the application routes only its panels' controls' events.
    Kit().Add<toolkit::MultiStateCtrl>(ids::Credits::CloseArea);
    SetVisible(0);
}

// The press closes it, not the release.
void CreditsUI::OnButton(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    Hide();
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
