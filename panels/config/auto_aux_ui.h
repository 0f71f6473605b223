#pragma once
// AutoAuxUI: the automatic input switch panel. It edits the switch to a secondary source
// (AUX, OPTICAL 1 or OPTICAL 2) with its threshold and times, the auto gain, the tone, and on
// newer units a second switch for an optical input. All of it is one block shared by every
// memory, sent to the unit whole at every change.

#include <cstdint>
#include <string>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"

struct AutoAuxSettings;
struct SetupModel;

namespace plat {
struct Menu;
}

namespace panels {

class AutoAuxUI : public app::BoundPanel<app::GenericChildUI> {
public:
    AutoAuxUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);

    void OnShow() override;

    // The tone frequency of a tone menu command; below the menu 14000 Hz, above it 22000 Hz.
    static int ToneFrequencyForItem(uint32_t command);
    // The optical menu's name of a mode: the source it takes, or "Disabled" for none.
    std::u16string OpticalModeName(int mode) const;
    // The remembered tone gain the tone-on button restores (dB).
    double RememberedToneGain() const { return toneGain_; }

private:
    SetupModel* Model() const;
    AutoAuxSettings* Settings() const;
    bool SourceUsable(int source) const;
    bool MasterKind2() const;
    std::u16string SourceName(int source) const;
    // A label of the language, or the text the description stands in with while it has none.
    std::u16string Label(int label, const char16_t* fallback) const;
    bool FirmwareHas(int feature) const;

    void ToggleEnable();
    void ToggleAutoGain();
    void ToggleThirdFlag();
    void ToneOn();
    void ToneOff();
    void ToggleOptical();
    void OpenEditor(toolkit::TextLineCtrl* line, std::u16string (*shown)(const AutoAuxSettings&));
    void TakeText(const char16_t* text);
    void ChooseSource(uint32_t command);
    void ChooseTone(uint32_t command);
    void ChooseOptical(uint32_t command);
    void ShowSourceMenu();
    void ShowToneMenu();
    void ShowOpticalMenu();
    // Opens the popup menu below the anchor text, as the panel's menus open.
    void TrackBelow(const plat::Menu& menu, toolkit::TextLineCtrl* anchor);
    void ShowEnable(bool enabled);
    void ShowThirdFlag();
    void ShowToneGain(bool on, double db);
    void ShowOpticalValues();
    void Send();

    toolkit::EditboxCtrl* edit_;
    toolkit::MultiStateCtrl* enable_;
    toolkit::MultiStateCtrl* autoGain_;
    toolkit::MultiStateCtrl* thirdFlag_;
    toolkit::MultiStateCtrl* toneOn_;
    toolkit::MultiStateCtrl* toneOff_;
    toolkit::MultiStateCtrl* opticalToggle_;
    toolkit::MultiStateCtrl* opticalMenu_;
    toolkit::MultiStateCtrl* opticalMark_;
    toolkit::TextLineCtrl* sourceName_;
    toolkit::TextLineCtrl* threshold_;
    toolkit::TextLineCtrl* attack_;
    toolkit::TextLineCtrl* release_;
    toolkit::TextLineCtrl* toneGainText_;
    toolkit::TextLineCtrl* toneFrequency_;
    toolkit::TextLineCtrl* opticalName_;
    toolkit::TextLineCtrl* opticalThreshold_;
    toolkit::TextLineCtrl* opticalAttack_;
    toolkit::TextLineCtrl* opticalRelease_;
    double toneGain_ = -40.0;
};

} // namespace panels
