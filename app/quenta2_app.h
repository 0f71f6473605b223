#pragma once
// Quenta2App: the one application object of the GUI program. It is the host view of the
// skinned GUI and owns everything the program works with: the setup model, the protocol
// objects, the engine host, every panel and wizard page, the page sequences, the wizard step
// list and the remembered answers. Panels reach each other, the model and the unit only
// through it; unit settings and jobs go through its command dispatcher (SendCommand).
// Everything here runs on the GUI thread.
//
// It reaches its panels through their services (panel_services.h); an empty slot is skipped.

#include "app/event_routing.h"
#include "app/message_box_ui.h"
#include "app/panel_services.h"
#include "app/panel_table.h"
#include "device/link_clock.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/protocol_host.h"
#include "dsp/log_frequency_grid.h"
#include "model/setup/setup_host.h"
#include "model/setup/setup_model.h"
#include "platform/draw/geometry.h"
#include "toolkit/controllers/interface_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/host/main_view.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {
class ChartCtrl;
class CtrlPointsCtrl;
} // namespace toolkit

namespace app {

// The application's own hot key: Alt+F10 restores the window size.
inline constexpr int32_t kRestoreSizeHotKeyId = 0xC116;
// The status poll's one-shot link timer.
inline constexpr int32_t kLinkTimerId = 65281;
// Names this product model to the update service and the help pages.
inline constexpr int kModelNumber = 10453721;

// Start-up result codes the constructor adds to the host view's own.
inline constexpr int32_t kStartupEngineMissing = 8;
// Posted to the main window for each step of the engine's start after the first paint.
inline constexpr uint32_t kMsgEngineStartStep = plat::wm::App + 0x71;
inline constexpr int32_t kStartupOutOfMemory = 9;

// Results of the dispatcher besides the protocol's own.
inline constexpr int kNothingSent = 17;
inline constexpr int kUnknownCode = 32;

// Message box icons as ShowMessage takes them.
enum MessageIcon : int { kIconWarning = 0, kIconError = 1, kIconInformation = 2, kIconQuestion = 3 };
// The first of the program's cursors as Cursor() takes them.
enum CursorIndex : int { kWaitCursor = 0, kArrowCursor = 1, kHandCursor = 2 };
// Button sets of the message box as ShowMessage takes them.
enum MessageButtons : int {
    kButtonsOk = 0,
    kButtonsYesNo = 1,
    kButtonsYesNoCancel = 2,
    kButtonsOkCancel = 3
};

// The wizard options: the welcome page's four choices, the four jobs that finished, and the
// current memory's FIR mode when the wizard started.
enum WizardOption : int {
    kWizardPassThrough,
    kWizardDeEqChoice,
    kWizardAutoSwitchChoice,
    kWizardDelayChoice,
    kWizardSensitivityDone,
    kWizardDeEqDone,
    kWizardAutoSwitchDone,
    kWizardDelayDone,
    kWizardStartFir,
    kWizardOptionCount,
};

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

// The first count characters of text read as a hexadecimal number; 0 when no digit.
unsigned ParseHex(const char* text, int count);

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
    void OnMainWindowSized(int32_t width, int32_t height) override;
    // The window back at the description's size (plus the frame), floating panels closed.
    virtual void RestoreWindowSize();

    // ---- event routing and help ----
    // A view's event goes to the panel whose id, or the id of one of whose controls, is the
    // raiser's (events for no panel are dropped: 0). Events raised on a frame's own thread
    // are queued and routed later on the GUI thread; they answer 0.
    int32_t OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t detail) override;
    // Button events and mouse moves go to every matching panel.
    int32_t OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                     int32_t keys) override;
    int32_t OnValueChanged(toolkit::ObjectsWnd* view, double value) override;
    int32_t OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) override;
    int32_t OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t selected) override;
    int32_t OnPointButton(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) override;
    int32_t OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t detail) override;
    int32_t OnMouseMove(toolkit::ObjectsWnd* frame, int32_t x, int32_t y, int32_t keys) override;
    int32_t OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, plat::WParam wParam, const void* data,
                    int32_t zero) override;
    int32_t OnActivate(toolkit::ObjectsWnd* frame, plat::WParam wParam, plat::LParam lParam) override;
    int32_t OnTextEntered(toolkit::ObjectsWnd* view, const char16_t* text) override;
    // The panel of the frame gets the view under the pointer.
    int32_t OnHover(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* viewUnder, int32_t x, int32_t y,
                    int32_t keys) override;
    // In help mode Escape only ends the mode (on key-down).
    int32_t OnKey(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focusView, plat::WParam key,
                  plat::LParam data, int32_t down) override;
    int32_t OnClose(toolkit::ObjectsWnd* frame, int32_t zero, int32_t one) override;
    size_t QueuedViewEvents() const;
    // Runs work on the GUI thread once the event being handled has returned.
    void RunAfterThisEvent(std::function<void()> work);
    // Stores the flag; the nine docked panels' covers follow it.
    virtual void SetHelpMode(int on);
    // Opens the help page of a topic key (nothing for null) and leaves help mode.
    void OpenHelpTopic(const char16_t* key);
    // The help area with this id lights; every other help area of the docked panels goes dark.
    void RefreshPanels(int32_t helpAreaId);
    // The help page's address; empty for a null key, without a help host, or when too long.
    std::string HelpTopicAddress(const char16_t* key);
    // The desktop's opener on an address.
    virtual void OpenInBrowser(const std::string& address);
    static std::string PercentEncode(std::u16string_view text);
    // Whether (x, y) lies in the first view with the element id (0 when there is none).
    int IsPointInView(int x, int y, int32_t elementId) const;

private:
    toolkit::InterfaceCtrl* PanelOf(toolkit::ObjectsWnd* raiser);
    std::vector<toolkit::InterfaceCtrl*> PanelsOf(toolkit::ObjectsWnd* raiser);
    // Makes the waiting panels and pages whose frame holds the view; false when there was none.
    bool MakeWaitingPanelsOf(toolkit::ObjectsWnd* view);
    ViewEventQueue viewEvents_{this};

public:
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

    // ---- panel operations, showing, enabling and refreshing panels ----
    // Setting operations: each changes the model, sends its code and refreshes what shows it.
    void SetOutputLevel(int channel, double levelDb, int unit, const int linkFlags[13]);
    void AdjustOutputDistance(OutputChannel* output, int steps);
    void AdjustOutputTrim(OutputChannel* output, int value, int absolute, int send);
    virtual void SetMemorySource(int memory, int source, int send);
    // Makes the memory current and selects it in the unit.
    virtual void SelectMemory(int memory, int fromMenu);
    int SetCurrentOutput(int code, int refresh);
    int SetOutputSwitchA(OutputChannel* output, int flag, int refresh);
    int SetOutputSwitchB(OutputChannel* output, int flag, int refresh);
    void SetEqSwitch(int flag);
    // 0, 1, or -1 to toggle.
    virtual void SetPowerOnHiLevel(int value);
    virtual void SetPowerPcMode(int value);
    virtual void SetMasterDelayCompensation(int value);
    virtual void SetWaitProgress(double fraction);
    // Rounded to 0.5 dB and kept within [min, max]; a value equal to the stored one sends nothing.
    void SetMasterVolume(double db, double min, double max);
    void SetSecondLevel(double db, double min, double max);
    void SetExpertMode(int expert);
    // state -1 toggles; the answer operation of message 25 or 16 completes the request.
    virtual int RequestEqLink(InputChannelEq* position, int memory, int state, int ask);
    int RequestOutputLink(OutputChannel* output, int memory, int state, int ask);
    // Each '$' (a run counts as one) takes the next value; a text without one gets the value
    // appended.
    int ShowMessageWithValues(int message, int icon, int buttons, const std::u16string& text,
                              const std::vector<std::u16string>& values, const std::u16string& caption = {});
    virtual void AskOutputWizard();
    // 0, the unit's result, or 32 when the unit's build is too old.
    int RestoreAllPassFilters();
    void MarkModified();
    // An empty path shows the program name alone and keeps the current file.
    void SetFileTitle(const std::string& path);
    // Names the own window of a floating panel or wizard page for the window manager: title,
    // else the name its frame took from its title line, else the program name. A manager that
    // frames every window (twm) shows one without a name as "Untitled".
    void TitleFloatingWindow(plat::Hwnd window, const std::u16string& title = {});

    // Queries (unit selector: -1 and -2 the main unit, -3 the second, else none).
    device::DeviceProtocol* GetProtocol(int unit) const;
    int GetOptionLevel(int unit) const;
    OutputChannel* GetCurrentOutput(int mapSurround) const { return model_->GetCurrentOutput(mapSurround); }
    InputChannelEq* GetCurrentInputChannelEq() const { return model_->GetCurrentInputChannelEq(); }
    InputEq* GetActiveSource() const { return model_->GetActiveSource(); }
    OutputChannel* FindOutputByCode(int code) const { return model_->FindOutputByCode(code); }
    OutputChannel* FindOutputByChannel(int channel) const { return model_->FindOutputByChannel(channel); }
    OutputChannel* FindStereoPartner(const OutputChannel* output) const {
        return model_->FindStereoPartner(output);
    }
    InputChannelEq* FindPairedInputChannelEq(const InputChannelEq* position) const {
        return model_->FindPairedInputChannelEq(position);
    }
    int GetChannelListSize(int shortList) const { return model_->GetChannelListSize(shortList); }
    // Display row 0-25: rows 13-25 are the second unit's channels 0-12.
    OutputChannel* FindOutputChannel(int row) const;
    // Inputs of the configuration copy of the master source, with their table in out.
    int GetInputChannels(int** out) const;
    int IsWifiModuleEnabled() const;

    // Show operations: each floating panel opens where PlacePanel puts it (centred over the
    // main window, else beside reference) and takes data as its show argument; nothing while
    // the slot is empty. Any registered panel is shown this way; the named ones below are its
    // callers' shorthands.
    void ShowPanel(PanelSlot slot, void* data = nullptr, plat::Hwnd reference = 0);
    void ShowMeasurementInput(int argument) { ShowPanel(kAsioSettings, &argument); }
    virtual void ShowAutoAux() { ShowPanel(kAutoAux); }
    void ShowAutoEq() { ShowPanel(kAutoEq); }
    void ShowBassBoost() { ShowPanel(kBassBoost); }
    virtual void ShowCredits() { ShowPanel(kCredits); }
    void ShowDelayCompensation() { ShowPanel(kDelayCompensation); }
    void ShowDynamicEq() { ShowPanel(kEqDynamic, model_ ? &model_->currentMemory : nullptr); }
    void ShowFlattener(int argument) { ShowPanel(kFlattener, &argument); }
    virtual void ShowGongSignal() { ShowPanel(kGongSignal); }
    virtual void ShowPowerDelay() { ShowPanel(kPowerDelay); }
    virtual void ShowWifiModule() { ShowPanel(kWiFiModule); }
    void ShowTargetCurveManager(void* data, int control);
    void ShowInputAnalysis(int value, void* object, void* data);
    struct PanelOpenRequest {
        int32_t id = 0;
        int data = 0;
        int modal = 0;
    };
    // Shows the sensitivity panel with the id, hiding the other shown ones.
    void OpenPanel(const PanelOpenRequest& request);
    void ShowEqEditor();
    void ShowFilterEditor();
    void ShowEqBesideAnalyzer();
    void ShowAnalyzerBesideEq();
    void FitAnalyzerOverEditor(plat::PointF* analyzerAt, plat::PointF* eq);
    void CloseEqEditor();
    void CloseInputAnalysis();

    // Enabling: 0 when the main window already has that state.
    int EnableMainWindow(int enable);
    // The main window, the floating panels and editors but the excepted one (none when
    // negative); changed receives each window whose state it changed.
    virtual int EnableWindows(int enable, int32_t exceptId, std::vector<plat::Hwnd>* changed = nullptr);
    // The first shown page of the current wizard sequence; 1 when there is one.
    virtual int EnableCurrentWizardPage(int enable, std::vector<plat::Hwnd>* changed = nullptr);
    void EnableEqEditor(int enable);
    // The busy cover of the docked panels.
    void UpdatePanels(int busy);
    // Busy state: pauses the protocol and disables the panels while a long job runs; the wait
    // bar shows only in a connected mode or with style 3.
    virtual int SetBusy(int on, int style, int argument);

    // Refresh operations.
    virtual void ReloadPanels();
    void RefreshAllPanels();
    void OnMemoryChanged(int fromMenu);
    void RefreshMemoryViews();
    void RefreshSpeakerViews();
    virtual void RefreshSelection();
    // The multi-selection toggles of both crossover panels, the channel list and both
    // equalisers; -1: on when more than one used output is selected.
    void RefreshLinkButtons(int flag);
    // Inverts the polarity of the output's crossover in the memory, and its linked partner's.
    void ToggleOutputPolarity(OutputChannel* output, int memory);
    void RefreshSwitchA();
    virtual void RefreshSwitchB();
    void RefreshDelays();
    void RefreshChannelMap();
    virtual void RedrawEqCurves();
    void RefreshEqViews(int flag);
    void RefreshSourceViews();
    void OnBassBoostChanged();
    void OnDynamicEqChanged();
    void OnFlattenerChanged();
    void RefreshAnalyzerInput();
    void StartAnalyzer();
    void ShowMasterVolume(double db);
    void ShowSecondLevel(double db);
    // The master volume read-out of an EQ panel (kEqMain or kEqEditor).
    virtual void ShowMasterVolume(PanelSlot panel, double db);
    virtual void RefreshSignalIndicators();

    // Deferred refresh of the main EQ panel: codes collect for 300 ms (at most 20) and each
    // kind runs once when the timer fires.
    static constexpr uintptr_t kEqRefreshTimerId = 61442;
    void QueueEqPanelRefresh(int code);
    void OnDeferredEqRefresh();

    // Rows of the channel lists; controls may be null. A list too narrow for the row's text
    // ("1: Front Left Woofer") gives the short text its name shows instead, so the long one is
    // never drawn there, cut, on its way.
    void ShowOutputChannelRow(int firstRow, int index, int flag, int level, toolkit::TextLineCtrl* name,
                              toolkit::ObjectCtrl* trimMark, toolkit::ObjectCtrl* switchA,
                              toolkit::TextLineCtrl* editLabel, toolkit::ObjectCtrl* switchB,
                              toolkit::TextLineCtrl* phase, toolkit::ObjectCtrl* linkMark,
                              const std::u16string* shortText = nullptr);
    // 1 when the source can be chosen.
    int ShowSourceRow(int source, toolkit::TextLineCtrl* name, toolkit::ObjectCtrl* selectableMark);

    // ---- operations other parts of the application build on ----
    virtual int SelectOnlyOutput(int code, int refresh);
    virtual int SetActiveSource(int source, int force);
    // Shows a message box; returns at once (the answer comes through a callback).
    virtual int ShowMessage(int message, int icon, int buttons, const std::u16string& text,
                            const std::u16string& caption = {});
    virtual std::u16string LabelText(int label) override;
    virtual std::u16string MessageText(int message);
    int UnitFirmwareBuild(int unit) const;
    int MinFirmwareBuild(int feature, int unit) const;
    // The page sequence of the current wizard kind; null for a kind outside 0..4.
    std::vector<toolkit::InterfaceCtrl*>* CurrentWizardPages();

    // ---- menu commands ----
    // The firmware update from the menu (askFinalize 1) or the connection's question
    // (fromConnect 1): file dialog, questions, file check and sending.
    virtual void UpdateFirmware(int fromConnect, int askFinalize);
    int GetHelpMode() const { return helpMode_; }
    virtual void StartIoWizard();
    virtual void StartInputWizard();
    virtual void StartVarnetWizard();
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
    // Before a save while a unit is connected: fetches what the unit computed and the model
    // has not received yet. A failed read leaves the model and its sent flag as they were.
    void ReadBackBeforeSave(int kind, int memory);
    virtual void LoadSetupDialog();
    virtual void LoadPresetDialog(int memory);
    virtual int SaveSetupDialog();
    virtual int SavePresetDialog(int memory);
    const std::u16string& CurrentFile() const { return currentFile_; }
    int IsModified() const { return modified_; }
    void SetModified(int on) { modified_ = on; }

    // ---- target curves (target_curves.cpp) ----
    // A built-in name or a file of the curves folder; 1 when the curve was filled. A refused
    // or damaged file leaves the curve as it was.
    int LoadTargetCurve(const std::string& name, int* locked, ParametricEq13* curve);
    int SaveTargetCurve(const std::string& path, const ParametricEq13& curve);
    // The analyzer takes the named curve as its target (after the curve editor saved it).
    void SelectAnalyzerTarget(const std::string& name);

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

    // ---- firmware update front end (firmware_update_ui.cpp) ----
    // Sends the WiFi module's firmware file in pieces of 32768 bytes (the remainder first).
    // 10 when the file cannot be read, else the first refused piece's result, 0 when all
    // were taken.
    int SendWifiModuleFirmware(const std::string& path);

    // ---- panel services (nothing while the panel is absent) ----
    virtual void RefreshDeviceInfo();
    virtual void RefreshBatteryVoltage();
    virtual void ResetFlattenerLevel();
    virtual void ClosePage(toolkit::InterfaceCtrl* page, int force);
    // The Finish operation of a calculation page (failed: the sensitivity page's flag).
    virtual void FinishPage(toolkit::InterfaceCtrl* page, int failed);
    virtual void HidePanel(toolkit::InterfaceCtrl* panel);

    // ---- measurement input (measure/asio_settings_ui.cpp) ----
    // The measurement input panel's 31 microphone calibration values (dB, one per analyzer
    // band); all zero while the panel is absent.
    const double* GetMicCalibration() const;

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
    // Timer 61442: the deferred refresh of the main EQ panel runs.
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
    // The engine's start steps after the first paint; 0 for the rest of the range.
    plat::LResult OnAppMessage(plat::Hwnd window, uint32_t msg, plat::WParam w, plat::LParam l);
    // The sizing drag ends the maximised state.
    void OnSizingMessage(plat::WParam edge, plat::Rect* r);
    // The close box, Alt+F4 and the Exit command: ask what must be asked, then close.
    virtual void Exit(int forced);
    // Closes every floating panel and destroys the main window (the loop then ends).
    void CloseApplication();
    void OnInfoButton() {}
    int IsMaximised() const { return maximised_; }

    // ---- wizard services the page base calls ----
    std::vector<WizardStep>& MutableWizardSteps() { return wizardSteps_; }

    // ---- car configuration, EQ band operations and wizard sequences ----
    // Carries the finished wizard's configuration copy into the live model and the unit. Mode 1
    // sends the inputs, sources and the settings of the jobs that finished; mode 0 also
    // rebuilds the outputs from the copy and resets what the new car configuration
    // invalidates. Returns the result of the closing bulk-update command.
    virtual int ApplyConfiguration(int mode);
    // At the flattener wizard's start and from a wizard page: the configuration sources (when
    // asked), the automatic AUX input switched off in the copy.
    void SendSourceConfiguration(int sendSources);
    // Pass-through setup: per speaker group, crossovers in the pass-through memory that fit the
    // bands of the factory signals feeding it (only when write is set), the master input of
    // every unit channel and the EQ links cleared.
    void ApplySpeakerTypeDefaults(int write);
    // One output's crossover and marks in one memory (Linkwitz-Riley, or FIR in a FIR memory).
    void SetSpeakerCrossover(int memory, int kind, int unused, double lp, double hp, int lpSlope, int hpSlope,
                             int outputIndex, int c, int d, const int marks[4]);
    // Keeps a band's frequency between the shown points next to it.
    void ClampBetweenNeighbours(toolkit::CtrlPointsCtrl* points, int count, int index, int offset,
                                double* value);
    // The chart series that shades the band an all-pass section (or all-pass point band) acts
    // on. work holds clearedCount values (one per FFT bin), out clearedCount grid values.
    void PlotBandShade(toolkit::ChartCtrl* chart, int series, int band, const SectionRecord* section,
                       const FlattenerPoint* allPass, int draw, double* work, double* out, int clearedCount,
                       const dsp::LogFrequencyGrid& grid, plat::Argb colourA, plat::Argb colourB);
    // An automatic equalisation's bands (0 low, 1 high, 2.. bells) into the EQ the editor shows.
    // The bell entries are sorted in place.
    void ApplyEqBands(int count, double freqs[], double gains[], double qs[]);
    void StartFlattenerWizard();
    // The configuration copy from the live model, the steps of the current sequence's pages
    // enabled and not run.
    void PrepareWizard();
    // Steps and page links after the welcome page's choices.
    void PlanWizardSteps();
    // The 6- or 12-channel result page into the current sequence by the copy's source type.
    void SelectSensitivityResultPage();
    // Marks for reset every page of the current sequence after that page (all for null).
    virtual void ResetWizardPagesAfter(toolkit::InterfaceCtrl* page);
    // Opens the page centred where its panel would be placed; nothing for null.
    void OpenWizardPage(toolkit::InterfaceCtrl* page);
    int GetFlattenerInfoChoice() const;
    // The EQ editors' shared state; [0] the view kind (-1 none, 0 input, 1 master, 2 position).
    int* EqEditorState() { return eqEditorState_; }

    // ---- accessors ----
    SetupModel* GetModel() const { return model_.get(); }
    device::DeviceProtocol* GetProtocol() const { return protocol_.get(); }
    device::DeviceProtocol* GetSecondProtocol() const { return secondProtocol_.get(); }
    EngineHost* GetEngineHost() const { return engineHost_.get(); }
    // A panel whose frame is hidden at the start is made when it is first asked for: the
    // slot's panel, made if it was still waiting.
    toolkit::InterfaceCtrl* Panel(PanelSlot slot) const { return MakePanel(slot); }
    // The slot's panel only when made already: a waiting panel is neither shown nor busy.
    toolkit::InterfaceCtrl* MadePanel(PanelSlot slot) const { return panels_[slot].get(); }
    // The service of the slot's panel; null while the slot is empty or holds another kind.
    template <class Service> Service* PanelService(PanelSlot slot) const {
        return dynamic_cast<Service*>(MakePanel(slot));
    }
    // Calls a service operation on the slot's panel; nothing while the slot has no such panel.
    template <class Service, class Result, class... Params, class... Args>
    void TellPanel(PanelSlot slot, Result (Service::*op)(Params...), Args&&... args) const {
        if (Service* panel = PanelService<Service>(slot))
            (panel->*op)(std::forward<Args>(args)...);
    }
    template <class Service> Service* PageService(PageSlot slot) const {
        return dynamic_cast<Service*>(MakePage(slot));
    }
    toolkit::InterfaceCtrl* Page(PageSlot slot) const { return MakePage(slot); }
    toolkit::InterfaceCtrl* MadePage(PageSlot slot) const { return pages_[slot].get(); }
    toolkit::InterfaceCtrl* FindPage(int32_t pageId) const;
    // The page of the id only when made already: a waiting page is neither shown nor running.
    toolkit::InterfaceCtrl* FindMadePage(int32_t pageId) const;
    // Every page of the sequences is made first.
    const std::vector<toolkit::InterfaceCtrl*>& PageSequence(int kind) const { return Sequence(kind); }
    // Makes every panel and page still waiting (for a caller that walks them all).
    void MakeWaitingPanels();
    size_t WaitingPanelCount() const;
    // The engine's start steps are done: the program is ready for input.
    bool EngineStarted() const { return engineStarted_; }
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
    void ResetWizardPagesAfter() override;
    std::array<int, 4> GetProgramVersion() override { return programVersion_; }
    WifiModuleSettings& WifiRecord() override { return model_->wifi; }
    void ResetWifiModuleSettings() override { model_->ResetWifiModuleSettings(); }
    void SetCurrentMemory(int memory) override;
    int GetPcModeBit() override { return model_ ? model_->bank->pcMode : 1; }
    SetupModel& Model() override { return *model_; }

private:
    void Construct(const AppOptions& options);
    void CreatePanels();
    void CreatePages();
    void CreatePanel(PanelSlot slot);
    void CreatePage(PageSlot slot);
    toolkit::InterfaceCtrl* MakePanel(PanelSlot slot) const;
    toolkit::InterfaceCtrl* MakePage(PageSlot slot) const;
    // Registers a panel or page made late where it would have been made at the start, and
    // brings the lists that hold made panels up to date.
    void RegisterMade(toolkit::InterfaceCtrl* made, int rank);
    void ListChildPanels();
    std::vector<toolkit::InterfaceCtrl*>& Sequence(int kind) const;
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
    // The crossover link request carried out once answered: flags, copy to the partner, the
    // unit, the panels, and the other ways of the position.
    void CompleteOutputLink(const PendingRequest& request, bool ok);
    void LinkOutputCrossover(OutputChannel* output, int memory, int state);
    void SendOutputLink(OutputChannel* output, int memory, int state);
    // The equaliser link request carried out once answered: both link flags, the copy into
    // the mirror position, the unit, and the link display of the panels.
    void CompleteEqLink(const PendingRequest& request, bool ok);
    int WriteChannelMapJob();
    int WriteChannelMap(device::DeviceProtocol& protocol, int kind);
    // In twin mode the second unit's own channel map, after the main unit's; kNothingSent
    // without a connected second unit.
    int WriteSecondUnitChannelMap(int kind);
    int ApplyResultPolicy(int value, int code, int channel, int* inout, int arg, void* data, int result);
    void ClearStatusBlock();
    void SendPositionEq(InputChannelEq* position, int memory);
    void Outputs(OutputChannel* out[20]) const;
    void Positions(InputChannelEq* out[9]) const;
    void Sources(InputEq* out[4]) const;

    // Wizard (wizard_sequences.cpp) and configuration sync (car_config.cpp).
    void StartWizard(int kind);
    void ApplyFullConfiguration();
    void AssignOutputsFromConfiguration(int rememberedCode);
    void FetchCentreAnalysis(InputRecord& input);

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
    std::string pendingFirmwarePath_;
    std::optional<std::string> RunSetupFileDialog(bool save, const std::u16string& extension);

    int32_t startupResult_ = 0;
    bool closing_ = false; // the destructor has begun: events reach no panel
    PendingRequest pending_;
    plat::Hcursor cursors_[6] = {};
    int helpMode_ = 0;
    int linkLost_ = 0;
    int wizardOptions_[kWizardOptionCount] = {};
    int linkChoice_ = 0;
    std::unique_ptr<SetupModel> model_;
    std::unique_ptr<EngineHost> engineHost_;
    int askAnswers_[kAskAnswerCount] = {};
    int eqEditorState_[9] = {-1, 1, 1, 0, 0, 0, 15, 1, 0};
    std::unique_ptr<toolkit::InterfaceCtrl> panels_[kPanelCount];
    std::unique_ptr<toolkit::InterfaceCtrl> pages_[kPageCount];
    // Slots whose panel waits to be made (its frame is hidden at the start).
    std::bitset<kPanelCount> panelWaiting_;
    std::bitset<kPageCount> pageWaiting_;
    AppFactories factories_;
    int wizardKind_ = 0;
    std::vector<toolkit::InterfaceCtrl*> sequences_[5];
    bool sequencesBuilt_ = false;
    bool engineStarted_ = false;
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
    // Asks a question in the system's box (the skinned one has no buttons); its answer.
    int AskWithSystemBox(const Question& q);
    void AnswerQuestion(int answer, int remember);
};

} // namespace app
