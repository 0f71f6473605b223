/*
 * Lets the user pick a measurement input and a microphone calibration, and passes the input on to
 * the engine host. A menu choice lands in pending_ and changes the label; the engine hears of it
 * in ApplyDevice, which runs on OK. Each time the panel opens, OnShow works out pending_ again
 * from the host's state. Driver choices carry their list position in the low byte of the menu id,
 * the fixed inputs have ids of their own. The calibration takes a separate path and acts at once,
 * without waiting for OK.
 */
#include "measure/asio_settings_ui.h"

#include <cmath>

#include "app/menus.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "measure/app_engine_host.h"
#include "measure/audio_engine_host.h"
#include "measure/gui_wait.h"
#include "platform/controls/file_dialog.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/views/objects_wnd.h"

namespace measure {

namespace {

// The stored device names of the two USB microphones, as the sound system describes them.
constexpr char kMtk1Device[] = "USB Audio Device";
// Compared letter for letter with the stored name, both blanks included.
// AudioEngineHost::DeviceKindOf repeats the two microphone names, and a name changed in one place
// alone would be taken for an ASIO driver there.
constexpr char kUmikDevice[] = "Umik-1  Gain: 18dB";

// Hardware ids of the devices offered only while plugged in.
constexpr char kTarvisHardwareId[] = "Vid_04D8&Pid_F82E";
constexpr char kMtk1HardwareId[] = "Vid_0D8C&Pid_0031";
constexpr char kUmikHardwareId[] = "Vid_2752&Pid_0007";

constexpr int kTooltipMoveSlack = 5; // pixels the pointer may wander and still count as resting
constexpr int kDeviceChangePauseMs = 200;
constexpr int kOpenLabel = 47;
constexpr int kMsgErrorLoadingFile = 10;

// The empty result for any other choice tells ShowDeviceLabel to look the name up in the engine's
// driver list.
std::u16string ChoiceName(int choice) {
    switch (choice) {
    case AsioSettingsUI::kMenuTarvis:
        return u"Corvane Tarvis";
    case AsioSettingsUI::kMenuPrimary:
        return u"Primary Sound Capture Driver";
    case AsioSettingsUI::kMenuMtk1:
        return u"Audiotec Fischer MTK1";
    case AsioSettingsUI::kMenuUmik:
        return u"miniDSP UMIK-1";
    default:
        return {};
    }
}

} // namespace

AsioSettingsUI::AsioSettingsUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId,
                               std::unique_ptr<device::UsbDeviceFinder> finder)
    : BoundPanel(application, panelId, closeId, dragId),
      deviceLabel_(Kit().Add<toolkit::TextLineCtrl>(ids::AsioSettings::DeviceLabel)),
      path_(Kit().Add<toolkit::TextLineCtrl>(ids::AsioSettings::CalibrationPath)),
      pathTooltip_(Kit().Add<toolkit::TextLineCtrl>(ids::AsioSettings::PathTooltip)),
      finder_(finder ? std::move(finder) : std::make_unique<device::UsbDeviceFinder>()),
      calibration_([this] { return ChooseFile(); },
                   [this] {
                       if (application_)
                           application_->ShowMessage(kMsgErrorLoadingFile, app::kIconWarning, 0);
                   },
                   [this](const std::string& path) { ShowPath(path); }) {
    Kit().Button(ids::AsioSettings::DeviceButton, 1, [this](const app::ControlEvent&) { ShowDeviceMenu(); },
                 {.caption = ids::AsioSettings::DeviceCaption});
    Kit().Button(ids::AsioSettings::Ok, 1,
                 [this](const app::ControlEvent&) {
                     // The device is switched before the panel closes, because Hide refreshes the
                     // analyzer and that should see the new input.
                     ApplyDevice();
                     Hide();
                 },
                 {.caption = ids::AsioSettings::OkCaption});
    Kit().Button(ids::AsioSettings::Cancel, 1, [this](const app::ControlEvent&) { Hide(); },
                 {.caption = ids::AsioSettings::CancelCaption});
    Kit().Button(ids::AsioSettings::LoadCalibration, 1,
                 [this](const app::ControlEvent&) { LoadMicCalibration(1); },
                 {.caption = ids::AsioSettings::LoadCaption});
    Kit().Button(ids::AsioSettings::ClearCalibration, 1,
                 [this](const app::ControlEvent&) { ClearMicCalibration(); },
                 {.caption = ids::AsioSettings::ClearCaption});
    // A device menu choice becomes the pending one; OK applies it.
    Kit().Command(kMenuFirst, 0x100, [this](const app::ControlEvent& e) {
        // The engine keeps its device until OK, so Cancel has nothing to undo.
        pending_ = e.id;
        ShowDeviceLabel();
    });
    pathTooltip_->SetVisible(0);
    Kit().Timer(kTooltipTimer, [this] { ShowTooltip(); });
    // Hidden until opened, whatever the description says.
    SetVisible(0);
}

AsioSettingsUI::~AsioSettingsUI() {
    if (IsTooltipArmed())
        pathTooltip_->SetVisible(0);
}

AudioEngineHost* AsioSettingsUI::Host() const {
    return EngineHostOf(application_);
}

void AsioSettingsUI::ShowPath(const std::string& path) {
    const std::u16string text = Utf8ToUtf16(path);
    path_->SetText(text);
    pathTooltip_->SetText(text);
}

void AsioSettingsUI::Show(float x, float y, void* extra, int32_t modal) {
    restart_ = extra ? *static_cast<const int*>(extra) : 0;
    GenericChildUI::Show(x, y, extra, modal);
}

MicCalibration& AsioSettingsUI::ReadCalibration() const {
    // The flag goes up before the load, so a call that comes back here during the load gets the
    // object as it stands. It also means that a load that failed is not tried again on each
    // access.
    if (!calibrationRead_) {
        calibrationRead_ = true;
        calibration_.LoadFromSettings();
    }
    return calibration_;
}

void AsioSettingsUI::OnShow() {
    ShowPath(ReadCalibration().Path());
    if (AudioEngineHost* host = Host()) {
        // The Tarvis entry needs both an open link and the selected driver. With the driver
        // selected but the link closed, the last branch takes its plain list position, and
        // ShowDeviceLabel still shows the product name.
        if (host->IsTarvisOpen() && host->IsTarvisSelected()) {
            pending_ = kMenuTarvis;
        } else if (host->IsDirectSoundSelected()) {
            const std::string& name = host->GetStoredDeviceName();
            pending_ = name == kMtk1Device ? kMenuMtk1 : name == kUmikDevice ? kMenuUmik : kMenuPrimary;
        } else {
            // List position 2 gives 0x9000 + 4 + 2 = 0x9006; the label and ApplyDevice take the
            // low byte 6 and subtract 4 to get 2 back. Positions up to 247 stay below the fixed
            // ids, which begin at 0x90FC.
            pending_ = 0x9000 + kAsioIdOffset + host->GetCurrentDeviceIndex();
        }
    }
    ShowDeviceLabel();
}

void AsioSettingsUI::ShowDeviceLabel() {
    std::u16string text = ChoiceName(pending_);
    if (text.empty()) {
        AudioEngineHost* host = Host();
        // Before any choice pending_ is -1, which gives 255 - 4 = 251. GetDeviceName answers a
        // position beyond its list with an empty string, so the label stays blank.
        const std::string name =
            host ? host->GetDeviceName((pending_ & 0xFF) - kAsioIdOffset) : std::string();
        text = name == kTarvisAsioDriver ? u"Corvane Tarvis" : Utf8ToUtf16(name);
    }
    deviceLabel_->SetText(text);
}

void AsioSettingsUI::Hide() {
    GenericChildUI::Hide();
    // The analyzer shows the input and microphone the panel may have changed.
    if (application_)
        if (auto* analyzer = application_->PanelService<app::AnalyzerService>(app::kAnalyzer))
            analyzer->Refresh();
}

void AsioSettingsUI::ShowDeviceMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kDeviceMenu, nullptr, &menu))
        return;
    // The marks are set while all four entries are still in the menu; entries of absent devices
    // are taken out afterwards.
    for (int id : {kMenuPrimary, kMenuTarvis, kMenuMtk1, kMenuUmik})
        menu.SetChecked(static_cast<uint32_t>(id), id == pending_);
    using plat::hid::DeviceClass;
    if (!finder_->IsPresent(DeviceClass::Hid, kTarvisHardwareId))
        menu.Remove(kMenuTarvis);
    if (!finder_->IsPresent(DeviceClass::Hid, kMtk1HardwareId))
        menu.Remove(kMenuMtk1);
    if (!finder_->IsPresent(DeviceClass::Usb, kUmikHardwareId))
        menu.Remove(kMenuUmik);
    if (AudioEngineHost* host = Host()) {
        const std::vector<AsioDriverEntry>& devices = host->GetDeviceList();
        for (size_t k = 0; k < devices.size(); ++k) {
            // This driver already has the fixed Tarvis entry. Skipping it leaves a gap in the ids
            // instead of moving them up, so each id still matches its position in the host's list.
            if (devices[k].name == kTarvisAsioDriver)
                continue;
            plat::MenuItem item;
            item.id = static_cast<uint32_t>(0x9000 + kAsioIdOffset + k);
            item.text = Utf8ToUtf16(devices[k].name);
            item.checked = static_cast<int>(item.id) == pending_;
            menu.InsertAt(kAsioIdOffset + k, std::move(item));
        }
    }
    const plat::RectF r = deviceLabel_->GetRect(1);
    // The menu opens at the label's lower edge and 5 units to its left, rounded up: a label at x =
    // 100.4 gives ceil(95.4) = 96.
    const auto x = static_cast<int32_t>(std::ceil(r.x - 5));
    const auto y = static_cast<int32_t>(std::ceil(r.y + r.height));
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, x, y, application_ ? application_->GetHwnd() : 0);
}

void AsioSettingsUI::ApplyDevice() {
    const plat::Hcursor previous = plat::SetCursor(application_ ? application_->Cursor(0) : 0);
    AudioEngineHost* host = Host();
    if (host && restart_) {
        // Speed and weighting are read back from the running analyzer, and StopAnalyzer removes
        // it. They have to be saved before that call to be there for the restart.
        savedSpeed_ = host->IsSlowSpeed();
        savedWeighting_ = host->GetWeighting();
        host->StopAnalyzer();
    }
    ServeMessagesFor(kDeviceChangePauseMs);
    if (host) {
        switch (pending_) {
        case kMenuTarvis:
            host->SelectAsioDriverByName(kTarvisAsioDriver, 1);
            break;
        case kMenuPrimary:
            host->SelectDirectSoundDevice({}, 1);
            break;
        case kMenuMtk1:
            host->SelectDirectSoundDevice(kMtk1Device, 1);
            break;
        case kMenuUmik:
            host->SelectDirectSoundDevice(kUmikDevice, 1);
            break;
        default:
            // With pending_ still at -1 the index is 251, which the host refuses when its list is
            // shorter, so OK without a choice leaves the device alone.
            host->SelectAsioDriverByIndex((pending_ & 0xFF) - kAsioIdOffset, 1);
            break;
        }
    }
    ServeMessagesFor(kDeviceChangePauseMs);
    // If the new device reported no usable rate, StartAnalyzer returns at once and the analyzer
    // stays off.
    if (host && restart_)
        host->StartAnalyzer(savedSpeed_, savedWeighting_);
    plat::SetCursor(previous);
}

void AsioSettingsUI::OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys,
                                 int32_t zero) {
    const plat::RectF r = path_->GetRect(0);
    const bool inside =
        path_->HasElement() && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    if (inside) {
        // Decides when the pointer rests. Coming from (0, 0), a move to (200, 50) only stores that
        // point; the next one to (202, 51) is under 5 pixels both ways and starts the 2000 ms
        // timer. While the timer runs, small moves change nothing, so they do not push the tooltip
        // back. Leaving the field stops the timer and hides the tooltip.
        if (std::abs(x - lastX_) >= kTooltipMoveSlack || std::abs(y - lastY_) >= kTooltipMoveSlack) {
            lastX_ = x;
            lastY_ = y;
        } else if (!IsTooltipArmed()) {
            lastX_ = x;
            lastY_ = y;
            Kit().StartTimer(kTooltipTimer, kTooltipDelayMs);
        }
        return;
    }
    Kit().StopTimer(kTooltipTimer);
    pathTooltip_->SetVisible(0);
    BoundPanel::OnMouseMove(view, x, y, keys, zero);
}

void AsioSettingsUI::ShowTooltip() {
    // Once stopped, the timer counts as unarmed, so a later small move can arm it again.
    Kit().StopTimer(kTooltipTimer);
    // The tooltip stays hidden while it takes its new size and place, so it does not jump in view.
    pathTooltip_->SetVisible(0);
    pathTooltip_->FitToText();
    const plat::RectF r = path_->GetRect(0);
    pathTooltip_->Move(r.x, r.y + r.height);
    pathTooltip_->SetVisible(1);
}

std::optional<std::string> AsioSettingsUI::ChooseFile() {
    plat::FileDialogRequest request;
    request.owner = application_ ? application_->GetHwnd() : 0;
    request.title = application_ ? Utf16ToUtf8(application_->LabelText(kOpenLabel)) : "Open";
    request.filterName = "Calibtration File (*.txt)";
    request.extension = ".txt";
    request.folderKind = "Calibration";
    // The unit's link waits while the dialog is open.
    device::DeviceProtocol* protocol = application_ ? application_->GetProtocol() : nullptr;
    const int paused = protocol ? protocol->SetPaused(1) : 0;
    std::optional<std::string> chosen = plat::RunFileDialog(request);
    // The link resumes only if SetPaused answered non-zero above. A cancelled dialog passes
    // through here too, so the link does not stay paused.
    if (protocol && paused)
        protocol->SetPaused(0);
    return chosen;
}

void AsioSettingsUI::LoadMicCalibration(int ask) {
    // A cancelled choice keeps the calibration there was.
    ReadCalibration().Load(ask != 0);
}

void AsioSettingsUI::ClearMicCalibration() {
    // Marked as read without reading: the stored file is not needed just to be cleared, and a
    // later ReadCalibration must not load over the cleared values.
    calibrationRead_ = true;
    calibration_.Clear();
}

} // namespace measure

namespace app {

toolkit::InterfaceCtrl* MakeAsioSettings(Quenta2App* application, const PanelEntry& entry) {
    return new measure::AsioSettingsUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
