// Which panel opens where, which windows stay enabled around a floating panel or a wizard
// page, the busy cover, and which panels repaint after a change. Panels call these instead
// of reaching each other; an absent panel is skipped.

#include "app/generic_child_ui.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/window/monitor.h"
#include "platform/window/window.h"
#include "toolkit/frame/interface_ui.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace app {

namespace {

constexpr int32_t kGrey = 0x787878;
constexpr uint32_t kEqRefreshPeriodMs = 300;

// Accepts null, so the result of MadePanel or MadePage can be passed straight in: a panel that was
// not made counts as not shown.
bool Shown(const toolkit::InterfaceCtrl* panel) {
    return panel && panel->IsVisible();
}

// The panel's redraw lock for a scope; released only when this scope set it.
class RedrawLock {
public:
    // SetRedrawLock(1) must return non-zero only when it changed the state. A nested scope on the
    // same panel then gets 0 and leaves the lock to the outer one. A null panel also gives 0, so
    // the destructor does not touch it.
    explicit RedrawLock(toolkit::InterfaceCtrl* panel)
        : panel_(panel), set_(panel ? panel->SetRedrawLock(1) : 0) {}
    ~RedrawLock() {
        if (set_)
            panel_->SetRedrawLock(0);
    }
    // A copy would carry the same set_ value and release the lock a second time, possibly under a
    // scope that still needs it.
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

private:
    toolkit::InterfaceCtrl* panel_;
    int set_;
};

// Status polls and commands issued while panels read the model return "paused" and are
// dropped; the pause is released only by the scope that set it.
class ProtocolPause {
public:
    // Works like RedrawLock: a scope opened while the protocol is already paused gets 0 and does
    // not resume it on exit. Without a protocol the object does nothing.
    explicit ProtocolPause(device::DeviceProtocol* protocol)
        : protocol_(protocol), paused_(protocol ? protocol->SetPaused(1) : 0) {}
    ~ProtocolPause() {
        if (paused_)
            protocol_->SetPaused(0);
    }
    ProtocolPause(const ProtocolPause&) = delete;
    ProtocolPause& operator=(const ProtocolPause&) = delete;

private:
    device::DeviceProtocol* protocol_;
    int paused_;
};

// The show operation of a panel that is up already: it reloads its values in place.
void ShowAgain(toolkit::InterfaceCtrl* panel) {
    // The cast gives null for a null panel as well as for one of another type. A hidden panel is
    // left alone, so a refresh does not open it. The panel's present modal state is passed back
    // in, so the reload does not change it.
    if (auto* child = dynamic_cast<GenericChildUI*>(panel); child && child->IsVisible())
        child->Show(0, 0, nullptr, child->IsModal());
}

// To the top of the z-order, without moving it.
void RaiseWindow(plat::Hwnd hwnd) {
    // The four zeros for place and size are ignored because of the NoMove and NoSize flags.
    // Dropping either flag would move the window to the corner or shrink it to nothing.
    if (hwnd)
        plat::SetWindowPos(hwnd, 0, 0, 0, 0, 0, plat::swp::NoMove | plat::swp::NoSize);
}

void HideIfShown(toolkit::InterfaceCtrl* panel) {
    if (auto* child = dynamic_cast<GenericChildUI*>(panel); child && child->IsVisible())
        child->Hide();
}

// "9(1)R: name": the row number, the link-bus number when there is one, the unit's side.
std::u16string RowText(int number, int bus, const char* side, const std::u16string& name) {
    // A bus of 0 or less leaves out the brackets, so number 3 with side "L" gives "3L: " before
    // the name. Only this ASCII head is converted; the name is UTF-16 already.
    std::string head = std::to_string(number);
    if (bus > 0)
        head += "(" + std::to_string(bus) + ")";
    return Utf8ToUtf16(head + side + ": ") + name;
}

} // namespace

// ---- show operations ----

void Quenta2App::ShowPanel(PanelSlot slot, void* data, plat::Hwnd reference) {
    // Panel() makes a panel that is still waiting to be made, while MadePanel() only looks. A
    // method that merely wants to know whether something is on screen uses the second.
    auto* panel = dynamic_cast<GenericChildUI*>(Panel(slot));
    if (!panel)
        return;
    plat::PointF at;
    PlacePanel(kPanelTable[slot].id, &at, reference);
    panel->Show(at.x, at.y, data, 1);
}

void Quenta2App::ShowTargetCurveManager(void* data, int control) {
    // The panel receives this struct through a void pointer, so the order and types of the members
    // are an agreement with the receiving Show. The struct lives on this stack frame: the panel
    // has to take the values out before Show returns.
    struct {
        void* data;
        int control;
    } pair{data, control};
    ShowPanel(kTargetCurveManager, &pair);
}

void Quenta2App::ShowInputAnalysis(int value, void* object, void* data) {
    // Nothing is opened in software mode 2; the EQ and filter editors are held back by the same
    // test.
    if (GetSwMode() == 2)
        return;
    struct {
        int value;
        void* object;
        void* data;
    } triple{value, object, data};
    // The window to place the panel by is the flattener if it is up, else the flattener result
    // page if that is up. Otherwise 0 is passed and the panel is placed without a reference.
    plat::Hwnd reference = 0;
    if (Shown(MadePanel(kFlattener)))
        reference = Panel(kFlattener)->GetWindowHandle();
    else if (Shown(MadePage(kFlattenerResultPage)))
        reference = Page(kFlattenerResultPage)->GetWindowHandle();
    ShowPanel(kInputAnalysis, &triple, reference);
}

void Quenta2App::OpenPanel(const PanelOpenRequest& request) {
    // The panel asked for may still wait to be made: the list below holds made panels only.
    for (int slot = 0; slot < kPanelCount; ++slot)
        if (kPanelTable[slot].id == request.id)
            MakePanel(static_cast<PanelSlot>(slot));
    plat::PointF at;
    PlacePanel(request.id, &at, 0);
    // The floating editor, if it is shown, is disabled before the requested panel appears;
    // EnableEqEditor(1) is the counterpart that enables, raises and refreshes it.
    EnableEqEditor(0);
    // Show takes a non-const pointer and the request is const, so a local copy is handed over. It
    // ends with this method, so a panel may not keep the pointer.
    int data = request.data;
    for (toolkit::InterfaceCtrl* panel : sensitivityPanels_) {
        auto* child = dynamic_cast<GenericChildUI*>(panel);
        if (!child)
            continue;
        // Visible panels of the group are hidden, including the requested one, which is then shown
        // again with the new place and data. So the group does not end up with two panels open
        // through this method.
        if (child->IsVisible())
            child->Hide();
        if (child->GetId() == request.id)
            child->Show(at.x, at.y, &data, request.modal);
    }
}

void Quenta2App::ShowEqEditor() {
    if (GetSwMode() == 2)
        return;
    // The cursor is changed until the last line puts the previous one back. A return added in
    // between would have to restore it too.
    const plat::Hcursor previous = plat::SetCursor(cursors_[0]);
    // The docked panels get their overlay before the editor comes up, and it stays on when this
    // method returns.
    UpdatePanels(1);
    plat::PointF at;
    PlacePanel(kPanelTable[kEqEditor].id, &at, 0);
    // The floating editor stays above the main window under a window manager: without an
    // owner, activating the main window (as closing a message box does) buries it.
    if (toolkit::InterfaceCtrl* editor = Panel(kEqEditor))
        if (const plat::Hwnd own = editor->GetWindowHandle(); own && !plat::GetWindowOwner(own))
            plat::SetWindowOwner(own, GetHwnd());
    TellPanel(kEqEditor, &EqPanelService::ShowAt, at.x, at.y);
    plat::SetCursor(previous);
}

// Follows the order of ShowEqEditor: cursor, overlay on the docked panels, place, show, cursor
// back. The difference is that no owner window is set here.
void Quenta2App::ShowFilterEditor() {
    if (GetSwMode() == 2)
        return;
    const plat::Hcursor previous = plat::SetCursor(cursors_[0]);
    UpdatePanels(1);
    plat::PointF at;
    PlacePanel(kPanelTable[kFilterEditor].id, &at, 0);
    TellPanel(kFilterEditor, &FilterPanelService::ShowAt, at.x, at.y);
    plat::SetCursor(previous);
}

// Does nothing unless the analyzer is on screen. The editor is told of the change before the
// analyzer is stopped, and is placed last, at the position PlacePanel gives. PlaceAt gets 0 here
// and 1 in ShowAnalyzerBesideEq.
void Quenta2App::ShowEqBesideAnalyzer() {
    if (!Shown(MadePanel(kAnalyzer)))
        return;
    plat::PointF at;
    PlacePanel(kPanelTable[kEqEditor].id, &at, 0);
    HideIfShown(MadePanel(kAsioSettings));
    auto* editor = PanelService<EqPanelService>(kEqEditor);
    if (editor)
        editor->SetBesideAnalyzer(1);
    TellPanel(kAnalyzer, &AnalyzerService::Stop);
    if (editor)
        editor->PlaceAt(0, at.x, at.y);
}

void Quenta2App::ShowAnalyzerBesideEq() {
    // The editor has to be on screen because both new positions are derived from where it stands
    // now.
    toolkit::InterfaceCtrl* editorPanel = Panel(kEqEditor);
    if (GetSwMode() == 2 || !Shown(editorPanel))
        return;
    const plat::Hcursor previous = plat::SetCursor(cursors_[0]);
    plat::PointF eq = editorPanel->GetPosition(1);
    plat::PointF analyzerAt = eq;
    // If the analyzer has no description, this step is skipped and both windows are given the
    // editor's present position.
    if (const toolkit::GuiElement* frame = FindElement(kPanelTable[kAnalyzer].id)) {
        // The analyzer's height as the window shows it: the description's is the design size's,
        // and in a smaller or larger window the editor would land apart from or under it.
        float h = frame->rect.height;
        Panel(kAnalyzer); // made now if it still waits, so that its frame exists
        for (toolkit::InterfaceUI* f : GetFrames()) {
            plat::Rect shown{};
            // The measured window height replaces the design height only when the frame is found
            // and has a height above zero; otherwise the design height stays in use.
            if (f->GetId() == kPanelTable[kAnalyzer].id && plat::GetWindowRect(f->GetHwnd(), &shown) &&
                shown.Height() > 0)
                h = static_cast<float>(shown.Height());
        }
        int32_t bw = 0, bh = 0;
        GetBorderSize(&bw, &bh);
        // Shares the analyzer's height out above and below the old place, corrected for the
        // border. With h = 400, bw = 4 and bh = 30 the editor moves down by 200 - 14 = 186. From y
        // = 300 it goes to 486 and the analyzer to 86, so the analyzer's lower edge meets the
        // editor's top.
        eq.y += h / 2 - (bh - bw / 2.0f) / 2;
        analyzerAt = {eq.x, eq.y - h};
        FitAnalyzerOverEditor(&analyzerAt, &eq);
    }
    // The analyzer is started before the editor is placed under it. Both positions have been
    // fitted to the screen by then, so neither window has to be moved a second time.
    TellPanel(kAnalyzer, &AnalyzerService::Start, analyzerAt.x, analyzerAt.y);
    TellPanel(kEqEditor, &EqPanelService::PlaceAt, 1, eq.x, eq.y);
    plat::SetCursor(previous);
}

// The analyzer is kept inside the main window; above its top the pair moves down together, or
// the analyzer would lie over the editor's controls. The editor, a window of its own, reaches
// below the main window where the screen has room: kept inside the main window it covered the
// analyzer's frequency axis and target buttons at the window's base size. Below the screen's
// lower edge the pair moves up as far as the analyzer may go; on a screen lower than the two the
// editor then ends at that edge and lies over the analyzer's lower edge, no further than it must.
void Quenta2App::FitAnalyzerOverEditor(plat::PointF* analyzerAt, plat::PointF* eq) {
    // Both positions are in screen coordinates, so the top of the client area is converted before
    // it is compared with them.
    plat::Point top{0, 0};
    plat::ClientToScreen(GetHwnd(), &top);
    const float topY = static_cast<float>(top.y);
    // Both move by the same amount, which keeps them touching. With the top at 100, an analyzer at
    // 60 and an editor at 460 go to 100 and 500.
    if (analyzerAt->y < topY) {
        eq->y += topY - analyzerAt->y;
        analyzerAt->y = topY;
    }
    toolkit::InterfaceCtrl* editorPanel = MadePanel(kEqEditor);
    plat::Rect editorRect{}, client{}, work{};
    // Without the editor's window size the lower edge cannot be worked out, so only the correction
    // at the top is applied.
    if (!editorPanel || !plat::GetWindowRect(editorPanel->GetWindowHandle(), &editorRect) ||
        !plat::GetClientRect(GetHwnd(), &client))
        return;
    plat::Point bottom{0, client.Height()};
    plat::ClientToScreen(GetHwnd(), &bottom);
    float limit = static_cast<float>(bottom.y);
    // The monitor's work area sets the lower limit; the bottom of the main window's client area is
    // used only when the work area can't be read or is empty.
    if (plat::GetMonitorWorkRect(&work, GetHwnd()) && work.Height() > 0)
        limit = static_cast<float>(work.bottom);
    const float lowest = limit - static_cast<float>(editorRect.Height());
    if (eq->y <= lowest)
        return;
    // Example: limit 1040 and editor height 500 give lowest 540. With the editor at 600, the
    // analyzer at 200 and topY 180, the pair wants to rise 60 but the analyzer allows 20, giving
    // 580 and 180. The editor alone then goes to 540 and covers the analyzer's last 40 pixels.
    const float up = std::min(eq->y - lowest, std::max(0.0f, analyzerAt->y - topY));
    analyzerAt->y -= up;
    eq->y -= up;
    if (eq->y > lowest)
        eq->y = std::max(lowest, topY);
}

// The floating editor is a window of its own over the main window: a new size of the main
// window lays out the docked frames (the analyzer among them) but leaves the editor where it
// was. It is placed again as it was placed last; where the user dragged it, it stays, on the
// screen.
void Quenta2App::OnMainWindowSized(int32_t, int32_t) {
    // Only a panel already made: making one here would build its frame at every start.
    toolkit::InterfaceCtrl* editorPanel = MadePanel(kEqEditor);
    auto* editor = dynamic_cast<EqPanelService*>(editorPanel);
    if (!Shown(editorPanel) || !editor)
        return;
    // The starting value is the present place, so the final Move has a valid position whichever
    // case is taken. The docked frames must be laid out before this method runs, because the
    // analyzer's rectangle is read below.
    plat::PointF at = editorPanel->GetPosition(1);
    toolkit::InterfaceCtrl* analyzer = MadePanel(kAnalyzer);
    switch (editor->PlacedBy()) {
    case EqPanelService::Placement::ByUser: {
        // Zero offsets mean the position is only clamped to the screen, not dragged on. The
        // rectangle is passed whole because its size counts in that test.
        const plat::Point p = ClampedDragPositionOnScreen(editorPanel->GetRect(1), 0, 0);
        at = {static_cast<float>(p.x), static_cast<float>(p.y)};
        break;
    }
    case EqPanelService::Placement::BesideAnalyzer:
        if (Shown(analyzer)) {
            const plat::RectF a = analyzer->GetRect(1);
            plat::PointF analyzerAt{a.x, a.y};
            // The editor's top goes to the analyzer's lower edge: an analyzer at y = 86 with a
            // height of 400 puts it at 486. The fit below may then shift both.
            at = {a.x, a.y + a.height};
            FitAnalyzerOverEditor(&analyzerAt, &at);
            plat::Point client{static_cast<int32_t>(std::lround(analyzerAt.x)),
                               static_cast<int32_t>(std::lround(analyzerAt.y))};
            // The analyzer is moved in client coordinates of the main window, the editor further
            // down in screen coordinates. Without this conversion the analyzer would be off by the
            // main window's place on the screen.
            plat::ScreenToClient(GetHwnd(), &client);
            analyzer->Move(static_cast<float>(client.x), static_cast<float>(client.y));
            break;
        }
        [[fallthrough]];
    case EqPanelService::Placement::OverMainWindow:
        // Also reached when the editor was placed beside an analyzer that is no longer shown: with
        // nothing to stand beside, it goes back to its default place.
        PlacePanel(kPanelTable[kEqEditor].id, &at, 0);
        break;
    }
    editorPanel->Move(at.x, at.y);
}

void Quenta2App::CloseEqEditor() {
    if (Shown(MadePanel(kEqEditor)))
        TellPanel(kEqEditor, &EqPanelService::Close);
}

void Quenta2App::CloseInputAnalysis() {
    HideIfShown(MadePanel(kInputAnalysis));
}

// ---- enabling ----

int Quenta2App::EnableMainWindow(int enable) {
    if ((plat::IsWindowEnabled(GetHwnd()) != 0) == (enable != 0))
        return 0;
    plat::EnableWindow(GetHwnd(), enable != 0);
    return 1;
}

// The handles this call switched are added to the list, so that a caller can reverse exactly
// those. The list is not cleared here. A negative exceptId means that no panel is excepted, and a
// return of 0 means that nothing was touched.
int Quenta2App::EnableWindows(int enable, int32_t exceptId, std::vector<plat::Hwnd>* changed) {
    // A main window in that state already means another panel or a wizard is in charge.
    if ((plat::IsWindowEnabled(GetHwnd()) != 0) == (enable != 0))
        return 0;
    auto set = [&](plat::Hwnd hwnd) {
        // Windows already in the wanted state are left out of the list. A window disabled earlier
        // for another reason is therefore not enabled by mistake when the caller reverses the
        // list. IsWindow drops handles whose window has gone.
        if (!hwnd || !plat::IsWindow(hwnd) || (plat::IsWindowEnabled(hwnd) != 0) == (enable != 0))
            return;
        plat::EnableWindow(hwnd, enable != 0);
        if (changed)
            changed->push_back(hwnd);
    };
    set(GetHwnd());
    toolkit::InterfaceCtrl* excepted = nullptr;
    for (toolkit::InterfaceCtrl* panel : childPanels_) {
        // The excepted child panel keeps whatever state it has; it is not enabled here. It is
        // remembered so that it can be raised once the others are disabled.
        if (exceptId >= 0 && panel->GetId() == exceptId) {
            excepted = panel;
            continue;
        }
        set(panel->GetWindowHandle());
    }
    // An excepted floating editor is skipped as well, but not remembered: only a panel from
    // childPanels_ is raised afterwards.
    for (toolkit::InterfaceCtrl* panel : floatingEditors_)
        if (exceptId < 0 || panel->GetId() != exceptId)
            set(panel->GetWindowHandle());
    if (!enable && excepted)
        RaiseWindow(excepted->GetWindowHandle());
    return 1;
}

// Works on the first visible page of the current wizard and stops there. The result tells whether
// such a page was found, not whether its state changed; changes appear only in the list.
int Quenta2App::EnableCurrentWizardPage(int enable, std::vector<plat::Hwnd>* changed) {
    const std::vector<toolkit::InterfaceCtrl*>* pages = CurrentWizardPages();
    if (!pages)
        return 0;
    for (toolkit::InterfaceCtrl* page : *pages) {
        if (!page->IsVisible())
            continue;
        const plat::Hwnd hwnd = page->GetWindowHandle();
        if (hwnd && (plat::IsWindowEnabled(hwnd) != 0) != (enable != 0)) {
            plat::EnableWindow(hwnd, enable != 0);
            if (changed)
                changed->push_back(hwnd);
        }
        return 1;
    }
    return 0;
}

void Quenta2App::EnableEqEditor(int enable) {
    toolkit::InterfaceCtrl* editor = Panel(kEqEditor);
    if (!Shown(editor))
        return;
    plat::EnableWindow(editor->GetWindowHandle(), enable != 0);
    // Disabling ends here. On enabling, the editor is also brought to the top and refreshed, so
    // that it shows values that changed while it was disabled.
    if (!enable)
        return;
    RaiseWindow(editor->GetWindowHandle());
    TellPanel(kEqEditor, &EqPanelService::Refresh);
}

void Quenta2App::UpdatePanels(int busy) {
    // The lock is held over the whole round, so the panels do not repaint one by one as their
    // overlays change. Nothing may return between the two lock calls, or the panels would stay
    // locked.
    SetRedrawLockAll(1);
    for (PanelSlot slot : {kMenuBar, kCarMap, kDeviceInfo, kChannelMap, kGeneralSettings, kSourceSettings,
                           kGainChannel, kEqMain, kFilterMain})
        TellPanel(slot, &OverlayService::SetOverlay, busy);
    SetRedrawLockAll(0);
}

int Quenta2App::SetBusy(int on, int style, int argument) {
    // Any non-zero value becomes 1, so that the comparison with busy_ works: 5 and 1 are the same
    // request. Calls are not counted, so a single SetBusy(0) ends the busy state however often it
    // was switched on.
    on = on ? 1 : 0;
    if (on == busy_)
        return 0;
    auto* waitbar = PanelService<WaitbarService>(kWaitbar);
    if (!on) {
        ProtocolPause pause(protocol_.get());
        // The flag is cleared before the bar is called, because the bar was given its address when
        // it was shown and may read it.
        busy_ = 0;
        EnablePanels(1, -1);
        if (waitbar)
            waitbar->Show(nullptr, 0, 0, nullptr);
        return 0;
    }
    // Offline work shows no wait bar unless asked for with style 3.
    if (style != 3 && GetSwMode() == 0)
        return 0;
    ProtocolPause pause(protocol_.get());
    busy_ = 1;
    EnablePanels(0, -kPanelTable[kWaitbar].id);
    // UpdateWindow paints at once instead of waiting for the message loop. The main window is thus
    // drawn in its disabled state before the bar appears over it.
    plat::InvalidateRect(GetHwnd(), nullptr, false);
    plat::UpdateWindow(GetHwnd());
    plat::PointF at;
    PlacePanel(kPanelTable[kWaitbar].id, &at, 0);
    const int position[2] = {static_cast<int>(at.x), static_cast<int>(at.y)};
    // The bar watches the busy flag as its owner flag.
    return waitbar ? waitbar->Show(&busy_, style, argument, position) : 0;
}

// ---- refresh operations ----

namespace {

void MenuBarMemoryButtons(const Quenta2App& app) {
    app.TellPanel(kMenuBar, &MenuBarService::UpdateMemoryButtons);
}

} // namespace

// Beyond refreshing the views, this recomputes the filters and the EQ coefficients, which
// RefreshAllPanels does not. Both EQ panels are marked first, so that the mark is in place when
// they are next refreshed. The protocol stays paused until the method returns.
void Quenta2App::ReloadPanels() {
    ProtocolPause pause(protocol_.get());
    auto* eqMain = PanelService<EqPanelService>(kEqMain);
    // An editor not made yet starts marked.
    for (auto* eq : {eqMain, dynamic_cast<EqPanelService*>(MadePanel(kEqEditor))})
        if (eq)
            eq->MarkForReload();
    MenuBarMemoryButtons(*this);
    TellPanel(kCarMap, &CarMapService::Refresh);
    TellPanel(kChannelMap, &ChannelMapService::Refresh);
    TellPanel(kFilterMain, &FilterPanelService::RecomputeAllFilters);
    TellPanel(kGainChannel, &GainChannelService::RefreshSwitches);
    TellPanel(kGeneralSettings, &GeneralSettingsService::Refresh);
    TellPanel(kSourceSettings, &SourceSettingsService::Refresh);
    if (eqMain)
        eqMain->RecomputeAllCoefficients();
    TellPanel(kDeviceInfo, &DeviceInfoService::Refresh);
    ShowAgain(MadePanel(kWiFiModule));
}

// Asks for RefreshChannel and Refresh where ReloadPanels asks for the two recomputations, and
// leaves the WiFi panel alone.
void Quenta2App::RefreshAllPanels() {
    ProtocolPause pause(protocol_.get());
    auto* eqMain = PanelService<EqPanelService>(kEqMain);
    // An editor not made yet starts marked.
    for (auto* eq : {eqMain, dynamic_cast<EqPanelService*>(MadePanel(kEqEditor))})
        if (eq)
            eq->MarkForReload();
    MenuBarMemoryButtons(*this);
    TellPanel(kCarMap, &CarMapService::Refresh);
    TellPanel(kDeviceInfo, &DeviceInfoService::Refresh);
    TellPanel(kChannelMap, &ChannelMapService::Refresh);
    TellPanel(kFilterMain, &FilterPanelService::RefreshChannel);
    TellPanel(kGainChannel, &GainChannelService::RefreshSwitches);
    TellPanel(kGeneralSettings, &GeneralSettingsService::Refresh);
    TellPanel(kSourceSettings, &SourceSettingsService::Refresh);
    if (eqMain)
        eqMain->Refresh();
}

void Quenta2App::OnMemoryChanged(int fromMenu) {
    TellPanel(kCarMap, &CarMapService::RefreshMemory);
    if (auto* channels = PanelService<ChannelMapService>(kChannelMap)) {
        // The scroll range is brought up to date before the rows are refreshed, so that the rows
        // are not filled for an outdated range.
        channels->UpdateScrollRange();
        channels->Refresh();
    }
    TellPanel(kFilterMain, &FilterPanelService::RefreshChannel);
    TellPanel(kGainChannel, &GainChannelService::RefreshSwitches);
    TellPanel(kGeneralSettings, &GeneralSettingsService::Refresh);
    TellPanel(kEqMain, &EqPanelService::Refresh);
    TellPanel(kDeviceInfo, &DeviceInfoService::Refresh);
    if (fromMenu)
        MenuBarMemoryButtons(*this);
}

void Quenta2App::RefreshMemoryViews() {
    TellPanel(kCarMap, &CarMapService::RefreshMemoryButtons);
    if (Shown(MadePanel(kFilterEditor)))
        TellPanel(kFilterEditor, &FilterPanelService::RefreshDelayAndMemory);
}

// An open editor takes the refresh alone and the docked panels are skipped. The filter editor is
// asked first, then the EQ editor.
void Quenta2App::RefreshSpeakerViews() {
    if (Shown(MadePanel(kFilterEditor))) {
        TellPanel(kFilterEditor, &FilterPanelService::RefreshChannel);
        return;
    }
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::Refresh);
        return;
    }
    // The four locks last to the end of the method, so none of these panels repaints between the
    // calls below. Each is released on its own if this scope set it.
    RedrawLock channelLock(Panel(kChannelMap)), mapLock(Panel(kCarMap)), eqLock(Panel(kEqMain)),
        filterLock(Panel(kFilterMain));
    TellPanel(kChannelMap, &ChannelMapService::RefreshSelection);
    TellPanel(kCarMap, &CarMapService::RefreshSpeakerSelection);
    TellPanel(kEqMain, &EqPanelService::Refresh);
    TellPanel(kFilterMain, &FilterPanelService::RefreshChannel);
}

// The editors are asked in the other order than in RefreshSpeakerViews. If both were up, the first
// call would serve the filter editor and the code below the EQ editor's curves. The isolation is
// updated in between, before the curves are drawn.
void Quenta2App::RefreshSelection() {
    RefreshSpeakerViews();
    UpdateIsolation();
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::RefreshCurves);
    } else if (Shown(MadePanel(kFilterEditor))) {
        TellPanel(kFilterEditor, &FilterPanelService::RefreshChannel);
    } else {
        TellPanel(kFilterMain, &FilterPanelService::RefreshChannel);
        TellPanel(kEqMain, &EqPanelService::RefreshCurves);
    }
}

void Quenta2App::RefreshLinkButtons(int flag) {
    if (!model_)
        return;
    // -1 means that the state is worked out from the model; other values are passed on as they
    // are.
    if (flag == -1) {
        int selected = 0;
        // Outputs that are selected but not used do not count. Two used and selected outputs give
        // 1, a single one gives 0.
        for (const auto& o : model_->outputs)
            selected += o->used && o->selected ? 1 : 0;
        flag = selected > 1 ? 1 : 0;
    }
    // Panels still waiting to be made start with the toggle off; making them for this would
    // undo the lazy start every connection's selection passes through.
    for (PanelSlot slot : {kFilterMain, kFilterEditor})
        if (auto* panel = dynamic_cast<FilterPanelService*>(MadePanel(slot)))
            panel->SetMultiSelect(flag);
    if (auto* panel = dynamic_cast<ChannelMapService*>(MadePanel(kChannelMap)))
        panel->SetMultiSelect(flag);
    for (PanelSlot slot : {kEqMain, kEqEditor})
        if (auto* panel = dynamic_cast<EqPanelService*>(MadePanel(slot)))
            panel->SetMultiSelect(flag);
}

void Quenta2App::ToggleOutputPolarity(OutputChannel* output, int memory) {
    TellPanel(kFilterMain, &FilterPanelService::ToggleInvert, output, memory);
}

void Quenta2App::RefreshSwitchA() {
    // The EQ editor comes first, then the filter editor, and only without either are the docked
    // panels refreshed.
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::RefreshSwitchA);
    } else if (Shown(MadePanel(kFilterEditor))) {
        TellPanel(kFilterEditor, &FilterPanelService::RefreshSwitchA);
    } else {
        TellPanel(kChannelMap, &ChannelMapService::RefreshSwitchA);
        TellPanel(kGainChannel, &GainChannelService::RefreshSwitches);
        TellPanel(kEqMain, &EqPanelService::RefreshSwitchA);
    }
}

void Quenta2App::RefreshSwitchB() {
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::RefreshSwitchB);
        // The analyzer can stand above the editor and has a solo button of its own, which has to
        // follow the same switch.
        if (Shown(MadePanel(kAnalyzer)))
            TellPanel(kAnalyzer, &AnalyzerService::UpdateSoloButton);
        return;
    }
    TellPanel(kGainChannel, &GainChannelService::RefreshSwitches);
    TellPanel(kEqMain, &EqPanelService::RefreshSwitchB);
}

void Quenta2App::RefreshDelays() {
    // Our overview of the outputs, with their trim marks, lies on the docked crossover panel.
    if (Shown(MadePanel(kFilterMain)))
        TellPanel(kFilterMain, &FilterPanelService::RefreshOverview, 0);
    if (Shown(MadePanel(kFilterEditor))) {
        TellPanel(kFilterEditor, &FilterPanelService::RefreshOverview, 0);
        return;
    }
    // The lock covers both the new values and the redraw, and ends with the method. This part runs
    // only when the filter editor is not up.
    RedrawLock lock(Panel(kChannelMap));
    if (auto* channels = PanelService<ChannelMapService>(kChannelMap)) {
        channels->Refresh();
        channels->Redraw();
    }
}

void Quenta2App::RefreshChannelMap() {
    TellPanel(kChannelMap, &ChannelMapService::RefreshSelection);
}

void Quenta2App::RedrawEqCurves() {
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::RefreshCurves);
        return;
    }
    RedrawLock lock(Panel(kEqMain));
    if (auto* eq = PanelService<EqPanelService>(kEqMain)) {
        eq->RefreshCurves();
        eq->RedrawChart();
    }
}

// The flag matters only when the filter editor is up without the EQ editor: a non-zero value then
// leaves everything as it is. In the other cases the flag is ignored.
void Quenta2App::RefreshEqViews(int flag) {
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::RefreshPolarity);
    } else if (!Shown(MadePanel(kFilterEditor))) {
        TellPanel(kFilterMain, &FilterPanelService::RefreshChannel);
        TellPanel(kEqMain, &EqPanelService::RefreshPolarity);
    } else if (flag == 0) {
        TellPanel(kFilterEditor, &FilterPanelService::RefreshChannel);
    }
}

void Quenta2App::RefreshSourceViews() {
    if (Shown(MadePanel(kEqEditor))) {
        TellPanel(kEqEditor, &EqPanelService::Refresh);
        return;
    }
    TellPanel(kSourceSettings, &SourceSettingsService::RefreshColours);
    // Only those of the group that are on screen reload; ShowAgain passes over the hidden ones.
    for (toolkit::InterfaceCtrl* panel : sensitivityPanels_)
        ShowAgain(panel);
    TellPanel(kEqMain, &EqPanelService::Refresh);
}

void Quenta2App::OnBassBoostChanged() {
    TellPanel(kGeneralSettings, &GeneralSettingsService::Refresh);
}

// Shares the path of the bass boost, as the flattener does: what has to follow the change is the
// general settings panel.
void Quenta2App::OnDynamicEqChanged() {
    OnBassBoostChanged();
}

void Quenta2App::OnFlattenerChanged() {
    OnBassBoostChanged();
}

void Quenta2App::RefreshAnalyzerInput() {
    TellPanel(kAnalyzer, &AnalyzerService::Refresh);
}

void Quenta2App::StartAnalyzer() {
    if (Shown(MadePanel(kAnalyzer)))
        TellPanel(kAnalyzer, &AnalyzerService::RequestSolo);
}

// While the floating editor is up it gets the level in place of the docked EQ panel. The other
// overload lets the caller choose the panel.
void Quenta2App::ShowMasterVolume(double db) {
    ShowMasterVolume(Shown(MadePanel(kEqEditor)) ? kEqEditor : kEqMain, db);
}

void Quenta2App::ShowMasterVolume(PanelSlot panel, double db) {
    TellPanel(panel, &EqPanelService::ShowMasterVolume, db);
}

void Quenta2App::ShowSecondLevel(double db) {
    if (auto* eq = PanelService<EqPanelService>(Shown(MadePanel(kEqEditor)) ? kEqEditor : kEqMain))
        eq->ShowSecondLevel(db);
}

void Quenta2App::RefreshSignalIndicators() {
    if (!protocol_)
        return;
    // One status block feeds all the views below, so they show the same state. Apart from the gain
    // panel, a view is asked only when it is on screen, and is not made just for this.
    const device::UnitStatusBlock& s = protocol_->StatusBlock();
    TellPanel(kGainChannel, &GainChannelService::RefreshSignalIndicators, s.outputIndicatorA,
              s.outputIndicatorB);
    if (Shown(MadePanel(kEqEditor)))
        TellPanel(kEqEditor, &EqPanelService::RefreshSignalIndicators, s.outputIndicatorA,
                  s.outputIndicatorB);
    // Input indicators: the two further inputs first, then the twelve inputs.
    if (Shown(MadePanel(kSourceSens2)))
        TellPanel(kSourceSens2, &SourceSensService::RefreshSignalIndicators, s.inputIndicatorA,
                  s.inputIndicatorB);
    // Entries 0 and 1 belong to the two further inputs, so these panels and the wizard pages below
    // start at entry 2: their index 0 is entry 2 of the block.
    for (PanelSlot slot : {kSourceSens12, kSourceSens6})
        if (Shown(MadePanel(slot)))
            TellPanel(slot, &SourceSensService::RefreshSignalIndicators, s.inputIndicatorA + 2,
                      s.inputIndicatorB + 2);
    for (PageSlot slot : {kSensitivityResult6Page, kSensitivityResult12Page})
        if (Shown(MadePage(slot)))
            if (auto* page = PageService<WizardPageService>(slot))
                page->RefreshSignalIndicators(s.inputIndicatorA + 2, s.inputIndicatorB + 2);
}

// ---- deferred refresh of the main EQ panel ----

void Quenta2App::QueueEqPanelRefresh(int code) {
    // A code that finds no room is dropped. In practice the queue is emptied as soon as it is
    // full, at the end of this method, so the next code finds room.
    if (eqRefreshCount_ < static_cast<int>(std::size(eqRefreshQueue_)))
        eqRefreshQueue_[eqRefreshCount_++] = code;
    // Only the first code starts the timer and later ones do not restart it. A steady stream of
    // changes therefore cannot put the refresh off: it comes about 300 ms after the first code.
    if (!eqRefreshTimer_) {
        plat::SetTimer(GetHwnd(), kEqRefreshTimerId, kEqRefreshPeriodMs);
        eqRefreshTimer_ = static_cast<int>(kEqRefreshTimerId);
    }
    if (eqRefreshCount_ >= static_cast<int>(std::size(eqRefreshQueue_)))
        OnDeferredEqRefresh();
}

void Quenta2App::OnDeferredEqRefresh() {
    // The timer repeats until it is killed. It is stopped first because this method is also called
    // directly when the queue is full, and a tick still running would then find an empty queue.
    if (eqRefreshTimer_) {
        plat::KillTimer(GetHwnd(), kEqRefreshTimerId);
        eqRefreshTimer_ = 0;
    }
    if (eqRefreshCount_ == 0)
        return;
    auto* eq = PanelService<EqPanelService>(kEqMain);
    if (eq) {
        RedrawLock lock(Panel(kEqMain));
        bool done[8] = {};
        for (int i = 0; i < eqRefreshCount_; ++i) {
            const int code = eqRefreshQueue_[i];
            // Codes outside 0 to 7 are skipped, which also keeps the index within done. A code
            // queued several times is carried out once.
            if (code < 0 || code > 7 || done[code])
                continue;
            done[code] = true;
            // Code 0 is a full refresh and makes the codes after it needless. A queue of 1, 1, 5,
            // 0, 2 gives RefreshCurves, HideModeControls(1) and Refresh; the 2 is not carried out.
            if (code == 0) {
                eq->Refresh();
                break;
            }
            // Codes 4, 5 and 6 have no branch of their own: they end in the last one and become
            // the arguments 0, 1 and 2 of HideModeControls.
            if (code == 1)
                eq->RefreshCurves();
            else if (code == 2)
                eq->RefreshBandValues(0);
            else if (code == 3)
                eq->RefreshGainRange();
            else if (code == 7)
                eq->RefreshBandButtons();
            else
                eq->HideModeControls(code - 4);
        }
        eq->RedrawChart();
    }
    // The queue is emptied even when there is no panel to refresh; otherwise old codes would pile
    // up in it.
    eqRefreshCount_ = 0;
}

// ---- rows of the channel lists ----

void Quenta2App::ShowOutputChannelRow(int firstRow, int index, int flag, int level,
                                      toolkit::TextLineCtrl* name, toolkit::ObjectCtrl* trimMark,
                                      toolkit::ObjectCtrl* switchA, toolkit::TextLineCtrl* editLabel,
                                      toolkit::ObjectCtrl* switchB, toolkit::TextLineCtrl* phase,
                                      toolkit::ObjectCtrl* linkMark, const std::u16string* shortText) {
    // Any of the controls may be null, since not every list has them all. The edit label is
    // blanked rather than hidden, and the name is left to the caller.
    auto hideMarks = [&] {
        for (toolkit::ObjectCtrl* c : {trimMark, switchA, switchB, linkMark})
            if (c)
                c->SetVisible(0);
        if (phase)
            phase->SetVisible(0);
        if (editLabel)
            editLabel->SetText(u"    ");
    };
    if (!model_)
        return;
    const int row = firstRow + index;
    // A row beyond the list keeps the name text it has; only its marks go.
    if (row >= GetChannelListSize(0) || row < 0) {
        if (name)
            name->SetVisible(1);
        hideMarks();
        return;
    }
    const bool twin = GetSwMode() == 3;
    OutputChannel* output = FindOutputChannel(row);
    if (!output) {
        // An empty row keeps no marks of the output it showed before.
        const std::u16string label = LabelText(17);
        // In mode 3 rows 0 to 12 are the left unit and later ones the right, numbered from 1
        // again: row 12 reads "13L: " and row 13 reads "1R: ".
        const std::u16string text = !twin       ? RowText(row + 1, 0, "", label)
                                    : row <= 12 ? RowText(row + 1, 0, "L", label)
                                                : RowText(row - 12, 0, "R", label);
        if (name) {
            name->SetTextColor(kGrey);
            name->SetText(shortText ? *shortText : text);
            name->SetVisible(1);
        }
        hideMarks();
        return;
    }
    // Link-bus channels (the channel flag) also show their bus number.
    const std::u16string outputName(output->name);
    std::u16string text;
    // The bus number starts at 1 with the ninth row of a unit. On the right, row 21 gives number 9
    // and bus 1, so "9(1)R: "; on the left, row 8 gives "9(1)L: ". Without the channel flag the
    // bus is 0 and the brackets are left out.
    if (twin && row > 12)
        text = RowText(row - 12, output->channelFlag && row >= 21 ? row - 20 : 0, "R", outputName);
    else
        text = RowText(row + 1, output->channelFlag && row > 7 ? row - 7 : 0, twin ? "L" : "", outputName);
    if (name) {
        name->SetText(shortText ? *shortText : text);
        name->SetVisible(1);
    }
    const int memory = model_->currentMemory;
    const OutputMemoryBlock& block = output->blocks[memory];
    // An output that is off in the current memory keeps its name, in grey, but shows no marks.
    if (block.off) {
        if (name)
            name->SetTextColor(kGrey);
        hideMarks();
        return;
    }
    // The colour is set again here because the same control may have shown a grey row before.
    if (name)
        name->SetTextColor(output->channelFlag ? 0x64FF64 : 0);
    if (trimMark)
        trimMark->SetVisible(block.delay && block.delay->trim != 0 ? 1 : 0);
    if (switchA) {
        switchA->SetState(output->switchA);
        switchA->SetVisible(1);
    }
    if (switchB) {
        switchB->SetState(output->switchB);
        switchB->SetVisible(1);
    }
    if (phase && phase->HasElement()) {
        // The FIR mode of the current memory decides which block holds the inversion. If that
        // block is absent, the output counts as not inverted and 0° is shown.
        const bool inverted = model_->bank->memories[memory]->firMode ? block.fir && block.fir->invert
                                                                      : block.iir && block.iir->invert;
        phase->SetText(inverted ? u"180°" : u"0°");
        phase->SetTextColor(inverted ? 0x0090FF : 0);
        phase->SetVisible(1);
    }
    const bool partnerCurrent = flag == 0 && IsEqPartnerCurrent(memory, output, level);
    if (linkMark) {
        // An output is marked when it is selected itself. With flag 0 it is also marked when its
        // EQ partner is selected, or when the partner is the current output and this one is not.
        // Any other flag leaves the partner out.
        const bool linked = output->selected ||
                            (flag == 0 && (IsEqPartnerSelected(memory, output, level) ||
                                           (!output->current && IsEqPartnerCurrent(memory, output, level))));
        linkMark->SetVisible(linked ? 1 : 0);
    }
    // Both the current output and, with flag 0, its partner carry the label; the others get
    // blanks, which overwrite a label left from before.
    if (editLabel)
        editLabel->SetText(output->current || partnerCurrent ? LabelText(16) : u"    ");
}

int Quenta2App::ShowSourceRow(int source, toolkit::TextLineCtrl* name, toolkit::ObjectCtrl* selectableMark) {
    // Without a model or with a source out of range the controls stay untouched, and 0 reads as
    // not selectable.
    if (!model_ || source < 0 || source >= SetupModel::kSources)
        return 0;
    const InputEq& s = *model_->sources[source];
    // Source 0 has one condition more than the rest: it is not selectable while its input mode is
    // 2.
    const bool selectable = s.available && s.sensitivityPresent && (source != 0 || s.inputMode != 2);
    if (name) {
        name->SetText(std::u16string(s.name));
        // Compared by address, so sources with equal names are not confused. The active colour
        // wins over the grey of an unavailable source.
        const bool active = model_->GetActiveSource() == &s;
        name->SetTextColor(active ? 0x3B96DD : s.available ? 0 : kGrey);
        name->SetVisible(1);
    }
    if (selectableMark)
        selectableMark->SetVisible(selectable ? 1 : 0);
    return selectable ? 1 : 0;
}

} // namespace app
