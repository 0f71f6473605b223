/*
 * Edits one AutoAuxSettings block in the setup model and sends it to the unit after each accepted
 * edit. The constructor binds controls, menus and command ranges to handlers and leaves the panel
 * hidden; OnShow then fills it from the block. A handler fetches the block anew, changes it,
 * redraws what depends on it and calls Send. The switched source (selector) and the optical switch
 * (type) compete for the same inputs, so changing type may move selector and turn the switch off.
 * toneGain_ stays in the panel because the block loses the gain while the tone is off.
 */
#include "panels/config/auto_aux_ui.h"

#include <algorithm>
#include <cmath>

#include "app/menus.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "device/message_queue.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/firmware_features.h"
#include "panels/config/typed_values.h"
#include "platform/controls/popup_menu.h"
#include "resources/gui_ids.h"

namespace panels {

namespace {

constexpr int32_t kMenuTone = 147;
constexpr int32_t kMenuSource = 148;
constexpr int32_t kMenuOptical = 177;
// Menu commands are a base plus a number: 0x8A02 is source 2, 0x8B02 is entry 2 of
// kToneFrequencies, 0x9202 is optical mode 2. The menu resources must use the same ids, or the
// items are not found and choices do not reach their handler.
constexpr uint32_t kSourceFirst = 0x8A00;
constexpr uint32_t kToneFirst = 0x8B00;
constexpr uint32_t kOpticalFirst = 0x9200;
constexpr int kToneFrequencies[] = {14000, 15000, 16500, 18000, 20000, 22000};
constexpr int kToneCount = 6;
constexpr double kMinLevel = -96.0;
constexpr double kMaxLevel = 0.0;
// Marks the tone as off in levelB. It lies below kMinLevel, so a typed gain, clamped to -96..0,
// cannot be mistaken for it.
constexpr double kToneOff = -100.0;
constexpr int kLabelDisabled = 190;
constexpr int kMainUnit = -1;
constexpr int32_t kGreyText = 0x787878;

// Captions whose labels the built-in texts lack: the language's text replaces the
// description's when it has one.
constexpr std::pair<int32_t, int> kPackLabels[] = {
    {ids::AutoAux::GainHoldCaption, 170},       {ids::AutoAux::ToneOffCaption, 178},
    {ids::AutoAux::ToneOffHint, 179},           {ids::AutoAux::OpticalCaption, 180},
    {ids::AutoAux::OpticalToggleCaption, 181},  {ids::AutoAux::OpticalAttackCaption, 182},
    {ids::AutoAux::OpticalReleaseCaption, 183}, {ids::AutoAux::ToneOnCaption, 185},
    {ids::AutoAux::OpticalMenuCaption, 189},
};

bool Blank(const std::u16string& text) {
    return text.find_first_not_of(u' ') == std::u16string::npos;
}

} // namespace

// The base is built before the members, so Kit() can already be used in the initialisers. The
// handlers registered below capture this, so they must not be called after the panel is gone.
AutoAuxUI::AutoAuxUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId),
      edit_(Kit().Add<toolkit::EditboxCtrl>(ids::AutoAux::ValueEdit)),
      enable_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::EnableSwitch)),
      autoGain_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::AutoGainSwitch)),
      thirdFlag_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::GainHoldSwitch)),
      toneOn_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::ToneOn)),
      toneOff_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::ToneOff)),
      opticalToggle_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::OpticalToggle)),
      opticalMenu_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::OpticalMenu)),
      opticalMark_(Kit().Add<toolkit::MultiStateCtrl>(ids::AutoAux::OpticalMark)),
      sourceName_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::SourceName)),
      threshold_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::Threshold)),
      attack_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::Attack)),
      release_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::Release)),
      toneGainText_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::ToneGain)),
      toneFrequency_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::ToneFrequency)),
      opticalName_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::OpticalName)),
      opticalThreshold_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::OpticalThreshold)),
      opticalAttack_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::OpticalAttack)),
      opticalRelease_(Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::OpticalRelease)) {
    Kit().Click(ids::AutoAux::EnableSwitch, 1, [this](const app::ControlEvent&) { ToggleEnable(); });
    Kit().Click(ids::AutoAux::AutoGainSwitch, 1, [this](const app::ControlEvent&) { ToggleAutoGain(); });
    Kit().Click(ids::AutoAux::GainHoldSwitch, 1, [this](const app::ControlEvent&) { ToggleThirdFlag(); });
    Kit().Click(ids::AutoAux::OpticalToggle, 1, [this](const app::ControlEvent&) { ToggleOptical(); });
    // The tone buttons are a pair of option buttons: a click on a caption counts for its button.
    Kit().Click(ids::AutoAux::ToneOn, 1, [this](const app::ControlEvent&) { ToneOn(); });
    Kit().Click(ids::AutoAux::ToneOff, 1, [this](const app::ControlEvent&) { ToneOff(); });
    Kit().Click(
        ids::AutoAux::ToneOnCaption, 1, [this](const app::ControlEvent&) { ToneOn(); },
        toolkit::kElementTextLine);
    Kit().Click(
        ids::AutoAux::ToneOffCaption, 1, [this](const app::ControlEvent&) { ToneOff(); },
        toolkit::kElementTextLine);
    // Each value's text opens the edit box over it with the stored value.
    using Shown = std::u16string (*)(const AutoAuxSettings&);
    // Each shown function captures nothing, as it has to convert to a plain function pointer; it
    // gets the settings as they are at the click. line and shown are captured by value because the
    // handler runs after this constructor has returned.
    const auto opens = [this](int32_t offset, toolkit::TextLineCtrl* line, Shown shown) {
        Kit().Click(
            offset, 1,
            [this, line, shown](const app::ControlEvent&) {
                // The tone gain is edited only while the tone is on.
                if (line != toneGainText_ || toneGainText_->IsEnabled())
                    OpenEditor(line, shown);
            },
            toolkit::kElementTextLine);
    };
    opens(ids::AutoAux::Threshold, threshold_,
          [](const AutoAuxSettings& a) { return FormatValue("%.1f", a.levelA); });
    opens(ids::AutoAux::Attack, attack_,
          [](const AutoAuxSettings& a) { return FormatValue("%.2f", StepsToMs(a.byteA, a.stepA)); });
    opens(ids::AutoAux::Release, release_,
          [](const AutoAuxSettings& a) { return FormatValue("%.2f", StepsToMs(a.byteB, a.stepB)); });
    opens(ids::AutoAux::ToneGain, toneGainText_,
          [](const AutoAuxSettings& a) { return FormatValue("%.1f", a.levelB); });
    opens(ids::AutoAux::OpticalThreshold, opticalThreshold_,
          [](const AutoAuxSettings& a) { return FormatValue("%.1f", a.levelC); });
    opens(ids::AutoAux::OpticalAttack, opticalAttack_,
          [](const AutoAuxSettings& a) { return FormatValue("%.2f", StepsToMs(a.byteC, a.stepC)); });
    opens(ids::AutoAux::OpticalRelease, opticalRelease_,
          [](const AutoAuxSettings& a) { return FormatValue("%.2f", StepsToMs(a.byteD, a.stepD)); });
    Kit().Text(ids::AutoAux::ValueEdit, 1, [this](const app::ControlEvent& e) { TakeText(e.text); });
    Kit().TabOrder({ids::AutoAux::ToneGain, ids::AutoAux::Threshold, ids::AutoAux::Attack,
                    ids::AutoAux::Release, ids::AutoAux::OpticalAttack, ids::AutoAux::OpticalThreshold,
                    ids::AutoAux::OpticalRelease});
    Kit().Button(ids::AutoAux::SourceMenu, 1, [this](const app::ControlEvent&) { ShowSourceMenu(); });
    Kit().Button(ids::AutoAux::ToneMenu, 1, [this](const app::ControlEvent&) { ShowToneMenu(); });
    Kit().Button(ids::AutoAux::OpticalMenu, 1, [this](const app::ControlEvent&) { ShowOpticalMenu(); });
    Kit().Command(kSourceFirst, 0x100,
                  [this](const app::ControlEvent& e) { ChooseSource(static_cast<uint32_t>(e.id)); });
    Kit().Command(kToneFirst, 0x100,
                  [this](const app::ControlEvent& e) { ChooseTone(static_cast<uint32_t>(e.id)); });
    Kit().Command(kOpticalFirst, 0x100,
                  [this](const app::ControlEvent& e) { ChooseOptical(static_cast<uint32_t>(e.id)); });
    if (application_)
        for (const auto& [offset, label] : kPackLabels) {
            // Only a label with visible text replaces the one from the description, so a language
            // that lacks it does not blank the caption.
            const std::u16string text = application_->LabelText(label);
            if (!Blank(text))
                Kit().Add<toolkit::TextLineCtrl>(offset)->SetText(text);
        }
    SetVisible(0);
}

SetupModel* AutoAuxUI::Model() const {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    // A model without a bank counts as no model, so a caller that gets a pointer may use bank
    // without testing it.
    return model && model->bank ? model : nullptr;
}

AutoAuxSettings* AutoAuxUI::Settings() const {
    SetupModel* model = Model();
    // Points into the bank itself, so writing through it changes the setup directly. The handlers
    // ask for it each time rather than keep a pointer that would dangle if the bank were replaced.
    return model ? &model->bank->autoAux : nullptr;
}

// A source the switch may take is one the user enabled; the source in use is always one
// source, usually MASTER, so it cannot tell which secondary sources are there.
bool AutoAuxUI::SourceUsable(int source) const {
    const SetupModel* model = Model();
    return model && source >= 0 && source < SetupModel::kSources && model->sources[source] &&
           model->sources[source]->available != 0;
}

bool AutoAuxUI::MasterKind2() const {
    const SetupModel* model = Model();
    return model && model->sources[0] && model->sources[0]->inputMode == 2;
}

std::u16string AutoAuxUI::SourceName(int source) const {
    const SetupModel* model = Model();
    if (!model || source < 0 || source >= SetupModel::kSources || !model->sources[source])
        return {};
    const char16_t* name = model->sources[source]->name;
    // The search stops at kNameUnits, so a name that fills the whole array without a terminating
    // zero is still read within bounds.
    return std::u16string(name, std::find(name, name + InputEq::kNameUnits, u'\0'));
}

std::u16string AutoAuxUI::Label(int label, const char16_t* fallback) const {
    const std::u16string text = application_ ? application_->LabelText(label) : std::u16string();
    return Blank(text) ? fallback : text;
}

std::u16string AutoAuxUI::OpticalModeName(int mode) const {
    // Mode 1 takes source 2 and mode 2 takes source 3. Any other value, not just 0, is named as
    // disabled, in step with the check mark in ShowOpticalMenu.
    if (mode == 1 || mode == 2)
        return SourceName(mode + 1);
    return Label(kLabelDisabled, u"Disabled");
}

int AutoAuxUI::ToneFrequencyForItem(uint32_t command) {
    if (command < kToneFirst)
        return kToneFrequencies[0];
    // 0x8B03 gives item 3 and 18000 Hz; 0x8B06 is past the six entries and gives the last, 22000
    // Hz. The test above keeps the unsigned subtraction from wrapping.
    const uint32_t item = command - kToneFirst;
    return item < kToneCount ? kToneFrequencies[item] : kToneFrequencies[kToneCount - 1];
}

bool AutoAuxUI::FirmwareHas(int feature) const {
    return application_ &&
           application_->UnitFirmwareBuild(kMainUnit) >= application_->MinFirmwareBuild(feature, kMainUnit);
}

void AutoAuxUI::Send() {
    // Without a model there is nothing to send. Callers change the block first, since its contents
    // at this call are what is passed on.
    if (AutoAuxSettings* aux = Settings())
        app::unit::Write(*application_, app::unit::WriteAutoAux, aux);
}

void AutoAuxUI::ShowEnable(bool enabled) {
    const AutoAuxSettings* aux = Settings();
    // A disabled switch keeps the state it last showed; only an enabled one is set from the block.
    // Callers therefore change on before they call this.
    enable_->SetEnabled(enabled ? 1 : 0);
    if (enabled && aux)
        enable_->SetState(aux->on ? 1 : 0);
}

// The third flag only means something with auto gain on, on a unit that knows it.
void AutoAuxUI::ShowThirdFlag() {
    const AutoAuxSettings* aux = Settings();
    // switchB keeps its value while auto gain is off, so turning auto gain on again brings back
    // the earlier choice.
    const bool usable = aux && aux->switchA != 0 && FirmwareHas(device::feature::kAutoAuxThirdFlag);
    thirdFlag_->SetEnabled(usable ? 1 : 0);
    if (usable)
        thirdFlag_->SetState(aux->switchB ? 1 : 0);
}

// The tone gain, greyed while the tone is off; 0 restores the description's colour.
void AutoAuxUI::ShowToneGain(bool on, double db) {
    toneOn_->SetState(on ? 1 : 0);
    toneOff_->SetState(on ? 0 : 1);
    // The enabled state also acts as the lock for editing: the click handler of this text tests it
    // before opening the edit box.
    toneGainText_->SetEnable(on ? 1 : 0);
    toneGainText_->SetTextColor(on ? 0 : kGreyText);
    toneGainText_->SetText(FormatValue("%.1f", db));
}

void AutoAuxUI::ShowOpticalValues() {
    const AutoAuxSettings* aux = Settings();
    if (!aux)
        return;
    // OnShow hides these texts when the optical switch cannot be used, so they have to be made
    // visible again here.
    for (toolkit::TextLineCtrl* text : {opticalThreshold_, opticalAttack_, opticalRelease_})
        text->SetVisible(1);
    opticalThreshold_->SetText(FormatValue("%.1f", aux->levelC));
    opticalAttack_->SetText(FormatValue("%.2f", StepsToMs(aux->byteC, aux->stepC)));
    opticalRelease_->SetText(FormatValue("%.2f", StepsToMs(aux->byteD, aux->stepD)));
}

void AutoAuxUI::OnShow() {
    AutoAuxSettings* aux = Settings();
    if (!aux)
        return;
    // A source that is no longer enabled gives way to the next enabled one.
    if (!SourceUsable(aux->selector)) {
        int source = aux->selector;
        // Steps through 1, 2, 3 and round again, so five tries pass every source at least once
        // wherever they start. From 2 with only source 1 enabled it goes to 3, then 1. With none
        // enabled the last one tried stays, which is still a number in 1..3.
        for (int tries = 0; tries < 5; ++tries) {
            source = source >= 3 || source < 1 ? 1 : source + 1;
            if (SourceUsable(source))
                break;
        }
        aux->selector = source;
    }
    ShowEnable(true);
    autoGain_->SetState(aux->switchA ? 1 : 0);
    ShowThirdFlag();

    sourceName_->SetText(SourceName(aux->selector));
    toneFrequency_->SetText(FormatValue("%d", static_cast<int>(aux->plainValue)));
    attack_->SetText(FormatValue("%.2f", StepsToMs(aux->byteA, aux->stepA)));
    release_->SetText(FormatValue("%.2f", StepsToMs(aux->byteB, aux->stepB)));
    threshold_->SetText(FormatValue("%.1f", aux->levelA));

    // A level below -96 is the off mark. The block then holds no gain, so the remembered one is
    // shown in grey; otherwise the stored gain is remembered for a later ToneOn.
    if (aux->levelB < kMinLevel) {
        ShowToneGain(false, toneGain_);
    } else {
        toneGain_ = aux->levelB;
        ShowToneGain(true, aux->levelB);
        if (!SourceUsable(1) && !SourceUsable(2) && !SourceUsable(3)) {
            ShowEnable(false);
            if (aux->on) {
                aux->on = 0;
                Send();
            }
        }
    }

    const device::DeviceProtocol* protocol = application_ ? application_->GetProtocol(kMainUnit) : nullptr;
    // The menu form needs both the firmware and a link of at least kLinkUsb; with no protocol
    // object the toggle form is shown. The two groups below get opposite visibility, so they do
    // not appear together.
    const bool menuLayout =
        FirmwareHas(device::feature::kOpticalMenu) && protocol && protocol->LinkKind() >= device::kLinkUsb;
    for (toolkit::ObjectCtrl* control : std::initializer_list<toolkit::ObjectCtrl*>{
             opticalMark_, opticalMenu_, opticalName_,
             Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::OpticalMenuCaption)})
        control->SetVisible(menuLayout ? 1 : 0);
    for (toolkit::ObjectCtrl* control : std::initializer_list<toolkit::ObjectCtrl*>{
             opticalToggle_, Kit().Add<toolkit::TextLineCtrl>(ids::AutoAux::OpticalToggleCaption)})
        control->SetVisible(menuLayout ? 0 : 1);
    if (menuLayout) {
        opticalName_->SetText(OpticalModeName(aux->type));
        opticalMark_->SetState(aux->type != 0 ? 1 : 0);
        ShowOpticalValues();
    } else if (FirmwareHas(device::feature::kOptical) && !MasterKind2() && SourceUsable(2)) {
        // The toggle knows only off and mode 1, which takes source 2, so that source has to be
        // usable and the master's input mode other than 2. A stored type of 2 is shown as off.
        opticalToggle_->SetEnabled(1);
        opticalToggle_->SetState(aux->type == 1 ? 1 : 0);
        ShowOpticalValues();
    } else {
        opticalToggle_->SetEnabled(0);
        for (toolkit::TextLineCtrl* text : {opticalThreshold_, opticalAttack_, opticalRelease_})
            text->SetVisible(0);
    }
}

void AutoAuxUI::ToggleEnable() {
    AutoAuxSettings* aux = Settings();
    if (!aux || !enable_->IsEnabled())
        return;
    // A non-null block implies a non-null application_ and bank, so both are used below without a
    // test.
    aux->on = aux->on ? 0 : 1;
    enable_->SetState(aux->on);
    // Switched off, the unit plays MASTER again.
    if (!aux->on)
        application_->SetActiveSource(0, 1);
    Send();
    if (!aux->on)
        application_->ShowMasterVolume(Model()->bank->masterLevel1);
}

void AutoAuxUI::ToggleAutoGain() {
    AutoAuxSettings* aux = Settings();
    if (!aux)
        return;
    aux->switchA = aux->switchA ? 0 : 1;
    autoGain_->SetState(aux->switchA);
    Send();
    if (!aux->switchA)
        application_->ShowMasterVolume(Model()->bank->masterLevel1);
    ShowThirdFlag();
}

void AutoAuxUI::ToggleThirdFlag() {
    AutoAuxSettings* aux = Settings();
    if (!aux || !thirdFlag_->IsEnabled())
        return;
    aux->switchB = aux->switchB ? 0 : 1;
    thirdFlag_->SetState(aux->switchB);
    Send();
}

void AutoAuxUI::ToneOn() {
    AutoAuxSettings* aux = Settings();
    if (!aux || toneOn_->GetState() == 1)
        return;
    // Brings back the gain held in toneGain_. With -30 dB set, ToneOff stores -100 in the block
    // but still shows -30.0 in grey, and this stores -30 again.
    aux->levelB = toneGain_;
    ShowToneGain(true, aux->levelB);
    Send();
}

void AutoAuxUI::ToneOff() {
    AutoAuxSettings* aux = Settings();
    if (!aux || toneOff_->GetState() == 1)
        return;
    aux->levelB = kToneOff;
    ShowToneGain(false, toneGain_);
    Send();
}

void AutoAuxUI::ToggleOptical() {
    AutoAuxSettings* aux = Settings();
    if (!aux || !opticalToggle_->IsEnabled())
        return;
    aux->type = aux->type == 0 ? 1 : 0;
    opticalToggle_->SetState(aux->type);
    // OPTICAL 1 taken by the optical switch cannot stay the switched source.
    if (aux->selector == 2) {
        aux->on = 0;
        // AUX is preferred, then OPTICAL 2. A result of 2 means neither is usable: selector stays,
        // and the enable switch is disabled while the optical switch holds the input. on is
        // cleared before ShowEnable, which would otherwise show the switch as still on.
        const int source = SourceUsable(1) ? 1 : SourceUsable(3) ? 3 : 2;
        aux->selector = source;
        ShowEnable(source != 2);
        sourceName_->SetText(SourceName(source));
    }
    if (aux->type == 0)
        ShowEnable(true);
    Send();
}

void AutoAuxUI::OpenEditor(toolkit::TextLineCtrl* line, std::u16string (*shown)(const AutoAuxSettings&)) {
    if (const AutoAuxSettings* aux = Settings())
        edit_->ShowOver(1, shown(*aux).c_str(), line, 0);
}

void AutoAuxUI::TakeText(const char16_t* text) {
    AutoAuxSettings* aux = Settings();
    // One edit box serves seven texts, so the text it was opened over tells which field the value
    // belongs to. Empty input leaves the field as it was.
    toolkit::TextLineCtrl* target = edit_->GetTarget();
    if (!aux || !text || !*text || !target)
        return;
    const double v = app::ParseValue(text);
    // Typed levels are limited to -96..0 dB, so 6 becomes 0 and -120 becomes -96. This also keeps
    // a typed tone gain above the off mark.
    const auto level = [v] { return std::clamp(v, kMinLevel, kMaxLevel); };
    if (target == threshold_) {
        aux->levelA = level();
        threshold_->SetText(FormatValue("%.1f", aux->levelA));
    } else if (target == toneGainText_) {
        // Both copies are set, so that turning the tone off and on returns to the typed gain.
        aux->levelB = toneGain_ = level();
        toneGainText_->SetText(FormatValue("%.1f", aux->levelB));
    } else if (target == opticalThreshold_) {
        aux->levelC = level();
        opticalThreshold_->SetText(FormatValue("%.1f", aux->levelC));
    } else if (target == attack_) {
        // Times are held as a step count with a step size, not in milliseconds. The text is made
        // again from the stored pair, so it shows the value the block holds rather than what was
        // typed. The other three times work the same way.
        aux->byteA = StepsForMs(v, aux->stepA, 5);
        attack_->SetText(FormatValue("%.2f", StepsToMs(aux->byteA, aux->stepA)));
    } else if (target == release_) {
        aux->byteB = StepsForMs(v, aux->stepB, 1);
        release_->SetText(FormatValue("%.2f", StepsToMs(aux->byteB, aux->stepB)));
    } else if (target == opticalAttack_) {
        aux->byteC = StepsForMs(v, aux->stepC, 2);
        opticalAttack_->SetText(FormatValue("%.2f", StepsToMs(aux->byteC, aux->stepC)));
    } else if (target == opticalRelease_) {
        aux->byteD = StepsForMs(v, aux->stepD, 1);
        opticalRelease_->SetText(FormatValue("%.2f", StepsToMs(aux->byteD, aux->stepD)));
    } else {
        return;
    }
    Send();
}

void AutoAuxUI::TrackBelow(const plat::Menu& menu, toolkit::TextLineCtrl* anchor) {
    // The menu opens 5 units left of the text and at its lower edge, both rounded up: x 100.2, y
    // 50.5 and height 12 give 96 and 63.
    const plat::RectF r = anchor->GetRect(1);
    const auto x = static_cast<int32_t>(std::ceil(r.x - 5));
    const auto y = static_cast<int32_t>(std::ceil(r.y + r.height));
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, x, y, application_ ? application_->GetHwnd() : 0);
}

void AutoAuxUI::ShowSourceMenu() {
    const AutoAuxSettings* aux = Settings();
    plat::Menu menu;
    if (!aux || !app::LoadMenuResource(kMenuSource, nullptr, &menu))
        return;
    for (int source = 1; source <= 3; ++source) {
        const uint32_t id = kSourceFirst + static_cast<uint32_t>(source);
        if (plat::MenuItem* item = menu.Find(id))
            item->text = SourceName(source);
        menu.SetChecked(id, aux->selector == source);
    }
    menu.SetGreyed(kSourceFirst + 1, !SourceUsable(1));
    // An input taken by the optical switch is greyed here: type 1 holds source 2 and type 2 holds
    // source 3. ChooseSource does not repeat this test, so a new way to choose a source has to
    // apply the same rule.
    menu.SetGreyed(kSourceFirst + 2, !SourceUsable(2) || aux->type == 1);
    menu.SetGreyed(kSourceFirst + 3, !SourceUsable(3) || aux->type == 2);
    TrackBelow(menu, sourceName_);
}

void AutoAuxUI::ShowToneMenu() {
    const AutoAuxSettings* aux = Settings();
    plat::Menu menu;
    if (!aux || !app::LoadMenuResource(kMenuTone, nullptr, &menu))
        return;
    for (int k = 0; k < kToneCount; ++k)
        menu.SetChecked(kToneFirst + static_cast<uint32_t>(k), aux->plainValue == kToneFrequencies[k]);
    TrackBelow(menu, toneFrequency_);
}

void AutoAuxUI::ShowOpticalMenu() {
    const AutoAuxSettings* aux = Settings();
    plat::Menu menu;
    if (!aux || !app::LoadMenuResource(kMenuOptical, nullptr, &menu))
        return;
    for (int mode = 0; mode <= 2; ++mode) {
        const uint32_t id = kOpticalFirst + static_cast<uint32_t>(mode);
        if (plat::MenuItem* item = menu.Find(id))
            item->text = OpticalModeName(mode);
        // Mode 0 is checked for a type other than 1 and 2 as well, so exactly one mode counts as
        // chosen whatever the block holds.
        menu.SetChecked(id, aux->type == mode || (mode == 0 && aux->type != 1 && aux->type != 2));
    }
    // An input in use as the switched source stays selectable here, unlike in the source menu,
    // because ChooseOptical moves selector away from it.
    menu.SetGreyed(kOpticalFirst + 1, !SourceUsable(2) || MasterKind2());
    menu.SetGreyed(kOpticalFirst + 2, !SourceUsable(3));
    TrackBelow(menu, opticalName_);
}

void AutoAuxUI::ChooseSource(uint32_t command) {
    AutoAuxSettings* aux = Settings();
    if (!aux || command < kSourceFirst + 1 || command > kSourceFirst + 3)
        return;
    aux->selector = static_cast<int>(command - kSourceFirst);
    sourceName_->SetText(SourceName(aux->selector));
    Send();
}

void AutoAuxUI::ChooseTone(uint32_t command) {
    AutoAuxSettings* aux = Settings();
    if (!aux)
        return;
    aux->plainValue = ToneFrequencyForItem(command);
    toneFrequency_->SetText(FormatValue("%d", static_cast<int>(aux->plainValue)));
    Send();
}

void AutoAuxUI::ChooseOptical(uint32_t command) {
    AutoAuxSettings* aux = Settings();
    if (!aux || command > kOpticalFirst + 2)
        return;
    const int mode = static_cast<int>(command - kOpticalFirst);
    aux->type = mode;
    opticalName_->SetText(OpticalModeName(mode));
    opticalMark_->SetState(mode != 0 ? 1 : 0);
    // The optical input the second switch takes cannot stay the switched source.
    if ((aux->selector == 2 && mode == 1) || (aux->selector == 3 && mode == 2)) {
        aux->on = 0;
        // The replacement is AUX if usable, else the optical input that mode does not take.
        // Selector 2 with mode 1, no AUX and OPTICAL 2 usable gives 3. If nothing is left,
        // selector becomes 1 and the enable switch is disabled. on is 0 either way, so the user
        // has to switch it on again.
        int source = 0;
        if (SourceUsable(1))
            source = 1;
        else if (mode == 1 && SourceUsable(3))
            source = 3;
        else if (mode == 2 && SourceUsable(2) && !MasterKind2())
            source = 2;
        aux->selector = source != 0 ? source : 1;
        ShowEnable(source != 0);
    }
    sourceName_->SetText(SourceName(aux->selector));
    Send();
    // With the master input of kind 2, OPTICAL 2 on the second switch takes the chime's input.
    GongSignalSettings& gong = Model()->bank->gong;
    // The chime has its own block, so it takes a separate write, made only when it was on.
    if (MasterKind2() && mode == 2 && gong.on) {
        gong.on = 0;
        app::unit::Write(*application_, app::unit::WriteGongSignal, &gong);
    }
}

} // namespace panels

namespace app {

// Returns a panel made with new; nothing here keeps or deletes it, so its lifetime is up to the
// caller.
toolkit::InterfaceCtrl* MakeAutoAux(Quenta2App* app, const PanelEntry& entry) {
    return new panels::AutoAuxUI(app, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
