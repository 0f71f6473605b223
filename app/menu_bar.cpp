/*
 * Draws the bar with the eight memory buttons and the File, Config and Memory menus, and turns
 * clicks and menu choices into calls on the application. A menu is built afresh from its resource
 * each time it opens, so its greyed items and check marks follow the state of the model, the unit
 * and the settings at that moment. The popup reports its choice to the application's window, and
 * the handlers registered in BindCommands carry it out. Changes to the memory table go through
 * ChangeMemoryBank, which pairs the edit with the write to the unit and a refresh of the buttons.
 */
#include "app/menu_bar.h"

#include "app/language_manager.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/settings.h"
#include "device/protocol/firmware_features.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

#include <cmath>
#include <functional>

namespace app {

namespace {

namespace bar = ids::MenuBar;
// Indexed by Which, like menuButtons_ and in the same order as the three buttons, so a reordering
// has to be made in all these places together.
constexpr int kResources[3] = {131, 132, 133};
constexpr int kCaptionLabels[3] = {8, 9, 10};

// Feature codes of the gated items.

} // namespace

// Creates the controls, binds their clicks, then registers the menu commands. The handlers keep
// the this pointer, so the object must stay at its address while they can still be called.
MenuBarUI::MenuBarUI(Quenta2App* application, int32_t id)
    : DockedPanelUI(application, id, {u"0000000000000101", u"0000000000000102", u"0000000000000103"}) {
    // A memory's number lies over its button and counts as the button.
    memoryButtons_ = Kit().AddRange<toolkit::MultiStateCtrl>(bar::Memory1, 8);
    Kit().Click(bar::Memory1, 8, [this](const ControlEvent& e) { ClickMemory(e.index); });
    Kit().Click(
        bar::Memory1Number, 8, [this](const ControlEvent& e) { ClickMemory(e.index); },
        toolkit::kElementTextLine);
    menuButtons_ = Kit().AddRange<toolkit::MultiStateCtrl>(bar::FileMenu, 3);
    // File opens only on a release over its button; Config and Memory on any release.
    const auto open = [this](const ControlEvent& e) {
        // The distance from the first menu button gives the menu: the third button lies 2 after
        // FileMenu and so opens kMemory. This needs the three button ids to be consecutive.
        OpenMenu(static_cast<Which>(e.id - Kit().Id(bar::FileMenu)));
    };
    Kit().Button(bar::FileMenu, 1, open, {.caption = bar::FileCaption});
    Kit().Button(bar::ConfigMenu, 2, open, {.caption = bar::ConfigCaption, .anyRelease = true});
    for (int i = 0; i < 3; ++i)
        Kit().Add<toolkit::TextLineCtrl>(bar::FileCaption + i)->SetText(app_->LabelText(kCaptionLabels[i]));
    BindCommands();
    // Marks the starting memory with the plain selected state 1; the special and pass-through
    // variants come with UpdateMemoryButtons. An index outside 0 to 7 marks no button, which keeps
    // the array access in range.
    const int current = app_->GetCurrentMemory();
    if (current >= 0 && current < 8)
        memoryButtons_[static_cast<size_t>(current)]->SetState(1);
}

// The state is the selection, 0 or 1, plus an offset: 2 for the special memory, 4 for the
// pass-through memory, each when its flag is on. The current memory that is also special gives 1 +
// 2 = 3; an unselected pass-through memory gives 0 + 4 = 4. The special test comes first, so a
// memory that is both gets the offset 2.
int MenuBarUI::MemoryButtonState(int memory, int selected) const {
    const SetupModel* model = app_->GetModel();
    if (!model)
        return selected < 0 ? 0 : selected;
    // -1 asks for the selection as the model has it. ClickMemory passes 0 or 1 instead, because it
    // sets the buttons before the model has been told of the new memory.
    if (selected == -1)
        selected = memory == model->currentMemory ? 1 : 0;
    const MemoryBank& bank = *model->bank;
    if (bank.specialMemoryFlag && bank.specialMemory == memory)
        return selected + 2;
    if (bank.passThroughFlag && bank.passThroughMemory == memory)
        return selected + 4;
    return selected;
}

// Brings all eight buttons in line with the model. With software mode 2 they are disabled and keep
// the state they last had.
void MenuBarUI::UpdateMemoryButtons() {
    const bool rescue = app_->GetSwMode() == 2;
    for (int i = 0; i < 8; ++i) {
        toolkit::MultiStateCtrl* button = memoryButtons_[static_cast<size_t>(i)];
        if (rescue) {
            button->SetEnabled(0);
        } else {
            button->SetEnabled(1);
            button->SetState(MemoryButtonState(i, -1));
        }
    }
    // The cover stays on top of the buttons it greys.
    if (toolkit::ObjectCtrl* cover = Kit().Find(kCover); cover && cover->IsVisible())
        cover->Repaint();
}

// Switches to the clicked memory unless pass-through forbids it. Both refusals return before a
// button is touched, so the bar still shows the old selection behind the message.
void MenuBarUI::ClickMemory(int memory) {
    SetupModel* model = app_->GetModel();
    if (!model || memory < 0 || memory > 7)
        return;
    const MemoryBank& bank = *model->bank;
    const int source = app_->GetActiveSourceIndex();
    // While pass-through is on, its memory and source 0 belong together: source 0 may not leave
    // that memory, and the next test keeps every other source from entering it.
    if (bank.passThroughFlag && memory != bank.passThroughMemory && source == 0) {
        app_->ShowMessage(84, kIconWarning, 0, app_->MessageText(84));
        return;
    }
    if (bank.passThroughFlag && memory == bank.passThroughMemory && source != 0) {
        app_->ShowMessage(83, kIconWarning, 0, app_->MessageText(83));
        return;
    }
    // The old button is released before the new one is set. With a click on the current memory
    // both are the same button, and this order leaves it selected.
    const int previous = model->currentMemory;
    if (previous >= 0 && previous < 8)
        memoryButtons_[static_cast<size_t>(previous)]->SetState(MemoryButtonState(previous, 0));
    memoryButtons_[static_cast<size_t>(memory)]->SetState(MemoryButtonState(memory, 1));
    app_->SelectMemory(memory, 0);
}

void MenuBarUI::OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) {
    (void)view, (void)x, (void)y, (void)keys;
    plat::SetCursor(app_->Cursor(1));
}

// Loads the resource with the application's label texts, then lets the matching builder adjust it.
// When loading fails the builders are skipped, and OpenMenu shows nothing if the menu is empty.
plat::Menu MenuBarUI::BuildMenu(Which which) const {
    plat::Menu menu;
    const LabelFunction label = [this](int32_t id) { return app_->LabelText(id); };
    if (!LoadMenuResource(kResources[which], label, &menu))
        return menu;
    switch (which) {
    case kFile:
        BuildFileMenu(menu);
        break;
    case kConfig:
        BuildConfigMenu(menu);
        break;
    case kMemory:
        BuildMemoryMenu(menu);
        break;
    }
    return menu;
}

void MenuBarUI::OpenMenu(Which which) {
    const plat::Menu menu = BuildMenu(which);
    if (menu.items.empty())
        return;
    // The menu opens at the button's lower left corner. Rounding up keeps it from overlapping a
    // fractional edge: a bottom at 30.5 gives y = 31.
    const plat::RectF r = menuButtons_[static_cast<size_t>(which)]->GetRect(1);
    const int32_t x = static_cast<int32_t>(std::ceil(r.x));
    const int32_t y = static_cast<int32_t>(std::ceil(r.y + r.height));
    const uint32_t flags = which == kMemory ? plat::tpm::RightButton : plat::tpm::LeftButton;
    plat::TrackPopupMenu(menu, flags, x, y, app_->GetHwnd());
}

// Two conditions grey the items: offline, with mode 0 or no main unit connected, and rescue, which
// is mode 2. Items that exchange the setup with the unit need both to be false.
void MenuBarUI::BuildFileMenu(plat::Menu& menu) const {
    using namespace menu_cmd;
    const int mode = app_->GetSwMode();
    const bool rescue = mode == 2;
    const bool offline = mode == 0 || !app_->IsMainUnitConnected();
    menu.SetGreyed(LoadSetup, rescue);
    menu.SetGreyed(SaveSetup, rescue);
    menu.SetGreyed(Finalize, offline || rescue);
    // The Synchronize submenu goes right after FINALIZE.
    auto sync = std::make_shared<plat::Menu>();
    sync->AppendItem(SyncToUnit, app_->LabelText(74), false, offline || rescue);
    sync->AppendItem(SyncFromUnit, app_->LabelText(73), false, offline || rescue);
    plat::MenuItem popup;
    popup.text = app_->LabelText(72);
    popup.submenu = sync;
    popup.greyed = offline || rescue;
    const int finalize = menu.IndexOf(Finalize);
    // With FINALIZE at index 4 the submenu goes in at 5; if the resource lacks FINALIZE, it goes
    // to the end.
    menu.InsertAt(finalize < 0 ? menu.items.size() : static_cast<size_t>(finalize) + 1, popup);
    menu.SetChecked(CheckUpdateOnStart, GetRegistryInt(u"CheckUpdate", 0) == 1);
    // Rescue is left out of this condition on purpose of use: a connected unit in mode 2 can still
    // be given firmware.
    menu.SetGreyed(UpdateFirmware, offline);
    menu.SetGreyed(ResetAnswers, rescue);
    if (plat::MenuItem* reset = menu.Find(ResetSettings))
        reset->text = app_->LabelText(app_->IsMainUnitConnected() ? 52 : 51);
    menu.SetChecked(HelpOnline, app_->GetHelpMode() != 0);
}

// Every use of the model is guarded, so the menu can be built without one; the check marks that
// depend on it are then off and the Auxiliary Inputs submenu is empty.
void MenuBarUI::BuildConfigMenu(plat::Menu& menu) const {
    using namespace menu_cmd;
    const bool rescue = app_->GetSwMode() == 2;
    const SetupModel* model = app_->GetModel();
    // Builds are compared unsigned, here and in BuildMemoryMenu, so a negative number would count
    // as a very high build and not as an old one.
    const uint32_t build = static_cast<uint32_t>(app_->UnitFirmwareBuild(-1));
    const auto below = [&](int feature) {
        return build < static_cast<uint32_t>(app_->MinFirmwareBuild(feature, -1));
    };
    menu.SetGreyed(IoWizard, rescue);
    menu.SetGreyed(InputWizard, rescue);
    menu.SetGreyed(OutputWizard, below(device::feature::kOutputWizard) || rescue);
    menu.SetGreyed(VarnetWizard, below(device::feature::kVarnet) || rescue);

    // Auxiliary Inputs, built from the sources, as the fourth entry.
    auto aux = std::make_shared<plat::Menu>();
    bool anyEnabled = false;
    const InputEq* master = model ? model->sources[0].get() : nullptr;
    // Source 0 is the master and gets no item; sources 1 to 3 use the commands AuxSourceFirst + 1
    // to + 3. Source 2 is greyed while the master's input mode is 2.
    for (int source = 1; source <= 3 && model; ++source) {
        const InputEq& s = *model->sources[source];
        anyEnabled = anyEnabled || s.available;
        const bool grey = source == 2 && master && master->inputMode == 2;
        aux->AppendItem(AuxSourceFirst + source, std::u16string(s.name), s.available != 0, grey);
    }
    plat::MenuItem popup;
    popup.text = app_->LabelText(54);
    popup.submenu = aux;
    popup.greyed = rescue;
    menu.InsertAt(3, popup);

    // Automatic switching needs at least one available auxiliary source, which is why the loop
    // above gathers anyEnabled.
    menu.SetGreyed(AutoInputSwitch, !anyEnabled || rescue);
    menu.SetChecked(AutoChimes, model && model->bank->gong.on);
    menu.SetGreyed(AutoChimes, rescue);
    const int kind = master ? master->inputMode : 0;
    menu.SetGreyed(PowerOnHiLevel, kind != 1 || rescue);
    menu.SetChecked(PowerOnHiLevel, kind == 1 && master && master->hiLevelPowerOn);
    bool anyInput = false;
    for (int i = 0; master && i < InputEq::kChannels; ++i)
        anyInput = anyInput || master->table12[i] != 0;
    // Delay compensation needs a master input mode other than 2 and at least one channel with a
    // nonzero table12 entry. Otherwise the item loses its check mark too, even if the stored flag
    // is set.
    const bool noCompensation = kind == 2 || !anyInput;
    menu.SetGreyed(MasterDelayComp, noCompensation || rescue);
    menu.SetChecked(MasterDelayComp, !noCompensation && master && master->delayFlagA);
    menu.SetGreyed(PowerDelays, rescue);
    const bool noPcMode = below(device::feature::kOutputWizard);
    menu.SetGreyed(PowerPcMode, noPcMode || rescue);
    menu.SetChecked(PowerPcMode, !noPcMode && model && model->bank->pcMode);
    if (!app_->UseRvox())
        menu.Remove(WifiModule);
    if (const LanguageManager* languages = LanguageManager::Instance())
        languages->AppendLanguageMenu(menu);
    // Without language packs there is no Language submenu for the last separator to set off.
    while (!menu.items.empty() && menu.items.back().separator)
        menu.items.pop_back();
}

// Greys what the current memory does not allow and replaces two resource items by submenus with
// the letters A to H, built from index 0 to 7.
void MenuBarUI::BuildMemoryMenu(plat::Menu& menu) const {
    using namespace menu_cmd;
    const bool rescue = app_->GetSwMode() == 2;
    const SetupModel* model = app_->GetModel();
    const int current = model ? model->currentMemory : 0;
    const bool inPassThrough = app_->IsPassThroughMemory(-1);
    menu.SetGreyed(LoadAllPresets, rescue);
    menu.SetGreyed(SaveAllPresets, rescue);
    menu.SetGreyed(LoadPreset, rescue || inPassThrough);
    menu.SetGreyed(SavePreset, rescue);
    menu.SetGreyed(PresetDefault, rescue);
    menu.SetChecked(EnableOverall, model && model->bank->specialMemoryFlag);
    menu.SetGreyed(EnableOverall, rescue);

    const bool passThroughGate =
        static_cast<uint32_t>(app_->UnitFirmwareBuild(-1)) >=
        static_cast<uint32_t>(app_->MinFirmwareBuild(device::feature::kOverallPassThrough, -1));
    auto copy = std::make_shared<plat::Menu>();
    auto overall = std::make_shared<plat::Menu>();
    for (int m = 0; m < 8; ++m) {
        const std::u16string letter(1, static_cast<char16_t>(u'A' + m));
        // The current memory is greyed because it would be copied onto itself. Without a model,
        // current is 0 and so A is greyed.
        copy->AppendItem(CopyFromFirst + m, letter, false, m == current || rescue);
        const bool isPassThrough = model && model->bank->passThroughMemory == m;
        // The check mark shows the stored choice whether or not specialMemoryFlag is on. The
        // pass-through memory is greyed once the unit's build reaches the minimum for that
        // feature.
        overall->AppendItem(OverallFirst + m, letter, model && model->bank->specialMemory == m,
                            rescue || (isPassThrough && passThroughGate));
    }
    // The two letter submenus take the places of their resource items.
    const int copyAt = menu.IndexOf(CopyPresetFrom);
    // The replacement keeps the text loaded from the resource but has command 0, since the letters
    // inside carry the commands. A resource without the item gets no submenu.
    if (copyAt >= 0) {
        const std::u16string text = menu.items[copyAt].text;
        menu.items[copyAt] = plat::MenuItem{0, text, false, false, rescue || inPassThrough, copy};
    }
    const int overallAt = menu.IndexOf(SelectOverall);
    if (overallAt >= 0) {
        const std::u16string text = menu.items[overallAt].text;
        menu.items[overallAt] = plat::MenuItem{0, text, false, false, rescue, overall};
    }
}

// Shared path for edits of the memory table: the change, the write of the whole bank to the unit
// and the button refresh. Does nothing without a model. The first lambda refers to the caller's
// function object, so it must have run by the time this returns.
void MenuBarUI::ChangeMemoryBank(const std::function<void(MemoryBank&)>& change) {
    SetupModel* model = app_->GetModel();
    if (!model)
        return;
    MemoryBank& bank = *model->bank;
    Kit().Change([&] { change(bank); }, [&] { return unit::Write(*app_, unit::WriteMemoryTable, &bank); },
                 [this] { UpdateMemoryButtons(); });
}

void MenuBarUI::BindCommands() {
    using namespace menu_cmd;
    // The current memory as it is when the command comes.
    const auto current = [this] {
        const SetupModel* model = app_->GetModel();
        return model ? model->currentMemory : 0;
    };
    Kit().Command(CopyFromFirst, 16, [this, current](const ControlEvent& e) {
        SetupModel* model = app_->GetModel();
        if (!model)
            return;
        // Read once, so the local copy and the command to the unit name the same memory. Choosing
        // C while A is current gives e.index 2 and from 0.
        const int from = current();
        Kit().Change([&] { model->CopyMemory(e.index, from); },
                     [&] { return unit::SendOn(*app_, unit::SelectPreset, e.index, from); },
                     [this] { app_->ReloadPanels(); });
    });
    Kit().Command(OverallFirst, 16, [this](const ControlEvent& e) {
        ChangeMemoryBank([&](MemoryBank& bank) {
            bank.specialMemory = e.index;
            app_->SetMemorySource(e.index, 3, 0);
        });
    });
    // One command each.
    const auto bind = [this](uint32_t command, std::function<void()> run) {
        Kit().Command(command, 1, [run = std::move(run)](const ControlEvent&) { run(); });
    };
    bind(SaveSetup, [this] { app_->SaveSetupDialog(); });
    bind(LoadSetup, [this] { app_->LoadSetupDialog(); });
    bind(Finalize, [this] { app_->ShowMessage(32, kIconWarning, 1, app_->MessageText(32)); });
    bind(SyncToUnit, [this] { unit::SendOn(*app_, unit::JobWriteSetup, -1, 1); });
    bind(SyncFromUnit, [this] { unit::SendOn(*app_, unit::JobReadSetup, -1, 1); });
    bind(CheckUpdate, [this] { app_->CheckForUpdate(0); });
    bind(UpdateFirmware, [this] { app_->UpdateFirmware(0, 1); });
    bind(ResetAnswers, [this] { app_->ResetAskAnswers(); });
    bind(ResetSettings, [this] { app_->ResetSettings(); });
    bind(Credits, [this] { app_->ShowCredits(); });
    bind(Exit, [this] { app_->Exit(0); });
    bind(HelpOnline, [this] { app_->SetHelpMode(1); });
    bind(IoWizard, [this] { app_->StartIoWizard(); });
    bind(InputWizard, [this] { app_->StartInputWizard(); });
    bind(LoadAllPresets, [this] { app_->LoadPresetDialog(-1); });
    bind(SaveAllPresets, [this] { app_->SavePresetDialog(-1); });
    bind(LoadPreset, [this, current] { app_->LoadPresetDialog(current()); });
    bind(SavePreset, [this, current] { app_->SavePresetDialog(current()); });
    bind(PresetDefault, [this, current] {
        if (SetupModel* model = app_->GetModel()) {
            // A memory moved to MASTER: the unit learns it from the memory table.
            if (model->ResetMemoryToDefault(current(), app_->IsPassThroughMemory(-1) ? 1 : 0))
                unit::Write(*app_, unit::WriteMemoryTable, model->bank.get());
            app_->ReloadPanels();
        }
    });
    bind(AutoInputSwitch, [this] { app_->ShowAutoAux(); });
    bind(AutoChimes, [this] { app_->ShowGongSignal(); });
    bind(PowerOnHiLevel, [this] { app_->SetPowerOnHiLevel(-1); });
    bind(EnableOverall, [this] {
        ChangeMemoryBank([](MemoryBank& bank) { bank.specialMemoryFlag = bank.specialMemoryFlag ? 0 : 1; });
    });
    bind(RestoreWindowSize, [this] { app_->RestoreWindowSize(); });
    bind(PowerDelays, [this] { app_->ShowPowerDelay(); });
    bind(MasterDelayComp, [this] { app_->SetMasterDelayCompensation(-1); });
    // Any stored value other than 1 counts as off and becomes 1, while 1 becomes 0; BuildFileMenu
    // uses the same test for its check mark.
    bind(CheckUpdateOnStart,
         [] { SetRegistryInt(u"CheckUpdate", GetRegistryInt(u"CheckUpdate", 0) == 1 ? 0 : 1); });
    bind(WifiModule, [this] { app_->ShowWifiModule(); });
    bind(VarnetWizard, [this] { app_->StartVarnetWizard(); });
    bind(OutputWizard, [this] { app_->AskOutputWizard(); });
    bind(PowerPcMode, [this] { app_->SetPowerPcMode(-1); });
}

toolkit::InterfaceCtrl* MakeMenuBar(Quenta2App* app, const PanelEntry& entry) {
    return new MenuBarUI(app, entry.id);
}

} // namespace app
