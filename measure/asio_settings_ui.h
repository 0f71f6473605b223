#pragma once
// AsioSettingsUI: the measurement input panel. The user picks the capture device for
// measurements from a menu of the sound system's primary capture device, the USB microphones
// that are plugged in and the engine's ASIO drivers; OK hands the choice to the engine host.
// The panel also holds the microphone calibration that the analyzer subtracts from its bands,
// and shows the calibration file's full path as a tooltip when the pointer rests on it.
// Its controls are the ids::AsioSettings offsets; the application reaches it through
// MeasurementInputService.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "device/usb_device_finder.h"
#include "measure/mic_calibration.h"

namespace measure {

class AudioEngineHost;

class AsioSettingsUI : public app::BoundPanel<app::GenericChildUI>, public app::MeasurementInputService {
public:
    // The tooltip's timer on the main window.
    static constexpr uintptr_t kTooltipTimer = 7936;
    static constexpr uint32_t kTooltipDelayMs = 2000;

    // Device menu commands; every one has 0x90 in bits 8-15 (the panel takes them all).
    static constexpr int kMenuFirst = 0x9000;
    static constexpr int kMenuPrimary = 0x90FC;
    static constexpr int kMenuMtk1 = 0x90FD;
    static constexpr int kMenuUmik = 0x90FE;
    static constexpr int kMenuTarvis = 0x90FF;
    static constexpr int kAsioIdOffset = 4; // the ASIO driver at list position k is 0x9000 + 4 + k
    static constexpr int32_t kDeviceMenu = 175;

    // finder: where the USB microphones are looked for; null: the machine's devices.
    AsioSettingsUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId,
                   std::unique_ptr<device::UsbDeviceFinder> finder = nullptr);
    ~AsioSettingsUI() override;

    // extra: an int, non-zero to stop the analyzer around a device change and restart it.
    void Show(float x, float y, void* extra, int32_t modal) override;
    void Hide() override;
    void OnShow() override;
    void OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys, int32_t zero) override;

    // ask: let the user choose the file first (cancelling changes nothing).
    void LoadMicCalibration(int ask);
    void ClearMicCalibration();
    void ApplyDevice();
    void ShowDeviceMenu();
    void ShowDeviceLabel();

    // The 31 calibration values in dB, one per analyzer band.
    const double* GetCalibration() const override { return ReadCalibration().Values().data(); }
    const std::string& CalibrationPath() const { return ReadCalibration().Path(); }
    int PendingChoice() const { return pending_; }
    int RestartFlag() const { return restart_; }
    int IsTooltipArmed() const { return Kit().TimerRunning(kTooltipTimer) ? 1 : 0; }

private:
    AudioEngineHost* Host() const;
    // The tooltip's timer: the full path under the field.
    void ShowTooltip();
    void ShowPath(const std::string& path);
    std::optional<std::string> ChooseFile();
    // The calibration, read from its setting on first use: the file is not read before the
    // main window shows.
    MicCalibration& ReadCalibration() const;

    toolkit::TextLineCtrl* deviceLabel_;
    toolkit::TextLineCtrl* path_;
    toolkit::TextLineCtrl* pathTooltip_;
    std::unique_ptr<device::UsbDeviceFinder> finder_;
    mutable MicCalibration calibration_;
    mutable bool calibrationRead_ = false;
    int pending_ = -1;
    int restart_ = 0;
    int savedSpeed_ = 0;
    int savedWeighting_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
};

} // namespace measure
