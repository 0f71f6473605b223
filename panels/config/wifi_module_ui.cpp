/*
 * Keeps an editable copy of the model's module record and moves it between the controls, the model
 * and the unit. Show and OnShow fill copy_ from the model; the Open methods lay an edit box over a
 * line, and the matching Take methods store what was typed in copy_ and redraw the line from it.
 * ApplySettings compares copy_ with the model, then stores and sends what differs. Toggling the
 * link, and a change the module has accepted, end in OnShow, so the controls follow the new link
 * state.
 */
#include "panels/config/wifi_module_ui.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "device/protocol/device_protocol.h"
#include "panels/config/typed_values.h"
#include "platform/controls/file_dialog.h"
#include "resources/gui_ids.h"

namespace panels {

namespace {

constexpr char kNamePrefix[] = "DIRECT-GO";
// "DIRECT-GO" has 9 characters and the "-" makes 10. OpenName cuts this many from the front and
// TakeName puts the same ones back, so this count and the prefix must change together.
constexpr size_t kNameKept = 10; // the prefix and its "-"
constexpr size_t kKeyLength = 8;

// The module's fields hold 8-bit text: one byte a character (characters past 0xFF become
// '?'), cut to what the field holds with its terminating zero.
template <size_t N> void Store(uint8_t (&field)[N], std::u16string_view text) {
    // Clearing the whole field first, with the loop stopping at N - 1, guarantees a terminating
    // zero and leaves no remains of a longer old text behind a shorter new one.
    std::memset(field, 0, N);
    for (size_t i = 0; i < text.size() && i + 1 < N; ++i)
        field[i] = text[i] <= 0xFF ? static_cast<uint8_t>(text[i]) : '?';
}

// Widens each byte to one UTF-16 unit, the reverse of Store. It stops at the first zero or at the
// field's end, so a field filled to its last byte is still read within bounds.
template <size_t N> std::u16string Shown(const uint8_t (&field)[N]) {
    std::u16string out;
    for (size_t i = 0; i < N && field[i]; ++i)
        out.push_back(field[i]);
    return out;
}

// Bytes after the terminating zero do not count as a difference; the bound N keeps the comparison
// inside fields that have no zero.
template <size_t N> bool SameText(const uint8_t (&a)[N], const uint8_t (&b)[N]) {
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), N) == 0;
}

} // namespace

// The controls can be made in the initialiser list because the base class, which provides Kit(),
// is constructed before the members. The handlers capture this and use these pointers later.
WiFiModuleUI::WiFiModuleUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      nameEdit_(Kit().Add<toolkit::EditboxCtrl>(ids::WiFiModule::NameEdit)),
      textEdit_(Kit().Add<toolkit::EditboxCtrl>(ids::WiFiModule::TextEdit)),
      keyEdit_(Kit().Add<toolkit::EditboxCtrl>(ids::WiFiModule::KeyEdit)),
      connect_(Kit().Add<toolkit::MultiStateCtrl>(ids::WiFiModule::Connect)),
      firmware_(Kit().Add<toolkit::MultiStateCtrl>(ids::WiFiModule::Firmware)),
      reset_(Kit().Add<toolkit::MultiStateCtrl>(ids::WiFiModule::Reset)),
      connectCaption_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::ConnectCaption)),
      version_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::Version)),
      name_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::Name)),
      nameTarget_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::NameTarget)),
      key_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::Key)),
      textA_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::TextA)),
      textB_(Kit().Add<toolkit::TextLineCtrl>(ids::WiFiModule::TextB)) {
    Kit().Click(
        ids::WiFiModule::Name, 1, [this](const app::ControlEvent&) { OpenName(); },
        toolkit::kElementTextLine);
    Kit().Click(
        ids::WiFiModule::Key, 1, [this](const app::ControlEvent&) { OpenKey(); }, toolkit::kElementTextLine);
    // The text is read from copy_ at the click, not when the handler is set up, so reopening the
    // box shows an edit that has not been applied yet.
    Kit().Click(
        ids::WiFiModule::TextA, 1, [this](const app::ControlEvent&) { OpenText(textA_, Shown(copy_.text1)); },
        toolkit::kElementTextLine);
    Kit().Click(
        ids::WiFiModule::TextB, 1, [this](const app::ControlEvent&) { OpenText(textB_, Shown(copy_.text2)); },
        toolkit::kElementTextLine);
    Kit().Text(ids::WiFiModule::NameEdit, 1, [this](const app::ControlEvent& e) { TakeName(e.text); });
    Kit().Text(ids::WiFiModule::TextEdit, 1, [this](const app::ControlEvent& e) { TakeFreeText(e.text); });
    Kit().Text(ids::WiFiModule::KeyEdit, 1, [this](const app::ControlEvent& e) { TakeKey(e.text); });
    Kit().TabOrder(
        {ids::WiFiModule::Name, ids::WiFiModule::Key, ids::WiFiModule::TextA, ids::WiFiModule::TextB});
    Kit().Button(ids::WiFiModule::Connect, 1, [this](const app::ControlEvent&) { ToggleLink(); },
                 {.caption = ids::WiFiModule::ConnectCaption});
    Kit().Button(ids::WiFiModule::Firmware, 1, [this](const app::ControlEvent&) { UpdateFirmware(); },
                 {.caption = ids::WiFiModule::FirmwareCaption});
    // The button only asks the question. The reset command itself is sent by ResetModule, which
    // this handler does not call.
    Kit().Button(ids::WiFiModule::Reset, 1,
                 [this](const app::ControlEvent&) {
                     if (application_)
                         application_->ShowMessage(kMessageResetQuestion, app::kIconWarning, 3,
                                                   application_->MessageText(kMessageResetQuestion));
                 },
                 {.caption = ids::WiFiModule::ResetCaption});
    // Cancel just hides the panel. Edits stay in copy_ until the next Show or OnShow overwrites
    // them from the model.
    Kit().Button(ids::WiFiModule::Cancel, 1, [this](const app::ControlEvent&) { Hide(); },
                 {.caption = ids::WiFiModule::CancelCaption});
    Kit().Button(ids::WiFiModule::Apply, 1, [this](const app::ControlEvent&) { ApplySettings(); },
                 {.caption = ids::WiFiModule::ApplyCaption});
    Kit().Button(ids::WiFiModule::Ok, 1,
                 [this](const app::ControlEvent&) {
                     ApplySettings();
                     Hide();
                 },
                 {.caption = ids::WiFiModule::OkCaption});
    SetVisible(0);
}

bool WiFiModuleUI::Present() const {
    return application_ && application_->IsWifiModuleEnabled();
}

void WiFiModuleUI::Show(float x, float y, void* extra, int32_t modal) {
    if (SetupModel* model = application_ ? application_->GetModel() : nullptr)
        copy_ = model->wifi;
    GenericChildUI::Show(x, y, extra, modal);
}

// Every refresh starts again from the model: edits not applied are dropped.
void WiFiModuleUI::OnShow() {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (!model)
        return;
    copy_ = model->wifi;
    const bool present = Present();
    // The connect button stays usable without a module, since it is the way to reach one; firmware
    // and reset are disabled because they need the link.
    connect_->SetState(present ? 2 : 0);
    connectCaption_->SetText(present ? u"Disconnect" : u"Connect");
    firmware_->SetEnable(present ? 1 : 0);
    reset_->SetEnable(present ? 1 : 0);
    if (!present) {
        for (toolkit::TextLineCtrl* text : {version_, name_, key_, textA_, textB_})
            text->SetText(u"");
        return;
    }
    char version[64];
    // Four ints of at most 11 characters, three dots and the 6 characters of "FW v. " make 53, so
    // the 64-byte buffer holds the longest result with its zero.
    std::snprintf(version, sizeof version, "FW v. %d.%d.%d.%d", copy_.versions[0], copy_.versions[1],
                  copy_.versions[2], copy_.versions[3]);
    version_->SetText(Utf8ToUtf16(version));
    name_->SetText(Shown(copy_.networkName));
    // One star for each stored character: the length of the key can be seen, its content cannot.
    key_->SetText(std::u16string(Shown(copy_.networkKey).size(), u'*'));
    textA_->SetText(Shown(copy_.text1));
    textB_->SetText(Shown(copy_.text2));
}

// A present module's empty text can be filled in too: without a module there is nothing to edit.
void WiFiModuleUI::OpenText(toolkit::TextLineCtrl* line, const std::u16string& text) {
    // The line given here becomes the box's target, which TakeFreeText compares with textA_ and
    // textB_ to decide which field the typed text belongs to.
    if (Present())
        textEdit_->ShowOver(1, text.c_str(), line, 0);
}

// The name's prefix stays: the box edits what follows it.
void WiFiModuleUI::OpenName() {
    if (!Present())
        return;
    const std::u16string name = Shown(copy_.networkName);
    // "DIRECT-GO-Car" has 13 characters, so the box opens with "Car". A name of 10 characters or
    // fewer has nothing after the prefix and opens an empty box; without the length test, substr
    // would throw on a name shorter than 10.
    const std::u16string own = name.size() > kNameKept ? name.substr(kNameKept) : std::u16string();
    // Room left for the user's part: the field's size less the terminating zero and the 10 kept
    // characters. With this limit, the full name built in TakeName fits the field without being
    // cut.
    nameEdit_->SetMaxLength(static_cast<int32_t>(sizeof copy_.networkName - 1 - kNameKept));
    nameEdit_->ShowOver(1, own.c_str(), nameTarget_, 0);
}

void WiFiModuleUI::OpenKey() {
    if (!Present())
        return;
    const std::u16string key = Shown(copy_.networkKey);
    keyEdit_->ShowOver(1, key.c_str(), key_, 0);
}

// One edit box serves both texts, and its target tells them apart. The line is redrawn from the
// stored bytes, not from the typed text, so the user sees any cut or '?' that Store made.
void WiFiModuleUI::TakeFreeText(const char16_t* text) {
    if (!text)
        return;
    if (textEdit_->GetTarget() == textB_) {
        Store(copy_.text2, text);
        textB_->SetText(Shown(copy_.text2));
    } else if (textEdit_->GetTarget() == textA_) {
        Store(copy_.text1, text);
        textA_->SetText(Shown(copy_.text1));
    }
}

void WiFiModuleUI::TakeName(const char16_t* text) {
    if (!text || (nameEdit_->GetTarget() != nameTarget_ && nameEdit_->GetTarget() != name_))
        return;
    // The prefix is put back in front of the typed part: "Car" gives "DIRECT-GO-Car", and empty
    // input gives "DIRECT-GO-". The model is untouched until ApplySettings.
    Store(copy_.networkName, Utf8ToUtf16(std::string(kNamePrefix) + "-") + std::u16string(text));
    name_->SetText(Shown(copy_.networkName));
}

void WiFiModuleUI::TakeKey(const char16_t* text) {
    if (!text || keyEdit_->GetTarget() != key_)
        return;
    const std::u16string_view typed(text);
    // The key must have exactly 8 characters. With 7, 9 or none, copy_ keeps the previous key, its
    // masked line stays as it was, and a message explains why.
    if (typed.size() == kKeyLength) {
        Store(copy_.networkKey, typed);
        key_->SetText(std::u16string(kKeyLength, u'*'));
    } else if (application_) {
        application_->ShowMessage(kMessageKeyLength, app::kIconWarning, 0,
                                  application_->MessageText(kMessageKeyLength));
    }
}

void WiFiModuleUI::ToggleLink() {
    device::DeviceProtocol* unit = application_ ? application_->GetProtocol(-1) : nullptr;
    if (!unit)
        return;
    if (Present())
        unit->CloseNetworkLink();
    else
        unit->Connect(1);
    // The device information is refreshed before OnShow, because OnShow calls Present() to choose
    // the caption and the enabled buttons.
    application_->RefreshDeviceInfo();
    OnShow();
}

void WiFiModuleUI::UpdateFirmware() {
    device::DeviceProtocol* unit = application_ ? application_->GetProtocol(-1) : nullptr;
    if (!unit)
        return;
    plat::FileDialogRequest request;
    request.owner = application_->GetHwnd();
    request.title = "Open firmware";
    request.filterName = "Load File (*.bin)";
    request.extension = ".bin";
    request.folderKind = "WifiFirmware";
    // The file the user chose is the file sent, whatever its extension.
    request.keepChosenExtension = true;
    // The unit is paused while the file dialog is open. SetPaused's result tells whether this call
    // has to undo the pause; on zero the pause state is left alone. It is undone before the
    // firmware is sent, and also when the dialog is cancelled.
    const int pausedHere = unit->SetPaused(1);
    const std::optional<std::string> chosen = plat::RunFileDialog(request);
    if (pausedHere)
        unit->SetPaused(0);
    if (chosen)
        application_->SendWifiModuleFirmware(*chosen);
}

// Updates the model first and then writes from the model's record, so each command carries the
// stored values. The result is 1 on each path, even without a model, and so says nothing about
// whether a send succeeded.
int WiFiModuleUI::ApplySettings() {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    if (!model)
        return 1;
    WifiModuleSettings& stored = model->wifi;
    bool network = false, textA = false, textB = false;
    // Name and key share one command, so a change to either stores both and sets the one flag.
    if (!SameText(copy_.networkName, stored.networkName) || !SameText(copy_.networkKey, stored.networkKey)) {
        std::memcpy(stored.networkName, copy_.networkName, sizeof stored.networkName);
        std::memcpy(stored.networkKey, copy_.networkKey, sizeof stored.networkKey);
        network = true;
    }
    if (!SameText(copy_.text1, stored.text1)) {
        std::memcpy(stored.text1, copy_.text1, sizeof stored.text1);
        textA = true;
    }
    if (!SameText(copy_.text2, stored.text2)) {
        std::memcpy(stored.text2, copy_.text2, sizeof stored.text2);
        textB = true;
    }
    // The options are copied without a comparison and set no flag: they alone cause no write to
    // the unit.
    std::memcpy(stored.options, copy_.options, sizeof stored.options);

    int result = app::kNothingSent;
    // Each flag is paired with its command, and the loop skips unchanged ones. If only the first
    // text changed, WifiSetTextS is written and WifiApply follows; if only the second changed,
    // WifiSetTextT is written and the link stays up.
    const std::pair<bool, app::unit::Code> sends[] = {{network, app::unit::WifiSetNetwork},
                                                      {textA, app::unit::WifiSetTextS},
                                                      {textB, app::unit::WifiSetTextT}};
    for (const auto& [changed, code] : sends)
        if (changed)
            result = app::unit::Write(*application_, code, &stored);
    // The module applies its network and first text only when told to; it then drops the link.
    if ((network || textA) && result == 0 && app::unit::Send(*application_, app::unit::WifiApply) == 0)
        FinishModuleChange(0);
    return 1;
}

// A send result other than 0 ends here, leaving the panel and the link as they are. On success the
// panel is also closed, unlike after ApplySettings.
void WiFiModuleUI::ResetModule() {
    if (!application_ || app::unit::Send(*application_, app::unit::WifiReset) != 0)
        return;
    FinishModuleChange(1);
}

// Shared ending of an accepted apply or reset: tell the user, close the link, then refresh. OnShow
// reloads copy_, which loses nothing after an apply because the edits are already in the model.
void WiFiModuleUI::FinishModuleChange(int hide) {
    if (!application_)
        return;
    application_->ShowMessage(kMessageModuleChanged, app::kIconWarning, 0,
                              application_->MessageText(kMessageModuleChanged));
    if (device::DeviceProtocol* unit = application_->GetProtocol(-1))
        unit->CloseNetworkLink();
    application_->RefreshDeviceInfo();
    OnShow();
    if (hide)
        Hide();
}

} // namespace panels

namespace app {

// The panel is created with new and no pointer to it is kept here, so its lifetime is in the hands
// of the caller.
toolkit::InterfaceCtrl* MakeWiFiModule(Quenta2App* app, const PanelEntry& entry) {
    return new panels::WiFiModuleUI(app, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
