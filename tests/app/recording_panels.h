/*
 * Builds an application whose panels and pages note the calls they receive instead of doing the
 * work, so a test can compare a list of strings. PanelHostTest writes a GUI description, then
 * creates HostApp with RecordingFactories, whose entries construct the recording classes. Calls
 * made on those objects pass through RecordingPanel::Note into the shared PanelCalls list, and
 * Record returns the part of it caused by one action. HostApp notes questions and link answers in
 * lists of its own and then lets the real application act on them. The list and the pause flag are
 * process-wide statics, so they must be emptied after start-up, before a test looks at them.
 */
#pragma once
// Recording panels: every panel and page slot holds a floating-panel base that implements its
// slot's service and writes each call into one list ("eq.Refresh", "eqEditor.ShowAt"), so a
// test sees which panels the application refreshed and in what order. The host reads a small
// GUI description from a temporary program folder, so the floating frames have windows.

#include "app/generic_child_ui.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/app/app_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace apptest {

// An inline function with a local static gives one list to every source file that includes this
// header. It outlives the application and the fixture, so entries stay until SetUp or Record
// clears them.
inline std::vector<std::string>& PanelCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// Set while a panel call ran with the main protocol paused.
inline bool& CalledWhilePaused() {
    // Sticky: Note raises the flag and does not lower it, so one call during a pause remains
    // visible after later unpaused calls. SetUp lowers it but Record does not.
    static bool paused = false;
    return paused;
}

// Turns a panel's id into the prefix of its entries. An id outside the table falls back to bare
// upper-case hex digits, so 131328 becomes "20100".
inline std::string PanelTag(int32_t id) {
    static const std::map<int32_t, std::string> names = {
        {0x1000, "carMap"},     {0x2000, "filter"},        {0x18000, "filterEditor"},  {0x3000, "channelMap"},
        {0x4000, "gain"},       {0x8000, "sources"},       {0xA000, "sens2"},          {0x13000, "sens12"},
        {0x12000, "sens6"},     {0x9000, "general"},       {0x7000, "deviceInfo"},     {0x5000, "eq"},
        {0x19000, "eqEditor"},  {0x1E000, "analyzer"},     {0x1B000, "waitbar"},       {0x1D000, "wifi"},
        {0x10000, "flattener"}, {0x1F000, "measureInput"}, {0x1C000, "inputAnalysis"}, {0xE000, "autoEq"},
        {0x27000, "result6"},   {0x28000, "result12"},
    };
    const auto it = names.find(id);
    // Eight hex digits and the terminator are the most a 32-bit id can need, so 16 bytes are
    // enough.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(id));
    return it != names.end() ? it->second : hex;
}

// Joins the real child-panel base with the service interface of a slot. The inherited half keeps
// the frame working, while a subclass overrides the service operations with calls to Note.
template <class Service> class RecordingPanel : public app::GenericChildUI, public Service {
public:
    // The tag is fixed here from the id, so a class that serves several slots still writes under a
    // separate name for every id.
    RecordingPanel(app::Quenta2App* a, int32_t id) : GenericChildUI(a, id, 0, 0), tag_(PanelTag(id)) {}

    // Adds the entry first and then samples the protocol's pause state, so the flag describes the
    // moment of the call and not a later one. The protocol may be null, in which case the flag is
    // left as it was.
    void Note(const std::string& what) {
        PanelCalls().push_back(tag_ + "." + what);
        const device::DeviceProtocol* p = application_->GetProtocol();
        if (p && p->IsPaused())
            CalledWhilePaused() = true;
    }
    // Noted before the base runs, so anything the base triggers is listed after it. The extra
    // pointer is stored as it came, with no copy and no ownership; compare it, but read through it
    // only while the caller's object lives.
    void Show(float x, float y, void* extra, int32_t modal) override {
        Note("Show");
        shownAt = {x, y};
        shownWith = extra;
        GenericChildUI::Show(x, y, extra, modal);
    }
    void Hide() override {
        Note("Hide");
        GenericChildUI::Hide();
    }

    // Holds the position of the latest Show, or of ShowAt in RecEq; earlier positions are
    // overwritten.
    plat::PointF shownAt;
    void* shownWith = nullptr;

private:
    std::string tag_;
};

// The overlay is shared by most kinds.
template <class Service> class OverlayPanel : public RecordingPanel<Service> {
public:
    using RecordingPanel<Service>::RecordingPanel;
    using RecordingPanel<Service>::Note;
    // The argument becomes part of the entry, so SetOverlay(1) is listed as "SetOverlay1" and a
    // plain string comparison checks the value too.
    void SetOverlay(int busy) override { Note("SetOverlay" + std::to_string(busy)); }
};

// Serves both the main and the editor slot of the equalizer. Its own overrides note the call and
// at most keep a position, so nothing is redrawn or recomputed.
class RecEq : public OverlayPanel<app::EqPanelService> {
public:
    using OverlayPanel::OverlayPanel;
    void Refresh() override { Note("Refresh"); }
    void RefreshCurves() override { Note("RefreshCurves"); }
    // The argument is dropped, so the entry is the same whatever value was passed.
    void RefreshBandValues(int) override { Note("RefreshBandValues"); }
    void RefreshGainRange() override { Note("RefreshGainRange"); }
    void RefreshBandButtons() override { Note("RefreshBandButtons"); }
    void RefreshPolarity() override { Note("RefreshPolarity"); }
    void RefreshSwitchA() override { Note("RefreshSwitchA"); }
    void RefreshSwitchB() override { Note("RefreshSwitchB"); }
    void RedrawChart() override { Note("RedrawChart"); }
    void RecomputeAllCoefficients() override { Note("RecomputeAllCoefficients"); }
    void MarkForReload() override { Note("MarkForReload"); }
    void SetBesideAnalyzer(int flag) override { Note("SetBesideAnalyzer" + std::to_string(flag)); }
    void HideModeControls(int which) override { Note("HideModeControls" + std::to_string(which)); }
    // Reads just the first element of both arrays, so neither may be null or empty. First elements
    // 1 and 0 give "RefreshSignalIndicators1,0".
    void RefreshSignalIndicators(const int* a, const int* b) override {
        Note("RefreshSignalIndicators" + std::to_string(a[0]) + "," + std::to_string(b[0]));
    }
    // std::to_string writes a double with six decimals, so -6 dB is listed as
    // "ShowMasterVolume-6.000000"; expected strings must match that form.
    void ShowMasterVolume(double db) override { Note("ShowMasterVolume" + std::to_string(db)); }
    void ShowSecondLevel(double db) override { Note("ShowSecondLevel" + std::to_string(db)); }
    // Unlike Show, this does not go on to the base: the position is kept but the frame's
    // visibility stays as it was.
    void ShowAt(float x, float y) override {
        Note("ShowAt");
        shownAt = {x, y};
    }
    // The mode goes into the entry and the coordinates into placedAt, which spares tests from
    // matching formatted floats.
    void PlaceAt(int mode, float x, float y) override {
        Note("PlaceAt" + std::to_string(mode));
        placedAt = {x, y};
    }
    void Close() override { Note("Close"); }
    plat::PointF placedAt;
};

// Serves the main and the editor filter slots. ShowAt here keeps no position, unlike the one in
// RecEq.
class RecFilter : public OverlayPanel<app::FilterPanelService> {
public:
    using OverlayPanel::OverlayPanel;
    void RefreshChannel() override { Note("RefreshChannel"); }
    void RefreshOverview(int) override { Note("RefreshOverview"); }
    void RefreshDelayAndMemory() override { Note("RefreshDelayAndMemory"); }
    void RefreshSwitchA() override { Note("RefreshSwitchA"); }
    void RecomputeAllFilters() override { Note("RecomputeAllFilters"); }
    void ShowAt(float, float) override { Note("ShowAt"); }
};

class RecCarMap : public OverlayPanel<app::CarMapService> {
public:
    using OverlayPanel::OverlayPanel;
    void Refresh() override { Note("Refresh"); }
    void RefreshSpeakerSelection() override { Note("RefreshSpeakerSelection"); }
    void RefreshMemoryButtons() override { Note("RefreshMemoryButtons"); }
    void RefreshMemory() override { Note("RefreshMemory"); }
    void RefreshPowerMode() override { Note("RefreshPowerMode"); }
};

class RecChannelMap : public OverlayPanel<app::ChannelMapService> {
public:
    using OverlayPanel::OverlayPanel;
    void Refresh() override { Note("Refresh"); }
    void RefreshSelection() override { Note("RefreshSelection"); }
    void RefreshSwitchA() override { Note("RefreshSwitchA"); }
    void UpdateScrollRange() override { Note("UpdateScrollRange"); }
    void Redraw() override { Note("Redraw"); }
};

class RecGain : public OverlayPanel<app::GainChannelService> {
public:
    using OverlayPanel::OverlayPanel;
    void RefreshSwitches() override { Note("RefreshSwitches"); }
    void RefreshSignalIndicators(const int* a, const int* b) override {
        Note("RefreshSignalIndicators" + std::to_string(a[0]) + "," + std::to_string(b[0]));
    }
};

class RecSources : public OverlayPanel<app::SourceSettingsService> {
public:
    using OverlayPanel::OverlayPanel;
    void Refresh() override { Note("Refresh"); }
    void RefreshColours() override { Note("RefreshColours"); }
};

// One class for the three sensitivity slots; the tag made from the id tells their entries apart.
class RecSens : public OverlayPanel<app::SourceSensService> {
public:
    using OverlayPanel::OverlayPanel;
    void RefreshSignalIndicators(const int* a, const int* b) override {
        Note("RefreshSignalIndicators" + std::to_string(a[0]) + "," + std::to_string(b[0]));
    }
};

class RecGeneral : public OverlayPanel<app::GeneralSettingsService> {
public:
    using OverlayPanel::OverlayPanel;
    void Refresh() override { Note("Refresh"); }
};

class RecDeviceInfo : public OverlayPanel<app::DeviceInfoService> {
public:
    using OverlayPanel::OverlayPanel;
    void Refresh() override { Note("Refresh"); }
};

// The default for panel slots that RecordingFactories does not name. It adds no operations, so
// such a panel notes Show, Hide and SetOverlay.
class RecFloating : public OverlayPanel<app::FlattenerService> {
public:
    using OverlayPanel::OverlayPanel;
};

// Start and Stop note the call without showing or hiding the frame; a test reads the requested
// position from startedAt.
class RecAnalyzer : public OverlayPanel<app::AnalyzerService> {
public:
    using OverlayPanel::OverlayPanel;
    void Start(float x, float y) override {
        Note("Start");
        startedAt = {x, y};
    }
    void Stop() override { Note("Stop"); }
    void Refresh() override { Note("Refresh"); }
    void RequestSolo() override { Note("RequestSolo"); }
    void UpdateSoloButton() override { Note("UpdateSoloButton"); }
    plat::PointF startedAt;
};

// Built on RecordingPanel directly, so it has no SetOverlay entry. Its four-argument Show would
// hide the inherited one, which the using declaration at the end brings back.
class RecWaitbar : public RecordingPanel<app::WaitbarService> {
public:
    using RecordingPanel::RecordingPanel;
    // The owner pointer selects the entry: null is listed as "Hide", anything else as Show with
    // both numbers, so style 2 and argument 5 give "Show2,5". The result is non-zero exactly when
    // an owner was given. No window opens.
    int Show(int* owner, int style, int argument, const int*) override {
        Note(owner ? "Show" + std::to_string(style) + "," + std::to_string(argument) : std::string("Hide"));
        return owner ? 7 : 0;
    }
    // The cast cuts off the fraction, so 99.9 is listed as "SetProgress99".
    void SetProgress(double percent) override {
        Note("SetProgress" + std::to_string(static_cast<int>(percent)));
    }
    using RecordingPanel::Show;
};

class RecPage : public RecordingPanel<app::WizardPageService> {
public:
    using RecordingPanel::RecordingPanel;
    void RefreshSignalIndicators(const int* a, const int* b) override {
        Note("RefreshSignalIndicators" + std::to_string(a[0]) + "," + std::to_string(b[0]));
    }
};

// Works for any class with an (application, id) constructor, which the recording classes inherit
// from RecordingPanel.
template <class T> toolkit::InterfaceCtrl* Make(app::Quenta2App* a, const app::PanelEntry& e) {
    return new T(a, e.id);
}

// Built once, on the first call, and kept for the rest of the process, so the address that SetUp
// puts in the options stays valid as long as any application uses it.
inline const app::AppFactories& RecordingFactories() {
    static const app::AppFactories factories = [] {
        using namespace app;
        AppFactories f;
        // The general filling must come first: the assignments below replace single entries, and
        // running this loop after them would undo them all.
        for (auto& p : f.panels)
            p = &Make<RecFloating>;
        f.panels[kMenuBar] = nullptr;
        f.panels[kMessageBox] = &MakeMessageBox;
        f.panels[kCarMap] = &Make<RecCarMap>;
        f.panels[kFilterMain] = f.panels[kFilterEditor] = &Make<RecFilter>;
        f.panels[kChannelMap] = &Make<RecChannelMap>;
        f.panels[kGainChannel] = &Make<RecGain>;
        f.panels[kSourceSettings] = &Make<RecSources>;
        f.panels[kSourceSens2] = f.panels[kSourceSens12] = f.panels[kSourceSens6] = &Make<RecSens>;
        f.panels[kGeneralSettings] = &Make<RecGeneral>;
        f.panels[kDeviceInfo] = &Make<RecDeviceInfo>;
        f.panels[kEqMain] = f.panels[kEqEditor] = &Make<RecEq>;
        f.panels[kAnalyzer] = &Make<RecAnalyzer>;
        f.panels[kWaitbar] = &Make<RecWaitbar>;
        // Page factories receive a PageEntry rather than a PanelEntry, so Make does not fit and a
        // lambda does the same job.
        for (auto& p : f.pages)
            p = [](Quenta2App* a, const PageEntry& e) -> toolkit::InterfaceCtrl* {
                return new RecPage(a, e.id);
            };
        return f;
    }();
    return factories;
}

// Floating frames (hidden popups) for the panels whose windows the tests look at, the
// analyzer frame of 200 pixels' height, the welcome page, and the controls of one channel row.
inline const char* kRecordingDescription = R"(<quentaHD Size="1020,600">
  <Interface ID="1024" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="600">
    <textline ID="4001" InitTxt="" lPxPos="0" tPxPos="0" rPxPos="200" bPxPos="20"/>
    <textline ID="4002" InitTxt="" lPxPos="0" tPxPos="20" rPxPos="200" bPxPos="40"/>
    <textline ID="4003" InitTxt="" lPxPos="0" tPxPos="40" rPxPos="200" bPxPos="60"/>
    <multistate ID="4010" lPxPos="200" tPxPos="0" rPxPos="220" bPxPos="20"/>
    <multistate ID="4011" NState="2" lPxPos="200" tPxPos="20" rPxPos="220" bPxPos="40"/>
    <multistate ID="4012" NState="2" lPxPos="200" tPxPos="40" rPxPos="220" bPxPos="60"/>
    <multistate ID="4013" lPxPos="200" tPxPos="60" rPxPos="220" bPxPos="80"/>
  </Interface>
  <Interface ID="57344" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="300" bPxPos="200"/>
  <Interface ID="45056" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="300" bPxPos="200"/>
  <Interface ID="65536" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="300" bPxPos="200"/>
  <Interface ID="98304" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="600" bPxPos="400"/>
  <Interface ID="102400" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="600" bPxPos="400"/>
  <Interface ID="122880" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="600" bPxPos="200"/>
  <Interface ID="131328" Visible="0" Style="WS_POPUP" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300"/>
</quentaHD>)";

// The application as panels see it, with the answer operations of the link questions noted.
class HostApp : public app::Quenta2App {
public:
    using Quenta2App::Quenta2App;
    using Quenta2App::ShowMessage;
    // Notes the question before handing it on, so it is listed however the base deals with it.
    // Icon, buttons and caption are not kept. The using declaration above keeps the base's other
    // overloads callable.
    int ShowMessage(int message, int icon, int buttons, const std::u16string& text,
                    const std::u16string& caption) override {
        messages.push_back(message);
        texts.push_back(text);
        return Quenta2App::ShowMessage(message, icon, buttons, text, caption);
    }
    // The answer is noted before the base acts on it, so answers stay in the order they arrived
    // even if acting on one leads to another question. The remember value is passed on but not
    // noted.
    void OnAnswerEqLink(int answer, int remember) override {
        answers.push_back({"eqLink", answer});
        Quenta2App::OnAnswerEqLink(answer, remember);
    }
    void OnAnswerOutputLink(int answer, int remember) override {
        answers.push_back({"outputLink", answer});
        Quenta2App::OnAnswerOutputLink(answer, remember);
    }
    void OnAnswerStandardMode(int answer, int remember) override {
        answers.push_back({"standardMode", answer});
        Quenta2App::OnAnswerStandardMode(answer, remember);
    }
    // Grows in step with texts: the same index in both belongs to the same question.
    std::vector<int> messages;
    std::vector<std::u16string> texts;
    std::vector<Event> answers;
};

class PanelHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed screen, set before any window exists, makes positions that depend on the monitor
        // repeatable. The second rectangle is 40 pixels shorter than the first.
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        // An ofstream does not create folders, so without this the description would silently not
        // be written.
        std::filesystem::create_directories(program_ / "Config");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the application starts. Its Interface IDs are decimal where PanelTag uses hex: 102400 is
        // 0x19000, the "eqEditor" panel.
        std::ofstream(program_ / "Config/quentaHD_gui.xml") << kRecordingDescription;
        mainWindow = MakeMainWindow();
        app::AppOptions o;
        o.view.programFolder = Utf8ToUtf16(program_.path());
        o.dataHome = home.DataHome();
        o.factories = &RecordingFactories();
        application = std::make_unique<HostApp>(mainWindow, o);
        ASSERT_EQ(application->StartupResult(), 0);
        // Queued start-up messages are delivered first and the records cleared after, so calls
        // made while starting do not leak into the test. HostApp's own lists are not cleared here.
        plat::headless::Pump();
        PanelCalls().clear();
        CalledWhilePaused() = false;
    }
    void TearDown() override {
        // The application goes before the window it was built on, and the last pump delivers what
        // both left in the queue.
        application.reset();
        // A test may already have closed the main window, for instance by exiting the program.
        if (plat::IsWindow(mainWindow))
            plat::DestroyWindow(mainWindow);
        plat::headless::Pump();
    }
    toolkit::InterfaceCtrl* Panel(app::PanelSlot slot) const { return application->Panel(slot); }
    // Gives null when the slot is empty or holds another class, so check the result before using
    // it.
    template <class T> T* As(app::PanelSlot slot) const { return dynamic_cast<T*>(Panel(slot)); }
    // The slot must hold a panel, since the pointer is used unchecked.
    plat::Hwnd Window(app::PanelSlot slot) const { return Panel(slot)->GetWindowHandle(); }
    SetupModel& model() { return *application->GetModel(); }
    // Returns a copy, so later calls do not change the result. Work that the action leaves in the
    // message queue is included only if the action pumps it.
    std::vector<std::string> Record(const std::function<void()>& call) {
        PanelCalls().clear();
        call();
        return PanelCalls();
    }

    // Members are destroyed in reverse order, so the folders and the message-box recorder declared
    // before the application outlive it.
    ScopedHome home;
    TempFolder program_;
    plat::RecordingMessageBoxes boxes;
    plat::Hwnd mainWindow = 0;
    std::unique_ptr<HostApp> application;
};

} // namespace apptest
