// Showing, enabling and refreshing panels, seen through recording panels: the refresh table,
// the busy state with its wait bar, enabling around a modal panel or wizard page, the show
// operations, the deferred EQ refresh and the signal indicators.
#include "tests/app/recording_panels.h"

#include <algorithm>
#include <functional>

using namespace apptest;
using app::PanelSlot;
using Calls = std::vector<std::string>;

namespace {

// Checks which calls the application makes on its panels when it refreshes, disables or opens
// them, in what order and with which values. Record runs one operation and returns the calls made,
// and a test compares the whole list, so a missing, extra or reordered call fails. What is called
// depends on which panels and pages are visible, so tests set visibility first, mostly through
// ShowOnly. Steps inside one test share one application, so its mode, queue and visibility carry
// over from step to step.
class RefreshTest : public PanelHostTest {
protected:
    // Hides every panel and page that exists, then shows the listed slots. Slots without an object
    // are skipped while hiding, but the listed ones are dereferenced unchecked, so a caller may
    // name only slots that have a panel.
    void ShowOnly(std::initializer_list<PanelSlot> slots) {
        for (int s = 0; s < app::kPanelCount; ++s)
            if (auto* p = Panel(static_cast<PanelSlot>(s)))
                p->SetVisible(0);
        for (int s = 0; s < app::kPageCount; ++s)
            if (auto* p = application->Page(static_cast<app::PageSlot>(s)))
                p->SetVisible(0);
        for (PanelSlot s : slots)
            Panel(s)->SetVisible(1);
    }
};

TEST_F(RefreshTest, RefreshTable) {
    using namespace app;
    auto& a = *application;
    // The calls made while neither editor is up. An open editor replaces all four with a single
    // call on itself.
    const Calls speakerViews = {"channelMap.RefreshSelection", "carMap.RefreshSpeakerSelection", "eq.Refresh",
                                "filter.RefreshChannel"};
    Calls selection = speakerViews;
    // RefreshSelection makes the speaker view calls and then two more, so filter.RefreshChannel is
    // expected twice in a row.
    selection.insert(selection.end(), {"filter.RefreshChannel", "eq.RefreshCurves"});
    const Calls reload = {"eq.MarkForReload",
                          "eqEditor.MarkForReload",
                          "carMap.Refresh",
                          "channelMap.Refresh",
                          "filter.RecomputeAllFilters",
                          "gain.RefreshSwitches",
                          "general.Refresh",
                          "sources.Refresh",
                          "eq.RecomputeAllCoefficients",
                          "deviceInfo.Refresh"};
    Calls reloadWithWifi = reload;
    // A visible WiFi panel is shown again as the last step of the reload; a hidden one gets no
    // call.
    reloadWithWifi.push_back("wifi.Show");
    // One row: the slots visible before the call, the call, and the exact calls expected. An empty
    // slot list means everything is hidden.
    struct Case {
        const char* name;
        std::initializer_list<PanelSlot> shown;
        std::function<void()> call;
        Calls expected;
    };
    // Rows differ mostly by which editor is up. With both editors shown the filter editor wins:
    // RefreshSpeakerViews then gives only filterEditor.RefreshChannel. The flag of RefreshEqViews
    // matters too: with the filter editor up, 0 refreshes its channel and 1 calls nothing. Numbers
    // are appended to the call name, so ShowMasterVolume(-3.5) reads eq.ShowMasterVolume-3.500000.
    const Case cases[] = {
        {"reload", {}, [&] { a.ReloadPanels(); }, reload},
        {"reload with the WiFi panel up", {kWiFiModule}, [&] { a.ReloadPanels(); }, reloadWithWifi},
        {"refresh all",
         {},
         [&] { a.RefreshAllPanels(); },
         {"eq.MarkForReload", "eqEditor.MarkForReload", "carMap.Refresh", "deviceInfo.Refresh",
          "channelMap.Refresh", "filter.RefreshChannel", "gain.RefreshSwitches", "general.Refresh",
          "sources.Refresh", "eq.Refresh"}},
        {"memory changed",
         {},
         [&] { a.OnMemoryChanged(1); },
         {"carMap.RefreshMemory", "channelMap.UpdateScrollRange", "channelMap.Refresh",
          "filter.RefreshChannel", "gain.RefreshSwitches", "general.Refresh", "eq.Refresh",
          "deviceInfo.Refresh"}},
        {"memory views", {}, [&] { a.RefreshMemoryViews(); }, {"carMap.RefreshMemoryButtons"}},
        {"memory views, filter editor up",
         {kFilterEditor},
         [&] { a.RefreshMemoryViews(); },
         {"carMap.RefreshMemoryButtons", "filterEditor.RefreshDelayAndMemory"}},
        {"speaker views", {}, [&] { a.RefreshSpeakerViews(); }, speakerViews},
        {"speaker views, EQ editor up", {kEqEditor}, [&] { a.RefreshSpeakerViews(); }, {"eqEditor.Refresh"}},
        {"speaker views, both editors up",
         {kEqEditor, kFilterEditor},
         [&] { a.RefreshSpeakerViews(); },
         {"filterEditor.RefreshChannel"}},
        {"selection", {}, [&] { a.RefreshSelection(); }, selection},
        {"selection, EQ editor up",
         {kEqEditor},
         [&] { a.RefreshSelection(); },
         {"eqEditor.Refresh", "eqEditor.RefreshCurves"}},
        {"switch A",
         {},
         [&] { a.RefreshSwitchA(); },
         {"channelMap.RefreshSwitchA", "gain.RefreshSwitches", "eq.RefreshSwitchA"}},
        {"switch A, filter editor up",
         {kFilterEditor},
         [&] { a.RefreshSwitchA(); },
         {"filterEditor.RefreshSwitchA"}},
        {"switch B", {}, [&] { a.RefreshSwitchB(); }, {"gain.RefreshSwitches", "eq.RefreshSwitchB"}},
        {"switch B, EQ editor and analyzer up",
         {kEqEditor, kAnalyzer},
         [&] { a.RefreshSwitchB(); },
         {"eqEditor.RefreshSwitchB", "analyzer.UpdateSoloButton"}},
        {"delays", {}, [&] { a.RefreshDelays(); }, {"channelMap.Refresh", "channelMap.Redraw"}},
        {"delays, filter editor up",
         {kFilterEditor},
         [&] { a.RefreshDelays(); },
         {"filterEditor.RefreshOverview"}},
        {"delays, crossover up",
         {kFilterMain},
         [&] { a.RefreshDelays(); },
         {"filter.RefreshOverview", "channelMap.Refresh", "channelMap.Redraw"}},
        {"EQ curves", {}, [&] { a.RedrawEqCurves(); }, {"eq.RefreshCurves", "eq.RedrawChart"}},
        {"EQ curves, EQ editor up", {kEqEditor}, [&] { a.RedrawEqCurves(); }, {"eqEditor.RefreshCurves"}},
        {"EQ views", {}, [&] { a.RefreshEqViews(1); }, {"filter.RefreshChannel", "eq.RefreshPolarity"}},
        {"EQ views, EQ editor up", {kEqEditor}, [&] { a.RefreshEqViews(0); }, {"eqEditor.RefreshPolarity"}},
        {"EQ views, filter editor up, flag 0",
         {kFilterEditor},
         [&] { a.RefreshEqViews(0); },
         {"filterEditor.RefreshChannel"}},
        {"EQ views, filter editor up, flag 1", {kFilterEditor}, [&] { a.RefreshEqViews(1); }, {}},
        {"source views, a sensitivity panel up",
         {kSourceSens12},
         [&] { a.RefreshSourceViews(); },
         {"sources.RefreshColours", "sens12.Show", "eq.Refresh"}},
        {"source views, EQ editor up", {kEqEditor}, [&] { a.RefreshSourceViews(); }, {"eqEditor.Refresh"}},
        {"flattener changed", {}, [&] { a.OnFlattenerChanged(); }, {"general.Refresh"}},
        {"analyzer start, hidden", {}, [&] { a.StartAnalyzer(); }, {}},
        {"analyzer start", {kAnalyzer}, [&] { a.StartAnalyzer(); }, {"analyzer.RequestSolo"}},
        {"master volume", {}, [&] { a.ShowMasterVolume(-3.5); }, {"eq.ShowMasterVolume-3.500000"}},
        {"second level, EQ editor up",
         {kEqEditor},
         [&] { a.ShowSecondLevel(2.0); },
         {"eqEditor.ShowSecondLevel2.000000"}},
    };
    for (const Case& c : cases) {
        // Outside Record, so that the visibility changes of the setup stay out of the compared
        // list, and repeated for each row because all rows use the same application.
        ShowOnly(c.shown);
        EXPECT_EQ(Record([&] { c.call(); }), c.expected) << c.name;
    }
}

// A reload pauses the protocol while it calls the panels and must leave the pause state as it
// found it. The first half starts unpaused and ends unpaused; the second starts with a pause
// already set.
TEST_F(RefreshTest, ReloadsRunWithTheProtocolPausedAndReleaseOnlyTheirOwnPause) {
    application->ReloadPanels();
    EXPECT_TRUE(CalledWhilePaused());
    EXPECT_FALSE(application->GetProtocol()->IsPaused());
    // This pause belongs to the caller, so a refresh that cleared it on its way out would fail the
    // next check.
    application->GetProtocol()->SetPaused(1);
    application->RefreshAllPanels();
    EXPECT_TRUE(application->GetProtocol()->IsPaused());
}

// The second and third arguments of SetBusy reach the wait bar, so SetBusy(1, 3, 5) gives
// waitbar.Show3,5. An ignored request returns 0 and leaves the application not busy.
TEST_F(RefreshTest, BusyShowsTheWaitBarOnlyWhenConnectedOrAskedFor) {
    // Offline: nothing unless style 3.
    EXPECT_EQ(application->SetBusy(1, 0, 0), 0);
    EXPECT_FALSE(application->IsBusy());
    EXPECT_TRUE(PanelCalls().empty());

    EXPECT_EQ(Record([&] { EXPECT_EQ(application->SetBusy(1, 3, 5), 7); }), (Calls{"waitbar.Show3,5"}));
    EXPECT_TRUE(application->IsBusy());
    // Busy disables the main panels but must leave the wait bar itself enabled.
    EXPECT_FALSE(Panel(app::kEqMain)->IsEnabled());
    EXPECT_TRUE(Panel(app::kWaitbar)->IsEnabled());
    // Being busy does not pause the protocol, unlike a reload.
    EXPECT_FALSE(application->GetProtocol()->IsPaused());
    EXPECT_EQ(application->SetBusy(1, 3, 5), 0); // already busy
    // Leaving returns 0 as well, so the return value alone does not tell an ignored call from one
    // that ended the busy state.
    EXPECT_EQ(Record([&] { EXPECT_EQ(application->SetBusy(0, 0, 0), 0); }), (Calls{"waitbar.Hide"}));
    EXPECT_FALSE(application->IsBusy());
    EXPECT_TRUE(Panel(app::kEqMain)->IsEnabled());

    // In mode 1 the bar comes up with style 1 too, not only with style 3.
    application->SetSwMode(1);
    EXPECT_EQ(Record([&] { application->SetBusy(1, 1, 0); }), (Calls{"waitbar.Show1,0"}));
    application->SetBusy(0, 0, 0);
}

// EnableWindows takes the new state, the id of the panel to leave alone (-1 for none) and an
// optional list that receives the windows it changed. It returns 1 if it changed something, else
// 0.
TEST_F(RefreshTest, EnableWindowsLeavesTheExceptedPanelAndChangesNothingTwice) {
    using namespace app;
    const plat::Hwnd main = application->GetHwnd();
    const plat::Hwnd own = Window(kAutoEq);
    const std::vector<plat::Hwnd> others = {Window(kEqDynamic), Window(kFlattener), Window(kFilterEditor),
                                            Window(kEqEditor)};
    ASSERT_NE(own, 0u);
    // Handles are checked first, because the enabled checks below mean nothing for a window that
    // was not created.
    for (plat::Hwnd h : others)
        ASSERT_NE(h, 0u);
    std::vector<plat::Hwnd> changed;
    EXPECT_EQ(application->EnableWindows(0, 0xE000, &changed), 1);
    EXPECT_FALSE(plat::IsWindowEnabled(main));
    EXPECT_TRUE(plat::IsWindowEnabled(own));
    for (plat::Hwnd h : others)
        EXPECT_FALSE(plat::IsWindowEnabled(h));
    // The main window plus the four others make 5; the excepted panel is not in the list.
    EXPECT_EQ(changed.size(), 5u);
    std::vector<plat::Hwnd> again;
    // Everything but the excepted panel is disabled already, so a repeat returns 0 and adds
    // nothing to the list.
    EXPECT_EQ(application->EnableWindows(0, 0xE000, &again), 0);
    EXPECT_TRUE(again.empty());

    EXPECT_EQ(application->EnableWindows(1, 0xE000), 1);
    EXPECT_TRUE(plat::IsWindowEnabled(main));
    for (plat::Hwnd h : others)
        EXPECT_TRUE(plat::IsWindowEnabled(h));
    // The excepted panel was never disabled and the rest are enabled again, so even a call without
    // an exception finds nothing to change.
    EXPECT_EQ(application->EnableWindows(1, -1), 0);

    // Without an excepted panel every listed window goes.
    EXPECT_EQ(application->EnableWindows(0, -1), 1);
    EXPECT_FALSE(plat::IsWindowEnabled(own));
    application->EnableWindows(1, -1);

    // The same rule holds for the main window alone: 0 when it already has the wanted state, 1
    // when it changes.
    EXPECT_EQ(application->EnableMainWindow(1), 0);
    EXPECT_EQ(application->EnableMainWindow(0), 1);
    EXPECT_FALSE(plat::IsWindowEnabled(main));
    application->EnableMainWindow(1);
}

// The return value here says whether a current page was found, not whether its state changed,
// which differs from EnableWindows.
TEST_F(RefreshTest, TheCurrentWizardPageIsEnabledOnlyWhenOneIsShown) {
    ShowOnly({});
    application->SetWizardKind(0);
    EXPECT_EQ(application->EnableCurrentWizardPage(0), 0);
    toolkit::InterfaceCtrl* welcome = application->FindPage(0x20100);
    welcome->SetVisible(1);
    std::vector<plat::Hwnd> changed;
    EXPECT_EQ(application->EnableCurrentWizardPage(0, &changed), 1);
    EXPECT_FALSE(plat::IsWindowEnabled(welcome->GetWindowHandle()));
    EXPECT_EQ(changed.size(), 1u);
    changed.clear();
    // The page is disabled already, so it is found (1) but not listed as changed.
    EXPECT_EQ(application->EnableCurrentWizardPage(0, &changed), 1);
    EXPECT_TRUE(changed.empty());
    // The page from before is still visible, yet with kind 7 it no longer counts as the current
    // one.
    application->SetWizardKind(7);
    EXPECT_EQ(application->EnableCurrentWizardPage(1), 0);
}

// Each operation must make exactly one call, Show, on its own panel, open it modal and put it
// where PlacePanel computes for that panel's id.
TEST_F(RefreshTest, ShowOperationsOpenTheirPanelAtItsPlace) {
    using namespace app;
    auto& a = *application;
    struct Case {
        std::function<void()> show;
        PanelSlot slot;
    };
    const Case cases[] = {
        {[&] { a.ShowMeasurementInput(2); }, kAsioSettings},
        {[&] { a.ShowAutoAux(); }, kAutoAux},
        {[&] { a.ShowAutoEq(); }, kAutoEq},
        {[&] { a.ShowBassBoost(); }, kBassBoost},
        {[&] { a.ShowCredits(); }, kCredits},
        {[&] { a.ShowDelayCompensation(); }, kDelayCompensation},
        {[&] { a.ShowDynamicEq(); }, kEqDynamic},
        {[&] { a.ShowFlattener(1); }, kFlattener},
        {[&] { a.ShowGongSignal(); }, kGongSignal},
        {[&] { a.ShowPowerDelay(); }, kPowerDelay},
        {[&] { a.ShowWifiModule(); }, kWiFiModule},
        {[&] { a.ShowTargetCurveManager(nullptr, 3); }, kTargetCurveManager},
        {[&] { a.ShowInputAnalysis(1, nullptr, nullptr); }, kInputAnalysis},
    };
    for (const Case& c : cases) {
        const int32_t id = kPanelTable[c.slot].id;
        EXPECT_EQ(Record(c.show), Calls{PanelTag(id) + ".Show"}) << std::hex << id;
        auto* panel = As<RecFloating>(c.slot);
        plat::PointF expected;
        // Worked out while the panel is already shown, so PlacePanel has to give the same point
        // before and after showing.
        a.PlacePanel(id, &expected, 0);
        EXPECT_EQ(panel->shownAt.x, expected.x) << std::hex << id;
        EXPECT_EQ(panel->shownAt.y, expected.y) << std::hex << id;
        EXPECT_TRUE(panel->IsModal());
        // Closes the modal panel before the next case opens another one.
        panel->Hide();
    }
    // Compares addresses: the dynamic EQ panel is handed the model's own currentMemory, not a copy
    // of it.
    EXPECT_EQ(As<RecFloating>(kEqDynamic)->shownWith, &model().currentMemory);

    // Rescue mode has no input analysis.
    a.SetSwMode(2);
    EXPECT_TRUE(Record([&] { a.ShowInputAnalysis(1, nullptr, nullptr); }).empty());
}

TEST_F(RefreshTest, OpeningASensitivityPanelHidesTheOthers) {
    // Two of the three start visible, so there is a panel to hide on either side of the one being
    // opened.
    ShowOnly({app::kSourceSens2, app::kSourceSens6});
    EXPECT_EQ(Record([&] {
                  application->OpenPanel({0x13000, 4, 0});
              }),
              (Calls{"sens2.Hide", "sens12.Show", "sens6.Hide"}));
    EXPECT_TRUE(Panel(app::kSourceSens12)->IsVisible());
    EXPECT_FALSE(Panel(app::kSourceSens2)->IsVisible());
}

// In mode 2 opening the EQ editor makes no call at all, not even an overlay. In mode 1 the eight
// main panels are covered in a fixed order before the editor itself is shown.
TEST_F(RefreshTest, EditorsCoverTheMainPanelsAndNeverOpenInRescueMode) {
    application->SetSwMode(2);
    EXPECT_TRUE(Record([&] { application->ShowEqEditor(); }).empty());
    application->SetSwMode(1);
    const Calls covered = {"carMap.SetOverlay1",  "deviceInfo.SetOverlay1", "channelMap.SetOverlay1",
                           "general.SetOverlay1", "sources.SetOverlay1",    "gain.SetOverlay1",
                           "eq.SetOverlay1",      "filter.SetOverlay1"};
    Calls eq = covered, filter = covered;
    eq.push_back("eqEditor.ShowAt");
    filter.push_back("filterEditor.ShowAt");
    EXPECT_EQ(Record([&] { application->ShowEqEditor(); }), eq);
    // The EQ editor was opened just before, yet all eight overlay calls are expected again and
    // none on the EQ editor.
    EXPECT_EQ(Record([&] { application->ShowFilterEditor(); }), filter);
}

TEST_F(RefreshTest, AnalyzerAndEqEditorSideBySide) {
    using namespace app;
    EXPECT_TRUE(Record([&] { application->ShowAnalyzerBesideEq(); }).empty()); // editor hidden
    auto* editor = As<RecEq>(kEqEditor);
    plat::Point top{0, 0};
    plat::ClientToScreen(application->GetHwnd(), &top);
    editor->Move(300, 500);
    editor->SetVisible(1);
    // Taken before the call, because the placement moves the editor and the expected values derive
    // from where it stood.
    const plat::PointF at = editor->GetPosition(1);
    int32_t bw = 0, bh = 0;
    application->GetBorderSize(&bw, &bh);
    // The editor moves down by half the analyzer's 200, less half the border correction. With at.y
    // 500, bw 8 and bh 30 that is 500 + 100 - (30 - 4) / 2 = 587, and the analyzer starts at 387.
    const float y = at.y + 200 / 2 - (bh - bw / 2.0f) / 2;
    EXPECT_EQ(Record([&] { application->ShowAnalyzerBesideEq(); }),
              (Calls{"analyzer.Start", "eqEditor.PlaceAt1"}));
    // The editor right under the analyzer, below the main window's lower edge where the screen
    // has room: neither covers the other.
    plat::Rect client{}, shown{};
    plat::GetClientRect(application->GetHwnd(), &client);
    plat::GetWindowRect(editor->GetWindowHandle(), &shown);
    // A precondition of the case: if the pair ended inside the main window, the checks below would
    // not show that it may reach past the lower edge.
    ASSERT_GT(y + shown.Height(), static_cast<float>(top.y + client.Height())) << "a lower main window";
    EXPECT_FLOAT_EQ(editor->placedAt.x, at.x);
    EXPECT_FLOAT_EQ(editor->placedAt.y, y);
    EXPECT_FLOAT_EQ(As<RecAnalyzer>(kAnalyzer)->startedAt.y, y - 200);

    // Never below the screen's lower edge: the pair moves up until the analyzer meets the
    // window's top, and the editor lies over the analyzer's lower edge by what is still missing.
    const auto screens = plat::GetMonitors();
    // Chosen 40 short of what the editor needs. With y 587 and an editor 300 high the edge is 847,
    // so the lowest place for the editor is 547.
    const int32_t screenBottom = static_cast<int32_t>(y) + shown.Height() - 40;
    // The first rectangle reaches 40 further down than the second; the placement has to respect
    // the second.
    plat::headless::SetMonitors(
        {plat::MonitorInfo{{0, 0, 1920, screenBottom + 40}, {0, 0, 1920, screenBottom}, true}});
    // The same start as before, so only the lower screen edge can cause a different result.
    editor->Move(300, 500);
    Record([&] { application->ShowAnalyzerBesideEq(); });
    const float lowest = static_cast<float>(screenBottom - shown.Height());
    EXPECT_FLOAT_EQ(editor->placedAt.y, lowest);
    // With lowest 547 the analyzer would start at 347. If the window's top were at 400 it would
    // start there instead, end at 600 and be overlapped by 53.
    EXPECT_FLOAT_EQ(As<RecAnalyzer>(kAnalyzer)->startedAt.y,
                    std::max(static_cast<float>(top.y), lowest - 200));
    // Proves that the limit really moved the pair and that the case did not pass at the old place.
    EXPECT_LT(As<RecAnalyzer>(kAnalyzer)->startedAt.y, y - 200);
    // Put back before the next case, which must not run into the lowered edge.
    plat::headless::SetMonitors(screens);

    // An editor near the top: the analyzer would start above the main window, so both move down
    // until the analyzer's top meets the window's, the editor right under it.
    editor->Move(300, 0);
    Record([&] { application->ShowAnalyzerBesideEq(); });
    EXPECT_FLOAT_EQ(As<RecAnalyzer>(kAnalyzer)->startedAt.y, static_cast<float>(top.y));
    EXPECT_FLOAT_EQ(editor->placedAt.y, static_cast<float>(top.y) + 200);

    ShowOnly({kAnalyzer, kAsioSettings});
    // The way back: the input panel is hidden and the editor told its new state before the
    // analyzer stops; only then is the editor placed, now with 0.
    EXPECT_EQ(
        Record([&] { application->ShowEqBesideAnalyzer(); }),
        (Calls{"measureInput.Hide", "eqEditor.SetBesideAnalyzer1", "analyzer.Stop", "eqEditor.PlaceAt0"}));
    ShowOnly({});
    // With the analyzer hidden there is nothing to switch from, so no call is made.
    EXPECT_TRUE(Record([&] { application->ShowEqBesideAnalyzer(); }).empty());
}

// Queued codes run in the order they were first queued, each once, followed by a single
// RedrawChart. In the first row 1 and 4 repeat, so seven codes give five refreshes. In the second,
// code 0 is the full refresh: 2 runs before it, while 1 and 6 after it are dropped. An empty queue
// does not even redraw.
TEST_F(RefreshTest, DeferredEqRefreshRunsEachKindOnceAndStopsAfterAFullRefresh) {
    struct Case {
        std::vector<int> codes;
        Calls expected;
    };
    const Case cases[] = {
        {{1, 2, 1, 3, 7, 4, 4},
         {"eq.RefreshCurves", "eq.RefreshBandValues", "eq.RefreshGainRange", "eq.RefreshBandButtons",
          "eq.HideModeControls0", "eq.RedrawChart"}},
        {{2, 0, 1, 6}, {"eq.RefreshBandValues", "eq.Refresh", "eq.RedrawChart"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        for (int code : c.codes)
            application->QueueEqPanelRefresh(code);
        EXPECT_TRUE(PanelCalls().empty());
        EXPECT_EQ(Record([&] { application->OnDeferredEqRefresh(); }), c.expected);
        // The queue is empty and the timer disarmed afterwards.
        EXPECT_TRUE(Record([&] { application->OnDeferredEqRefresh(); }).empty());
    }
    // The twentieth code flushes at once.
    for (int i = 0; i < 19; ++i)
        application->QueueEqPanelRefresh(5);
    EXPECT_TRUE(PanelCalls().empty());
    // Repeats count towards the twenty although they run only once: twenty times code 5 gives one
    // HideModeControls1.
    EXPECT_EQ(Record([&] { application->QueueEqPanelRefresh(5); }),
              (Calls{"eq.HideModeControls1", "eq.RedrawChart"}));
}

TEST_F(RefreshTest, SignalIndicatorsReachTheShownPanels) {
    // A reference into the protocol's own block, so the values written here are what the refresh
    // reads.
    device::UnitStatusBlock& s = application->GetProtocol()->StatusBlock();
    // All values differ, so a swapped pair or a wrong index shows up in the recorded text.
    s.outputIndicatorA[0] = 11;
    s.outputIndicatorB[0] = 12;
    s.inputIndicatorA[0] = 21;
    s.inputIndicatorB[0] = 31;
    s.inputIndicatorA[2] = 23;
    s.inputIndicatorB[2] = 33;
    ShowOnly({app::kEqEditor, app::kSourceSens2, app::kSourceSens6});
    // Has to follow ShowOnly, which hides the pages as well.
    application->FindPage(0x28000)->SetVisible(1);
    EXPECT_EQ(Record([&] { application->RefreshSignalIndicators(); }),
              (Calls{"gain.RefreshSignalIndicators11,12", "eqEditor.RefreshSignalIndicators11,12",
                     "sens2.RefreshSignalIndicators21,31", "sens6.RefreshSignalIndicators23,33",
                     "result12.RefreshSignalIndicators23,33"}));
}

} // namespace
