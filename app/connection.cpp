// The application object's side of the link to the unit: the working modes, connecting one
// or two units, the firmware check against the program, the one-shot link timer with its
// status poll, the routing of the main window's timers, and the pass-through switch.

#include "app/admin_config.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/link_status.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace app {

namespace {

// The delay-compensation pages that need feature 147 of the unit.
constexpr int32_t kDelayCompensationPages[] = {
    ids::WizardDelayCompQuest::kFrame, ids::WizardDelayCompInfo::kFrame, ids::WizardDelayCompCalc::kFrame,
    ids::WizardDelayCompResult::kFrame};

bool InfiniteTimeout() {
    const AdminConfig* config = GetAdminConfig();
    return config && config->GetInfiniteTimeout();
}

std::u16string VersionText(const std::array<int, 4>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return Utf8ToUtf16(text);
}

// One field of a version text as a number: leading blanks, a sign, then digits up to the first
// other character. Huge values stop at INT_MAX rather than wrap.
int FieldValue(std::u16string_view field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == u' ' || field[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'-' || field[i] == u'+'))
        negative = field[i++] == u'-';
    long long value = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i)
        value = std::min<long long>(value * 10 + (field[i] - u'0'), INT_MAX);
    return negative ? 0 : static_cast<int>(value);
}

// The second unit's protocol talks to the application like the main one, except that its
// network link is its own: sharing the model's record would make it take the main unit's open
// socket for its own, and closing it would forget the main unit's.
class SecondUnitHost : public device::ProtocolHost {
public:
    explicit SecondUnitHost(Quenta2App& app) : app_(app) { ResetWifiModuleSettings(); }

    int GetSwMode() override { return app_.GetSwMode(); }
    void SetSwMode(int mode) override { app_.SetSwMode(mode); }
    void ResetWizardPagesAfter() override { app_.ResetWizardPagesAfter(); }
    std::array<int, 4> GetProgramVersion() override { return app_.GetProgramVersion(); }
    WifiModuleSettings& WifiRecord() override { return wifi_; }
    void ResetWifiModuleSettings() override {
        wifi_ = WifiModuleSettings{};
        wifi_.enabled = app_.UseRvox();
    }
    void SetCurrentMemory(int memory) override { app_.SetCurrentMemory(memory); }
    int GetPcModeBit() override { return app_.GetPcModeBit(); }
    SetupModel& Model() override { return app_.Model(); }

private:
    Quenta2App& app_;
    WifiModuleSettings wifi_;
};

} // namespace

int Quenta2App::ReadProgramVersion(std::u16string_view text, std::array<int, 4>* out) {
    *out = {};
    // The version resource's reader takes at most 120 units.
    text = text.substr(0, std::min<size_t>(text.size(), 120));
    if (text.find_first_not_of(u" \t") == std::u16string_view::npos)
        return 0;
    size_t count = 0;
    size_t pos = 0;
    while (count < out->size()) {
        const size_t end = std::min(text.find_first_of(u".,", pos), text.size());
        (*out)[count++] = FieldValue(text.substr(pos, end - pos));
        if (end == text.size())
            break;
        pos = end + 1;
    }
    return 1;
}

int Quenta2App::CompareFirmwareWithProgram(const std::array<int, 4>& program,
                                           const std::array<int, 4>& unit) {
    if (unit[0] != program[0])
        return unit[0] < program[0] ? -1 : 1;
    if (unit[1] != program[1])
        return unit[1] < program[1] ? -1 : 1;
    return 0;
}

// ---- modes and connection ----

void Quenta2App::ConnectByMode(int link) {
    if (!model_ || !protocol_)
        return;
    linkChoice_ = link;
    switch (GetSwMode()) {
    case 0:
        CheckForUpdate(1);
        break;
    case 1:
        Connect(link);
        break;
    case 2:
        plat::SetWindowText(GetHwnd(), plat::GetWindowText(GetHwnd()) + " - " + Utf16ToUtf8(LabelText(25)));
        Connect(link);
        ReloadPanels();
        break;
    case 3: {
        // A second start replaces the second unit; its protocol goes before the host it uses.
        secondProtocol_.reset();
        secondUnitHost_ = std::make_unique<SecondUnitHost>(*this);
        const int type = model_->firmwareType;
        secondProtocol_ = clock_
                              ? std::make_unique<device::DeviceProtocol>(secondUnitHost_.get(), type, *clock_)
                              : std::make_unique<device::DeviceProtocol>(secondUnitHost_.get(), type);
        secondProtocol_->SetTwinUnit(1);
        PrepareSecondProtocol(*secondProtocol_);
        // Twin units are neither compared nor reported: the panels show what connected.
        protocol_->Connect(link);
        secondProtocol_->Connect(link);
        ReloadPanels();
        break;
    }
    default:
        break;
    }
    StartLinkTimer(GetSwMode());
}

int Quenta2App::Connect(int link) {
    if (!model_ || !protocol_)
        return device::NullPointer;
    device::DeviceProtocol& p = *protocol_;
    int result = p.Connect(link);
    const int mode = GetSwMode();
    const bool bootLoader = p.bootLoader != 0;
    const bool usableType = p.GetFirmwareType() == 1 || p.GetFirmwareType() == 2;
    int comparison = 0;
    bool synchronised = false;
    bool readReported = false;
    if (result == 0 && mode != 2 && !bootLoader) {
        comparison = CompareFirmwareWithProgram(programVersion_, p.GetVersion());
        if (comparison == 0 && usableType) {
            SetBusy(1, 0, 0);
            result = ReadSetupFromUnit(0);
            synchronised = result == 0;
            // A failed read has been through the dispatcher's link-loss handling, which
            // disconnected and asked message 27 already: asking it twice would queue a second
            // reconnect behind the first.
            readReported = result != 0 && !p.IsConnected();
        }
    }
    if (result == 0 && mode == 2 && bootLoader) {
        const int fir = p.GetFirmwareType() == 2 ? 1 : 0;
        for (auto& memory : model_->bank->memories)
            memory->firMode = fir;
        RefreshBatteryVoltage();
        RefreshDeviceInfo();
    }
    SetBusy(0, 0, 0);

    if (result == device::UnitNotFound) {
        ShowMessage(81, kIconWarning, 0, MessageText(81));
    } else if (result != 0) {
        if (!readReported) {
            std::u16string text = MessageText(27);
            // A unit this user may not open is not a missing one: say what to do about it.
            if (result == device::NoPermission)
                text += u"\n\n" + Utf8ToUtf16(device::LinkStatusText(result));
            ShowMessage(27, kIconWarning, 3, text);
        }
    } else if (mode == 2) {
        if (!bootLoader)
            ShowMessage(40, kIconWarning, 0, MessageText(40));
    } else if (bootLoader) {
        ShowMessage(39, kIconWarning, 0, MessageText(39));
    } else if (synchronised) {
        ShowMessage(28, kIconInformation, 0, MessageText(28));
    } else if (!usableType) {
        p.Disconnect(1);
        ShowMessage(69, kIconWarning, 0, MessageText(69));
    } else if (comparison > 0) {
        p.Disconnect(1);
        ShowMessageWithValues(54, kIconWarning, 0, MessageText(54), {VersionText(p.GetVersion())});
    } else if (comparison < 0) {
        ShowMessageWithValues(55, kIconWarning, 4, MessageText(55), {VersionText(p.GetVersion())});
    }
    // Whatever came of the attempt: a unit kept without a setup read (its boot loader running,
    // older firmware) was shown as offline and disconnected while the link polled it.
    RefreshDeviceInfo();
    return result;
}

int Quenta2App::ReadSetupFromUnit(int arg) {
    if (!protocol_)
        return device::NullPointer;
    if (UnitFirmwareBuild(-1) < device::DeviceProtocol::MinBuildForFeature(147)) {
        for (int kind : {0, 1}) {
            std::vector<toolkit::InterfaceCtrl*>& pages = Sequence(kind);
            std::erase_if(pages, [](toolkit::InterfaceCtrl* page) {
                return std::ranges::find(kDelayCompensationPages, page->GetId()) !=
                       std::end(kDelayCompensationPages);
            });
        }
    }
    return unit::SendOn(*this, unit::JobReadSetup, -1, arg);
}

void Quenta2App::Reconnect() {
    if (!model_ || !protocol_ || model_->startSwMode == 0)
        return;
    // The mode alone: a successful connection arms the link timer itself.
    model_->swMode = model_->startSwMode;
    if (model_->swMode == 3) {
        // Twin units reconnect as they started: both, without messages.
        protocol_->Connect(linkChoice_);
        if (secondProtocol_ && !secondProtocol_->IsConnected())
            secondProtocol_->Connect(linkChoice_);
        ReloadPanels();
        return;
    }
    Connect(linkChoice_);
}

// ---- link timer and status poll ----

void Quenta2App::SetSwMode(int mode) {
    // Only the current mode: the start's mode stays for reconnecting.
    if (model_)
        model_->swMode = mode;
    if (mode) {
        StartLinkTimer(mode);
    } else if (linkTimerId_) {
        plat::KillTimer(GetHwnd(), kLinkTimerId);
        linkTimerId_ = 0;
    }
}

void Quenta2App::StartLinkTimer(int mode) {
    if (linkTimerId_ || mode == 0)
        return;
    linkTimerId_ = static_cast<int>(plat::SetTimer(GetHwnd(), kLinkTimerId, mode == 2 ? 2000 : 200));
}

int Quenta2App::PollStatus() {
    if (!protocol_ || !protocol_->IsConnected())
        return 0;
    // The sensitivity measurement wants the unit's own level, not the input bit.
    bool sensitivity = false;
    for (int32_t id : {ids::WizardSensitivityInfo::kFrame, ids::WizardSensitivityCalc::kFrame})
        if (toolkit::InterfaceCtrl* page = FindPage(id); page && page->IsVisible())
            sensitivity = true;
    return unit::Send(*this, unit::PollStatus, sensitivity ? 0 : 1);
}

// ---- timer routing ----

void Quenta2App::OnTimer(uintptr_t timerId, plat::LParam lParam) {
    // The application's own timers first; the panels' and pages' follow their table.
    if (timerId == static_cast<uintptr_t>(kLinkTimerId)) {
        // Without time-outs the poll would hang on a silent unit: the timer fires idle.
        if (InfiniteTimeout())
            return;
        plat::KillTimer(GetHwnd(), kLinkTimerId);
        linkTimerId_ = 0;
        PollStatus();
        StartLinkTimer(GetSwMode());
        return;
    }
    if (timerId == kEqRefreshTimerId) {
        FlushEqRefresh();
        return;
    }
    bool taken = false;
    for (size_t i = 0; i < kTimerRouteCount; ++i) {
        const TimerRoute& route = kTimerRoutes[i];
        if (timerId < route.first || timerId > route.last || (route.needsTimeouts && InfiniteTimeout()))
            continue;
        switch (route.taker) {
        case TimerTaker::Panel:
        case TimerTaker::PanelIfShown:
        case TimerTaker::PanelIfNoneTook: {
            const auto slot = static_cast<PanelSlot>(route.slot);
            // A panel still waiting is not shown: a timer it only takes while shown does not
            // make it (the docked EQ panel's send timers pass the editor's row at every tick).
            const toolkit::InterfaceCtrl* made = MadePanel(slot);
            if (route.taker == TimerTaker::PanelIfShown && !(made && made->IsVisible()))
                break;
            TimerService* service = PanelService<TimerService>(slot);
            if (!service || (route.taker == TimerTaker::PanelIfNoneTook && taken))
                break;
            service->OnTimer(timerId, lParam);
            taken = true;
            break;
        }
        case TimerTaker::PageIfShown:
        case TimerTaker::PageProgress: {
            const auto slot = static_cast<PageSlot>(route.slot);
            const toolkit::InterfaceCtrl* made = MadePage(slot);
            if (!made || !made->IsVisible())
                break;
            WizardPageService* page = PageService<WizardPageService>(slot);
            if (!page)
                break;
            if (route.taker == TimerTaker::PageProgress)
                page->OnProgressTimer(timerId, lParam);
            else
                page->OnTimer(timerId, lParam);
            taken = true;
            break;
        }
        }
    }
}

void Quenta2App::FlushEqRefresh() {
    OnDeferredEqRefresh();
}

// ---- pass-through memory ----

void Quenta2App::SetPassThrough(int on) {
    if (!model_)
        return;
    MemoryBank& bank = *model_->bank;
    on = on ? 1 : 0;
    if (on == bank.passThroughFlag)
        return;
    bank.passThroughFlag = on;
    TellPanel(kMenuBar, &MenuBarService::UpdateMemoryButtons);
    unit::Write(*this, unit::WriteMemoryTable, &bank);
    if (on) {
        if (GetActiveSourceIndex() != 0) {
            SetActiveSource(0, 0);
        } else {
            SelectMemory(bank.passThroughMemory, 1);
            model_->ValidateNormalMemory();
        }
    }
    TellPanel(kGeneralSettings, &GeneralSettingsService::Refresh);
    TellPanel(kFilterMain, &FilterPanelService::RefreshChannel);
}

} // namespace app
