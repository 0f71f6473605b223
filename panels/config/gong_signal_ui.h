#pragma once
// GongSignalUI: the chime panel. It edits the unit's automatic chime (on flag, two times kept
// in steps of 256 samples and shown in milliseconds, and a level in dB), one block shared by
// all memories, and sends the block to the unit at every change.

#include <cstdint>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"

struct GongSignalSettings;

namespace panels {

class GongSignalUI : public app::BoundPanel<app::GenericChildUI> {
public:
    GongSignalUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);

    void OnShow() override;

private:
    GongSignalSettings* Settings() const;
    void Toggle();
    void OpenEditor(int32_t offset);
    void TakeText(const char16_t* text);
    void ShowValues();
    void Send();

    toolkit::EditboxCtrl* edit_;
    toolkit::MultiStateCtrl* switch_;
    toolkit::TextLineCtrl* firstTime_;
    toolkit::TextLineCtrl* secondTime_;
    toolkit::TextLineCtrl* level_;
};

} // namespace panels
