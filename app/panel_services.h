#pragma once
// What the application object calls on its panels and wizard pages. A panel class implements
// the service of its kind next to its controller base; the application reaches a slot's panel
// through Quenta2App::PanelService<T>, which gives null while the slot is empty or holds a
// panel of another kind, so operations on absent panels are skipped. Every body here is empty:
// a panel overrides what it shows. Whatever the application needs of a panel goes through
// these services, never through a cast to the panel's class.
//
// The three shared services are virtual bases: the panel kit's bases implement them once
// (DockedPanelUI the overlay, BoundPanel the menu commands) for every service that names them.

#include <cstdint>
#include <string>

#include "platform/window/types.h"

class OutputChannel;

namespace app {

// Shared by every panel kind that has a busy cover (grey when busy, transparent in help mode).
class OverlayService {
public:
    virtual ~OverlayService() = default;
    virtual void SetOverlay(int busy) { (void)busy; }
    virtual void UpdateHelpHover(int32_t elementId) { (void)elementId; }
};

// Timer receivers; the application's timer routing calls them with the id and LPARAM unchanged.
class TimerService {
public:
    virtual ~TimerService() = default;
    virtual void OnTimer(uintptr_t timerId, plat::LParam lParam) { (void)timerId, (void)lParam; }
};

// Popup-menu commands: the application offers each command to its panels in slot order and
// the first that returns non-zero has taken it.
class PanelMenuService {
public:
    virtual ~PanelMenuService() = default;
    virtual int OnMenuCommand(uint32_t command) { return (void)command, 0; }
};

// The menu bar: its memory buttons follow the memory bank.
class MenuBarService : public virtual OverlayService, public virtual PanelMenuService {
public:
    virtual void UpdateMemoryButtons() {}
};

// The equaliser editor (the docked EqSettings frame and the floating EqEditor).
class EqPanelService : public virtual OverlayService,
                       public virtual TimerService,
                       public virtual PanelMenuService {
public:
    virtual void Refresh() {}
    virtual void RefreshCurves() {}
    virtual void RefreshBandValues(int which) { (void)which; }
    virtual void RefreshGainRange() {}
    virtual void RefreshBandButtons() {}
    virtual void RefreshPolarity() {}
    virtual void RefreshSwitchA() {}
    virtual void RefreshSwitchB() {}
    virtual void RefreshEqLink() {}
    virtual void RedrawChart() {}
    virtual void RecomputeAllCoefficients() {}
    // The next refresh rebuilds everything from the model.
    virtual void MarkForReload() {}
    // The floating editor opened beside the analyzer.
    virtual void SetBesideAnalyzer(int flag) { (void)flag; }
    virtual void HideModeControls(int unused) { (void)unused; }
    virtual void SetMultiSelect(int flag) { (void)flag; }
    virtual void ClearChannelSelection() {}
    virtual void RefreshSignalIndicators(const int* first13, const int* second13) {
        (void)first13, (void)second13;
    }
    virtual void ShowMasterVolume(double db) { (void)db; }
    virtual void ShowSecondLevel(double db) { (void)db; }
    virtual void HideHints() {}
    virtual void ResetToFlat() {}
    virtual void SetFrontsLink(int on) { (void)on; }
    virtual void ShowAt(float x, float y) { (void)x, (void)y; }
    virtual void PlaceAt(int mode, float x, float y) { (void)mode, (void)x, (void)y; }
    // Where the floating editor was put last: by the program over the main window or beside the
    // analyzer, or by the user with its title row.
    enum class Placement { OverMainWindow, BesideAnalyzer, ByUser };
    virtual Placement PlacedBy() const { return Placement::OverMainWindow; }
    virtual void Close() {}
    // One band of an automatic result into the curve shown.
    virtual void ApplyBandEdit(int band, double frequency, double gain, double q, int send) {
        (void)band, (void)frequency, (void)gain, (void)q, (void)send;
    }
    virtual void SetGraphicBandGain(int band, double gain) { (void)band, (void)gain; }
    virtual void SetParametricBand(int section, int enabled, int type, const double* frequency,
                                   const double* gain, const double* q) {
        (void)section, (void)enabled, (void)type, (void)frequency, (void)gain, (void)q;
    }
};

// The crossover panel (the docked FilterSettings frame and the floating FilterEditor).
class FilterPanelService : public virtual OverlayService,
                           public virtual TimerService,
                           public virtual PanelMenuService {
public:
    virtual void Refresh() {}
    virtual void RefreshChannel() {}
    virtual void RefreshOverview(int which) { (void)which; }
    virtual void RefreshDelayAndMemory() {}
    virtual void RefreshSwitchA() {}
    virtual void RefreshFirMode() {}
    virtual void RecomputeAllFilters() {}
    virtual void Redraw() {}
    virtual void SetMultiSelect(int flag) { (void)flag; }
    virtual void HideHints() {}
    virtual void ShowAt(float x, float y) { (void)x, (void)y; }
    // The next refresh redraws everything (the outputs may have changed beneath it).
    virtual void MarkNotRefreshed() {}
    // Designs the output's crossover of the memory and sends it to the unit.
    virtual void ApplyFilter(OutputChannel* output, int memory, int fir, int refresh) {
        (void)output, (void)memory, (void)fir, (void)refresh;
    }
    // Inverts the polarity of the output's crossover in the memory, and its linked partner's.
    virtual void ToggleInvert(OutputChannel* output, int memory) { (void)output, (void)memory; }
};

class CarMapService : public virtual OverlayService, public virtual TimerService {
public:
    virtual void Refresh() {}
    virtual void RefreshSpeakerSelection() {}
    virtual void RefreshMemoryButtons() {}
    virtual void RefreshMemory() {}
    virtual void RefreshPowerMode() {}
    virtual void RefreshBatteryVoltage() {}
};

class ChannelMapService : public virtual OverlayService {
public:
    virtual void Refresh() {}
    virtual void RefreshSelection() {}
    virtual void RefreshSwitchA() {}
    virtual void UpdateScrollRange() {}
    virtual void Redraw() {}
    virtual void SetMultiSelect(int flag) { (void)flag; }
};

class GainChannelService : public virtual OverlayService {
public:
    virtual void RefreshSwitches() {}
    virtual void ClearStripSelection() {}
    virtual void RefreshSignalIndicators(const int* first13, const int* second13) {
        (void)first13, (void)second13;
    }
};

class SourceSettingsService : public virtual OverlayService, public virtual PanelMenuService {
public:
    virtual void Refresh() {}
    virtual void RefreshColours() {}
};

// The three sensitivity panels (2, 12 and 6 inputs).
class SourceSensService : public virtual OverlayService {
public:
    virtual void RefreshSignalIndicators(const int* first, const int* second) { (void)first, (void)second; }
};

class GeneralSettingsService : public virtual OverlayService {
public:
    virtual void Refresh() {}
};

class DeviceInfoService : public virtual OverlayService {
public:
    virtual void Refresh() {}
};

class WaitbarService {
public:
    virtual ~WaitbarService() = default;
    // Without owner the bar hides.
    virtual int Show(int* owner, int style, int argument, const int* position) {
        return (void)owner, (void)style, (void)argument, (void)position, 0;
    }
    // Percent; only increases.
    virtual void SetProgress(double percent) { (void)percent; }
};

// The WiFi module panel: the module's reset once the user has confirmed it.
class WifiModuleService {
public:
    virtual ~WifiModuleService() = default;
    virtual void ResetModule() {}
};

// Floating panels whose only service is their timer or menu (dynamic EQ, automatic EQ, bass
// boost, automatic AUX, input analysis, measurement input settings, target-curve manager).
class FloatingPanelService : public virtual OverlayService,
                             public virtual TimerService,
                             public virtual PanelMenuService {
public:
    virtual void Refresh() {}
};

// The measurement input panel keeps the microphone calibration the analyzer subtracts.
class MeasurementInputService : public FloatingPanelService {
public:
    // The 31 values in dB, one per analyzer band; null when the panel has none.
    virtual const double* GetCalibration() const { return nullptr; }
};

class FlattenerService : public FloatingPanelService {
public:
    virtual void ClearDisplayMode() {}
    virtual void ResetLevel() {}
};

class AnalyzerService : public virtual OverlayService,
                        public virtual TimerService,
                        public virtual PanelMenuService {
public:
    virtual void Start(float x, float y) { (void)x, (void)y; }
    virtual void Stop() {}
    virtual void Refresh() {}
    virtual void RequestSolo() {}
    virtual void UpdateSoloButton() {}
    virtual void ApplySoloOutputs() {}
    // The target-curve choice (measure/target_curve_list.h): a curve by name after the editor
    // saved it, and deleting the current user curve once the user confirmed it.
    virtual void SelectTargetCurveByName(const std::string& name) { (void)name; }
    virtual void DeleteSelectedTargetCurve() {}
};

// The target-curve editor: the answers to its reset, revert and close questions.
class TargetCurveEditorService : public FloatingPanelService {
public:
    virtual void ResetBands() {}
    virtual void RevertBands() {}
    virtual void CloseAfterAnswer(int close, int save) { (void)close, (void)save; }
};

// Wizard pages with a calculation progress (timer 8192) or a timer of their own (4097).
class WizardPageService : public virtual TimerService {
public:
    virtual void OnProgressTimer(uintptr_t timerId, plat::LParam lParam) { (void)timerId, (void)lParam; }
    virtual void Finish(int failed) { (void)failed; }
    // The sensitivity result pages: the twelve inputs of both indicator arrays.
    virtual void RefreshSignalIndicators(const int* first, const int* second) { (void)first, (void)second; }
    // The option chosen on an information page (the flattener's); 0 for other pages.
    virtual int GetChoice() const { return 0; }
};

// The speaker pages: the wizard moves on past them once message 87 has been answered.
class SpeakerPageService {
public:
    virtual ~SpeakerPageService() = default;
    virtual void GoToNextPage() {}
};

// The welcome page takes the answer to its question about the Memory Overall.
class WelcomePageService {
public:
    virtual ~WelcomePageService() = default;
    virtual void OnAnswer(int answer) { (void)answer; }
};

// The link-bus page closes once its request to finalize the unit was answered.
class LinkBusPageService {
public:
    virtual ~LinkBusPageService() = default;
    virtual void CloseIfInSequence() {}
};

} // namespace app
