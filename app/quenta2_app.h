#pragma once
// Quenta2App: the one application object of the GUI program. It is the host view of the
// skinned GUI and owns everything the program works with: the setup model, the protocol
// objects, the engine host, every panel and wizard page, the page sequences, the wizard step
// list and the remembered answers. Panels reach each other, the model and the unit only
// through it; unit settings and jobs go through its command dispatcher (SendCommand).
// Everything here runs on the GUI thread.
//
// Operations that belong to panels not part of this build are virtual hooks: they do
// nothing while the panel's slot is empty.

#include "app/message_box_ui.h"
#include "app/panel_services.h"
#include "app/panel_table.h"
#include "device/link_clock.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/protocol_host.h"
#include "model/setup/setup_host.h"
#include "model/setup/setup_model.h"
#include "platform/draw/geometry.h"
#include "toolkit/controllers/interface_ctrl.h"
#include "toolkit/host/main_view.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The application's own hot key: Alt+F10 restores the window size.
inline constexpr int32_t kRestoreSizeHotKeyId = 0xC116;
// The status poll's one-shot link timer.
inline constexpr int32_t kLinkTimerId = 65281;

// Start-up result codes the constructor adds to the host view's own.
inline constexpr int32_t kStartupEngineMissing = 8;
inline constexpr int32_t kStartupOutOfMemory = 9;

// Results of the dispatcher besides the protocol's own.
inline constexpr int kNothingSent = 17;
inline constexpr int kUnknownCode = 32;

// Message box icons as ShowMessage takes them.
enum MessageIcon : int { kIconWarning = 0, kIconError = 1, kIconInformation = 2, kIconQuestion = 3 };

struct WizardStep {
    int enabled = 0;
    int step = 0;
    int state = 0; // 0 to do, 1 done, 2 passed over, 3 current
    char16_t caption[100] = {};
};

// The request kept while a question is open; its answer callback carries it out.
struct PendingRequest {
    int value = 0;
    int control = 0;
    void* object = nullptr;
    int flag = 0;
};

// The remembered answers, in field order (their settings have the same names).
enum AskAnswer : int {
    kAskXoLink,
    kAskDelayRif,
    kAskMinFDS,
    kAskReset,
    kAskStdSwtLink,
    kAskEqLink,
    kAskChCopy,
    kAskEqFlat,
    kAskSwitchOnAutoAUX,
    kUpdFWResetData,
    kAskTarvis,
    kAskFrontsLink,
    kFreqOutRange,
    kAskRestoreAP,
    kRestoreTarget,
    kAskRTAWarning,
    kAskRTApinkNoise,
    kAskAnswerCount,
};
extern const char16_t* const kAskAnswerNames[kAskAnswerCount];

// One Intel HEX record of a firmware image.
struct HexRecord {
    uint8_t count = 0;
    uint16_t address = 0;
    uint8_t type = 0;
    std::vector<uint8_t> data;
};

// A firmware file checked whole: its version, compatibility flags and both images' records.
struct FirmwareFile {
    int version[4] = {};
    int flags = 0;
    std::vector<HexRecord> main;
    std::vector<HexRecord> micro;
};

struct AppOptions {
    toolkit::MainViewOptions view;
    // Null: the classes of this build.
    const AppFactories* factories = nullptr;
    // Null: the machine's clock. The protocol objects time their transactions on it.
    device::LinkClock* clock = nullptr;
    // Folder below which the per-user data folder is made; empty: $XDG_DATA_HOME, else
    // ~/.local/share.
    std::string dataHome;
    // Asks the splash window to close before the start-up failure message is shown.
    std::function<void()> closeSplash;
};

// Inserts item before position index; into an empty list only at index 0; an index at or
// past the end of a non-empty list inserts nothing. Returns the count.
int InsertAt(std::vector<toolkit::InterfaceCtrl*>& list, toolkit::InterfaceCtrl* item, int index);

class Quenta2App : public toolkit::MainView, public SetupHost, public device::ProtocolHost {
public:
    // The host view's command hub keeps its name; the dispatcher takes six arguments.
    using toolkit::MainView::SendCommand;
    // Builds the object. When construction fails (description unreadable, engine missing, out
    // of memory) the failure message is shown, the main window destroyed, and StartupResult
    // says why; the start-up code must check it and end.
    Quenta2App(plat::Hwnd mainWindow, const AppOptions& options = {});
    ~Quenta2App() override;

    // 0 when construction finished, else the code shown as "Error 0x%02X".
    int32_t StartupResult() const { return startupResult_; }

    // ---- command dispatcher ----
    // Runs one command code (36..254 unit opcodes, 0xFF00..0xFF23 jobs, 212 the status poll)
    // on the main protocol object and applies the result policy. Returns 0, a protocol
    // result, 17 when nothing was sent or 32 for an unknown code.
    int SendCommand(int value, int code, int channel, int* inout, int arg, void* data);
    // The trace line of the last command (the debug trace discards it).
    const std::string& LastTraceLine() const { return traceLine_; }

    // Alt+F10 restores the window size; other hot keys reach the host view only while the
    // service configuration is loaded.
    void OnHotKey(int32_t hotKeyId, plat::LParam lParam) override;
    // The window back at the description's size (plus the frame), floating panels closed.
    virtual void RestoreWindowSize();

    // ---- placement, isolation, channel copy ----
    void PlacePanel(int32_t panelId, plat::PointF* out, plat::Hwnd reference);
    void IsolateCurrentInput();
    void UpdateIsolation();
    void RestoreOutputSwitches();
    void RequestChannelCopy(InputChannelEq* position, int memory, int controlId, int ask);
    virtual void OnAnswerChannelCopy(int answer, int remember);
    void CloseAllPanels();
    int IsMasterPhaseEqOn(int32_t) const { return 0; }

    // ---- small operations kept here ----
    int GetCurrentMemory() const { return model_ ? model_->currentMemory : 0; }
    int ToggleOutputSelection(int code, int refresh);
    int IsEqPartnerCurrent(int memory, const OutputChannel* output, int level) const;
    int IsEqPartnerSelected(int memory, const OutputChannel* output, int level) const;
    void BuildWizardSteps();
    void SwapProtocols() { std::swap(protocol_, secondProtocol_); }
    static void MakePresetFileName(int which, const char16_t* path, std::u16string* out);
    void LoadAskAnswers();

    // ---- operations other parts of the application build on (minimal forms here) ----
    // Busy state: pauses the protocol and disables the panels while a long job runs.
    virtual int SetBusy(int on, int style, int argument);
    virtual void ReloadPanels();
    virtual void RefreshSignalIndicators();
    virtual void RefreshSelection();
    virtual void RefreshSwitchB();
    virtual int SelectOnlyOutput(int code, int refresh);
    virtual int SetActiveSource(int source, int force);
    // Shows a message box; returns at once (the answer comes through a callback).
    virtual int ShowMessage(int message, int icon, int buttons, const std::u16string& text,
                            const std::u16string& caption = {});
    // The text with each "$" replaced by the next name.
    int ShowMessageWithValues(int message, int icon, int buttons, const std::u16string& text,
                              const std::vector<std::u16string>& names, const std::u16string& caption = {});
    int SetOutputSwitchB(OutputChannel* output, int flag, int refresh);
    virtual std::u16string LabelText(int label) override;
    virtual std::u16string MessageText(int message);
    int UnitFirmwareBuild(int unit) const;
    int MinFirmwareBuild(int feature, int unit) const;
    // The page sequence of the current wizard kind; null for a kind outside 0..4.
    std::vector<toolkit::InterfaceCtrl*>* CurrentWizardPages();

    // ---- menu commands ----
    // Operations the menus start; those whose parts are not in this build do nothing here.
    virtual void UpdateFirmware(int automatic, int ask) { (void)automatic, (void)ask; }
    virtual void ShowCredits() {}
    virtual void SetHelpMode(int on) { helpMode_ = on; }
    int GetHelpMode() const { return helpMode_; }
    virtual void StartIoWizard() {}
    virtual void StartInputWizard() {}
    virtual void StartVarnetWizard() {}
    virtual void AskOutputWizard() {}
    virtual void ShowAutoAux() {}
    virtual void ShowGongSignal() {}
    virtual void ShowPowerDelay() {}
    virtual void ShowWifiModule() {}
    virtual void TogglePowerOnHiLevel(int value) { (void)value; }
    virtual void ToggleMasterDelayCompensation(int value) { (void)value; }
    virtual void SetPowerPcMode(int value) { (void)value; }
    // Makes the memory current and selects it in the unit.
    virtual void SelectMemory(int memory, int fromMenu);
    virtual void SetMemorySource(int memory, int source, int send) { (void)memory, (void)source, (void)send; }
    // Index of the active source (0 MASTER), 0 without one.
    int GetActiveSourceIndex() const;
    int IsMainUnitConnected() const;
    // Every remembered answer back to "ask" (-1), in memory and in the settings.
    void ResetAskAnswers();
    virtual void ResetSettings();

    // ---- messages and remembered answers ----
    // How ShowMessage treats a message id: its answer callback, whether the box offers the
    // "don't show me again" check box, and the panel the box is centred over.
    enum class MessageParent {
        None,
        FilterEditorIfVisible,
        EqEditorIfVisible,
        EqEditor,
        WelcomePage,
        SpeakerPages,
        TargetCurvesOrEqEditor,
        TargetCurves,
        MasterInputPage,
        VarnetPage,
        FlattenerIfVisible,
        WifiIfVisible,
    };
    struct MessageRoute {
        AnswerCallback callback = nullptr;
        bool checkBox = false;
        MessageParent parent = MessageParent::None;
    };
    static MessageRoute RouteOf(int message);
    // The questions waiting while the box shows another; each keeps the pending request its
    // asker left, which its callback sees.
    size_t QueuedMessages() const { return questions_.size() > 0 ? questions_.size() - 1 : 0; }
    MessageBoxUI* GetMessageBox() const;
    // Asks whether the distances of the current memory are reset (or applies the remembered
    // answer).
    void AskResetDistances();

    // Answer callbacks: (answer, remember flag). Those whose work belongs to panels not in
    // this build remember the answer and stop there.
    void RememberAnswer(AskAnswer which, int value, int remember);
    virtual void OnAnswerOutputLink(int answer, int remember);
    virtual void OnAnswerSaveBeforeExit(int answer, int remember);
    virtual void OnAnswerResetDistances(int answer, int remember);
    virtual void OnAnswerDelayLimit(int answer, int remember);
    virtual void OnAnswerResetOffline(int answer, int remember);
    virtual void OnAnswerResetUnit(int answer, int remember);
    virtual void OnAnswerStandardMode(int answer, int remember);
    virtual void OnAnswerEqLink(int answer, int remember);
    virtual void OnAnswerDisconnected(int answer, int remember);
    virtual void OnAnswerSyncDone(int answer, int remember);
    virtual void OnAnswerStartUpdate(int answer, int remember);
    virtual void OnAnswerUpdateDone(int answer, int remember);
    virtual void OnAnswerFinalize(int answer, int remember);
    virtual void OnAnswerOverwriteUnit(int answer, int remember);
    virtual void OnAnswerRestartNeeded(int answer, int remember);
    virtual void OnAnswerFinalizeBeforeExit(int answer, int remember);
    virtual void OnAnswerAutoInputSwitch(int answer, int remember);
    virtual void OnAnswerFirmwareOutdated(int answer, int remember);
    virtual void OnAnswerUpdateAvailable(int answer, int remember);
    virtual void OnAnswerResetData(int answer, int remember);
    virtual void OnAnswerFinalizeBeforeUpdate(int answer, int remember);
    virtual void OnAnswerSyncAborted(int answer, int remember);
    virtual void OnAnswerOverallMemory(int answer, int remember);
    virtual void OnAnswerFirSetup(int answer, int remember);
    virtual void OnAnswerTarvisConfig(int answer, int remember);
    virtual void OnAnswerFrontsLink(int answer, int remember);
    virtual void OnAnswerEqFlat(int answer, int remember);
    virtual void OnAnswerFrequencyRange(int answer, int remember);
    virtual void OnAnswerFinalizeNeeded(int answer, int remember);
    virtual void OnAnswerRestoreAllPass(int answer, int remember);
    virtual void OnAnswerOutputWizard(int answer, int remember);
    virtual void OnAnswerRestoreTarget(int answer, int remember);
    virtual void OnAnswerCloseCurveEditor(int answer, int remember);
    virtual void OnAnswerDeleteCurve(int answer, int remember);
    virtual void OnAnswerResetWifiModule(int answer, int remember);
    virtual void OnAnswerRtaWarning(int answer, int remember);
    virtual void OnAnswerRtaPinkNoise(int answer, int remember);
    // ---- setup and preset files (setup_files.cpp) ----
    // Kinds: 1 setup (".vxm"), 2 preset of one memory (".pro"), 3 all presets (".prs").
    // Every outcome of a load is reported by message.
    void LoadSetupFile(const std::string& path, int kind, int memory);
    // 1 read, 0 refused by the body reader (another speaker assignment), -1 damaged or
    // truncated body (the model is left as it was).
    int ReadFileBody(std::span<const uint8_t> body, const std::string& path, int kind, unsigned version,
                     int optionLevel, int memory, int reload);
    // The answer to the question about a FIR setup: Yes converts to IIR, No keeps it.
    // 1 when the file was written; a failed write keeps any old file and says so.
    int SaveSetupFile(const std::string& path, int kind, int memory);
    virtual void LoadSetupDialog();
    virtual void LoadPresetDialog(int memory);
    virtual int SaveSetupDialog();
    virtual int SavePresetDialog(int memory);
    // The window title shows the file; it becomes the current file and the setup unmodified.
    void SetFileTitle(const std::string& path);
    const std::u16string& CurrentFile() const { return currentFile_; }
    int IsModified() const { return modified_; }
    void SetModified(int on) { modified_ = on; }
    // The text of a message; the built-in text of this build where the tables have none.
    std::u16string MessageOrBuiltIn(int message);

    // ---- target curves (target_curves.cpp) ----
    // A built-in name or a file of the curves folder; 1 when the curve was filled. A refused
    // or damaged file leaves the curve as it was.
    int LoadTargetCurve(const std::string& name, int* locked, ParametricEq13* curve);
    int SaveTargetCurve(const std::string& path, const ParametricEq13& curve);

    // ---- update check (update_check.cpp) ----
    // The service's host ("name" or "name:port") is the setting UpdateHost; empty: no check.
    // Automatic checks run only while the setting CheckUpdate is set.
    virtual void CheckForUpdate(int automatic);
    // -1 service unreachable, 0 no update, 1 update available, 2 server not ready, 3 other.
    int RunUpdateCheck();
    char QueryUpdateService(const std::array<int, 4>& program, const std::array<int, 4>& firmware);
    // 0: answer holds the reply's last answerSize bytes; -2 no connection; -3 no reply;
    // -4 no answer buffer; -5 the reply was not longer than answerSize (copied whole).
    int HttpGet(const std::string& host, const std::string& pathAndQuery, char* answer, int answerSize);
    virtual void OpenDownloadPage();
    std::string UpdateServiceHost();
    std::u16string UpdateMessageText(int message);

    // ---- unit firmware update (firmware_update.cpp) ----
    // Checks the firmware file whole and, when it passes, sends it (asking first when the
    // update resets the unit's data). Every outcome is reported by message.
    void StartFirmwareUpdate(const std::string& path, int fromConnect);
    // 0, or the result code: 36 magic, 2 sum, 17 header version, 15 not Intel HEX (a missing
    // end record, an image outside the file) or the temporary file failed.
    int CheckFirmwareFile(const std::vector<uint8_t>& file, FirmwareFile* out);
    int ParseFirmwareImage(const uint8_t* image, size_t length, std::vector<HexRecord>* records);
    int SendHexRecords(const std::vector<HexRecord>& records, int segment, int progressStart,
                       int progressTotal);
    int SendFirmwareImages(const FirmwareFile& images);
    void FinishFirmwareUpdate(int code, int comparison, int fromConnect);
    static int CompareVersions(unsigned aMajor, unsigned aMinor, unsigned aThird, unsigned aBuild,
                               unsigned bMajor, unsigned bMinor, unsigned bThird, unsigned bBuild);
    std::u16string FirmwareMessageText(int message);
    virtual void SetWaitProgress(double fraction) { (void)fraction; }

    // ---- panel services (empty while the panel is absent) ----
    virtual void RefreshDeviceInfo() {}
    virtual void RefreshBatteryVoltage() {}
    // The master volume read-out of an EQ panel (kEqMain or kEqEditor).
    virtual void ShowMasterVolume(PanelSlot panel, double db) { (void)panel, (void)db; }
    virtual void ResetFlattenerLevel() {}
    virtual void ClosePage(toolkit::InterfaceCtrl* page, int force) { (void)page, (void)force; }
    // The Finish operation of a calculation page (failed: the sensitivity page's flag).
    virtual void FinishPage(toolkit::InterfaceCtrl* page, int failed) { (void)page, (void)failed; }
    virtual void HidePanel(toolkit::InterfaceCtrl* panel) { (void)panel; }

    // ---- start and the main window (main_window_ops.cpp) ----
    // Sets the model and the protocol up for the start choice (the default setup unless
    // rescuing), reloads the panels, shows the main window, paints it and sets the splash's
    // start-finished flag; then ConnectByMode carries on. Nothing without the model or the
    // protocol object.
    virtual void Start(int mode, int firmwareType, int graphicEq, int link);
    // ---- modes, connection and status poll (connection.cpp) ----
    // What the start does once the window is up, by SW mode: the automatic update check (0),
    // the unit (1), the unit in its boot loader (2, the title says "Rescue") or two units (3);
    // then the link timer. The link choice (0 USB, 1 network) is kept for reconnecting.
    virtual void ConnectByMode(int link);
    // Connects the main unit, compares its firmware with the program and, when they match,
    // reads its setup; every outcome is reported by message. 0 or the result code.
    virtual int Connect(int link);
    // Leaves the delay-compensation pages out of the wizards for a unit too old for them,
    // then reads the whole setup (code 0xFF00). The dispatcher's result.
    virtual int ReadSetupFromUnit(int arg);
    // The answer to message 27: the start's SW mode back and the kept link connected again.
    virtual void Reconnect();
    // Arms the one-shot link timer (2000 ms rescuing, else 200 ms) unless armed or offline.
    void StartLinkTimer(int mode);
    // Non-zero while the link timer is armed.
    uintptr_t LinkTimer() const { return static_cast<uintptr_t>(linkTimerId_); }
    int GetLinkChoice() const { return linkChoice_; }
    // One status poll of the main unit (code 212); 0 while it is not connected.
    int PollStatus();
    // A timer of the main window, handed on unchanged to the panels and pages that own its id.
    virtual void OnTimer(uintptr_t timerId, plat::LParam lParam);
    // The deferred EQ refresh of timer 61442: nothing queues codes in this build, so it only
    // disarms the timer.
    virtual void FlushEqRefresh();
    // Switches the pass-through memory on or off (and tells the unit).
    virtual void SetPassThrough(int on);
    // The four parts of a version text ("1.2.0.330", "1, 2, 0, 330"): the first 120 units split
    // at '.' and ',' into at most four fields, each read as a decimal number (none: 0; negative:
    // 0). out is cleared first; 1 when at least one field was read.
    static int ReadProgramVersion(std::u16string_view text, std::array<int, 4>* out);
    // The unit's firmware against the program by major and minor only: -1 the unit is older,
    // 0 the same release, 1 newer.
    static int CompareFirmwareWithProgram(const std::array<int, 4>& program, const std::array<int, 4>& unit);
    // Called on the second unit's protocol before it connects (tests point it at their unit).
    virtual void PrepareSecondProtocol(device::DeviceProtocol& protocol) { (void)protocol; }

private:
    // What the second unit's protocol reaches: the application, but a network record of its own.
    std::unique_ptr<device::ProtocolHost> secondUnitHost_;

public:
    // The main window in the middle of its monitor's work area (before it is first shown).
    void CentreOnWorkArea();
    // Where a main-window command goes first; the first taker wins.
    enum class CommandRoute { Language, MenuBar, SourceSettings, Panels };
    static CommandRoute RouteMenuCommand(int id);
    // A command id of a menu (WM_COMMAND with notification code 0).
    virtual void OnMenuCommand(int id);
    // The takers of the menu bar's and the panels' routes (the language manager takes the
    // Language menu's); non-zero when the id was theirs.
    virtual int OnMenuBarCommand(int id);
    virtual int OnPanelMenuCommand(int id);
    void OnKeyDown(plat::WParam key, plat::LParam data) { (void)key, (void)data; }
    plat::LResult OnAppMessage(plat::Hwnd window, uint32_t msg, plat::WParam w, plat::LParam l) {
        return (void)window, (void)msg, (void)w, (void)l, 0;
    }
    // The sizing drag ends the maximised state.
    void OnSizingMessage(plat::WParam edge, plat::Rect* r);
    // The close box, Alt+F4 and the Exit command: ask what must be asked, then close.
    virtual void Exit(int forced);
    // Closes every floating panel and destroys the main window (the loop then ends).
    void CloseApplication();
    void OnInfoButton() {}
    int IsMaximised() const { return maximised_; }
    // Disables (0) or enables (1) the main window and every panel frame but the panel with
    // exceptId; changed receives each window whose state it changed. Non-zero when it
    // changed anything. Disabling does nothing while the main window is disabled already.
    virtual int EnableWindows(int enable, int32_t exceptId, std::vector<plat::Hwnd>* changed = nullptr);
    // Disables or enables the frame of the open page of the running wizard; changed
    // receives it when its state changed. Non-zero when it changed.
    virtual int EnableOpenWizardPage(int enable, std::vector<plat::Hwnd>* changed = nullptr);

    // ---- wizard services the page base calls ----
    // Sends the configuration after a wizard (1: inputs, sources and marked settings; 0:
    // everything). Empty in this build.
    virtual void ApplyConfiguration(int mode) { (void)mode; }
    // Resets the pages of the current sequence after that page (all for null). Empty here.
    virtual void ResetWizardPagesAfter(toolkit::InterfaceCtrl* page) { (void)page; }
    std::vector<WizardStep>& MutableWizardSteps() { return wizardSteps_; }

    // ---- accessors ----
    SetupModel* GetModel() const { return model_.get(); }
    device::DeviceProtocol* GetProtocol() const { return protocol_.get(); }
    device::DeviceProtocol* GetSecondProtocol() const { return secondProtocol_.get(); }
    EngineHost* GetEngineHost() const { return engineHost_.get(); }
    toolkit::InterfaceCtrl* Panel(PanelSlot slot) const { return panels_[slot].get(); }
    // The service of the slot's panel; null while the slot is empty or holds another kind.
    template <class Service> Service* PanelService(PanelSlot slot) const {
        return dynamic_cast<Service*>(panels_[slot].get());
    }
    template <class Service> Service* PageService(PageSlot slot) const {
        return dynamic_cast<Service*>(pages_[slot].get());
    }
    toolkit::InterfaceCtrl* Page(PageSlot slot) const { return pages_[slot].get(); }
    toolkit::InterfaceCtrl* FindPage(int32_t pageId) const;
    const std::vector<toolkit::InterfaceCtrl*>& PageSequence(int kind) const { return sequences_[kind]; }
    const std::vector<WizardStep>& WizardSteps() const { return wizardSteps_; }
    const std::vector<toolkit::InterfaceCtrl*>& SensitivityPanels() const { return sensitivityPanels_; }
    const std::vector<toolkit::InterfaceCtrl*>& ChildPanels() const { return childPanels_; }
    const std::vector<toolkit::InterfaceCtrl*>& FloatingEditors() const { return floatingEditors_; }
    const PendingRequest& GetPendingRequest() const { return pending_; }
    int GetAskAnswer(AskAnswer which) const { return askAnswers_[which]; }
    void SetAskAnswer(AskAnswer which, int value) { askAnswers_[which] = value; }
    int IsLinkLost() const { return linkLost_; }
    int IsBusy() const { return busy_; }
    int IsIsolated() const { return isolated_; }
    int IsolatedPosition() const { return isolatedPosition_; }
    int GetWizardKind() const { return wizardKind_; }
    void SetWizardKind(int kind) { wizardKind_ = kind; }
    int* WizardOptions() { return wizardOptions_; }
    const std::array<int, 4>& ProgramVersion() const { return programVersion_; }
    const std::string& DataFolder() const { return dataFolder_; }
    const std::string& CurvesFolder() const { return curvesFolder_; }
    int IsRestoreHotKeyRegistered() const { return hotKeyRegistered_; }
    int GainOffsetShown() const { return gainOffsetShown_; }
    int SourceSwitchPending() const { return sourceSwitchPending_; }
    plat::Hcursor Cursor(int index) const { return cursors_[index]; }

    // ---- SetupHost ----
    void ShowMessage(int message, int icon, int buttons) override;
    bool IsPassThroughMemory(int memory) override;
    int MainUnitFirmwareType() override;
    int CollectGroupRoles(int group, OutputChannel* const outputs[20], int roles[4]) override;
    int SendCommand(int value, int code, int channel, const uint8_t* data, int size) override;
    int GetSettingInt(const char* name, int defaultValue) override;
    int UseRvox() override;

    // ---- ProtocolHost ----
    int GetSwMode() override;
    void SetSwMode(int mode) override;
    void ResetWizardPagesAfter() override {}
    std::array<int, 4> GetProgramVersion() override { return programVersion_; }
    WifiModuleSettings& WifiRecord() override { return model_->wifi; }
    void ResetWifiModuleSettings() override { model_->ResetWifiModuleSettings(); }
    void SetCurrentMemory(int memory) override;
    int GetPcModeBit() override { return model_ ? model_->bank->pcMode : 1; }
    SetupModel& Model() override { return *model_; }

private:
    void Construct(const AppOptions& options);
    void CreatePanels(const AppFactories& factories);
    void CreatePages(const AppFactories& factories);
    void BuildSequences();
    void MakeDataFolders(const std::string& dataHome);
    void ReportStartupFailure(const AppOptions& options);

    // Dispatcher (dispatcher.cpp, jobs.cpp).
    int RunUnitCode(int code, int channel, int* inout, int arg, void* data);
    int RunJob(int code, int channel, int* inout, int arg, void* data);
    int RunWifiCode(int code, int* inout, void* data);
    int ResetMemoryWithCrossovers(int memory);
    int ReadResponseConverted(int memory, int* inout, double* data);
    int ReadBlock9AWithEnd(int arg, int channel, int* inout, double* data);
    int PollStatus(int arg);
    int ReadSetupJob(int memory, int arg);
    int WriteSetupJob(int memory, int arg);
    int WriteCrossoverPair(int memory, int* inout, int arg, const int* fir);
    int WriteChannelMapJob();
    int ApplyResultPolicy(int value, int code, int channel, int* inout, int arg, void* data, int result);
    void ClearStatusBlock();
    void SendPositionEq(InputChannelEq* position, int memory);
    void Outputs(OutputChannel* out[20]) const;
    void Positions(InputChannelEq* out[9]) const;
    void Sources(InputEq* out[4]) const;

    // The setup load waiting for the answer to the FIR question.
    struct PendingSetupLoad {
        std::string path;
        size_t bodyOffset = 0;
        int kind = 0;
        int memory = -1;
        unsigned version = 0;
    };
    std::optional<PendingSetupLoad> pendingLoad_;
    int lastUpdateGet_ = 0;
    std::unique_ptr<FirmwareFile> pendingFirmware_;
    int pendingFirmwareFromConnect_ = 0;
    std::optional<std::string> RunSetupFileDialog(bool save, const std::u16string& extension);

    int32_t startupResult_ = 0;
    PendingRequest pending_;
    plat::Hcursor cursors_[6] = {};
    int helpMode_ = 0;
    int linkLost_ = 0;
    int wizardOptions_[9] = {};
    int linkChoice_ = 0;
    std::unique_ptr<SetupModel> model_;
    std::unique_ptr<EngineHost> engineHost_;
    int askAnswers_[kAskAnswerCount] = {};
    int eqEditorState_[9] = {-1, 1, 1, 0, 0, 0, 15, 1, 0};
    std::unique_ptr<toolkit::InterfaceCtrl> panels_[kPanelCount];
    std::unique_ptr<toolkit::InterfaceCtrl> pages_[kPageCount];
    int wizardKind_ = 0;
    std::vector<toolkit::InterfaceCtrl*> sequences_[5];
    std::vector<WizardStep> wizardSteps_;
    std::vector<toolkit::InterfaceCtrl*> sensitivityPanels_;
    std::vector<toolkit::InterfaceCtrl*> childPanels_;
    std::vector<toolkit::InterfaceCtrl*> floatingEditors_;
    std::unique_ptr<device::DeviceProtocol> protocol_;
    std::unique_ptr<device::DeviceProtocol> secondProtocol_;
    std::array<int, 4> programVersion_{};
    int maximised_ = 0;
    int windowDrag_[3] = {0, -1, -1};
    int busy_ = 0;
    int hotKeyRegistered_ = 0;
    int modified_ = 0;
    std::u16string currentFile_;
    std::string dataFolder_;
    std::string curvesFolder_;
    int eqRefreshQueue_[20] = {};
    int eqRefreshCount_ = 0;
    int eqRefreshTimer_ = 0;
    int linkTimerId_ = 0;
    int savedSwitchB_[20] = {};
    int isolated_ = 0;
    int isolatedPosition_ = 9;
    // The two status flags only the dispatcher writes.
    int gainOffsetShown_ = 0;
    int sourceSwitchPending_ = 0;
    std::string traceLine_;
    device::LinkClock* clock_ = nullptr;

    // The shown question (front) and those waiting behind it.
    struct Question {
        int message = 0;
        int icon = 0;
        int buttons = 0;
        std::u16string text;
        std::u16string caption;
        MessageRoute route;
        PendingRequest pending;
    };
    std::deque<Question> questions_;
    void ShowFrontQuestion();
    void AnswerQuestion(int answer, int remember);
};

} // namespace app
