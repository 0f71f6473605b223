#pragma once
// WiFiModuleUI: the settings of the unit's WiFi module: its firmware version, the network it
// opens (a name always beginning "DIRECT-GO", an 8-character key) and two further texts. From
// it the user connects over the module's network or drops that link, sends changed settings
// and makes the module apply them, resets the module and updates its firmware. It edits a
// copy of the model's record and writes changed fields back on Apply or OK.
//
// The key is a secret: its box hides what is typed and the panel shows it masked.

#include <cstdint>
#include <string>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "model/setup/wifi_module_settings.h"

namespace panels {

class WiFiModuleUI : public app::BoundPanel<app::GenericChildUI>, public app::WifiModuleService {
public:
    static constexpr int kMessageKeyLength = 110;
    static constexpr int kMessageResetQuestion = 115;
    static constexpr int kMessageModuleChanged = 116;

    WiFiModuleUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);

    void Show(float x, float y, void* extra, int32_t modal) override;
    void OnShow() override;
    int ApplySettings();
    void ResetModule() override;
    void FinishModuleChange(int hide);

    const WifiModuleSettings& Copy() const { return copy_; }

private:
    bool Present() const;
    void OpenText(toolkit::TextLineCtrl* line, const std::u16string& text);
    void OpenName();
    void OpenKey();
    void TakeFreeText(const char16_t* text);
    void TakeName(const char16_t* text);
    void TakeKey(const char16_t* text);
    void ToggleLink();
    void UpdateFirmware();

    toolkit::EditboxCtrl* nameEdit_;
    toolkit::EditboxCtrl* textEdit_;
    toolkit::EditboxCtrl* keyEdit_;
    toolkit::MultiStateCtrl* connect_;
    toolkit::MultiStateCtrl* firmware_;
    toolkit::MultiStateCtrl* reset_;
    toolkit::TextLineCtrl* connectCaption_;
    toolkit::TextLineCtrl* version_;
    toolkit::TextLineCtrl* name_;
    toolkit::TextLineCtrl* nameTarget_;
    toolkit::TextLineCtrl* key_;
    toolkit::TextLineCtrl* textA_;
    toolkit::TextLineCtrl* textB_;
    WifiModuleSettings copy_{};
};

} // namespace panels
