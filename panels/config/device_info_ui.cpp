/*
 * Shows the attached unit's versions, serial number and connection state on four text lines. Two
 * sets of four text controls exist, and the unit's firmware type decides which set is filled while
 * the other is hidden. The constructor fetches and blanks both sets; after that Refresh rebuilds
 * the whole display from what the application and the protocol objects report. No earlier result
 * is kept, so each full pass starts by clearing the lines and then fills those that the current
 * mode and link state have data for.
 */
#include "panels/config/device_info_ui.h"

#include <array>
#include <cstdio>

#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "device/protocol/device_protocol.h"
#include "resources/gui_ids.h"

namespace panels {

namespace {

// These ids go to the application's LabelText, which supplies the wording; the version prefixes
// and the punctuation are fixed in this code.
constexpr int kLabelProduct = 1;
constexpr int kLabelOffline = 18;
constexpr int kLabelDisconnected = 19;
constexpr int kLabelConnected = 20;
constexpr int kLabelSerial = 21;
constexpr int kLabelSerialLeft = 22;
constexpr int kLabelSerialRight = 23;
constexpr int kLabelNoRemote = 24;
constexpr int kLabelTwin = 26;
constexpr int kLabelCommunicationError = 69;

std::u16string Version(const char* prefix, const std::array<int, 4>& v) {
    char text[96];
    std::snprintf(text, sizeof text, "%s v. %d.%d.%d.%d", prefix, v[0], v[1], v[2], v[3]);
    return Utf8ToUtf16(text);
}

// Uses the first two parts and pads the second to two digits, so {1, 5} reads "Vemo v. 1.05" and
// {1, 12} reads "Vemo v. 1.12".
std::u16string RemoteVersion(const std::array<int, 4>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "Vemo v. %d.%02d", v[0], v[1]);
    return Utf8ToUtf16(text);
}

// "label: serial"; the serial number is the unit's 8-bit text.
std::u16string Serial(const std::u16string& label, const char* serial) {
    // A null serial number leaves the label and colon with nothing after them; a null pointer must
    // not reach the text conversion.
    return label + u": " + Utf8ToUtf16(serial ? serial : "");
}

} // namespace

// Both sets of lines are fetched here because the firmware type that picks one is read later, in
// Refresh.
DeviceInfoUI::DeviceInfoUI(app::Quenta2App* application, int32_t panelId)
    : DockedPanelUI(application, panelId, {u"0000000000000205"}),
      iir_{Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::IirLine1),
           Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::IirLine2),
           Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::IirLine3),
           Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::IirLine4)},
      fir_{Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::FirLine1),
           Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::FirLine2),
           Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::FirLine3),
           Kit().Add<toolkit::TextLineCtrl>(ids::DeviceInfo::FirLine4)},
      variant_(Kit().Add<toolkit::MultiStateCtrl>(ids::DeviceInfo::Variant)),
      firmwareKind_(Kit().Add<toolkit::MultiStateCtrl>(ids::DeviceInfo::FirmwareKind)) {
    for (int k = 0; k < 4; ++k) {
        iir_[k]->SetText(u" ");
        fir_[k]->SetText(u" ");
    }
}

void DeviceInfoUI::Refresh() {
    if (!app_)
        return;
    device::DeviceProtocol* unit = app_->GetProtocol(-1);
    if (!unit)
        return;
    const int swMode = app_->GetSwMode();
    const bool fir = unit->GetFirmwareType() == 2;
    firmwareKind_->SetState(fir ? 1 : 0);
    // The conditional operator binds last, so the whole && expression is its condition: the mark
    // needs a nonzero option level and either mode 0 or a connected unit.
    variant_->SetVisible((swMode == 0 || unit->IsConnected()) && unit->GetOptionLevel() != 0 ? 1 : 0);

    // The chosen set is blanked before anything is written, so the early returns below leave empty
    // lines and not text from the previous refresh.
    toolkit::TextLineCtrl* const* lines = fir ? fir_ : iir_;
    for (int k = 0; k < 4; ++k) {
        (fir ? iir_ : fir_)[k]->SetVisible(0);
        lines[k]->SetVisible(1);
        lines[k]->SetText(u" ");
    }
    const auto label = [this](int id) { return app_->LabelText(id); };
    const std::u16string state = label(kLabelProduct) + u" " + label(kLabelConnected) + u".";

    // Mode 0 takes this path even with a connected unit. Mode 2 leaves the first line blank where
    // the others show the offline label; lines two and three stay blank.
    if (swMode == 0 || !unit->IsConnected()) {
        lines[0]->SetText(swMode == 2 ? std::u16string(u" ") : label(kLabelOffline));
        lines[3]->SetText(label(kLabelProduct) + u" " + label(kLabelDisconnected) + u".");
        return;
    }
    switch (swMode) {
    case 1:
        lines[0]->SetText(Version("FW", unit->GetVersion()));
        // With the link lost the version stays on the first line and the error takes the second;
        // the serial number and the connected state are left out.
        if (app_->IsLinkLost()) {
            lines[1]->SetText(label(kLabelCommunicationError));
            return;
        }
        lines[1]->SetText(unit->HasRemote() ? RemoteVersion(unit->GetRemoteVersion())
                                            : label(kLabelNoRemote));
        lines[2]->SetText(Serial(label(kLabelSerial), unit->GetSerialNumber()));
        lines[3]->SetText(state);
        break;
    case 2: {
        lines[0]->SetText(Version("BLFW", unit->GetVersion()));
        if (app_->IsLinkLost()) {
            lines[1]->SetText(label(kLabelCommunicationError));
            return;
        }
        // An image version of 0.0 or 65535.65535 means the unit holds no firmware image.
        const std::array<int, 4>& image = unit->GetFirmwareImageVersion();
        if ((image[0] != 0 || image[1] != 0) && !(image[0] == 0xFFFF && image[1] == 0xFFFF))
            lines[1]->SetText(Version("FW", image));
        lines[2]->SetText(Serial(label(kLabelSerial), unit->GetSerialNumber()));
        lines[3]->SetText(state);
        break;
    }
    case 3: {
        device::DeviceProtocol* first = app_->GetProtocol(-2);
        device::DeviceProtocol* second = app_->GetProtocol(-3);
        if (!first || !second)
            return;
        std::u16string head = Version("FW", first->GetVersion());
        head += first->HasRemote() ? u" - " + RemoteVersion(first->GetRemoteVersion())
                                   : u" - " + label(kLabelNoRemote);
        lines[0]->SetText(head);
        lines[1]->SetText(Serial(label(kLabelSerialLeft), first->GetSerialNumber()));
        lines[2]->SetText(Serial(label(kLabelSerialRight), second->GetSerialNumber()));
        lines[3]->SetText(label(kLabelTwin) + u" " + label(kLabelConnected) + u".");
        break;
    }
    default:
        break;
    }
}

} // namespace panels

namespace app {

toolkit::InterfaceCtrl* MakeDeviceInfo(Quenta2App* app, const PanelEntry& entry) {
    return new panels::DeviceInfoUI(app, entry.id);
}

} // namespace app
