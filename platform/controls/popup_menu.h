#pragma once
// Popup menus: a menu is plain data (items with command ids, texts, check and grey marks,
// separators and submenus) that callers build or load and change freely before showing it.
// TrackPopupMenu shows it as a drawn window of our own at a screen point, runs a modal loop
// until an item is chosen or the menu is dismissed, and hands the chosen command to the
// owner as a posted wm::Command (wParam = command id, lParam = 0), as a native popup menu
// does; with tpm::ReturnCmd it returns the command instead of posting it.
//
// On the headless display the drawn window works as well (input is injected there). Tests
// install a ScriptedPopupMenus, which records each menu shown and chooses from a script
// instead of opening a window.

#include "platform/window/types.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

struct Menu;

struct MenuItem {
    uint32_t id = 0; // command id; 0 for separators and submenus
    std::u16string text;
    bool separator = false;
    bool checked = false;
    bool greyed = false;
    std::shared_ptr<Menu> submenu; // set for a submenu entry
};

struct Menu {
    std::vector<MenuItem> items;

    void AppendItem(uint32_t id, std::u16string text, bool checked = false, bool greyed = false);
    void AppendSeparator();
    // Appends a submenu entry and returns the submenu.
    Menu& AppendSubmenu(std::u16string text, std::shared_ptr<Menu> submenu = {}, bool greyed = false);
    // Inserts before position index (clamped to the end).
    void InsertAt(size_t index, MenuItem item);

    // The first item with that command id, here or in a submenu; null when absent.
    MenuItem* Find(uint32_t id);
    const MenuItem* Find(uint32_t id) const;
    // Position of the item with that command id in this menu (not submenus); -1 when absent.
    int IndexOf(uint32_t id) const;
    // Removes the item with that command id from this menu; false when absent.
    bool Remove(uint32_t id);
    // Sets the mark of the item with that command id; false when absent.
    bool SetChecked(uint32_t id, bool checked);
    bool SetGreyed(uint32_t id, bool greyed);
};

// TrackPopupMenu flags (the values callers know).
namespace tpm {
inline constexpr uint32_t LeftButton = 0x0000;
inline constexpr uint32_t RightButton = 0x0002;
inline constexpr uint32_t ReturnCmd = 0x0100;
} // namespace tpm

// Shows the menu with its top-left corner at the screen point (moved inside the monitor's
// work area) and returns after a choice or a dismissal (click outside, Escape, the owner
// losing the pointer). Without ReturnCmd the chosen id is posted to owner and the result is
// 1 when something was chosen; with ReturnCmd the result is the chosen id. 0 when nothing
// was chosen. Greyed items, separators and submenu entries are never chosen.
int32_t TrackPopupMenu(const Menu& menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner);

struct PopupMenuRecord {
    Menu menu; // a deep copy as it was shown
    uint32_t flags = 0;
    int32_t x = 0;
    int32_t y = 0;
    Hwnd owner = 0;
    uint32_t chosen = 0; // what the script chose (0: dismissed)
};

// While one exists (one at a time), TrackPopupMenu records each menu and answers with the
// next scripted command instead of showing a window. A scripted command that is not an
// enabled item of the menu is a dismissal (0), so a test cannot choose a greyed item. An
// empty script dismisses.
class ScriptedPopupMenus {
public:
    ScriptedPopupMenus();
    ~ScriptedPopupMenus();
    ScriptedPopupMenus(const ScriptedPopupMenus&) = delete;
    ScriptedPopupMenus& operator=(const ScriptedPopupMenus&) = delete;

    void Choose(uint32_t id);
    std::vector<PopupMenuRecord> Records() const;
    // Called by TrackPopupMenu; returns the command to deliver.
    uint32_t Answer(PopupMenuRecord record);

private:
    mutable std::mutex lock_;
    std::deque<uint32_t> script_;
    std::vector<PopupMenuRecord> records_;
};

// A deep copy (submenus copied too).
Menu CopyMenu(const Menu& menu);

} // namespace plat
