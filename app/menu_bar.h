#pragma once
// MenuBarUI: the docked panel across the top of the main window. Its File, Config and Memory
// buttons open popup menus built from the menu data each time (texts from the label table,
// marks from the setup model and the connection at that moment); the eight memory buttons
// select the current memory and show the overall and pass-through memories. The chosen menu
// command comes back later as a window command, which the application's router hands to
// its command rows. A docked panel: its cover and three help areas come from the base.

#include "app/docked_panel_ui.h"
#include "app/menus.h"
#include "app/panel_services.h"
#include "resources/gui_ids.h"

#include <cstdint>
#include <functional>
#include <vector>

class MemoryBank;

namespace app {

class Quenta2App;

// Menu command ids of the File, Config and Memory menus.
namespace menu_cmd {
inline constexpr uint32_t SaveSetup = 0x8000;
inline constexpr uint32_t LoadSetup = 0x8001;
inline constexpr uint32_t Finalize = 0x8002;
inline constexpr uint32_t SyncToUnit = 0x8004;
inline constexpr uint32_t SyncFromUnit = 0x8005;
inline constexpr uint32_t CheckUpdate = 0x8006;
inline constexpr uint32_t UpdateFirmware = 0x8007;
inline constexpr uint32_t ResetAnswers = 0x8008;
inline constexpr uint32_t ResetSettings = 0x8009;
inline constexpr uint32_t Credits = 0x800A;
inline constexpr uint32_t Exit = 0x800B;
inline constexpr uint32_t HelpOnline = 0x800C;
inline constexpr uint32_t IoWizard = 0x800D;
inline constexpr uint32_t InputWizard = 0x800E;
inline constexpr uint32_t LoadAllPresets = 0x8012;
inline constexpr uint32_t SaveAllPresets = 0x8013;
inline constexpr uint32_t LoadPreset = 0x8014;
inline constexpr uint32_t SavePreset = 0x8015;
inline constexpr uint32_t CopyPresetFrom = 0x8016;
inline constexpr uint32_t PresetDefault = 0x8017;
inline constexpr uint32_t AutoInputSwitch = 0x8018;
inline constexpr uint32_t AutoChimes = 0x8019;
inline constexpr uint32_t PowerOnHiLevel = 0x801A;
inline constexpr uint32_t EnableOverall = 0x801B;
inline constexpr uint32_t SelectOverall = 0x801C;
inline constexpr uint32_t RestoreWindowSize = 0x801D;
inline constexpr uint32_t PowerDelays = 0x801E;
inline constexpr uint32_t MasterDelayComp = 0x801F;
inline constexpr uint32_t CheckUpdateOnStart = 0x8020;
inline constexpr uint32_t WifiModule = 0x8022;
inline constexpr uint32_t VarnetWizard = 0x8025;
inline constexpr uint32_t OutputWizard = 0x8026;
inline constexpr uint32_t PowerPcMode = 0x8027;
inline constexpr uint32_t AuxSourceFirst = 0x8700; // + source
inline constexpr uint32_t CopyFromFirst = 0x8800;  // + memory
inline constexpr uint32_t OverallFirst = 0x8810;   // + memory
} // namespace menu_cmd

class MenuBarUI : public DockedPanelUI, public MenuBarService {
public:
    enum Which { kFile = 0, kConfig = 1, kMemory = 2 };

    MenuBarUI(Quenta2App* application, int32_t id = ids::MenuBar::kFrame);

    void OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) override;

    // The memory buttons' states from the model (all disabled in rescue mode).
    void UpdateMemoryButtons() override;
    // 0 plain, 1 current, +2 overall memory, else +4 pass-through memory; selected -1: by the
    // current memory.
    int MemoryButtonState(int memory, int selected) const;

    // The menus as they would open now.
    plat::Menu BuildMenu(Which which) const;
    // Builds and shows a menu at the lower-left corner of its button.
    void OpenMenu(Which which);
    // A memory button click (memory 0..7).
    void ClickMemory(int memory);

private:
    void BuildFileMenu(plat::Menu& menu) const;
    void BuildConfigMenu(plat::Menu& menu) const;
    void BuildMemoryMenu(plat::Menu& menu) const;
    // The menus' commands as rows of the binding table.
    void BindCommands();
    // A change of the memory bank in the model, the bank to the unit, then the buttons.
    void ChangeMemoryBank(const std::function<void(MemoryBank&)>& change);

    std::vector<toolkit::MultiStateCtrl*> memoryButtons_;
    std::vector<toolkit::MultiStateCtrl*> menuButtons_;
};

} // namespace app
