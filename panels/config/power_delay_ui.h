#pragma once
// PowerDelayUI: the unit's two power delays. Unlike the other panels it edits copies and
// changes the model and the unit only when the user confirms with OK.

#include <cstdint>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"

namespace panels {

class PowerDelayUI : public app::BoundPanel<app::GenericChildUI> {
public:
    static constexpr int kMaxDelay = 60000;

    PowerDelayUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);

    void OnShow() override;

    int PendingFirst() const { return pending_[0]; }
    int PendingSecond() const { return pending_[1]; }

private:
    void OpenEditor(int which);
    void TakeText(const char16_t* text);
    void Confirm();

    toolkit::EditboxCtrl* edit_;
    toolkit::TextLineCtrl* values_[2];
    int pending_[2] = {};
};

} // namespace panels
