/*
 * Starts, fills and tears down the application object, and carries requests between its panels,
 * the setup model and the unit protocol. Construct checks the engine host first, then makes the
 * model, the protocol and those panels whose frames do not wait; the remaining panels and the
 * wizard pages are made when first asked for. RegisterMade keeps the panel list in one order,
 * whichever is made first. The destructor blocks further making and then deletes in a fixed order.
 * Edits such as a channel copy change the model first and then send the result to the unit.
 */
#include "app/quenta2_app.h"
#include "app/unit_commands.h"

#include "app/admin_config.h"
#include "app/built_in_texts.h"
#include "app/generic_child_ui.h"
#include "app/generic_wizard_page_ui.h"
#include "app/language_manager.h"
#include "app/menu_bar.h"
#include "app/program_version.h"
#include "app/startup_trace.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/window/monitor.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/base_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>

namespace app {

// The position in this list is the index into askAnswers_, so the order must follow the kAsk
// constants. The strings are also the names the answers are stored under; changing one loses the
// answers users have saved.
const char16_t* const kAskAnswerNames[kAskAnswerCount] = {
    u"AskXoLink",     u"AskDelayRif",     u"AskMinFDS",    u"AskReset",           u"AskStdSwtLink",
    u"AskEqLink",     u"AskChCopy",       u"AskEqFlat",    u"AskSwitchOnAutoAUX", u"UpdFWResetData",
    u"AskTarvis",     u"AskFrontsLink",   u"FreqOutRange", u"AskRestoreAP",       u"RestoreTarget",
    u"AskRTAWarning", u"AskRTApinkNoise",
};

namespace {

// Label of each wizard step 0..10.
constexpr int kStepLabels[11] = {121, 122, 123, 124, 125, 126, 139, 127, 128, 129, 130};

// XDG_DATA_HOME counts only as an absolute path; a relative or empty value falls through to HOME.
// With neither set the result is empty, and MakeDataFolders then makes nothing.
std::string DefaultDataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share";
    return {};
}

// The error_code form returns false for a missing or unreadable path instead of throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

// Returns the new size, or the unchanged size when the index is refused. Only an empty list takes
// an index equal to its size: with three items, index 1 returns 4, while index 3 inserts nothing
// and returns 3.
int InsertAt(std::vector<toolkit::InterfaceCtrl*>& list, toolkit::InterfaceCtrl* item, int index) {
    const int count = static_cast<int>(list.size());
    if (index < 0 || (count == 0 && index != 0) || (count > 0 && index >= count))
        return count;
    list.insert(list.begin() + index, item);
    return count + 1;
}

// The exception is caught here because a constructor that throws never gets its own destructor
// run. Caught, the half-filled object counts as complete and is torn down in the usual way.
Quenta2App::Quenta2App(plat::Hwnd mainWindow, const AppOptions& options)
    : MainView(mainWindow, options.view), clock_(options.clock) {
    startupResult_ = GetDescriptionStatus();
    try {
        Construct(options);
    } catch (const std::bad_alloc&) {
        // Whatever was made stays and is torn down by the destructor, which copes with
        // every empty slot.
        startupResult_ = kStartupOutOfMemory;
        ReportStartupFailure(options);
    }
}

// The order matters: a non-zero startupResult_ returns before the model, protocol and panels
// exist, and the panels come after the model and protocol because their factories receive this
// object and may ask for both.
void Quenta2App::Construct(const AppOptions& options) {
    StartupPhase("frames");
    // Copied, so the caller's table need not outlive this call.
    factories_ = options.factories ? *options.factories : BuiltInFactories();
    ReadProgramVersion(kProgramVersionText, &programVersion_);
    cursors_[0] = plat::LoadCursor(plat::idc::Wait);
    cursors_[1] = plat::LoadCursor(plat::idc::Arrow);
    cursors_[2] = plat::LoadCursor(plat::idc::Hand);
    // The program's own two cursors (moving and dragging views) are system cursors here.
    cursors_[3] = plat::LoadCursor(plat::idc::SizeAll);
    cursors_[4] = plat::LoadCursor(plat::idc::SizeWe);
    cursors_[5] = plat::LoadCursor(plat::idc::SizeNs);

    // Factories without an engine host function skip the check, and the start goes on without an
    // engine. A host that is null or not loaded replaces whatever status the constructor had
    // stored.
    if (factories_.engineHost) {
        engineHost_.reset(factories_.engineHost(this));
        if (!engineHost_ || !engineHost_->IsLoaded())
            startupResult_ = kStartupEngineMissing;
    }
    if (startupResult_ != 0) {
        ReportStartupFailure(options);
        return;
    }
    StartupPhase("engine-loaded");

    // The language manager shows its messages through this object from now on.
    if (LanguageManager* languages = LanguageManager::Instance())
        languages->SetApplication(this);
    model_ = std::make_unique<SetupModel>(this, 0, 1);
    // A clock from the options is handed on to the protocol; without one the protocol is made by
    // its shorter constructor.
    protocol_ = clock_ ? std::make_unique<device::DeviceProtocol>(this, 1, *clock_)
                       : std::make_unique<device::DeviceProtocol>(this, 1);
    CreatePanels();
    StartupPhase("panels");
    BuildWizardSteps();
    CreatePages();
    pending_ = {};
    LoadAskAnswers();
    // F1 + 9 is F10, since the function key codes are consecutive, so the key is Alt+F10. The
    // result is kept so the destructor releases the key only if it was obtained.
    hotKeyRegistered_ =
        plat::RegisterHotKey(GetHwnd(), kRestoreSizeHotKeyId, plat::mod::Alt, plat::vk::F1 + 9) ? 1 : 0;
    MakeDataFolders(options.dataHome);
    plat::SetActiveWindow(GetHwnd());
    plat::SetForegroundWindow(GetHwnd());
    plat::SetWindowText(GetHwnd(), Utf16ToUtf8(LabelText(0)));
}

// Destroys the main window as its last step, so callers must return without using the window
// again.
void Quenta2App::ReportStartupFailure(const AppOptions& options) {
    if (options.closeSplash)
        options.closeSplash();
    // The longest text, with an eight-digit code, is 83 characters, which fits with its
    // terminator; snprintf would cut a longer one rather than overrun.
    char text[96];
    std::snprintf(text, sizeof text,
                  "Error while loading the application.\nPlease reinstall application.\nError 0x%02X",
                  static_cast<unsigned>(startupResult_));
    plat::MessageBox(GetHwnd(), Utf8ToUtf16(text), u"Error", plat::mb::Ok | plat::mb::IconError);
    // Ends the start-up code's message loop; StartupResult tells it not to wait for a
    // start choice.
    plat::DestroyWindow(GetHwnd());
}

namespace {

// Place in the panel registry: the panels in their creation order, then the pages in theirs.
int PanelRank(PanelSlot slot) {
    // The position in the creation order serves as rank, since the registered ranks may have gaps.
    return static_cast<int>(std::find(std::begin(kPanelCreationOrder), std::end(kPanelCreationOrder), slot) -
                            std::begin(kPanelCreationOrder));
}

int PageRank(PageSlot slot) {
    // Adding kPanelCount puts every page behind every panel: with 40 panels the third page has
    // rank 42.
    return kPanelCount +
           static_cast<int>(std::find(std::begin(kPageCreationOrder), std::end(kPageCreationOrder), slot) -
                            std::begin(kPageCreationOrder));
}

} // namespace

// A panel whose frame is hidden at the start waits: the first paint does not need it.
void Quenta2App::CreatePanels() {
    for (PanelSlot slot : kPanelCreationOrder) {
        // A slot without a factory is never marked as waiting, so MakePanel later returns null for
        // it instead of calling a null function.
        if (!factories_.panels[slot])
            continue;
        if (IsFrameWaiting(kPanelTable[slot].id))
            panelWaiting_.set(slot);
        else
            CreatePanel(slot);
    }
}

// No page is made here. MakePage makes each one when it is first asked for.
void Quenta2App::CreatePages() {
    for (PageSlot slot : kPageCreationOrder)
        if (factories_.pages[slot])
            pageWaiting_.set(slot);
}

void Quenta2App::CreatePanel(PanelSlot slot) {
    // Cleared first: a constructor asking for its own slot gets nothing rather than a second panel.
    panelWaiting_.reset(slot);
    // If the factory throws, the slot stays empty with its waiting bit already cleared, so the
    // making is not tried again. A factory may also return null, and then nothing is registered.
    panels_[slot].reset(factories_.panels[slot](this, kPanelTable[slot]));
    if (panels_[slot])
        RegisterMade(panels_[slot].get(), PanelRank(slot));
}

void Quenta2App::CreatePage(PageSlot slot) {
    // Cleared before the factory runs for the same reason as in CreatePanel.
    pageWaiting_.reset(slot);
    pages_[slot].reset(factories_.pages[slot](this, kPageTable[slot]));
    if (pages_[slot])
        RegisterMade(pages_[slot].get(), PageRank(slot));
}

// Making a panel changes what the object holds, not what it is: lookups stay const. Out of
// memory after the start, the panel stays absent, as one this build lacks.
toolkit::InterfaceCtrl* Quenta2App::MakePanel(PanelSlot slot) const {
    // Only a waiting slot is made; otherwise the stored pointer is returned, null for an absent
    // panel. The closing_ test keeps a lookup made during destruction from creating a panel.
    if (panelWaiting_.test(slot) && !closing_) {
        try {
            const_cast<Quenta2App*>(this)->CreatePanel(slot);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "quentaHD: out of memory making panel %s\n", kPanelTable[slot].className);
        }
    }
    return panels_[slot].get();
}

toolkit::InterfaceCtrl* Quenta2App::MakePage(PageSlot slot) const {
    if (pageWaiting_.test(slot) && !closing_) {
        try {
            const_cast<Quenta2App*>(this)->CreatePage(slot);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "quentaHD: out of memory making page %s\n", kPageTable[slot].className);
        }
    }
    return pages_[slot].get();
}

// Finds the nearest existing panel or page of higher rank and inserts before it, so the list order
// does not depend on what was asked for first. With ranks 0, 2 and 5 present, a new rank 3 goes
// before 5. An empty slot yields null, which leaves the search running to the next rank.
void Quenta2App::RegisterMade(toolkit::InterfaceCtrl* made, int rank) {
    const toolkit::InterfaceCtrl* before = nullptr;
    for (PanelSlot slot : kPanelCreationOrder)
        if (!before && PanelRank(slot) > rank)
            before = panels_[slot].get();
    for (PageSlot slot : kPageCreationOrder)
        if (!before && PageRank(slot) > rank)
            before = pages_[slot].get();
    InsertPanel(made, before);
    // Made while the panels are disabled for a unit job: disabled as they are.
    if (busy_ && made != panels_[kWaitbar].get())
        made->SetEnable(0);
    ListChildPanels();
}

// Rebuilt from scratch so that a panel made late still falls into creation order. The lists hold
// plain pointers owned by panels_. Making any panel refills them, so no iterator into them may be
// kept across a call that can make one.
void Quenta2App::ListChildPanels() {
    floatingEditors_.clear();
    childPanels_.clear();
    sensitivityPanels_.clear();
    for (PanelSlot slot : kPanelCreationOrder) {
        toolkit::InterfaceCtrl* panel = panels_[slot].get();
        if (!panel)
            continue;
        const PanelEntry& entry = kPanelTable[slot];
        if (entry.floatingEditor)
            floatingEditors_.push_back(panel);
        if (entry.child)
            childPanels_.push_back(panel);
        if (entry.sensitivity)
            sensitivityPanels_.push_back(panel);
    }
}

// A slot whose making fails stops waiting as well, so WaitingPanelCount is 0 afterwards.
void Quenta2App::MakeWaitingPanels() {
    for (PanelSlot slot : kPanelCreationOrder)
        MakePanel(slot);
    for (PageSlot slot : kPageCreationOrder)
        MakePage(slot);
}

// Accepts either a frame or an object inside one and makes the waiting panels and pages of that
// frame. True means at least one was really made; a factory that gave nothing does not count.
bool Quenta2App::MakeWaitingPanelsOf(toolkit::ObjectsWnd* view) {
    if (!view || WaitingPanelCount() == 0)
        return false;
    toolkit::InterfaceUI* frame = view->AsFrame();
    if (!frame)
        if (auto* object = dynamic_cast<toolkit::BaseObject*>(view))
            frame = object->GetFrame();
    if (!frame)
        return false;
    const int32_t frameId = frame->GetId();
    bool made = false;
    // The call stands before made in the expression on purpose: the other way round, the first
    // success would short-circuit the rest and leave further panels of the same frame waiting.
    for (PanelSlot slot : kPanelCreationOrder)
        if (panelWaiting_.test(slot) && kPanelTable[slot].id == frameId)
            made = MakePanel(slot) || made;
    for (PageSlot slot : kPageCreationOrder)
        if (pageWaiting_.test(slot) && kPageTable[slot].id == frameId)
            made = MakePage(slot) || made;
    return made;
}

size_t Quenta2App::WaitingPanelCount() const {
    return panelWaiting_.count() + pageWaiting_.count();
}

// The first call makes all waiting pages and fills all five sequences; later calls only return
// them. During destruction nothing is built. The kind is not checked here and must be 0..4, which
// CurrentWizardPages ensures for its own call.
std::vector<toolkit::InterfaceCtrl*>& Quenta2App::Sequence(int kind) const {
    auto* self = const_cast<Quenta2App*>(this);
    if (!sequencesBuilt_ && !closing_) {
        for (PageSlot slot : kPageCreationOrder)
            MakePage(slot);
        self->BuildSequences();
        self->sequencesBuilt_ = true;
    }
    return self->sequences_[kind];
}

// Ids whose page is absent are left out, so a position here can differ from the one in
// kPageSequences: for three ids with the second page absent, the third page stands at index 1.
void Quenta2App::BuildSequences() {
    for (int kind = 0; kind < 5; ++kind) {
        sequences_[kind].clear();
        for (int i = 0; i < kPageSequences[kind].count; ++i)
            if (toolkit::InterfaceCtrl* page = FindPage(kPageSequences[kind].ids[i]))
                sequences_[kind].push_back(page);
    }
}

// May run a page's factory, since it goes through MakePage. Null means the id is unknown or its
// page is absent.
toolkit::InterfaceCtrl* Quenta2App::FindPage(int32_t pageId) const {
    for (int slot = 0; slot < kPageCount; ++slot)
        if (kPageTable[slot].id == pageId)
            return MakePage(static_cast<PageSlot>(slot));
    return nullptr;
}

toolkit::InterfaceCtrl* Quenta2App::FindMadePage(int32_t pageId) const {
    for (int slot = 0; slot < kPageCount; ++slot)
        if (kPageTable[slot].id == pageId)
            return MadePage(static_cast<PageSlot>(slot));
    return nullptr;
}

// A folder given by the caller wins over the environment. Creation errors are ignored and the
// paths are set all the same, so code that uses them must cope with a folder that does not exist.
void Quenta2App::MakeDataFolders(const std::string& dataHome) {
    const std::string home = dataHome.empty() ? DefaultDataHome() : dataHome;
    if (home.empty())
        return;
    dataFolder_ = home + "/Corvane/QuentaHD";
    std::error_code ignored;
    // create_directories also makes missing parents. The curves folder below needs just one level,
    // because its parent is handled here.
    if (!IsFolder(dataFolder_))
        std::filesystem::create_directories(dataFolder_, ignored);
    curvesFolder_ = dataFolder_ + "/TargetCurves";
    if (!IsFolder(curvesFolder_))
        std::filesystem::create_directory(curvesFolder_, ignored);
}

// Also runs after a start that stopped early, so model, protocols, timer and hot key may each be
// absent, and every step has to allow for that.
Quenta2App::~Quenta2App() {
    // Nothing is made on the way out.
    panelWaiting_.reset();
    pageWaiting_.reset();
    // Keeps Sequence from building anything while the pages are being deleted.
    sequencesBuilt_ = true;
    // Cleared only if the manager still points here; another application object may have
    // registered itself since.
    if (LanguageManager* languages = LanguageManager::Instance())
        if (languages->GetApplication() == this)
            languages->SetApplication(nullptr);
    if (linkTimerId_)
        plat::KillTimer(GetHwnd(), kLinkTimerId);
    // The protocols go before the panels, so a panel destructor asking for the unit finds none:
    // IsMainUnitConnected gives 0 and MainUnitFirmwareType gives 1.
    for (auto* p : {&protocol_, &secondProtocol_})
        if (*p) {
            (*p)->Disconnect(1);
            p->reset();
        }
    // Emptied before the panels are deleted, so CloseAllPanels called from a panel's destructor
    // walks an empty list rather than dangling pointers.
    childPanels_.clear();
    floatingEditors_.clear();
    // Panels go first: a destructor may still reach the model or the engine host through
    // the application (a tooltip timer, a running measurement). Events find no panel from
    // here on.
    closing_ = true;
    for (PanelSlot slot : kPanelDeletionOrder)
        panels_[slot].reset();
    model_.reset();
    engineHost_.reset();
    if (hotKeyRegistered_)
        plat::UnregisterHotKey(GetHwnd(), kRestoreSizeHotKeyId);
    // The sequences hold plain pointers into pages_ and are cleared before the pages go.
    for (auto& sequence : sequences_)
        sequence.clear();
    // Pages go after the model and the engine host, so a page's destructor must not count on
    // either.
    for (PageSlot slot : kPageDeletionOrder)
        pages_[slot].reset();
    sensitivityPanels_.clear();
    wizardSteps_.clear();
}

void Quenta2App::BuildWizardSteps() {
    wizardSteps_.clear();
    for (int step = 0; step <= 10; ++step) {
        WizardStep record;
        record.step = step;
        const std::u16string caption = LabelText(kStepLabels[step]);
        // Cut to 99 UTF-16 units to leave room for the terminator: a caption of 120 units keeps
        // its first 99 and gets the zero at index 99.
        const size_t n = std::min<size_t>(caption.size(), 99);
        std::copy_n(caption.begin(), n, record.caption);
        record.caption[n] = 0;
        wizardSteps_.push_back(record);
    }
}

void Quenta2App::LoadAskAnswers() {
    // The default of -1 means not answered yet, which is the value that makes a question appear.
    for (int i = 0; i < kAskAnswerCount; ++i)
        askAnswers_[i] = GetRegistryInt(kAskAnswerNames[i], -1);
}

std::u16string Quenta2App::LabelText(int label) {
    const LanguageManager* texts = LanguageManager::Instance();
    return texts ? texts->LabelText(label) : BuiltInLabelText(label);
}

// An empty text counts as blank too, since the search then finds nothing. If the program has no
// text of its own either, the blank one is returned.
std::u16string Quenta2App::MessageText(int message) {
    const LanguageManager* texts = LanguageManager::Instance();
    std::u16string text = texts ? texts->MessageText(message) : BuiltInMessageText(message);
    // A text the language lacks comes back blank.
    if (text.find_first_not_of(u' ') == std::u16string::npos)
        if (const char16_t* own = ProgramMessageText(message))
            return own;
    return text;
}

// Gives the path the extension .prs for which == -1 and .pro otherwise, replacing a different one:
// x/setup.prs with which 0 becomes x/setup.pro. The comparison is case-sensitive, so .PRS is
// rewritten as .prs. The path is copied first and may therefore point into *out.
void Quenta2App::MakePresetFileName(int which, const char16_t* path, std::u16string* out) {
    const std::u16string ext = which == -1 ? u".prs" : u".pro";
    const std::u16string p = path ? path : u"";
    const size_t slash = p.find_last_of(u"/\\");
    const size_t dot = p.find_last_of(u'.');
    // A dot before the last slash belongs to a folder name: a.b/setup has no extension and becomes
    // a.b/setup.pro.
    const bool hasExt = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    const std::u16string current = hasExt ? p.substr(dot, 4) : std::u16string();
    *out = current == ext ? p : (hasExt ? p.substr(0, dot) : p) + ext;
}

void Quenta2App::OnHotKey(int32_t hotKeyId, plat::LParam lParam) {
    // Handled before the configuration test, so the window size can be restored even when no
    // configuration is loaded. Other hot keys are dropped in that case.
    if (hotKeyId == kRestoreSizeHotKeyId) {
        RestoreWindowSize();
        return;
    }
    const AdminConfig* config = GetAdminConfig();
    if (config && config->IsLoaded())
        MainView::OnHotKey(hotKeyId, lParam);
}

// ---- placement ----

void Quenta2App::PlacePanel(int32_t panelId, plat::PointF* out, plat::Hwnd reference) {
    const plat::Hwnd ref = reference ? reference : GetHwnd();
    plat::Rect work;
    plat::GetMonitorWorkRect(&work, ref);
    plat::Rect r;
    plat::GetWindowRect(ref, &r);
    int32_t frameW = 0, frameH = 0;
    GetBorderSize(&frameW, &frameH);
    // Width and height without the window borders, the area the panel is centred in.
    int32_t w = r.Width() - frameW;
    int32_t h = r.Height() - frameH;
    toolkit::InterfaceCtrl* editor = MadePanel(kEqEditor);
    toolkit::InterfaceCtrl* analyzer = MadePanel(kAnalyzer);
    // With the editor as reference and the analyzer showing, the area is extended upwards by the
    // analyzer's height, so the panel is centred over both. An editor at top 400 with height 300
    // and an analyzer of 200 give top 200 and height 500.
    if (editor && analyzer && editor->GetWindowHandle() == ref && analyzer->IsVisible()) {
        plat::Rect a;
        if (plat::GetWindowRect(analyzer->GetWindowHandle(), &a)) {
            h += a.Height();
            r.top -= a.Height();
        }
    }
    // The reference's corner is the answer when no view has the panel's id.
    out->x = static_cast<float>(r.left);
    out->y = static_cast<float>(r.top);
    std::vector<toolkit::ObjectsWnd*> views;
    if (FindViewsById(panelId, &views) == 0 || views.empty())
        return;
    plat::RectF vr;
    if (toolkit::InterfaceUI* frame = views.front()->AsFrame())
        vr = frame->GetRect();
    else
        vr = static_cast<toolkit::BaseObject*>(views.front())->GetRect();
    // Rounded up, so a fractional size is not underestimated in the limits below.
    const int32_t vw = static_cast<int32_t>(std::ceil(vr.width));
    const int32_t vh = static_cast<int32_t>(std::ceil(vr.height));
    // frameW / 2 is one side border. With left 100, frameW 16, w 800 and a panel 300 wide, x is
    // 100 + 8 + 250 = 358. The result is then limited to the work area of the reference's monitor.
    double x = r.left + frameW / 2.0 + (w - vw) / 2;
    if (x < work.left)
        x = work.left;
    if (x > work.right - vw)
        x = work.right - vw;
    // frameH less one border leaves the title bar and top border. With top 100, frameW 16, frameH
    // 39, h 600 and a panel 200 high, y is 100 + 31 + 200 = 331.
    double y = r.top + (frameH - frameW / 2.0) + (h - vh) / 2;
    if (y < work.top)
        y = work.top;
    if (y > work.bottom - vh)
        y = work.bottom - vh;
    out->x = static_cast<float>(x);
    out->y = static_cast<float>(y);
}

void Quenta2App::RefreshDeviceInfo() {
    TellPanel(kDeviceInfo, &DeviceInfoService::Refresh);
}

void Quenta2App::RefreshBatteryVoltage() {
    TellPanel(kCarMap, &CarMapService::RefreshBatteryVoltage);
}

void Quenta2App::ResetFlattenerLevel() {
    TellPanel(kFlattener, &FlattenerService::ResetLevel);
}

// The cast gives null for a null page or one of another class, and the call then does nothing.
// FinishPage and HidePanel work the same way.
void Quenta2App::ClosePage(toolkit::InterfaceCtrl* page, int force) {
    if (auto* wizardPage = dynamic_cast<GenericWizardPageUI*>(page))
        wizardPage->Close(force);
}

void Quenta2App::FinishPage(toolkit::InterfaceCtrl* page, int failed) {
    if (auto* calculation = dynamic_cast<WizardPageService*>(page))
        calculation->Finish(failed);
}

void Quenta2App::HidePanel(toolkit::InterfaceCtrl* panel) {
    if (auto* child = dynamic_cast<GenericChildUI*>(panel))
        child->Hide();
}

// Reaches only panels registered with the child flag. Those still waiting are not in the list and
// need no hiding.
void Quenta2App::CloseAllPanels() {
    for (toolkit::InterfaceCtrl* panel : childPanels_)
        if (panel->IsVisible())
            HidePanel(panel);
}

// ---- isolation of the current input ----

void Quenta2App::IsolateCurrentInput() {
    // A second call while isolated must not get through: it would save the switched states over
    // the user's own and RestoreOutputSwitches could not bring those back.
    if (isolated_ || !model_)
        return;
    isolated_ = 1;
    for (int i = 0; i < SetupModel::kOutputs; ++i)
        savedSwitchB_[i] = model_->outputs[i]->switchB;
    UpdateIsolation();
}

void Quenta2App::UpdateIsolation() {
    if (!isolated_ || !model_)
        return;
    const InputChannelEq* current = model_->GetCurrentInputChannelEq();
    // 9 stands for no position, the same value RestoreOutputSwitches leaves behind.
    const int p = current ? current->positionIndex : 9;
    if (p == isolatedPosition_)
        return;
    isolatedPosition_ = p;
    for (auto& o : model_->outputs) {
        if (!o->used)
            continue;
        // An output stays on only if it is fed by the current position. Those already in the right
        // state are left alone, so a change of position touches only the outputs that differ.
        const bool fed = o->positionIndex == p;
        if (fed && !o->switchB)
            SetOutputSwitchB(o.get(), 1, 0);
        else if (!fed && o->switchB)
            SetOutputSwitchB(o.get(), 0, 0);
    }
    RefreshSwitchB();
}

void Quenta2App::RestoreOutputSwitches() {
    if (!isolated_ || !model_)
        return;
    // Outputs no longer in use are passed over, and those already at their saved state are not
    // switched again.
    for (int i = 0; i < SetupModel::kOutputs; ++i) {
        OutputChannel* o = model_->outputs[i].get();
        if (o->used && o->switchB != savedSwitchB_[i])
            SetOutputSwitchB(o, savedSwitchB_[i], 0);
    }
    std::fill(std::begin(savedSwitchB_), std::end(savedSwitchB_), 0);
    isolated_ = 0;
    // Must be reset: if it kept position 3, isolating position 3 again would look unchanged to
    // UpdateIsolation and switch nothing.
    isolatedPosition_ = 9;
    RefreshSwitchB();
}

// ---- copying a position's equaliser onto its mirror position ----

void Quenta2App::RequestChannelCopy(InputChannelEq* position, int memory, int controlId, int ask) {
    // Group 0x80 is turned away before any partner is looked up.
    if (!position || !model_ || position->group == 0x80)
        return;
    InputChannelEq* partner = model_->FindPairedInputChannelEq(position);
    if (!partner)
        return;
    const int g = position->group;
    // The copy buttons of either equaliser frame: both hold them at one offset.
    auto button = [controlId](int32_t offset) {
        return controlId == ids::EqSettings::kFrame + offset || controlId == ids::EqEditor::kFrame + offset;
    };
    // After this block position is the source and partner the target. For CopyLeft, group 0x20
    // swaps the two, so the partner's curve is copied onto the position given; group 0x00 does not
    // swap and is copied onto its partner. Any other control id copies from the position given.
    if (button(ids::EqSettings::CopyLeft)) {
        if (g == 0x20 || g == 0x60 || g == 0xA0 || g == 0xE0)
            std::swap(position, partner);
    } else if (button(ids::EqSettings::CopyRight)) {
        if (g == 0x00 || g == 0x40 || g == 0xA0 || g == 0xC0)
            std::swap(position, partner);
    }
    // Stored before the question is shown, because OnAnswerChannelCopy takes the source and the
    // memory from here. The swap has to be finished by then.
    pending_ = {memory, controlId, position, ask};
    if (ask && askAnswers_[kAskChCopy] == -1) {
        ShowMessageWithValues(26, kIconWarning, 3, MessageText(26), {std::u16string(partner->name)});
        return;
    }
    // Without a question, or with a remembered answer, the copy runs at once; the 0 keeps this
    // from being saved as the user's answer.
    OnAnswerChannelCopy(1, 0);
}

void Quenta2App::OnAnswerChannelCopy(int answer, int remember) {
    // Any answer but 1 or 6 ends here before it can be remembered, so a refusal is asked about
    // again next time.
    if (answer != 1 && answer != 6)
        return;
    if (remember) {
        askAnswers_[kAskChCopy] = answer;
        SetRegistryInt(kAskAnswerNames[kAskChCopy], answer);
    }
    auto* position = static_cast<InputChannelEq*>(pending_.object);
    if (!position || !model_)
        return;
    // Only the source was stored, so the target is looked up again from it.
    InputChannelEq* partner = model_->FindPairedInputChannelEq(position);
    if (!partner)
        return;
    // The model is changed first, because SendPositionEq reads what it sends from the partner.
    partner->CopyMemoryFrom(*position, pending_.value);
    SendPositionEq(partner, pending_.value);
}

void Quenta2App::SendPositionEq(InputChannelEq* position, int memory) {
    if (memory < 0 || memory >= InputChannelEq::kMemories)
        return;
    int index = position->positionIndex;
    PositionSlot& slot = position->slots[memory];
    // FIR mode is decided per memory and takes precedence over the bank's equaliser kind. It sends
    // the position's PEQ and then four all-pass jobs, for arguments 3 to 6. Otherwise eqKind 1
    // sends the graphic bands and any other kind the parametric ones. The caller must have checked
    // model_.
    if (model_->bank->memories[memory]->firMode) {
        unit::WriteOn(*this, unit::WritePositionPeq, memory, index, 3, position);
        for (int arg = 3; arg <= 6; ++arg)
            unit::SendItem(*this, unit::JobWriteAllPassSections, memory, index, arg);
    } else if (model_->bank->eqKind == 1) {
        unit::WriteOn(*this, unit::WritePositionGeq, memory, index, 0, slot.graphic.get());
    } else {
        unit::WriteOn(*this, unit::WritePositionEq, memory, index, 0, slot.peq.get());
    }
}

// ---- small operations ----

int Quenta2App::ToggleOutputSelection(int code, int refresh) {
    // model_ is used without a check here, in the two partner queries below and in
    // SelectOnlyOutput, so these may be called only while the model exists.
    const int result = model_->ToggleOutputSelection(code);
    if (refresh)
        RefreshSelection();
    return result;
}

int Quenta2App::IsEqPartnerCurrent(int memory, const OutputChannel* output, int level) const {
    return model_->IsEqPartnerCurrent(memory, output, level);
}

int Quenta2App::IsEqPartnerSelected(int memory, const OutputChannel* output, int level) const {
    return model_->IsEqPartnerSelected(memory, output, level);
}

int Quenta2App::UnitFirmwareBuild(int unit) const {
    // Units -1 and -2 both mean the main protocol and -3 the second one. Any other number, or a
    // protocol that does not exist, gives build 0.
    device::DeviceProtocol* p = unit == -1 || unit == -2 ? protocol_.get()
                                : unit == -3             ? secondProtocol_.get()
                                                         : nullptr;
    return p ? p->GetFirmwareBuild() : 0;
}

int Quenta2App::MinFirmwareBuild(int feature, int unit) const {
    // A unit that is not known gives 0 here and 0 from UnitFirmwareBuild, so a test for build >=
    // minimum passes for it.
    const bool known = unit == -1 || unit == -2 || (unit == -3 && secondProtocol_);
    return known ? device::DeviceProtocol::MinBuildForFeature(feature) : 0;
}

std::vector<toolkit::InterfaceCtrl*>* Quenta2App::CurrentWizardPages() {
    // Null for a kind outside 0..4. The first call with a valid kind makes all waiting pages,
    // through Sequence.
    return wizardKind_ >= 0 && wizardKind_ < 5 ? &Sequence(wizardKind_) : nullptr;
}

int Quenta2App::SelectOnlyOutput(int code, int refresh) {
    const int result = model_->SelectOnlyOutput(code);
    if (refresh) {
        RefreshSelection();
        RefreshLinkButtons(0);
    }
    return result;
}

int Quenta2App::SetActiveSource(int source, int force) {
    if (!model_)
        return 0;
    // While automatic AUX is on, an unforced change is refused with 0, and the message appears
    // only if its question has no stored answer. A forced change goes through.
    if (model_->bank->autoAux.on && !force) {
        if (askAnswers_[kAskSwitchOnAutoAUX] == -1)
            ShowMessage(50, kIconWarning, 0, MessageText(50));
        return 0;
    }
    const int result = model_->SetActiveSource(source);
    // A forced change stays in the model; only an unforced one is sent to the unit.
    if (!force && !model_->bank->autoAux.on)
        unit::Send(*this, unit::SelectActiveSource, source);
    return result;
}

// ---- SetupHost ----

void Quenta2App::ShowMessage(int message, int icon, int buttons) {
    ShowMessage(message, icon, buttons, MessageText(message));
}

bool Quenta2App::IsPassThroughMemory(int memory) {
    if (!model_ || !model_->bank->passThroughFlag)
        return false;
    // A negative number means the current memory.
    const int m = memory < 0 ? model_->currentMemory : memory;
    return m == model_->bank->passThroughMemory;
}

int Quenta2App::MainUnitFirmwareType() {
    return protocol_ ? protocol_->GetFirmwareType() : 1;
}

int Quenta2App::CollectGroupRoles(int group, OutputChannel* const outputs[20], int roles[4]) {
    // The leading :: selects the global function; without it the member would call itself.
    return ::CollectGroupRoles(group, outputs, roles);
}

int Quenta2App::SendCommand(int value, int code, int channel, const uint8_t* data, int size) {
    (void)size;
    // The cast is needed because the overload takes a non-const pointer. The size is not passed
    // on.
    return SendCommand(value, code, channel, nullptr, 0, const_cast<uint8_t*>(data));
}

int Quenta2App::GetSettingInt(const char* name, int defaultValue) {
    // The converted name is a temporary that lives until the end of the statement, long enough for
    // the call.
    return GetRegistryInt(Utf8ToUtf16(name).c_str(), defaultValue);
}

int Quenta2App::UseRvox() {
    const AdminConfig* config = GetAdminConfig();
    return config ? config->GetUseRVOX() : 0;
}

// ---- ProtocolHost ----

int Quenta2App::GetSwMode() {
    return model_ ? model_->swMode : 0;
}

void Quenta2App::SetCurrentMemory(int memory) {
    if (!model_)
        return;
    // lastNormalMemory skips the pass-through memory: going from 1 to pass-through memory 3 makes
    // the current one 3 and leaves the last normal one at 1.
    model_->currentMemory = memory;
    if (!IsPassThroughMemory(memory))
        model_->lastNormalMemory = memory;
}

void Quenta2App::Outputs(OutputChannel* out[20]) const {
    model_->OutputArray(out);
}

void Quenta2App::Positions(InputChannelEq* out[9]) const {
    // The caller gets plain pointers; the model keeps ownership, so they must not be used after it
    // is gone.
    for (int i = 0; i < SetupModel::kPositions; ++i)
        out[i] = model_->positions[i].get();
}

void Quenta2App::Sources(InputEq* out[4]) const {
    for (int i = 0; i < SetupModel::kSources; ++i)
        out[i] = model_->sources[i].get();
}

// ---- menu commands ----

const double* Quenta2App::GetMicCalibration() const {
    // 31 zeros stand in for a missing calibration, so callers can subtract without testing for
    // null. Being static, they stay valid after the return.
    static const std::array<double, 31> kNone{};
    const auto* panel = PanelService<MeasurementInputService>(kAsioSettings);
    const double* values = panel ? panel->GetCalibration() : nullptr;
    return values ? values : kNone.data();
}

int Quenta2App::OnMenuBarCommand(int id) {
    auto* bar = PanelService<MenuBarService>(kMenuBar);
    return bar ? bar->OnMenuCommand(static_cast<uint32_t>(id)) : 0;
}

// A waiting panel may be the one that takes the command: the panels are offered it in their
// fixed order, each waiting one made when the command reaches it, so a command taken early
// makes none and the first menu click after the start does not make them all at once.
int Quenta2App::OnPanelMenuCommand(int id) {
    // Slot numbers decide who is asked first, not the creation ranks. The cast gives null for
    // absent panels and for those without a menu, which are passed over.
    for (int slot = 0; slot < kPanelCount; ++slot)
        if (auto* target = dynamic_cast<PanelMenuService*>(MakePanel(static_cast<PanelSlot>(slot))))
            if (target->OnMenuCommand(static_cast<uint32_t>(id)))
                return 1;
    // The wizard pages' own menus come last.
    for (int slot = 0; slot < kPageCount; ++slot)
        if (auto* target = dynamic_cast<PanelMenuService*>(MakePage(static_cast<PageSlot>(slot))))
            if (target->OnMenuCommand(static_cast<uint32_t>(id)))
                return 1;
    return 0;
}

int Quenta2App::GetActiveSourceIndex() const {
    const InputEq* source = model_ ? model_->GetActiveSource() : nullptr;
    // 0 also stands for no model or no active source, so a caller cannot tell those from a source
    // with index 0.
    return source ? source->sourceIndex : 0;
}

int Quenta2App::IsMainUnitConnected() const {
    return protocol_ && protocol_->IsConnected() ? 1 : 0;
}

void Quenta2App::ResetAskAnswers() {
    // The stored values are overwritten as well; clearing only the array would bring the old
    // answers back at the next LoadAskAnswers.
    for (int i = 0; i < kAskAnswerCount; ++i) {
        askAnswers_[i] = -1;
        SetRegistryInt(kAskAnswerNames[i], -1);
    }
}

} // namespace app
