// The firmware update as the user walks through it: the file dialog, the question whether the
// unit's settings are stored first, the precautions, then the file check and the sending
// (firmware_update.cpp); and the WiFi module's firmware, sent in pieces.
#include "app/file_message.h"
#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"

#include "base/file_read.h"
#include "device/wifi_module.h"
#include "platform/controls/file_dialog.h"

namespace app {
namespace {

constexpr size_t kWifiPiece = 32768;
// Far beyond the module's flash; a larger file is no module firmware.
constexpr size_t kMaxWifiFirmwareBytes = size_t{16} << 20;
constexpr int kCodeUnreadable = 10;

} // namespace

void Quenta2App::UpdateFirmware(int fromConnect, int askFinalize) {
    plat::FileDialogRequest request;
    request.owner = GetHwnd();
    request.title = "Open firmware";
    request.filterName = "Load File (*.bin)";
    request.extension = ".bin";
    request.folderKind = "Firmware";
    // The status poll stays away while the dialog is open.
    const int pausedHere = protocol_->SetPaused(1);
    std::optional<std::string> chosen = plat::RunFileDialog(request);
    if (pausedHere)
        protocol_->SetPaused(0);
    if (!chosen) {
        // Started by the connection's "firmware outdated" question: no update, no link.
        if (fromConnect)
            protocol_->Disconnect(1);
        return;
    }
    pendingFirmwarePath_ = *chosen;
    pendingFirmwareFromConnect_ = fromConnect;
    if (!askFinalize || protocol_->AreSettingsStored()) {
        OnAnswerFinalizeBeforeUpdate(kAnswerNo, 0);
        return;
    }
    ShowMessage(72, kIconWarning, kButtonsYesNoCancel, MessageText(72));
}

void Quenta2App::OnAnswerFinalizeBeforeUpdate(int answer, int remember) {
    (void)remember;
    if (answer == kAnswerYes) {
        if (unit::Send(*this, unit::StoreSettings) != 0) {
            pendingFirmwarePath_.clear();
            return;
        }
    } else if (answer != kAnswerNo) {
        pendingFirmwarePath_.clear();
        return;
    }
    ShowMessage(29, kIconWarning, kButtonsOkCancel, MessageText(29));
}

void Quenta2App::OnAnswerStartUpdate(int answer, int remember) {
    (void)remember;
    std::string path;
    path.swap(pendingFirmwarePath_);
    if (answer != kAnswerOk) {
        if (pendingFirmwareFromConnect_)
            protocol_->Disconnect(1);
        return;
    }
    if (!path.empty())
        StartFirmwareUpdate(path, pendingFirmwareFromConnect_);
}

int Quenta2App::SendWifiModuleFirmware(const std::string& path) {
    std::vector<uint8_t> file;
    if (const int error = ReadRegularFile(path, kMaxWifiFirmwareBytes, &file)) {
        ShowMessage(10, kIconError, kButtonsOk, FileMessageText(*this, 10, path, FileErrorText(error)));
        return kCodeUnreadable;
    }
    SetBusy(1, 2, 0);
    device::WifiModuleCommands wifi(protocol_->Session(), protocol_->Socket());
    // The first piece carries the remainder, every further one a full piece.
    const size_t pieces = (file.size() + kWifiPiece - 1) / kWifiPiece;
    int result = 0;
    size_t at = 0;
    for (size_t i = 0; i < pieces; ++i) {
        const size_t length = i == 0 && file.size() % kWifiPiece ? file.size() % kWifiPiece : kWifiPiece;
        result = wifi.WriteFirmwareBlock(i == 0, static_cast<uint16_t>(pieces - i - 1), file.data() + at,
                                         static_cast<uint16_t>(length));
        at += length;
        // A piece the module refused leaves its image broken: the rest would not mend it, and
        // a later success must not hide the failure.
        if (result != 0)
            break;
    }
    SetBusy(0, 0, 0);
    return result;
}

} // namespace app
